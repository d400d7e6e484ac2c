#include "App/Inbound/CalendarEventCreator.h"

#include "Intelligence/ComposioCalendar.h"
#include "Platform/Calendar/IcsCalendar.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>

namespace ovik::CalendarEventCreator {

namespace {

QString& filePathOverride()
{
    static QString path;
    return path;
}

} // namespace

QString calendarFilePath()
{
    return filePathOverride().isEmpty() ? IcsCalendar::defaultFilePath() : filePathOverride();
}

void setCalendarFilePathForTesting(const QString& path)
{
    filePathOverride() = path;
}

QCoro::Task<QString> createEvent(QString title, QDateTime start, int durationMinutes,
                                 std::optional<QString> location, QString notes)
{
    const IcsCalendar calendar(calendarFilePath());
    if (!calendar.hasWriteAccess())
        throw CalendarCreateError(CalendarCreateError::accessDenied);

    const QDateTime begin = ComposioCalendar::normalizedStart(start);
    CalendarEvent event;
    event.title = title;
    event.start = begin.toUTC();
    event.end = begin.toUTC().addSecs(qint64(std::max(durationMinutes, 5)) * 60);
    if (!notes.isEmpty())
        event.notes = notes;
    event.location = location;

    // The file is read and replaced off this thread; the calendar serialises
    // every addition, so calls made at the same time all land. A failure
    // comes back as a value: the future passes on only Qt's own exceptions.
    struct Outcome {
        QString uid;
        std::exception_ptr error;
    };
    // The work and its future are named locals: GCC 12 mishandles
    // temporaries (a lambda's captures) inside a co_await expression.
    const auto write = [calendar, event]() -> Outcome {
        try {
            return {calendar.addEvent(event), nullptr};
        } catch (const CalendarFileError& error) {
            if (error.code() == CalendarFileError::accessDenied)
                return {QString(), std::make_exception_ptr(CalendarCreateError(CalendarCreateError::accessDenied))};
            return {QString(), std::current_exception()};
        } catch (...) {
            return {QString(), std::current_exception()};
        }
    };
    QFuture<Outcome> future = QtConcurrent::run(write);
    co_await future;
    const Outcome outcome = future.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.uid;
}

} // namespace ovik::CalendarEventCreator
