/*
 * Creates one calendar event by a remote tool call and works out when a wall-clock time happens in
 * a time zone. A start passes through normalizedStart, which moves a bare date to nine o'clock by
 * way of wallClockMoment, and is then written as local time beside the zone id. createEvent builds
 * those arguments, settles which connected account to use, posts the body and hands the reply to
 * readReply, which digs out the new event's id. The account has to be known before the body is
 * built, since the body carries it.
 */
#include "Intelligence/ComposioCalendar.h"
#include "Intelligence/ComposioToolCall.h"

#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Intelligence/ConnectorHub.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace ovik {

namespace {

// The instant at which `zone` shows the wall-clock time `wall` (seconds of
// that date and time read as if it were UTC): the first such instant when the
// clock passes it twice, the end of the gap when it skips it, nothing when the
// zone cannot say.
std::optional<qint64> instantOfWallClock(qint64 wall, const QTimeZone& zone)
{
    constexpr qint64 day = 24 * 3600;
    // UTC offsets are smaller than a day, so two days on either side surely contain each instant
    // at which the zone could show this wall time, with the transitions next to it.
    const qint64 from = wall - 2 * day;
    const qint64 to = wall + 2 * day;

    // The offsets in force around the wall time, as [begin, end) spans of UTC.
    struct Span {
        qint64 begin;
        qint64 end;
        // Seconds to add to UTC to get the zone's local time within this span.
        int offset;
    };
    QList<Span> spans;
    const QDateTime fromUtc = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    // The offset at the window's start applies until the first transition; a zone without
    // transitions keeps it for the whole window.
    int offset = zone.offsetFromUtc(fromUtc);
    qint64 begin = from;
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetDataList transitions =
            zone.transitions(fromUtc, QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
        for (const QTimeZone::OffsetData& transition : transitions) {
            const qint64 at = transition.atUtc.toSecsSinceEpoch();
            // Skipping a transition at or before the current start keeps the spans non-empty and
            // in rising order, which the search below relies on.
            if (at <= begin)
                continue;
            spans.append({begin, at, offset});
            begin = at;
            offset = transition.offsetFromUtc;
        }
    }
    spans.append({begin, to, offset});

    for (const Span& span : spans) {
        // Each offset proposes one instant, which counts only if that offset is in force then. Say
        // clocks go back from -4 h to -5 h at 06:00 UTC: wall time 01:30 gives 05:30 UTC in the
        // first span, which fits and is returned before the later 06:30.
        const qint64 instant = wall - span.offset;
        if (instant >= span.begin && instant < span.end)
            return instant;  // spans are in order: the first match is the earliest
    }
    // Skipped: the clock jumps over `wall` at a transition.
    for (qsizetype i = 1; i < spans.size(); ++i) {
        // Say clocks jump from -5 h to -4 h at 07:00 UTC and the wall time is 02:30. The spans
        // propose 07:30 and 06:30 UTC, both outside their own span. Here 02:00 <= 02:30 < 03:00
        // holds, so 07:00 UTC is returned, when the clock shows 03:00.
        const qint64 at = spans[i].begin;
        if (at + spans[i - 1].offset <= wall && wall < at + spans[i].offset)
            return at;
    }
    return std::nullopt;
}

// The first non-empty text at `path`, every level before the last an object.
std::optional<QString> textAt(const QJsonObject& root, const QStringList& path)
{
    QJsonObject level = root;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        // A missing key gives an undefined value, which is not an object, so a broken path ends
        // here quietly.
        const QJsonValue next = level.value(path.at(i));
        if (!next.isObject())
            return std::nullopt;
        level = next.toObject();
    }
    // `path` must hold at least one key, as last() needs an element.
    const QJsonValue value = level.value(path.last());
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

ComposioCalendar::CalendarError::CalendarError(Code code, QString text, int status)
    : OvikError(domainName(), code, std::move(text)), m_status(status)
{
}

ComposioCalendar::CalendarError ComposioCalendar::CalendarError::makeHttp(int status, const QString& body)
{
    return CalendarError(http,
                         QStringLiteral("Calendar event creation failed (HTTP ") + QString::number(status)
                             + QStringLiteral("): ") + body,
                         status);
}

ComposioCalendar::CalendarError ComposioCalendar::CalendarError::makeTool(const QString& message)
{
    // Status 0 marks a failure that has no HTTP status to report.
    return CalendarError(tool, QStringLiteral("Calendar event creation failed: ") + message, 0);
}

ComposioCalendar::ComposioCalendar(QString apiKey_, QString userId_, QString connectedAccountId_)
    : apiKey(std::move(apiKey_))
    , userId(std::move(userId_))
    , connectedAccountId(std::move(connectedAccountId_))
    , endpoint(OvikCloud::composioBaseURL() + QStringLiteral("/tools/execute/") + QLatin1String(toolSlug))
{
}

std::optional<ComposioCalendar> ComposioCalendar::fromSavedConnections()
{
    const std::optional<ComposioToolClient> client =
        ConnectorHub::toolClient(QLatin1String(toolkitKey), QLatin1String(toolSlug), false);
    if (!client)
        return std::nullopt;
    ComposioCalendar calendar(client->apiKey, client->userId, client->connectedAccountId);
    // The constructor has already filled in a default endpoint; the one that came with the saved
    // client replaces it, along with its account lookup.
    calendar.endpoint = client->endpoint;
    calendar.accountLookup = client->accountLookup;
    return calendar;
}

QJsonObject ComposioCalendar::arguments(const QString& title, const QDateTime& start, const QString& description,
                                        int durationMinutes, const std::optional<QString>& location,
                                        const QTimeZone& zone)
{
    // The text sent for the start has no offset, so it must be in the same zone as the id sent
    // beside it.
    const QDateTime local = normalizedStart(start, zone).toTimeZone(zone);
    // Values of 5 and below, zero and negatives included, become 5. The total is then split for
    // the tool: 90 goes out as 1 hour and 30 minutes.
    const int minutes = durationMinutes >= 6 ? durationMinutes : 5;
    QJsonObject out{
        {QStringLiteral("calendar_id"), QStringLiteral("primary")},
        {QStringLiteral("summary"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("start_datetime"), local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))},
        {QStringLiteral("timezone"), QString::fromUtf8(zone.id())},
        {QStringLiteral("event_duration_hour"), minutes / 60},
        {QStringLiteral("event_duration_minutes"), minutes % 60},
    };
    if (location && !location->isEmpty())
        out.insert(QStringLiteral("location"), *location);
    return out;
}

