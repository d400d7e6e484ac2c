/*
 * Reads, lists, writes and deletes files in a GitHub repository through the contents API. The
 * public methods hand a copy of the client to a coroutine, which builds the request in
 * makeRequest(), sends it through send() and turns the status into a value or an exception. A 404
 * is an ordinary answer for reads and deletes, while 409 and 422 on a write or delete mean a
 * conflict. Building upload bodies and decoding file contents run on the thread pool. The sha a
 * read returns is what a later write or delete passes back to name the version it replaces.
 */
#include "Store/GitHubRelay.h"
#include "Store/GitHubRelayWire.h"

#include "Core/ApiKeyRule.h"
#include "Core/AccountStore.h"
#include "Core/CanonicalJson.h"
#include "Core/HttpUpload.h"
#include "Core/KeychainStore.h"
#include "Core/OffThread.h"
#include "Core/OvikCloud.h"
#include "Core/PlatformErrors.h"
#include "Core/TextCharacters.h"
#include "Core/UserDefaults.h"
#include "Store/RelayCodec.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QThread>

namespace ovik {

// Paths and replies of the contents API

namespace GitHubRelayWire {

// Each segment percent-encoded; none when a segment is empty, "." or "..".
std::optional<QByteArray> encodedSegments(const QString& path)
{
    QByteArray encoded;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        // An empty path splits into one empty segment and is refused here, as is a slash at either
        // end. Dot segments could be resolved to a different path than the one asked for.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
        if (!encoded.isEmpty())
            encoded += '/';
        // Also encodes "?" and "#", which would otherwise end the path part of the URL: "chats/a
        // b#1.json" becomes "chats/a%20b%231.json".
        encoded += QUrl::toPercentEncoding(segment);
    }
    return encoded;
}

// Throws on malformed JSON, an empty body included. The root may still be an object or an array,
// so callers check which one they got.
QJsonDocument parseJson(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw GitHubRelay::DecodingError(error.errorString());
    return document;
}

// Sorts a contents reply into its cases without throwing for an unsuitable payload; malformed JSON
// still throws. getDecodedTask() runs this on the thread pool, so `accept` must not depend on the
// caller's thread.
Content readContent(const QByteArray& body, const std::function<bool(const QByteArray&)>& accept)
{
    const QJsonDocument document = parseJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    const QJsonValue sha = object.value(QStringLiteral("sha"));
    const QJsonValue content = object.value(QStringLiteral("content"));
    if (!sha.isString() || !content.isString())
        return {};
    // Files over 1 MB are not inlined: the content is empty and the
    // encoding "none"; their bytes come from a raw read.
    if (content.toString().isEmpty() && object.value(QStringLiteral("encoding")).toString() == QLatin1String("none"))
        return {Content::notInline, sha.toString()};
    QString text = content.toString();
    // GitHub breaks the Base64 text into lines; the breaks are no part of the data.
    text.remove(QLatin1Char('\n'));
    const std::optional<QByteArray> bytes = CanonicalJson::readBytes(QJsonValue(text));
    if (!bytes)
        return {};
    return {accept(*bytes) ? Content::decoded : Content::undecodable, sha.toString()};
}

// GitHub answers with an array for a folder and an object for a single file, so a file's path
// gives no value here. An element without a text name and sha is left out, and the rest of the
// listing is kept.
std::optional<QList<GitHubRelay::Entry>> readListing(const QByteArray& body)
{
    const QJsonDocument document = parseJson(body);
    if (!document.isArray())
        return std::nullopt;
    QList<GitHubRelay::Entry> entries;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue sha = object.value(QStringLiteral("sha"));
        if (name.isString() && sha.isString())
            entries.append({name.toString(), sha.toString()});
    }
    return entries;
}

} // namespace GitHubRelayWire

