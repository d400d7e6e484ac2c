/*
 * Answers repository contents requests from an in-memory map of paths to bytes. The constructor
 * hooks handle() into the server; handle() turns the target into a checked path, verifies the
 * headers, offers the request to intercept and then passes it by method to read(), write() or
 * remove(). These share m_files and m_commits with the direct calls a test makes, so both sides
 * see the same state. Shas are not stored but computed from the bytes when asked for, and write()
 * and remove() compare the client's sha with that value.
 */
#include "FakeContentsApi.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace ovik::test {

namespace {

HttpReply message(int status, const QString& text)
{
    return HttpReply::json(QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}).toJson(QJsonDocument::Compact),
                           status);
}

QString baseName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Every line ends with a newline, the last one too. 100 bytes encode to 136 characters, which come
// out as lines of 60, 60 and 16; empty input gives empty output.
QByteArray wrappedBase64(const QByteArray& bytes)
{
    const QByteArray text = bytes.toBase64();
    QByteArray wrapped;
    for (qsizetype at = 0; at < text.size(); at += 60) {
        wrapped += text.mid(at, 60);
        wrapped += '\n';
    }
    return wrapped;
}

} // namespace

FakeContentsApi::FakeContentsApi(FakeHttpServer& server, QString repo, QString token)
    : m_repo(std::move(repo))
    , m_token(std::move(token))
{
    // The handler captures a plain pointer to this object, so the object has to stay alive and in
    // place for as long as the server may call its fallback.
    server.setFallback([this](const HttpRequest& request) { return handle(request); });
}

QString FakeContentsApi::blobSha(const QByteArray& bytes)
{
    // The NUL is appended as a char; inside the string literal it would end the text and be
    // missing from the hash. The size counts bytes.
    const QByteArray header = "blob " + QByteArray::number(bytes.size()) + '\0';
    return QString::fromLatin1(QCryptographicHash::hash(header + bytes, QCryptographicHash::Sha1).toHex());
}

