// The notch agent as tables on the manual clock: the gates of every entry
// point against the mode and the recorder, the returns to idle, the prompts'
// answers, the dashboard's collapse, the chat and the pointer look.
#include "NotchTestSupport.h"

#include "App/Chat/ChatSession.h"
#include "App/Recording/MeetingNotifications.h"
#include "Platform/Notifications/NotificationCenter.h"

#include "AwaitTask.h"

#include <QSignalSpy>

#include <cmath>

namespace ovik::test {
namespace {

using Kind = NotchAgent::Kind;
using Mode = NotchAgent::Mode;

// Every mode an entry point can meet.
const QList<Mode>& everyMode()
{
    // Kinds that carry a text or a file have their own factories; the rest are built from the kind
    // alone.
    static const QList<Mode> modes{
        Mode::meetingPrompt("Zoom"), Mode::screenshotPrompt(QUrl::fromLocalFile("/tmp/shot.png")),
        Mode::planReady("2 to-dos"), Mode::notice("n"), Mode::celebrate("c"), Mode::of(Kind::idle),
        Mode::of(Kind::menu), Mode::of(Kind::readingCapture), Mode::of(Kind::chat), Mode::of(Kind::dropTarget),
        Mode::of(Kind::dashboard)};
    return modes;
}

TEST_F(NotchTest, GatesOfEveryEntryPointAgainstModeAndRecorder)
{
    // One row per entry point: the kinds it may interrupt, whether the recorder must be idle too,
    // and the kind it sets when let through.
    struct Entry {
        const char* name;
        std::function<void(NotchAgent&)> call;
        QList<Kind> allowedFrom;
        bool needsIdleRecorder;
        Kind sets;
    };
    // A celebration or a notice may replace these kinds. It must not push aside a prompt, a ready
    // plan, a capture being read, a chat or a drop target.
    const QList<Kind> resting{Kind::idle, Kind::menu, Kind::dashboard, Kind::notice, Kind::celebrate};
    // The first two ignore the recorder. The two prompts are stricter: they need both an idle
    // notch and an idle recorder.
    const QList<Entry> entries{
        {"celebrate", [](NotchAgent& a) { a.celebrate("Done it"); }, resting, false, Kind::celebrate},
        {"announceSolm", [](NotchAgent& a) { a.announceSolm(true); }, resting, false, Kind::notice},
        {"promptMeeting", [](NotchAgent& a) { a.promptMeeting("Zoom"); }, {Kind::idle}, true, Kind::meetingPrompt},
        {"offerScreenshot", [](NotchAgent& a) { a.offerScreenshot(QUrl::fromLocalFile("/tmp/new.png")); },
         {Kind::idle}, true, Kind::screenshotPrompt},
    };
    for (const Entry& entry : entries) {
        for (const bool idleRecorder : {true, false}) {
            for (const Mode& start : everyMode()) {
                // The same agent serves every combination, so the gate has to ask for the
                // recorder's state at each call and not remember it.
                recorderIdle = idleRecorder;
                // setMode itself has no gate, which lets it put the agent into any starting mode
                // whatever the round before left behind.
                agent->setMode(start);
                entry.call(*agent);
                // promptMeeting from idle passes with an idle recorder and is refused with a busy
                // one; celebrate from idle passes in both cases.
                const bool allowed = entry.allowedFrom.contains(start.kind) && (idleRecorder || !entry.needsIdleRecorder);
                EXPECT_EQ(agent->kind(), allowed ? entry.sets : start.kind)
                    << entry.name << " from " << agent->modeName().toStdString() << " recorder idle " << idleRecorder;
                if (!allowed) {
                    // A refusal must leave the payload alone as well as the kind: offering new.png
                    // while the prompt for shot.png is open keeps shot.png.
                    EXPECT_EQ(agent->mode(), start) << entry.name;
                }
            }
        }
    }
}

TEST_F(NotchTest, ReturnsToIdleFollowTheLastModeSet)
{
    // Steps and checks are both timed from the start of their case, not from the entry before.
    struct Step {
        double at;  // seconds from the start
        std::function<void(NotchAgent&)> action;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        QList<QPair<double, Kind>> expect;  // (seconds from the start, mode then)
    };
    // A later mode must drop the return of the earlier one. The second notice, set at 2 for 6
    // seconds, ends at 8 and not at 6, and a chat opened at 1 is still there at 60. Repeating an
    // equal notice at 5 also restarts the count, so it ends at 11. The other cases fix the default
    // lengths: 3.5 seconds for a celebration, 3 for announceSolm, 15 for the screenshot prompt and
    // 6 for a stop.
    const QList<Case> cases{
        {"two notices", {{0, [](NotchAgent& a) { a.setMode(Mode::notice("first"), 6); }},
                         {2, [](NotchAgent& a) { a.setMode(Mode::notice("second"), 6); }}},
         {{6.5, Kind::notice}, {7.9, Kind::notice}, {8.0, Kind::idle}}},
        {"notice then chat", {{0, [](NotchAgent& a) { a.setMode(Mode::notice("n"), 6); }},
                              {1, [](NotchAgent& a) { a.startNewChat(); }}},
         {{7, Kind::chat}, {60, Kind::chat}}},
        {"celebration", {{0, [](NotchAgent& a) { a.celebrate("Done"); }}}, {{3.4, Kind::celebrate}, {3.5, Kind::idle}}},
        {"solm", {{0, [](NotchAgent& a) { a.announceSolm(false); }}}, {{2.9, Kind::notice}, {3.0, Kind::idle}}},
        {"same notice again restarts the count", {{0, [](NotchAgent& a) { a.setMode(Mode::notice("n"), 6); }},
                                                  {5, [](NotchAgent& a) { a.setMode(Mode::notice("n"), 6); }}},
         {{10.9, Kind::notice}, {11, Kind::idle}}},
        {"screenshot prompt", {{0, [](NotchAgent& a) { a.offerScreenshot(QUrl::fromLocalFile("/tmp/s.png")); }}},
         {{14.9, Kind::screenshotPrompt}, {15, Kind::idle}}},
        {"stop", {{0, [](NotchAgent& a) { a.stopRecording(); }}}, {{5.9, Kind::notice}, {6, Kind::idle}}},
    };
    for (const Case& c : cases) {
        agent->setMode(Mode::of(Kind::idle));
        double now = 0;
        // Working copies, since the loop below takes entries off both lists while the case itself
        // is const.
        QList<Step> steps = c.steps;
        QList<QPair<double, Kind>> expect = c.expect;
        // Merges the two lists by time: each round moves the clock to whichever comes first, the
        // next step or the next check. An empty list counts as 1e9, so the other one is then
        // drained alone.
        while (!steps.isEmpty() || !expect.isEmpty()) {
            const double nextStep = steps.isEmpty() ? 1e9 : steps.first().at;
            const double nextCheck = expect.isEmpty() ? 1e9 : expect.first().first;
            const double target = std::min(nextStep, nextCheck);
            // Whole milliseconds, as the clock counts them.
            clock->advance(double(std::llround(target * 1000) - std::llround(now * 1000)) / 1000);
            // Keeps the target as written. Rounding both ends before subtracting turns 7.9 to 8.0
            // into exactly 100 ms, where the plain difference of the doubles could fall just short
            // and leave the timer unfired.
            now = target;
            // At equal times the step runs before the check, so a check sees what a step at the
            // same moment did.
            if (nextStep <= nextCheck) {
                steps.takeFirst().action(*agent);
            } else {
                EXPECT_EQ(agent->kind(), expect.first().second) << c.name << " at " << target;
                expect.takeFirst();
            }
        }
        // Ends the conversation one of the cases leaves open, so that the next case starts without
        // it.
        agent->closeChat();
    }
    // Of all the cases only the last asks the recorder to stop, and it must do so once.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(agent->mode(), Mode::of(Kind::idle));
}

// A stop promises the summary only when the recording's pass will run;
// otherwise it says what was saved instead, a little longer.
TEST_F(NotchTest, AStopPromisesASummaryOnlyWhenThePassWillRun)
{
    // No stop notice has been given yet, and that is what makes the agent promise a summary.
    agent->stopRecording();
    EXPECT_EQ(agent->mode(), Mode::notice(NotchAgent::wrappingUpNotice()));
    clock->advance(6);
    EXPECT_EQ(agent->kind(), Kind::idle);

    // A text here replaces the promise and stays for 8 seconds in place of 6, which the two
    // advances of 7.9 and 0.1 pin down.
    stopNotice = QStringLiteral("Recording saved — no transcript or summary yet. Its page says how to get them");
    agent->stopRecording();
    EXPECT_EQ(agent->mode(), Mode::notice(stopNotice));
    clock->advance(7.9);
    EXPECT_EQ(agent->kind(), Kind::notice);
    clock->advance(0.1);
    EXPECT_EQ(agent->kind(), Kind::idle);
    EXPECT_EQ(stops, 2);
}

TEST_F(NotchTest, MeetingPromptAnswersClearThePendingMeetingAndSnooze)
{
    // snoozeSeconds counts from the moment of the answer. pendingClearedBefore makes the detector
    // lose its meeting while the prompt is still showing.
    struct Case {
        const char* name;
        std::function<void(NotchAgent&, ManualClock&)> answer;
        int snoozeSeconds;
        bool opensParticipants;
        bool pendingClearedBefore;
    };
    // Ignoring the prompt and postponing it both snooze for 600 seconds; accepting it snoozes for
    // 60 and opens the participants.
    const QList<Case> cases{
        {"unanswered", [](NotchAgent&, ManualClock& c) { c.advance(25); }, 600, false, false},
        {"later", [](NotchAgent& a, ManualClock&) { a.postponeMeetingPrompt(); }, 600, false, false},
        {"transcribe", [](NotchAgent& a, ManualClock&) { a.acceptMeetingPrompt(); }, 60, true, false},
        {"transcribe after the pending meeting went", [](NotchAgent& a, ManualClock&) { a.acceptMeetingPrompt(); },
         60, true, true},
    };
    for (const Case& c : cases) {
        // The list belongs to the fixture and grows with every opening, so each case starts it
        // afresh.
        prepOpened.clear();
        detector->setPending(MeetingDetector::DetectedMeeting{"Zoom", QString("Zoom")});
        agent->promptMeeting("Zoom");
        ASSERT_EQ(agent->mode(), Mode::meetingPrompt("Zoom")) << c.name;
        if (c.pendingClearedBefore)
            detector->setPending(std::nullopt);
        clock->advance(1);
        // The unanswered prompt closes itself 25 seconds after it appeared. One second has already
        // passed here, so the answer falls 24 seconds from now, although that case moves the clock
        // by 25.
        const QDateTime answeredAt = clock->now().addSecs(QByteArray(c.name) == "unanswered" ? 24 : 0);
        c.answer(*agent, *clock);
        EXPECT_EQ(agent->kind(), Kind::idle) << c.name;
        EXPECT_FALSE(detector->pending()) << c.name;
        EXPECT_EQ(detector->snoozedUntil(), answeredAt.addSecs(c.snoozeSeconds)) << c.name;
        if (c.opensParticipants) {
            ASSERT_EQ(prepOpened.size(), 1) << c.name;
            // The names come from the detector's pending meeting and not from the prompt's text:
            // once that meeting is gone, accepting still opens the participants, but with neither
            // value filled in.
            EXPECT_EQ(prepOpened[0].first, c.pendingClearedBefore ? std::nullopt : std::optional<QString>("Zoom"));
            EXPECT_EQ(prepOpened[0].second, c.pendingClearedBefore ? std::nullopt : std::optional<QString>("Zoom"));
        } else {
            EXPECT_TRUE(prepOpened.isEmpty()) << c.name;
        }
        // An answer also has to cancel the prompt's own 25-second timer, or that would run out
        // later on a prompt already settled.
        EXPECT_FALSE(agent->hasPendingTimer()) << c.name;
    }
}

TEST_F(NotchTest, DashboardCollapsesUnlessThePointerComesBack)
{
    agent->setMode(Mode::of(Kind::dashboard));
    agent->scheduleDashboardCollapse();
    clock->advance(0.3);
    // Comes at 0.3 seconds, just before the collapse is due, and cancels it for good: the
    // dashboard is still open 5 seconds later.
    agent->keepDashboardOpen();
    clock->advance(5);
    EXPECT_EQ(agent->kind(), Kind::dashboard);

    agent->scheduleDashboardCollapse();
    // The delay is 0.35 seconds: still open at 0.34, closed after another 0.01.
    clock->advance(0.34);
    EXPECT_EQ(agent->kind(), Kind::dashboard);
    clock->advance(0.01);
    EXPECT_EQ(agent->kind(), Kind::idle);

    // Outside the dashboard neither does anything.
    agent->setMode(Mode::notice("n"), 6);
    agent->scheduleDashboardCollapse();
    agent->keepDashboardOpen();
    // Longer than the collapse delay, so a collapse wrongly started from the notice would show
    // here.
    clock->advance(0.5);
    EXPECT_EQ(agent->kind(), Kind::notice);
    // The notice still goes at its own time, which shows that keepDashboardOpen did not cancel a
    // timer that is not the dashboard's.
    clock->advance(6);
    EXPECT_EQ(agent->kind(), Kind::idle);

    // A collapse that fires after another mode was set changes nothing.
    agent->setMode(Mode::of(Kind::dashboard));
    agent->scheduleDashboardCollapse();
    agent->setMode(Mode::of(Kind::chat));
    clock->advance(1);
    EXPECT_EQ(agent->kind(), Kind::chat);
}

TEST_F(NotchTest, RestingTapOpensTheDashboardOnlyWhenIdleOrInTheMenu)
{
    for (const Mode& start : everyMode()) {
        agent->setMode(start);
        agent->openDashboardIfResting();
        // Narrower than the resting kinds of the gate test: a tap leaves a notice or a celebration
        // where it is.
        const bool resting = start.kind == Kind::idle || start.kind == Kind::menu;
        EXPECT_EQ(agent->kind(), resting ? Kind::dashboard : start.kind) << start.text.toStdString();
    }
}

TEST_F(NotchTest, ModeNotifiesOnlyOnChangeAndTellsTheWindowEveryTime)
{
    QSignalSpy changed(agent.get(), &NotchAgent::modeChanged);
    QList<Mode> told;
    // The callback differs from the signal on the second call below: setting an equal notice again
    // emits nothing but still reaches the window. That gives 2 signals and 3 calls.
    agent->onModeChange = [&](const Mode& m) { told.append(m); };
    agent->setMode(Mode::notice("a"));
    agent->setMode(Mode::notice("a"));
    agent->setMode(Mode::notice("b"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(told.size(), 3);
}

TEST_F(NotchTest, ChatOpensReplacesAndClosesToIdle)
{
    QSignalSpy chatChanged(agent.get(), &NotchAgent::chatChanged);
    // Gives the agent a running return timer, which opening the chat must drop; otherwise the
    // conversation would close after 6 seconds.
    agent->setMode(Mode::notice("n"), 6);
    agent->startNewChat();
    ASSERT_TRUE(agent->chat());
    EXPECT_EQ(agent->kind(), Kind::chat);
    EXPECT_FALSE(agent->hasPendingTimer());
    // A second owner of the session, needed for the count below.
    const std::shared_ptr<ChatSession> first = agent->chat();

    // A second conversation replaces the first; whoever still holds the
    // first keeps it alive.
    agent->chatAboutScreen(QByteArray("\xff\xd8jpeg"), "image/jpeg");
    // Comparing pointers is sound only because the first session is still held, so its address
    // cannot have been used again.
    EXPECT_NE(agent->chat(), first);
    // The test's own pointer is the last one, so the agent has let go of the replaced session.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(agent->chat()->conversationId().size(), 36);

    agent->closeChat();
    EXPECT_FALSE(agent->chat());
    EXPECT_EQ(agent->kind(), Kind::idle);
    // One each for opening, replacing and closing.
    EXPECT_EQ(chatChanged.count(), 3);
}

TEST_F(NotchTest, ScreenCaptureOpensTheChatOrTellsItFailed)
{
    capture = JpegThumbnail{QByteArray("\xff\xd8jpeg"), "image/jpeg"};
    // The long return time belongs to the reading mode; the chat takes over from it as soon as the
    // capture is there.
    agent->setMode(Mode::of(Kind::readingCapture), 80);
    awaitTask(agent->captureScreenForChat());
    EXPECT_EQ(agent->kind(), Kind::chat);
    EXPECT_TRUE(agent->chat());

    capture.reset();
    // The chat from the first half is still showing, so this also covers a failure that puts its
    // notice in the chat's place.
    awaitTask(agent->captureScreenForChat());
    EXPECT_EQ(agent->mode(), Mode::notice("Screen capture failed — check Screen Recording permission"));
    clock->advance(6);
    EXPECT_EQ(agent->kind(), Kind::idle);
}

TEST_F(NotchTest, OpenPendingPlanWithoutAPlanOnlyCollapsesAndActivates)
{
    // The mode offers a plan, but the hub holds none. The notch must still collapse and the
    // program come to the front, with no session chosen to open.
    agent->setMode(Mode::planReady("offer"));
    agent->openPendingPlan();
    EXPECT_EQ(agent->kind(), Kind::idle);
    EXPECT_EQ(broughtToFront, 1);
    EXPECT_EQ(hub->sessionToOpen(), nullptr);

    agent->setMode(Mode::of(Kind::dashboard));
    agent->openApp();
    EXPECT_EQ(agent->kind(), Kind::idle);
    // The counter runs on from the first half, so each of the two calls brought the program
    // forward once.
    EXPECT_EQ(broughtToFront, 2);
}

TEST_F(NotchTest, PointerLookIsThrottledAndClamped)
{
    const QRectF screen(0, 0, 1920, 1080);  // middle 960, top 0
    // afterMs is the time since the step before, and expected is the look after the step, whether
    // or not it counted.
    struct Step {
        qint64 afterMs;
        QPointF pointer;
        QPointF expected;
    };
    // Across, the look is the distance from the middle over 960; down, it is the distance from the
    // top over 600. The first move gives 480 / 960 = 0.5 and 300 / 600 = 0.5. The third, at 70 ms,
    // is late enough but changes too little, and it does not restart the throttle: the fourth
    // comes only 40 ms after it and counts, being 110 ms after the first. There 900 / 600 = 1.5 is
    // cut to 1, while -100 / 600 in the fifth is within range and stays.
    const QList<Step> steps{
        // The throttle starts a second in the past: the first move counts at once.
        {0, {1440, 300}, {0.5, 0.5}},
        {30, {0, 900}, {0.5, 0.5}},        // within 66 ms: skipped
        {40, {1470, 318}, {0.5, 0.5}},     // a change of 0.03 and 0.03: too small
        {40, {0, 900}, {-1, 1}},           // far left and low: clamped
        {100, {5000, -100}, {1, -100.0 / 600}},  // another display to the right
        {100, {960, 0}, {0, 0}},
    };
    for (const Step& step : steps) {
        // The throttle has a millisecond counter of its own, apart from the manual clock behind
        // the timers.
        monotonicMs += step.afterMs;
        agent->updatePointerLook(step.pointer, screen);
        EXPECT_NEAR(agent->pointerLook().x(), step.expected.x(), 1e-9) << step.pointer.x();
        EXPECT_NEAR(agent->pointerLook().y(), step.expected.y(), 1e-9) << step.pointer.y();
    }
}

// A notification centre that refuses: the celebration comes before the
// notification and does not depend on it.
class RefusingNotificationCenter : public NotificationCenter {
public:
    QCoro::Task<bool> isAuthorized() override { co_return false; }
    QCoro::Task<> add(NotificationRequest) override { co_return; }
    QCoro::Task<> removeDelivered(QStringList) override { co_return; }
};

TEST_F(NotchTest, FinishedNotesAreCelebratedWithTheTitleOnce)
{
    RefusingNotificationCenter center;
    // Registers a pointer to a local object, so the last line of the test has to take it back
    // before the object goes.
    NotificationCenter::setCurrentForTesting(&center);
    // Connects this agent to the notify functions. Without it the calls below would have nobody to
    // tell.
    agent->takeNotesReadyCelebrations();
    awaitTask(notifyNotesReady("Weekly sync", 2, "F00D-1"));
    EXPECT_EQ(agent->kind(), Kind::celebrate);
    EXPECT_EQ(agent->mode().text, QString::fromUtf8("Notes ready — Weekly sync"));
    agent.reset();  // a celebration after the agent is gone goes nowhere
    awaitTask(notifyNotesReady("Retro", 0, "F00D-2"));
    // The handler is not part of the agent and would otherwise carry over into the tests that
    // follow.
    setNotesReadyCelebration({});
    NotificationCenter::setCurrentForTesting(nullptr);
}

// The stop's texts are in the interface language; the summary "Wrapping up"
// promises is taken back when the pass fails (once: a later try failing in
// the background is the notification's alone), and kept when notes come.
TEST_F(NotchTest, TheStopsPromiseIsInTheInterfaceLanguageAndFollowsThePass)
{
    // Besides the stop's own texts, each row covers the missing key and the failed capture, whose
    // notices follow the language too.
    struct Case {
        OvikLanguageChoice language;
        const char* wrappingUp;
        const char* failed;
        const char* noKey;
        const char* captureFailed;
    };
    const Case cases[] = {
        {OvikLanguageChoice::korean, "마무리하는 중이에요 — 요약이 준비되면 알려 드릴게요",
         "요약을 만들지 못했어요: Weekly sync — 녹음은 저장됐고, 이유는 회의 화면에 있어요",
         "Anthropic 키가 필요해요 — 설정에서 넣으면 스크린샷으로 할 일 계획을 만들어 드려요.",
         "화면을 캡처하지 못했어요 — 화면 녹화 권한을 확인해 주세요"},
        {OvikLanguageChoice::english, "Wrapping up — I'll let you know when the summary's ready",
         "Couldn't make the summary: Weekly sync — the recording is saved, and its page says why",
         "Anthropic key needed — add it in Settings to create screenshot action plans.",
         "Screen capture failed — check Screen Recording permission"},
    };
    RefusingNotificationCenter center;
    NotificationCenter::setCurrentForTesting(&center);
    agent->takeNotesReadyCelebrations();
    for (const Case& c : cases) {
        // Each text is put together when its notice is made, so the language must be set before
        // the first of them.
        OvikLanguageResolver::setChoice(c.language);
        EXPECT_EQ(NotchAgent::noKeyNotice(), QString::fromUtf8(c.noKey));
        EXPECT_EQ(NotchAgent::captureFailedNotice(), QString::fromUtf8(c.captureFailed));
        agent->stopRecording();
        EXPECT_EQ(agent->mode(), Mode::notice(QString::fromUtf8(c.wrappingUp)));
        // After 10 seconds the 6-second notice is gone and the notch is idle, yet the promise is
        // still open. That is why the failure that follows is shown at all.
        clock->advance(10);  // the pass outlasts the notice
        awaitTask(notifyProcessingFailed("Weekly sync", "why", "F00D-1"));
        EXPECT_EQ(agent->mode(), Mode::notice(QString::fromUtf8(c.failed)));
        clock->advance(8);
        EXPECT_EQ(agent->kind(), Kind::idle);
        awaitTask(notifyProcessingFailed("Weekly sync", "why", "F00D-1"));  // a later try
        EXPECT_EQ(agent->kind(), Kind::idle);

        // Notes that come keep the promise; a later failure says nothing.
        agent->stopRecording();
        // The "Wrapping up" notice is still showing, and the celebration takes its place at once.
        awaitTask(notifyNotesReady("Weekly sync", 0, "F00D-1"));
        EXPECT_EQ(agent->kind(), Kind::celebrate);
        // Just past the 3.5 seconds of a celebration, so the notch is idle again before the
        // failure is reported.
        clock->advance(4);
        awaitTask(notifyProcessingFailed("Weekly sync", "why", "F00D-1"));
        EXPECT_EQ(agent->kind(), Kind::idle);
    }
    agent.reset();
    awaitTask(notifyProcessingFailed("Retro", "why", "F00D-2"));  // the agent is gone: nothing
    // There is one handler for ready notes and another for failures; both have to be emptied along
    // with the notification centre.
    setNotesReadyCelebration({});
    setProcessingFailedNotice({});
    NotificationCenter::setCurrentForTesting(nullptr);
}

// "Wrapping up" promises the summary of the recording the stop stopped, and
// only that recording's pass settles it: another recording's notes or
// failure neither replace the notice nor take the promise back, and a pass
// that finds no speech says so in its place and ends the promise.
TEST_F(NotchTest, TheStopsPromiseFollowsItsOwnRecording)
{
    // Taken once for all cases, which works because the language does not change during this test.
    const QString wrappingUp = NotchAgent::wrappingUpNotice();
    const Mode idle = Mode::of(Kind::idle);
    // A further verb, "heardNothing A", reports no speech for a recording whose live transcript
    // was kept. The word after "wait" is a number of seconds.
    struct Step {
        // "stop A", "notes A", "fail A", "silent A" (no speech), "wait S".
        QString action;
        Mode after;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    // The mode expected as long as the promise is on show, and also when the news of another
    // recording has to be ignored.
    const auto waiting = Mode::notice(wrappingUp);
    // While A's notice shows, news of B is dropped. Once it has gone, B's notes are celebrated and
    // B's failure stays silent, but neither uses up A's promise, so A's own failure is still told.
    // No speech in A settles the promise, and a later failure of A says nothing. There is one
    // promise at a time: stopping B takes over from A, after which A's notes cannot replace B's
    // notice and A's failure goes unmentioned.
    const QList<Case> cases{
        {"another recording ends while the notice shows",
         {{"stop A", waiting},
          {"fail B", waiting},
          {"notes B", waiting},
          {"wait 10", idle},
          {"fail A", Mode::notice(NotchAgent::passFailedNotice("Title A"))}}},
        {"another recording's notes after the notice",
         {{"stop A", waiting},
          {"wait 10", idle},
          {"notes B", Mode::celebrate("Notes ready — Title B")},
          {"wait 4", idle},
          {"fail A", Mode::notice(NotchAgent::passFailedNotice("Title A"))}}},
        {"another recording's failure after the notice",
         {{"stop A", waiting},
          {"wait 10", idle},
          {"fail B", idle},
          {"notes A", Mode::celebrate("Notes ready — Title A")}}},
        {"no speech ends the promise",
         {{"stop A", waiting},
          {"silent A", Mode::notice(NotchAgent::noSpeechNotice("Title A"))},
          {"wait 9", idle},
          {"fail B", idle},
          {"fail A", idle}}},
        {"no speech, the live transcript kept",
         {{"stop A", waiting},
          {"heardNothing A", Mode::notice(NotchAgent::noSummaryNotice("Title A"))},
          {"wait 9", idle},
          {"fail A", idle}}},
        {"no speech found after the notice went",
         {{"stop A", waiting},
          {"wait 10", idle},
          {"silent B", idle},
          {"silent A", Mode::notice(NotchAgent::noSpeechNotice("Title A"))}}},
        {"two recordings stopped one after the other",
         {{"stop A", waiting},
          {"wait 10", idle},
          {"stop B", waiting},
          {"notes A", waiting},
          {"wait 10", idle},
          {"fail B", Mode::notice(NotchAgent::passFailedNotice("Title B"))},
          {"wait 9", idle},
          {"fail A", idle}}},
    };
    RefusingNotificationCenter center;
    NotificationCenter::setCurrentForTesting(&center);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new agent for each case, so that no open promise, mode or timer is carried over. It
        // comes without services or handlers, which is why both are set up again below.
        agent = std::make_unique<NotchAgent>(*hub);
        NotchAgent::Services services;
        services.recorderIdle = [] { return true; };
        services.stopRecording = [] {};
        // Read when the recording is stopped, and the answer becomes the recording the promise
        // belongs to.
        services.recordingFolder = [this] { return recordingFolder; };
        // An empty text means the pass will run, so every stop in these cases makes the promise.
        services.stopNotice = [] { return QString(); };
        agent->setServices(std::move(services));
        agent->takeNotesReadyCelebrations();
        for (const Step& step : c.steps) {
            // The second word is a recording's letter or, for "wait", the seconds. The folder and
            // title built from it below are not used in that case.
            const QStringList words = step.action.split(' ');
            const QString& verb = words[0];
            const QString folder = "F00D-" + words[1];
            const QString title = "Title " + words[1];
            if (verb == "stop") {
                // Has to be set before the stop, because the agent asks for the folder at that
                // moment. "stop A" ties the promise to F00D-A, and only calls with that folder
                // settle it.
                recordingFolder = folder;
                agent->stopRecording();
            } else if (verb == "notes") {
                awaitTask(notifyNotesReady(title, 1, folder));
            } else if (verb == "fail") {
                awaitTask(notifyProcessingFailed(title, "why", folder));
            } else if (verb == "silent") {
                // The last argument says whether a transcript made while recording was kept. It
                // decides between the no-speech notice here and the no-summary notice in the next
                // branch.
                tellNoSpeech(title, folder, false);
            } else if (verb == "heardNothing") {
                tellNoSpeech(title, folder, true);
            } else {
                // The waits are chosen to outlast what is on show: 10 seconds for the 6-second
                // stop notice, 4 for the 3.5-second celebration and 9 for a notice about the
                // outcome.
                clock->advance(words[1].toDouble());
            }
            // Checked after every step and on the whole mode, so a wrong title or text fails as
            // well as a wrong kind.
            EXPECT_EQ(agent->mode(), step.after)
                << step.action.toStdString() << ": " << agent->modeName().toStdString() << " "
                << agent->modeText().toStdString();
        }
    }
    // All three handlers were taken over by the agents of this test, and each has its own setter
    // to empty it.
    setNotesReadyCelebration({});
    setProcessingFailedNotice({});
    setNoSpeechNotice({});
    NotificationCenter::setCurrentForTesting(nullptr);
}

// The no-speech notice names the recording, in the interface language.
TEST_F(NotchTest, TheNoSpeechNoticeIsInTheInterfaceLanguage)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(NotchAgent::noSpeechNotice("Weekly sync"),
              QString::fromUtf8("요약할 말소리가 없었어요: Weekly sync — 녹음은 저장됐고, 자세한 건 회의 화면에 있어요"));
    // The same call with the same title now has to give the English text, so the notice follows
    // the current choice and keeps nothing from the call before.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(NotchAgent::noSpeechNotice("Weekly sync"),
              "No speech to summarize: Weekly sync — the recording is saved, and its page says more");
    // Its words kept from while recording: the page has a transcript, and no
    // summary comes.
    EXPECT_EQ(NotchAgent::noSummaryNotice("Weekly sync"),
              "No summary was made: Weekly sync — the final pass heard no speech; the transcript made while recording "
              "is kept on its page");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(NotchAgent::noSummaryNotice("Weekly sync"),
              QString::fromUtf8("요약을 만들지 않았어요: Weekly sync — 고품질 전사가 말소리를 찾지 못해서, 녹음 중에 만든 "
                                "전사만 회의 화면에 남아 있어요"));
}

} // namespace
} // namespace ovik::test
