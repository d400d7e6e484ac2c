#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// One event of the calendar file.
struct CalendarEvent {
    QString uid;
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QString> notes;     // DESCRIPTION, left out when absent
    std::optional<QString> location;  // LOCATION; an empty one is no location in iCalendar

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

class CalendarFileError : public OvikError {
public:
    enum Code {
        accessDenied = 1,  // the file (or its folder) cannot be written
        unreadable = 2,    // the file holds something that is not a calendar
        writeFailed = 3,   // writing the new file failed
    };
    static QString domainName() { return QStringLiteral("CalendarFileError"); }
    CalendarFileError(Code code, const QString& message) : OvikError(domainName(), code, message) {}
};

// The program's own calendar: one iCalendar file (RFC 5545) that events are
// added to and that other calendar programs can subscribe to. The program
// only ever adds events; it never changes or removes one.
//
// Every change reads the file, adds the event and replaces the file as a
// whole (written beside it, then renamed over it), private to the user.
// Changes of all IcsCalendar values in the process are serialised, so
// concurrent additions from several threads all land. A file that is there
// but does not read as a calendar is never overwritten.
class IcsCalendar {
public:
    explicit IcsCalendar(QString filePath = defaultFilePath());

    // calendar.ics in the folder OvikVoice under the data folder.
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    // Whether events can be added: the file, or the folder it would be made
    // in, can be written.
    bool hasWriteAccess() const;

    // Adds `event` (start and end are written in UTC) and returns its UID: the
    // event's own, or a new one when it has none. Blocking; callable from
    // any thread. Throws CalendarFileError.
    QString addEvent(CalendarEvent event) const;

    // The events of the file in file order; none when there is no file.
    // Throws CalendarFileError::unreadable for a file that is not a calendar.
    QList<CalendarEvent> events() const;

    // The events of an iCalendar text; nothing when the text is not an
    // iCalendar object. Events without a start are skipped.
    static std::optional<QList<CalendarEvent>> parse(const QByteArray& text);

private:
    QString m_filePath;
};

} // namespace ovik
