/*
 * Looks up calendar events in a time window through a remote tool call and chooses among them by
 * time. events() settles the connected account, posts the query and passes the reply with the same
 * window to readReply, which finds the item list, converts each item with event() and keeps those
 * that overlap. Times from the service are turned into UTC on the way in. The scorer functions at
 * the end work on such a list without any network access, and the two info structs can also be
 * written to JSON and read back.
 */
#include "Intelligence/ComposioCalendarReader.h"
#include "Intelligence/ComposioToolCall.h"

#include "Core/CanonicalJson.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/LlmHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

namespace ovik {

namespace {

constexpr const char* errorDomain = "ComposioCalendarReader.CalendarReaderError";

// All or nothing: a single element that is not an object rejects the whole array, so callers can
// use toObject() on the elements unchecked. An empty array is accepted and counts as found.
std::optional<QJsonArray> objectArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return std::nullopt;
    return array;
}

} // namespace

QJsonObject CalendarAttendeeInfo::toJson() const
{
    QJsonObject o{{QStringLiteral("email"), email}};
    // The key is left out when no name is set, so reading the object back gives an unset name
    // again, while an empty name stays an empty name.
    if (displayName)
        o.insert(QStringLiteral("displayName"), *displayName);
    return o;
}

std::optional<CalendarAttendeeInfo> CalendarAttendeeInfo::fromJson(const QJsonObject& object)
{
    const QJsonValue email = object.value(QStringLiteral("email"));
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    // The name may be missing or null, and both read as unset; a name of another type rejects the
    // attendee.
    if (!email.isString() || !(name.isUndefined() || name.isNull() || name.isString()))
        return std::nullopt;
    CalendarAttendeeInfo out{email.toString(), std::nullopt};
    if (name.isString())
        out.displayName = name.toString();
    return out;
}

size_t qHash(const CalendarAttendeeInfo& attendee, size_t seed)
{
    // Mixing in has_value() gives an unset name and an empty one different hash input, although
    // value_or turns both into the same text.
    return qHashMulti(seed, attendee.email, attendee.displayName.value_or(QString()), attendee.displayName.has_value());
}

QJsonObject CalendarEventInfo::toJson() const
{
    QJsonArray list;
    for (const CalendarAttendeeInfo& a : attendees)
        list.append(a.toJson());
    // Both dates use the ReferenceSeconds form, and fromJson must read them with the same one or
    // stored events would shift in time.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("start"), CanonicalJson::date(start, CanonicalJson::DateForm::ReferenceSeconds)},
        {QStringLiteral("end"), CanonicalJson::date(end, CanonicalJson::DateForm::ReferenceSeconds)},
        {QStringLiteral("attendees"), list},
    };
}

std::optional<CalendarEventInfo> CalendarEventInfo::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue list = object.value(QStringLiteral("attendees"));
    const std::optional<QDateTime> start =
        CanonicalJson::readDate(object.value(QStringLiteral("start")), CanonicalJson::DateForm::ReferenceSeconds);
    const std::optional<QDateTime> end =
        CanonicalJson::readDate(object.value(QStringLiteral("end")), CanonicalJson::DateForm::ReferenceSeconds);
    // Reading back is strict: one missing or mistyped field rejects the event, and so does one bad
    // attendee below. The service's own items are treated more leniently in event().
    if (!id.isString() || !title.isString() || !list.isArray() || !start || !end)
        return std::nullopt;
    CalendarEventInfo out{id.toString(), title.toString(), *start, *end, {}};
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const std::optional<CalendarAttendeeInfo> a = CalendarAttendeeInfo::fromJson(element.toObject());
        if (!a)
            return std::nullopt;
        out.attendees.append(*a);
    }
    return out;
}

ComposioCalendarReader::CalendarReaderError::CalendarReaderError(Code code, QString text, int status)
    : OvikError(QString::fromLatin1(errorDomain), code, std::move(text)), m_status(status)
{
}

ComposioCalendarReader::CalendarReaderError ComposioCalendarReader::CalendarReaderError::makeHttp(
    int status, const QString& body)
{
    return CalendarReaderError(
        http, QStringLiteral("Calendar lookup failed (HTTP ") + QString::number(status) + QStringLiteral("): ") + body,
        status);
}

ComposioCalendarReader::CalendarReaderError ComposioCalendarReader::CalendarReaderError::makeTool(
    const QString& message)
{
    // No HTTP status belongs to this kind of failure, so it carries 0.
    return CalendarReaderError(tool, QStringLiteral("Calendar lookup failed: ") + message, 0);
}

ComposioCalendarReader::ComposioCalendarReader(QString apiKey_, QString userId_, QString connectedAccountId_)
    : apiKey(std::move(apiKey_))
    , userId(std::move(userId_))
    , connectedAccountId(std::move(connectedAccountId_))
    , endpoint(OvikCloud::composioBaseURL() + QStringLiteral("/tools/execute/") + QLatin1String(toolSlug))
{
}

