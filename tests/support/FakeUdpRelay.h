#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <cstdint>
#include <mutex>
#include <optional>

class QUdpSocket;

namespace ovik::test {

// A call media relay on 127.0.0.1 for tests and the benchmark: a register
// envelope (1, room token, side) files its sender under the token and side;
// a media envelope (2, token, side, …) goes on to the other side of the same
// token. Faults can be injected into the media it passes on: dropping every
// n-th, sending each twice, or swapping each pair. It may run on a thread
// of its own (listen() is then called on that thread); its figures can be
// read from any thread.
class FakeUdpRelay : public QObject {
    Q_OBJECT

public:
    struct Faults {
        int dropEvery = 0;      // drop media datagrams n, 2n, 3n … (counted from 1)
        bool duplicate = false; // pass each media datagram on twice
        bool reorder = false;   // hold every other media datagram until the next has gone
    };

    struct Registration {
        QByteArray token;
        int side = 0;
        uint64_t atMicros = 0; // CLOCK_MONOTONIC
    };

    explicit FakeUdpRelay(QObject* parent = nullptr);
    ~FakeUdpRelay() override;

    // Binds 127.0.0.1 on `port` (0: any free port).
    bool listen(quint16 port = 0);
    quint16 port() const;
    void close();

    void setFaults(const Faults& faults);

    QList<Registration> registrations() const;
    int registrationCount(const QByteArray& token, int side) const;
    uint64_t mediaReceived() const;
    // Media envelopes that arrived from one side (0 caller, 1 callee).
    uint64_t mediaReceivedFrom(int side) const;
    uint64_t mediaForwarded() const;
    uint64_t mediaDropped() const;
    // Every datagram that arrived, in order (registers and media).
    QList<QByteArray> datagrams() const;

    // Sends raw bytes to the end registered under `token` and `side`; false
    // when there is none.
    bool sendTo(const QByteArray& token, int side, const QByteArray& bytes);

private:
    void onReadyRead();
    void forward(const QByteArray& datagram, const QHostAddress& to, quint16 port);

    QUdpSocket* m_socket = nullptr;
    mutable std::mutex m_mutex;
    Faults m_faults;
    QHash<QByteArray, std::pair<QHostAddress, quint16>> m_ends; // token + side byte
    QList<Registration> m_registrations;
    QList<QByteArray> m_datagrams;
    uint64_t m_mediaReceived = 0;
    uint64_t m_mediaBySide[2] = {0, 0};
    uint64_t m_mediaForwarded = 0;
    uint64_t m_mediaDropped = 0;
    std::optional<std::tuple<QByteArray, QHostAddress, quint16>> m_held;
    quint16 m_port = 0;
};

} // namespace ovik::test
