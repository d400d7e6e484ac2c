// The recorder: starting, the live transcript, stopping and saving.
#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/TranscriptionPlan.h"

#include "ManualWatchClock.h"
#include "RecordingTestSupport.h"

#include "Capture/ChannelWriter.h"

#include "FileSizeLimit.h"
#include "tests/Transcribe/FakeSpeechService.h"

#include "Store/AudioAsset.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QUuid>

#include <cmath>

using namespace ovik;
using namespace ovik::test;
using Phase = RecordingCoordinator::Phase;

namespace {

LiveSegment segment(CaptureChannel channel, const QString& text, double start, bool isVolatile)
{
    return LiveSegment{QUuid::createUuid(), channel, text, start, start + 1, isVolatile};
}

QStringList texts(const QList<LiveSegment>& segments)
{
    QStringList out;
    for (const LiveSegment& s : segments)
        out << s.text;
    return out;
}

class CoordinatorTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        qputenv("TZ", "UTC");
        tzset();
        coordinator.setCaptureEngine(engine);
        coordinator.setTranscriberFactory([this](const QList<QString>& vocabulary) {
            transcriber = std::make_shared<FakeLiveTranscriber>(vocabulary);
            transcriber->hangAfterInput = hangTranscribers;
            transcriber->hasModel = liveModel;
            return transcriber;
        });
    }

    void start(std::optional<QString> meetingApp = std::nullopt)
    {
        awaitTask(coordinator.start(SpeechLocale{"en-US"}, {"en"}, meetingApp));
    }

    // Hands each live result to the recorder through its transcriber.
    void deliver(CaptureChannel channel, const QString& text, double start, bool isVolatile = false)
    {
        transcriber->push(channel, text, start, isVolatile);
        const qsizetype before = coordinator.liveTranscript().size();
        (void)before;
        ASSERT_TRUE(waitUntil([&] {
            for (const LiveSegment& s : coordinator.liveTranscript())
                if (s.text == text)
                    return true;
            return false;
        }));
    }

    std::shared_ptr<FakeCaptureEngine> engine = std::make_shared<FakeCaptureEngine>();
    std::shared_ptr<FakeLiveTranscriber> transcriber;
    bool hangTranscribers = false;
    bool liveModel = true;
    RecordingCoordinator coordinator;
};

} // namespace

TEST_F(CoordinatorTest, StartCapturesBothChannelsIntoANewFolderAndTraces)
{
    UserDefaults::standard().setString("ownerName", "Jiwoo");
    coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed),
                                        MeetingParticipant::make("JIWOO", std::nullopt, MeetingParticipant::Origin::typed),
                                        MeetingParticipant::make(" ", std::nullopt, MeetingParticipant::Origin::typed),
                                        MeetingParticipant::make("Ben", "ben@x.org", MeetingParticipant::Origin::calendar)});
    start("Zoom");

    ASSERT_EQ(engine->configs.size(), 1);
    const CaptureConfig& config = engine->configs.first();
    EXPECT_EQ(config.channels, (QSet<CaptureChannel>{CaptureChannel::microphone, CaptureChannel::systemAudio}));
    EXPECT_EQ(config.sampleRate, 16000);
    const QString folder = QFileInfo(config.outputDirectory).fileName();
    EXPECT_EQ(QFileInfo(config.outputDirectory).path(), sessionsDirectory());
    EXPECT_EQ(folder, folder.toUpper());
    EXPECT_FALSE(QUuid::fromString(folder).isNull());
    EXPECT_EQ(coordinator.directoryName(), folder);

    EXPECT_EQ(coordinator.phase(), Phase::recording);
    EXPECT_EQ(coordinator.startedAt(), clock.now());
    EXPECT_EQ(coordinator.meetingApp(), "Zoom");
    EXPECT_EQ(coordinator.languageHints(), QList<QString>{"en"});
    EXPECT_EQ(coordinator.transcriberTaskCount(), 2);
    ASSERT_TRUE(transcriber);
    EXPECT_EQ(transcriber->vocabulary, (QList<QString>{"Ana", "Ben"}));
    ASSERT_EQ(transcriber->locales.size(), 2);
    for (const SpeechLocale& locale : transcriber->locales)
        EXPECT_EQ(locale.identifier, "en-US");
    EXPECT_TRUE(traceLines().contains(R"(record started, channels: ["microphone", "systemAudio"])"));
}

