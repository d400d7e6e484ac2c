/*
 * Speaks the room protocol over a WebSocket as small JSON messages and hands what the server says
 * to one handler. Messages sent before the socket opens wait in a queue that is flushed on
 * connection. Incoming text is parsed into signals, and unreadable messages are dropped without a
 * report. Socket errors, a closed connection and the opening timeout all meet in fail, which
 * reports the first of them and ends receiving. Leaving marks the client closed, so nothing is
 * reported after it.
 */
#include "Calling/CallSignalingClient.h"

#include "Calling/CallTrace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

namespace ovik {

namespace CallSides {

QString toRaw(CallSide side)
{
    return side == CallSide::caller ? QStringLiteral("caller") : QStringLiteral("callee");
}

std::optional<CallSide> fromRaw(const QString& raw)
{
    // The match is exact: "Caller" or an empty text gives nothing.
    if (raw == QLatin1String("caller"))
        return CallSide::caller;
    if (raw == QLatin1String("callee"))
        return CallSide::callee;
    return std::nullopt;
}

} // namespace CallSides

// Absent fields are left out rather than written as null, so a leave message is just
// {"type":"leave"}.
QByteArray CallSignalingClient::OutboundMessage::toJson() const
{
    QJsonObject o{{QStringLiteral("type"), type}};
    if (room)
        o.insert(QStringLiteral("room"), *room);
    if (side)
        o.insert(QStringLiteral("side"), *side);
    if (publicKey)
        o.insert(QStringLiteral("publicKey"), *publicKey);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

CallSignalingClient::CallSignalingClient(const QUrl& url, QObject* parent) : QObject(parent), m_url(url) {}

CallSignalingClient::~CallSignalingClient()
{
    // Released without leaving: no closing step of our own; the socket
    // simply goes.
    if (m_socket) {
        // Disconnecting first keeps the abort from calling back into an object that is being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void CallSignalingClient::join(const QString& room, CallSide side, const QString& publicKey, Handler onSignal)
{
    m_onSignal = std::move(onSignal);
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Set before the socket opens, since handleText and fail ignore everything while it is false.
    m_receiving = true;
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_open = true;
        if (m_openTimer)
            m_openTimer->stop();
        flushPending();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { handleText(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        // A binary frame is accepted only when it is valid UTF-8; otherwise it is dropped and the
        // connection goes on.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(data);
        if (decoder.hasError())
            return;
        handleText(text.toUtf8());
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { fail(m_socket ? m_socket->errorString() : QString()); });
    // An error is often followed by a disconnect. The second call to fail then does nothing, so
    // the handler gets the more precise error text.
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        QString why = m_socket ? m_socket->closeReason() : QString();
        if (why.isEmpty())
            why = QStringLiteral("the signalling connection closed");
        fail(why);
    });
    m_openTimer = new QTimer(this);
    m_openTimer->setSingleShot(true);
    connect(m_openTimer, &QTimer::timeout, this, [this] {
        if (!m_open && m_socket) {
            // Reported before the abort, whose own disconnect could otherwise supply a vaguer
            // reason first.
            fail(QStringLiteral("the signalling server did not answer within 15 seconds"));
            m_socket->abort();
        }
    });
    m_openTimer->start(openTimeoutMs);
    m_socket->open(m_url);

    // The socket is not open yet, so the join waits in m_pending and goes out from the connected
    // handler.
    send(OutboundMessage{QStringLiteral("join"), room, CallSides::toRaw(side), publicKey});
    CallTrace::log([&] { return QStringLiteral("signaling: joining ") + room + QStringLiteral(" as ") + CallSides::toRaw(side); });
}

void CallSignalingClient::send(const OutboundMessage& message)
{
    // Before a join and after leaving there is no socket, and the message is dropped.
    if (!m_socket)
        return;
    const QByteArray json = message.toJson();
    if (!m_open) {
        m_pending.append(json);
        return;
    }
    // A result of 0 or less counts as a failed send. It is only logged: the message is not tried
    // again and the handler is not told.
    if (m_socket->sendTextMessage(QString::fromUtf8(json)) <= 0) {
        const QString error = m_socket->errorString();
        CallTrace::log([&] { return QStringLiteral("signaling: send failed — ") + error; });
    }
}

void CallSignalingClient::flushPending()
{
    // The queue is taken out whole before sending, so no message can go out twice.
    const QList<QByteArray> pending = std::exchange(m_pending, {});
    for (const QByteArray& json : pending) {
        if (m_socket->sendTextMessage(QString::fromUtf8(json)) <= 0) {
            const QString error = m_socket->errorString();
            CallTrace::log([&] { return QStringLiteral("signaling: send failed — ") + error; });
        }
    }
}

void CallSignalingClient::announce(const QString& publicKey)
{
    send(OutboundMessage{QStringLiteral("announce"), std::nullopt, std::nullopt, publicKey});
}

void CallSignalingClient::leave()
{
    // Set first, so that nothing the closing causes is reported as a failure. A later join does
    // not clear it, so a client serves one call; CallSession makes a new one for each start.
    m_isClosed = true;
    send(OutboundMessage{QStringLiteral("leave"), std::nullopt, std::nullopt, std::nullopt});
    // If the socket never opened, the leave message was merely queued, together with the join.
    // Both are discarded here and the connection attempt is aborted below.
    m_pending.clear();
    if (m_socket) {
        // Cut before closing, so the disconnected signal does not reach fail. The socket itself is
        // deleted later, from the event loop.
        m_socket->disconnect(this);
        if (m_open)
            m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        else
            m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_openTimer)
        m_openTimer->stop();
    CallTrace::log([] { return QStringLiteral("signaling: left"); });
}

void CallSignalingClient::fail(const QString& description)
{
    // The flag lets one failure through per join, and clearing it also makes handleText ignore
    // messages that still arrive.
    if (m_isClosed || !m_receiving)
        return;
    m_receiving = false;
    if (m_openTimer)
        m_openTimer->stop();
    CallTrace::log([&] { return QStringLiteral("signaling: receive failed — ") + description; });
    if (m_onSignal)
        m_onSignal(CallSignal::failed(description));
}

std::optional<CallSignal> CallSignalingClient::signalFor(const QByteArray& utf8Json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8Json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QLatin1String("type")).isString())
        return std::nullopt;
    // The optional fields are text when present; a field of another kind
    // makes the message unreadable, as a missing type does.
    std::optional<QString> side, publicKey, message;
    // Null counts as absent. A wrong kind rejects the whole message even if its type would not use
    // the field: {"type":"joined","side":5} gives nothing.
    for (const auto& [key, slot] : {std::pair{"side", &side}, {"publicKey", &publicKey}, {"message", &message}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isString())
            return std::nullopt;
        *slot = v.toString();
    }
    const QString type = o.value(QLatin1String("type")).toString();
    // A side that is missing or unknown is read as caller.
    if (type == QLatin1String("joined"))
        return CallSignal::joined(side == QStringLiteral("callee") ? CallSide::callee : CallSide::caller);
    if (type == QLatin1String("peer-ready")) {
        // Without the peer's key no media could start, so the message counts as unreadable.
        if (!publicKey)
            return std::nullopt;
        return CallSignal::peerReady(*publicKey);
    }
    if (type == QLatin1String("peer-left"))
        return CallSignal::peerLeft();
    if (type == QLatin1String("room-full"))
        return CallSignal::roomFull();
    if (type == QLatin1String("error"))
        return CallSignal::failed(message.value_or(QStringLiteral("signaling error")));
    return std::nullopt;
}

void CallSignalingClient::handleText(const QByteArray& utf8)
{
    if (!m_receiving)
        return;
    const auto signal = signalFor(utf8);
    if (signal && m_onSignal)
        m_onSignal(*signal);
}

} // namespace ovik
