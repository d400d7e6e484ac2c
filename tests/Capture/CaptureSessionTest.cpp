#include "Capture/CaptureError.h"
#include "Capture/CaptureSession.h"
#include "Capture/CapturedBufferStream.h"

#include "AudioProbe.h"
#include "CaptureTestSupport.h"
#include "PrivatePulseServer.h"
#include "Speech.h"
#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class MeetingCaptureTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
            GTEST_SKIP() << "PulseAudio test service not running";
        MeetingCaptureEngine::systemAudioFailed = false;
    }

    CaptureConfig config(QSet<CaptureChannel> channels)
    {
        return CaptureConfig{channels, 16000, QDir(home().tempDir()).filePath("sessions/one")};
    }

    // Records for about `seconds` while the event loop runs, reading the
    // session's buffers as they come into `read`; returns the wall-clock
    // time between the start's return and the stop.
    static double recordFor(double seconds, CaptureSession& session, QList<CapturedBuffer>* read = nullptr)
    {
        QElapsedTimer t;
        t.start();
        auto stream = session.buffers();
        waitUntil(
            [&] {
                while (auto b = stream->tryNext()) {
                    if (read)
                        read->append(*b);
                }
                return t.elapsed() >= qint64(seconds * 1000);
            },
            int(seconds * 1000) + 1000);
        return t.elapsed() / 1000.0;
    }

    static QList<CapturedBuffer> drain(CapturedBufferStream& stream)
    {
        QList<CapturedBuffer> out;
        while (auto b = stream.tryNext())
            out.append(*b);
        return out;
    }
};

// Each channel's buffers run from 0 without gaps: every elapsed value is the
// sum of the frames before it in the file's rate.
void expectContinuousTimeline(const QList<CapturedBuffer>& buffers, CaptureChannel channel, double rate)
{
    double expected = 0;
    int count = 0;
    for (const auto& b : buffers) {
        if (b.channel != channel)
            continue;
        ++count;
        EXPECT_NEAR(b.elapsed, expected, 1e-9) << "buffer " << count;
        EXPECT_EQ(b.buffer->format().sampleRate, rate);
        EXPECT_EQ(b.buffer->format().sampleType, SampleType::Float32);
        expected += b.buffer->frameLength() / rate;
    }
    EXPECT_GT(count, 5) << toRaw(channel).toStdString();
}

} // namespace

