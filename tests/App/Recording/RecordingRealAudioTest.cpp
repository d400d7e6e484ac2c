// The recorder on the real sound server and the real recognizer: a meeting
// spoken with espeak-ng into the virtual microphone and the system audio,
// recorded, saved into a store file and given its notes; and a stop while the
// sound server hangs.
#include "App/Recording/RecordingCoordinator.h"

#include "RecordingTestSupport.h"

#include "Capture/CaptureSession.h"
#include "Store/AudioAsset.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeHttpServer.h"
#include "PrivatePulseServer.h"
#include "Speech.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <csignal>
#include <iostream>

using namespace ovik;
using namespace ovik::test;
using Phase = RecordingCoordinator::Phase;

namespace {

// Sentences the on-device recognizer hears well in espeak-ng's voice, each
// spoken as an utterance of its own. The live decoder's quick search hears
// some sentences well in one run and loses most of their words in the next
// (where the capture began, what the decoder heard before); these two sets
// it hears alike from run to run.
const QStringList kOwnerSentences{QStringLiteral("thank you for coming to the meeting today"),
                                  QStringLiteral("we need to finish the project before the end of the month"),
                                  QStringLiteral("good morning everyone thank you for joining")};
const QStringList kOtherSentences{QStringLiteral("i will call the customer this afternoon"),
                                  QStringLiteral("the new office opens at the start of the year"),
                                  QStringLiteral("we should meet again on monday morning")};
const QString kOwnerLine = kOwnerSentences.join(' ');
const QString kOtherLine = kOtherSentences.join(' ');

// The sentences with a pause before, between and after them, as one file.
bool speechWithPauses(const QStringList& sentences, const QString& path, int rate, const QString& folder)
{
    const QString pause = folder + "/pause.wav";
    if (!makeSilenceWav(pause, 0.8, rate))
        return false;
    QStringList parts{pause};
    for (int i = 0; i < sentences.size(); ++i) {
        const QString part = folder + QStringLiteral("/part%1.wav").arg(i);
        if (!makeSpeechWav(sentences[i], part, rate))
            return false;
        parts << part << pause;
    }
    QProcess sox;
    sox.start(QStringLiteral("sox"), parts << path);
    return sox.waitForFinished(60000) && sox.exitCode() == 0;
}

QStringList words(const QString& text)
{
    return text.toLower().remove(QRegularExpression("[^a-z ]")).split(' ', Qt::SkipEmptyParts);
}

double recall(const QString& spoken, const QString& heard)
{
    const QStringList want = words(spoken);
    const QStringList have = words(heard);
    int hits = 0;
    for (const QString& w : want)
        hits += have.contains(w) ? 1 : 0;
    return double(hits) / want.size();
}

QByteArray notesReply()
{
    const QJsonObject input{
        {"title", "Budget review"},
        {"tldr", "The launch is next month."},
        {"decisions", QJsonArray{"Launch next month"}},
        {"actionItems", QJsonArray{QJsonObject{{"text", "Send the marketing plan"}, {"assigneeName", "Ana"}}}},
    };
    const QJsonObject reply{
        {"id", "msg_1"},
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"}, {"name", "record_meeting_notes"},
                                           {"input", input}}}},
        {"usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 50}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class RealAudioTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
            GTEST_SKIP() << "PulseAudio test service not running";
    }

    // Plays a file into a sink of the test server and waits for its end
    // while the event loop runs.
    static bool speak(const QString& file, const QString& sink)
    {
        const qint64 pid = startPlayingIntoSink(file, sink);
        if (pid == 0)
            return false;
        return waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 60000);
    }
};

} // namespace

