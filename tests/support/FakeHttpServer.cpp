/*
 * Runs a small scripted HTTP server inside the test's own event loop. An accepted socket gets a
 * Connection that buffers its bytes; onReadyRead() waits for a whole request, records it and hands
 * it to respond(), which picks a reply through replyFor() and sends it at once, after a delay or
 * when releaseHeld() is called. writeReply() then chooses the wire form, from a plain body to
 * pieces, a cut body or an abrupt close. A connection serves one request, and the server ends it
 * after the reply. Work that runs later holds the socket in a QPointer, because the client may
 * leave first.
 */
#include "FakeHttpServer.h"

#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace ovik::test {

namespace {

// The method's case does not matter but the path's does: "get" and "/v1" give "GET /v1". Lookups
// pass the path without its query, so a route matches whatever the query is.
QString routeKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 529: return "Overloaded";
    default: return "Status";
    }
}

// The status line and the scripted header fields, without the framing and
// the blank line that ends the head.
QByteArray headOf(const HttpReply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + (reply.reason.isEmpty() ? reasonFor(reply.status) : reply.reason) + "\r\n";
    for (const auto& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n";
    return head;
}

// A chunked reply's body: its pieces when it has them, else its body.
QByteArray chunkedBody(const HttpReply& reply)
{
    if (reply.pieces.isEmpty())
        return reply.body;
    QByteArray body;
    for (const HttpReply::Piece& piece : reply.pieces)
        body += piece.data;
    return body;
}

} // namespace

// Returns the first match, and an empty value both for an absent field and for a field without
// text; hasHeader() tells these apart.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpReply HttpReply::json(const QByteArray& body, int status)
{
    return text(body, status, "application/json");
}

HttpReply HttpReply::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    HttpReply r;
    r.status = status;
    r.body = body;
    r.withHeader("Content-Type", contentType);
    return r;
}

// Each event becomes one piece ended by a blank line: "ping" with "{}" gives "event: ping", "data:
// {}" and the blank line. The delay comes before every piece, the first included, so three events
// at 20 ms finish after about 60 ms.
HttpReply HttpReply::sse(const QList<QPair<QByteArray, QByteArray>>& events, int delayMs)
{
    HttpReply r;
    r.withHeader("Content-Type", "text/event-stream");
    r.withHeader("Cache-Control", "no-cache");
    r.stream = true;
    for (const auto& e : events) {
        QByteArray piece;
        if (!e.first.isEmpty())
            piece += "event: " + e.first + "\n";
        piece += "data: " + e.second + "\n\n";
        r.pieces.append({piece, delayMs});
    }
    return r;
}

HttpReply& HttpReply::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

// State of one socket, made when it is accepted and deleted when it disconnects.
struct FakeHttpServer::Connection {
    QByteArray buffer;
    bool sentContinue = false;
    std::optional<HttpReply> answered;  // written when the connection was accepted
};

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    qDeleteAll(m_connections);
}

// Listens on loopback only. With port 0 the system picks a free port, so port(), baseUrl() and
// url() are useful only after this succeeded.
bool FakeHttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

void FakeHttpServer::on(const QByteArray& method, const QString& path, const HttpReply& reply)
{
    m_standing.insert(routeKey(method, path), reply);
}

void FakeHttpServer::enqueue(const QByteArray& method, const QString& path, const HttpReply& reply)
{
    m_queued[routeKey(method, path)].append(reply);
}

void FakeHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

HttpRequest FakeHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? HttpRequest{} : m_requests.last();
}

// Processing events here is what lets the server read its sockets while the test waits. The count
// is compared with all recorded requests, so those that arrived before the call count too.
bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_requests.size() < count && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= count;
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* conn = new Connection;
        m_connections.insert(socket, conn);
        if (m_atConnect) {
            // The reply goes out before any request is read. Keeping a copy tells onReadyRead() to
            // record the request and end the connection instead of answering again.
            conn->answered = m_atConnect;
            if (m_atConnect->dropMidBody) {
                writeCut(socket, *m_atConnect, false);
            } else {
                const QByteArray body = m_atConnect->chunked ? chunkedBody(*m_atConnect) : m_atConnect->body;
                socket->write(headOf(*m_atConnect)
                              + (m_atConnect->chunked
                                     ? "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16)
                                           + "\r\n" + body + "\r\n0\r\n\r\n"
                                     : "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body));
                socket->flush();
            }
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take() removes the entry as it is freed, so the destructor does not delete it twice.
            // The socket is the sender of this signal and must outlive the handler, hence
            // deleteLater().
            delete m_connections.take(socket);
            socket->deleteLater();
        });
    }
}

