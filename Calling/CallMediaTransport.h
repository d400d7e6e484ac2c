#pragma once

#include "Calling/CallWire.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

class QObject;
class QThread;
class QTimer;
class QUdpSocket;

namespace ovik {

class CallCrypto;

// Carries a call's sealed media packets through a UDP relay. One UDP socket,
// connected to the relay and served by a thread of its own, registers this
// end under a room token (the first 16 bytes of SHA-256 over the room code)
// when it becomes ready and every 5 seconds after, sends media envelopes,
// and hands on the media envelopes of the other side of the same room.
//
// Datagrams (no length field):
//   register: 1, roomToken(16), side(1)                        (18 bytes)
//   media:    2, roomToken(16), side(1), sealed packet
// side is 0 for the caller and 1 for the callee.
//
// A datagram that fails any check (type, token, side, authentication, the
// packet decoder) is dropped and counted. An ICMP port-unreachable from the
// relay (which Linux reports on a connected socket as a refused connection)
// is not a receive error: the relay may simply not be up yet.
class CallMediaTransport {
public:
    enum class EnvelopeType : uint8_t { register_ = 1, media = 2 };
    static constexpr int envelopeHeaderLength = 18;
    static constexpr int keepaliveIntervalMs = 5000;

    using PacketHandler = std::function<void(const CallPacket& packet, qsizetype byteCount, uint64_t arrivedAtMicros)>;
    using StateHandler = std::function<void(bool ready)>;

    // Throws CallError transportFailed("bad call key") when the key is not
    // Base64 of 32 bytes, and transportFailed("bad relay port") for a port
    // outside 1 to 65535.
    CallMediaTransport(const QString& host, int port, const QString& roomCode, bool isCaller,
                       const QString& keyBase64);
    ~CallMediaTransport(); // stops
    CallMediaTransport(const CallMediaTransport&) = delete;
    CallMediaTransport& operator=(const CallMediaTransport&) = delete;

    // Installs the handlers and starts resolving and connecting. Both
    // handlers run on the transport's thread.
    void start(PacketHandler onPacket, StateHandler onStateChange);

    // Seals and sends one packet; returns the envelope's size, or 0 when the
    // transport is not ready or sealing failed. Safe from any thread.
    qsizetype send(CallCodecKind codec, uint64_t sentAtMicros, uint32_t echoedSequence,
                   const QList<CallFrame>& frames);

    // Stops the keepalive and closes the socket; the state handler then
    // hears false. Waits for the transport's thread to end.
    void stop();

    void sendRegister();

    bool isReady() const { return m_ready.load(); }
    const QByteArray& roomToken() const { return m_roomToken; }
    uint8_t side() const { return m_side; }
    // Datagrams dropped because they failed a check.
    uint64_t rejectedDatagrams() const { return m_rejected.load(); }
    // Media packets handed on.
    uint64_t deliveredPackets() const { return m_delivered.load(); }

    static QByteArray roomTokenFor(const QString& roomCode);

private:
    void setUp();
    void tearDown();
    void readPending();
    void handleDatagram(const QByteArray& datagram);
    void sendRaw(const char* data, qsizetype size);
    void setReady(bool ready);

    const QString m_host;
    const quint16 m_port;
    const QByteArray m_roomToken;
    const uint8_t m_side;
    std::unique_ptr<CallCrypto> m_crypto;

    PacketHandler m_onPacket;
    StateHandler m_onStateChange;

    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    QUdpSocket* m_socket = nullptr; // child of m_context
    QTimer* m_keepalive = nullptr;  // child of m_context
    bool m_receiving = true;        // transport thread only
    bool m_connected = false;       // transport thread only

    std::atomic<bool> m_ready{false};
    std::atomic<uint64_t> m_rejected{0};
    std::atomic<uint64_t> m_delivered{0};
    mutable std::shared_mutex m_fdLock; // guards m_fd against close while sending
    int m_fd = -1;
};

} // namespace ovik
