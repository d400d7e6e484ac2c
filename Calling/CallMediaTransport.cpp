/*
 * Runs a UDP socket on a private thread and moves sealed call packets through it. start() creates
 * the thread and queues setUp() on it; once connected, the socket's descriptor is published, ready
 * is reported and this end registers. Incoming datagrams pass from readPending() to
 * handleDatagram(), which checks, opens and decodes them before the packet handler sees them.
 * send() writes to the descriptor from the caller's thread, so m_fdLock keeps tearDown() from
 * closing it in mid-send.
 */
#include "Calling/CallMediaTransport.h"

#include "Calling/CallCrypto.h"
#include "Calling/CallError.h"
#include "Calling/CallTrace.h"
#include "Core/Sha256.h"

#include <QNetworkDatagram>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <mutex>
#include <sys/socket.h>

namespace ovik {

// The code is hashed as given, with no trimming or case folding, so both ends need the identical
// string: "ab12" and "AB12" give different tokens.
QByteArray CallMediaTransport::roomTokenFor(const QString& roomCode)
{
    return sha256(roomCode.toUtf8()).left(16);
}

CallMediaTransport::CallMediaTransport(const QString& host, int port, const QString& roomCode, bool isCaller,
                                       const QString& keyBase64)
    : m_host(host),
      m_port(quint16(port > 0 && port <= 65535 ? port : 0)),
      m_roomToken(roomTokenFor(roomCode)),
      m_side(isCaller ? 0 : 1)
{
    m_crypto = CallCrypto::create(keyBase64, isCaller ? CallCrypto::Direction::callerToCallee
                                                      : CallCrypto::Direction::calleeToCaller);
    if (!m_crypto)
        throw CallError::transportFailed(QStringLiteral("bad call key"));
    if (port <= 0 || port > 65535)
        throw CallError::transportFailed(QStringLiteral("bad relay port"));
}

CallMediaTransport::~CallMediaTransport()
{
    stop();
}

void CallMediaTransport::start(PacketHandler onPacket, StateHandler onStateChange)
{
    if (m_thread)
        return;
    m_onPacket = std::move(onPacket);
    m_onStateChange = std::move(onStateChange);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("ovik.call.net"));
    // Has no parent, because moveToThread() refuses an object that has one. Deleting it when the
    // thread finishes also deletes its children, the socket and the timer.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    // Queued so that the socket and timer are created on the thread that serves them. The handlers
    // were stored before the thread began, so it can read them without a lock.
    QMetaObject::invokeMethod(m_context, [this] { setUp(); }, Qt::QueuedConnection);
}

void CallMediaTransport::setUp()
{
    m_socket = new QUdpSocket(m_context);
    m_keepalive = new QTimer(m_context);
    m_keepalive->setTimerType(Qt::PreciseTimer);
    m_keepalive->setInterval(keepaliveIntervalMs);
    QObject::connect(m_keepalive, &QTimer::timeout, m_context, [this] { sendRegister(); });
    QObject::connect(m_socket, &QUdpSocket::connected, m_context, [this] {
        m_connected = true;
        {
            // The descriptor must be in place before sendRegister() below, since sendRaw() drops
            // everything while m_fd is negative.
            std::unique_lock lock(m_fdLock);
            m_fd = int(m_socket->socketDescriptor());
        }
        CallTrace::log([] { return QStringLiteral("transport: ready"); });
        setReady(true);
        sendRegister();
        m_keepalive->start();
    });
    QObject::connect(m_socket, &QUdpSocket::readyRead, m_context, [this] { readPending(); });
    QObject::connect(m_socket, &QUdpSocket::errorOccurred, m_context, [this](QAbstractSocket::SocketError error) {
        // An ICMP port-unreachable from the relay (the relay is not up yet)
        // and a read that found nothing are no receive errors.
        if (error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::TemporaryError)
            return;
        const QString text = m_socket->errorString();
        if (!m_connected) {
            CallTrace::log([&] { return QStringLiteral("transport: failed — ") + text; });
            setReady(false);
            return;
        }
        // Once connected, the first real error ends receiving: readPending() discards what it
        // reads from then on. m_ready stays true, so sending continues.
        if (m_receiving) {
            CallTrace::log([&] { return QStringLiteral("transport: receive error — ") + text; });
            m_receiving = false;
        }
    });
    m_socket->connectToHost(m_host, m_port);
}

void CallMediaTransport::setReady(bool ready)
{
    m_ready = ready;
    if (m_onStateChange)
        m_onStateChange(ready);
}

