/*
 * Fetches the unread mail of the last day through one Composio tool call and turns the reply into
 * items to triage. fetch settles the key, the user id and the Gmail account in that order, and
 * stops with an empty list when the key or the account is missing. fetchGmail then posts the body
 * that requestBody builds, and parseReply and parseGmailMessage read the answer. The class keeps
 * no state, so the settings are looked up again at each call. unavailableNote uses the same key
 * lookup as fetch, so both agree on what counts as a missing key.
 */
#include "Intelligence/SolmSources.h"

#include "Core/OvikLanguageResolver.h"

#include "Core/ApiKeyRule.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Intelligence/ConnectorHub.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace ovik {

namespace {

// The value when it is an array made only of objects.
std::optional<QJsonArray> objectArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // One element of another type rejects the whole array, so callers can use toObject() on each
    // element without a check. An empty array passes and comes back as an empty array, not as
    // nothing.
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return std::nullopt;
    return array;
}

// Nothing when the key is absent or holds another type. An empty string counts as present, so the
// defaults in parseGmailMessage do not replace it.
std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QJsonObject SolmSources::requestBody(const QString& userId, const QString& connectedAccountId, int maxResults)
{
    // The same maxResults goes to the tool here and caps the reply again in parseReply.
    return QJsonObject{
        {QStringLiteral("connected_account_id"), connectedAccountId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("arguments"),
         QJsonObject{{QStringLiteral("max_results"), maxResults}, {QStringLiteral("query"), QString::fromLatin1(query)}}},
    };
}

namespace {

// The Composio key where the rest of the program keeps it (the key ring,
// else the invite code), else the hand-edited connections file.
std::optional<QString> composioKey(const std::optional<OvikConfig::Connections>& connections)
{
    std::optional<QString> key = OvikCloud::composioKey();
    // An empty key counts as missing at both steps: here it gives way to the file's key, and below
    // it becomes nothing, so callers need only test the optional.
    if ((!key || key->isEmpty()) && connections)
        key = connections->composioApiKey;
    if (key && key->isEmpty())
        return std::nullopt;
    return key;
}

} // namespace

std::optional<QString> SolmSources::unavailableNote()
{
    // A Gmail account that is not connected gives no note here, because finding that out can need
    // a request.
    if (composioKey(OvikConfig::loadConnections()))
        return std::nullopt;
    return OvikLanguageResolver::pick(
        QStringLiteral("이번 몰입 동안 메일은 분류하지 않았어요: Composio 키가 없어요. 설정 › 커넥터에서 추가하세요."),
        QStringLiteral("Mail was not triaged during this focus: there is no Composio key. Add one in Settings › "
                       "Connectors."));
}

QCoro::Task<QList<SolmSources::Inbound>> SolmSources::fetch(int maxResults, QNetworkAccessManager* session)
{
    const std::optional<OvikConfig::Connections> connections = OvikConfig::loadConnections();
    const std::optional<QString> key = composioKey(connections);
    if (!key) {
        trace(QStringLiteral("solm: mail triage is off: no Composio key (Settings, Connectors)"));
        co_return {};
    }
    QString userId = connections ? connections->userId : QString();
    // The file's user id wins; the one from OvikCloud fills in when the file is absent or names
    // none. It may still be empty afterwards.
    if (userId.isEmpty())
        userId = OvikCloud::composioUserId().value_or(QString());

    // The Gmail account: the file's, else the one the connector service lists.
    QString gmail;
    if (connections && connections->connectedAccounts)
        gmail = connections->connectedAccounts->value(QStringLiteral("GMAIL"));
    // The connector service is asked only when the file names no Gmail account and there is a user
    // id, so a file that names an account costs no refresh.
    if (gmail.isEmpty() && !userId.isEmpty()) {
        auto hub = std::make_shared<ConnectorHub>(session);
        QCoro::Task<> refresh = hub->refresh();
        // The accounts are read only after the refresh has ended; the shared pointer in this
        // coroutine keeps the hub alive across the wait.
        co_await std::move(refresh);
        gmail = hub->accounts().value(QStringLiteral("GMAIL"));
    }
    if (gmail.isEmpty()) {
        trace(QStringLiteral("solm: mail triage is off: Gmail is not connected"));
        co_return {};
    }
    QCoro::Task<QList<Inbound>> fetched = fetchGmail(*key, userId, gmail, maxResults, session);
    co_return co_await std::move(fetched);
}

