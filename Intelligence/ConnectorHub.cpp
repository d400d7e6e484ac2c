/*
 * Each network operation runs as a coroutine in a free function, and the hub's methods pass it
 * copies of what it needs, so an answer that arrives late does not touch a hub that is gone.
 * Requests go through send(), which applies the key rule before anything is transmitted, then
 * throwOnBadStatus() checks the status and a decoder reads the body. baseFor() matches the address
 * to the credential of the moment. refresh() is the path that writes accounts and error text back
 * to the hub, and it does so after an await only while its refresh number is the latest.
 * toolClient() works without a request and may leave the account to be found later through
 * accountToUse().
 */
#include "Intelligence/ConnectorHub.h"

#include "Core/ApiKeyRule.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserFacingError.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>

namespace ovik {

namespace {

// In seconds, and applied to each request separately: connecting an account sends two requests in
// turn, so the whole operation is not held to 60 seconds.
constexpr double requestTimeout = 60;

QString pick(const QString& korean, const QString& english)
{
    return OvikLanguageResolver::pick(korean, english);
}

QString notConfiguredText()
{
    return pick(QStringLiteral("이 기기에는 아직 Composio가 설정되지 않았어요."),
                QStringLiteral("Composio isn't set up on this device yet."));
}

// A copy taken at one moment. An operation that reads it once and keeps it across its awaits uses
// the same key and user id for all its requests, even if the stored ones change meanwhile.
struct Credentials {
    QString apiKey;
    QString userId;
};

// The credential and the user id, read now; nothing when either is
// missing or empty.
std::optional<Credentials> currentCredentials()
{
    const std::optional<QString> key = OvikCloud::composioKey();
    const std::optional<QString> userId = OvikCloud::composioUserId();
    if (!key || key->isEmpty() || !userId || userId->isEmpty())
        return std::nullopt;
    return Credentials{*key, *userId};
}

// Trailing slashes of the base are dropped because `path` brings its own leading one: "/api/" with
// "/auth_configs" gives "/api/auth_configs", not a double slash. A base without a path simply
// takes `path`.
QUrl appendingPath(QUrl url, const QString& path)
{
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

// Replaces whatever query the address had with this single item.
QUrl withQueryItem(QUrl url, const QString& name, const QString& value)
{
    QUrlQuery query;
    // The value is percent-encoded first because QUrlQuery leaves some characters, "+" among them,
    // as they stand, and a server may read a plain "+" as a space: "a+b" goes out as "a%2Bb". "&"
    // and "=" inside a value cannot split the query either.
    query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

// What a request brought back. `status` is empty when the transport reported none, which
// checkStatus() counts as a failure.
struct Reply {
    QByteArray body;
    std::optional<int> status;
};

// The parameters are taken by value because the coroutine suspends: references to a caller's
// temporaries could dangle by the time the request continues. A key the rule refuses surfaces as
// an exception at the caller's co_await, before a request is built.
QCoro::Task<Reply> send(QNetworkAccessManager* session, QByteArray method, QUrl url, QString apiKey,
                        QByteArray body)
{
    // A key that is not Composio's never leaves the machine; an invite code
    // goes to the hosted proxy only.
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::composio, OvikCloud::isHostedProxy(url));
    UploadRequest request;
    request.url = url;
    request.method = method;
    request.timeoutInterval = requestTimeout;
    request.headers.append(qMakePair(QByteArray("x-api-key"), apiKey.toUtf8()));
    if (method == "POST")
        request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    const UploadResult result =
        co_await HttpUpload::uploadWithCurlFallback(NetworkSession::orShared(session), request, body);
    Reply reply;
    reply.body = result.body;
    // A status code of 0 means that no HTTP status was received, so it becomes "no status" rather
    // than a number.
    if (result.response.statusCode != 0)
        reply.status = result.response.statusCode;
    co_return reply;
}

// Must run before the body is decoded: an error page or error object would otherwise be reported
// as a decoding failure and its status lost, which refusesTheKey() needs to recognise a 401.
void throwOnBadStatus(const Reply& reply)
{
    if (const auto failure = ConnectorHub::checkStatus(reply.status, reply.body))
        throw ConnectorError::makeHttp(failure->status, failure->text);
}

// Rebuilds the value recursively with each object key converted; strings, numbers, booleans and
// null pass unchanged. Should two keys of one object convert to the same name, such as "a_b" and
// "aB", one entry remains, holding the value inserted last.
QJsonValue converted(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(converted(element));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        out.insert(ConnectorHub::convertFromSnakeCase(it.key()), converted(it.value()));
    return out;
}

// The reply as an object with converted keys.
QJsonObject decodeRoot(const QByteArray& body)
{
    // Two different failures: text that does not parse gives the parser's own message, while valid
    // JSON with another root, such as "[]", gives the general format message. Callers look keys up
    // in camelCase afterwards, so "redirect_url" has to be asked for as "redirectUrl".
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(error.errorString());
    if (!doc.isObject())
        throw llm::JsonDecodingError(QStringLiteral(
            "The data couldn't be read because it isn't in the correct format."));
    return converted(doc.object()).toObject();
}

// An explicit null counts as missing, like an absent key; a value of another type is reported as a
// wrong type. An empty array passes, so callers have to handle having no items.
QJsonArray requiredArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw llm::JsonDecodingError::missing(key);
    if (!value.isArray())
        throw llm::JsonDecodingError::wrongType(key);
    return value.toArray();
}

// Takes the value itself, not its parent, so it serves array elements too; `key` only names the
// place in the error. Null is a wrong type here, not a missing key.
QJsonObject requiredObject(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        throw llm::JsonDecodingError::wrongType(key);
    return value.toObject();
}

// An empty string is accepted: only absence, null and other types throw.
QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw llm::JsonDecodingError::missing(key);
    if (!value.isString())
        throw llm::JsonDecodingError::wrongType(key);
    return value.toString();
}

// Optional means that the key may be absent or null. A value that is there but is no string still
// throws, so a changed reply format is not mistaken for a missing value.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw llm::JsonDecodingError::wrongType(key);
    return value.toString();
}