namespace {

using namespace GitHubRelayWire;

constexpr double kTimeoutSeconds = 60;

// One manager per thread, made on first use, because a QNetworkAccessManager may be used just from
// the thread it belongs to.
QNetworkAccessManager& relaySession()
{
    static thread_local std::unique_ptr<QNetworkAccessManager> session;
    if (!session)
        session = std::make_unique<QNetworkAccessManager>();
    return *session;
}

// Gives an empty text when the body is not valid UTF-8, so an error message carries no garbled
// characters.
QString bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

// getRaw is an HTTP GET as well; it differs from get in the Accept header.
enum class Method { get, getRaw, put, remove };

struct Reply {
    int status = 0;
    QByteArray body;
};

// Checks the path and the token before anything is sent, and throws if either is refused.
// putDataTask() and putJsonTask() call it once just for these checks.
UploadRequest makeRequest(const GitHubRelay& relay, const QString& path, Method method)
{
    UploadRequest request;
    // The URL is encoded already; fromEncoded() keeps "%20" as it is instead of encoding the
    // percent sign again. Strict mode refuses a malformed URL rather than repairing it.
    request.url = QUrl::fromEncoded(relay.contentsUrl(path), QUrl::StrictMode);
    if (!request.url.isValid())
        throw UrlError(UrlError::badURL);
    request.method = method == Method::put      ? QByteArrayLiteral("PUT")
                     : method == Method::remove ? QByteArrayLiteral("DELETE")
                                                : QByteArrayLiteral("GET");
    request.timeoutInterval = kTimeoutSeconds;
    const auto header = [&request](const char* name, const QByteArray& value) {
        request.headers.append(qMakePair(QByteArray(name), value));
    };
    // A token that breaks the key rule (an OpenAI or Anthropic key, blanks)
    // never leaves the machine.
    ApiKeyRule::requireSendable(relay.token(), ApiKeyKind::github);
    header("Authorization", "Bearer " + relay.token().toUtf8());
    // The raw type makes GitHub return the file's bytes; the other one returns JSON with the sha
    // and, for smaller files, the Base64 content.
    header("Accept", method == Method::getRaw ? QByteArrayLiteral("application/vnd.github.raw+json")
                                              : QByteArrayLiteral("application/vnd.github+json"));
    header("X-GitHub-Api-Version", "2022-11-28");
    if (method == Method::put || method == Method::remove)
        header("Content-Type", "application/json");
    return request;
}

// The parameters are taken by value on purpose: the coroutine keeps its copies across co_await,
// when a caller's references may no longer be valid.
QCoro::Task<Reply> send(GitHubRelay relay, QString path, Method method, QByteArray body = {})
{
    UploadRequest request = makeRequest(relay, path, method);
    // A session passed to the client is held as a plain pointer and must outlive the request.
    // Without one, the current thread's own manager is used.
    QNetworkAccessManager& session = relay.session() ? *relay.session() : relaySession();
    const UploadResult result = co_await HttpUpload::uploadWithCurlFallback(session, std::move(request), std::move(body));
    co_return Reply{result.response.statusCode, result.body};
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

[[noreturn]] void throwApi(const Reply& reply)
{
    throw GitHubRelay::RelayError::makeApi(reply.status, bodyText(reply.body));
}

// Reads a file, lets `accept` judge its bytes and returns the file's sha, or no value if the file
// does not exist. The bytes are not returned, so a caller that wants the decoded value has to keep
// it from within `accept`. A file too large to be inlined takes a second request.
QCoro::Task<std::optional<QString>> getDecodedTask(GitHubRelay relay, QString path,
                                                   std::function<bool(const QByteArray&)> accept)
{
    const Reply reply = co_await send(relay, path, Method::get);
    if (reply.status == 404)
        co_return std::nullopt;
    if (!isSuccess(reply.status))
        throwApi(reply);
    // Work for the thread pool is built outside the co_await expression:
    // GCC 12 mishandles temporaries there.
    auto read = [body = reply.body, accept] { return readContent(body, accept); };
    const Content content = co_await runOffThread<Content>(std::move(read));
    switch (content.kind) {
    case Content::unexpected:
        // The status here is a successful one, such as 200; the text tells what was wrong.
        throw GitHubRelay::RelayError::makeApi(reply.status, QStringLiteral("unexpected contents payload"));
    case Content::undecodable:
        throw GitHubRelay::DecodingError(QStringLiteral("the file %1 is not of the expected form").arg(path));
    case Content::decoded:
        co_return content.sha;
    // The sha is known but the bytes are not, so the raw read below fetches them.
    case Content::notInline:
        break;
    }
    const std::optional<QByteArray> raw = co_await relay.getRaw(path);
    // The file can disappear between the two requests; that counts as absent too.
    if (!raw)
        co_return std::nullopt;
    auto decode = [bytes = *raw, accept] { return accept(bytes); };
    const bool decoded = co_await runOffThread<bool>(std::move(decode));
    if (!decoded)
        throw GitHubRelay::DecodingError(QStringLiteral("the file %1 is not of the expected form").arg(path));
    co_return content.sha;
}

QCoro::Task<QList<GitHubRelay::Entry>> listTask(GitHubRelay relay, QString path)
{
    const Reply reply = co_await send(relay, path, Method::get);
    // Git keeps no empty folders, so a folder without files answers 404 and lists as empty.
    if (reply.status == 404)
        co_return QList<GitHubRelay::Entry>();
    if (!isSuccess(reply.status))
        throwApi(reply);
    std::optional<QList<GitHubRelay::Entry>> entries = readListing(reply.body);
    // A successful reply that is not a listing is reported with its own status and body.
    if (!entries)
        throwApi(reply);
    co_return std::move(*entries);
}

QCoro::Task<std::optional<QByteArray>> getRawTask(GitHubRelay relay, QString path)
{
    const Reply reply = co_await send(relay, path, Method::getRaw);
    if (reply.status == 404)
        co_return std::nullopt;
    if (!isSuccess(reply.status))
        throwApi(reply);
    co_return reply.body;
}

// The request body of a write; the Base64 text of a large file is built on
// the thread pool.
QByteArray writeBody(const QByteArray& data, const QString& message, const std::optional<QString>& sha)
{
    QJsonObject object{
        {QStringLiteral("message"), message},
        {QStringLiteral("content"), QString::fromLatin1(data.toBase64())},
    };
    // With a sha GitHub replaces that version of the file; without one it creates a new file.
    if (sha)
        object.insert(QStringLiteral("sha"), *sha);
    return CanonicalJson::encode(object, CanonicalJson::Layout::Compact);
}

QCoro::Task<QString> putBodyTask(GitHubRelay relay, QString path, QByteArray body)
{
    const Reply reply = co_await send(relay, path, Method::put, std::move(body));
    // GitHub answers 409 when the sha is out of date and 422 when it is missing for an existing
    // file. Both become a conflict, so the caller can read the file again and retry.
    if (reply.status == 409 || reply.status == 422)
        throw GitHubRelay::RelayError::makeConflict();
    if (!isSuccess(reply.status))
        throwApi(reply);
    const QJsonDocument document = parseJson(reply.body);
    // The file's own sha sits inside "content"; the reply also holds a commit with a different
    // sha. On a root that is no object these lookups give an undefined value, which the check
    // below rejects.
    const QJsonValue sha = document.object().value(QStringLiteral("content")).toObject().value(QStringLiteral("sha"));
    if (!document.isObject() || !document.object().value(QStringLiteral("content")).isObject() || !sha.isString())
        throw GitHubRelay::RelayError::makeApi(reply.status, QStringLiteral("no sha in response"));
    co_return sha.toString();
}

QCoro::Task<QString> putDataTask(GitHubRelay relay, QString path, QByteArray data, QString message,
                                 std::optional<QString> sha)
{
    // The URL is checked before the body is built: a bad path sends nothing.
    (void)makeRequest(relay, path, Method::put);
    // `data` is moved into the closure and is empty from here on, which spares a large file a
    // second copy.
    auto build = [data = std::move(data), message, sha] { return writeBody(data, message, sha); };
    QByteArray body = co_await runOffThread<QByteArray>(std::move(build));
    co_return co_await putBodyTask(relay, path, std::move(body));
}

template <typename Json>
QCoro::Task<QString> putJsonTask(GitHubRelay relay, QString path, Json value, QString message,
                                 std::optional<QString> sha)
{
    (void)makeRequest(relay, path, Method::put);
    // Encoding the JSON happens inside the closure as well, so a large value does not hold up the
    // calling thread.
    auto build = [value = std::move(value), message, sha] { return writeBody(RelayCodec::encode(value), message, sha); };
    QByteArray body = co_await runOffThread<QByteArray>(std::move(build));
    co_return co_await putBodyTask(relay, path, std::move(body));
}

QCoro::Task<> removeTask(GitHubRelay relay, QString path, QString message, QString sha)
{
    const QByteArray body = CanonicalJson::encode(
        QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("sha"), sha}}, CanonicalJson::Layout::Compact);
    const Reply reply = co_await send(relay, path, Method::remove, body);
    // A file that is already gone counts as deleted, so a repeated delete succeeds.
    if (reply.status == 404)
        co_return;
    if (reply.status == 409 || reply.status == 422)
        throw GitHubRelay::RelayError::makeConflict();
    if (!isSuccess(reply.status))
        throwApi(reply);
}

} // namespace