std::optional<QByteArray> FakeContentsApi::file(const QString& path) const
{
    const auto it = m_files.constFind(path);
    if (it == m_files.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> FakeContentsApi::sha(const QString& path) const
{
    const auto bytes = file(path);
    return bytes ? std::optional<QString>(blobSha(*bytes)) : std::nullopt;
}

QStringList FakeContentsApi::paths(const QString& folder) const
{
    QStringList found;
    // The slash after the folder keeps siblings out: "notes" matches "notes/a" but not "notes2/a".
    // The map's key order gives the sorted result.
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it)
        if (folder.isEmpty() || it.key().startsWith(folder + QLatin1Char('/')))
            found.append(it.key());
    return found;
}

// Skips the sha checks and beforeWrite, so a beforeWrite hook can call it without setting itself
// off again.
QString FakeContentsApi::writeFile(const QString& path, const QByteArray& bytes, const QString& text)
{
    m_files.insert(path, bytes);
    m_commits.append(text);
    return blobSha(bytes);
}

void FakeContentsApi::removeFile(const QString& path)
{
    m_files.remove(path);
}

HttpReply FakeContentsApi::handle(const HttpRequest& request)
{
    const QByteArray prefix = "/repos/" + m_repo.toUtf8() + "/contents/";
    // Works on the raw target, since request.path is already decoded and an encoded "%2F" could no
    // longer be told from a separator.
    QByteArray target = request.target;
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    if (!target.startsWith(prefix))
        return message(404, QStringLiteral("Not Found"));
    QStringList segments;
    // Splits first and decodes after, so "a%2Fb" stays one segment and is refused once decoded.
    // Refusing empty segments also covers a doubled or trailing slash and an empty path.
    for (const QByteArray& encoded : target.mid(prefix.size()).split('/')) {
        const QString segment = QUrl::fromPercentEncoding(encoded);
        if (segment.isEmpty() || segment.contains(QLatin1Char('/')) || segment == QLatin1String(".")
            || segment == QLatin1String(".."))
            return message(404, QStringLiteral("Not Found"));
        segments.append(segment);
    }
    const QString path = segments.join(QLatin1Char('/'));

    // A missing header reads as empty and fails the comparison. The path is checked earlier, so a
    // bad path gives 404 even with a wrong token.
    if (request.header("Authorization") != "Bearer " + m_token.toUtf8())
        return message(401, QStringLiteral("Bad credentials"));
    const QByteArray accept = request.header("Accept");
    if (request.header("X-GitHub-Api-Version") != "2022-11-28"
        || (accept != "application/vnd.github+json" && accept != "application/vnd.github.raw+json"))
        return message(400, QStringLiteral("Bad request headers"));
    // The hook sees only requests whose path, token and headers were accepted above; nullopt from
    // it lets the normal answer go ahead.
    if (intercept) {
        if (std::optional<HttpReply> reply = intercept(request, path))
            return *reply;
    }
    if (request.method == "GET")
        return read(request, path);
    if (request.method == "PUT")
        return write(request, path);
    if (request.method == "DELETE")
        return remove(request, path);
    return message(404, QStringLiteral("Not Found"));
}

HttpReply FakeContentsApi::read(const HttpRequest& request, const QString& path) const
{
    const bool raw = request.header("Accept") == "application/vnd.github.raw+json";
    if (const auto bytes = file(path)) {
        if (raw)
            return HttpReply::text(*bytes, 200, "application/octet-stream");
        const bool inlined = bytes->size() <= inlineLimit;
        QJsonObject object{
            {QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("name"), baseName(path)},
            {QStringLiteral("path"), path},
            {QStringLiteral("sha"), blobSha(*bytes)},
            {QStringLiteral("size"), double(bytes->size())},
            {QStringLiteral("encoding"), inlined ? QStringLiteral("base64") : QStringLiteral("none")},
            {QStringLiteral("content"), inlined ? QString::fromLatin1(wrappedBase64(*bytes)) : QString()},
        };
        return HttpReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // A folder: its direct children, files and sub-folders.
    QMap<QString, QJsonObject> children;
    const QString folder = path + QLatin1Char('/');
    // Folders exist only as prefixes of file paths, so the children are gathered from the keys.
    // With docs/a.txt, docs/img/1.png and docs/img/2.png, reading docs gives a.txt as a file and
    // img once as a dir.
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (!it.key().startsWith(folder))
            continue;
        const QString rest = it.key().mid(folder.size());
        const QString name = rest.section(QLatin1Char('/'), 0, 0);
        const bool isDir = rest.contains(QLatin1Char('/'));
        if (children.contains(name))
            continue;
        // A sub-folder's sha is made from its path alone, so it stays the same when the files
        // inside it change.
        children.insert(name, QJsonObject{
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("path"), folder + name},
                                  {QStringLiteral("sha"), isDir ? blobSha(folder.toUtf8() + name.toUtf8())
                                                                : blobSha(it.value())},
                                  {QStringLiteral("type"), isDir ? QStringLiteral("dir") : QStringLiteral("file")},
                              });
    }
    if (children.isEmpty())
        return message(404, QStringLiteral("Not Found"));
    QJsonArray array;
    for (const QJsonObject& child : children)
        array.append(child);
    return HttpReply::json(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Checks media type, body, Base64 and sha in that order and touches m_files only after the last
// check, so a refused request stores nothing and adds no commit.
HttpReply FakeContentsApi::write(const HttpRequest& request, const QString& path)
{
    if (request.header("Content-Type") != "application/json")
        return message(415, QStringLiteral("Unsupported Media Type"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue text = body.value(QStringLiteral("message"));
    const QJsonValue content = body.value(QStringLiteral("content"));
    if (!text.isString() || !content.isString())
        return message(422, QStringLiteral("Invalid request."));
    // Strict decoding fails on a character outside the Base64 alphabet instead of skipping it.
    // Line breaks count as such, so the wrapped text from a read cannot be sent back as it is.
    const auto bytes = QByteArray::fromBase64Encoding(content.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return message(422, QStringLiteral("content is not valid Base64"));
    const QByteArray data = bytes.decoded;
    const std::optional<QString> current = sha(path);
    const QJsonValue given = body.value(QStringLiteral("sha"));
    if (current && !given.isString())
        return message(422, QStringLiteral("Invalid request.\n\n\"sha\" wasn't supplied."));
    if (current && given.toString() != *current)
        return message(409, path + QStringLiteral(" does not match ") + given.toString());
    if (!current && given.isString())
        return message(422, QStringLiteral("sha given for a file that does not exist"));
    if (beforeWrite) {
        beforeWrite(path);
        // Another write may have landed meanwhile: check again.
        const std::optional<QString> now = sha(path);
        // Comparing the optionals catches a file the hook created, changed or removed. A rewrite
        // with equal bytes passes, because its sha is equal.
        if (now != current)
            return message(409, path + QStringLiteral(" does not match ") + given.toString());
    }
    m_files.insert(path, data);
    m_commits.append(text.toString());
    const QString newSha = blobSha(data);
    // The commit sha hashes just the number of commits so far, "1" for the first. current still
    // holds the state from before the insert, so it can pick between 200 and 201 below.
    const QJsonObject reply{
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("name"), baseName(path)},
                                                {QStringLiteral("path"), path},
                                                {QStringLiteral("sha"), newSha},
                                                {QStringLiteral("size"), double(data.size())},
                                                {QStringLiteral("type"), QStringLiteral("file")}}},
        {QStringLiteral("commit"), QJsonObject{{QStringLiteral("sha"), blobSha(QByteArray::number(m_commits.size()))},
                                               {QStringLiteral("message"), text.toString()}}},
    };
    return HttpReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact), current ? 200 : 201);
}

// The request's fields are checked before the file is looked up, so a request without a sha gives
// 422 even when the file is missing. beforeWrite is not called here.
HttpReply FakeContentsApi::remove(const HttpRequest& request, const QString& path)
{
    if (request.header("Content-Type") != "application/json")
        return message(415, QStringLiteral("Unsupported Media Type"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue text = body.value(QStringLiteral("message"));
    const QJsonValue given = body.value(QStringLiteral("sha"));
    if (!text.isString())
        return message(422, QStringLiteral("Invalid request."));
    if (!given.isString())
        return message(422, QStringLiteral("Invalid request.\n\n\"sha\" wasn't supplied."));
    const std::optional<QString> current = sha(path);
    if (!current)
        return message(404, QStringLiteral("Not Found"));
    if (given.toString() != *current)
        return message(409, path + QStringLiteral(" does not match ") + given.toString());
    m_files.remove(path);
    m_commits.append(text.toString());
    const QJsonObject reply{
        {QStringLiteral("content"), QJsonValue::Null},
        {QStringLiteral("commit"), QJsonObject{{QStringLiteral("sha"), blobSha(QByteArray::number(m_commits.size()))},
                                               {QStringLiteral("message"), text.toString()}}},
    };
    return HttpReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace ovik::test
