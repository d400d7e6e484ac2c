#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace ovik::test {

// One request as the server received it.
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // the request target exactly as sent (still percent-encoded)
    QString path;   // without the query, percent-decoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order received
    QByteArray body;  // de-chunked when the client sent it chunked

    // First header of that name, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A scripted reply. By default a plain response with Content-Length; the
// other fields change how (and whether) it is delivered.
struct HttpReply {
    struct Piece {
        QByteArray data;
        int delayMs = 0;  // waited before this piece is written
    };

    int status = 200;
    QByteArray reason;  // derived from the status when empty
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    int delayMs = 0;           // before anything is written (a slow server)
    bool drop = false;         // close the connection without answering
    bool dropMidBody = false;  // write the head and half the body, then close (chunked too)
    std::optional<QByteArray> raw;  // written verbatim instead of a response
    bool chunked = false;      // pieces written with chunked transfer encoding
    QList<Piece> pieces;       // for chunked or streamed bodies
    bool stream = false;       // pieces written as they come, the end marked by closing
    bool held = false;         // kept back until the test calls releaseHeld()

    static HttpReply json(const QByteArray& body, int status = 200);
    static HttpReply text(const QByteArray& body, int status = 200,
                          const QByteArray& contentType = "text/plain; charset=utf-8");
    // A server-sent event stream: each event is written as its own piece,
    // `delayMs` apart. Each entry is (event name or empty, data).
    static HttpReply sse(const QList<QPair<QByteArray, QByteArray>>& events, int delayMs = 0);

    HttpReply& withHeader(const QByteArray& name, const QByteArray& value);
};

// An HTTP/1.1 server on 127.0.0.1 for tests of clients of outside services.
// Replies are scripted by method and path; every request is recorded.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Starts listening on `port` of 127.0.0.1, a free one when 0 (a service
    // that comes up where the program already looks for it). Returns false
    // on failure.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // http://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString& path = QString()) const;
    QString baseUrl() const;  // without a trailing slash

    // The reply for every request to (method, path) from now on.
    void on(const QByteArray& method, const QString& path, const HttpReply& reply);
    // A reply served once, before the standing one; several queue in order.
    void enqueue(const QByteArray& method, const QString& path, const HttpReply& reply);
    // Computes the reply for any request that has no scripted one.
    void setFallback(Handler handler);
    // Every connection from now on is answered with `reply` as soon as it is
    // accepted, before its request has arrived (a server that answers
    // without waiting, as a loaded machine can make any local server seem
    // to the client); the request is still read and recorded, and the
    // connection ends once it has come (`dropMidBody` cuts the body as
    // usual). std::nullopt goes back to answering each request.
    void answerAtConnect(std::optional<HttpReply> reply) { m_atConnect = std::move(reply); }
    // Writes every reply kept back (`held`), in the order they were asked
    // for; how many there were.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    QList<HttpRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    HttpRequest lastRequest() const;
    void clearRequests() { m_requests.clear(); }

    // Spins the event loop until `count` requests have arrived or the time is
    // up; returns whether they arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const ovik::test::HttpRequest& request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const HttpRequest& request);
    void writeReply(QTcpSocket* socket, const HttpReply& reply);
    void writePieces(QTcpSocket* socket, const HttpReply& reply, int index);
    // Writes the head and half the body (the head announcing all of it),
    // then, with `breakSoon`, breaks the connection.
    void writeCut(QTcpSocket* socket, const HttpReply& reply, bool breakSoon);
    void breakConnectionSoon(QTcpSocket* socket);
    HttpReply replyFor(const HttpRequest& request);

    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection*> m_connections;
    QHash<QString, HttpReply> m_standing;
    QHash<QString, QList<HttpReply>> m_queued;
    Handler m_fallback;
    QList<std::function<void()>> m_held;
    QList<HttpRequest> m_requests;
    std::optional<HttpReply> m_atConnect;
};

} // namespace ovik::test