TEST_F(CoordinatorTest, WithoutSystemAudioOnlyTheMicrophoneIsRecorded)
{
    coordinator.setIncludeSystemAudio(false);
    engine->fallBackToMic = true;  // no effect: nothing asked of the system audio
    start();
    EXPECT_EQ(engine->configs.first().channels, QSet<CaptureChannel>{CaptureChannel::microphone});
    EXPECT_EQ(coordinator.transcriberTaskCount(), 1);
    EXPECT_TRUE(traceLines().contains(R"(record started, channels: ["microphone"])"));
    EXPECT_EQ(transcriber->vocabulary, QList<QString>{});
}

TEST_F(CoordinatorTest, AStartOutsideIdleOrWhileTheCaptureStartsIsRefused)
{
    engine->startGate = std::make_shared<Latch>();
    auto first = launch([](RecordingCoordinator* c) -> QCoro::Task<bool> {
        QCoro::Task<> starting = c->start(SpeechLocale{"en-US"}, {}, std::nullopt);
        co_await starting;
        co_return true;
    }(&coordinator));
    ASSERT_TRUE(waitUntil([&] { return engine->configs.size() == 1; }));
    EXPECT_EQ(coordinator.phase(), Phase::idle);  // still waiting for the capture
    start();  // refused at once
    EXPECT_EQ(engine->configs.size(), 1);
    engine->startGate->open();
    ASSERT_TRUE(waitUntil([&] { return first.done(); }));
    EXPECT_EQ(coordinator.phase(), Phase::recording);

    const QString folder = *coordinator.directoryName();
    coordinator.setRoughNotes("notes");
    start();
    EXPECT_EQ(engine->configs.size(), 1);
    EXPECT_EQ(coordinator.directoryName(), folder);
    EXPECT_EQ(coordinator.roughNotes(), "notes");
    EXPECT_FALSE(coordinator.errorMessage());
}

TEST_F(CoordinatorTest, AFailedStartStaysIdleWithTheErrorAndALaterStartWorks)
{
    start();
    deliver(CaptureChannel::microphone, "old", 1);
    coordinator.setRoughNotes("old notes");
    coordinator.teardown();
    engine->failStart = true;
    start("Meet");

    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_EQ(coordinator.errorMessage(), CaptureError(CaptureError::microphonePermissionDenied).errorDescription());
    EXPECT_TRUE(coordinator.finalizedSegments().isEmpty());
    EXPECT_TRUE(coordinator.roughNotes().isEmpty());
    EXPECT_FALSE(coordinator.captureSession());
    EXPECT_FALSE(coordinator.directoryName());
    EXPECT_FALSE(coordinator.startedAt());
    EXPECT_EQ(coordinator.meetingApp(), "Meet");
    EXPECT_TRUE(traceLines().contains("record start failed: microphonePermissionDenied"));

    engine->failStart = false;
    start();
    EXPECT_EQ(coordinator.phase(), Phase::recording);
    EXPECT_FALSE(coordinator.errorMessage());
}

TEST_F(CoordinatorTest, LiveResultsReplacePartialsPerChannelAndKeepArrivalOrder)
{
    start();
    int finalsChanged = 0;
    QObject::connect(&coordinator, &RecordingCoordinator::finalizedSegmentsChanged, [&] { ++finalsChanged; });
    coordinator.apply(segment(CaptureChannel::microphone, "hel", 4, true));
    coordinator.apply(segment(CaptureChannel::microphone, "hello", 4, true));
    coordinator.apply(segment(CaptureChannel::systemAudio, "yes", 1, true));
    EXPECT_EQ(texts(coordinator.liveTranscript()), (QStringList{"yes", "hello"}));

    coordinator.apply(segment(CaptureChannel::microphone, "mic five", 5.0, false));
    coordinator.apply(segment(CaptureChannel::systemAudio, "system two", 2.0, false));
    coordinator.apply(segment(CaptureChannel::microphone, "mic seven", 7.0, false));
    EXPECT_EQ(texts(coordinator.finalizedSegments()), (QStringList{"mic five", "system two", "mic seven"}));
    EXPECT_TRUE(coordinator.volatileSegments().isEmpty());
    EXPECT_EQ(finalsChanged, 3);

    // A final result on one channel leaves the other channel's partial.
    coordinator.apply(segment(CaptureChannel::systemAudio, "partial", 9, true));
    coordinator.apply(segment(CaptureChannel::microphone, "mic nine", 9.0, false));
    EXPECT_EQ(texts(coordinator.liveTranscript()),
              (QStringList{"mic five", "system two", "mic seven", "mic nine", "partial"}));
}