// A JSON false, or the number 0.
bool readsAsFalse(const QJsonValue& value)
{
    // A missing "successful" is neither a boolean nor a number, so it does not read as a failure;
    // nor does the string "false".
    return (value.isBool() && !value.toBool()) || (value.isDouble() && value.toDouble() == 0);
}

// Where the credential read now goes: the hub's base, unless the credential
// is of the other kind than that base takes (an invite code saved in the
// Composio field after the hub was made goes to the hosted proxy, a key to
// Composio itself).
QUrl baseFor(const QUrl& base, const QString& credential)
{
    // The two tests agree when the base already suits the credential: proxy with invite code, or
    // public API with a key (true == true, false == false). When they differ, the base is worked
    // out afresh from the credential.
    if (OvikCloud::isHostedProxy(base) == ApiKeyRule::isInviteCode(credential))
        return base;
    return QUrl(OvikCloud::composioBaseFor(credential));
}

// The user's connected accounts as the listing at `base` gives them.
QCoro::Task<QHash<QString, QString>> listAccounts(QNetworkAccessManager* session, QUrl base, QString apiKey,
                                                  QString userId)
{
    const QUrl url = withQueryItem(appendingPath(base, QStringLiteral("/connected_accounts")),
                                   QStringLiteral("user_ids"), userId);
    const Reply reply = co_await send(session, "GET", url, apiKey, QByteArray());
    throwOnBadStatus(reply);
    // Decoding checks the entire listing before accounts are picked, so one malformed item fails
    // the call instead of giving a partial map.
    co_return ConnectorHub::ConnectedAccountsResponse::decode(reply.body).activeAccounts();
}

// Composio refused the key the request carried (401), or the key was not
// sent because it is no Composio key.
bool refusesTheKey(const std::exception& error)
{
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so
    // unrelated errors fall through to false. A 401 counts as refused; a 403 or 500 does not, and
    // refreshHub() then keeps the accounts.
    const auto* ovik = dynamic_cast<const OvikError*>(&error);
    if (ovik && ovik->domain() == KeyRuleError::domainName())
        return true;
    const auto* connector = dynamic_cast<const ConnectorError*>(&error);
    return connector && connector->code() == ConnectorError::http && connector->status() == 401;
}