QJsonObject ComposioCalendar::requestBody(const QJsonObject& arguments) const
{
    return composioToolBody(connectedAccountId, userId, arguments);
}

QCoro::Task<QString> ComposioCalendar::createEvent(QString title, QDateTime start, QString description,
                                                   int durationMinutes, std::optional<QString> location,
                                                   QNetworkAccessManager* session) const
{
    // Everything the request needs is copied before the first suspension.
    ComposioCalendar client = *this;
    const QJsonObject args =
        arguments(title, start, description, durationMinutes, location, QTimeZone::systemTimeZone());
    QCoro::Task<QString> account = ConnectorHub::accountToUse(session, client.connectedAccountId,
                                                              client.accountLookup, client.apiKey, client.userId);
    // requestBody reads connectedAccountId, so the resolved account is stored in the copy before
    // the body is made.
    client.connectedAccountId = co_await std::move(account);
    const QByteArray body = QJsonDocument(client.requestBody(args)).toJson(QJsonDocument::Compact);
    const UploadResult result = co_await runComposioTool(client.endpoint, client.apiKey, body, session);
    co_return readReply(result.response.statusCode, result.body);
}

QString ComposioCalendar::readReply(int status, const QByteArray& body)
{
    const QJsonObject reply = composioToolReplyObject<CalendarError>(status, body);
    // The id may sit at several depths. The order matters: the first non-empty string wins, and a
    // number or an empty text at one path falls through to the next.
    const QList<QStringList> paths{
        {QStringLiteral("id")},
        {QStringLiteral("data"), QStringLiteral("id")},
        {QStringLiteral("data"), QStringLiteral("event"), QStringLiteral("id")},
        {QStringLiteral("data"), QStringLiteral("response_data"), QStringLiteral("id")},
    };
    for (const QStringList& path : paths)
        if (const std::optional<QString> id = textAt(reply, path))
            return *id;
    throw CalendarError::makeTool(QStringLiteral("created event id missing"));
}

std::optional<QDateTime> ComposioCalendar::wallClockMoment(const QDate& date, const QTime& time,
                                                           const QTimeZone& zone)
{
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // Reading the clock time as UTC gives a plain count of seconds to which offsets can be
    // applied. Milliseconds of `time` are dropped.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const std::optional<qint64> instant = instantOfWallClock(wall, zone);
    if (!instant)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*instant, Qt::UTC);
}

QDateTime ComposioCalendar::normalizedStart(const QDateTime& start, const QTimeZone& zone)
{
    if (!start.isValid() || !zone.isValid())
        return start;
    // Midnight is judged in `zone`, not in the input's own spec. With Seoul (+9 h), 15:00 UTC is
    // midnight of the next day there and becomes 09:00 Seoul, that is 00:00 UTC; an input of 00:00
    // UTC already shows 09:00 and stays.
    const QDateTime local = start.toTimeZone(zone);
    const QTime time = local.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        return start;
    const std::optional<QDateTime> nine = wallClockMoment(local.date(), QTime(9, 0), zone);
    if (!nine)
        return start;
    const QDateTime utc = *nine;
    // These conversions change only how the moment is expressed, not the moment itself.
    switch (start.timeSpec()) {
    case Qt::UTC:
        return utc;
    case Qt::LocalTime:
        return utc.toLocalTime();
    case Qt::OffsetFromUTC:
        return utc.toOffsetFromUtc(start.offsetFromUtc());
    case Qt::TimeZone:
        return utc.toTimeZone(start.timeZone());
    }
    return utc;
}

} // namespace ovik
