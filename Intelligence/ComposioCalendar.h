#pragma once

#include "Core/OvikError.h"
#include "Intelligence/ComposioAccountLookup.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

// Creates events in the user's primary Google Calendar through the connector
// service's tool GOOGLECALENDAR_CREATE_EVENT, and holds the start rule every
// event route shares. An immutable value: usable from any thread.
class ComposioCalendar {
public:
    static constexpr const char* toolSlug = "GOOGLECALENDAR_CREATE_EVENT";
    static constexpr const char* toolkitKey = "GOOGLECALENDAR";

    // The client's failures; their texts are English only.
    class CalendarError : public OvikError {
    public:
        enum Code { http = 1, tool = 2 };
        static QString domainName() { return QStringLiteral("ComposioCalendar.CalendarError"); }
        // "Calendar event creation failed (HTTP <status>): <body>"
        static CalendarError makeHttp(int status, const QString& body);
        // "Calendar event creation failed: <message>"
        static CalendarError makeTool(const QString& message);
        Code kind() const { return Code(code()); }
        int status() const { return m_status; }

    private:
        CalendarError(Code code, QString text, int status);
        int m_status = 0;
    };

    // The endpoint is the connector service's base (resolved now) followed by
    // /tools/execute/GOOGLECALENDAR_CREATE_EVENT.
    ComposioCalendar(QString apiKey, QString userId, QString connectedAccountId);

    QString apiKey;
    QString userId;
    QString connectedAccountId;
    QUrl endpoint;
    // With an empty `connectedAccountId`: where the Google Calendar account
    // is found when an event is made (ConnectorHub::linkedAccount).
    std::optional<ComposioAccountLookup> accountLookup;

    // A client from the current account's saved connections (a non-empty
    // connector key and a non-empty Google Calendar account), else from the
    // Composio credential and user id the connectors screen uses, with the
    // Google Calendar account it lists (ConnectorHub::toolClient); nothing
    // when Composio is not set up.
    static std::optional<ComposioCalendar> fromSavedConnections();

    // Creates one event and returns its id. The start goes through
    // normalizedStart and is sent as local wall-clock time with the device's
    // zone id; the duration counts at least 5 minutes; an empty location is
    // left out. Throws CalendarError or the upload's transport error; with
    // an account to find, also what ConnectorHub::linkedAccount throws
    // (ConnectorError::notLinked when none is linked).
    // `session` (the shared one when null) must outlive the task.
    QCoro::Task<QString> createEvent(QString title, QDateTime start, QString description, int durationMinutes,
                                     std::optional<QString> location,
                                     QNetworkAccessManager* session = nullptr) const;

    // Pieces of the creation, for tests.
    // The tool's arguments in `zone` (the system zone in createEvent).
    static QJsonObject arguments(const QString& title, const QDateTime& start, const QString& description,
                                 int durationMinutes, const std::optional<QString>& location,
                                 const QTimeZone& zone);
    QJsonObject requestBody(const QJsonObject& arguments) const;
    // Reads a reply (status 0 when it was not HTTP) and returns the event id;
    // throws CalendarError.
    static QString readReply(int status, const QByteArray& body);

    // A start whose clock time in `zone` is exactly 00:00:00 (a bare date)
    // becomes 09:00:00 of the same day there; any other start is returned
    // unchanged. When 09:00 does not exist that day (a daylight-saving gap)
    // the first moment after the gap is taken; when it occurs twice, the
    // first. The result keeps the input's time spec.
    static QDateTime normalizedStart(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone());

    // The moment `zone`'s clocks show `time` on `date` (as UTC): the first
    // when they show it twice, the first moment after the gap when they skip
    // it; nothing when the zone cannot say.
    static std::optional<QDateTime> wallClockMoment(const QDate& date, const QTime& time, const QTimeZone& zone);
};

} // namespace ovik
