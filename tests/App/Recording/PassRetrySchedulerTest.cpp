// Retrying unfinished passes: at launch, when the network returns, on request;
// and adopting recording folders the store never heard of.
#include "App/Recording/PassFailure.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RefusedKeys.h"
#include "Core/ApiKeyRule.h"
#include "Transcribe/OpenAITranscriptionError.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/SecretBackend.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Intelligence/SummarizerError.h"
#include "Pipeline/ProcessingPipeline.h"

#include "RecordingTestSupport.h"

#include "Store/AudioAsset.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "Speech.h"

#include <QRegularExpression>
#include <QScopeGuard>

using namespace ovik;
using namespace ovik::test;

namespace {

// Speech in a file of any name (the audio is read by its content).
bool speechFile(const QString& text, const QString& path)
{
    return makeSpeechWav(text, path + ".wav") && QFile::rename(path + ".wav", path);
}

// The notes' failure when both notes services failed, `first` the one
// asked first.
template <typename First, typename Second>
PassFailure bothFailed(const First& first, const Second& second)
{
    return PassFailure::of(std::make_exception_ptr(SummarizersFailedError(std::make_exception_ptr(first),
                                                                          std::make_exception_ptr(second))),
                           PassFailure::Stage::notes);
}

// A failure of one stage and the sentence the page tells of it, in
// `language`.
struct ToldCase {
    std::exception_ptr error;
    PassFailure::Stage stage;
    OvikLanguageChoice language;
    QString sentence;
};

class SchedulerTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        qputenv("TZ", "UTC");
        tzset();
        // The cloud engine without a key: a started pass shows at once as
        // the missing-key message, and nothing leaves the machine.
        UserDefaults::standard().setString("transcriptionEngine", "cloudDiarized");
        scheduler.setPathMonitorFactory([this](std::function<void(bool)> onUpdate) {
            report = std::move(onUpdate);
            return std::make_shared<int>(0);
        });
        QObject::connect(&scheduler, &PassRetryScheduler::swept, [this] { ++sweeps; });
    }

    RecordingSession* waiting(SessionState state = SessionState::ready, bool pending = true)
    {
        const QString folder = QStringLiteral("F%1").arg(++m_count);
        auto* session = new RecordingSession("R", SessionSource::voiceMemo, folder, clock.now());
        session->setState(state);
        session->setQualityPassPending(pending);
        QDir().mkpath(sessionsDirectory() + "/" + folder);
        QFile file(sessionsDirectory() + "/" + folder + "/microphone.m4a");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, folder + "/microphone.m4a", 10));
        context()->insert(session);
        context()->save();
        return session;
    }

    // Which recordings the last sweeps started (each start stores the
    // missing-key message); clears the marks for the next round.
    int startedSinceLastLook()
    {
        int started = 0;
        for (RecordingSession* s : sessions()) {
            if (s->processingError() == FinalPassRunner::noKeyMessage())
                ++started;
            s->setProcessingError(std::nullopt);
        }
        return started;
    }

    void online(bool satisfied)
    {
        report(satisfied);
        ManualClock::settle();
    }

    // Each case's failure of `folder`, on a fresh start of its tries, is
    // told as `trouble` in the case's sentence (not as the network), with
    // Retry now, no key button and a timed try planned.
    void expectToldWithTimedTries(const QString& folder, const QList<ToldCase>& cases, UserFacingError::Trouble trouble)
    {
        for (const ToldCase& c : cases) {
            SCOPED_TRACE(c.sentence.toStdString());
            OvikLanguageResolver::setChoice(c.language);
            scheduler.startOver(folder);
            const PassFailure failure = scheduler.passFailed(folder, PassFailure::of(c.error, c.stage));
            EXPECT_EQ(failure.trouble, trouble);
            EXPECT_EQ(failure.storedMessage, c.sentence);
            EXPECT_FALSE(failure.storedMessage.contains(QStringLiteral("offline")));
            EXPECT_TRUE(failure.offersRetry());
            EXPECT_FALSE(failure.offersKeys());
            EXPECT_TRUE(scheduler.hasPlannedTry(folder));
        }
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }

    PassRetryScheduler scheduler;
    std::function<void(bool)> report;
    int sweeps = 0;
    int m_count = 0;
};

} // namespace

TEST_F(SchedulerTest, LaunchTurnsInterruptedPassesIntoWaitingOnesAndStartsThem)
{
    RecordingSession* interrupted = waiting(SessionState::processing, false);
    RecordingSession* pending = waiting();
    RecordingSession* done = waiting(SessionState::ready, false);
    FinalPassRunner::inFlight().insert(waiting()->directoryName());  // its pass is running

    scheduler.start(container.get(), [] { return QStringLiteral("Jiwoo"); }, [] { return QList<QString>{"en"}; });
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(interrupted->state(), SessionState::ready);
    EXPECT_TRUE(interrupted->qualityPassPending());
    EXPECT_EQ(interrupted->processingError(), FinalPassRunner::noKeyMessage());
    EXPECT_EQ(pending->processingError(), FinalPassRunner::noKeyMessage());
    EXPECT_FALSE(done->processingError());
    EXPECT_EQ(startedSinceLastLook(), 2);
    ASSERT_TRUE(report);

    // A second start changes nothing, not even the store.
    auto other = ModelContainer::openInMemory();
    scheduler.start(other.get(), {}, {});
    online(true);  // back online right after the launch sweep: too soon
    EXPECT_EQ(sweeps, 1);
    scheduler.retryNow();
    EXPECT_EQ(startedSinceLastLook(), 2);
}

// With a relay, the launch's sweep waits for its first pull of the
// recordings (which may end their wait), or for the longest hold; the
// network's return waits with it, a press does not.
TEST_F(SchedulerTest, AHeldLaunchSweepRunsOnceReleasedOrAfterTheLongestHold)
{
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "held too long");
        PassRetryScheduler held;
        int heldSweeps = 0;
        QObject::connect(&held, &PassRetryScheduler::swept, [&] { ++heldSweeps; });
        held.setPathMonitorFactory([this](std::function<void(bool)> onUpdate) {
            report = std::move(onUpdate);
            return std::make_shared<int>(0);
        });
        RecordingSession* interrupted = waiting(SessionState::processing, false);
        RecordingSession* pending = waiting();
        held.holdLaunchSweep(60);
        held.start(container.get(), {}, {});
        EXPECT_TRUE(held.launchSweepHeld());
        EXPECT_EQ(heldSweeps, 0);
        EXPECT_EQ(interrupted->state(), SessionState::processing);
        EXPECT_EQ(startedSinceLastLook(), 0);
        online(false);
        clock.advance(40);
        online(true);  // the network's return waits for the launch's sweep
        EXPECT_EQ(heldSweeps, 0);
        EXPECT_EQ(startedSinceLastLook(), 0);
        if (released) {
            // The pull ended the wait of one of them.
            pending->setQualityPassPending(false);
            held.releaseLaunchSweep();
        } else {
            clock.advance(19);
            EXPECT_EQ(heldSweeps, 0);
            clock.advance(1);
        }
        EXPECT_FALSE(held.launchSweepHeld());
        EXPECT_EQ(heldSweeps, 1);
        EXPECT_EQ(interrupted->state(), SessionState::ready);
        EXPECT_TRUE(interrupted->qualityPassPending());
        EXPECT_EQ(startedSinceLastLook(), released ? 1 : 2);
        // Released once only; the cap's timer is gone.
        held.releaseLaunchSweep();
        clock.advance(120);
        EXPECT_EQ(heldSweeps, 1);
        context()->remove(interrupted);
        context()->remove(pending);
        context()->save();
    }
}

