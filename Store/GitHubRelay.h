#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace ovik {

class UserDefaults;

// The relay store: a private GitHub repository used as a plain file store
// between the user's devices, reached through the repository contents API.
// The only code that talks to it. An immutable value holding the account's
// token and the repository; it keeps no state between calls, retries nothing
// and logs nothing. Every write replaces a whole file and is guarded by the
// blob sha the writer last read, so a writer holding an old version is
// refused instead of overwriting a newer one.
//
// Paths are relative to the repository root, "/"-separated ("tasks.json",
// "sessions/<uid>.json"). Each segment of the repository and of the path is
// percent-encoded into the URL; a path or repository with an empty, "." or
// ".." segment is refused (UrlError badURL) before anything is sent.
//
// Operations are asynchronous; the JSON and Base64 work runs on the thread
// pool and the results come back to the caller's thread. Transport failures
// are thrown as the upload helper throws them (UrlError, PosixError).
class GitHubRelay {
public:
    // The settings: the repository ("owner/name", device-wide) and the API's
    // origin (https, or http on the loopback interface).
    static constexpr const char* repoKey = "relayRepo";
    static constexpr const char* hostKey = "githubHost";
    static constexpr const char* defaultHost = "https://api.github.com";

    // Thrown by the operations for replies the store refused or that have
    // the wrong shape.
    class RelayError : public OvikError {
    public:
        enum Kind { api = 1, conflict = 2 };

        // `status` is the HTTP status (0 when there was none); `text` the
        // reply body as UTF-8 (empty when it is not UTF-8) or a fixed text.
        static RelayError makeApi(int status, const QString& text);
        // A write was refused with 409 or 422: the file changed since its
        // sha was read.
        static RelayError makeConflict();

        Kind kind() const { return Kind(code()); }
        int status() const { return m_status; }
        const QString& text() const { return m_text; }
        // "Relay conflict — retrying", or "Relay failed (HTTP <status>): "
        // and the first 120 characters of the text.
        QString description() const { return message(); }

    private:
        RelayError(Kind kind, int status, QString text);
        int m_status;
        QString m_text;
    };

    // A reply that is not the JSON the caller asked for (also a file whose
    // content does not decode as the expected value).
    class DecodingError : public OvikError {
    public:
        explicit DecodingError(const QString& detail);
    };

    // One entry of a folder listing.
    struct Entry {
        QString name;  // the last path component
        QString sha;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A JSON file as read: both members absent when the file does not exist.
    template <typename T>
    struct Remote {
        std::optional<T> value;
        std::optional<QString> sha;
    };

    // Turns a file's bytes into a value; no value when they do not decode.
    // Runs on the thread pool.
    template <typename T>
    using Decoder = std::function<std::optional<T>(const QByteArray&)>;

    GitHubRelay(QString token, QString repo, QString apiBase = QString::fromLatin1(defaultHost),
                QNetworkAccessManager* session = nullptr);

    // The current account's client, or none when the relay is not
    // configured: the `github` key of the account (AccountStore's current
    // id) and `relayRepo` of the standard settings, both present and not
    // empty, used as they stand (not trimmed). The API origin is
    // `githubHost`. Build one for each sync, so that changed settings take
    // effect at the next one.
    static std::optional<GitHubRelay> fromSettings();
    // The same from other settings and another account (tests, two devices
    // in one process).
    static std::optional<GitHubRelay> fromSettings(const UserDefaults& defaults, const QString& accountId,
                                                   QNetworkAccessManager* session = nullptr);
    // The API origin of the setting `githubHost` of `defaults`.
    static QString apiBase(const UserDefaults& defaults);

    const QString& token() const { return m_token; }
    const QString& repo() const { return m_repo; }
    const QString& apiBase() const { return m_apiBase; }
    QNetworkAccessManager* session() const { return m_session; }

    // The entries of the folder at `path`, in the store's order; files and
    // sub-folders alike. An absent folder gives an empty list. A reply that
    // is not an array fails with `api` (its status and body); elements
    // without a text `name` and `sha` are skipped.
    QCoro::Task<QList<Entry>> list(const QString& path) const;

    // A JSON file decoded by `decode`. An absent file gives a Remote with
    // neither member. A reply without a text `sha` and strict Base64
    // `content` (line feeds between its lines allowed) fails with `api` and
    // "unexpected contents payload"; a file the API does not inline (over
    // 1 MB: empty content, encoding "none") is read raw instead. Content
    // that does not decode throws DecodingError.
    template <typename T>
    QCoro::Task<Remote<T>> get(const QString& path, Decoder<T> decode) const
    {
        return getTask<T>(*this, path, std::move(decode));
    }

    // The file's bytes unchanged; none when it does not exist.
    QCoro::Task<std::optional<QByteArray>> getRaw(const QString& path) const;

    // Creates (no sha) or replaces (the sha last read) the file with `data`
    // as one commit with `message`; returns the file's new blob sha. A
    // refusal with 409 or 422 throws `conflict`; a success reply without
    // content.sha fails with `api` and "no sha in response".
    QCoro::Task<QString> putData(const QString& path, QByteArray data, const QString& message,
                                 const std::optional<QString>& sha) const;

    // The same with a JSON value written in the relay form (RelayCodec:
    // pretty-printed, keys sorted); the encoding runs on the thread pool.
    QCoro::Task<QString> put(const QString& path, QJsonObject value, const QString& message,
                             const std::optional<QString>& sha) const;
    QCoro::Task<QString> put(const QString& path, QJsonArray value, const QString& message,
                             const std::optional<QString>& sha) const;

    // Deletes the file (whose sha the caller last read) as one commit with
    // `message`. A file that is already gone counts as deleted. A refusal
    // with 409 or 422 (the file changed since its sha was read) throws
    // `conflict`.
    QCoro::Task<> remove(const QString& path, const QString& message, const QString& sha) const;

    // The URL of a path, as requests use it (for tests).
    QByteArray contentsUrl(const QString& path) const;

private:
    // The file's decoded bytes handed to `accept` on the thread pool; false
    // from it means the content does not decode. Gives the sha, none when
    // the file does not exist.
    QCoro::Task<std::optional<QString>> getDecoded(const QString& path,
                                                   std::function<bool(const QByteArray&)> accept) const;

    template <typename T>
    static QCoro::Task<Remote<T>> getTask(GitHubRelay relay, QString path, Decoder<T> decode)
    {
        auto result = std::make_shared<std::optional<T>>();
        auto accept = [result, decode = std::move(decode)](const QByteArray& bytes) {
            *result = decode(bytes);
            return result->has_value();
        };
        Remote<T> remote;
        remote.sha = co_await relay.getDecoded(path, std::move(accept));
        if (remote.sha)
            remote.value = std::move(*result);
        co_return remote;
    }

    QString m_token;
    QString m_repo;
    QString m_apiBase;
    QNetworkAccessManager* m_session;
};

} // namespace ovik
