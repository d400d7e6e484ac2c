/*
 * Plays the signalling server of a two-party call on a local WebSocket, for tests. Each connection
 * gets a number that indexes the peer list, and each message is recorded before anything else
 * happens to it. In automatic mode the server then answers by itself: it pairs two peers in a
 * room, hands each the other's public key and reports when one leaves. Otherwise it only records,
 * and the test sends the replies. Waiting for messages runs the event loop, which also serves the
 * sockets.
 */
#include "FakeCallSignalServer.h"

#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

namespace ovik::test {

FakeCallSignalServer::FakeCallSignalServer(QObject* parent)
    : QObject(parent), m_server(new QWebSocketServer(QStringLiteral("calls"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeCallSignalServer::onNewConnection);
}

FakeCallSignalServer::~FakeCallSignalServer()
{
    // The signals are cut before the abort, so that closing a socket does not call onClosed()
    // while this object is being destroyed.
    for (Peer& p : m_peers) {
        if (p.socket) {
            p.socket->disconnect(this);
            p.socket->abort();
        }
    }
}

bool FakeCallSignalServer::listen()
{
    // Port 0 lets the system choose a free one, so url() is meaningful only after this has
    // succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeCallSignalServer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/call").arg(m_server->serverPort()));
}

QList<FakeCallSignalServer::Received> FakeCallSignalServer::received() const
{
    return m_received;
}

QList<FakeCallSignalServer::Received> FakeCallSignalServer::receivedOfType(const QString& type) const
{
    QList<Received> out;
    for (const Received& r : m_received) {
        if (r.json.value(QLatin1String("type")).toString() == type)
            out.append(r);
    }
    return out;
}

int FakeCallSignalServer::connectionCount() const
{
    // Counts the connections accepted so far, closed ones included, since peers are not removed
    // from the list.
    return int(m_peers.size());
}

int FakeCallSignalServer::connectionOf(const QString& side) const
{
    // Searches the recorded messages, not the rooms, so a join that was refused counts too. With
    // several joins for a side, the first one wins; -1 means that none has come.
    for (const Received& r : m_received) {
        if (r.json.value(QLatin1String("type")).toString() == QLatin1String("join")
            && r.json.value(QLatin1String("side")).toString() == side)
            return r.connection;
    }
    return -1;
}

int FakeCallSignalServer::closeCode(int connection) const
{
    return connection >= 0 && connection < m_peers.size() ? m_peers[connection].closeCode : -1;
}

bool FakeCallSignalServer::isOpen(int connection) const
{
    return connection >= 0 && connection < m_peers.size() && m_peers[connection].open;
}

bool FakeCallSignalServer::waitForMessages(int count, int timeoutMs)
{
    // The count is the total since the server was created, not the number of new messages, so a
    // total already reached returns without running the loop.
    if (m_received.size() >= count)
        return true;
    // Sleeps in the event loop until a message comes or the time is up.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (m_received.size() >= count)
            loop.quit();
    };
    QMetaObject::Connection seen = connect(this, &FakeCallSignalServer::messageReceived, &loop, check);
    deadline.start(timeoutMs);
    loop.exec();
    // The check refers to local variables, so its connection is ended before they go out of scope.
    disconnect(seen);
    return m_received.size() >= count;
}

void FakeCallSignalServer::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // The number is the peer's place in the list. It stays valid in the handlers below because
        // entries are only appended.
        const int id = int(m_peers.size());
        socket->setParent(this);
        m_peers.append(Peer{socket, {}, {}, {}, true, -1});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, id](const QString& text) { onMessage(id, text.toUtf8(), false); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray& data) { onMessage(id, data, true); });
        connect(socket, &QWebSocket::disconnected, this, [this, id] { onClosed(id); });
    }
}