// A pull of the relay that fails (the relay down at launch) does not end
// the hold: the sweep waits for a pull that comes in or for the longest
// hold, and the trace says which it was, and only that.
TEST_F(SchedulerTest, AFailedPullHoldsTheLaunchSweepAndTheTraceSaysWhatEndedTheHold)
{
    const struct {
        const char* name;
        bool pullComesIn;
        const char* said;
        const char* notSaid;
    } cases[] = {
        {"a later pull comes in", true, "final pass: the relay's pull is in after 2 failed, the launch sweep runs",
         "no pull of the relay came in"},
        {"none comes in", false, "final pass: no pull of the relay came in within 60 s (2 failed), the launch sweep runs",
         "pull is in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassRetryScheduler held;
        int heldSweeps = 0;
        QObject::connect(&held, &PassRetryScheduler::swept, [&] { ++heldSweeps; });
        RecordingSession* pending = waiting();
        held.holdLaunchSweep(60);
        held.start(container.get(), {}, {});
        const qsizetype linesBefore = traceLines().size();
        held.launchPullFailed();
        clock.advance(30);
        held.launchPullFailed();
        EXPECT_TRUE(held.launchSweepHeld());
        EXPECT_EQ(heldSweeps, 0);
        EXPECT_EQ(startedSinceLastLook(), 0);
        if (c.pullComesIn) {
            clock.advance(10);
            held.releaseLaunchSweep();
        } else {
            clock.advance(29);
            EXPECT_TRUE(held.launchSweepHeld());
            clock.advance(1);
        }
        EXPECT_FALSE(held.launchSweepHeld());
        EXPECT_EQ(heldSweeps, 1);
        EXPECT_EQ(startedSinceLastLook(), 1);
        const QStringList said = traceLines().mid(linesBefore);
        EXPECT_EQ(said.filter("final pass: the relay's pull failed, the launch sweep waits for one that comes in").size(),
                  2);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.join('\n').toStdString();
        EXPECT_TRUE(said.filter(QString::fromUtf8(c.notSaid)).isEmpty()) << said.join('\n').toStdString();
        EXPECT_EQ(said.filter("the launch sweep runs").size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said.filter("first pull is in").isEmpty());
        EXPECT_TRUE(said.filter("took too long").isEmpty());
        // A failure after the hold says nothing.
        held.launchPullFailed();
        EXPECT_EQ(traceLines().mid(linesBefore).filter("the relay's pull failed").size(), 2);
        context()->remove(pending);
        context()->save();
    }
}

// A press runs the waiting passes while the launch's sweep is held.
TEST_F(SchedulerTest, RetryNowRunsWhileTheLaunchSweepIsHeld)
{
    waiting();
    scheduler.holdLaunchSweep(60);
    scheduler.start(container.get(), {}, {});
    EXPECT_EQ(startedSinceLastLook(), 0);
    scheduler.retryNow();
    EXPECT_EQ(startedSinceLastLook(), 1);
}

TEST_F(SchedulerTest, TheNetworkComingBackSweepsAtMostEveryThirtySecondsAndNeverDropsOne)
{
    waiting();
    scheduler.start(container.get(), {}, {});
    startedSinceLastLook();
    online(false);  // the watch's first report: offline at the start
    clock.advance(10);
    online(true);  // back 10 s after the launch sweep: remembered
    EXPECT_EQ(sweeps, 1);
    EXPECT_TRUE(scheduler.isOnline());
    EXPECT_TRUE(scheduler.hasRememberedSweep());
    online(true);  // still online: nothing new
    clock.advance(19);
    EXPECT_EQ(sweeps, 1);
    clock.advance(1);  // the 30 s are over
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(startedSinceLastLook(), 1);
    EXPECT_FALSE(scheduler.hasRememberedSweep());

    online(true);  // repeated updates while online
    clock.advance(60);
    EXPECT_EQ(sweeps, 2);

    online(false);
    EXPECT_FALSE(scheduler.isOnline());
    clock.advance(10);
    online(true);  // 70 s after the last sweep: at once
    EXPECT_EQ(sweeps, 3);
    EXPECT_EQ(startedSinceLastLook(), 1);
    EXPECT_EQ(scheduler.lastSweep(), clock.now());
}

// The watch's first report says how the network is at the start: not that
// it came back. Only a later return sweeps.
TEST_F(SchedulerTest, TheWatchsFirstReportIsNoReturnOfTheNetwork)
{
    waiting();
    scheduler.start(container.get(), {}, {});
    EXPECT_EQ(startedSinceLastLook(), 1);
    clock.advance(5);
    online(true);
    EXPECT_TRUE(scheduler.isOnline());
    EXPECT_FALSE(scheduler.hasRememberedSweep());
    clock.advance(120);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(startedSinceLastLook(), 0);
    EXPECT_FALSE(traceLines().contains("final pass: the network came back, waiting passes run again"));

    online(false);
    online(true);
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(startedSinceLastLook(), 1);
    EXPECT_TRUE(traceLines().contains("final pass: the network came back, waiting passes run again"));
}

// A recording deleted while its timed try waits takes the try (and its
// failure) with it.
TEST_F(SchedulerTest, ATimedTryOfADeletedRecordingIsDroppedWithIt)
{
    RecordingSession* deleted = waiting();
    RecordingSession* kept = waiting();
    const QString folder = deleted->directoryName();
    scheduler.start(container.get(), {}, {});
    QStringList started;
    scheduler.startPass = [&](RecordingSession* s, const QString&, const QList<QString>&) {
        started << s->directoryName();
        return true;
    };
    PassFailure failure;
    failure.trouble = UserFacingError::Trouble::busy;
    failure.service = QStringLiteral("Anthropic");
    scheduler.passFailed(folder, failure);
    scheduler.passFailed(kept->directoryName(), failure);
    ASSERT_TRUE(scheduler.hasPlannedTry(folder));

    context()->remove(deleted);
    context()->save();
    ManualClock::settle();
    EXPECT_FALSE(scheduler.hasPlannedTry(folder));
    EXPECT_FALSE(scheduler.failureOf(folder));
    EXPECT_TRUE(traceLines().contains("final pass: " + folder + " was deleted, its timed try is dropped"));
    EXPECT_TRUE(scheduler.hasPlannedTry(kept->directoryName()));
    clock.advance(120);
    EXPECT_EQ(started, QStringList{kept->directoryName()});
    EXPECT_TRUE(traceLines().filter("final pass: trying " + folder).isEmpty());
}

TEST_F(SchedulerTest, RetryNowRunsAtOnceAndPushesTheNextAutomaticSweep)
{
    waiting();
    waiting(SessionState::ready, false);
    scheduler.start(container.get(), {}, {});
    startedSinceLastLook();
    clock.advance(25);
    scheduler.retryNow();
    EXPECT_EQ(sweeps, 2);
    EXPECT_EQ(startedSinceLastLook(), 1);
    EXPECT_EQ(scheduler.lastSweep(), clock.now());

    online(false);
    clock.advance(10);
    online(true);  // back 10 s after the retry
    EXPECT_EQ(sweeps, 2);
    clock.advance(19);
    EXPECT_EQ(sweeps, 2);
    clock.advance(1);
    EXPECT_EQ(sweeps, 3);
}

TEST_F(SchedulerTest, BeforeStartNothingHappens)
{
    waiting();
    scheduler.retryNow();
    scheduler.sweep(true, true);
    scheduler.pathDidChange(true);
    ManualClock::settle();
    EXPECT_EQ(sweeps, 0);
    EXPECT_EQ(startedSinceLastLook(), 0);
}

// A folder with audio that never made it into the store (a crash before the
// save, a failed save) becomes a recording waiting for its pass.
TEST_F(SchedulerTest, LaunchAdoptsRecordingFoldersTheStoreNeverSaved)
{
    UserDefaults::standard().setString("transcriptionEngine", "localFree");
    setKeys(std::nullopt, std::nullopt);
    const QString orphan = "8E0F3A4C-0000-4000-8000-000000000001";
    const QString folder = sessionsDirectory() + "/" + orphan;
    QDir().mkpath(folder);
    ASSERT_TRUE(speechFile("the recording that was never saved", folder + "/microphone.m4a"));
    ASSERT_TRUE(speechFile("the other side", folder + "/systemAudio.m4a"));
    const QString tinyFolder = sessionsDirectory() + "/TINY";
    QDir().mkpath(tinyFolder);
    QFile tiny(tinyFolder + "/microphone.m4a");
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    tiny.write(QByteArray(100, 'x'));
    tiny.close();
    RecordingSession* known = waiting(SessionState::ready, false);

    scheduler.start(container.get(), {}, {});
    ASSERT_TRUE(waitUntil([&] { return sessions().size() == 2; }, 30000));
    RecordingSession* adopted = nullptr;
    for (RecordingSession* s : sessions())
        if (s != known)
            adopted = s;
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->directoryName(), orphan);
    EXPECT_EQ(adopted->source(), SessionSource::macMeeting);
    EXPECT_TRUE(adopted->title().startsWith("Recording "));
    const QDateTime born = QFileInfo(folder).birthTime().isValid() ? QFileInfo(folder).birthTime()
                                                                     : QFileInfo(folder).lastModified();
    EXPECT_EQ(adopted->title(), FinalPassRunner::recordingTitle(born));
    EXPECT_GT(adopted->duration(), 1.0);
    EXPECT_EQ(adopted->audioAssets().size(), 2);
    for (AudioAsset* asset : adopted->audioAssets())
        EXPECT_TRUE(asset->relativePath() == orphan + "/microphone.m4a"
                    || asset->relativePath() == orphan + "/systemAudio.m4a");
    EXPECT_TRUE(traceLines().contains("recording: adopted unsaved folder " + orphan));
    // The folder with no audio in its channel file is gone.
    EXPECT_FALSE(QDir(tinyFolder).exists());
    EXPECT_TRUE(traceLines().contains("recording: removed the channel files of TINY, they hold no audio"));
    // Its pass started at once (on the device, no summarizer) and ran; the
    // on-device transcription takes minutes on a busy two-core machine.
    ASSERT_TRUE(waitUntil([&] { return !adopted->qualityPassPending(); }, 240000));
    EXPECT_EQ(adopted->state(), SessionState::ready);
}

