/*
 * Receives datagrams on a loopback socket, learns each end's address from its register envelope
 * and passes media to the opposite end of the same token. The address table, log, counters and
 * fault settings sit behind m_mutex, so other threads can read or set them while the relay runs;
 * sends are made outside that lock. listen() creates the socket that forwarding and sendTo rely
 * on, so it comes first.
 */
#include "FakeUdpRelay.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

#include <time.h>

namespace ovik::test {

namespace {

// Nanoseconds are cut down to whole microseconds: 2 s and 1500 ns give 2000001.
uint64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// The side is appended as one raw byte, so a 16-byte token makes a 17-byte key.
QByteArray endKey(const QByteArray& token, int side)
{
    return token + char(side);
}

} // namespace

FakeUdpRelay::FakeUdpRelay(QObject* parent) : QObject(parent) {}

FakeUdpRelay::~FakeUdpRelay() = default;

bool FakeUdpRelay::listen(quint16 port)
{
    // Made on the first call and reused by later ones. As a child of this object, the socket must
    // be created on the thread the object lives in.
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, &FakeUdpRelay::onReadyRead);
    }
    if (!m_socket->bind(QHostAddress::LocalHost, port))
        return false;
    // Room for the datagrams of a stall (a relay thread held up for half a
    // second holds about a hundred of them) rather than the system's 200 KB.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    std::lock_guard lock(m_mutex);
    // Read back from the socket, since with `port` 0 the system chose the number.
    m_port = m_socket->localPort();
    return true;
}

quint16 FakeUdpRelay::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

void FakeUdpRelay::close()
{
    if (m_socket)
        m_socket->close();
}

void FakeUdpRelay::setFaults(const Faults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

QList<FakeUdpRelay::Registration> FakeUdpRelay::registrations() const
{
    std::lock_guard lock(m_mutex);
    return m_registrations;
}

int FakeUdpRelay::registrationCount(const QByteArray& token, int side) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& r : m_registrations) {
        if (r.token == token && r.side == side)
            ++n;
    }
    return n;
}

uint64_t FakeUdpRelay::mediaReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_mediaReceived;
}

uint64_t FakeUdpRelay::mediaReceivedFrom(int side) const
{
    std::lock_guard lock(m_mutex);
    // A side other than 0 or 1 reads as 0 instead of indexing past the two counters.
    return side == 0 || side == 1 ? m_mediaBySide[side] : 0;
}

uint64_t FakeUdpRelay::mediaForwarded() const
{
    std::lock_guard lock(m_mutex);
    return m_mediaForwarded;
}

uint64_t FakeUdpRelay::mediaDropped() const
{
    std::lock_guard lock(m_mutex);
    return m_mediaDropped;
}

QList<QByteArray> FakeUdpRelay::datagrams() const
{
    std::lock_guard lock(m_mutex);
    return m_datagrams;
}

bool FakeUdpRelay::sendTo(const QByteArray& token, int side, const QByteArray& bytes)
{
    std::pair<QHostAddress, quint16> to;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_ends.constFind(endKey(token, side));
        if (it == m_ends.constEnd())
            return false;
        to = *it;
    }
    return m_socket->writeDatagram(bytes, to.first, to.second) == bytes.size();
}

// Must be called without m_mutex held: it locks that non-recursive mutex itself to count. A
// duplicated datagram counts twice.
void FakeUdpRelay::forward(const QByteArray& datagram, const QHostAddress& to, quint16 port)
{
    m_socket->writeDatagram(datagram, to, port);
    std::lock_guard lock(m_mutex);
    ++m_mediaForwarded;
}

void FakeUdpRelay::onReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            continue;
        const QByteArray bytes = d.data();
        // A unique_lock, because it is released by hand before forward(), which takes the same
        // mutex; the `continue` paths release it at the end of the scope.
        std::unique_lock lock(m_mutex);
        m_datagrams.append(bytes);
        // Both envelopes begin with 18 bytes: the kind at 0, the token at 1 to 16 and the side at
        // 17. Anything shorter is logged and goes no further.
        if (bytes.size() < 18)
            continue;
        const QByteArray token = bytes.mid(1, 16);
        const int side = uchar(bytes[17]);
        // Registering again replaces the address, so an end that changes its port is followed,
        // while m_registrations gains another entry.
        if (bytes[0] == 1 && bytes.size() == 18) {
            m_ends.insert(endKey(token, side), {d.senderAddress(), quint16(d.senderPort())});
            m_registrations.append(Registration{token, side, monotonicMicros()});
            continue;
        }
        if (bytes[0] != 2)
            continue;
        ++m_mediaReceived;
        if (side == 0 || side == 1)
            ++m_mediaBySide[side];
        // Side 0 is sent to side 1 and any other value to side 0. Media without a registered
        // receiver counts as received but not as dropped.
        const auto it = m_ends.constFind(endKey(token, side == 0 ? 1 : 0));
        if (it == m_ends.constEnd())
            continue;
        const auto to = *it;
        const Faults faults = m_faults;
        // The counter was raised above, so a dropEvery of 3 drops the 3rd, 6th and 9th. Media that
        // found no receiver is part of that count.
        if (faults.dropEvery > 0 && m_mediaReceived % uint64_t(faults.dropEvery) == 0) {
            ++m_mediaDropped;
            continue;
        }
        // The first of a pair waits here with its destination: A then B arrive, B then A leave. An
        // odd last one stays held until more media gets this far.
        if (faults.reorder && !m_held) {
            m_held.emplace(bytes, to.first, to.second);
            continue;
        }
        // Taken whether or not reorder is still on, so a datagram held before the setting changed
        // still goes out after the next one.
        auto held = std::exchange(m_held, std::nullopt);
        lock.unlock();
        const int copies = faults.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i)
            forward(bytes, to.first, to.second);
        if (held) {
            for (int i = 0; i < copies; ++i)
                forward(std::get<0>(*held), std::get<1>(*held), std::get<2>(*held));
        }
    }
}

} // namespace ovik::test