void FakeCallSignalServer::onMessage(int connection, const QByteArray& raw, bool binary)
{
    Received r{connection, raw, binary, {}};
    const QJsonDocument doc = QJsonDocument::fromJson(raw);
    // Anything that is not a JSON object keeps an empty json and so has an empty type, which
    // matches none of the replies below, but its raw bytes are still recorded.
    if (doc.isObject())
        r.json = doc.object();
    m_received.append(r);
    // The message is in the list by now, so a waiter's check sees it. Quitting the loop takes
    // effect only after this method returns, so the automatic replies are sent before the waiting
    // test goes on.
    emit messageReceived();
    if (!m_automatic)
        return;
    const QString type = r.json.value(QLatin1String("type")).toString();
    Peer& me = m_peers[connection];
    if (type == QLatin1String("join")) {
        const QString room = r.json.value(QLatin1String("room")).toString();
        QList<int>& members = m_rooms[room];
        // A third peer is turned away before its room is set. Its connection stays open, and a
        // later leave from it does nothing.
        if (members.size() >= 2) {
            sendJson(connection, {{QStringLiteral("type"), QStringLiteral("room-full")}});
            return;
        }
        me.room = room;
        me.side = r.json.value(QLatin1String("side")).toString();
        me.publicKey = r.json.value(QLatin1String("publicKey")).toString();
        members.append(connection);
        sendJson(connection, {{QStringLiteral("type"), QStringLiteral("joined")}, {QStringLiteral("side"), me.side}});
        // The second join completes the pair. If 0 joined first and then 1, peer 0 gets the key of
        // 1 and peer 1 the key of 0, which comes after its own "joined".
        if (members.size() == 2) {
            const int a = members[0];
            const int b = members[1];
            sendJson(a, {{QStringLiteral("type"), QStringLiteral("peer-ready")},
                         {QStringLiteral("publicKey"), m_peers[b].publicKey}});
            sendJson(b, {{QStringLiteral("type"), QStringLiteral("peer-ready")},
                         {QStringLiteral("publicKey"), m_peers[a].publicKey}});
        }
    } else if (type == QLatin1String("leave")) {
        leaveRoom(connection);
    }
}

void FakeCallSignalServer::leaveRoom(int connection)
{
    Peer& me = m_peers[connection];
    // A peer that says leave and then disconnects comes here twice; the cleared room keeps the
    // other side from being told a second time.
    if (me.room.isEmpty())
        return;
    QList<int>& members = m_rooms[me.room];
    // Removed before the loop, so that the notice goes only to those who remain.
    members.removeAll(connection);
    for (int other : members)
        sendJson(other, {{QStringLiteral("type"), QStringLiteral("peer-left")}});
    me.room.clear();
}

void FakeCallSignalServer::onClosed(int connection)
{
    Peer& me = m_peers[connection];
    if (!me.open)
        return;
    // Marked closed first, so that nothing more is sent to this socket. The close code is copied
    // because closeCode() is answered from the peer entry.
    me.open = false;
    me.closeCode = me.socket ? int(me.socket->closeCode()) : -1;
    // In manual mode the others hear nothing of the loss unless the test sends it.
    if (m_automatic)
        leaveRoom(connection);
}

void FakeCallSignalServer::sendJson(int connection, const QJsonObject& o)
{
    sendText(connection, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void FakeCallSignalServer::sendText(int connection, const QByteArray& text)
{
    // A closed or unknown connection number is skipped silently.
    if (isOpen(connection))
        m_peers[connection].socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeCallSignalServer::sendBinary(int connection, const QByteArray& data)
{
    if (isOpen(connection))
        m_peers[connection].socket->sendBinaryMessage(data);
}

void FakeCallSignalServer::dropConnection(int connection)
{
    // Cuts the link without a closing handshake, as a lost network would. The disconnect then goes
    // through onClosed(), so in automatic mode the other peer still gets "peer-left".
    if (isOpen(connection))
        m_peers[connection].socket->abort();
}

} // namespace ovik::test
