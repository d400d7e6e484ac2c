/*
 * Drives a caller-side media pipeline against a callee transport on a local relay and checks what
 * reaches the far end. Most tests skip start(): they attach a transport by hand, then feed
 * microphone frames, inbound packets and timer ticks themselves, so grouping, sequence numbers,
 * echoes and decoding can be checked step by step. One test calls start() with a sound server and
 * lets the pipeline run at its own pace. Handlers may run on other threads, so the tests read
 * shared lists under a mutex and poll with waitFor for results.
 */
#include "Calling/CallAudioEngine.h"
#include "Calling/CallMediaPipeline.h"
#include "Calling/CallMediaTransport.h"

#include "CallTestSupport.h"
#include "FakeUdpRelay.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ovik;
using namespace ovik::test;

namespace {

const QString room = QStringLiteral("PIPE42");

QString callKey()
{
    // Both ends of a call must be given the same key, so the peer and the attached transport both
    // take it from here. It is 32 bytes long before base64.
    return QString::fromLatin1(QByteArray(32, '\x21').toBase64());
}

// Recording is off by default, so a test that wants track files must switch recordsAudio on and
// pass a directory to create().
CallConfiguration configuration(quint16 relayPort, bool fec, const QString& audioServer = QString())
{
    CallConfiguration c;
    c.signalingURL = QUrl("ws://127.0.0.1:1/");
    c.relayHost = "127.0.0.1";
    c.relayPort = relayPort;
    c.codec = CallCodecKind::pcm16;
    c.forwardErrorCorrection = fec;
    c.recordsAudio = false;
    c.audioServer = audioServer;
    return c;
}

// The far end: a callee transport on the relay that keeps what arrives.
struct Peer {
    FakeUdpRelay relay;
    std::unique_ptr<CallMediaTransport> transport;
    // Guards packets, which the transport's handler appends to while the test thread reads.
    // received() returns a copy, so callers can inspect it without holding the lock.
    std::mutex mutex;
    QList<CallPacket> packets;

    bool start()
    {
        if (!relay.listen())
            return false;
        // The false makes this end the callee. The pipeline under test takes the caller side, and
        // two ends on the same side would not accept each other's packets.
        transport = std::make_unique<CallMediaTransport>("127.0.0.1", relay.port(), room, false, callKey());
        transport->start(
            [this](const CallPacket& p, qsizetype, uint64_t) {
                std::lock_guard lock(mutex);
                packets.append(p);
            },
            {});
        return waitFor([&] { return transport->isReady(); }, 10000);
    }
    QList<CallPacket> received()
    {
        std::lock_guard lock(mutex);
        return packets;
    }
};

// A caller transport for a pipeline that is not started, handing what it
// receives to the pipeline as start() would.
std::unique_ptr<CallMediaTransport> attach(const std::shared_ptr<CallMediaPipeline>& pipeline, quint16 port,
                                           FakeUdpRelay& relay)
{
    auto t = std::make_unique<CallMediaTransport>("127.0.0.1", port, room, true, callKey());
    // The transport is handed over to this same pipeline, so a strong pointer in its handler would
    // let the two keep each other alive.
    std::weak_ptr<CallMediaPipeline> weak = pipeline;
    t->start(
        [weak](const CallPacket& p, qsizetype bytes, uint64_t at) {
            if (auto s = weak.lock())
                s->handleInbound(p, bytes, at);
        },
        {});
    const QByteArray token = CallMediaTransport::roomTokenFor(room);
    // Readiness alone says nothing about the relay, so this also waits until the relay has seen a
    // registration from side 0, the caller. Media sent after attach() returns therefore follows
    // the registration.
    waitFor([&] { return t->isReady() && relay.registrationCount(token, 0) > 0; }, 10000);
    return t;
}

std::vector<float> frameOf(float value)
{
    // One frame is 480 samples. As 16-bit PCM that is 960 bytes, the payload size used throughout
    // these tests.
    return std::vector<float>(480, value);
}

// Keeps the order of the frames in the packet, because the tests check that new frames come before
// redundant ones.
QList<uint32_t> sequences(const CallPacket& p)
{
    QList<uint32_t> out;
    for (const auto& f : p.frames)
        out.append(f.sequence);
    return out;
}

} // namespace