TEST_F(SchedulerTest, ATemporaryStoreAdoptsNothing)
{
    const QString folder = sessionsDirectory() + "/ORPHAN";
    QDir().mkpath(folder);
    ASSERT_TRUE(speechFile("hello there", folder + "/microphone.m4a"));
    auto memory = ModelContainer::openInMemory();
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(memory->mainContext(), "Me", {})), 0);
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 1);
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);  // now known
}

// A recording killed in its first seconds leaves channel files with a header
// and no audio: the launch removes them with a line in the trace, keeps any
// other file, and never touches a folder being recorded into right now.
TEST_F(SchedulerTest, LaunchRemovesChannelFilesThatHoldNoAudio)
{
    struct Case {
        QString folder;
        QStringList files;     // each 700 bytes of header-like data
        bool otherFile;        // a file that is not a channel file
        bool recordingNow;
        bool channelFilesGone;
        bool folderGone;
    };
    const QList<Case> cases{
        {"EARLY-BOTH", {"microphone.m4a", "systemAudio.m4a"}, false, false, true, true},
        {"EARLY-MIC", {"microphone.m4a"}, false, false, true, true},
        {"EARLY-OTHER", {"microphone.m4a"}, true, false, true, false},
        {"RECORDING-NOW", {"microphone.m4a", "systemAudio.m4a"}, false, true, false, false},
    };
    for (const Case& c : cases) {
        const QString folder = sessionsDirectory() + "/" + c.folder;
        QDir().mkpath(folder);
        for (const QString& name : c.files) {
            QFile file(folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(700, '\0'));
        }
        if (c.otherFile) {
            QFile other(folder + "/notes.txt");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("mine");
        }
        if (c.recordingNow)
            FinalPassRunner::recordedThisRun().insert(c.folder);
    }

    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
    EXPECT_TRUE(sessions().isEmpty());
    for (const Case& c : cases) {
        const QString folder = sessionsDirectory() + "/" + c.folder;
        SCOPED_TRACE(c.folder.toStdString());
        for (const QString& name : c.files)
            EXPECT_EQ(QFile::exists(folder + "/" + name), !c.channelFilesGone);
        EXPECT_EQ(QDir(folder).exists(), !c.folderGone);
        if (c.otherFile) {
            EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
        }
        EXPECT_EQ(traceLines().filter(QRegularExpression("^recording: removed the channel files of " + c.folder
                                                         + ", they hold no audio"))
                      .size(),
                  c.channelFilesGone ? 1 : 0);
    }
    FinalPassRunner::recordedThisRun().remove("RECORDING-NOW");
}

