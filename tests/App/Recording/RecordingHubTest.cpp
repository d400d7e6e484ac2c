// The hub's side of recording: URL commands, start and stop with the safety
// timer, and what the feature hands the hub at start-up.
#include "App/Recording/RecordingHub.h"

#include "App/AppServices.h"
#include "App/Shared/OrderlyQuit.h"
#include "Core/OvikLanguageResolver.h"
#include "App/Recording/PassRetryScheduler.h"
#include "RecordingTestSupport.h"

#include <QCoreApplication>
#include <QEvent>

using namespace ovik;
using namespace ovik::test;
using Phase = RecordingCoordinator::Phase;

namespace ovik {
void installRecordingFeature(AppServices& hub);
}

namespace {

class HubTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        PassRetryScheduler::setSharedForTesting(&scheduler);
        OrderlyQuit::setSharedForTesting(&quit);
        quit.install(&application);
        QObject::connect(&quit, &OrderlyQuit::released, [this](bool all) { released = all; });
        hub.setEnvironmentReader([this](const char* name) -> std::optional<QByteArray> {
            if (environment.contains(name))
                return environment.value(name);
            return std::nullopt;
        });
        installRecordingFeature(hub);
        recording = hub.find<RecordingHub>();
        coordinator = hub.find<RecordingCoordinator>();
        coordinator->setCaptureEngine(engine);
        coordinator->setTranscriberFactory([this](const QList<QString>& vocabulary) {
            transcriber = std::make_shared<FakeLiveTranscriber>(vocabulary);
            return transcriber;
        });
    }
    void TearDown() override
    {
        OrderlyQuit::setSharedForTesting(nullptr);
        PassRetryScheduler::setSharedForTesting(nullptr);
        RecordingTest::TearDown();
    }

    void startHub()
    {
        bool done = false;
        QObject::connect(&hub, &AppServices::bootstrapDone, [&] { done = true; });
        hub.start(container.get());
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    void url(const char* text)
    {
        hub.handleURL(QString::fromUtf8(text));
        ManualClock::settle();
    }

    // Asks the stand-in application to quit; true when the quit went
    // through to it.
    bool askToQuit()
    {
        const int before = application.quits;
        QEvent event(QEvent::Quit);
        QCoreApplication::sendEvent(&application, &event);
        return application.quits > before;
    }

    // Counts the Quit events that reach it.
    struct Application : QObject {
        int quits = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Quit)
                ++quits;
            return QObject::event(e);
        }
    };

    QHash<QByteArray, QByteArray> environment;
    Application application;
    OrderlyQuit quit;
    std::optional<bool> released;
    PassRetryScheduler scheduler;
    AppServices hub{nullptr};
    RecordingHub* recording = nullptr;
    RecordingCoordinator* coordinator = nullptr;
    std::shared_ptr<FakeCaptureEngine> engine = std::make_shared<FakeCaptureEngine>();
    std::shared_ptr<FakeLiveTranscriber> transcriber;
};

} // namespace

TEST_F(HubTest, RecordAndStopUrlsDriveTheRecorder)
{
    startHub();
    coordinator->setPlannedParticipants({MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::typed)});
    url("ovik://Record");  // letter case counts
    EXPECT_EQ(engine->configs.size(), 0);
    url("ovik://record");
    ASSERT_TRUE(waitUntil([&] { return coordinator->phase() == Phase::recording; }));
    EXPECT_TRUE(coordinator->plannedParticipants().isEmpty());  // "record" has none
    EXPECT_FALSE(coordinator->meetingApp());
    url("ovik://record");  // while recording: nothing
    EXPECT_EQ(engine->configs.size(), 1);

    engine->last->writeChannelFile(CaptureChannel::microphone);
    url("ovik:///stop");
    ASSERT_TRUE(waitUntil([&] { return hub.sessionToOpen() != nullptr; }));
    EXPECT_EQ(coordinator->phase(), Phase::idle);
    EXPECT_EQ(hub.sessionToOpen()->directoryName(), coordinator->directoryName());
    EXPECT_EQ(sessions().size(), 1);

    url("ovik://stop");  // stop always reaches the recorder: idle stays idle
    EXPECT_EQ(coordinator->phase(), Phase::idle);
}

