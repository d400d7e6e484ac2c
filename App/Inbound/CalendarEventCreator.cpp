#include "App/Inbound/CalendarEventCreator.h"

#include "Core/OffThread.h"
#include "Intelligence/ComposioCalendar.h"
#include "Intelligence/ConnectorHub.h"
#include "Platform/Calendar/IcsCalendar.h"

#include <algorithm>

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
    // A Google Calendar connection takes the event; the local calendar is
    // then never touched, not even when the connector fails. When Composio
    // lists no Google Calendar account the connector is not connected, and
    // the local calendar takes it.
    if (const std::optional<ComposioCalendar> connector = ComposioCalendar::fromSavedConnections()) {
        std::optional<QString> id;
        try {
            QCoro::Task<QString> creating = connector->createEvent(title, start, notes, durationMinutes, location);
            id = co_await std::move(creating);
        } catch (const ConnectorError& error) {
            if (error.code() != ConnectorError::notLinked)
                throw;
        }
        if (id)
            co_return *id;
    }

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

    // The file is read and replaced on the thread pool; the calendar
    // serialises every addition (and with it every use of libical), so calls
    // made at the same time all land.
    auto write = [calendar, event] {
        try {
            return calendar.addEvent(event);
        } catch (const CalendarFileError& error) {
            if (error.code() == CalendarFileError::accessDenied)
                throw CalendarCreateError(CalendarCreateError::accessDenied);
            throw;
        }
    };
    co_return co_await runOffThread<QString>(std::move(write));
}

} // namespace ovik::CalendarEventCreator
