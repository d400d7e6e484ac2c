#include "Intelligence/MembaseBridge.h"

#include "Intelligence/ForcedTool.h"

#include "Core/HttpUpload.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/NetworkSession.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace ovik {

namespace {

constexpr double requestTimeout = 60;
constexpr int pageLimit = 30;
const QString searchTool = QStringLiteral("search_memory");

// Splits at line feeds, carriage returns and the other Unicode line and
// paragraph separators (a CR LF pair gives an empty line between them).
QStringList splitLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(error.errorString());
    if (!doc.isObject())
        throw llm::JsonDecodingError(QStringLiteral(
            "The data couldn't be read because it isn't in the correct format."));
    return doc.object();
}

using llm::requiredArray;
using llm::requiredString;

QJsonObject requiredObject(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        throw llm::JsonDecodingError::wrongType(key);
    return value.toObject();
}

QByteArray rpcRequest(int id, const QString& method, const QJsonObject& params)
{
    return llm::compactJson(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                        {QStringLiteral("id"), id},
                                        {QStringLiteral("method"), method},
                                        {QStringLiteral("params"), params}});
}

struct Exchange {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// One POST to the endpoint; the token and the session id go in headers only.
QCoro::Task<Exchange> post(QNetworkAccessManager* session, QUrl endpoint, QString token, QString sessionId,
                           QByteArray body)
{
    UploadRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.timeoutInterval = requestTimeout;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"Accept", "application/json, text/event-stream"},
                       {"Content-Type", "application/json"}};
    if (!sessionId.isEmpty())
        request.headers.append({"mcp-session-id", sessionId.toUtf8()});
    const UploadResult result =
        co_await HttpUpload::uploadWithCurlFallback(NetworkSession::orShared(session), request, body);
    co_return Exchange{result.response.statusCode, result.body, result.response.headers};
}

QString headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value).trimmed();
    return QString();
}

// One MCP session with one token: initialize, the initialized notification,
// the tool list, then the search pages.
QCoro::Task<QStringList> searchMemories(QNetworkAccessManager* session, QUrl endpoint, QString token, int limit)
{
    const QJsonObject initializeParams{
        {QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")},
        {QStringLiteral("capabilities"), QJsonObject()},
        {QStringLiteral("clientInfo"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("ovik")}, {QStringLiteral("version"), QStringLiteral("1.0")}}},
    };
    const QByteArray initialize = rpcRequest(1, QStringLiteral("initialize"), initializeParams);
    const Exchange opened = co_await post(session, endpoint, token, QString(), initialize);
    MembaseBridge::checkHTTPStatus(opened.status, opened.body);
    requiredString(MembaseBridge::decodeResult(opened.body), QStringLiteral("protocolVersion"));
    const QString sessionId = headerValue(opened.headers, "mcp-session-id");

    const QByteArray notification = llm::compactJson(QJsonObject{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), QStringLiteral("notifications/initialized")}});
    const Exchange notified = co_await post(session, endpoint, token, sessionId, notification);
    MembaseBridge::checkHTTPStatus(notified.status, notified.body);

    const QByteArray listRequest = rpcRequest(2, QStringLiteral("tools/list"), QJsonObject());
    const Exchange listed = co_await post(session, endpoint, token, sessionId, listRequest);
    MembaseBridge::checkHTTPStatus(listed.status, listed.body);
    bool hasSearch = false;
    const QJsonArray tools = requiredArray(MembaseBridge::decodeResult(listed.body), QStringLiteral("tools"));
    for (const QJsonValue& tool : tools)
        if (requiredString(requiredObject(tool, QStringLiteral("tools")), QStringLiteral("name")) == searchTool)
            hasSearch = true;
    if (!hasSearch)
        throw MembaseBridgeError::makeToolUnavailable(searchTool);

    QStringList collected;
    if (limit < 1)
        co_return collected;
    int offset = 0;
    int pageSize = std::min(limit, pageLimit);
    while (true) {
        const QJsonObject params{
            {QStringLiteral("name"), searchTool},
            {QStringLiteral("arguments"),
             QJsonObject{{QStringLiteral("query"), QString()},
                         {QStringLiteral("limit"), pageSize},
                         {QStringLiteral("offset"), offset}}},
        };
        const QByteArray call = rpcRequest(3 + offset, QStringLiteral("tools/call"), params);
        const Exchange page = co_await post(session, endpoint, token, sessionId, call);
        MembaseBridge::checkHTTPStatus(page.status, page.body);
        const QJsonObject result = MembaseBridge::decodeResult(page.body);
        QStringList items;
        QStringList texts;
        const QJsonArray content = requiredArray(result, QStringLiteral("content"));
        for (const QJsonValue& value : content) {
            const QJsonObject element = requiredObject(value, QStringLiteral("content"));
            const QString type = requiredString(element, QStringLiteral("type"));
            const QString text = requiredString(element, QStringLiteral("text"));
            if (type != QLatin1String("text"))
                continue;
            texts.append(text);
            items.append(MembaseBridge::memoryItems(text));
        }
        // A result the service marks as an error is a failure, not an empty
        // page.
        if (result.value(QStringLiteral("isError")).toBool(false))
            throw MembaseBridgeError::makeHttp(0, texts.join(QLatin1Char('\n')));
        if (items.isEmpty())
            break;
        collected.append(items);
        if (items.size() < pageSize)
            break;
        offset += int(items.size());
        if (collected.size() >= limit)
            break;
        pageSize = std::min(limit - int(collected.size()), pageLimit);
        if (pageSize < 1)
            break;
    }
    co_return collected.mid(0, limit);
}