TEST_F(CoordinatorTest, BuffersReachTheirChannelsTranscriberAndAFailingTranscriberOnlyStopsItsChannel)
{
    start();
    auto session = engine->last;
    const auto buffer = [](CaptureChannel channel) {
        const float samples[4] = {0, 0, 0, 0};
        return CapturedBuffer{channel, PcmBuffer::fromFloats(16000, 1, std::span<const float>(samples, 4)), 0};
    };
    session->stream->push(buffer(CaptureChannel::microphone));
    session->stream->push(buffer(CaptureChannel::mixed));  // no stream of its own: dropped
    session->stream->push(buffer(CaptureChannel::systemAudio));
    session->stream->push(buffer(CaptureChannel::systemAudio));
    ASSERT_TRUE(waitUntil([&] {
        return transcriber->buffersRead(CaptureChannel::microphone) == 1
            && transcriber->buffersRead(CaptureChannel::systemAudio) == 2;
    }));

    transcriber->channels.value(CaptureChannel::systemAudio)
        ->results->finish(std::make_exception_ptr(SpeechError(SpeechError::engineFailure, "decoder crashed")));
    ASSERT_TRUE(waitUntil([&] { return coordinator.errorMessage().has_value(); }));
    EXPECT_EQ(coordinator.errorMessage(), "decoder crashed");
    EXPECT_EQ(coordinator.phase(), Phase::recording);
    deliver(CaptureChannel::microphone, "still here", 3);
}

// --- Stopping --------------------------------------------------------------

TEST_F(CoordinatorTest, StopSavesTheRecordingWithFinalsInTimeOrder)
{
    coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
    start("Zoom");
    const QString folder = *coordinator.directoryName();
    engine->last->writeChannelFile(CaptureChannel::microphone, 3.0);
    engine->last->writeChannelFile(CaptureChannel::systemAudio, 2.5);
    engine->last->artifacts.duration = 1200;
    deliver(CaptureChannel::microphone, "mic five", 5.0);
    deliver(CaptureChannel::systemAudio, "system two", 2.0);
    deliver(CaptureChannel::microphone, "mic seven", 7.0);
    deliver(CaptureChannel::microphone, "partial", 8.0, true);
    coordinator.setRoughNotes("- ask about pricing");
    clock.advance(20 * 60);

    RecordingSession* session = awaitTask(coordinator.stop(context(), "Jiwoo"));

    ASSERT_TRUE(session);
    EXPECT_EQ(session->title(), QString::fromUtf8("Recording 3월 3, 14:05"));
    EXPECT_EQ(session->createdAt(), clock.now());
    EXPECT_EQ(session->directoryName(), folder);
    EXPECT_EQ(session->source(), SessionSource::macMeeting);
    EXPECT_EQ(session->meetingApp(), "Zoom");
    EXPECT_EQ(session->duration(), 1200);
    EXPECT_EQ(session->participants().size(), 1);
    EXPECT_EQ(session->state(), SessionState::processing);
    EXPECT_TRUE(session->qualityPassPending());
    QStringList saved;
    for (StoredSegment* s : session->segmentsByStart()) {
        saved << s->text();
        EXPECT_FALSE(s->isFinal());
        EXPECT_FALSE(s->speakerKey());
    }
    EXPECT_EQ(saved, (QStringList{"system two", "mic five", "mic seven"}));
    QStringList paths;
    for (AudioAsset* asset : session->audioAssets()) {
        paths << asset->relativePath();
        EXPECT_EQ(asset->duration(), 1200);
    }
    paths.sort();
    EXPECT_EQ(paths, (QStringList{folder + "/microphone.m4a", folder + "/systemAudio.m4a"}));
    ASSERT_TRUE(session->note());
    EXPECT_EQ(session->note()->roughMarkdown(), "- ask about pricing");
    EXPECT_FALSE(session->hasChanges());  // saved

    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_FALSE(coordinator.startedAt());
    EXPECT_FALSE(coordinator.captureSession());
    EXPECT_EQ(coordinator.transcriberTaskCount(), 0);
    EXPECT_EQ(coordinator.directoryName(), folder);  // kept until the next start
    EXPECT_EQ(engine->last->stopCalls, 1);
}

TEST_F(CoordinatorTest, WithoutASystemAudioFileTheRecordingIsAVoiceMemo)
{
    start("Zoom");
    engine->last->writeChannelFile(CaptureChannel::microphone);
    RecordingSession* session = awaitTask(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->source(), SessionSource::voiceMemo);
    EXPECT_FALSE(session->meetingApp());
    EXPECT_TRUE(session->segments().isEmpty());
    ASSERT_TRUE(session->note());
    EXPECT_EQ(session->note()->roughMarkdown(), "");
}

