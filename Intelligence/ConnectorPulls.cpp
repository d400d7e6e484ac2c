// The context pulls of the connector hub: a few recent items of each linked
// Gmail, Google Calendar, Google Drive and Slack account become memory facts.
#include "Intelligence/ConnectorHub.h"

#include "Core/Clock.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Intelligence/SlackIdentity.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContext.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace ovik {

namespace {

// Sent as the page size of the Gmail, Calendar and Drive requests, then applied again to the
// reply, so the limit holds even when a service returns more. Slack uses it as a stop across all
// its searches together.
constexpr int maxItems = 8;

QString pick(const QString& korean, const QString& english)
{
    return OvikLanguageResolver::pick(korean, english);
}

// Absent and wrongly typed values both give nullopt, but an empty string counts as present. The
// value_or fallbacks below therefore replace a missing subject, not one that is "".
std::optional<QString> textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The same type check for nested objects, so a null or a string under the key reads as absent.
std::optional<QJsonObject> objectOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

// An array whose every element is an object; anything else counts as absent.
QList<QJsonObject> listOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<QJsonObject> out;
    for (const QJsonValue& element : value.toArray()) {
        // One wrong element discards the entries already collected too: [{...}, 3] gives an empty
        // list, not a list of one.
        if (!element.isObject())
            return {};
        out.append(element.toObject());
    }
    return out;
}

struct Credentials {
    QString apiKey;
    QString userId;
};

// Both values must be present and non-empty, so a caller that tests the one optional can use
// either field without looking again.
std::optional<Credentials> currentCredentials()
{
    const std::optional<QString> key = OvikCloud::composioKey();
    const std::optional<QString> userId = OvikCloud::composioUserId();
    if (!key || key->isEmpty() || !userId || userId->isEmpty())
        return std::nullopt;
    return Credentials{*key, *userId};
}

// Hands back the task of executeAt without awaiting it. The arguments arrive by reference, so each
// caller keeps them as parameters or locals of its own coroutine until its co_await has finished.
QCoro::Task<QJsonObject> run(QNetworkAccessManager* session, const QUrl& base, const QString& tool,
                             const QString& accountId, const QString& userId, const QString& apiKey,
                             const QJsonObject& arguments)
{
    return ConnectorHub::executeAt(session, base, tool, accountId, userId, apiKey, arguments);
}

} // namespace

