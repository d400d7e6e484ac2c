/*
 * Tests the encrypted UDP transport against a fake relay on the local machine. A transport checks
 * its key and port when constructed, resolves the host and becomes ready after start(), then
 * registers with the relay and repeats that as a keepalive. Each datagram starts with an 18-byte
 * header: a type byte, the 16-byte room token and a side byte, 0 for the caller and 1 for the
 * callee. Media datagrams add a sealed packet, and the receiver drops and counts whatever fails a
 * check. Tests wait for the relay to see a registration before they exchange media through it.
 */
#include "Calling/CallCrypto.h"
#include "Calling/CallError.h"
#include "Calling/CallMediaTransport.h"

#include "CallTestSupport.h"
#include "FakeUdpRelay.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QUdpSocket>

#include <random>

using namespace ovik;
using namespace ovik::test;

namespace {

const QString room = QStringLiteral("ABC");

QString callKey()
{
    return QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
}

// Packets a transport delivered, from its thread.
struct Delivered {
    std::mutex mutex;
    QList<std::pair<CallPacket, qsizetype>> packets;
    // Counts reports of both kinds, ready and not ready, so a test can tell a reported failure
    // from no report yet. The ready flag alone starts out false and cannot show that.
    std::atomic<int> readyReports{0};
    std::atomic<bool> ready{false};
    CallMediaTransport::PacketHandler onPacket()
    {
        return [this](const CallPacket& p, qsizetype bytes, uint64_t) {
            std::lock_guard lock(mutex);
            packets.append({p, bytes});
        };
    }
    CallMediaTransport::StateHandler onState()
    {
        return [this](bool r) {
            ready = r;
            ++readyReports;
        };
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(packets.size());
    }
};

CallPacket samplePacket()
{
    // Payloads of 960 and 2 bytes in one packet check that each frame keeps its own length across
    // the trip.
    return CallPacket{CallCodecKind::pcm16, 123456789, 7, {CallFrame{0, QByteArray(960, 'a')}, CallFrame{1, "bb"}}};
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition turns true once the time is up. The limit is a second longer, so the elapsed
    // time ends the wait and not the timeout.
    waitFor([&] { return t.elapsed() > ms; }, ms + 1000);
}

} // namespace

// The token is the first 16 bytes of the hash, not all 32. Both ends derive it from the room name,
// so a change here would stop them from meeting at the relay.
TEST(CallMediaTransport, RoomTokenIsTheStartOfSha256)
{
    EXPECT_EQ(CallMediaTransport::roomTokenFor("ABC"), QByteArray::fromHex("b5d4045c3f466fa91fe2cc6abe79232a"));
}

TEST(CallMediaTransport, RefusesABadKeyOrPort)
{
    struct Case {
        QString key;
        // An int and not a 16-bit type, so that 70000 and -1 reach the constructor as they are.
        // Narrowed first, they would become 4464 and 65535 and pass as valid ports.
        int port;
        QString error;
    };
    const Case cases[] = {
        {"not a key", 5000, "transportFailed(\"bad call key\")"},
        {QString::fromLatin1(QByteArray(16, 'k').toBase64()), 5000, "transportFailed(\"bad call key\")"},
        {"not a key", 0, "transportFailed(\"bad call key\")"},
        {callKey(), 0, "transportFailed(\"bad relay port\")"},
        {callKey(), 70000, "transportFailed(\"bad relay port\")"},
        {callKey(), -1, "transportFailed(\"bad relay port\")"},
    };
    for (const Case& c : cases) {
        try {
            CallMediaTransport t("127.0.0.1", c.port, room, true, c.key);
            ADD_FAILURE() << "made with port " << c.port;
        } catch (const CallError& e) {
            EXPECT_EQ(e.textualForm(), c.error);
        }
    }
    // 65535 is the highest port there is and must be accepted.
    EXPECT_NO_THROW(CallMediaTransport("127.0.0.1", 65535, room, true, callKey()));
}

TEST(CallMediaTransport, SendsNothingBeforeItIsReady)
{
    CallMediaTransport t("127.0.0.1", 9, room, true, callKey());
    // send() returns the number of bytes sent, so 0 means that nothing left.
    EXPECT_EQ(t.send(CallCodecKind::pcm16, 1, 0, {}), 0);
    EXPECT_FALSE(t.isReady());
}

