#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

// A failure of the membase client. The texts are Korean in both languages.
class MembaseBridgeError : public OvikError {
public:
    enum Code { http = 1, malformedResponse = 2, toolUnavailable = 3, reauthenticationRequired = 4 };
    static QString domainName() { return QStringLiteral("MembaseBridgeError"); }

    // "membase 요청 실패 (<status>): <body>"
    static MembaseBridgeError makeHttp(int status, const QString& body);
    // "membase 응답을 읽을 수 없습니다: <detail>"
    static MembaseBridgeError makeMalformedResponse(const QString& detail);
    // "membase 도구를 찾을 수 없습니다: <name>"
    static MembaseBridgeError makeToolUnavailable(const QString& name);
    // "재인증 필요 — Claude에서 membase 사용 시 자동 갱신됨"
    static MembaseBridgeError makeReauthenticationRequired();

    Code kind() const { return Code(code()); }
    int status() const { return m_status; }

private:
    MembaseBridgeError(Code code, const QString& message, int status = 0)
        : OvikError(domainName(), code, message), m_status(status) {}
    int m_status;
};

// The texts of a batch not stored yet, and how many were already known.
struct MembaseImportDeduplication {
    QStringList newTexts;
    int skippedCount = 0;

    // Each incoming text trimmed; empty ones dropped uncounted; one already in
    // `existing` (exact comparison) or earlier in the batch counts as skipped.
    static MembaseImportDeduplication compute(const QStringList& incoming, const QSet<QString>& existing);
    friend bool operator==(const MembaseImportDeduplication&, const MembaseImportDeduplication&) = default;
};

// Reads the user's memories out of the membase service over MCP (JSON-RPC
// 2.0 over HTTP POST, plain JSON or event-stream replies), with the sign-in
// token the outside connection tool keeps under ~/.mcp-auth. The tool names
// each token file after the MD5 of its server's address, so only the files
// of this endpoint are read and no other server's token is ever sent. An
// immutable value.
class MembaseBridge {
public:
    // The global setting holding the endpoint; it has no default.
    static constexpr const char* endpointKey = "membaseEndpoint";

    // `authRoot` empty means defaultAuthRoot().
    explicit MembaseBridge(QUrl endpoint, QString authRoot = QString());

    QUrl endpoint;
    QString authRoot;

    // ~/.mcp-auth
    static QString defaultAuthRoot();

    // Why an endpoint text cannot be used (absent, not a URL, neither https
    // nor http on a loopback address); nothing when it can.
    static std::optional<QString> endpointProblem(const std::optional<QString>& text);

    // Up to `limit` memory texts, page by page, with the first token that
    // works. Throws MembaseBridgeError (reauthenticationRequired when no token
    // worked and one was refused with 401, or when there was no usable token
    // at all), else the last session's failure: transport errors and
    // llm::JsonDecodingError as they came. `session` (the shared one when
    // null) must outlive the task.
    QCoro::Task<QStringList> fetchMemories(int limit, QNetworkAccessManager* session = nullptr) const;

    // The token files tried, in order: in every "mcp-remote-*" folder of
    // `authRoot`, newest tool version first, the file "<md5 of the
    // endpoint>_tokens.json".
    QStringList tokenFiles() const;
    // "<lower-case hex MD5 of the endpoint text>_tokens.json"
    QString tokenFileName() const;
    // The version numbers of a "mcp-remote-…" folder name (unreadable pieces
    // count as 0), and the folder order built on them.
    static QList<int> remoteVersion(const QString& folderName);
    static bool isNewerRemoteFolder(const QString& a, const QString& b);
    // The sign-in token of a token file's bytes: its "access_token" when that
    // is a non-empty text; nothing otherwise.
    static std::optional<QString> accessToken(const QByteArray& tokenFile);

    // The memory texts of one reply text: numbered lines ("1. …") open an
    // item, other lines continue it, lines before the first are dropped; each
    // item trimmed, empty ones dropped.
    static QStringList memoryItems(const QString& text);

    // The JSON message of a body: the last non-empty "data:" line (other than
    // "[DONE]") of an event stream, else the whole body. Throws
    // malformedResponse for a body that is not UTF-8.
    static QByteArray jsonPayload(const QByteArray& body);
    // The "result" object of a JSON-RPC reply body. Throws
    // llm::JsonDecodingError when it does not decode, http (status 0, its
    // message) for an error object, malformedResponse when there is no
    // result.
    static QJsonObject decodeResult(const QByteArray& body);
    // Passes a status from 200 to 299; otherwise http with the status and the
    // first 300 characters of the body (malformedResponse for no status).
    static void checkHTTPStatus(int status, const QByteArray& body);
};

} // namespace ovik