TEST_F(CoordinatorTest, CloudEngineWithoutAKeyLeavesTheRecordingWaitingWithTheMessage)
{
    UserDefaults::standard().setString("transcriptionEngine", "cloudDiarized");
    start();
    engine->last->writeChannelFile(CaptureChannel::microphone);
    RecordingSession* session = awaitTask(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_EQ(session->processingError(), FinalPassRunner::noKeyMessage());
    EXPECT_TRUE(session->processingError()->contains("\"On this device (free)\""));
    EXPECT_FALSE(FinalPassRunner::inFlight().contains(session->directoryName()));
    EXPECT_FALSE(session->hasChanges());
}

TEST_F(CoordinatorTest, StopOutsideRecordingReturnsNothing)
{
    EXPECT_EQ(awaitTask(coordinator.stop(context(), "Me")), nullptr);
    EXPECT_EQ(coordinator.phase(), Phase::idle);

    start();
    engine->last->stopMode = FakeCaptureSession::StopMode::hang;
    auto first = launch(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(waitUntil([&] { return coordinator.phase() == Phase::stopping; }));
    EXPECT_EQ(awaitTask(coordinator.stop(context(), "Me")), nullptr);  // one stop at a time
    EXPECT_EQ(engine->last->stopCalls, 1);
    engine->last->release->open();
    ASSERT_TRUE(waitUntil([&] { return first.done(); }));
}

// A capture that hangs or fails on stop still leaves a saved recording made
// of what is on disk, with the error shown.
TEST_F(CoordinatorTest, AFailedOrHangingCaptureStopStillSavesWhatIsOnDisk)
{
    for (auto mode : {FakeCaptureSession::StopMode::hang, FakeCaptureSession::StopMode::fail}) {
        SCOPED_TRACE(mode == FakeCaptureSession::StopMode::hang ? "hang" : "fail");
        coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
        start();
        engine->last->stopMode = mode;
        engine->last->writeChannelFile(CaptureChannel::microphone, 3.0);
        engine->last->artifacts = {};  // the capture never reports them
        deliver(CaptureChannel::microphone, "before the stop", 1.0);
        coordinator.setRoughNotes("rough");

        auto stopping = launch(coordinator.stop(context(), "Me"));
        ASSERT_TRUE(waitUntil([&] { return engine->last->stopCalls == 1; }));
        if (mode == FakeCaptureSession::StopMode::hang) {
            clock.advance(19);
            EXPECT_FALSE(stopping.done());
            clock.advance(1);
        }
        ASSERT_TRUE(waitUntil([&] { return stopping.done(); }, 30000));

        RecordingSession* session = stopping.value();
        ASSERT_TRUE(session);
        EXPECT_EQ(coordinator.errorMessage(),
                  mode == FakeCaptureSession::StopMode::hang
                      ? QString("The recorder did not stop within 20 seconds.")
                      : CaptureError(CaptureError::deviceStartFailed).errorDescription());
        ASSERT_EQ(session->audioAssets().size(), 1);
        EXPECT_EQ(session->audioAssets().first()->channel(), CaptureChannel::microphone);
        EXPECT_NEAR(session->duration(), 3.0, 0.05);
        EXPECT_EQ(session->source(), SessionSource::voiceMemo);
        ASSERT_EQ(session->segments().size(), 1);
        EXPECT_EQ(session->note()->roughMarkdown(), "rough");
        EXPECT_EQ(session->participants().size(), 1);
        EXPECT_EQ(coordinator.phase(), Phase::idle);
        engine->last->release->open();
        coordinator.setErrorMessageText({});
    }
}

TEST_F(CoordinatorTest, ACaptureStopThatFailsWithNothingOnDiskSavesNothing)
{
    coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
    start("Zoom");
    engine->last->stopMode = FakeCaptureSession::StopMode::fail;
    EXPECT_EQ(awaitTask(coordinator.stop(context(), "Me")), nullptr);
    EXPECT_TRUE(coordinator.errorMessage().has_value());
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_TRUE(coordinator.plannedParticipants().isEmpty());
    EXPECT_FALSE(coordinator.directoryName());
    EXPECT_FALSE(coordinator.meetingApp());
    EXPECT_TRUE(sessions().isEmpty());
}

TEST_F(CoordinatorTest, AFailedSaveLeavesNothingInsertedAndTheFolderOnDisk)
{
    start("Zoom");
    const QString file = engine->last->writeChannelFile(CaptureChannel::microphone);
    deliver(CaptureChannel::microphone, "words", 1.0);
    refuseSaves(true);

    EXPECT_EQ(awaitTask(coordinator.stop(context(), "Me")), nullptr);
    EXPECT_TRUE(coordinator.errorMessage()->contains("refused"));
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_FALSE(coordinator.captureSession());
    EXPECT_FALSE(coordinator.directoryName());
    EXPECT_FALSE(coordinator.meetingApp());
    EXPECT_TRUE(sessions().isEmpty());
    EXPECT_EQ(context()->fetchCount(FetchDescriptor<StoredSegment>()), 0);
    EXPECT_EQ(context()->fetchCount(FetchDescriptor<AudioAsset>()), 0);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(QFileInfo::exists(file));

    refuseSaves(false);
    context()->save();  // nothing left over to be saved later
    container = ModelContainer::open(storePath);
    EXPECT_TRUE(sessions().isEmpty());
}

TEST_F(CoordinatorTest, ATranscriberThatNeverEndsIsGivenEightSecondsPerChannel)
{
    hangTranscribers = true;
    start();
    engine->last->writeChannelFile(CaptureChannel::microphone);
    deliver(CaptureChannel::systemAudio, "delivered", 1.0);

    auto stopping = launch(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));  // the first watchdog
    ManualClock::settle();
    EXPECT_FALSE(stopping.done());
    // A late result of the channel being waited for still counts.
    transcriber->push(CaptureChannel::microphone, "late", 2.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator.finalizedSegments().size() == 2; }));
    clock.advance(8);
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));  // the second
    EXPECT_FALSE(stopping.done());
    clock.advance(8);
    ASSERT_TRUE(waitUntil([&] { return stopping.done(); }));
    ASSERT_TRUE(stopping.value());
    EXPECT_EQ(stopping.value()->segments().size(), 2);
}