std::optional<ComposioCalendarReader> ComposioCalendarReader::fromSavedConnections()
{
    const std::optional<ComposioToolClient> client =
        ConnectorHub::toolClient(QLatin1String(toolkitKey), QLatin1String(toolSlug), false);
    if (!client)
        return std::nullopt;
    ComposioCalendarReader reader(client->apiKey, client->userId, client->connectedAccountId);
    // The client's endpoint replaces the default one set by the constructor.
    reader.endpoint = client->endpoint;
    reader.accountLookup = client->accountLookup;
    return reader;
}

QString ComposioCalendarReader::formatTime(const QDateTime& time)
{
    // Converting to UTC first makes the text end in Z, with three digits of milliseconds: 09:30 at
    // +09:00 becomes 00:30:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject ComposioCalendarReader::arguments(const QDateTime& from, const QDateTime& to, const QString& timeZone)
{
    // Google Calendar can sort by start time only when recurring events are expanded into single
    // ones, so singleEvents and orderBy belong together. One request asks for at most 20 events.
    // The key spelling differs from the creation tool's (calendarId here, calendar_id there), so
    // the two argument sets cannot be swapped.
    return QJsonObject{
        {QStringLiteral("calendarId"), QStringLiteral("primary")},
        {QStringLiteral("timeMin"), formatTime(from)},
        {QStringLiteral("timeMax"), formatTime(to)},
        {QStringLiteral("timeZone"), timeZone},
        {QStringLiteral("singleEvents"), true},
        {QStringLiteral("orderBy"), QStringLiteral("startTime")},
        {QStringLiteral("maxResults"), 20},
        {QStringLiteral("maxAttendees"), 50},
    };
}

QJsonObject ComposioCalendarReader::requestBody(const QDateTime& from, const QDateTime& to,
                                                const QString& timeZone) const
{
    return composioToolBody(connectedAccountId, userId, arguments(from, to, timeZone));
}

QCoro::Task<QList<CalendarEventInfo>> ComposioCalendarReader::events(QDateTime from, QDateTime to,
                                                                     QNetworkAccessManager* session) const
{
    // Everything the request needs is copied before the first suspension.
    ComposioCalendarReader client = *this;
    QCoro::Task<QString> account = ConnectorHub::accountToUse(session, client.connectedAccountId,
                                                              client.accountLookup, client.apiKey, client.userId);
    // The body is built after this point because it includes the account id just found.
    client.connectedAccountId = co_await std::move(account);
    const QByteArray body =
        QJsonDocument(client.requestBody(from, to, QString::fromUtf8(QTimeZone::systemTimeZoneId())))
            .toJson(QJsonDocument::Compact);
    const UploadResult result = co_await runComposioTool(client.endpoint, client.apiKey, body, session);
    // The window is applied again to the reply, so the result does not depend on the service's own
    // filtering.
    co_return readReply(result.response.statusCode, result.body, from, to);
}

QList<CalendarEventInfo> ComposioCalendarReader::readReply(int status, const QByteArray& body,
                                                           const QDateTime& from, const QDateTime& to)
{
    const QJsonObject reply = composioToolReplyObject<CalendarReaderError>(status, body);

    // toObject() on a missing or mistyped value gives an empty object, so the three places tried
    // for the list need no checks in between. The first usable array wins, even an empty one.
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    std::optional<QJsonArray> items = objectArray(data.value(QStringLiteral("items")));
    if (!items)
        items = objectArray(data.value(QStringLiteral("response_data")).toObject().value(QStringLiteral("items")));
    if (!items)
        items = objectArray(reply.value(QStringLiteral("items")));

    // With no list anywhere the result is empty rather than an error, and items that cannot be
    // read are skipped. For a window of 10:00 to 11:00, an event from 09:30 to 10:30 is kept
    // (10:00 < 10:30), while one from 11:00 to 12:00 only touches the edge (11:00 < 11:00 fails)
    // and is dropped. The reply's order is kept.
    QList<CalendarEventInfo> out;
    for (const QJsonValue& item : items.value_or(QJsonArray())) {
        const std::optional<CalendarEventInfo> e = event(item.toObject());
        if (!e)
            continue;
        // Only the events that overlap the window.
        if (std::max(e->start, from) < std::min(e->end, to))
            out.append(*e);
    }
    return out;
}

std::optional<CalendarEventInfo> ComposioCalendarReader::event(const QJsonObject& item)
{
    const std::optional<QDateTime> start = time(item.value(QStringLiteral("start")));
    const std::optional<QDateTime> end = time(item.value(QStringLiteral("end")));
    // Both times are required, since overlap cannot be judged without them. Other gaps are filled
    // with defaults or left empty.
    if (!start || !end)
        return std::nullopt;
    CalendarEventInfo out;
    out.start = *start;
    out.end = *end;
    // An unusable attendee is left out by itself, but an element that is not an object makes
    // objectArray refuse the list, and the event then has no attendees.
    if (const std::optional<QJsonArray> list = objectArray(item.value(QStringLiteral("attendees")))) {
        for (const QJsonValue& entry : *list)
            if (const std::optional<CalendarAttendeeInfo> a = attendee(entry))
                out.attendees.append(*a);
    }
    const QJsonValue id = item.value(QStringLiteral("id"));
    // A made-up id is new on each read, so it cannot be used to recognize the same event in a
    // later lookup.
    out.id = id.isString() ? id.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonValue summary = item.value(QStringLiteral("summary"));
    // The default title replaces a missing summary; an empty one is kept as it is.
    out.title = summary.isString() ? summary.toString() : QStringLiteral("Calendar event");
    return out;
}

// Accepts an object with either a timed `dateTime` or an all-day `date`. A `dateTime` string takes
// precedence, and if it is malformed the result is nothing, with no fallback to `date`.
std::optional<QDateTime> ComposioCalendarReader::time(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue dateTime = o.value(QStringLiteral("dateTime"));
    if (dateTime.isString()) {
        // An internet date-time must name its offset: without one Qt would
        // read it as local time.
        static const QRegularExpression shape(QStringLiteral(
            R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
        const QString text = dateTime.toString();
        // A time ending in 09:30:00+09:00 passes and becomes 00:30 UTC, whereas 09:30:00 with no
        // offset is turned away.
        if (!shape.match(text).hasMatch())
            return std::nullopt;
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            return std::nullopt;
        return parsed.toUTC();
    }
    const QJsonValue date = o.value(QStringLiteral("date"));
    if (date.isString()) {
        const QDate day = QDate::fromString(date.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return std::nullopt;
        // An all-day date starts at midnight UTC whatever the user's zone, so an event dated from
        // one day to the next covers 24 hours of UTC.
        return day.startOfDay(QTimeZone::utc());
    }
    return std::nullopt;
}

std::optional<CalendarAttendeeInfo> ComposioCalendarReader::attendee(const QJsonValue& value)
{
    // A value that is not an object becomes an empty one and fails the e-mail check below.
    const QJsonObject o = value.toObject();
    const QJsonValue email = o.value(QStringLiteral("email"));
    if (!email.isString())
        return std::nullopt;
    const QString address = email.toString().trimmed();
    if (address.isEmpty())
        return std::nullopt;
    CalendarAttendeeInfo out{address, std::nullopt};
    const QJsonValue name = o.value(QStringLiteral("displayName"));
    // A blank name is treated as no name, so displayName is never set to an empty text here.
    if (name.isString() && !name.toString().trimmed().isEmpty())
        out.displayName = name.toString().trimmed();
    return out;
}

namespace CalendarOverlapScorer {

// Picks the event that shares the most time with the given span. For 10:00 to 11:00, an event from
// 09:00 to 10:20 shares 20 minutes and one from 10:15 to 12:00 shares 45, so the second wins.
// Nothing is returned when no event overlaps.
std::optional<CalendarEventInfo> bestMatch(const QList<CalendarEventInfo>& events, const QDateTime& start,
                                           const QDateTime& end)
{
    std::optional<CalendarEventInfo> best;
    qint64 bestOverlap = 0;
    for (const CalendarEventInfo& e : events) {
        // For events outside the span the later start lies after the earlier end, which makes the
        // difference negative; it is raised to 0 and skipped.
        const qint64 overlap =
            std::max<qint64>(0, std::max(e.start, start).msecsTo(std::min(e.end, end)));
        if (overlap <= 0)
            continue;
        // On equal overlap the earlier start wins, and if those are equal too, the first in the
        // list stays. The test of `best` must come first, as the last part dereferences it.
        if (!best || overlap > bestOverlap || (overlap == bestOverlap && e.start < best->start)) {
            best = e;
            bestOverlap = overlap;
        }
    }
    return best;
}

// An event in progress takes precedence over one about to begin; the second pass runs only if the
// first finds none.
std::optional<CalendarEventInfo> currentOrUpcoming(const QList<CalendarEventInfo>& events, const QDateTime& moment,
                                                   double lookahead)
{
    std::optional<CalendarEventInfo> current;
    for (const CalendarEventInfo& e : events) {
        // The end is exclusive: with back-to-back meetings, the moment of change belongs to the
        // one that starts.
        if (!(e.start <= moment && moment < e.end))
            continue;
        // The shortest running event is preferred, so a half-hour meeting beats an all-day entry
        // around it. Equal lengths keep the first.
        if (!current || e.start.msecsTo(e.end) < current->start.msecsTo(current->end))
            current = e;
    }
    if (current)
        return current;
    std::optional<CalendarEventInfo> upcoming;
    // `lookahead` is in seconds: 900 becomes 900000 ms.
    const qint64 limitMs = qint64(lookahead * 1000.0);
    for (const CalendarEventInfo& e : events) {
        // An event starting exactly at the limit still counts. Of those in reach the earliest
        // start is kept.
        if (!(e.start > moment && moment.msecsTo(e.start) <= limitMs))
            continue;
        if (!upcoming || e.start < upcoming->start)
            upcoming = e;
    }
    return upcoming;
}

} // namespace CalendarOverlapScorer

} // namespace ovik