// Errors

GitHubRelay::RelayError::RelayError(Kind kind, int status, QString text)
    : OvikError(QStringLiteral("GitHubRelay.RelayError"), kind,
                kind == conflict ? QStringLiteral("Relay conflict — retrying")
                                 : QStringLiteral("Relay failed (HTTP %1): %2")
                                       .arg(status)
                                       .arg(TextCharacters::prefix(text, 120)))
    , m_status(status)
    , m_text(std::move(text))
{
}

GitHubRelay::RelayError GitHubRelay::RelayError::makeApi(int status, const QString& text)
{
    return RelayError(api, status, text);
}

GitHubRelay::RelayError GitHubRelay::RelayError::makeConflict()
{
    // The status is fixed: a 422 reply is reported as 409 too.
    return RelayError(conflict, 409, QString());
}

GitHubRelay::DecodingError::DecodingError(const QString& detail)
    : OvikError(QStringLiteral("GitHubRelay.DecodingError"), 1,
                QStringLiteral("The relay's data couldn't be read because it isn't in the correct format (%1).")
                    .arg(detail))
{
}

// Client

GitHubRelay::GitHubRelay(QString token, QString repo, QString apiBase, QNetworkAccessManager* session)
    : m_token(std::move(token))
    , m_repo(std::move(repo))
    , m_apiBase(std::move(apiBase))
    , m_session(session)
{
}