// A free function holding a QPointer, which turns null when the hub is destroyed. After the await
// the hub has to be tested before each use; session and base are parameters so that they need not
// be read from it.
QCoro::Task<> refreshHub(QPointer<ConnectorHub> hub, QNetworkAccessManager* session, QUrl hubBase)
{
    // The number is taken before the first suspension, while the hub is certain to exist. It also
    // comes before the credentials are read, so even a refresh that finds none overtakes an
    // earlier one still waiting for its answer.
    const int refresh = hub->beginRefresh();
    const std::optional<Credentials> credentials = currentCredentials();
    if (!credentials) {
        hub->setLastError(notConfiguredText());
        hub->setAccounts({});
        co_return;
    }
    const QUrl base = baseFor(hubBase, credentials->apiKey);
    QHash<QString, QString> accounts;
    try {
        QCoro::Task<QHash<QString, QString>> listed =
            listAccounts(session, base, credentials->apiKey, credentials->userId);
        accounts = co_await std::move(listed);
    } catch (const std::exception& error) {
        // The null test has to come first, since isLatestRefresh() is called on the hub. An
        // overtaken refresh reports no error either: its failure may concern a key that has since
        // been replaced.
        if (hub && hub->isLatestRefresh(refresh)) {
            const QString m = UserFacingError::message(error);
            hub->setLastError(pick(QStringLiteral("커넥터를 불러오지 못했어요: ") + m,
                                   QStringLiteral("Couldn't load connectors: ") + m));
            // A key Composio refused, or one not sent at all, reaches no
            // account: the accounts an earlier key listed are not this
            // one's. Any other failure (the network, a busy service) says
            // nothing of the key and keeps them.
            if (refusesTheKey(error))
                hub->setAccounts({});
        }
        co_return;
    }
    if (!hub || !hub->isLatestRefresh(refresh))
        co_return;
    // If refresh 2 begins while refresh 1 is waiting, the counter stands at 2 and the answer of 1
    // stops at the check above, whichever answer arrives first. Both setters stay silent when
    // nothing changed, so repeated refreshes with equal results do not notify observers.
    hub->setAccounts(accounts);
    hub->setLastError(std::nullopt);
}

// Two requests in sequence: find an auth config for the toolkit, then ask for a link made with it.
// Missing credentials and an unknown slug are caught before the first request.
QCoro::Task<QUrl> connectAccount(QNetworkAccessManager* session, QUrl hubBase, QString slug)
{
    const std::optional<Credentials> credentials = currentCredentials();
    if (!credentials)
        throw ConnectorError::makeNotConfigured();
    const QUrl base = baseFor(hubBase, credentials->apiKey);
    const std::optional<ConnectorInfo> row = ConnectorHub::connector(slug);
    if (!row)
        throw ConnectorError::makeUnknownConnector(slug);

    const QUrl configsUrl = withQueryItem(appendingPath(base, QStringLiteral("/auth_configs")),
                                          QStringLiteral("toolkit_slug"), row->toolkitSlug);
    const Reply configs = co_await send(session, "GET", configsUrl, credentials->apiKey, QByteArray());
    throwOnBadStatus(configs);
    const auto authConfigs = ConnectorHub::AuthConfigsResponse::decode(configs.body);
    if (authConfigs.itemIds.isEmpty())
        throw ConnectorError::makeNoAuthConfig(row->displayName);

    // Where the service lists several auth configs, the first in its order is used. The list is
    // known to have an entry here, because the empty case threw above; first() on an empty list
    // would be invalid.
    const QJsonObject body{{QStringLiteral("auth_config_id"), authConfigs.itemIds.first()},
                           {QStringLiteral("user_id"), credentials->userId}};
    const Reply linked = co_await send(session, "POST", appendingPath(base, QStringLiteral("/connected_accounts/link")),
                                       credentials->apiKey, llm::compactJson(body));
    throwOnBadStatus(linked);
    // The address comes from the reply and is parsed strictly, so a malformed one is rejected
    // rather than corrected. A relative address has no scheme or host and fails the same check.
    const auto link = ConnectorHub::LinkResponse::decode(linked.body);
    // The link is opened in the user's browser: only a secure web address
    // will do (no plain http, file, javascript …).
    const QUrl url(link.redirectUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || scheme != QLatin1String("https"))
        throw ConnectorError::makeHttp(0, pick(QStringLiteral("Composio가 잘못된 연결 링크를 보냈어요."),
                                               QStringLiteral("Composio returned an invalid connect link.")));
    co_return url;
}

