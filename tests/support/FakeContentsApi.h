#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ovik::test {

// A stateful stand-in for one GitHub repository behind the repository
// contents API, served by a FakeHttpServer (it takes the server's fallback,
// so scripted replies still come first):
//
//   GET  /repos/<owner>/<name>/contents/<path>   a file as the API gives it
//        (Base64 content in lines of 60 characters; over `inlineLimit` bytes
//        an empty content with encoding "none"), a folder as an array of
//        entries (name, path, sha, type) sorted by name, else 404; with
//        Accept "application/vnd.github.raw+json" a file's bytes as they are.
//   PUT  the same path with {message, content, sha}: creates (201) or
//        replaces (200) the file as one commit and answers with content.sha;
//        a sha that is not the file's current one gives 409, a missing sha
//        for an existing file (or a sha for a missing one) 422.
//   DELETE the same path with {message, sha}: removes the file as one commit
//        (200, content null); a missing file gives 404, a sha that is not the
//        file's current one 409, no sha 422.
//
// Every request must carry "Authorization: Bearer <token>" (else 401 "Bad
// credentials"), "X-GitHub-Api-Version: 2022-11-28" and a contents Accept
// header (else 400). Path segments arrive percent-encoded: a segment that
// decodes to something holding "/" or that is "." or ".." is refused (404),
// so a name that would leave its folder never reaches a file.
// Files carry git blob shas, so equal bytes always have equal shas.
class FakeContentsApi {
public:
    FakeContentsApi(FakeHttpServer& server, QString repo = QStringLiteral("owner/relay"),
                    QString token = QStringLiteral("ghp-test-token"));

    QString repo() const { return m_repo; }
    QString token() const { return m_token; }

    // The file's bytes and blob sha; none when absent.
    std::optional<QByteArray> file(const QString& path) const;
    std::optional<QString> sha(const QString& path) const;
    // Every file path, sorted; only those below `folder` when one is given.
    QStringList paths(const QString& folder = QString()) const;
    // Writes a file as another device would (one commit).
    QString writeFile(const QString& path, const QByteArray& bytes, const QString& message = QStringLiteral("other"));
    void removeFile(const QString& path);

    // Commits made so far (through the API or writeFile), and their messages.
    int commitCount() const { return m_commits.size(); }
    QStringList commitMessages() const { return m_commits; }

    // Called for every request before the repository answers; a reply given
    // back is served instead (a fault, a slow answer).
    std::function<std::optional<HttpReply>(const HttpRequest&, const QString& path)> intercept;
    // Called with the path of an accepted write just before it is applied
    // (another device's write can be put in between here).
    std::function<void(const QString& path)> beforeWrite;
    // Files larger than this are not inlined in a read.
    qsizetype inlineLimit = 1024 * 1024;

    // git's blob sha of `bytes` ("blob <size>\0" + bytes, SHA-1, hex).
    static QString blobSha(const QByteArray& bytes);

private:
    HttpReply handle(const HttpRequest& request);
    HttpReply read(const HttpRequest& request, const QString& path) const;
    HttpReply write(const HttpRequest& request, const QString& path);
    HttpReply remove(const HttpRequest& request, const QString& path);

    QString m_repo;
    QString m_token;
    QMap<QString, QByteArray> m_files;
    QStringList m_commits;
};

} // namespace ovik::test