// Six real frames, one before the pause and five after it, must give three packets of two new
// frames. The empty frame comes first, so a number wasted on it would shift all the expected
// sequences by one.
TEST(CallMediaPipeline, GroupsFramesInPairsWithOrWithoutRedundancy)
{
    for (const bool fec : {false, true}) {
        SCOPED_TRACE(fec ? "with forward error correction" : "without");
        Peer peer;
        ASSERT_TRUE(peer.start());
        auto pipeline = CallMediaPipeline::create(configuration(peer.relay.port(), fec), std::nullopt);
        pipeline->setTransport(attach(pipeline, peer.relay.port(), peer.relay));
        pipeline->handleMicrophoneFrame({}); // an encoder output of nothing takes no sequence
        pipeline->handleMicrophoneFrame(frameOf(0.1f));
        // Leaves time for a packet sent too early to arrive. Without the pause the emptiness check
        // could pass before such a packet reached the peer.
        settle(200);
        EXPECT_TRUE(peer.received().isEmpty()); // one frame is not sent alone
        for (int i = 0; i < 5; ++i)
            pipeline->handleMicrophoneFrame(frameOf(0.1f));
        ASSERT_TRUE(waitFor([&] { return peer.received().size() == 3; }, 10000));
        const auto got = peer.received();
        EXPECT_EQ(sequences(got[0]), (QList<uint32_t>{0, 1}));
        // With redundancy a packet carries its own pair first and then the pair before it: 2, 3
        // and then 0, 1. The first packet has no earlier pair to repeat, so it looks the same in
        // both modes.
        EXPECT_EQ(sequences(got[1]), fec ? (QList<uint32_t>{2, 3, 0, 1}) : (QList<uint32_t>{2, 3}));
        EXPECT_EQ(sequences(got[2]), fec ? (QList<uint32_t>{4, 5, 2, 3}) : (QList<uint32_t>{4, 5}));
        EXPECT_EQ(got[0].echoedSequence, 0u); // nothing received yet
        EXPECT_EQ(got[0].frames[0].payload.size(), 960);
        pipeline->stop();
    }
}

// Sequence numbers are taken when frames are encoded, not when a packet leaves. Four frames use up
// 0 to 3 with nothing sent, so the far end can see the gap.
TEST(CallMediaPipeline, PacketsWithoutATransportAreLostButKeepTheirSequences)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    auto pipeline = CallMediaPipeline::create(configuration(peer.relay.port(), true), std::nullopt);
    for (int i = 0; i < 4; ++i)
        pipeline->handleMicrophoneFrame(frameOf(0.2f));
    EXPECT_EQ(pipeline->packetsSent(), 0u);
    pipeline->setTransport(attach(pipeline, peer.relay.port(), peer.relay));
    pipeline->handleMicrophoneFrame(frameOf(0.2f));
    pipeline->handleMicrophoneFrame(frameOf(0.2f));
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 1; }, 10000));
    // The pair 2, 3 was never sent but is still kept as redundancy, so the first real packet
    // recovers it. Frames 0 and 1 are gone for good.
    EXPECT_EQ(sequences(peer.received()[0]), (QList<uint32_t>{4, 5, 2, 3}));
    pipeline->stop();
}

TEST(CallMediaPipeline, EchoesTheHighestSequenceReceived)
{
    Peer peer;
    ASSERT_TRUE(peer.start());
    auto pipeline = CallMediaPipeline::create(configuration(peer.relay.port(), false), std::nullopt);
    pipeline->setTransport(attach(pipeline, peer.relay.port(), peer.relay));
    const QByteArray payload(960, '\0');
    pipeline->handleInbound(CallPacket{CallCodecKind::pcm16, 1, 0, {{10, payload}, {11, payload}}}, 100, 1000);
    // Sequence 5 arrives after 10 and 11, as a late packet would. The echo must stay at 11 and not
    // follow the latest arrival.
    pipeline->handleInbound(CallPacket{CallCodecKind::pcm16, 2, 0, {{5, payload}}}, 100, 2000);
    pipeline->handleMicrophoneFrame(frameOf(0));
    pipeline->handleMicrophoneFrame(frameOf(0));
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 1; }, 10000));
    EXPECT_EQ(peer.received()[0].echoedSequence, 11u);

    // A packet without frames still counts its bytes.
    pipeline->runQualityTick();
    // The tick just before this closed the rate window holding the earlier packets, so the rate
    // checked below can come only from these 5000 bytes. Each tick also adds one entry to the
    // history, hence two.
    pipeline->handleInbound(CallPacket{CallCodecKind::pcm16, 3, 0, {}}, 5000, 3000);
    pipeline->runQualityTick();
    EXPECT_GT(pipeline->latestQuality().inboundKilobitsPerSecond, 0);
    EXPECT_EQ(pipeline->qualityHistory().size(), 2);
    pipeline->stop();
}

