// The calendar file, which other calendar programs and the user may change.
#include "Targets.h"

#include "Platform/Calendar/IcsCalendar.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>

namespace ovik::fuzz {

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void checkCalendarFile(const QByteArray& input)
{
    const auto parsed = IcsCalendar::parse(input);
    if (parsed) {
        for (const CalendarEvent& event : *parsed) {
            expect(event.start.isValid() && event.end.isValid(), "an event was read without a valid start and end");
            expect(event.start.timeSpec() == Qt::UTC, "an event's start was not read as UTC");
        }
    }

    // The file as the program finds it: read back, then an event added.
    const QString path = QDir::tempPath() + QStringLiteral("/fuzz-calendar/calendar.ics");
    writeFile(path, input);
    const IcsCalendar calendar(path);
    QList<CalendarEvent> before;
    try {
        before = calendar.events();
    } catch (const CalendarFileError& e) {
        expect(e.code() == CalendarFileError::unreadable, "reading the calendar failed with another error than unreadable");
    }

    CalendarEvent added;
    added.uid = QStringLiteral("FUZZ-ADDED-EVENT");
    added.title = QStringLiteral("Added");
    added.start = QDateTime(QDate(2025, 3, 7), QTime(9, 30), QTimeZone::utc());
    added.end = added.start.addSecs(1800);
    try {
        calendar.addEvent(added);
    } catch (const CalendarFileError& e) {
        // A file that does not read as a calendar is left as it was.
        expect(e.code() == CalendarFileError::unreadable, "adding an event failed with another error than unreadable");
        expect(bytesOf(path) == input, "a file that is not a calendar was changed");
        return;
    }
    // Nothing that was read before is lost, and the new event is there. The
    // events are counted rather than matched: libical writes a damaged value
    // (a bare control character, an unknown escape) in its own form.
    QList<CalendarEvent> after;
    try {
        after = calendar.events();
    } catch (const CalendarFileError&) {
        throw Broken(QStringLiteral("the calendar no longer reads once an event was added"));
    }
    expect(after.size() == before.size() + 1, "adding an event changed the number of other events");
    expect(std::any_of(after.begin(), after.end(), [&](const CalendarEvent& e) { return e.uid == added.uid; }),
           "the added event is not in the file");
}

} // namespace ovik::fuzz