// Speech into the virtual microphone and into the default sink gives two
// complete, non-silent AAC files of the recorded length, and the stream
// carries every written buffer of both channels.
TEST_F(MeetingCaptureTest, RecordsMicrophoneAndSystemAudio)
{
    TraceRecorder trace;
    const QString micSpeech = home().tempDir() + "/mic.wav";
    const QString systemSpeech = home().tempDir() + "/system.wav";
    ASSERT_TRUE(makeSpeechWav("hello, this is the owner speaking into the microphone", micSpeech, 16000));
    ASSERT_TRUE(makeSpeechWav("and this is the other side of the call", systemSpeech, 22050, "en+f3"));

    MeetingCaptureEngine engine;
    EXPECT_EQ(engine.supportedChannels(), (QSet<CaptureChannel>{CaptureChannel::microphone, CaptureChannel::systemAudio}));
    const auto cfg = config({CaptureChannel::microphone, CaptureChannel::systemAudio});
    auto session = awaitTask(engine.start(cfg));
    ASSERT_TRUE(session);
    QElapsedTimer sinceStart;  // the recording runs from here to the stop
    sinceStart.start();
    EXPECT_FALSE(MeetingCaptureEngine::systemAudioFailed);

    const qint64 p1 = startPlayingIntoSink(micSpeech, qEnvironmentVariable("OVIK_TEST_MIC_SINK"));
    const qint64 p2 = startPlayingIntoSink(systemSpeech, qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK"));
    EXPECT_NE(p1, 0);
    EXPECT_NE(p2, 0);
    QList<CapturedBuffer> buffers;
    recordFor(4.5, *session, &buffers);
    // Starting the players takes a moment of its own on a busy machine: the
    // recording is as long as the time from start to stop.
    const double wall = sinceStart.elapsed() / 1000.0;
    const auto artifacts = awaitTask(session->stop());

    ASSERT_EQ(artifacts.files.size(), 2);
    const QString mic = artifacts.files.value(CaptureChannel::microphone);
    const QString system = artifacts.files.value(CaptureChannel::systemAudio);
    EXPECT_EQ(mic, cfg.outputDirectory + "/microphone.m4a");
    EXPECT_EQ(system, cfg.outputDirectory + "/systemAudio.m4a");

    // The files are complete as soon as stop returns, while the session is
    // still held.
    const auto micProbe = probeAudioFile(mic);
    const auto systemProbe = probeAudioFile(system);
    ASSERT_TRUE(micProbe.ok);
    ASSERT_TRUE(systemProbe.ok);
    // The wall clock is read by this process and the audio is timed by the
    // sound server; on a loaded machine the two drift apart by a few hundred
    // milliseconds. A lost fragment or a cut-off file is far more than that.
    const double tolerance = 0.6;
    for (const auto* p : {&micProbe, &systemProbe}) {
        SCOPED_TRACE(p == &micProbe ? "microphone" : "system audio");
        EXPECT_EQ(p->codec, "aac");
        EXPECT_NEAR(p->duration, wall, tolerance);
        EXPECT_GT(p->peak, 0.05);
    }
    EXPECT_NEAR(artifacts.duration, std::max(micProbe.duration, systemProbe.duration), 0.3);
    EXPECT_NEAR(artifacts.duration, wall, tolerance);

    auto stream = session->buffers();
    EXPECT_TRUE(stream->isFinished());
    buffers += drain(*stream);
    EXPECT_TRUE(stream->atEnd());
    expectContinuousTimeline(buffers, CaptureChannel::microphone, micProbe.sampleRate);
    expectContinuousTimeline(buffers, CaptureChannel::systemAudio, systemProbe.sampleRate);

    const QStringList lines = trace.lines();
    EXPECT_TRUE(lines.contains("meeting start: system-audio tap active")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("meeting start: mic running"));
    EXPECT_TRUE(lines.contains(QStringLiteral("mic: input format %1.0Hz x").arg(micProbe.sampleRate)
                               + QString::number(micProbe.channels)))
        << lines.join('\n').toStdString();
    EXPECT_LT(lines.indexOf("meeting start: system-audio tap active"), lines.indexOf("meeting start: mic running"));

    // A second stop returns the same files.
    const auto again = awaitTask(session->stop());
    EXPECT_EQ(again.files, artifacts.files);
    EXPECT_NEAR(again.duration, artifacts.duration, 1e-9);
}

// Without systemAudio in the configuration only the microphone is
// recorded, whatever else the set holds, and nothing counts as a fallback;
// nothing is logged without a sink.
TEST_F(MeetingCaptureTest, WithoutSystemAudioRecordsTheMicrophoneOnly)
{
    for (const QSet<CaptureChannel>& channels :
         {QSet<CaptureChannel>{CaptureChannel::microphone}, QSet<CaptureChannel>{}}) {
        MeetingCaptureEngine::systemAudioFailed = true;
        MeetingCaptureEngine engine;
        const auto cfg = config(channels);
        auto session = awaitTask(engine.start(cfg));
        EXPECT_FALSE(MeetingCaptureEngine::systemAudioFailed);
        const double wall = recordFor(1.5, *session);
        const auto artifacts = awaitTask(session->stop());
        EXPECT_EQ(artifacts.files.keys(), QList<CaptureChannel>{CaptureChannel::microphone});
        EXPECT_FALSE(QFileInfo::exists(cfg.outputDirectory + "/systemAudio.m4a"));
        EXPECT_NEAR(probeAudioFile(artifacts.files.value(CaptureChannel::microphone)).duration, wall, 0.3);
        session.reset();
        QDir(cfg.outputDirectory).removeRecursively();
    }
}

TEST_F(MeetingCaptureTest, MicOnlyEngineRecordsTheMicrophone)
{
    MicOnlyCaptureEngine engine;
    EXPECT_EQ(engine.supportedChannels(), QSet<CaptureChannel>{CaptureChannel::microphone});
    auto session = awaitTask(engine.start(config({CaptureChannel::systemAudio})));
    QList<CapturedBuffer> buffers;
    const double wall = recordFor(1.5, *session, &buffers);
    const auto artifacts = awaitTask(session->stop());
    EXPECT_EQ(artifacts.files.keys(), QList<CaptureChannel>{CaptureChannel::microphone});
    EXPECT_NEAR(artifacts.duration, wall, 0.3);
    buffers += drain(*session->buffers());
    EXPECT_FALSE(buffers.isEmpty());
}

// A server whose outputs have no monitor (here: no output at all) still
// records the microphone; the start says system audio failed.
TEST_F(MeetingCaptureTest, MissingMonitorFallsBackToTheMicrophone)
{
    PrivatePulseServer pulse({"module-sine-source source_name=mic frequency=440"});
    ASSERT_TRUE(pulse.isRunning());
    PrivatePulseServer::Use use(pulse);
    TraceRecorder trace;

    MeetingCaptureEngine engine;
    const auto cfg = config({CaptureChannel::microphone, CaptureChannel::systemAudio});
    auto session = awaitTask(engine.start(cfg));
    EXPECT_TRUE(MeetingCaptureEngine::systemAudioFailed);
    recordFor(1.5, *session);
    const auto artifacts = awaitTask(session->stop());
    EXPECT_EQ(artifacts.files.keys(), QList<CaptureChannel>{CaptureChannel::microphone});
    EXPECT_FALSE(QFileInfo::exists(cfg.outputDirectory + "/systemAudio.m4a"));
    const auto probe = probeAudioFile(artifacts.files.value(CaptureChannel::microphone));
    // This server's tone source runs ahead of the clock: compare with what
    // was written rather than with the time taken.
    EXPECT_GT(artifacts.duration, 0.5);
    EXPECT_NEAR(probe.duration, artifacts.duration, 0.1);
    EXPECT_GT(probe.peak, 0.05);
    EXPECT_TRUE(trace.lines().contains(
        "meeting start: system-audio tap failed (aggregateDeviceCreationFailed(5)) — mic-only"))
        << trace.lines().join('\n').toStdString();
    for (const auto& b : drain(*session->buffers()))
        EXPECT_EQ(b.channel, CaptureChannel::microphone);
}

// No input to record from: the start fails before any folder is made.
TEST_F(MeetingCaptureTest, NoMicrophoneIsPermissionDenied)
{
    PrivatePulseServer pulse({"module-null-sink sink_name=speakers"}); // only a monitor as input
    ASSERT_TRUE(pulse.isRunning());
    struct Case {
        const char* name;
        QString server;
        // How the microphone check says why, once for each engine.
        QString why;
    };
    const Case cases[] = {
        {"monitor only", pulse.address(), "microphone check: the sound server has no input"},
        {"no server", "unix:" + home().root() + "/none", "microphone check: cannot reach the sound server ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment server("PULSE_SERVER", QString(c.server).toUtf8());
        TraceRecorder trace;
        const auto cfg = config({CaptureChannel::microphone, CaptureChannel::systemAudio});
        for (int engineKind = 0; engineKind < 2; ++engineKind) {
            std::unique_ptr<AudioCaptureEngine> engine;
            if (engineKind == 0)
                engine = std::make_unique<MeetingCaptureEngine>();
            else
                engine = std::make_unique<MicOnlyCaptureEngine>();
            try {
                awaitTask(engine->start(cfg));
                ADD_FAILURE() << "started without a microphone";
            } catch (const CaptureError& e) {
                EXPECT_EQ(e.kind(), CaptureError::microphonePermissionDenied);
            }
            EXPECT_FALSE(QFileInfo::exists(cfg.outputDirectory));
        }
        QStringList checks = trace.lines();
        const QStringList others = checks.filter(QRegularExpression(QStringLiteral("^(?!microphone check: )")));
        checks.removeIf([&](const QString& line) { return others.contains(line); });
        EXPECT_EQ(others, QStringList{"meeting start: mic permission denied"});
        ASSERT_EQ(checks.size(), 2) << checks.join('\n').toStdString();
        for (const QString& line : checks)
            EXPECT_TRUE(line.startsWith(c.why)) << line.toStdString();
    }
}

// The stop fails when no file was written and the stream then stays open; a
// successful stop ends the stream after the buffers already waiting.
TEST(ActiveCaptureSessionTest, StreamEndsOnlyAfterASuccessfulStop)
{
    bool fail = true;
    ActiveCaptureSession session([&fail]() {
        if (fail)
            throw CaptureError(CaptureError::formatUnavailable);
        CaptureArtifacts a;
        a.files.insert(CaptureChannel::microphone, "/x/microphone.m4a");
        a.duration = 2;
        return a;
    });
    session.continuation()->push(CapturedBuffer{CaptureChannel::microphone, PcmBuffer::fromFloats(16000, 1, {}), 0});
    try {
        awaitTask(session.stop());
        ADD_FAILURE() << "stop succeeded";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.kind(), CaptureError::formatUnavailable);
    }
    EXPECT_FALSE(session.buffers()->isFinished());
    fail = false;
    EXPECT_EQ(awaitTask(session.stop()).duration, 2);
    EXPECT_TRUE(session.buffers()->isFinished());
    EXPECT_TRUE(session.buffers()->tryNext());
    EXPECT_TRUE(session.buffers()->atEnd());
}