// Accepts whole seconds with an explicit offset and returns UTC: "2024-05-01T09:00:00+09:00"
// becomes 00:00:00 UTC of that day. Text with a fraction of a second or with no offset gives
// nullopt.
std::optional<QDateTime> ConnectorHub::isoDate(const QString& text)
{
    // The offset is demanded here because Qt::ISODate would read a time without one as local time,
    // and the result would then depend on the machine's zone.
    static const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern counts digits only, so month 13 passes it and is turned away here.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

// Converting to UTC first makes the text end in "Z", with whole seconds, which is a form that
// isoDate reads back.
QString ConnectorHub::isoText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Builds an item from whatever fields are there. Missing ones get placeholders or stay empty, so
// one odd message does not fail the whole pull.
ContextItem ConnectorHub::gmailItem(const QJsonObject& entry)
{
    ContextItem item;
    const QString sender = textOf(entry, QStringLiteral("sender")).value_or(QStringLiteral("(Unknown sender)"));
    const QString subject = textOf(entry, QStringLiteral("subject")).value_or(QStringLiteral("(No subject)"));
    item.title = subject + QStringLiteral(" — ") + sender;
    // A preview body wins over messageText whenever it is a string, even an empty one. The full
    // text is the fallback for a missing preview or one without a body.
    const std::optional<QJsonObject> preview = objectOf(entry, QStringLiteral("preview"));
    if (preview && textOf(*preview, QStringLiteral("body")))
        item.body = *textOf(*preview, QStringLiteral("body"));
    else
        item.body = textOf(entry, QStringLiteral("messageText")).value_or(QString());
    // The date stays unset when the stamp is absent or isoDate refuses it; the item is kept either
    // way.
    if (const auto stamp = textOf(entry, QStringLiteral("messageTimestamp")))
        item.date = isoDate(*stamp);
    item.source = QStringLiteral("gmail");
    return item;
}

// Google Calendar gives a timed event a start.dateTime and an all-day event a start.date, so both
// are read and either may be missing.
ContextItem ConnectorHub::calendarItem(const QJsonObject& entry)
{
    ContextItem item;
    item.title = textOf(entry, QStringLiteral("summary")).value_or(QStringLiteral("(untitled event)"));
    std::optional<QString> dateTime;
    std::optional<QString> day;
    if (const auto start = objectOf(entry, QStringLiteral("start"))) {
        dateTime = textOf(*start, QStringLiteral("dateTime"));
        day = textOf(*start, QStringLiteral("date"));
    }
    if (dateTime)
        item.date = isoDate(*dateTime);
    // Testing item.date rather than dateTime lets the plain day step in both when there was no
    // time and when the time could not be parsed.
    if (!item.date && day)
        item.date = dayDate(*day);
    // Uses the text as received, not the parsed date, so the event's own offset stays visible. A
    // start with only the date "2024-05-01" gives "Starts 2024-05-01", and no start at all gives
    // "Starts TBD".
    item.body = QStringLiteral("Starts ") + (dateTime ? *dateTime : day ? *day : QStringLiteral("TBD"));
    item.source = QStringLiteral("googlecalendar");
    return item;
}

// The listing brings no file contents, so the MIME type serves as the body and is what the stored
// fact shows after the file name.
ContextItem ConnectorHub::driveItem(const QJsonObject& entry)
{
    ContextItem item;
    item.title = textOf(entry, QStringLiteral("name")).value_or(QStringLiteral("(untitled file)"));
    item.body = textOf(entry, QStringLiteral("mimeType")).value_or(QString());
    if (const auto modified = textOf(entry, QStringLiteral("modifiedTime")))
        item.date = isoDate(*modified);
    item.source = QStringLiteral("googledrive");
    return item;
}

// This text is also the key by which storeItems recognises an item it already has. Changing the
// layout or the 120 limit would make earlier facts stop matching, and the same items would be
// stored a second time. The date is not part of it, so two items that differ only in date count as
// one.
QString ConnectorHub::factText(const ConnectorInfo& row, const ContextItem& item)
{
    return QLatin1Char('[') + row.displayName + QStringLiteral("] ") + item.title + QStringLiteral(" — ")
        + TextCharacters::prefix(item.body, 120);
}

// Adds the items that are not yet known and returns how many were new. It does not save; the pull
// functions do that after calling it.
int ConnectorHub::storeItems(ModelContext& context, const ConnectorInfo& row, const QList<ContextItem>& items)
{
    // Holds the texts of all stored facts, not just those of this connector. The display name at
    // the front of each text keeps connectors apart.
    QSet<QString> known;
    try {
        for (const MemoryFact* fact : context.fetch(FetchDescriptor<MemoryFact>()))
            known.insert(fact->text());
    } catch (const std::exception&) {
        // Unreadable facts: stored as if there were none.
    }
    int count = 0;
    // The fact's source comes from the catalog slug in lower case, "GMAIL" giving "gmail";
    // item.source is not read here.
    const QString source = row.slug.toLower();
    for (const ContextItem& item : items) {
        const QString text = factText(row, item);
        if (known.contains(text))
            continue;
        // The new fact goes to the context as a raw pointer and nothing here deletes it. Its
        // timestamp is the moment of storing, not the item's own date.
        context.insert(new MemoryFact(text, QStringLiteral("fact"), source, QDateTime::currentDateTimeUtc()));
        // Without this, two equal items in the same batch would both be stored, because the set
        // was filled before the loop.
        known.insert(text);
        ++count;
    }
    return count;
}

namespace {

// Takes its strings and URL by value because the coroutine frame must own them while the request
// is pending. Exceptions from the request are not caught here; they travel to fetchOne, which
// turns them into the hub's last error.
QCoro::Task<QList<ContextItem>> gmailPull(QNetworkAccessManager* session, QUrl base, QString accountId, QString userId,
                                     QString apiKey)
{
    // In Gmail's search syntax newer_than:2d limits the result to the last two days.
    const QJsonObject arguments{{QStringLiteral("max_results"), maxItems},
                                {QStringLiteral("query"), QStringLiteral("newer_than:2d")}};
    const QString tool = QStringLiteral("GMAIL_FETCH_EMAILS");
    const QJsonObject data = co_await run(session, base, tool, accountId, userId, apiKey, arguments);
    QList<ContextItem> items;
    const QList<QJsonObject> entries = listOf(data, QStringLiteral("messages")).mid(0, maxItems);
    for (const QJsonObject& entry : entries)
        items.append(ConnectorHub::gmailItem(entry));
    co_return items;
}

QCoro::Task<QList<ContextItem>> calendarPull(QNetworkAccessManager* session, QUrl base, QString accountId, QString userId,
                                     QString apiKey)
{
    const QDateTime now = Clock::shared().now();
    // Adding days in local time keeps the clock time across a daylight saving change: the window
    // ends at the same hour a week later, even if that is 167 or 169 hours away.
    QDateTime end = now.toLocalTime().addDays(7);
    if (!end.isValid())
        end = now;
    // The Calendar API allows ordering by startTime only when singleEvents is true, so these two
    // belong together. The flag also expands a recurring event into its separate occurrences.
    const QJsonObject arguments{
        {QStringLiteral("calendarId"), QStringLiteral("primary")},
        {QStringLiteral("timeMin"), ConnectorHub::isoText(now)},
        {QStringLiteral("timeMax"), ConnectorHub::isoText(end)},
        {QStringLiteral("maxResults"), maxItems},
        {QStringLiteral("singleEvents"), true},
        {QStringLiteral("orderBy"), QStringLiteral("startTime")},
    };
    const QString tool = QStringLiteral("GOOGLECALENDAR_EVENTS_LIST");
    const QJsonObject data = co_await run(session, base, tool, accountId, userId, apiKey, arguments);
    QList<ContextItem> items;
    const QList<QJsonObject> entries = listOf(data, QStringLiteral("items")).mid(0, maxItems);
    for (const QJsonObject& entry : entries)
        items.append(ConnectorHub::calendarItem(entry));
    co_return items;
}

QCoro::Task<QList<ContextItem>> drivePull(QNetworkAccessManager* session, QUrl base, QString accountId, QString userId,
                                     QString apiKey)
{
    // Descending order together with the page size yields the most recently changed files. The
    // fields mask must go on naming all that driveItem reads, or those values would arrive as
    // missing.
    const QJsonObject arguments{
        {QStringLiteral("orderBy"), QStringLiteral("modifiedTime desc")},
        {QStringLiteral("pageSize"), maxItems},
        {QStringLiteral("fields"), QStringLiteral("files(id,name,mimeType,modifiedTime)")},
    };
    const QString tool = QStringLiteral("GOOGLEDRIVE_LIST_FILES");
    const QJsonObject data = co_await run(session, base, tool, accountId, userId, apiKey, arguments);
    QList<ContextItem> items;
    const QList<QJsonObject> entries = listOf(data, QStringLiteral("files")).mid(0, maxItems);
    for (const QJsonObject& entry : entries)
        items.append(ConnectorHub::driveItem(entry));
    co_return items;
}

// Runs several searches one after another and merges them into one list, dropping repeats, the
// user's own messages and messages that neither mention the user nor look actionable. If every
// search fails the result is an empty list, not an exception, so the caller sees a pull that found
// nothing.
QCoro::Task<QList<ContextItem>> slackPull(QNetworkAccessManager* session, QUrl base, QString accountId, QString userId,
                                     QString apiKey)
{
    const QDateTime now = Clock::shared().now();
    QDateTime since = now.toLocalTime().addDays(-1);
    if (!since.isValid())
        since = now;
    // The step back is made in local time but the day is written in UTC. At 08:00 on 2 May in
    // Seoul, one day back is 1 May 08:00, which is 23:00 UTC on 30 April, so the text names 30
    // April.
    const QString day = since.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
    QList<ContextItem> items;
    // Lives outside the query loop, so a message found by two searches is added once.
    QSet<QString> seen;
    const QStringList queries = SlackIdentity::searchQueries(day);
    const QString tool = QStringLiteral("SLACK_SEARCH_MESSAGES");
    for (const QString& query : queries) {
        const QJsonObject arguments{{QStringLiteral("query"), query},
                                    {QStringLiteral("count"), 6},
                                    {QStringLiteral("sort"), QStringLiteral("timestamp")},
                                    {QStringLiteral("sort_dir"), QStringLiteral("desc")}};
        QJsonObject data;
        try {
            data = co_await run(session, base, tool, accountId, userId, apiKey, arguments);
        } catch (const std::exception&) {
            continue;  // one failing search costs only its own matches
        }
        // Slack nests the hits as messages.matches; a reply without that object counts as no
        // matches.
        const std::optional<QJsonObject> messages = objectOf(data, QStringLiteral("messages"));
        const QList<QJsonObject> matches = messages ? listOf(*messages, QStringLiteral("matches"))
                                                    : QList<QJsonObject>();
        for (const QJsonObject& match : matches) {
            const QString text = textOf(match, QStringLiteral("text")).value_or(QString());
            const std::optional<QJsonObject> channelObject = objectOf(match, QStringLiteral("channel"));
            const QString channel = channelObject
                ? textOf(*channelObject, QStringLiteral("name")).value_or(QStringLiteral("channel"))
                : QStringLiteral("channel");
            // The username is preferred, and the user field fills in when it is missing.
            QString author = textOf(match, QStringLiteral("username"))
                                 .value_or(textOf(match, QStringLiteral("user")).value_or(QStringLiteral("someone")));
            // Channel, author and the start of the text identify a message. The same words from
            // another author or in another channel remain a separate item.
            const QString key = channel + QLatin1Char('|') + author + QLatin1Char('|')
                + TextCharacters::prefix(text, 120);
            if (seen.contains(key))
                continue;
            // The trimmed, lower-case copy is only for these tests; the item below keeps the text
            // as written.
            const QString low = text.trimmed().toLower();
            if (low.isEmpty() || SlackIdentity::isSelfAuthor(author))
                continue;
            if (!SlackIdentity::textMentionsUser(low) && !SlackIdentity::textLooksActionable(low))
                continue;
            // Recorded only after the filters, so seen holds exactly the messages that were added.
            seen.insert(key);
            ContextItem item;
            item.title = QLatin1Char('#') + channel + QStringLiteral(" — ") + author;
            item.body = text;
            item.source = QStringLiteral("slack");
            items.append(item);
            // Leaves the whole coroutine, so once the list is full the remaining searches are not
            // sent.
            if (items.size() >= maxItems)
                co_return items;
        }
    }
    co_return items;
}

} // namespace

// Not a coroutine itself: m_session and m_base are read during the call and passed on by value, so
// the running pull does not go back to the hub for them. The three functions below work the same
// way.
QCoro::Task<QList<ContextItem>> ConnectorHub::gmailItems(QString accountId, QString userId, QString apiKey)
{
    return gmailPull(m_session, m_base, std::move(accountId), std::move(userId), std::move(apiKey));
}

QCoro::Task<QList<ContextItem>> ConnectorHub::calendarItems(QString accountId, QString userId, QString apiKey)
{
    return calendarPull(m_session, m_base, std::move(accountId), std::move(userId), std::move(apiKey));
}

QCoro::Task<QList<ContextItem>> ConnectorHub::driveItems(QString accountId, QString userId, QString apiKey)
{
    return drivePull(m_session, m_base, std::move(accountId), std::move(userId), std::move(apiKey));
}

QCoro::Task<QList<ContextItem>> ConnectorHub::slackItems(QString accountId, QString userId, QString apiKey)
{
    return slackPull(m_session, m_base, std::move(accountId), std::move(userId), std::move(apiKey));
}

// A plain function that returns a task, so its two errors are thrown by the call itself and not by
// awaiting the result. A caller must have the call inside its try block, not just the co_await.
// Credentials are checked first, so with neither credentials nor a linked account the error is the
// one for missing configuration.
QCoro::Task<QList<ContextItem>> ConnectorHub::fetchItems(QString slug)
{
    const std::optional<Credentials> credentials = currentCredentials();
    if (!credentials)
        throw ConnectorError::makeNotConfigured();
    if (!m_accounts.contains(slug))
        throw ConnectorError::makeUnknownConnector(slug);
    const QString account = m_accounts.value(slug);
    if (slug == QLatin1String("GMAIL"))
        return gmailItems(account, credentials->userId, credentials->apiKey);
    if (slug == QLatin1String("GOOGLECALENDAR"))
        return calendarItems(account, credentials->userId, credentials->apiKey);
    if (slug == QLatin1String("GOOGLEDRIVE"))
        return driveItems(account, credentials->userId, credentials->apiKey);
    if (slug == QLatin1String("SLACK"))
        return slackItems(account, credentials->userId, credentials->apiKey);
    // A linked connector that has no pull of its own yields an empty list, not an error. The
    // lambda captures nothing, so its coroutine does not depend on the temporary closure.
    return []() -> QCoro::Task<QList<ContextItem>> { co_return QList<ContextItem>(); }();
}

namespace {

QString pullFailureText(const ConnectorInfo& row, const std::exception& error)
{
    const QString m = UserFacingError::message(error);
    return pick(row.displayName + QStringLiteral(" 가져오기에 실패했어요: ") + m,
                QStringLiteral("Pull failed for ") + row.displayName + QStringLiteral(": ") + m);
}

// Accepts null because callers pass a QPointer, which is cleared if the context is destroyed
// during a fetch.
void saveQuietly(ModelContext* context)
{
    if (!context)
        return;
    try {
        context->save();
    } catch (const std::exception&) {
        // The facts stay in the context; a later save may keep them.
    }
}

// One connector's fetch; the items, or nothing after writing the failure.
QCoro::Task<std::optional<QList<ContextItem>>> fetchOne(QPointer<ConnectorHub> hub, ConnectorInfo row)
{
    // Stays empty on success, where the function returns from inside the try block; the code after
    // the catch runs only for a failure.
    std::optional<QString> failure;
    if (!hub)
        co_return std::nullopt;
    try {
        // fetchItems checks and copies everything before its first suspension.
        QCoro::Task<QList<ContextItem>> fetch = hub->fetchItems(row.slug);
        // Awaiting inside the try block brings errors of the running request to the same catch as
        // those thrown by fetchItems directly.
        co_return co_await std::move(fetch);
    } catch (const std::exception& error) {
        failure = pullFailureText(row, error);
    }
    // Tested again because the hub may have been destroyed while the fetch was suspended.
    if (hub)
        hub->setLastError(failure);
    co_return std::nullopt;
}

QCoro::Task<> pullAllInto(QPointer<ConnectorHub> hub, QPointer<ModelContext> context)
{
    // The rows are copied before the first suspension, so linking or unlinking an account during
    // the pull cannot disturb the loop. A row unlinked meanwhile fails in fetchItems and is
    // reported as that connector's error.
    QList<ConnectorInfo> linked;
    for (const ConnectorInfo& row : ConnectorHub::catalog())
        if (hub->accounts().contains(row.slug))
            linked.append(row);
    if (linked.isEmpty()) {
        hub->setLastPullSummary(pick(QStringLiteral("아직 가져올 연결된 소스가 없어요."),
                                     QStringLiteral("No connected sources to pull from yet.")));
        co_return;
    }
    QStringList results;
    int total = 0;
    // Connectors run one at a time, each awaited before the next starts.
    for (const ConnectorInfo& row : linked) {
        if (!hub)
            co_return;
        const std::optional<QList<ContextItem>> items = co_await fetchOne(hub, row);
        // A failed fetch skips just its own connector, since fetchOne has already written the
        // error.
        if (!items || !context)
            continue;
        const int count = ConnectorHub::storeItems(*context, row, *items);
        total += count;
        // Connectors with nothing new are left out of the summary: counts of 3, 0 and 2 give two
        // parts, joined with a dot.
        if (count > 0)
            results.append(QString::number(count) + QLatin1Char(' ') + row.shortName);
    }
    // One save covers the facts of all connectors. It comes before the hub test, so facts from the
    // last fetch are saved even if the hub went away during it.
    saveQuietly(context);
    trace(QStringLiteral("connectors: sync stored ") + QString::number(total) + QStringLiteral(" facts"));
    if (!hub)
        co_return;
    if (results.isEmpty()) {
        hub->setLastPullSummary(pick(QStringLiteral("새로 가져올 항목이 없어요."), QStringLiteral("Nothing new to pull.")));
        co_return;
    }
    const QString joined = results.join(QStringLiteral(" · "));
    hub->setLastPullSummary(pick(joined + QStringLiteral(" 항목을 가져왔어요"),
                                 QStringLiteral("Pulled ") + joined + QStringLiteral(" items")));
}

// A slug missing from the catalog ends quietly. One that is in the catalog but not linked reaches
// fetchItems, which throws, and so leaves an error on the hub.
QCoro::Task<> pullOneInto(QPointer<ConnectorHub> hub, QString slug, QPointer<ModelContext> context)
{
    const std::optional<ConnectorInfo> row = ConnectorHub::connector(slug);
    if (!row)
        co_return;
    const std::optional<QList<ContextItem>> items = co_await fetchOne(hub, *row);
    // All three are checked after the await, because the fetch may have failed and either object
    // may have been destroyed in the meantime.
    if (!items || !context || !hub)
        co_return;
    const int n = ConnectorHub::storeItems(*context, *row, *items);
    saveQuietly(context);
    trace(QStringLiteral("connectors: ") + row->slug + QStringLiteral(" stored ") + QString::number(n)
          + QStringLiteral(" facts"));
    const QString name = row->shortName;
    const QString number = QString::number(n);
    if (n == 0)
        hub->setLastPullSummary(pick(name + QStringLiteral("에서 새로 가져올 항목이 없어요."),
                                     QStringLiteral("Nothing new from ") + name + QStringLiteral(".")));
    else
        hub->setLastPullSummary(pick(name + QStringLiteral(" 항목 ") + number + QStringLiteral("개를 가져왔어요"),
                                     n == 1 ? QStringLiteral("Pulled 1 ") + name + QStringLiteral(" item")
                                            : QStringLiteral("Pulled ") + number + QLatin1Char(' ') + name
                                                  + QStringLiteral(" items")));
}

} // namespace

// Both raw pointers become QPointers before the coroutine starts, so destroying the hub or the
// context during a pull shows up as null there and not as a dangling pointer.
QCoro::Task<> ConnectorHub::pullAll(ModelContext* context)
{
    return pullAllInto(QPointer<ConnectorHub>(this), QPointer<ModelContext>(context));
}

QCoro::Task<> ConnectorHub::pull(QString slug, ModelContext* context)
{
    return pullOneInto(QPointer<ConnectorHub>(this), std::move(slug), QPointer<ModelContext>(context));
}

} // namespace ovik