// The hub's safety timer may reset the recorder while a slow stop waits; the
// stop still saves the recording it was stopping.
TEST_F(CoordinatorTest, ATeardownDuringTheStopDoesNotLoseTheRecording)
{
    coordinator.setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
    start("Zoom");
    const QString folder = *coordinator.directoryName();
    engine->last->writeChannelFile(CaptureChannel::systemAudio);
    engine->last->stopMode = FakeCaptureSession::StopMode::hang;
    deliver(CaptureChannel::systemAudio, "kept", 1.0);

    auto stopping = launch(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(waitUntil([&] { return engine->last->stopCalls == 1; }));
    coordinator.teardown();
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    engine->last->release->open();
    ASSERT_TRUE(waitUntil([&] { return stopping.done(); }));

    RecordingSession* session = stopping.value();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->directoryName(), folder);
    EXPECT_EQ(session->meetingApp(), "Zoom");
    EXPECT_EQ(session->participants().size(), 1);
    EXPECT_EQ(session->segments().size(), 1);
    EXPECT_EQ(coordinator.phase(), Phase::idle);
}

// The program may end, its event loop gone, while a recording's live
// transcription still waits for results (a quit that went on without the
// recording, or a teardown just before it): the end of the recording, by a
// teardown or with the recorder itself, ends each channel's task with it, so
// that nothing of it is left waiting for the event loop. The transcriber and
// its result streams are let go at once, with no event handled in between.
TEST_F(CoordinatorTest, EachLiveTranscriptionEndsWithItsRecordingWithoutTheEventLoop)
{
    for (const bool withTheRecorder : {false, true}) {
        SCOPED_TRACE(withTheRecorder ? "the recorder ends" : "a teardown");
        auto recorder = std::make_unique<RecordingCoordinator>();
        recorder->setCaptureEngine(engine);
        std::weak_ptr<FakeLiveTranscriber> made;
        recorder->setTranscriberFactory([&made](const QList<QString>& vocabulary) {
            auto t = std::make_shared<FakeLiveTranscriber>(vocabulary);
            t->hangAfterInput = true;  // its results never end on their own
            made = t;
            return t;
        });
        awaitTask(recorder->start(SpeechLocale{"en-US"}, {"en"}, std::nullopt));
        ASSERT_EQ(recorder->phase(), Phase::recording);
        ASSERT_EQ(recorder->transcriberTaskCount(), 2);
        std::vector<std::weak_ptr<LiveSegmentStream>> streams;
        for (const auto& channel : made.lock()->channels)
            streams.push_back(channel->results);
        // A result on its way to the recorder when the recording ends.
        made.lock()->push(CaptureChannel::microphone, "in flight", 1.0);

        if (withTheRecorder)
            recorder.reset();
        else
            recorder->teardown();

        EXPECT_TRUE(made.expired()) << "the transcriber is still held";
        for (const auto& stream : streams)
            EXPECT_TRUE(stream.expired()) << "a channel's results are still read";
        if (recorder) {
            EXPECT_EQ(recorder->transcriberTaskCount(), 0);
            // Nothing of the ended recording arrives later.
            QCoreApplication::processEvents();
            EXPECT_TRUE(recorder->liveTranscript().isEmpty());
        }
    }
}