// The base is chosen by the key passed in, not by the stored credential, so a caller can run a
// tool with a key of its own. `tool` is appended to the path as given.
QCoro::Task<QJsonObject> executeTool(QNetworkAccessManager* session, QUrl hubBase, QString tool, QString accountId,
                                     QString userId, QString apiKey, QJsonObject arguments)
{
    const QUrl base = baseFor(hubBase, apiKey);
    const QJsonObject body{{QStringLiteral("connected_account_id"), accountId},
                           {QStringLiteral("user_id"), userId},
                           {QStringLiteral("arguments"), arguments}};
    const Reply reply = co_await send(session, "POST", appendingPath(base, QStringLiteral("/tools/execute/") + tool),
                                      apiKey, llm::compactJson(body));
    throwOnBadStatus(reply);
    co_return ConnectorHub::toolResult(tool, reply.body);
}

} // namespace

ConnectorError ConnectorError::makeUnknownConnector(const QString& name)
{
    return ConnectorError(unknownConnector, pick(QStringLiteral("알 수 없는 커넥터: ") + name,
                                                 QStringLiteral("Unknown connector: ") + name));
}

ConnectorError ConnectorError::makeNoAuthConfig(const QString& name)
{
    return ConnectorError(noAuthConfig,
                          pick(QStringLiteral("Composio 대시보드에서 ") + name
                                   + QStringLiteral(" 인증 설정을 먼저 만들어 주세요."),
                               QStringLiteral("Create an auth config for ") + name
                                   + QStringLiteral(" in the Composio dashboard first.")));
}

// A status of 0 or less marks failures that have no HTTP status worth showing, such as a malformed
// reply. makeHttp(0, "x") reads just "x", while makeHttp(404, "x") reads "Composio request failed
// (404): x".
ConnectorError ConnectorError::makeHttp(int status, const QString& text)
{
    if (status <= 0)
        return ConnectorError(http, text, status);
    const QString number = QString::number(status);
    return ConnectorError(http,
                          pick(QStringLiteral("Composio 요청이 실패했어요 (") + number + QStringLiteral("): ") + text,
                               QStringLiteral("Composio request failed (") + number + QStringLiteral("): ") + text),
                          status);
}

ConnectorError ConnectorError::makeNotConfigured()
{
    return ConnectorError(notConfigured, notConfiguredText());
}

ConnectorError ConnectorError::makeNotLinked(const QString& name)
{
    return ConnectorError(notLinked,
                          pick(QStringLiteral("Composio에 연결된 ") + name
                                   + QStringLiteral(" 계정이 아직 없어요. 설정 › 커넥터에서 연결해 주세요."),
                               QStringLiteral("No ") + name
                                   + QStringLiteral(" account is linked at Composio yet. Connect it in Settings › "
                                                    "Connectors.")));
}

bool ConnectorError::isNotLinked(const std::exception& error)
{
    const auto* connector = dynamic_cast<const ConnectorError*>(&error);
    return connector && connector->code() == notLinked;
}

// A stored exception can be examined only by throwing it again. A null pointer skips the rethrow,
// which would be undefined for it, and gives false; an exception not derived from std::exception
// is swallowed and gives false too.
bool ConnectorError::isNotLinked(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isNotLinked(e);
    } catch (...) {
    }
    return false;
}

ConnectorHub::ConnectorHub(QNetworkAccessManager* session, QObject* parent)
    : QObject(parent), m_session(session), m_base(OvikCloud::composioBase())
{
}

ConnectorHub::~ConnectorHub() = default;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The slugs are the keys of the accounts map, and the lower-case toolkit names in the last column
// are what activeAccounts() compares with.
const QList<ConnectorInfo>& ConnectorHub::catalog()
{
    static const QList<ConnectorInfo> rows{
        {"GMAIL", "Gmail", "Gmail", "envelope.fill", "gmail"},
        {"GOOGLECALENDAR", "Google Calendar", "Calendar", "calendar", "googlecalendar"},
        {"GOOGLEDRIVE", "Google Drive", "Drive", "doc.fill", "googledrive"},
        {"SLACK", "Slack", "Slack", "number", "slack"},
        {"NOTION", "Notion", "Notion", "note.text", "notion"},
        {"GITHUB", "GitHub", "GitHub", "chevron.left.forwardslash.chevron.right", "github"},
        {"LINEAR", "Linear", "Linear", "checklist", "linear"},
        {"TODOIST", "Todoist", "Todoist", "checkmark.circle.fill", "todoist"},
    };
    return rows;
}