// A pass that met a busy or failing service is tried again by itself after
// 2, 10 and 30 minutes, and then no more; each failure's sentence says when
// the next try comes, or that the tries stopped. A retry the user asks for
// starts the tries over; any other trouble ends them.
TEST_F(SchedulerTest, ABusyServiceIsTriedAgainAfterTwoTenAndThirtyMinutesThenNoMore)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    QStringList started;
    scheduler.startPass = [&](RecordingSession* s, const QString&, const QList<QString>&) {
        started << s->directoryName();
        return true;
    };
    const auto failed = [&](UserFacingError::Trouble trouble = UserFacingError::Trouble::busy) {
        PassFailure failure;
        failure.trouble = trouble;
        failure.service = QStringLiteral("OpenAI");
        return scheduler.passFailed(folder, failure);
    };
    const QString lead = QStringLiteral("The transcript couldn't be made — the audio is kept. ");

    struct Step {
        double wait;        // seconds until the automatic try
        const char* nextAt;  // when the one after it comes, as the sentence says; null: the tries stopped
    };
    const Step steps[] = {{120, "2:17 PM"}, {600, "2:47 PM"}, {1800, nullptr}};
    PassFailure failure = failed();
    ASSERT_TRUE(failure.nextTry);
    EXPECT_EQ(*failure.nextTry, clock.now().addSecs(120));
    EXPECT_EQ(failure.storedMessage, lead + "The OpenAI service is busy or failing right now. OVIK tries again by "
                                            "itself at 2:07 PM — or press Retry now.");
    EXPECT_EQ(scheduler.failureOf(folder)->storedMessage, failure.storedMessage);
    for (qsizetype i = 0; i < qsizetype(std::size(steps)); ++i) {
        SCOPED_TRACE(i);
        clock.advance(steps[i].wait - 1);
        EXPECT_EQ(started.size(), i);
        clock.advance(1);
        EXPECT_EQ(started, QStringList(i + 1, folder));
        EXPECT_EQ(scheduler.automaticTries(folder), i + 1);
        failure = failed();
        EXPECT_EQ(failure.nextTry.has_value(), steps[i].nextAt != nullptr);
        EXPECT_EQ(failure.stoppedTrying, steps[i].nextAt == nullptr);
        if (steps[i].nextAt) {
            EXPECT_TRUE(failure.storedMessage.contains(QStringLiteral("at ") + steps[i].nextAt)) << failure.storedMessage.toStdString();
        }
    }
    EXPECT_EQ(failure.storedMessage, lead + "The OpenAI service kept being busy or failing, so OVIK stopped trying by "
                                            "itself. Press Retry now in a while.");
    EXPECT_TRUE(traceLines().contains("final pass: trying " + folder + " again by itself (3 of 3)"));
    clock.advance(6 * 3600);
    EXPECT_EQ(started.size(), 3);
    EXPECT_FALSE(scheduler.hasPlannedTry(folder));

    // Retried by hand: the tries start over.
    scheduler.startOver(folder);
    failure = failed();
    EXPECT_EQ(*failure.nextTry, clock.now().addSecs(120));
    clock.advance(120);
    EXPECT_EQ(started.size(), 4);
    failure = failed();
    EXPECT_EQ(*failure.nextTry, clock.now().addSecs(600));
    // So do the keys saved in Settings (retryNow), which starts it at once.
    scheduler.retryNow();
    EXPECT_EQ(started.size(), 5);
    EXPECT_FALSE(scheduler.hasPlannedTry(folder));
    failure = failed();
    EXPECT_EQ(*failure.nextTry, clock.now().addSecs(120));

    // Any other trouble ends the automatic tries; a pass that goes through
    // forgets the failure.
    failure = failed(UserFacingError::Trouble::other);
    EXPECT_FALSE(failure.nextTry);
    EXPECT_FALSE(failure.stoppedTrying);
    EXPECT_FALSE(scheduler.hasPlannedTry(folder));
    clock.advance(3600);
    EXPECT_EQ(started.size(), 5);
    scheduler.passEnded(folder);
    EXPECT_FALSE(scheduler.failureOf(folder));
}

// A pass not made because of its kept key (the transcriber's refusal comes
// back inside the pipeline's error) is told as a key problem with the key
// button, in the interface language: no automatic try, no network text.
TEST_F(SchedulerTest, AKeyNotSentIsToldAsAKeyProblemAndNeverTriedByItself)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    int started = 0;
    scheduler.startPass = [&](RecordingSession*, const QString&, const QList<QString>&) {
        ++started;
        return true;
    };
    const KeyRuleError notSent(ApiKeyRule::check(QStringLiteral("sk-ant-api03-x"), ApiKeyKind::openAI));
    const PipelineError wrapped(notSent.message());
    const QList<ToldCase> cases = {
        {std::make_exception_ptr(wrapped), PassFailure::Stage::transcript, OvikLanguageChoice::english,
         QStringLiteral("The transcript couldn't be made — the audio is kept. The key kept as the OpenAI key is an "
                        "Anthropic key (sk-ant-…), so nothing was sent to OpenAI. Put the OpenAI key in Settings › API "
                        "Keys — saving a new key tries again right away.")},
        {std::make_exception_ptr(wrapped), PassFailure::Stage::transcript, OvikLanguageChoice::korean,
         QString::fromUtf8("전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 키로 저장된 게 Anthropic 키(sk-ant-…)라서 "
                           "OpenAI에 보내지 않았어요. 설정 › API 키에 OpenAI 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 "
                           "시도해요.")},
        {std::make_exception_ptr(KeyRuleError(ApiKeyRule::check(QStringLiteral("sk-proj-x"), ApiKeyKind::anthropic))),
         PassFailure::Stage::notes, OvikLanguageChoice::english,
         QStringLiteral("The transcript is done and saved, but the notes couldn't be made. The key kept as the "
                        "Anthropic key is an OpenAI key (sk-…), so nothing was sent to Anthropic. Put the Anthropic key "
                        "in Settings › API Keys — saving a new key tries again right away.")},
    };
    for (const ToldCase& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        OvikLanguageResolver::setChoice(c.language);
        const PassFailure failure = scheduler.passFailed(folder, PassFailure::of(c.error, c.stage));
        EXPECT_EQ(failure.trouble, UserFacingError::Trouble::keyRefused);
        EXPECT_EQ(failure.storedMessage, c.sentence);
        EXPECT_TRUE(failure.offersKeys());
        EXPECT_FALSE(failure.offersRetry());
        EXPECT_FALSE(failure.nextTry);
        EXPECT_FALSE(scheduler.hasPlannedTry(folder));
    }
    clock.advance(6 * 3600);
    online(false);
    online(true);
    EXPECT_EQ(started, 0) << "tried again though the key has not changed";
    OvikLanguageResolver::resetForTesting();
}