std::optional<QString> readToken(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return MembaseBridge::accessToken(file.readAll());
}

QCoro::Task<QStringList> fetchWith(QNetworkAccessManager* session, QUrl endpoint, QStringList files, int limit)
{
    bool refused = false;
    std::exception_ptr last;
    for (const QString& path : files) {
        const std::optional<QString> token = readToken(path);
        if (!token)
            continue;
        try {
            co_return co_await searchMemories(session, endpoint, *token, limit);
        } catch (const MembaseBridgeError& error) {
            if (error.kind() == MembaseBridgeError::http && error.status() == 401)
                refused = true;
            else
                last = std::current_exception();
        } catch (...) {
            last = std::current_exception();
        }
    }
    if (refused || !last)
        throw MembaseBridgeError::makeReauthenticationRequired();
    std::rethrow_exception(last);
}

} // namespace

MembaseBridgeError MembaseBridgeError::makeHttp(int status, const QString& body)
{
    return MembaseBridgeError(http,
                              QStringLiteral("membase 요청 실패 (") + QString::number(status) + QStringLiteral("): ") + body,
                              status);
}

MembaseBridgeError MembaseBridgeError::makeMalformedResponse(const QString& detail)
{
    return MembaseBridgeError(malformedResponse, QStringLiteral("membase 응답을 읽을 수 없습니다: ") + detail);
}

MembaseBridgeError MembaseBridgeError::makeToolUnavailable(const QString& name)
{
    return MembaseBridgeError(toolUnavailable, QStringLiteral("membase 도구를 찾을 수 없습니다: ") + name);
}

MembaseBridgeError MembaseBridgeError::makeReauthenticationRequired()
{
    return MembaseBridgeError(reauthenticationRequired,
                              QStringLiteral("재인증 필요 — Claude에서 membase 사용 시 자동 갱신됨"));
}

MembaseImportDeduplication MembaseImportDeduplication::compute(const QStringList& incoming,
                                                               const QSet<QString>& existing)
{
    MembaseImportDeduplication out;
    QSet<QString> known = existing;
    for (const QString& text : incoming) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (known.contains(trimmed)) {
            ++out.skippedCount;
            continue;
        }
        known.insert(trimmed);
        out.newTexts.append(trimmed);
    }
    return out;
}

MembaseBridge::MembaseBridge(QUrl endpoint_, QString authRoot_)
    : endpoint(std::move(endpoint_)), authRoot(authRoot_.isEmpty() ? defaultAuthRoot() : std::move(authRoot_))
{
}

QString MembaseBridge::defaultAuthRoot()
{
    return QDir::homePath() + QStringLiteral("/.mcp-auth");
}

std::optional<QString> MembaseBridge::endpointProblem(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString()).trimmed();
    if (value.isEmpty())
        return OvikLanguageResolver::pick(QStringLiteral("membase 서버 주소가 설정되지 않았습니다"),
                                          QStringLiteral("No membase server address is set"));
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return OvikLanguageResolver::pick(QStringLiteral("membase 서버 주소가 올바르지 않습니다"),
                                          QStringLiteral("The membase server address is not valid"));
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    const QHostAddress host(url.host());
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!host.isNull() && host.isLoopback());
    if (scheme == QLatin1String("http") && loopback)
        return std::nullopt;
    return OvikLanguageResolver::pick(QStringLiteral("membase 서버 주소는 https여야 합니다"),
                                      QStringLiteral("The membase server address must use https"));
}