// The match is exact and case-sensitive: "GMAIL" finds its row, "gmail" finds nothing.
std::optional<ConnectorInfo> ConnectorHub::connector(const QString& slug)
{
    for (const ConnectorInfo& row : catalog())
        if (row.slug == slug)
            return row;
    return std::nullopt;
}

bool ConnectorHub::isConfigured()
{
    // A kept key that breaks the key rule is never sent: connectors are not
    // set up until a Composio key replaces it.
    const std::optional<Credentials> credentials = currentCredentials();
    return credentials && ApiKeyRule::check(credentials->apiKey, ApiKeyKind::composio).accepted();
}

// The same map in a form that a Qt property can hand out; it is a copy, so changing it does not
// affect the hub.
QVariantMap ConnectorHub::accountsMap() const
{
    QVariantMap out;
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void ConnectorHub::setAccounts(const QHash<QString, QString>& accounts)
{
    if (accounts == m_accounts)
        return;
    // Stored before the signal, so that a directly connected slot reading accounts() sees the new
    // map. The other two setters keep the same order.
    m_accounts = accounts;
    emit accountsChanged();
}

void ConnectorHub::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void ConnectorHub::setLastPullSummary(const QString& summary)
{
    if (summary == m_lastPullSummary)
        return;
    m_lastPullSummary = summary;
    emit lastPullSummaryChanged();
}

// Not a coroutine itself: it passes copies of the hub's members to refreshHub(), which therefore
// does not depend on `this` after a suspension. connect() and execute() follow the same pattern.
QCoro::Task<> ConnectorHub::refresh()
{
    return refreshHub(QPointer<ConnectorHub>(this), m_session, m_base);
}

QCoro::Task<QUrl> ConnectorHub::connect(QString slug)
{
    return connectAccount(m_session, m_base, std::move(slug));
}

QCoro::Task<QJsonObject> ConnectorHub::execute(QString tool, QString accountId, QString userId, QString apiKey,
                                               QJsonObject arguments)
{
    return executeTool(m_session, m_base, std::move(tool), std::move(accountId), std::move(userId),
                       std::move(apiKey), std::move(arguments));
}

QCoro::Task<QJsonObject> ConnectorHub::executeAt(QNetworkAccessManager* session, QUrl base, QString tool,
                                                 QString accountId, QString userId, QString apiKey,
                                                 QJsonObject arguments)
{
    return executeTool(session, std::move(base), std::move(tool), std::move(accountId), std::move(userId),
                       std::move(apiKey), std::move(arguments));
}

// Tries the sources in order and takes the first that is complete. It sends nothing: a client made
// from the hub's credential carries a lookup in place of an account id, to be resolved by
// accountToUse() before sending.
std::optional<ComposioToolClient> ConnectorHub::toolClient(const QString& toolkitKey, const QString& tool,
                                                           bool inviteFallback)
{
    ComposioToolClient client;
    bool found = false;
    // The saved connections count only when they hold both a key and an account for this toolkit.
    // With a key but no account for `toolkitKey`, `found` stays false and the search goes on
    // below; key and account are not mixed from two sources.
    if (const auto connections = OvikConfig::loadConnections()) {
        const QString key = connections->composioApiKey.value_or(QString());
        const QString account = connections->connectedAccounts
            ? connections->connectedAccounts->value(toolkitKey)
            : QString();
        if (!key.isEmpty() && connections->connectedAccounts && !connections->connectedAccounts->isEmpty()
            && !account.isEmpty()) {
            client.apiKey = key;
            client.userId = connections->userId;
            client.connectedAccountId = account;
            found = true;
        }
    }
    if (!found) {
        // What the hub itself uses. Where the connections file names no
        // account, the hub's listing does, as the connectors screen shows it.
        const std::optional<Credentials> credentials = currentCredentials();
        const std::optional<QString> invite = OvikCloud::inviteToken();
        // Tested before the key rule below, because this case sets no account and no lookup:
        // accountToUse() then returns the empty id as it is. When `inviteFallback` is false, the
        // credential has to pass the Composio key rule instead.
        if (credentials && inviteFallback && invite && credentials->apiKey == *invite) {
            client.apiKey = credentials->apiKey;
            client.userId = credentials->userId;
            found = true;
        } else if (credentials && ApiKeyRule::check(credentials->apiKey, ApiKeyKind::composio).accepted()) {
            client.apiKey = credentials->apiKey;
            client.userId = credentials->userId;
            client.accountLookup = ComposioAccountLookup{QUrl(OvikCloud::composioBaseFor(credentials->apiKey)), toolkitKey};
            found = true;
        }
    }
    // Nothing was filled in, so the caller gets no client rather than one with an empty key.
    if (!found)
        return std::nullopt;
    // An invite code goes to the hosted proxy, a key to Composio itself.
    client.endpoint = QUrl(OvikCloud::composioBaseFor(client.apiKey) + QStringLiteral("/tools/execute/") + tool);
    return client;
}

QCoro::Task<QString> ConnectorHub::linkedAccount(QNetworkAccessManager* session, ComposioAccountLookup lookup,
                                                 QString apiKey, QString userId)
{
    // Only `lookup.base` is moved from; `lookup.toolkitKey` remains intact and is used below,
    // after the await.
    QCoro::Task<QHash<QString, QString>> listed =
        listAccounts(session, std::move(lookup.base), std::move(apiKey), std::move(userId));
    const QHash<QString, QString> accounts = co_await std::move(listed);
    // value() gives an empty string for a key that is not in the map, so an unlisted toolkit and
    // an empty id both end as "not linked". The error shows the catalogue's display name, or the
    // raw key where the catalogue has no such row.
    const QString account = accounts.value(lookup.toolkitKey);
    if (account.isEmpty()) {
        const std::optional<ConnectorInfo> row = connector(lookup.toolkitKey);
        throw ConnectorError::makeNotLinked(row ? row->displayName : lookup.toolkitKey);
    }
    co_return account;
}

QCoro::Task<QString> ConnectorHub::accountToUse(QNetworkAccessManager* session, QString accountId,
                                                std::optional<ComposioAccountLookup> lookup, QString apiKey,
                                                QString userId)
{
    // No request is made when an id is already known or when there is no lookup. In the second
    // case the returned id may be empty, which the caller has to expect.
    if (!accountId.isEmpty() || !lookup)
        co_return accountId;
    QCoro::Task<QString> found = linkedAccount(session, std::move(*lookup), std::move(apiKey), std::move(userId));
    co_return co_await std::move(found);
}

std::optional<ConnectorHub::StatusFailure> ConnectorHub::checkStatus(std::optional<int> status,
                                                                     const QByteArray& body)
{
    // Both ends are included: 200 and 299 pass, 199 and 300 fail. A missing status fails as well
    // and is reported as 0.
    if (status && *status >= 200 && *status <= 299)
        return std::nullopt;
    return StatusFailure{status.value_or(0), llm::bodyExcerpt(body, 300)};
}

std::optional<QDateTime> ConnectorHub::dayDate(const QString& text)
{
    QDateTime day = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    // setTimeZone() keeps the clock reading and changes only the zone, so midnight stays midnight.
    // Converting instead would move the moment: on a machine at UTC+9 the result would be 15:00 of
    // the previous day.
    day.setTimeZone(QTimeZone::utc());
    return day;
}

// "_redirect_url_" is traced as follows: `first` is 1 and `last` is 12, the middle splits into
// "redirect" and "url", and the result is "_redirectUrl_". Repeated inner underscores count as
// one, so "a__b" gives "aB".
QString ConnectorHub::convertFromSnakeCase(const QString& key)
{
    if (key.isEmpty())
        return key;
    // Leading and trailing underscores stay as they are.
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == QLatin1Char('_'))
        ++first;
    // A key made only of underscores has no words to join and is returned unchanged.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (last > first && key.at(last) == QLatin1Char('_'))
        --last;
    const QStringList words = key.mid(first, last - first + 1).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // A single word is returned untouched, which keeps a key that is already camelCase, such as
    // "redirectUrl", from losing its capitals.
    if (words.size() <= 1)
        return key;
    QString out = key.left(first) + words.first();
    // Later words are lower-cased after their first letter, so "auth_URL" becomes "authUrl"; the
    // first word keeps its case.
    for (qsizetype i = 1; i < words.size(); ++i)
        out += words.at(i).left(1).toUpper() + words.at(i).mid(1).toLower();
    return out + key.mid(last + 1);
}