void CallMediaTransport::readPending()
{
    // Qt turns a UDP socket's read notifications off until the next read
    // call, and a pending ICMP error is no datagram: so every notification
    // gets at least one read, which also takes the error off the socket.
    do {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(65536);
        if (!m_receiving || !m_socket)
            return;
        if (datagram.isValid())
            handleDatagram(datagram.data());
    } while (m_socket && m_socket->hasPendingDatagrams());
}

// The checks run from cheap to costly, so foreign traffic is dropped before any decryption. The
// length test must come first because the fixed offsets below rely on it; its minimum of 19 bytes
// also turns away an 18-byte register.
void CallMediaTransport::handleDatagram(const QByteArray& datagram)
{
    const auto reject = [this] { m_rejected.fetch_add(1); };
    if (datagram.size() < envelopeHeaderLength + 1)
        return reject();
    const auto* p = reinterpret_cast<const uchar*>(datagram.constData());
    if (p[0] != uint8_t(EnvelopeType::media))
        return reject();
    if (QByteArrayView(datagram.constData() + 1, 16) != QByteArrayView(m_roomToken))
        return reject();
    if (p[17] == m_side)
        return reject();
    const auto plain = m_crypto->open(datagram.mid(envelopeHeaderLength));
    if (!plain)
        return reject();
    const auto packet = CallPacketCoder::decode(*plain);
    if (!packet)
        return reject();
    const uint64_t arrived = CallClock::nowMicros();
    m_delivered.fetch_add(1);
    if (m_onPacket)
        m_onPacket(*packet, datagram.size(), arrived);
}

// Writes straight to the descriptor, since a QUdpSocket may be used only on its own thread. A full
// send buffer drops the datagram instead of blocking the caller.
void CallMediaTransport::sendRaw(const char* data, qsizetype size)
{
    // Shared, so several threads can send at once; tearDown() locks exclusively and so waits for
    // sends in progress.
    std::shared_lock lock(m_fdLock);
    if (m_fd < 0)
        return;
    // Errors are not reported: a lost datagram is what UDP allows, and a
    // refused one only means the relay is not there yet.
    [[maybe_unused]] const ssize_t n = ::send(m_fd, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void CallMediaTransport::sendRegister()
{
    char envelope[envelopeHeaderLength];
    envelope[0] = char(EnvelopeType::register_);
    std::copy_n(m_roomToken.constData(), 16, envelope + 1);
    envelope[17] = char(m_side);
    sendRaw(envelope, envelopeHeaderLength);
}

qsizetype CallMediaTransport::send(CallCodecKind codec, uint64_t sentAtMicros, uint32_t echoedSequence,
                                   const QList<CallFrame>& frames)
{
    if (!m_ready.load())
        return 0;
    CallPacket packet{codec, sentAtMicros, echoedSequence, frames};
    const auto sealed = m_crypto->seal(CallPacketCoder::encode(packet));
    if (!sealed)
        return 0;
    QByteArray envelope;
    envelope.reserve(envelopeHeaderLength + sealed->size());
    envelope.append(char(EnvelopeType::media));
    envelope.append(m_roomToken);
    envelope.append(char(m_side));
    envelope.append(*sealed);
    sendRaw(envelope.constData(), envelope.size());
    // This is the size built, not proof of sending, as sendRaw() may have dropped the datagram. A
    // sealed packet of 100 bytes gives 118.
    return envelope.size();
}

void CallMediaTransport::tearDown()
{
    if (m_keepalive)
        m_keepalive->stop();
    {
        // The descriptor is withdrawn before abort() closes it; otherwise a concurrent send could
        // hit a number the system has already given to another file.
        std::unique_lock lock(m_fdLock);
        m_fd = -1;
    }
    if (m_socket) {
        // The handlers are cut off first, so nothing abort() emits reaches them.
        m_socket->disconnect(m_context);
        m_socket->abort();
    }
    // The connection is cancelled: no longer ready.
    setReady(false);
}

void CallMediaTransport::stop()
{
    if (!m_thread)
        return;
    // A handler may call stop() on the transport's own thread, where a blocking call or wait()
    // would wait for itself forever.
    if (QThread::currentThread() == m_thread.get()) {
        tearDown();
        m_thread->quit();
        return;
    }
    // The caller is blocked while tearDown() runs the state handler on the other thread, so that
    // handler must not wait for the caller.
    QMetaObject::invokeMethod(m_context, [this] { tearDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_context = nullptr;
    m_socket = nullptr;
    m_keepalive = nullptr;
}

} // namespace ovik