TEST_F(HubTest, StartUsesTheTranscriptionSettingAndTheGivenParticipants)
{
    struct Case {
        std::optional<QString> setting;
        QString locale;
        QList<QString> hints;
    };
    for (const Case& c : QList<Case>{{QString("en-US"), "en-US", {"en"}},
                                     {QString("auto"), "ko-KR", {}},
                                     {std::nullopt, "ko-KR", {}},
                                     {QString("ko-KR"), "ko-KR", {"ko"}}}) {
        UserDefaults::standard().setString("transcribeLocale", c.setting);
        awaitTask(recording->startRecording(
            {MeetingParticipant::make("Ana", std::nullopt, MeetingParticipant::Origin::calendar)}, QString("Zoom")));
        ASSERT_EQ(coordinator->phase(), Phase::recording);
        EXPECT_EQ(transcriber->locales.first().identifier, c.locale);
        EXPECT_EQ(coordinator->languageHints(), c.hints);
        EXPECT_EQ(coordinator->meetingApp(), "Zoom");
        EXPECT_EQ(coordinator->plannedParticipants().size(), 1);
        coordinator->teardown();
    }
}

TEST_F(HubTest, WithoutAStoreAStopOnlyResetsTheRecorder)
{
    awaitTask(recording->startRecording({}, std::nullopt));
    ASSERT_EQ(coordinator->phase(), Phase::recording);
    EXPECT_EQ(awaitTask(recording->stopRecording()), nullptr);
    EXPECT_EQ(coordinator->phase(), Phase::idle);
    EXPECT_EQ(engine->last->stopCalls, 0);
}

// The safety timer: a stop still under way after 40 s is torn down, and the
// recording it was stopping is still saved and opened.
TEST_F(HubTest, ASafetyTimerResetsAStopThatOutlastsFortySeconds)
{
    startHub();
    awaitTask(recording->startRecording({}, std::nullopt));
    engine->last->writeChannelFile(CaptureChannel::microphone);
    engine->last->stopMode = FakeCaptureSession::StopMode::hang;
    auto stopping = launch(recording->stopRecording());
    ASSERT_TRUE(waitUntil([&] { return engine->last->stopCalls == 1; }));
    // The capture's 20 s limit and the hub's 40 s both pass before the stop
    // gets to go on.
    clock.advance(40, false);
    EXPECT_EQ(coordinator->phase(), Phase::idle);
    ASSERT_TRUE(waitUntil([&] { return stopping.done(); }));
    ASSERT_TRUE(stopping.value());
    EXPECT_EQ(hub.sessionToOpen(), stopping.value());
    // The capture's own stop ends at last, and its task with it.
    engine->last->release->open();
    ManualClock::settle();
}

TEST_F(HubTest, TheSafetyTimerEndsWithTheStop)
{
    startHub();
    awaitTask(recording->startRecording({}, std::nullopt));
    engine->last->writeChannelFile(CaptureChannel::microphone);
    ASSERT_TRUE(awaitTask(recording->stopRecording()));
    awaitTask(recording->startRecording({}, std::nullopt));
    clock.advance(60);
    EXPECT_EQ(coordinator->phase(), Phase::recording);  // the next recording is left alone
}

TEST_F(HubTest, StartUpStartsRetriesRunsRecoveryAndAsksForSummarizerKeys)
{
    environment.insert("OVIK_RECOVER", "Paid");
    setKeys(std::nullopt, std::nullopt);
    startHub();
    EXPECT_TRUE(scheduler.isStarted());
    EXPECT_EQ(hub.bootNotice(), AppServices::missingKeyNotice());
    EXPECT_TRUE(traceLines().contains("recover: engine=cloudDiarized sessions=0 audio=0min"));
    EXPECT_TRUE(traceLines().contains("recover: ALL DONE"));
}

// The notices chosen at start-up are said in the language shown now: a
// change of language in Settings rebuilds the views, which read them again.
TEST_F(HubTest, StartUpNoticesFollowTheLanguageChosenLater)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    setKeys(std::nullopt, std::nullopt);
    startHub();
    const QString english = hub.bootNotice();
    ASSERT_TRUE(english.startsWith("Add an Anthropic or OpenAI key")) << english.toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(hub.bootNotice(), AppServices::missingKeyNotice());
    EXPECT_NE(hub.bootNotice(), english);

    hub.setStartupNotice(&AppServices::storeFailureNotice);
    const QString korean = hub.startupNoticeText();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(hub.startupNoticeText(), AppServices::storeFailureNotice());
    EXPECT_NE(hub.startupNoticeText(), korean);
}