// Parses the body directly instead of through decodeRoot(), so the keys inside "data" keep the
// spelling the tool sent, and callers have to look them up in that form.
QJsonObject ConnectorHub::toolResult(const QString& tool, const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(parseError.errorString());
    if (!doc.isObject())
        throw ConnectorError::makeHttp(0, pick(tool + QStringLiteral(" 응답 형식이 올바르지 않아요."),
                                               tool + QStringLiteral(" returned a malformed response.")));
    const QJsonObject root = doc.object();
    // A tool can fail although the HTTP status was good, so this flag is read separately. The
    // error may be an object with a "message", a plain string, or something else, for which a
    // general text is used.
    if (readsAsFalse(root.value(QStringLiteral("successful")))) {
        const QJsonValue error = root.value(QStringLiteral("error"));
        QString message;
        if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
            message = error.toObject().value(QStringLiteral("message")).toString();
        else if (error.isString())
            message = error.toString();
        else
            message = pick(QStringLiteral("도구 오류"), QStringLiteral("tool error"));
        throw ConnectorError::makeHttp(0, tool + QStringLiteral(": ") + message);
    }
    const QJsonValue data = root.value(QStringLiteral("data"));
    // A "data" that is absent, null or an array also gives an empty object, so callers cannot tell
    // these from a tool that returned nothing.
    return data.isObject() ? data.toObject() : QJsonObject();
}