// No transport is set here: packets go straight into handleInbound() and the ring is read
// directly, so the result depends only on the jitter buffer and the decode tick.
TEST(CallMediaPipeline, DecodeTickFillsThePlaybackRingFromTheJitterBuffer)
{
    auto pipeline = CallMediaPipeline::create(configuration(9, false), std::nullopt);
    CallAudioEngine& audio = pipeline->audio();
    // Both bytes of a sample are equal, so each sample decodes to 0x1010 whatever the byte order.
    const QByteArray frame = QByteArray(960, '\x10');
    pipeline->handleInbound(CallPacket{CallCodecKind::pcm16, 1, 0, {{0, frame}}}, 1000, 1000);
    pipeline->runDecodeTick();
    EXPECT_EQ(audio.bufferedMilliseconds(), 0); // prebuffering: nothing played
    // Leaves out sequence 2 on purpose. Frame 3 shows that 2 is missing and not merely the next
    // one due, so it can be concealed.
    pipeline->handleInbound(CallPacket{CallCodecKind::pcm16, 1, 0, {{1, frame}, {3, frame}}}, 1000, 1000);
    pipeline->runDecodeTick();
    // 0 and 1 are played, 2 is concealed with silence; then the ring holds 30 ms.
    EXPECT_DOUBLE_EQ(audio.bufferedMilliseconds(), 30);
    const auto stats = pipeline->jitterStatistics();
    EXPECT_EQ(stats.concealed, 1u);
    // Frame 3 is still waiting, because the tick stopped once the ring held 0, 1 and the concealed
    // 2, at 10 ms each.
    EXPECT_EQ(stats.bufferedFrames, 1);
    // Three frames of 480 samples make 1440, so index 0 falls in frame 0 and index 960 is the
    // first sample of the concealed frame 2.
    std::vector<float> out(1440);
    audio.playbackBuffer().read(out.data(), out.size());
    EXPECT_NEAR(out[0], float(0x1010) / 32767.0f, 1e-6);
    EXPECT_EQ(out[960], 0.0f);
    pipeline->stop();
}

TEST(CallMediaPipeline, RunsWithSoundAndReportsQualityWithThePlaybackRing)
{
    CallSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    Peer peer;
    ASSERT_TRUE(peer.start());
    QTemporaryDir dir;
    CallConfiguration config = configuration(peer.relay.port(), false, sound.address());
    config.recordsAudio = true;
    auto pipeline = CallMediaPipeline::create(config, dir.filePath("calls/one"));
    ASSERT_TRUE(pipeline->hasRecorder());
    std::mutex mutex;
    QList<CallQualitySnapshot> reported;
    std::atomic<int> readyReports{0};
    pipeline->start(room, true, callKey(), [&](const CallQualitySnapshot& s) {
        std::lock_guard lock(mutex);
        reported.append(s);
    }, [&](bool) { ++readyReports; });
    // The far end talks back at the pace of a microphone.
    std::atomic<bool> talking{true};
    // Sends two 10 ms frames every 20 ms, which is real-time pace, so the jitter buffer is fed
    // about as fast as playback drains it.
    std::thread far([&] {
        uint32_t seq = 0;
        while (talking) {
            const QByteArray tone(960, '\x20');
            peer.transport->send(CallCodecKind::pcm16, CallClock::nowMicros(), 0, {{seq, tone}, {seq + 1, tone}});
            seq += 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return reported.size() >= 3;
    }, 20000));
    // The flag must be cleared before join(), since the sending loop has no other way to end.
    talking = false;
    far.join();
    EXPECT_GT(readyReports.load(), 0);
    EXPECT_FALSE(peer.received().isEmpty()); // the microphone's frames went out
    const auto history = pipeline->qualityHistory();
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(history.size(), reported.size());
        bool ringSeen = false;
        for (qsizetype i = 0; i < reported.size(); ++i) {
            // A reported snapshot adds the audio waiting in the playback ring to the jitter
            // buffer's delay, while the history keeps the jitter buffer alone. The difference at
            // the same index is therefore the ring's share.
            const double ring = reported[i].jitterBufferMilliseconds - history[i].jitterBufferMilliseconds;
            EXPECT_GE(ring, 0);
            EXPECT_LE(ring, 500);
            // The ring may be empty at a given tick, so one snapshot with sound in it is enough.
            ringSeen |= ring > 0;
            EXPECT_EQ(reported[i].concealedFrames, history[i].concealedFrames);
        }
        EXPECT_TRUE(ringSeen);
    }
    const auto result = pipeline->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->trackURLs.keys().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(result->trackURLs.value("me")));
    EXPECT_TRUE(QFileInfo::exists(result->trackURLs.value("them")));
    EXPECT_GT(result->duration, 1.0);
}

// stop() without start() must still return a result with the directory and both track paths, with
// a duration of 0, so callers need no special case for a silent call.
TEST(CallMediaPipeline, ARecordingWithNothingWrittenStillNamesBothTracks)
{
    QTemporaryDir dir;
    CallConfiguration config = configuration(9, false);
    config.recordsAudio = true;
    auto pipeline = CallMediaPipeline::create(config, dir.filePath("calls/quiet"));
    const auto result = pipeline->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->directory, dir.filePath("calls/quiet"));
    EXPECT_EQ(result->trackURLs.value("me"), dir.filePath("calls/quiet/me.m4a"));
    EXPECT_EQ(result->trackURLs.value("them"), dir.filePath("calls/quiet/them.m4a"));
    EXPECT_EQ(result->duration, 0);

    // A folder that cannot be made leaves the call unrecorded.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent path is a plain file, so the directory cannot be created. create() still returns
    // a usable pipeline, but without a recorder, and stop() then has no recording to return.
    auto unrecorded = CallMediaPipeline::create(config, dir.filePath("file/calls/x"));
    EXPECT_FALSE(unrecorded->hasRecorder());
    EXPECT_FALSE(unrecorded->stop());
}