// The roster watch: started by a recording that includes the other side's
// audio, ended by stop and teardown, its snapshots emptied at every start.
TEST_F(CoordinatorTest, TheRosterWatchFollowsTheRecordings)
{
    auto watchClock = std::make_shared<ManualWatchClock>();
    auto owned = std::make_unique<MeetingRosterWatcher>(watchClock);
    MeetingRosterWatcher& watcher = *owned;
    watcher.setCaptureForTesting([]() -> QCoro::Task<std::optional<MeetingRoster>> {
        co_return MeetingRoster{{"Ana", "Ben"}, QString("Ana")};
    });
    coordinator.setRosterWatcher(std::move(owned));

    // With the other side's audio a watch starts and reads at 25 s.
    start("Zoom");
    EXPECT_TRUE(watcher.hasTask());
    watchClock->advanceTo(25 * 1000);
    ASSERT_TRUE(waitUntil([&] { return watcher.snapshots().size() == 1; }));
    engine->last->writeChannelFile(CaptureChannel::microphone, 3.0);
    engine->last->writeChannelFile(CaptureChannel::systemAudio, 3.0);
    ASSERT_TRUE(awaitTask(coordinator.stop(context(), "Me")));
    EXPECT_FALSE(watcher.hasTask());                // cancelled and cleared at stop
    EXPECT_EQ(watcher.snapshots().size(), 1);       // kept until the next start
    watchClock->advanceTo(200 * 1000);
    EXPECT_EQ(watcher.snapshots().size(), 1);       // nothing read after the stop

    // The microphone alone starts no watch, yet forgets the last snapshots.
    coordinator.setIncludeSystemAudio(false);
    start();
    EXPECT_FALSE(watcher.hasTask());
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    coordinator.teardown();

    // A teardown ends a running watch.
    coordinator.setIncludeSystemAudio(true);
    start();
    EXPECT_TRUE(watcher.hasTask());
    coordinator.teardown();
    EXPECT_FALSE(watcher.hasTask());
}

// The disk fills while recording: the first channel file that can no longer
// be written makes the record screen's alert and the notch say so once, in
// the interface language; what was written stays on disk.
TEST_F(CoordinatorTest, ADiskThatFillsWhileRecordingIsToldOnTheScreenAndAtTheNotch)
{
    QStringList notices;
    QObject::connect(&coordinator, &RecordingCoordinator::notice,
                     [&notices](const QString& text, double) { notices << text; });
    start();
    const QString folder = engine->last->config.outputDirectory;
    // Another folder's failure is not this recording's.
    coordinator.channelWriteFailed(sessionsDirectory() + "/ELSEWHERE", CaptureChannel::microphone, true);
    EXPECT_FALSE(coordinator.errorMessage());

    // A real channel file that runs out of room, told from its writer.
    ChannelWriter writer(CaptureChannel::microphone, folder, AudioFormat::float32(16000, 1));
    {
        FileSizeLimit limit(32 * 1024);
        ASSERT_TRUE(limit.ok());
        std::vector<float> samples(4096);
        for (int i = 0; i < 400 && !writer.writeFailed(); ++i) {
            for (size_t n = 0; n < samples.size(); ++n)
                samples[n] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i * 4096 + int(n)) / 16000));
            writer.write(PcmBuffer::fromFloats(16000, 1, samples));
        }
    }
    ASSERT_TRUE(writer.writeFailed());
    ASSERT_TRUE(waitUntil([&] { return coordinator.errorMessage().has_value(); }));
    const QString expected = "The disk is full, so the recording is no longer being written. What was recorded until "
                             "now is kept — free up some space, then stop the recording.";
    EXPECT_EQ(coordinator.errorMessage().value_or(QString()).toStdString(), expected.toStdString());
    EXPECT_EQ(notices, QStringList{expected});
    EXPECT_TRUE(traceLines().contains("record: writing the microphone file failed, the disk is full"));

    // The other channel failing too tells nobody again.
    coordinator.channelWriteFailed(folder, CaptureChannel::systemAudio, true);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(coordinator.phase(), Phase::recording);

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_TRUE(RecordingCoordinator::writeFailureMessage(true).startsWith("디스크 공간이 가득 차서"));
    EXPECT_TRUE(RecordingCoordinator::writeFailureMessage(false).contains("지금까지 녹음된 부분은 보관돼요"));
}