std::optional<GitHubRelay> GitHubRelay::fromSettings()
{
    return fromSettings(UserDefaults::standard(), AccountStore::currentAccountId());
}

// Gives a client just when both a repository and a token are set. The repository is looked up
// first, so the keychain is not read when no relay is set up.
std::optional<GitHubRelay> GitHubRelay::fromSettings(const UserDefaults& defaults, const QString& accountId,
                                                     QNetworkAccessManager* session)
{
    const std::optional<QString> repo = defaults.string(QString::fromLatin1(repoKey));
    if (!repo || repo->isEmpty())
        return std::nullopt;
    const std::optional<QString> token = KeychainStore::read(ApiKeyKind::github, accountId);
    if (!token || token->isEmpty())
        return std::nullopt;
    return GitHubRelay(*token, *repo, apiBase(defaults), session);
}

QString GitHubRelay::apiBase(const UserDefaults& defaults)
{
    return OvikCloud::host(defaults, hostKey, defaultHost);
}

QCoro::Task<> GitHubRelay::remove(const QString& path, const QString& message, const QString& sha) const
{
    // The task gets a copy of the client, so this object may be destroyed before the task ends. A
    // bad path or token therefore shows when the task is awaited, not at the call.
    return removeTask(*this, path, message, sha);
}

// Repository "owner/notes" and path "chats/a b.json" give the base followed by
// "/repos/owner/notes/contents/chats/a%20b.json". The base is joined as it stands, so it is
// expected without a slash at its end.
QByteArray GitHubRelay::contentsUrl(const QString& path) const
{
    const std::optional<QByteArray> repo = GitHubRelayWire::encodedSegments(m_repo);
    const std::optional<QByteArray> file = GitHubRelayWire::encodedSegments(path);
    if (!repo || !file)
        throw UrlError(UrlError::badURL);
    return m_apiBase.toUtf8() + "/repos/" + *repo + "/contents/" + *file;
}

QCoro::Task<QList<GitHubRelay::Entry>> GitHubRelay::list(const QString& path) const
{
    return listTask(*this, path);
}

QCoro::Task<std::optional<QString>> GitHubRelay::getDecoded(const QString& path,
                                                            std::function<bool(const QByteArray&)> accept) const
{
    // `accept` lives in the task and runs later, on a pool thread, so whatever it refers to must
    // stay valid until the task is done.
    return getDecodedTask(*this, path, std::move(accept));
}

QCoro::Task<std::optional<QByteArray>> GitHubRelay::getRaw(const QString& path) const
{
    return getRawTask(*this, path);
}

QCoro::Task<QString> GitHubRelay::putData(const QString& path, QByteArray data, const QString& message,
                                          const std::optional<QString>& sha) const
{
    return putDataTask(*this, path, std::move(data), message, sha);
}

QCoro::Task<QString> GitHubRelay::put(const QString& path, QJsonObject value, const QString& message,
                                      const std::optional<QString>& sha) const
{
    return putJsonTask(*this, path, std::move(value), message, sha);
}

// Same path as the object overload; the shared template differs just in the type of the JSON root
// it encodes.
QCoro::Task<QString> GitHubRelay::put(const QString& path, QJsonArray value, const QString& message,
                                      const std::optional<QString>& sha) const
{
    return putJsonTask(*this, path, std::move(value), message, sha);
}

} // namespace ovik
