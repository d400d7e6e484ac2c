#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWebSocket;

namespace ovik {

// The two roles of a call; both ends must start with different ones.
enum class CallSide { caller, callee };

namespace CallSides {
QString toRaw(CallSide side);
std::optional<CallSide> fromRaw(const QString& raw);
} // namespace CallSides

// What the signalling client reports.
struct CallSignal {
    enum class Kind { joined, peerReady, failed, peerLeft, roomFull };
    Kind kind = Kind::failed;
    CallSide side = CallSide::caller; // joined
    QString text;                     // peerReady: the peer's public key; failed: the message

    static CallSignal joined(CallSide s) { return {Kind::joined, s, {}}; }
    static CallSignal peerReady(const QString& key) { return {Kind::peerReady, CallSide::caller, key}; }
    static CallSignal failed(const QString& message) { return {Kind::failed, CallSide::caller, message}; }
    static CallSignal peerLeft() { return {Kind::peerLeft, CallSide::caller, {}}; }
    static CallSignal roomFull() { return {Kind::roomFull, CallSide::caller, {}}; }
    friend bool operator==(const CallSignal&, const CallSignal&) = default;
};

// Joins a call room on the signalling server over a WebSocket, hands over
// this end's public key and turns the server's messages (one JSON object per
// text or binary message) into signals. The client lives on the thread that
// made it (the main thread); the handler runs there. It serves one call: it
// does not reconnect, retry or send keep-alives of its own.
class CallSignalingClient : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const CallSignal&)>;

    static constexpr int openTimeoutMs = 15000;

    // One outgoing message; absent fields are left out of the JSON object.
    struct OutboundMessage {
        QString type;
        std::optional<QString> room;
        std::optional<QString> side;
        std::optional<QString> publicKey;
        QByteArray toJson() const;
    };

    explicit CallSignalingClient(const QUrl& url, QObject* parent = nullptr);
    ~CallSignalingClient() override;

    // Opens the socket and sends the "join" message once it is open.
    void join(const QString& room, CallSide side, const QString& publicKey, Handler onSignal);
    // Sends "leave" and closes the socket with code 1001 (going away); no
    // failure is reported after it.
    void leave();
    void announce(const QString& publicKey);
    // Sends one message; before the socket is open it waits for the opening.
    void send(const OutboundMessage& message);

    bool isClosed() const { return m_isClosed; }
    const QUrl& url() const { return m_url; }

    // The signal one inbound message maps to, or nothing: not JSON, no
    // "type", a field of the wrong kind, an unknown type, or a "peer-ready"
    // without a key.
    static std::optional<CallSignal> signalFor(const QByteArray& utf8Json);

private:
    void handleText(const QByteArray& utf8);
    void fail(const QString& description);
    void flushPending();

    QUrl m_url;
    QWebSocket* m_socket = nullptr; // absent before join and after leave
    QTimer* m_openTimer = nullptr;
    Handler m_onSignal;
    bool m_isClosed = false;
    bool m_receiving = false;
    bool m_open = false;
    QList<QByteArray> m_pending;
};

} // namespace ovik