// The disk is full when the stop saves: the user reads that in their
// language (not the database's own text), the channel files stay for the
// next launch to adopt, and nothing half-saved is left.
TEST_F(CoordinatorTest, AFullDiskAtTheSaveSaysWhatHappenedAndWhatIsKept)
{
    QStringList notices;
    QObject::connect(&coordinator, &RecordingCoordinator::notice,
                     [&notices](const QString& text, double) { notices << text; });
    start();
    const QString file = engine->last->writeChannelFile(CaptureChannel::microphone);
    const QString folder = *coordinator.directoryName();
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        EXPECT_EQ(awaitTask(coordinator.stop(context(), "Me")), nullptr);
    }
    const QString expected = "The disk is full, so the recording couldn't be saved to the library. Its audio files "
                             "are kept — free up some space and it's added to the library at the next launch.";
    EXPECT_EQ(coordinator.errorMessage().value_or(QString()).toStdString(), expected.toStdString());
    EXPECT_EQ(notices, QStringList{expected});
    EXPECT_EQ(coordinator.phase(), Phase::idle);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(sessions().isEmpty());

    // With room again, the next launch adopts the folder (its pass stops at
    // the missing key at once).
    UserDefaults::standard().setString("transcriptionEngine", "cloudDiarized");
    setKeys(std::nullopt, std::nullopt);
    FinalPassRunner::recordedThisRun().remove(folder);
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 1);
}

// A language this computer has no model for (the default "auto" is Korean,
// and the device knows English only): both channels record, no alert opens,
// the transcript pane says in one line why it stays empty, and the pass
// after the stop follows the same decision instead of transcribing with the
// English model: the recording waits with its audio and says what to do.
TEST_F(CoordinatorTest, ALanguageWithoutAModelRecordsBothChannelsAndExplainsTheMissingTranscript)
{
    auto speech = std::make_shared<FakeSpeechService>();
    speech->locales = {SpeechLocale{"en-US"}};
    SpeechService::setShared(speech);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SpeechService::setShared(nullptr); });
    UserDefaults::standard().remove("transcribeLocale");
    liveModel = false;
    QStringList notices;
    QObject::connect(&coordinator, &RecordingCoordinator::notice,
                     [&notices](const QString& text, double) { notices << text; });

    awaitTask(coordinator.start(SpeechLocale{"ko-KR"}, {}, std::nullopt));

    EXPECT_EQ(coordinator.phase(), Phase::recording);
    EXPECT_EQ(engine->configs.first().channels,
              (QSet<CaptureChannel>{CaptureChannel::microphone, CaptureChannel::systemAudio}));
    EXPECT_FALSE(coordinator.errorMessage());
    EXPECT_EQ(coordinator.transcriberTaskCount(), 0);
    const TranscriptionPlan plan = TranscriptionPlan::decide("auto", TranscriptionEngine::localFree, speech->locales,
                                                             FinalPassRunner::hasOpenAIKey());
    const QString line = plan.liveNotice();
    EXPECT_EQ(coordinator.liveNotice(), line);
    // No alert; the notch hears that this recording keeps its audio only
    // (a start from the notch or a link shows no record screen).
    EXPECT_EQ(notices, QStringList{plan.startNotice()});
    EXPECT_TRUE(traceLines().contains("record: no live transcription for ko-KR on this computer: " + line));

    // More buffers than a live channel's backlog: with no transcriber they
    // wait in no queue, so nothing "falls behind".
    const float silence[4] = {0, 0, 0, 0};
    for (int i = 0; i < 2 * int(RecordingCoordinator::channelBacklog) + 40; ++i) {
        const CaptureChannel channel = i % 2 ? CaptureChannel::systemAudio : CaptureChannel::microphone;
        engine->last->stream->push(
            CapturedBuffer{channel, PcmBuffer::fromFloats(16000, 1, std::span<const float>(silence, 4)), 0});
        if (i % 100 == 99)
            ASSERT_TRUE(waitUntil([&] { return engine->last->stream->waiting() == 0; }));
    }
    ASSERT_TRUE(waitUntil([&] { return engine->last->stream->waiting() == 0; }));

    engine->last->writeChannelFile(CaptureChannel::microphone);
    engine->last->writeChannelFile(CaptureChannel::systemAudio);
    RecordingSession* session = awaitTask(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->audioAssets().size(), 2);
    EXPECT_TRUE(session->segments().isEmpty());
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_EQ(session->processingError(), plan.passBlockedMessage());
    // The notch promises no summary after the stop either.
    EXPECT_EQ(notices, (QStringList{plan.startNotice(), plan.stopNotice()}));
    EXPECT_FALSE(session->transcriptSource());
    EXPECT_FALSE(FinalPassRunner::inFlight().contains(session->directoryName()));
    EXPECT_FALSE(session->hasChanges());
    EXPECT_FALSE(coordinator.errorMessage());
    // The line stays with the last recording until the next start.
    EXPECT_EQ(coordinator.liveNotice(), line);
    EXPECT_TRUE(traceLines().filter("fell behind").isEmpty()) << traceLines().join('\n').toStdString();

    // A language with a model: the live transcript runs and the recording
    // keeps what made it. (The cloud engine without a key keeps the pass
    // from running here.)
    liveModel = true;
    UserDefaults::standard().setString("transcribeLocale", "en-US");
    UserDefaults::standard().setString("transcriptionEngine", "cloudDiarized");
    start();
    // The live transcript runs; the line says that the cloud engine waits
    // for its key.
    EXPECT_EQ(coordinator.liveNotice(),
              TranscriptionPlan::decide("en-US", TranscriptionEngine::cloudDiarized, speech->locales, false).liveNotice());
    EXPECT_FALSE(coordinator.liveNotice().isEmpty());
    EXPECT_EQ(coordinator.transcriberTaskCount(), 2);
    deliver(CaptureChannel::microphone, "hello there", 1);
    engine->last->writeChannelFile(CaptureChannel::microphone);
    RecordingSession* english = awaitTask(coordinator.stop(context(), "Me"));
    ASSERT_TRUE(english);
    EXPECT_EQ(english->transcriptSource(), "live:en-US");
}

