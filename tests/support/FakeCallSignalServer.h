#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>

#include <mutex>

class QWebSocket;
class QWebSocketServer;

namespace ovik::test {

// A call signalling server on 127.0.0.1 for tests: a QWebSocketServer that
// pairs the two parties of a room as the real server does ("joined" to a
// joiner, "peer-ready" with the other's key to both once two are in,
// "room-full" to a third, "peer-left" to the one who stays), records every
// message it receives, and lets a test send scripted messages or drop a
// connection.
class FakeCallSignalServer : public QObject {
    Q_OBJECT

public:
    struct Received {
        int connection = 0; // in the order of connecting, from 0
        QByteArray raw;
        bool binary = false;
        QJsonObject json; // empty when the message was not a JSON object
    };

    explicit FakeCallSignalServer(QObject* parent = nullptr);
    ~FakeCallSignalServer() override;

    bool listen();
    QUrl url() const;

    // Whether the server answers joins and leaves by itself (the default).
    void setAutomatic(bool on) { m_automatic = on; }

    QList<Received> received() const;
    // Messages of one type, in order.
    QList<Received> receivedOfType(const QString& type) const;
    int connectionCount() const;
    // The connection that joined as `side` ("caller" or "callee"); -1 when none.
    int connectionOf(const QString& side) const;
    // The close code a connection was closed with by its client; -1 while
    // open or when it ended without a closing handshake.
    int closeCode(int connection) const;
    bool isOpen(int connection) const;
    // Runs the event loop until `count` messages have arrived.
    bool waitForMessages(int count, int timeoutMs = 10000);

    void sendText(int connection, const QByteArray& text);
    void sendBinary(int connection, const QByteArray& data);
    // Closes the TCP connection without a closing handshake.
    void dropConnection(int connection);

signals:
    void messageReceived();

private:
    struct Peer {
        QWebSocket* socket = nullptr;
        QString room;
        QString side;
        QString publicKey;
        bool open = true;
        int closeCode = -1;
    };
    void onNewConnection();
    void onMessage(int connection, const QByteArray& raw, bool binary);
    void onClosed(int connection);
    void leaveRoom(int connection);
    void sendJson(int connection, const QJsonObject& o);

    QWebSocketServer* m_server = nullptr;
    bool m_automatic = true;
    QList<Peer> m_peers;
    QList<Received> m_received;
    QHash<QString, QList<int>> m_rooms;
};

} // namespace ovik::test