// May run many times for one request. Nothing is consumed until the request is complete: each call
// appends to the buffer and parses again from the start, and an early return just waits for more
// bytes.
void FakeHttpServer::onReadyRead(QTcpSocket* socket)
{
    Connection* conn = m_connections.value(socket);
    if (!conn)
        return;
    conn->buffer += socket->readAll();

    const int headEnd = int(conn->buffer.indexOf("\r\n\r\n"));
    if (headEnd < 0)
        return;

    const QList<QByteArray> lines = conn->buffer.left(headEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> startLine = lines.value(0).trimmed().split(' ');
    request.method = startLine.value(0);
    request.target = startLine.value(1);
    const QUrl target(QString::fromLatin1(startLine.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = int(line.indexOf(':'));
        if (colon > 0)
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    const QByteArray rest = conn->buffer.mid(headEnd + 4);
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        int pos = 0;
        // Each round needs a full size line, the data and its closing CRLF. For "5", CRLF,
        // "hello", CRLF the size line ends at 1, so 1 + 2 + 5 + 2 = 10 bytes are needed and the
        // next chunk starts at 10. Sizes are hexadecimal, and text after a ";" is ignored.
        while (true) {
            const int lineEnd = int(rest.indexOf("\r\n", pos));
            if (lineEnd < 0)
                return;  // wait for more
            bool ok = false;
            const int size = rest.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toInt(&ok, 16);
            if (!ok)
                return;
            if (size == 0) {
                if (rest.indexOf("\r\n\r\n", lineEnd) < 0 && rest.size() < lineEnd + 4)
                    return;
                break;
            }
            if (rest.size() < lineEnd + 2 + size + 2)
                return;
            body += rest.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        request.body = body;
    } else {
        // Without the field the length is 0, so a request with no body is complete as soon as its
        // head is.
        const qint64 length = request.header("Content-Length").toLongLong();
        if (rest.size() < length) {
            // Such a client holds its body back until it gets this interim answer; the flag keeps
            // it from being sent again on later reads.
            if (!conn->sentContinue && request.header("Expect").toLower() == "100-continue") {
                conn->sentContinue = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        request.body = rest.left(length);
    }

    conn->buffer.clear();
    // Later bytes on this socket are not parsed, so it cannot produce a second request.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    m_requests.append(request);
    emit requestReceived(request);
    if (conn->answered) {
        // Answered already: the connection ends now that the request is in.
        if (conn->answered->dropMidBody)
            breakConnectionSoon(socket);
        else
            socket->disconnectFromHost();
        return;
    }
    respond(socket, request);
}

// A queued reply is used up first, then the standing one, then the fallback, then a 404 naming the
// route. With a 503 enqueued and a standing 200, the first request gets 503 and later ones 200.
HttpReply FakeHttpServer::replyFor(const HttpRequest& request)
{
    const QString key = routeKey(request.method, request.path);
    auto queued = m_queued.find(key);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto standing = m_standing.constFind(key);
    if (standing != m_standing.constEnd())
        return *standing;
    if (m_fallback)
        return m_fallback(request);
    return HttpReply::text("no scripted reply for " + key.toUtf8(), 404);
}

void FakeHttpServer::respond(QTcpSocket* socket, const HttpRequest& request)
{
    // The reply is chosen on arrival, even if it is sent later, so queued replies follow the order
    // of requests. The closure keeps its own copy, and held wins over a delay.
    const HttpReply reply = replyFor(request);
    QPointer<QTcpSocket> guard(socket);
    auto send = [this, guard, reply] {
        if (guard)
            writeReply(guard, reply);
    };
    if (reply.held)
        m_held.append(send);
    else if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}

int FakeHttpServer::releaseHeld()
{
    // The list is emptied before sending, so a reply held meanwhile waits for the next call. The
    // result also counts replies whose client has already gone.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const std::function<void()>& send : held)
        send();
    return int(held.size());
}

// The first matching form wins: drop sends nothing, raw goes out exactly as given, then come the
// cut, chunked, streamed and plain forms. disconnectFromHost() lets pending bytes out before
// closing, while abort() discards them.
void FakeHttpServer::writeReply(QTcpSocket* socket, const HttpReply& reply)
{
    if (reply.drop) {
        socket->abort();
        return;
    }
    if (reply.raw) {
        socket->write(*reply.raw);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }

    if (reply.dropMidBody) {
        writeCut(socket, reply, true);
        return;
    }
    QByteArray head = headOf(reply);
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        writePieces(socket, reply, 0);
        return;
    }
    // No length is announced, so the client learns the end of the body from the close.
    if (reply.stream) {
        head += "\r\n";
        socket->write(head);
        writePieces(socket, reply, 0);
        return;
    }

    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head + reply.body);
    socket->flush();
    socket->disconnectFromHost();
}

// Announces the full size but writes half, rounded down: a 10-byte body is announced as 10 and 5
// bytes follow. Without breakSoon the caller has to break the connection itself, as onReadyRead()
// does for a reply sent at connect.
void FakeHttpServer::writeCut(QTcpSocket* socket, const HttpReply& reply, bool breakSoon)
{
    QByteArray bytes = headOf(reply);
    if (reply.chunked) {
        // One chunk announced whole, half of it written.
        const QByteArray body = chunkedBody(reply);
        bytes += "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + "\r\n"
            + body.left(body.size() / 2);
    } else {
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n"
            + reply.body.left(reply.body.size() / 2);
    }
    socket->write(bytes);
    socket->flush();
    if (breakSoon)
        breakConnectionSoon(socket);
}

void FakeHttpServer::breakConnectionSoon(QTcpSocket* socket)
{
    // A moment later, so that the client has read what came before the break.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(50, this, [guard] {
        if (guard)
            guard->abort();
    });
}

// Writes one piece and calls itself with the next index, so each delay starts after the previous
// piece was written. Past the last piece it sends the zero-size chunk if chunked, then closes.
void FakeHttpServer::writePieces(QTcpSocket* socket, const HttpReply& reply, int index)
{
    QPointer<QTcpSocket> guard(socket);
    if (index >= reply.pieces.size()) {
        if (reply.chunked)
            socket->write("0\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    const HttpReply::Piece& piece = reply.pieces[index];
    // Copies the reply, since the caller's reference may be gone when the timer fires. If the
    // client has left, the chain stops here.
    auto write = [this, guard, reply, index] {
        if (!guard)
            return;
        const QByteArray& data = reply.pieces[index].data;
        if (reply.chunked)
            guard->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        else
            guard->write(data);
        guard->flush();
        writePieces(guard, reply, index + 1);
    };
    if (piece.delayMs > 0)
        QTimer::singleShot(piece.delayMs, this, write);
    else
        write();
}

} // namespace ovik::test