QString MembaseBridge::tokenFileName() const
{
    const QByteArray hash = QCryptographicHash::hash(endpoint.toString().toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(hash.toHex()) + QStringLiteral("_tokens.json");
}

QList<int> MembaseBridge::remoteVersion(const QString& folderName)
{
    QString rest = folderName;
    rest.remove(QStringLiteral("mcp-remote-"));
    QList<int> out;
    for (const QString& piece : rest.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok);
        out.append(ok ? number : 0);
    }
    return out;
}

bool MembaseBridge::isNewerRemoteFolder(const QString& a, const QString& b)
{
    const QList<int> left = remoteVersion(a);
    const QList<int> right = remoteVersion(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int l = i < left.size() ? left.at(i) : 0;
        const int r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l > r;
    }
    return a > b;
}

std::optional<QString> MembaseBridge::accessToken(const QByteArray& tokenFile)
{
    const QJsonDocument doc = QJsonDocument::fromJson(tokenFile);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue token = doc.object().value(QStringLiteral("access_token"));
    if (!token.isString() || token.toString().isEmpty())
        return std::nullopt;
    return token.toString();
}

QStringList MembaseBridge::tokenFiles() const
{
    const QDir root(authRoot);
    QStringList folders;
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.fileName().startsWith(QLatin1String("mcp-remote-")) && entry.isDir())
            folders.append(entry.fileName());
    std::sort(folders.begin(), folders.end(), isNewerRemoteFolder);
    const QString name = tokenFileName();
    QStringList out;
    for (const QString& folder : folders) {
        const QString path = root.filePath(folder + QLatin1Char('/') + name);
        if (QFileInfo::exists(path))
            out.append(path);
    }
    return out;
}

QCoro::Task<QStringList> MembaseBridge::fetchMemories(int limit, QNetworkAccessManager* session) const
{
    return fetchWith(session, endpoint, tokenFiles(), limit);
}

QStringList MembaseBridge::memoryItems(const QString& text)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+"));
    QStringList out;
    std::optional<QStringList> open;
    const auto close = [&] {
        if (!open)
            return;
        const QString item = open->join(QLatin1Char('\n')).trimmed();
        if (!item.isEmpty())
            out.append(item);
        open.reset();
    };
    for (const QString& line : splitLines(text)) {
        const QRegularExpressionMatch match = numbered.match(line);
        if (match.hasMatch()) {
            close();
            open = QStringList{line.mid(match.capturedLength())};
        } else if (open) {
            open->append(line);
        }
    }
    close();
    return out;
}

QByteArray MembaseBridge::jsonPayload(const QByteArray& body)
{
    const std::optional<QString> text = llm::strictUtf8(body);
    if (!text)
        throw MembaseBridgeError::makeMalformedResponse(QStringLiteral("non-UTF8 body"));
    std::optional<QString> candidate;
    for (const QString& raw : splitLines(*text)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("data:")))
            continue;
        QString rest = line.mid(5);
        while (!rest.isEmpty() && (rest.front() == QLatin1Char(' ') || rest.front() == QLatin1Char('\t')))
            rest.remove(0, 1);
        while (!rest.isEmpty() && (rest.back() == QLatin1Char(' ') || rest.back() == QLatin1Char('\t')))
            rest.chop(1);
        if (rest.isEmpty() || rest == QLatin1String("[DONE]"))
            continue;
        candidate = rest;
    }
    return candidate ? candidate->toUtf8() : body;
}

QJsonObject MembaseBridge::decodeResult(const QByteArray& body)
{
    const QJsonObject reply = parseObject(jsonPayload(body));
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (!error.isUndefined() && !error.isNull()) {
        const QJsonObject object = requiredObject(error, QStringLiteral("error"));
        const QJsonValue code = object.value(QStringLiteral("code"));
        if (!code.isDouble())
            throw llm::JsonDecodingError::wrongType(QStringLiteral("code"));
        throw MembaseBridgeError::makeHttp(0, requiredString(object, QStringLiteral("message")));
    }
    const QJsonValue result = reply.value(QStringLiteral("result"));
    if (result.isUndefined() || result.isNull())
        throw MembaseBridgeError::makeMalformedResponse(QStringLiteral("missing JSON-RPC result"));
    return requiredObject(result, QStringLiteral("result"));
}

void MembaseBridge::checkHTTPStatus(int status, const QByteArray& body)
{
    if (status == 0)
        throw MembaseBridgeError::makeMalformedResponse(QStringLiteral("missing HTTP response"));
    if (status < 200 || status > 299)
        throw MembaseBridgeError::makeHttp(status, llm::bodyExcerpt(body, 300));
}

} // namespace ovik