// A new key saved while the pass ran (its own retry found the pass running):
// the refusal that comes back is the old key's, so the pass runs again at
// once with the new key, as a saved key does when nothing runs. The same
// key kept, or none, waits for the user as before.
TEST_F(SchedulerTest, ARefusalOfAKeyReplacedWhileThePassRanRunsThePassAgainWithTheNewKey)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    QStringList started;
    scheduler.startPass = [&](RecordingSession* s, const QString&, const QList<QString>&) {
        started << s->directoryName();
        return true;
    };
    const OpenAITranscriptionError refused =
        OpenAITranscriptionError::apiError(401, QStringLiteral("Incorrect API key provided: sk-proj***-old"));
    const RefusedKeys::SentKeys sent{QStringLiteral("sk-proj-old"), std::nullopt};
    installSecretBackend(std::make_shared<MemorySecretBackend>());
    const auto restore = qScopeGuard([] { installSecretBackend(nullptr); });
    const struct {
        const char* name;
        std::optional<QString> keptNow;
        int runs;
    } cases[] = {
        {"the same key", QStringLiteral("sk-proj-old"), 0},
        {"no key now", std::nullopt, 0},
        {"a new key", QStringLiteral("sk-proj-new"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        KeychainStore::remove(ApiKeyKind::openAI, AccountStore::currentAccountId());
        if (c.keptNow)
            KeychainStore::save(*c.keptNow, ApiKeyKind::openAI, AccountStore::currentAccountId());
        const PassFailure failure = scheduler.passFailed(
            folder, PassFailure::of(std::make_exception_ptr(PipelineError(refused.message())), PassFailure::Stage::transcript),
            sent);
        EXPECT_EQ(failure.trouble, UserFacingError::Trouble::keyRefused);
        if (c.runs > 0) {
            EXPECT_TRUE(waitUntil([&] { return started.size() == c.runs; }, 5000));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(started, QStringList(c.runs, folder));
    }
    RefusedKeys::forgetAll();
}

// Nothing listening at the service's address (curl's exit 7 inside the
// pipeline's error, the session's refused connection inside a summarizer's)
// while the way there works: told as the service not answering, with the
// timed tries and no word of the network; a timed try comes after each wait.
// Where the watch knows the network is down, it is the network.
TEST_F(SchedulerTest, ARefusedConnectionIsToldAsTheServiceNotAnsweringWithItsTimedTries)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    online(true);
    online(true);
    int started = 0;
    scheduler.startPass = [&](RecordingSession*, const QString&, const QList<QString>&) {
        ++started;
        return true;
    };
    const PipelineError curl(QStringLiteral("Transcription failed on every channel: Network error contacting OpenAI: "
                                            "curl exit 7"));
    const ClaudeSummarizerError refused = ClaudeSummarizerError::transport(
        std::make_exception_ptr(UrlError(UrlError::cannotConnectToHost, QStringLiteral("Connection refused"))));
    const QList<ToldCase> cases = {
        {std::make_exception_ptr(curl), PassFailure::Stage::transcript, OvikLanguageChoice::english,
         QStringLiteral("The transcript couldn't be made — the audio is kept. The OpenAI service isn't answering. OVIK "
                        "tries again by itself at 2:07 PM — or press Retry now.")},
        {std::make_exception_ptr(curl), PassFailure::Stage::transcript, OvikLanguageChoice::korean,
         QString::fromUtf8("전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI 서버가 응답하지 않아요. 오후 2:07에 "
                           "자동으로 다시 시도해요 — 지금 바로 시켜도 돼요.")},
        {std::make_exception_ptr(refused), PassFailure::Stage::notes, OvikLanguageChoice::english,
         QStringLiteral("The transcript is done and saved, but the notes couldn't be made. The Anthropic service isn't "
                        "answering. OVIK tries again by itself at 2:07 PM — or press Retry now.")},
    };
    expectToldWithTimedTries(folder, cases, UserFacingError::Trouble::notAnswering);
    // The timed tries come, then stop, as for a busy service.
    PassFailure failure;
    for (const double wait : {120.0, 600.0, 1800.0}) {
        const int before = started;
        clock.advance(wait);
        EXPECT_EQ(started, before + 1);
        failure = scheduler.passFailed(folder, PassFailure::of(std::make_exception_ptr(curl), PassFailure::Stage::transcript));
    }
    EXPECT_EQ(started, 3);
    EXPECT_TRUE(failure.stoppedTrying);
    EXPECT_EQ(failure.storedMessage, QStringLiteral("The transcript couldn't be made — the audio is kept. The OpenAI "
                                                    "service isn't answering. OVIK stopped trying by itself. Press Retry "
                                                    "now in a while."));
    EXPECT_FALSE(failure.storedMessage.contains(QStringLiteral("offline")));

    // The watch says the network is down: the refusal is the network's.
    online(false);
    scheduler.startOver(folder);
    failure = scheduler.passFailed(folder, PassFailure::of(std::make_exception_ptr(curl), PassFailure::Stage::transcript));
    EXPECT_EQ(failure.trouble, UserFacingError::Trouble::offline);
    EXPECT_TRUE(failure.storedMessage.contains(QStringLiteral("the computer is offline"))) << failure.storedMessage.toStdString();
    OvikLanguageResolver::resetForTesting();
}

// The sentence names a key the service asked first refused (or could not
// be sent): the page offers the key button for that service's key, whatever
// the one asked instead did; a busy one asked instead still offers Retry now.
// A reply that broke off after the service took the request: the page says
// the connection was cut during the reply (not that the computer is
// offline), and the timed tries stay; with the watch saying the network is
// down, it is the network's.
TEST_F(SchedulerTest, AReplyCutShortIsToldAsACutConnectionWithItsTimedTries)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    online(true);
    online(true);
    scheduler.startPass = [](RecordingSession*, const QString&, const QList<QString>&) { return true; };
    const PipelineError cut(QStringLiteral("Transcription failed on every channel: Network error contacting OpenAI: "
                                           "the connection closed after 12 of 480 bytes of the reply"));
    const ClaudeSummarizerError lost = ClaudeSummarizerError::transport(std::make_exception_ptr(
        UrlError(UrlError::networkConnectionLost, QStringLiteral("Remote host closed"))));
    const QList<ToldCase> cases = {
        {std::make_exception_ptr(cut), PassFailure::Stage::transcript, OvikLanguageChoice::english,
         QStringLiteral("The transcript couldn't be made — the audio is kept. The connection to OpenAI was cut while "
                        "its reply was coming in. OVIK tries again by itself at 2:07 PM — or press Retry now.")},
        {std::make_exception_ptr(cut), PassFailure::Stage::transcript, OvikLanguageChoice::korean,
         QString::fromUtf8("전사를 못 했어요 — 녹음 파일은 그대로 있어요. OpenAI의 응답을 받는 중에 연결이 끊겼어요. "
                           "오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요.")},
        {std::make_exception_ptr(lost), PassFailure::Stage::notes, OvikLanguageChoice::english,
         QStringLiteral("The transcript is done and saved, but the notes couldn't be made. The connection to Anthropic "
                        "was cut while its reply was coming in. OVIK tries again by itself at 2:07 PM — or press "
                        "Retry now.")},
    };
    expectToldWithTimedTries(folder, cases, UserFacingError::Trouble::cutOff);
    online(false);
    scheduler.startOver(folder);
    const PassFailure failure =
        scheduler.passFailed(folder, PassFailure::of(std::make_exception_ptr(cut), PassFailure::Stage::transcript));
    EXPECT_EQ(failure.trouble, UserFacingError::Trouble::offline);
    EXPECT_TRUE(scheduler.hasPlannedTry(folder));
    OvikLanguageResolver::resetForTesting();
}

