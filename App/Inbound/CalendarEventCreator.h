#pragma once

#include "Core/OvikError.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

// The program's one way to put an event into the user's calendar: the user's
// Google Calendar through the connector service when the saved connections
// hold a Google Calendar account (ComposioCalendar; its failures are passed
// on, with no second try), otherwise the program's own calendar file
// (IcsCalendar), which calendar programs subscribe to. Access counts as
// granted while that file can be written.
namespace CalendarEventCreator {

class CalendarCreateError : public OvikError {
public:
    enum Code { accessDenied = 1 };
    static QString domainName() { return QStringLiteral("CalendarEventCreator.CalendarCreateError"); }
    // "Calendar access denied" (one text for both languages).
    explicit CalendarCreateError(Code code = accessDenied)
        : OvikError(domainName(), code, QStringLiteral("Calendar access denied"))
    {
    }
};

// Creates one event and returns its identifier. A start at exactly 00:00:00
// local time moves to 09:00 that day; the event lasts `durationMinutes`,
// at least 5. Empty `notes` leave the event without notes, and an empty
// location leaves it without one (iCalendar has no empty location). Fails with CalendarCreateError::accessDenied when
// the calendar cannot be written, else with the calendar's own error
// (CalendarFileError). The file work runs off the calling thread; concurrent
// calls all land.
QCoro::Task<QString> createEvent(QString title, QDateTime start, int durationMinutes,
                                 std::optional<QString> location, QString notes);

// The calendar file events go to; the default file unless a test sets
// another (an empty path restores the default).
QString calendarFilePath();
void setCalendarFilePathForTesting(const QString& path);

} // namespace CalendarEventCreator

} // namespace ovik