TEST(CallMediaTransport, AnUnresolvableHostFails)
{
    TraceCollector trace;
    Delivered d;
    // The .invalid domain is reserved and never resolves, so the failure does not depend on the
    // network.
    CallMediaTransport t("no-such-relay.invalid", 5000, room, true, callKey());
    t.start(d.onPacket(), d.onState());
    ASSERT_TRUE(waitFor([&] { return d.readyReports.load() > 0; }, 30000));
    EXPECT_FALSE(d.ready.load());
    // The failure must be traced once, not repeated for the same attempt.
    EXPECT_EQ(trace.linesStartingWith("transport: failed — ").size(), 1);
    EXPECT_EQ(t.send(CallCodecKind::pcm16, 1, 0, {}), 0);
}

TEST(CallMediaTransport, RegistersAtReadinessAndEveryFiveSecondsUntilStopped)
{
    TraceCollector trace;
    FakeUdpRelay relay;
    ASSERT_TRUE(relay.listen());
    Delivered d;
    auto t = std::make_unique<CallMediaTransport>("127.0.0.1", relay.port(), room, true, callKey());
    QElapsedTimer since;
    since.start();
    t->start(d.onPacket(), d.onState());
    const QByteArray token = CallMediaTransport::roomTokenFor(room);
    ASSERT_TRUE(waitFor([&] { return relay.registrationCount(token, 0) >= 1; }, 10000));
    // A limit below the five-second period shows that the first registration comes with readiness
    // and not at the first keepalive.
    EXPECT_LT(since.elapsed(), 4000);
    EXPECT_TRUE(d.ready.load());
    EXPECT_TRUE(trace.contains("transport: ready"));
    // A registration is the bare header: 1 type byte, 16 token bytes and 1 side byte, with no
    // body.
    EXPECT_EQ(relay.datagrams().first().size(), 18);
    ASSERT_TRUE(waitFor([&] { return relay.registrationCount(token, 0) >= 3; }, 20000));
    const auto regs = relay.registrations();
    for (int i = 1; i < 3; ++i) {
        const double gap = double(regs[i].atMicros - regs[i - 1].atMicros) / 1e6;
        // The nominal gap is 5 s. The lower bound allows little jitter, while the upper one leaves
        // room for a busy machine.
        EXPECT_GT(gap, 4.8);
        EXPECT_LT(gap, 8.0);
    }
    t->stop();
    // Checked without waiting, so stop() must have reported the state as not ready by the time it
    // returns.
    EXPECT_FALSE(d.ready.load());
    const int after = relay.registrationCount(token, 0);
    // Longer than one keepalive period, so a timer left running would show up as another
    // registration.
    wait(5500);
    EXPECT_EQ(relay.registrationCount(token, 0), after);
}

TEST(CallMediaTransport, CarriesPacketsBothWays)
{
    FakeUdpRelay relay;
    ASSERT_TRUE(relay.listen());
    Delivered atCaller, atCallee;
    CallMediaTransport caller("127.0.0.1", relay.port(), room, true, callKey());
    // One end uses a host name and the other a numeric address, so both ways of finding the relay
    // are covered.
    CallMediaTransport callee("localhost", relay.port(), room, false, callKey());
    caller.start(atCaller.onPacket(), atCaller.onState());
    callee.start(atCallee.onPacket(), atCallee.onState());
    const QByteArray token = CallMediaTransport::roomTokenFor(room);
    ASSERT_TRUE(waitFor([&] { return relay.registrationCount(token, 0) && relay.registrationCount(token, 1); }, 10000));

    const CallPacket p = samplePacket();
    const qsizetype sent = caller.send(p.codec, p.sentAtMicros, p.echoedSequence, p.frames);
    // The size covers the whole datagram: the 18-byte header, the 28 bytes that sealing adds and
    // the encoded packet. The receiving handler must report the same figure, as checked below.
    EXPECT_EQ(sent, 18 + 28 + CallPacketCoder::encode(p).size());
    ASSERT_TRUE(waitFor([&] { return atCallee.count() == 1; }, 10000));
    EXPECT_EQ(atCallee.packets.first().first, p);
    EXPECT_EQ(atCallee.packets.first().second, sent);

    // A packet without frames is still sent and delivered, so an empty frame list does not mean
    // there is nothing to send.
    EXPECT_GT(callee.send(CallCodecKind::pcm16, 5, 1, {}), 0);
    ASSERT_TRUE(waitFor([&] { return atCaller.count() == 1; }, 10000));
    EXPECT_EQ(atCaller.packets.first().first.sentAtMicros, 5u);
    EXPECT_EQ(caller.rejectedDatagrams() + callee.rejectedDatagrams(), 0u);
}