TEST_F(SchedulerTest, AKeyRefusedByTheServiceAskedFirstGetsItsKeyButton)
{
    const ClaudeSummarizerError refused =
        ClaudeSummarizerError::api(401, QStringLiteral("{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key\"}"));
    const ClaudeSummarizerError overloaded = ClaudeSummarizerError::api(529, QStringLiteral("Overloaded"));
    const KeyRuleError unsendable(ApiKeyRule::check(QStringLiteral("sk-proj-x"), ApiKeyKind::anthropic));
    const OpenAISummarizerError busy = OpenAISummarizerError::api(429, QStringLiteral("Rate limit reached"));
    const OpenAISummarizerError openAIRefused = OpenAISummarizerError::api(401, QStringLiteral("Incorrect API key provided"));
    const struct {
        const char* name;
        PassFailure failure;
        QString keyService;
        bool retry;
    } cases[] = {
        {"refused, then busy", bothFailed(refused, busy), "Anthropic", true},
        {"not sent, then busy", bothFailed(unsendable, busy), "Anthropic", true},
        {"busy, then refused", bothFailed(overloaded, openAIRefused), "OpenAI", false},
        {"both busy", bothFailed(overloaded, busy), "", true},
        {"refused alone", PassFailure::of(std::make_exception_ptr(refused), PassFailure::Stage::notes), "Anthropic",
         false},
        {"busy alone", PassFailure::of(std::make_exception_ptr(busy), PassFailure::Stage::notes), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failure.keyService(), c.keyService);
        EXPECT_EQ(c.failure.offersKeys(), !c.keyService.isEmpty());
        EXPECT_EQ(c.failure.offersRetry(), c.retry);
        if (!c.keyService.isEmpty()) {
            EXPECT_TRUE(c.failure.message().contains(c.keyService)) << c.failure.message().toStdString();
        }
    }
}