QCoro::Task<QList<SolmSources::Inbound>> SolmSources::fetchGmail(QString apiKey, QString userId,
                                                                QString connectedAccountId, int maxResults,
                                                                QNetworkAccessManager* session)
{
    UploadRequest request;
    // The key may be the connections file's: it goes where it is used.
    request.url = QUrl(OvikCloud::composioBaseFor(apiKey) + QStringLiteral("/tools/execute/")
                       + QString::fromLatin1(toolSlug));
    // The check needs the finished URL, because its last argument says whether the request goes to
    // the hosted proxy.
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::composio, OvikCloud::isHostedProxy(request.url));
    request.timeoutInterval = 60;
    request.headers = {{"x-api-key", apiKey.toUtf8()}, {"content-type", "application/json"}};
    const QByteArray body =
        QJsonDocument(requestBody(userId, connectedAccountId, maxResults)).toJson(QJsonDocument::Compact);
    QNetworkAccessManager& network = NetworkSession::orShared(session);
    UploadResult result;
    try {
        result = co_await HttpUpload::uploadWithCurlFallback(network, request, body);
    } catch (const std::exception&) {
        co_return {};
    }
    // A status outside 200 to 299, such as 401, ends like a failed upload: with an empty list.
    if (result.response.statusCode < 200 || result.response.statusCode > 299)
        co_return {};
    co_return parseReply(result.body, maxResults);
}

QList<SolmSources::Inbound> SolmSources::parseReply(const QByteArray& body, int maxResults)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    if (!data.isObject())
        return {};
    std::optional<QJsonArray> messages = objectArray(data.toObject().value(QStringLiteral("messages")));
    // The second name is tried only when the first holds no array of objects; an empty "messages"
    // array is a valid answer and ends the search.
    if (!messages)
        messages = objectArray(data.toObject().value(QStringLiteral("emails")));
    QList<Inbound> items;
    if (!messages)
        return items;
    for (const QJsonValue& message : *messages) {
        // Tested before each append, so a limit of 0 gives no items, and 5 messages with a limit
        // of 2 give the first 2.
        if (items.size() >= maxResults)
            break;
        items.append(parseGmailMessage(message.toObject()));
    }
    return items;
}

SolmSources::Inbound SolmSources::parseGmailMessage(const QJsonObject& m)
{
    const QString sender = text(m, QStringLiteral("sender")).value_or(QStringLiteral("(Unknown sender)"));
    const QString subject = text(m, QStringLiteral("subject")).value_or(QStringLiteral("(No subject)"));
    QString body;
    const QJsonValue preview = m.value(QStringLiteral("preview"));
    // A string in the preview wins even when it is empty; messageText is read only when the
    // preview has no string body.
    if (preview.isObject() && preview.toObject().value(QStringLiteral("body")).isString())
        body = preview.toObject().value(QStringLiteral("body")).toString();
    else
        body = text(m, QStringLiteral("messageText")).value_or(QString());
    QString id;
    // messageId is preferred, then id. With neither, subject and sender stand in, so "Lunch" from
    // "Ann" gets the id "Lunch|Ann", the same at every fetch.
    if (const auto messageId = text(m, QStringLiteral("messageId")))
        id = *messageId;
    else if (const auto plainId = text(m, QStringLiteral("id")))
        id = *plainId;
    else
        id = subject + QLatin1Char('|') + sender;
    Inbound item;
    item.id = id;
    item.title = QStringLiteral("📧 ") + subject + QStringLiteral(" — ") + sender;
    item.body = TextCharacters::prefix(body, bodyLimit);
    item.source = QStringLiteral("gmail");
    return item;
}

} // namespace ovik