// Most entries are built from the valid datagram with one part changed, so each rule is tested by
// itself. Media for the callee must have type 2, this room's token, side 0 and a body sealed with
// the shared key in the caller-to-callee direction.
TEST(CallMediaTransport, RejectedDatagramsAreDroppedAndCounted)
{
    FakeUdpRelay relay;
    ASSERT_TRUE(relay.listen());
    Delivered d;
    CallMediaTransport callee("127.0.0.1", relay.port(), room, false, callKey());
    callee.start(d.onPacket(), d.onState());
    const QByteArray token = CallMediaTransport::roomTokenFor(room);
    ASSERT_TRUE(waitFor([&] { return relay.registrationCount(token, 1) >= 1; }, 10000));

    const auto sealFrom = [](CallCrypto::Direction dir, const QString& key, const QByteArray& plain) {
        // Sealing depends on direction as well as key, so a packet sealed as callee-to-caller does
        // not open at the callee even with the right key.
        return *CallCrypto::create(key, dir)->seal(plain);
    };
    const QByteArray good = CallPacketCoder::encode(samplePacket());
    const auto envelope = [&](char type, const QByteArray& tok, char side, const QByteArray& body) {
        return QByteArray(1, type) + tok + QByteArray(1, side) + body;
    };
    const QByteArray fromCaller = sealFrom(CallCrypto::Direction::callerToCallee, callKey(), good);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(3);
    QByteArray random(200, Qt::Uninitialized);
    for (auto& b : random)
        b = char(rng());
    const QList<QByteArray> bad = {
        envelope(2, token, 1, fromCaller), // own side, though it would open
        envelope(2, CallMediaTransport::roomTokenFor("XYZ"), 0, fromCaller), // another room
        envelope(2, token, 0, sealFrom(CallCrypto::Direction::callerToCallee,
                                       QString::fromLatin1(QByteArray(32, 'q').toBase64()), good)), // wrong key
        envelope(2, token, 0, sealFrom(CallCrypto::Direction::calleeToCaller, callKey(), good)), // wrong direction
        envelope(2, token, 0, sealFrom(CallCrypto::Direction::callerToCallee, callKey(), "garbage")), // not a packet
        envelope(3, token, 0, fromCaller), // unknown type
        envelope(1, token, 0, QByteArray()), // a register envelope coming back
        QByteArray(10, 'x'),
        random,
    };
    for (const QByteArray& b : bad)
        ASSERT_TRUE(relay.sendTo(token, 1, b));
    // Waiting for the full count proves that all the bad datagrams were handled before the check
    // that none was delivered.
    ASSERT_TRUE(waitFor([&] { return callee.rejectedDatagrams() == uint64_t(bad.size()); }, 10000));
    EXPECT_EQ(d.count(), 0);

    // The same sealed body that was refused in other envelopes is now accepted, so those refusals
    // came from the envelope. It also shows that rejected input does not stop receiving.
    ASSERT_TRUE(relay.sendTo(token, 1, envelope(2, token, 0, fromCaller)));
    ASSERT_TRUE(waitFor([&] { return d.count() == 1; }, 10000));
    EXPECT_EQ(callee.rejectedDatagrams(), uint64_t(bad.size()));
}

// Linux reports an ICMP port-unreachable on a connected UDP socket as a
// refused connection: the relay was not up yet, which must not end receiving.
TEST(CallMediaTransport, ARelayThatComesLaterStillReachesUs)
{
    TraceCollector trace;
    quint16 port = 0;
    {
        // Binding to port 0 makes the system pick a free port. The probe closes at the end of this
        // block, leaving the port unused until the relay takes it later.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    Delivered d;
    CallMediaTransport caller("127.0.0.1", port, room, true, callKey());
    caller.start(d.onPacket(), d.onState());
    ASSERT_TRUE(waitFor([&] { return d.ready.load(); }, 10000));
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(caller.send(CallCodecKind::pcm16, 1, 0, {}), 0); // refused by the kernel
        // The pause lets the refusal come back from the kernel before the next send, so the socket
        // meets the error while it is in use.
        wait(50);
    }

    FakeUdpRelay relay;
    ASSERT_TRUE(relay.listen(port));
    Delivered atCallee;
    CallMediaTransport callee("127.0.0.1", port, room, false, callKey());
    callee.start(atCallee.onPacket(), atCallee.onState());
    const QByteArray token = CallMediaTransport::roomTokenFor(room);
    // The caller's next keepalive finds the relay.
    ASSERT_TRUE(waitFor([&] { return relay.registrationCount(token, 0) >= 1 && relay.registrationCount(token, 1) >= 1; },
                          15000));
    // Sent towards the caller, whose socket saw the refusals, because it is the caller's receiving
    // that must have survived them.
    ASSERT_GT(callee.send(CallCodecKind::pcm16, 77, 0, {}), 0);
    ASSERT_TRUE(waitFor([&] { return d.count() == 1; }, 10000));
    EXPECT_TRUE(trace.linesStartingWith("transport: receive error").isEmpty());
    EXPECT_TRUE(d.ready.load());
}