TEST_F(HubTest, AnAnthropicCredentialIsEnoughForSummaries)
{
    setKeys(std::nullopt, QString("sk-ant"));
    startHub();
    EXPECT_EQ(hub.bootNotice(), QString());
}

TEST_F(HubTest, QmlReachesTheRecorderThroughTheSingleton)
{
    AppServices::setSharedForTesting(&hub);
    RecordingHub* fromQml = RecordingHub::create(nullptr, nullptr);
    AppServices::setSharedForTesting(nullptr);
    EXPECT_EQ(fromQml, recording);
    EXPECT_EQ(fromQml->coordinatorPointer(), coordinator);
    fromQml->start({QVariantMap{{"name", " Ana "}, {"email", "ana@x.org"}}}, "Meet");
    ASSERT_TRUE(waitUntil([&] { return coordinator->phase() == Phase::recording; }));
    ASSERT_EQ(coordinator->plannedParticipants().size(), 1);
    EXPECT_EQ(coordinator->plannedParticipants().first().name, "Ana");
    EXPECT_EQ(coordinator->meetingApp(), "Meet");
}

// Quitting while recording stops and saves the recording as the stop does,
// then lets the quit go on; the pass waits for the next launch.
TEST_F(HubTest, AQuitWhileRecordingSavesTheRecordingFirst)
{
    startHub();
    EXPECT_TRUE(askToQuit());  // nothing recording: the quit goes through
    url("ovik://record");
    ASSERT_TRUE(waitUntil([&] { return coordinator->phase() == Phase::recording; }));
    engine->last->writeChannelFile(CaptureChannel::microphone, 3);
    engine->last->writeChannelFile(CaptureChannel::systemAudio, 3);
    const QString folder = *coordinator->directoryName();

    EXPECT_FALSE(askToQuit());  // held while the recording is saved
    EXPECT_FALSE(askToQuit());  // a second quit changes nothing
    ASSERT_TRUE(waitUntil([&] { return released.has_value(); }));
    EXPECT_TRUE(*released);
    EXPECT_EQ(engine->last->stopCalls, 1);
    EXPECT_EQ(coordinator->phase(), Phase::idle);
    const QList<RecordingSession*> saved = sessions();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0]->directoryName(), folder);
    EXPECT_EQ(saved[0]->audioAssets().size(), 2);
    EXPECT_DOUBLE_EQ(saved[0]->duration(), 3);
    EXPECT_TRUE(saved[0]->qualityPassPending());
    EXPECT_EQ(saved[0]->state(), SessionState::processing);  // no pass started; the launch sweep resumes it
    EXPECT_FALSE(FinalPassRunner::inFlight().contains(folder));
    EXPECT_TRUE(traceLines().contains("record: saved " + folder + ", its pass waits for the next launch"));
    EXPECT_TRUE(askToQuit());  // the quit that goes on after the save
}

// A capture that does not stop holds the quit for five seconds at most; a
// stop the user began just before the quit is waited for.
TEST_F(HubTest, AQuitWaitsForTheRecordingFiveSecondsAtMost)
{
    startHub();
    awaitTask(recording->startRecording({}, std::nullopt));
    engine->last->writeChannelFile(CaptureChannel::microphone);
    engine->last->stopMode = FakeCaptureSession::StopMode::hang;
    auto stopping = launch(recording->stopRecording());  // the stop button
    ASSERT_TRUE(waitUntil([&] { return engine->last->stopCalls == 1; }));
    ASSERT_EQ(coordinator->phase(), Phase::stopping);

    EXPECT_FALSE(askToQuit());
    clock.advance(OrderlyQuit::limitSeconds - 0.1);
    EXPECT_FALSE(released.has_value());
    clock.advance(0.2);
    ASSERT_TRUE(released.has_value());
    EXPECT_FALSE(*released);
    EXPECT_EQ(engine->last->stopCalls, 1);  // the quit did not stop it a second time
    EXPECT_TRUE(askToQuit());

    engine->last->release->open();
    ASSERT_TRUE(waitUntil([&] { return stopping.done(); }));
}