// Anthropic refused a key for an earlier recording; this recording's pass
// sent that key and Anthropic answered it busy, OpenAI failing: the key is
// no longer kept from the timed tries, which go on, and what each service
// met in this pass is told. A key refused in this pass stays refused, and
// the timed tries go on for the failing service asked instead.
TEST_F(SchedulerTest, AKeyAnsweredBusyIsNoLongerTakenAsRefusedAndTheTimedTriesGoOnForTheFailingService)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    int started = 0;
    scheduler.startPass = [&](RecordingSession*, const QString&, const QList<QString>&) {
        ++started;
        return true;
    };
    const QString anthropicKey = QStringLiteral("sk-ant-api03-kept");
    const RefusedKeys::SentKeys sent{QStringLiteral("sk-proj-kept"), anthropicKey};
    const ClaudeSummarizerError overloaded = ClaudeSummarizerError::api(529, QStringLiteral("Overloaded"));
    const ClaudeSummarizerError refused =
        ClaudeSummarizerError::api(401, QStringLiteral("{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key\"}"));
    const OpenAISummarizerError failing = OpenAISummarizerError::api(500, QStringLiteral("The server had an error"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

    RefusedKeys::remember(QStringLiteral("Anthropic"), anthropicKey);
    PassFailure failure = scheduler.passFailed(folder, bothFailed(overloaded, failing), sent);
    EXPECT_FALSE(RefusedKeys::isRefused(QStringLiteral("Anthropic"), anthropicKey));
    EXPECT_EQ(failure.storedMessage,
              "The transcript is done and saved, but the notes couldn't be made. The Anthropic service is busy or "
              "failing right now. The OpenAI service, asked instead, is busy or failing too. OVIK tries again by "
              "itself at 2:07 PM — or press Retry now.");
    EXPECT_TRUE(scheduler.hasPlannedTry(folder));

    // Refused in this pass: kept from the timed tries, named with its key
    // button, and OpenAI's failure is told and waited for.
    failure = scheduler.passFailed(folder, bothFailed(refused, failing), sent);
    EXPECT_TRUE(RefusedKeys::isRefused(QStringLiteral("Anthropic"), anthropicKey));
    EXPECT_EQ(failure.trouble, UserFacingError::Trouble::busy);
    EXPECT_EQ(failure.keyService(), QStringLiteral("Anthropic"));
    EXPECT_TRUE(failure.offersRetry());
    EXPECT_TRUE(failure.storedMessage.contains(QStringLiteral("Anthropic refused the API key.")))
        << failure.storedMessage.toStdString();
    EXPECT_TRUE(failure.storedMessage.contains(QStringLiteral("The OpenAI service, asked instead, is busy or failing")))
        << failure.storedMessage.toStdString();
    ASSERT_TRUE(scheduler.hasPlannedTry(folder));
    clock.advance(600);
    EXPECT_EQ(started, 1);
    RefusedKeys::forgetAll();
    OvikLanguageResolver::resetForTesting();
}

// The notes service asked first and the one asked instead both failed: the
// sentence names both, each by what happened to it, and the one asked
// instead decides what comes next (the timed tries, its key). Notes the
// second one made after the first refused its key, or could not be sent
// its key, are told quietly, naming that key; a busy first service behind
// notes that came is nothing to tell.
TEST_F(SchedulerTest, BothNotesServicesAreNamedWhenBothFailAndARefusedKeyBehindTheNotesIsTold)
{
    RecordingSession* session = waiting();
    const QString folder = session->directoryName();
    scheduler.start(container.get(), {}, {});
    scheduler.startPass = [](RecordingSession*, const QString&, const QList<QString>&) { return true; };
    const ClaudeSummarizerError overloaded = ClaudeSummarizerError::api(529, QStringLiteral("Overloaded"));
    const OpenAISummarizerError failing = OpenAISummarizerError::api(500, QStringLiteral("The server had an error"));
    const OpenAISummarizerError openAIRefused = OpenAISummarizerError::api(401, QStringLiteral("Incorrect API key provided"));
    const ClaudeSummarizerError unreached = ClaudeSummarizerError::transport(
        std::make_exception_ptr(UrlError(UrlError::cannotConnectToHost, QStringLiteral("Connection refused"))));
    const QString lead = QStringLiteral("The transcript is done and saved, but the notes couldn't be made. ");
    const QString leadKo = QString::fromUtf8("전사는 끝나서 저장했지만 노트는 못 만들었어요. ");
    struct Case {
        PassFailure failure;
        QString english, korean;
        bool keys, retry;
    };
    const Case cases[] = {
        {bothFailed(overloaded, failing),
         lead + "The Anthropic service is busy or failing right now. The OpenAI service, asked instead, is busy or "
                "failing too. OVIK tries again by itself at 2:07 PM — or press Retry now.",
         leadKo + QString::fromUtf8("Anthropic 서버가 지금 바쁘거나 오류를 냈어요. 대신 물어본 OpenAI 서버도 바쁘거나 오류를 "
                                    "냈어요. 오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
         false, true},
        {bothFailed(overloaded, openAIRefused),
         lead + "The Anthropic service is busy or failing right now. OpenAI, asked instead, refused its API key. Check "
                "the OpenAI key in Settings › API Keys — saving a new key tries again right away.",
         leadKo + QString::fromUtf8("Anthropic 서버가 지금 바쁘거나 오류를 냈어요. 대신 물어본 OpenAI는 API 키를 거절했어요. "
                                    "설정 › API 키에서 OpenAI 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."),
         true, false},
        {bothFailed(unreached, failing),
         lead + "The Anthropic service isn't answering. The OpenAI service, asked instead, is busy or failing right "
                "now. OVIK tries again by itself at 2:07 PM — or press Retry now.",
         leadKo + QString::fromUtf8("Anthropic 서버가 응답하지 않아요. 대신 물어본 OpenAI 서버는 지금 바쁘거나 오류를 "
                                    "냈어요. 오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        scheduler.startOver(folder);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        const PassFailure failure = scheduler.passFailed(folder, c.failure);
        EXPECT_EQ(failure.storedMessage, c.english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(failure.message(), c.korean);
        EXPECT_EQ(failure.offersKeys(), c.keys);
        EXPECT_EQ(failure.offersRetry(), c.retry);
        EXPECT_EQ(failure.service, QStringLiteral("OpenAI"));
        EXPECT_TRUE(failure.detail.contains(QStringLiteral("Anthropic summarization failed"))
                    || failure.detail.contains(QStringLiteral("Network error contacting Anthropic")))
            << failure.detail.toStdString();
        EXPECT_TRUE(failure.detail.contains(QStringLiteral("OpenAI summarization failed"))) << failure.detail.toStdString();
    }

    // Notes made by OpenAI after Anthropic's key was refused or not sent.
    const ClaudeSummarizerError anthropicRefused =
        ClaudeSummarizerError::api(401, QStringLiteral("{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key\"}"));
    const KeyRuleError unsendable(ApiKeyRule::check(QStringLiteral("sk-proj-x"), ApiKeyKind::anthropic));
    struct Notice {
        std::exception_ptr first;
        QString english, korean;
    };
    const Notice notices[] = {
        {std::make_exception_ptr(anthropicRefused),
         "Anthropic refused the API key, so these notes were made by OpenAI. Check the Anthropic key in Settings › API "
         "Keys.",
         QString::fromUtf8("Anthropic이 API 키를 거절해서 이 노트는 OpenAI가 만들었어요. 설정 › API 키에서 Anthropic 키를 "
                           "확인해 주세요.")},
        {std::make_exception_ptr(unsendable),
         "The key kept as the Anthropic key is an OpenAI key (sk-…), so nothing was sent to Anthropic. These notes were "
         "made by OpenAI instead. Put the Anthropic key in Settings › API Keys.",
         QString::fromUtf8("Anthropic 키로 저장된 게 OpenAI 키(sk-…)라서 Anthropic에 보내지 않았어요. 이 노트는 대신 "
                           "OpenAI가 만들었어요. 설정 › API 키에 Anthropic 키를 넣어 주세요.")},
        {std::make_exception_ptr(overloaded), QString(), QString()},
    };
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.english.toStdString());
        scheduler.passEnded(folder);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(PassFailure::of(n.first, PassFailure::Stage::notes).notesMadeInstead(), n.english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        const PassFailure first = PassFailure::of(n.first, PassFailure::Stage::notes);
        EXPECT_EQ(first.notesMadeInstead(), n.korean);
        scheduler.notesMadeInstead(folder, first);
        EXPECT_EQ(scheduler.noticeOf(folder).has_value(), !n.english.isEmpty());
    }
    // The next pass that ends or fails takes the notice away.
    scheduler.notesMadeInstead(folder, PassFailure::of(std::make_exception_ptr(anthropicRefused), PassFailure::Stage::notes));
    ASSERT_TRUE(scheduler.noticeOf(folder));
    scheduler.passFailed(folder, PassFailure::of(std::make_exception_ptr(failing), PassFailure::Stage::notes));
    EXPECT_FALSE(scheduler.noticeOf(folder));
    scheduler.notesMadeInstead(folder, PassFailure::of(std::make_exception_ptr(anthropicRefused), PassFailure::Stage::notes));
    scheduler.passEnded(folder);
    EXPECT_FALSE(scheduler.noticeOf(folder));
    OvikLanguageResolver::resetForTesting();
}

TEST_F(SchedulerTest, TheWaitsBeforeTheAutomaticTriesAreASetting)
{
    struct Case {
        std::optional<QString> setting;
        QList<double> delays;
    };
    const QList<double> standard{120, 600, 1800};
    const Case cases[] = {
        {std::nullopt, standard},         {QStringLiteral("5, 10"), {5, 10}}, {QStringLiteral("1.5"), {1.5}},
        {QStringLiteral("5,soon"), standard}, {QStringLiteral("0"), standard},  {QStringLiteral(""), standard},
    };
    for (const Case& c : cases) {
        if (c.setting)
            UserDefaults::standard().setString("passRetryDelays", *c.setting);
        else
            UserDefaults::standard().remove("passRetryDelays");
        EXPECT_EQ(PassRetryScheduler::retryDelays(), c.delays) << c.setting.value_or("(none)").toStdString();
    }

    // Written by hand into the settings file, with or without quotes (as
    // the README shows it); a value that cannot be used is said in the
    // trace.
    struct Line {
        const char* line;
        QList<double> delays;
        bool ignored;
    };
    const Line lines[] = {
        {"passRetryDelays=20,40,60", {20, 40, 60}, false},
        {"passRetryDelays=\"20,40,60\"", {20, 40, 60}, false},
        {"passRetryDelays=20, 40", {20, 40}, false},
        {"passRetryDelays=20,soon", standard, true},
    };
    for (const Line& l : lines) {
        QFile file(UserDefaults::standardFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[General]\n") + l.line + "\n");
        file.close();
        const auto told = [this] {
            return traceLines().filter(QRegularExpression("^final pass: the setting passRetryDelays .* is ignored")).size();
        };
        const qsizetype before = told();
        EXPECT_EQ(PassRetryScheduler::retryDelays(), l.delays) << l.line;
        EXPECT_EQ(told() > before, l.ignored) << l.line;
    }
    EXPECT_TRUE(traceLines().contains("final pass: the setting passRetryDelays \"20,soon\" is ignored: it is not "
                                      "positive seconds separated by commas; the waits are 120, 600 and 1800 seconds"));
}

// An unreachable service on a machine that stays online (a blocked host, a
// proxy, a timed-out request) never looks like the network coming back: it
// is tried again at the same set times as a busy one, and the sentence says
// when. The connection's return is promised only where the network is
// watched; once the timed tries are used up, only that (or the user) brings
// another.
TEST_F(SchedulerTest, AnUnreachableServiceIsTriedAgainAtSetTimesWithOrWithoutANetworkWatch)
{
    const QString lead = QStringLiteral("The transcript couldn't be made — the audio is kept. ");
    const QString leadKo = QStringLiteral("전사를 못 했어요 — 녹음 파일은 그대로 있어요. ");
    const QString what = QStringLiteral("OVIK couldn't reach OpenAI — the computer is offline or the network is blocked. ");
    const QString whatKo = QStringLiteral("인터넷에 연결되지 않았거나 네트워크가 막혀서 OpenAI에 닿지 못했어요. ");
    struct Case {
        bool watched;
        QString first, firstKo;      // after the first failure (next try at 2:07 PM)
        QString stopped, stoppedKo;  // once the timed tries are used up
    };
    const Case cases[] = {
        {true, what + "It tries again by itself at 2:07 PM, or as soon as the connection comes back — or press Retry now.",
         whatKo + "오후 2:07에, 또는 연결이 돌아오는 대로 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요.",
         "OVIK still couldn't reach OpenAI — the computer is offline or the network is blocked — so it stopped trying at "
         "set times. It tries again when the connection comes back — or press Retry now once you're back online.",
         "인터넷에 연결되지 않았거나 네트워크가 막혀서 OpenAI에 계속 닿지 못해 시간을 두고 다시 시도하는 건 멈췄어요. "
         "연결이 돌아오면 자동으로 다시 시도해요 — 다시 연결되면 '지금 다시 시도'를 눌러도 돼요."},
        {false, what + "It tries again by itself at 2:07 PM — or press Retry now.",
         whatKo + "오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요.",
         "OVIK still couldn't reach OpenAI — the computer is offline or the network is blocked — so it stopped trying by "
         "itself. Press Retry now once you're back online.",
         "인터넷에 연결되지 않았거나 네트워크가 막혀서 OpenAI에 계속 닿지 못해 자동으로 다시 시도하는 건 멈췄어요. 다시 "
         "연결되면 '지금 다시 시도'를 눌러 주세요."},
    };
    // Each case starts at 2:05 PM, a day after the one before.
    const QDateTime begin = clock.now();
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watched ? "watched" : "not watched");
        clock.advance(double(clock.now().secsTo(begin.addDays(day++))));
        RecordingSession* session = waiting();
        const QString folder = session->directoryName();
        PassRetryScheduler own;
        // Nothing when the network cannot be watched, as the system's
        // factory answers without a backend.
        own.setPathMonitorFactory([&](std::function<void(bool)> onUpdate) -> std::shared_ptr<void> {
            report = std::move(onUpdate);
            return c.watched ? std::make_shared<int>(0) : nullptr;
        });
        own.start(container.get(), {}, {});
        EXPECT_EQ(own.watchesTheNetwork(), c.watched);
        EXPECT_TRUE(traceLines().contains(c.watched ? "final pass: the network is watched, failed passes are tried again "
                                                      "when it returns and at set times"
                                                    : "final pass: no network watch, failed passes are tried again at set "
                                                      "times only"));
        QStringList started;
        own.startPass = [&](RecordingSession* s, const QString&, const QList<QString>&) {
            started << s->directoryName();
            return true;
        };
        const auto failed = [&] {
            PassFailure failure;
            failure.trouble = UserFacingError::Trouble::offline;
            failure.service = QStringLiteral("OpenAI");
            return own.passFailed(folder, failure);
        };
        PassFailure failure = failed();
        ASSERT_TRUE(failure.nextTry);
        EXPECT_EQ(*failure.nextTry, clock.now().addSecs(120));
        EXPECT_EQ(failure.networkWatched, c.watched);
        EXPECT_EQ(failure.storedMessage, lead + c.first);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(failure.message(), leadKo + c.firstKo);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);

        // The network never drops, yet the tries come, after 2, 10 and 30
        // minutes.
        for (const double wait : {120.0, 600.0, 1800.0}) {
            const qsizetype before = started.size();
            clock.advance(wait - 1);
            EXPECT_EQ(started.size(), before);
            clock.advance(1);
            EXPECT_EQ(started.size(), before + 1);
            failure = failed();
        }
        EXPECT_EQ(started, QStringList(3, folder));
        EXPECT_FALSE(failure.nextTry);
        EXPECT_TRUE(failure.stoppedTrying);
        EXPECT_EQ(failure.storedMessage, lead + c.stopped);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(failure.message(), leadKo + c.stoppedKo);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        clock.advance(6 * 3600);
        EXPECT_EQ(started.size(), 3);
        EXPECT_FALSE(own.hasPlannedTry(folder));
    }
}

// A store that cannot be read for a moment (by the notice of a change, by
// Retry now, at the time of a timed try) takes neither the failure nor the
// timed try of a recording whose service was busy: once it reads again, the
// try reaches the service.
TEST_F(SchedulerTest, AStoreThatCannotBeReadKeepsTheFailuresAndTheTimedTries)
{
    setKeys(QString("sk-test"), std::nullopt);
    FakeHttpServer openAI;
    ASSERT_TRUE(openAI.listen());
    UserDefaults::standard().setString("openAIHost", openAI.baseUrl());
    openAI.on("POST", "/v1/audio/transcriptions", HttpReply::json("{}", 503));
    const auto transcriptions = [&] {
        int count = 0;
        for (const HttpRequest& request : openAI.requests())
            count += request.path == QLatin1String("/v1/audio/transcriptions") ? 1 : 0;
        return count;
    };
    FinalPassRunner::outlets().notifyProcessingFailed = [](const QString&, const QString&, const QString&) {};
    PassRetryScheduler::setSharedForTesting(&scheduler);
    const auto unshare = qScopeGuard([] { PassRetryScheduler::setSharedForTesting(nullptr); });
    scheduler.start(container.get(), {}, {});
    // The recordings' table moved aside under the open store and back.
    const auto readable = [&](bool yes) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
        const char* sql = yes ? "ALTER TABLE RecordingSession_aside RENAME TO RecordingSession"
                              : "ALTER TABLE RecordingSession RENAME TO RecordingSession_aside";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // The pass reached the service `requests` times in all and failed again.
    const auto passFailedAt = [&](const QString& folder, int requests) {
        return waitUntil([&] {
            return transcriptions() >= requests && FinalPassRunner::inFlight().isEmpty()
                   && scheduler.hasPlannedTry(folder);
        }, 30000);
    };

    struct Case {
        const char* read;
        std::function<void(RecordingSession* other)> whileUnreadable;
        double tryIn;  // seconds from now until the timed try reaches the service
    };
    const Case cases[] = {
        {"a change of another recording is noticed",
         [&](RecordingSession* other) {
             other->setTitle(QStringLiteral("Renamed"));
             context()->save();
             readable(false);
             ManualClock::settle();
         },
         120},
        {"Retry now",
         [&](RecordingSession*) {
             readable(false);
             scheduler.retryNow();
         },
         120},
        {"the timed try's own time",
         [&](RecordingSession*) {
             readable(false);
             clock.advance(120);
         },
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        RecordingSession* session = waiting();
        RecordingSession* other = waiting(SessionState::ready, false);
        const QString folder = session->directoryName();
        const int before = transcriptions();
        ASSERT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}));
        ASSERT_TRUE(passFailedAt(folder, before + 1));
        const int sent = transcriptions();
        const int perPass = sent - before;

        c.whileUnreadable(other);
        readable(true);
        EXPECT_EQ(transcriptions(), sent);
        EXPECT_TRUE(scheduler.failureOf(folder)) << "the failure was forgotten";
        EXPECT_TRUE(scheduler.hasPlannedTry(folder)) << "the timed try was dropped";

        clock.advance(c.tryIn - 1);
        EXPECT_EQ(transcriptions(), sent);
        clock.advance(1);
        EXPECT_TRUE(passFailedAt(folder, sent + perPass)) << "the timed try did not reach the service";
        EXPECT_EQ(transcriptions(), sent + perPass);
        EXPECT_EQ(scheduler.automaticTries(folder), 1);

        session->setQualityPassPending(false);
        context()->save();
        scheduler.passEnded(folder);
    }
    EXPECT_TRUE(traceLines().contains("final pass: the recordings could not be read, the timed tries stay as they were"));
}