// The notch hears of a start that fell back to the microphone (only when
// the other side was asked for) and of a start that failed, in the
// interface language, for ten seconds.
TEST_F(CoordinatorTest, TheNotchIsToldOfAMicrophoneOnlyStartAndOfAFailedStart)
{
    struct Case {
        const char* name;
        bool korean;
        bool includeSystemAudio;
        bool fallBackToMic;
        bool failStart;
        QString expected;  // empty: no notice (a failed start's is made below)
    };
    // A failed start's notice ends with the capture error's own text.
    const Case cases[] = {
        {"fallback", false, true, true, false,
         "Couldn't capture the other person's audio, so it's mic only — check that the default output in the sound "
         "settings has a monitor source"},
        {"fallback in Korean", true, true, true, false,
         QString::fromUtf8("상대방 오디오 캡처를 못 열어 마이크만 녹음 중이에요 — 소리 설정에서 기본 출력 장치에 모니터 "
                           "소스가 있는지 확인")},
        {"both channels", false, true, false, false, QString()},
        {"the other side not asked for", false, false, true, false, QString()},
        {"failed start", false, true, false, true, QString()},
        {"failed start in Korean", true, true, false, true, QString()},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        const QString expected = c.failStart ? (c.korean ? QString::fromUtf8("녹음 시작 실패 — ")
                                                         : QStringLiteral("Couldn't start recording — "))
                                                   + CaptureError(CaptureError::microphonePermissionDenied).errorDescription()
                                             : c.expected;
        coordinator.teardown();
        coordinator.setIncludeSystemAudio(c.includeSystemAudio);
        engine->fallBackToMic = c.fallBackToMic;
        engine->failStart = c.failStart;
        QList<std::pair<QString, double>> notices;
        const QMetaObject::Connection connection = QObject::connect(
            &coordinator, &RecordingCoordinator::notice,
            [&notices](const QString& text, double seconds) { notices.append({text, seconds}); });
        start();
        QObject::disconnect(connection);
        EXPECT_EQ(coordinator.phase(), c.failStart ? Phase::idle : Phase::recording) << c.name;
        if (expected.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(notices.size(), 1) << c.name;
            EXPECT_EQ(notices.first().first, expected) << c.name;
            EXPECT_EQ(notices.first().second, 10.0) << c.name;
        }
    }
}