// One meeting from start to notes: both channels transcribed live, the
// recording saved into the store file, the on-device pass run, the notes made
// by the summarizer service.
TEST_F(RealAudioTest, AMeetingIsRecordedTranscribedSavedAndSummarized)
{
    FakeHttpServer anthropic;
    ASSERT_TRUE(anthropic.listen());
    anthropic.on("POST", "/v1/messages", HttpReply::json(notesReply()));
    UserDefaults::standard().setString("anthropicHost", anthropic.baseUrl());
    setKeys(std::nullopt, QString("sk-ant-test"));
    UserDefaults::standard().setString("ownerName", "Jiwoo");

    const QString ownerSpeech = home().tempDir() + "/owner.wav";
    const QString otherSpeech = home().tempDir() + "/other.wav";
    ASSERT_TRUE(speechWithPauses(kOwnerSentences, ownerSpeech, 16000, home().tempDir()));
    ASSERT_TRUE(speechWithPauses(kOtherSentences, otherSpeech, 22050, home().tempDir()));

    RecordingCoordinator coordinator;
    coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
    awaitTask(coordinator.start(SpeechLocale{"en-US"}, {"en"}, QString("Zoom")));
    ASSERT_EQ(coordinator.phase(), Phase::recording) << coordinator.errorMessageText().toStdString();
    ASSERT_FALSE(MeetingCaptureEngine::systemAudioFailed);

    ASSERT_TRUE(speak(ownerSpeech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_TRUE(speak(otherSpeech, qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK")));
    // A moment of quiet so that the last words reach the recognizer.
    waitUntil([] { return false; }, 1500);
    coordinator.setRoughNotes("- launch timing");

    RecordingSession* session = awaitTask(coordinator.stop(context(), "Jiwoo"));
    ASSERT_TRUE(session) << coordinator.errorMessageText().toStdString();
    EXPECT_EQ(coordinator.phase(), Phase::idle);

    // Most spoken words of each channel are in the live transcript.
    QString mic;
    QString system;
    for (const LiveSegment& s : coordinator.finalizedSegments())
        (s.channel == CaptureChannel::microphone ? mic : system) += s.text + " ";
    // (The live recognizer runs its quick search only and misses more words
    // than the pass after the meeting.) On a machine too busy for the live
    // recognizer to keep up, the recorder skips the buffers it fell behind
    // on, or stops waiting for its last words, and says so: the live
    // transcript of such a channel is incomplete by design, and only the
    // pass after the meeting (below) must hear the whole of it.
    const QStringList trace = traceLines();
    const auto keptUp = [&trace](const char* channel) {
        const QString prefix = QStringLiteral("record: live transcription of %1 ").arg(QLatin1String(channel));
        for (const QString& line : trace)
            if (line.startsWith(prefix)) {
                std::cout << "The live transcript is not judged: " << line.toStdString() << "\n";
                return false;
            }
        return true;
    };
    const bool micKeptUp = keptUp("microphone");
    const bool systemKeptUp = keptUp("systemAudio");
    if (micKeptUp && systemKeptUp)
        EXPECT_GE(recall(kOwnerLine + " " + kOtherLine, mic + system), 0.5) << mic.toStdString() << system.toStdString();
    if (micKeptUp)
        EXPECT_GE(recall(kOwnerLine, mic), 0.4) << mic.toStdString() << "\n" << trace.join("\n").toStdString();
    if (systemKeptUp)
        EXPECT_GE(recall(kOtherLine, system), 0.4) << system.toStdString();

    // The store file holds the recording with both channel files.
    EXPECT_EQ(session->source(), SessionSource::macMeeting);
    EXPECT_EQ(session->meetingApp(), "Zoom");
    EXPECT_EQ(session->audioAssets().size(), 2);
    for (AudioAsset* asset : session->audioAssets())
        EXPECT_TRUE(FinalPassRunner::isUsableAudioFile(*FinalPassRunner::channelFilePath(*asset)));
    EXPECT_GT(session->duration(), 5.0);

    // The on-device pass replaces the live transcript and the notes arrive.
    ASSERT_TRUE(waitUntil([&] { return !session->qualityPassPending(); }, 180000));
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_FALSE(session->processingError()) << session->processingError()->toStdString();
    EXPECT_EQ(session->title(), "Budget review");
    QString finalMic;
    QString finalSystem;
    for (StoredSegment* s : session->segmentsByStart()) {
        EXPECT_TRUE(s->isFinal());
        (s->channelRaw() == "microphone" ? finalMic : finalSystem) += s->text() + " ";
        // The one other speaker takes the one planned participant's name.
        EXPECT_EQ(s->speakerKey(), s->channelRaw() == "microphone" ? QString("Jiwoo") : QString("Ana"));
    }
    EXPECT_GE(recall(kOwnerLine, finalMic), 0.5) << finalMic.toStdString();
    EXPECT_GE(recall(kOtherLine, finalSystem), 0.5) << finalSystem.toStdString();
    ASSERT_TRUE(session->note());
    EXPECT_EQ(session->note()->roughMarkdown(), "- launch timing");
    EXPECT_TRUE(session->note()->summaryMarkdown()->contains("The launch is next month."));
    ASSERT_EQ(anthropic.requestCount(), 1);
    EXPECT_TRUE(anthropic.lastRequest().body.contains("launch timing"));  // the rough notes went along

    // What the store file holds after the program is gone.
    const QString folder = session->directoryName();
    container = ModelContainer::open(storePath);
    const QList<RecordingSession*> stored = sessions();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()->directoryName(), folder);
    EXPECT_EQ(stored.first()->title(), "Budget review");
    EXPECT_FALSE(stored.first()->qualityPassPending());
    EXPECT_FALSE(stored.first()->segments().isEmpty());
}

// The capture's stop does not wait for the sound server: with the server
// paused the stop still ends at once and saves the recording.
TEST_F(RealAudioTest, AStopWithThePausedSoundServerSavesTheRecording)
{
    PrivatePulseServer pulse({"module-sine-source source_name=mic frequency=440",
                              "module-null-sink sink_name=speakers"});
    ASSERT_TRUE(pulse.isRunning());
    pulse.pactl({"set-default-source", "mic"});
    pulse.pactl({"set-default-sink", "speakers"});
    PrivatePulseServer::Use use(pulse);

    RecordingCoordinator coordinator;
    coordinator.setTranscriberFactory([](const QList<QString>&) { return std::make_shared<FakeLiveTranscriber>(); });
    awaitTask(coordinator.start(SpeechLocale{"en-US"}, {"en"}, std::nullopt));
    ASSERT_EQ(coordinator.phase(), Phase::recording) << coordinator.errorMessageText().toStdString();
    const QString folder = sessionsDirectory() + "/" + *coordinator.directoryName();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(folder + "/microphone.m4a").size() > 20000; }, 20000));

    ::kill(pid_t(pulse.pid()), SIGSTOP);
    auto stopping = launch(coordinator.stop(context(), "Me"));
    const bool stopped = waitUntil([&] { return stopping.done(); }, 30000);
    ::kill(pid_t(pulse.pid()), SIGCONT);
    ASSERT_TRUE(stopped);
    RecordingSession* session = stopping.value();
    ASSERT_TRUE(session);
    EXPECT_FALSE(coordinator.errorMessage());
    EXPECT_GT(session->duration(), 0.5);
}

