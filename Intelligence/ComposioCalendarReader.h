#pragma once

#include "Core/OvikError.h"
#include "Intelligence/ComposioAccountLookup.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QJsonValue;
class QNetworkAccessManager;

namespace ovik {

// One attendee of a calendar event: an address (trimmed, never empty) and a
// display name (trimmed; absent when missing or blank).
struct CalendarAttendeeInfo {
    QString email;
    std::optional<QString> displayName;

    // {"email", "displayName" (left out when absent)}
    QJsonObject toJson() const;
    static std::optional<CalendarAttendeeInfo> fromJson(const QJsonObject& object);
    friend bool operator==(const CalendarAttendeeInfo&, const CalendarAttendeeInfo&) = default;
};
size_t qHash(const CalendarAttendeeInfo& attendee, size_t seed = 0);

// One event of the user's calendar.
struct CalendarEventInfo {
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    QList<CalendarAttendeeInfo> attendees;  // those with an address, in the calendar's order

    // {"id", "title", "start", "end", "attendees"}; dates as seconds since 2001.
    QJsonObject toJson() const;
    // All five keys are required.
    static std::optional<CalendarEventInfo> fromJson(const QJsonObject& object);
    friend bool operator==(const CalendarEventInfo&, const CalendarEventInfo&) = default;
};

// Lists the events of the user's primary Google Calendar in a time window
// through the connector service's tool GOOGLECALENDAR_EVENTS_LIST.
class ComposioCalendarReader {
public:
    static constexpr const char* toolSlug = "GOOGLECALENDAR_EVENTS_LIST";
    static constexpr const char* toolkitKey = "GOOGLECALENDAR";

    // The reader's failures; their texts are English only.
    class CalendarReaderError : public OvikError {
    public:
        enum Code { http = 1, tool = 2 };
        static CalendarReaderError makeHttp(int status, const QString& body);
        static CalendarReaderError makeTool(const QString& message);
        Code kind() const { return Code(code()); }
        int status() const { return m_status; }
        // "Calendar lookup failed (HTTP <status>): <body>" or
        // "Calendar lookup failed: <message>" (also the error's message()).
        QString description() const { return message(); }

    private:
        CalendarReaderError(Code code, QString text, int status);
        int m_status = 0;
    };

    // The endpoint is the connector service's base (resolved now) followed by
    // /tools/execute/GOOGLECALENDAR_EVENTS_LIST.
    ComposioCalendarReader(QString apiKey, QString userId, QString connectedAccountId);

    QString apiKey;
    QString userId;
    QString connectedAccountId;
    QUrl endpoint;
    // With an empty `connectedAccountId`: where the Google Calendar account
    // is found at each listing (ConnectorHub::linkedAccount).
    std::optional<ComposioAccountLookup> accountLookup;

    // A reader from the current account's saved connections (a non-empty
    // connector key and a non-empty Google Calendar account), else from the
    // Composio credential and user id the connectors screen uses, with the
    // Google Calendar account it lists; nothing when Composio is not set up.
    static std::optional<ComposioCalendarReader> fromSavedConnections();

    // The events overlapping [from, to), in the order the service sent them.
    // Throws CalendarReaderError, or the upload's transport error; with an
    // account to find, also what ConnectorHub::linkedAccount throws
    // (ConnectorError::notLinked when none is linked). `session` (the shared
    // one when null) must outlive the task.
    QCoro::Task<QList<CalendarEventInfo>> events(QDateTime from, QDateTime to,
                                                 QNetworkAccessManager* session = nullptr) const;

    // Pieces of the listing, for tests.
    // The tool's arguments, with `timeZone` as the device's time zone.
    static QJsonObject arguments(const QDateTime& from, const QDateTime& to, const QString& timeZone);
    // The request body: connected account, user id and the arguments.
    QJsonObject requestBody(const QDateTime& from, const QDateTime& to, const QString& timeZone) const;
    // Reads a reply (status 0 when it was not HTTP); throws CalendarReaderError.
    static QList<CalendarEventInfo> readReply(int status, const QByteArray& body, const QDateTime& from,
                                              const QDateTime& to);
    // One item of the reply as an event; nothing without a readable start and end.
    static std::optional<CalendarEventInfo> event(const QJsonObject& item);
    // A "start" or "end" object: its "dateTime" (which must carry "Z" or an
    // offset), else its "date" as midnight UTC.
    static std::optional<QDateTime> time(const QJsonValue& value);
    static std::optional<CalendarAttendeeInfo> attendee(const QJsonValue& value);
    // The ISO 8601 text of a window end: UTC with milliseconds ("…T00:30:00.000Z").
    static QString formatTime(const QDateTime& time);
};

// Picks one event from a list.
namespace CalendarOverlapScorer {

// The event that overlaps [start, end] longest (overlap above 0); ties go to
// the earlier start, then to the first listed.
std::optional<CalendarEventInfo> bestMatch(const QList<CalendarEventInfo>& events, const QDateTime& start,
                                           const QDateTime& end);
// The shortest event running at `moment` (start ≤ moment < end; ties to the
// first listed), else the earliest that starts after it within `lookahead`
// seconds (ties to the first listed), else nothing.
std::optional<CalendarEventInfo> currentOrUpcoming(const QList<CalendarEventInfo>& events,
                                                   const QDateTime& moment, double lookahead);

} // namespace CalendarOverlapScorer

} // namespace ovik