ConnectorHub::ConnectedAccountsResponse ConnectorHub::ConnectedAccountsResponse::decode(const QByteArray& body)
{
    const QJsonObject root = decodeRoot(body);
    ConnectedAccountsResponse response;
    for (const QJsonValue& value : requiredArray(root, QStringLiteral("items"))) {
        const QJsonObject object = requiredObject(value, QStringLiteral("items"));
        Item item;
        item.id = requiredString(object, QStringLiteral("id"));
        item.status = requiredString(object, QStringLiteral("status"));
        const QJsonValue toolkit = object.value(QStringLiteral("toolkit"));
        // An item without a toolkit is kept with no slug and skipped later by activeAccounts(). A
        // toolkit that is present has to be an object with a string "slug", else decoding fails.
        if (!toolkit.isUndefined() && !toolkit.isNull())
            item.toolkitSlug = requiredString(requiredObject(toolkit, QStringLiteral("toolkit")), QStringLiteral("slug"));
        response.items.append(item);
    }
    return response;
}

// Case is evened out before comparing: status "active" counts, and toolkit "Gmail" matches the row
// "gmail" and is stored under "GMAIL".
QHash<QString, QString> ConnectorHub::ConnectedAccountsResponse::activeAccounts() const
{
    QHash<QString, QString> accounts;
    for (const Item& item : items) {
        if (item.status.toUpper() != QLatin1String("ACTIVE") || !item.toolkitSlug)
            continue;
        const QString toolkit = item.toolkitSlug->toLower();
        for (const ConnectorInfo& row : catalog()) {
            if (row.toolkitSlug == toolkit) {
                // insert() replaces an earlier entry, which is why the later of two active
                // accounts of one toolkit wins. The result depends on the order of the reply.
                accounts.insert(row.slug, item.id);
                break;
            }
        }
    }
    return accounts;
}

// Keeps the ids in the order of the reply, on which connectAccount() relies when it takes the
// first. An empty list is valid here and is turned into an error by that caller.
ConnectorHub::AuthConfigsResponse ConnectorHub::AuthConfigsResponse::decode(const QByteArray& body)
{
    const QJsonObject root = decodeRoot(body);
    AuthConfigsResponse response;
    for (const QJsonValue& value : requiredArray(root, QStringLiteral("items")))
        response.itemIds.append(requiredString(requiredObject(value, QStringLiteral("items")), QStringLiteral("id")));
    return response;
}

ConnectorHub::LinkResponse ConnectorHub::LinkResponse::decode(const QByteArray& body)
{
    const QJsonObject root = decodeRoot(body);
    LinkResponse response;
    // The text is only required to be there; whether it is a usable web address is checked by
    // connectAccount().
    response.redirectUrl = requiredString(root, QStringLiteral("redirectUrl"));
    response.connectedAccountId = optionalString(root, QStringLiteral("connectedAccountId"));
    return response;
}

} // namespace ovik