// A capture whose stop never returns (here: the real capture, stopped only
// after the test is over) while the sound server is paused mid-recording:
// after the 20 s limit the recording is saved from the channel files as they
// are on disk, cut off but readable up to their last fragment.
TEST_F(RealAudioTest, AHangingCaptureStopStillSavesTheRecordingFromDisk)
{
    PrivatePulseServer pulse({"module-sine-source source_name=mic frequency=440",
                              "module-null-sink sink_name=speakers"});
    ASSERT_TRUE(pulse.isRunning());
    pulse.pactl({"set-default-source", "mic"});
    pulse.pactl({"set-default-sink", "speakers"});
    PrivatePulseServer::Use use(pulse);

    // The meeting capture, with a stop that waits until the test lets it go.
    struct HangingStop : CaptureSession {
        std::shared_ptr<CaptureSession> real;
        std::shared_ptr<Latch> release = std::make_shared<Latch>();
        std::shared_ptr<CapturedBufferStream> buffers() const override { return real->buffers(); }
        QCoro::Task<CaptureArtifacts> stop() override
        {
            auto gate = release;
            auto session = real;
            co_await gate->wait();
            QCoro::Task<CaptureArtifacts> stopping = session->stop();
            co_return co_await stopping;
        }
    };
    struct HangingEngine : AudioCaptureEngine {
        MeetingCaptureEngine real;
        std::shared_ptr<HangingStop> last;
        QSet<CaptureChannel> supportedChannels() const override { return real.supportedChannels(); }
        QCoro::Task<std::shared_ptr<CaptureSession>> start(CaptureConfig config) override
        {
            QCoro::Task<std::shared_ptr<CaptureSession>> starting = real.start(config);
            auto session = std::make_shared<HangingStop>();
            session->real = co_await starting;
            last = session;
            co_return std::shared_ptr<CaptureSession>(session);
        }
    };
    auto engine = std::make_shared<HangingEngine>();
    RecordingCoordinator coordinator;
    coordinator.setCaptureEngine(engine);
    coordinator.setTranscriberFactory([](const QList<QString>&) { return std::make_shared<FakeLiveTranscriber>(); });
    awaitTask(coordinator.start(SpeechLocale{"en-US"}, {"en"}, std::nullopt));
    ASSERT_EQ(coordinator.phase(), Phase::recording) << coordinator.errorMessageText().toStdString();
    const QString folder = sessionsDirectory() + "/" + *coordinator.directoryName();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(folder + "/microphone.m4a").size() > 20000; }, 20000));

    ::kill(pid_t(pulse.pid()), SIGSTOP);
    auto stopping = launch(coordinator.stop(context(), "Me"));
    waitUntil([&] { return stopping.done(); }, 1000);
    EXPECT_FALSE(stopping.done());
    clock.advance(RecordingCoordinator::captureStopLimit);
    const bool saved = waitUntil([&] { return stopping.done(); }, 60000);
    ::kill(pid_t(pulse.pid()), SIGCONT);
    engine->last->release->open();
    ASSERT_TRUE(saved);

    RecordingSession* session = stopping.value();
    ASSERT_TRUE(session);
    EXPECT_EQ(coordinator.errorMessage(), "The recorder did not stop within 20 seconds.");
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    AudioAsset* mic = nullptr;
    for (AudioAsset* asset : session->audioAssets())
        if (asset->channel() == CaptureChannel::microphone)
            mic = asset;
    ASSERT_TRUE(mic);
    EXPECT_TRUE(FinalPassRunner::isUsableAudioFile(*FinalPassRunner::channelFilePath(*mic)));
    EXPECT_GT(session->duration(), 0.5);
    EXPECT_NEAR(mic->duration(), session->duration(), 0.01);
    // Let the real capture wind down before the server goes.
    waitUntil([] { return false; }, 500);
}
