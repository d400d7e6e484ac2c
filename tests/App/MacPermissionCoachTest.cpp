/*
 * Runs the permission coach on a clock turned by hand and checks what it announces, which panel it
 * shows and when it stops looking. The fixture replaces the coach's surroundings with hooks: sets
 * say which permissions are granted or have settings to open, lists record the settings and panels
 * asked for, and waits land in the clock's queue. A test fills the sets, calls the coach and then
 * advances the clock, which runs the due steps inside that call, so no real time has to pass.
 * Separate tests cover the permission texts, the panel's position and the real QML window.
 */
#include "App/Shared/MacPermissionCoach.h"

#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace ovik;
using ovik::test::waitUntil;

namespace {

// A clock the test turns by hand: every wait the coach starts is queued and
// runs when the test advances the clock past its end.
class ManualClock {
public:
    // One queued wait. The due time is absolute on this clock, not a length, so waits queued at
    // different moments can be compared. The context is a QPointer, which turns null when its
    // object is destroyed; advance() uses that to drop the step.
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> step;
    };

    void schedule(int ms, QObject* context, std::function<void()> step)
    {
        // Counts from m_now, which advance() sets to the due time of the running step. A step that
        // runs at 600 and asks for 1000 more is therefore due at 1600, even within a single
        // advance(5000).
        m_pending.push_back({m_now + ms, context, std::move(step)});
    }
    // Moves the clock on by `ms`, running every wait that ends on the way in
    // order (also the ones those start).
    void advance(qint64 ms)
    {
        // Fixed before the loop, because m_now moves with each wait taken from the queue.
        const qint64 end = m_now + ms;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                // The strict comparison lets the wait queued first run first when two are due at
                // the same time.
                if (it->due <= end && (next == m_pending.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            // The entry leaves the queue before its step runs: the step may call schedule(), and
            // push_back on a deque invalidates the iterators. A running step is therefore not
            // counted by pending() either.
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_now = due.due;
            // A wait whose context is gone is used up without running its step, but it counts in
            // pending() until it falls due.
            if (due.context)
                due.step();
        }
        m_now = end;
    }
    qint64 now() const { return m_now; }
    std::size_t pending() const { return m_pending.size(); }

private:
    qint64 m_now = 0;
    std::deque<Pending> m_pending;
};

// An item of the visual tree below `root` by its object name.
QQuickItem* itemNamed(QQuickItem* root, const QString& name)
{
    // Depth first, testing the root before its children, so the first match wins. It follows
    // childItems(), the visual parents, which can differ from the QObject parents that findChild()
    // walks.
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    return nullptr;
}

// The coach is declared last, so even without TearDown() it would be destroyed before the clock
// and the sets its hooks reach through the fixture.
class MacPermissionCoachTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        coach = std::make_unique<MacPermissionCoach>(nullptr);
        MacPermissionCoach::Hooks hooks;
        hooks.isGranted = [this](MacPermission p) { return granted.count(p) > 0; };
        // The call is recorded before the answer is worked out, so the list also holds attempts
        // that found no settings. As withSettings starts empty, the answer is false unless a test
        // adds the permission.
        hooks.openSettings = [this](MacPermission p) {
            opened.append(p);
            return withSettings.count(p) > 0;
        };
        hooks.after = [this](int ms, QObject* context, std::function<void()> step) {
            clock.schedule(ms, context, std::move(step));
        };
        // The object carries the raw name of its permission, which panelOnScreen() reads back. The
        // list keeps the history of panels, while the coach holds the current one.
        hooks.showPanel = [this](MacPermission p) {
            panels.append(p);
            auto* panel = new QObject;
            panel->setObjectName(toRaw(p));
            return panel;
        };
        coach->setHooks(std::move(hooks));
    }
    void TearDown() override
    {
        // The coach goes before the base class's TearDown(), so it does not outlive the temporary
        // home.
        coach.reset();
        TempHomeTest::TearDown();
    }

    // Empty when no panel is up, so one comparison tells both whether a panel shows and whose it
    // is.
    QString panelOnScreen() const { return coach->panel() ? coach->panel()->objectName() : QString(); }

    ManualClock clock;
    std::set<MacPermission> granted;
    std::set<MacPermission> withSettings;
    QList<MacPermission> opened;
    QList<MacPermission> panels;
    std::unique_ptr<MacPermissionCoach> coach;
};

} // namespace

TEST(MacPermission, RawValuesTitlesAndInstructionsInBothLanguages)
{
    EXPECT_EQ(allMacPermissions(),
              (QList<MacPermission>{MacPermission::screenRecording, MacPermission::accessibility,
                                    MacPermission::microphone}));
    struct Row {
        MacPermission permission;
        const char* raw;
        const char* korean;
        const char* english;
        const char* koreanHeadline;
        const char* englishHeadline;
    };
    const Row rows[] = {
        {MacPermission::screenRecording, "screenRecording", "화면 기록", "Screen Recording",
         "OVIK는 X 디스플레이로 화면을 봐요 — X11 세션에서 실행해 주세요.",
         "OVIK sees the screen through an X display — start it in an X11 session."},
        {MacPermission::accessibility, "accessibility", "접근성", "Accessibility",
         "데스크톱 접근성 설정에서 보조 기술(AT-SPI)을 켜 주세요.",
         "Turn on assistive technologies (AT-SPI) in the desktop's accessibility settings."},
        {MacPermission::microphone, "microphone", "마이크", "Microphone",
         "마이크를 연결하거나 켜고, 소리 설정에서 입력 장치로 골라 주세요.",
         "Connect or switch on a microphone and pick it as the input in the sound settings."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toRaw(row.permission), row.raw);
        EXPECT_EQ(macPermissionFromRaw(row.raw), row.permission);
        // The same row is read in both languages in turn, which works because the texts follow the
        // choice in force at the time of the call.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(title(row.permission), QString::fromUtf8(row.korean));
        EXPECT_EQ(guideInstruction(row.permission), QString::fromUtf8(row.koreanHeadline));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(title(row.permission), QString::fromUtf8(row.english));
        EXPECT_EQ(guideInstruction(row.permission), QString::fromUtf8(row.englishHeadline));
    }
    // Raw names match exactly: another capital or an empty text gives no permission rather than a
    // default.
    EXPECT_EQ(macPermissionFromRaw("Microphone"), std::nullopt);
    EXPECT_EQ(macPermissionFromRaw(""), std::nullopt);
    EXPECT_EQ(appDisplayName(), "OVIK");
}

// Centred on the visible area, its bottom 160 above the visible bottom.
TEST(MacPermission, PanelSitsAboveTheBottomOfTheVisibleArea)
{
    // Across, the first case is (1920 - 460) / 2 = 730. On the second screen the sums start from
    // the visible area's own corner: 1968 + (1232 - 460) / 2 = 2354 across and 32 + 992 - 160 -
    // 190 = 674 down.
    const QSize panel(460, 190);
    // A desktop panel of 40 at the bottom: 1080 - 40 - 160 - 190.
    EXPECT_EQ(coachPanelOrigin({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, panel), QPoint(730, 690));
    // A panel of 32 on top and 48 on the left; a second screen to the right.
    EXPECT_EQ(coachPanelOrigin({1920, 0, 1280, 1024}, {1968, 32, 1232, 992}, panel), QPoint(2354, 674));
}

TEST_F(MacPermissionCoachTest, AnAllowedPermissionIsAnnouncedAndLeavesTheRunningGuidance)
{
    coach->guide(MacPermission::screenRecording);
    granted.insert(MacPermission::microphone);
    QSignalSpy grants(coach.get(), &MacPermissionCoach::grantedJustNowChanged);
    coach->guide(MacPermission::microphone);
    EXPECT_EQ(coach->grantedJustNow(), MacPermission::microphone);
    EXPECT_EQ(grants.size(), 1);
    // The microphone was already granted, so its guide() opened no settings and left the active
    // permission alone. The wait queued by the first guide() therefore still leads to its panel at
    // 600.
    EXPECT_EQ(opened, QList<MacPermission>{MacPermission::screenRecording});
    EXPECT_EQ(coach->active(), MacPermission::screenRecording);
    clock.advance(600);
    EXPECT_EQ(panelOnScreen(), "screenRecording");
    // Announcing the same again notifies nobody.
    coach->guide(MacPermission::microphone);
    EXPECT_EQ(grants.size(), 1);
}

TEST_F(MacPermissionCoachTest, MicrophoneWithSettingsPollsWithoutAPanelUntilAllowed)
{
    withSettings.insert(MacPermission::microphone);
    // Because openSettings answers true here, the guide goes on to polling without a panel.
    coach->guide(MacPermission::microphone);
    EXPECT_EQ(coach->active(), MacPermission::microphone);
    EXPECT_EQ(opened, QList<MacPermission>{MacPermission::microphone});
    clock.advance(5000);
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_EQ(coach->grantedJustNow(), std::nullopt);
    granted.insert(MacPermission::microphone);
    // Checks come 1000 ms apart. The grant is made at 5000, just after the fifth check, so it goes
    // unseen at 5999 and is found by the sixth at 6000.
    clock.advance(999);
    EXPECT_EQ(coach->active(), MacPermission::microphone);
    clock.advance(1);
    EXPECT_EQ(coach->grantedJustNow(), MacPermission::microphone);
    EXPECT_EQ(coach->active(), std::nullopt);
    // The check that finds the grant queues no further one.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(MacPermissionCoachTest, WithoutSettingsToOpenThePanelShowsAfterTheDelayAndGoesOnGrant)
{
    for (MacPermission p : {MacPermission::microphone, MacPermission::accessibility, MacPermission::screenRecording}) {
        SCOPED_TRACE(toRaw(p).toStdString());
        // The three rounds share one coach and one clock. Clearing the sets makes each start
        // ungranted with an empty history, and shows that a finished round leaves nothing that
        // disturbs the next.
        granted.clear();
        panels.clear();
        coach->guide(p);
        clock.advance(599);
        EXPECT_FALSE(coach->panelShown());
        clock.advance(1);
        EXPECT_EQ(panelOnScreen(), toRaw(p));
        granted.insert(p);
        // The poll begins when the panel appears, so its first check comes 1600 ms after guide().
        clock.advance(1000);
        EXPECT_EQ(coach->grantedJustNow(), p);
        EXPECT_FALSE(coach->panelShown());
        EXPECT_EQ(coach->active(), std::nullopt);
        EXPECT_EQ(panels, QList<MacPermission>{p});
    }
}

TEST_F(MacPermissionCoachTest, StoppingOrSwitchingWithinTheDelayShowsOnlyTheLatestPanel)
{
    coach->guide(MacPermission::screenRecording);
    clock.advance(300);
    coach->stop();
    // Runs past 600, when the panel of the stopped guide would have come.
    clock.advance(1000);
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_EQ(coach->active(), std::nullopt);

    coach->guide(MacPermission::screenRecording);
    clock.advance(300);
    coach->guide(MacPermission::accessibility);
    // The first wait ends 600 ms after the first guide(), when accessibility is already the active
    // permission, so it shows nothing. The second ends 300 ms later and shows its panel.
    clock.advance(2000);
    EXPECT_EQ(panels, QList<MacPermission>{MacPermission::accessibility});
    EXPECT_EQ(panelOnScreen(), "accessibility");

    // The same permission twice: one panel replaces the other, one poll.
    panels.clear();
    coach->guide(MacPermission::accessibility);
    // Unlike a switch, a repeat leaves the first wait valid, so both waits show a panel. The
    // single pending wait after the next interval proves that two polls do not run side by side.
    coach->guide(MacPermission::accessibility);
    clock.advance(600);
    EXPECT_EQ(panels.size(), 2);
    EXPECT_EQ(panelOnScreen(), "accessibility");
    clock.advance(1000);
    EXPECT_EQ(clock.pending(), 1u);
}

TEST_F(MacPermissionCoachTest, AMicrophoneGuideKeepsThePanelUpAndItsCloseEndsIt)
{
    withSettings.insert(MacPermission::microphone);
    coach->guide(MacPermission::screenRecording);
    clock.advance(600);
    EXPECT_EQ(panelOnScreen(), "screenRecording");
    coach->guide(MacPermission::microphone);
    // The panel still belongs to the earlier permission while the active one has moved on, so the
    // two can differ.
    EXPECT_EQ(panelOnScreen(), "screenRecording");
    EXPECT_EQ(coach->active(), MacPermission::microphone);
    // Only the microphone is polled now.
    granted.insert(MacPermission::screenRecording);
    clock.advance(3000);
    EXPECT_EQ(coach->grantedJustNow(), std::nullopt);
    // Stopping takes down whatever panel is up, including this one left by the earlier guide.
    coach->stop();
    EXPECT_FALSE(coach->panelShown());
    EXPECT_EQ(coach->active(), std::nullopt);
}

TEST_F(MacPermissionCoachTest, SixHundredChecksEndThePollButLeaveThePanel)
{
    coach->guide(MacPermission::accessibility);
    clock.advance(600);
    ASSERT_TRUE(coach->panelShown());
    // The poll allows 600 checks of 1000 ms each, counted from the panel's appearance. One
    // millisecond before the end the last check is still queued; once it has run, at 600 + 600000
    // = 600600, nothing is.
    clock.advance(600 * 1000 - 1);
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(1);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_EQ(clock.now(), 600 + 600 * 1000);
    // With no check left, this grant goes unnoticed. The panel and the active permission stay, so
    // the user can still follow the instruction.
    granted.insert(MacPermission::accessibility);
    clock.advance(10000);
    EXPECT_EQ(coach->grantedJustNow(), std::nullopt);
    EXPECT_TRUE(coach->panelShown());
    EXPECT_EQ(coach->active(), MacPermission::accessibility);
    // Guiding again sees the grant at once.
    coach->guide(MacPermission::accessibility);
    EXPECT_EQ(coach->grantedJustNow(), MacPermission::accessibility);
}

TEST_F(MacPermissionCoachTest, GuidingAnotherPermissionClearsTheLastGrant)
{
    granted.insert(MacPermission::microphone);
    coach->guide(MacPermission::microphone);
    ASSERT_EQ(coach->grantedJustNow(), MacPermission::microphone);
    // Starting on a permission that is not yet granted drops the earlier announcement, which would
    // otherwise name the wrong one.
    coach->guideRaw(QStringLiteral("accessibility"));
    EXPECT_EQ(coach->grantedJustNow(), std::nullopt);
    EXPECT_EQ(coach->activeRaw(), "accessibility");
    // An unknown raw name is ignored and leaves the running guidance as it was; isGrantedRaw()
    // answers false for it.
    coach->guideRaw(QStringLiteral("camera"));
    EXPECT_EQ(coach->activeRaw(), "accessibility");
    EXPECT_EQ(coach->permissions(), (QStringList{"screenRecording", "accessibility", "microphone"}));
    EXPECT_EQ(coach->titleOf("accessibility"), "Accessibility");
    EXPECT_TRUE(coach->isGrantedRaw("microphone"));
    EXPECT_FALSE(coach->isGrantedRaw("camera"));
}

TEST_F(MacPermissionCoachTest, ARelaunchThatCannotStartKeepsThisInstance)
{
    MacPermissionCoach::Hooks hooks;
    int calls = 0;
    // The hook counts in a local variable by reference, so it may run only while this test body
    // does.
    hooks.relaunch = [&] {
        ++calls;
        return false;
    };
    coach->setHooks(std::move(hooks));
    EXPECT_FALSE(coach->relaunch());
    EXPECT_EQ(calls, 1);
}

// The real panel: a frameless window of 460 × 190 on top, with the headline;
// its close button stops the guidance.
TEST_F(MacPermissionCoachTest, ThePanelWindowHoldsTheHeadlineAndClosesTheGuidance)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    coach->setEngine(&engine);
    // No showPanel hook is given, so the coach builds its own window with the engine set above.
    MacPermissionCoach::Hooks hooks = {};
    hooks.isGranted = [](MacPermission) { return false; };
    hooks.openSettings = [](MacPermission) { return false; };
    hooks.after = [this](int ms, QObject* context, std::function<void()> step) {
        clock.schedule(ms, context, std::move(step));
    };
    coach->setHooks(std::move(hooks));
    coach->guide(MacPermission::accessibility);
    clock.advance(600);
    auto* window = qobject_cast<QQuickWindow*>(coach->panel());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "OVIK Permission");
    EXPECT_EQ(window->size(), QSize(460, 190));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    auto* headline = itemNamed(window->contentItem(), "permissionPanelHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->property("text").toString(),
              "Turn on assistive technologies (AT-SPI) in the desktop's accessibility settings.");
    // Watches the window's lifetime, as the plain pointer would tell nothing after deletion.
    QPointer<QQuickWindow> guard(window);
    // Emitted by name, since the test knows the window only as a QQuickWindow. The window is the
    // sender, so it is hidden at once but deleted later, not in the middle of its own signal.
    QMetaObject::invokeMethod(window, "closeRequested");
    EXPECT_FALSE(coach->panelShown());
    EXPECT_EQ(coach->active(), std::nullopt);
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(guard->isVisible());
    // No event loop runs here to carry out deferred deletions, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the closed panel was not released";
}

// The settings rows already say what to check, so their button only opens
// the desktop's settings and watches for the grant: never a panel, and
// nothing at all where the desktop has no settings for it.
TEST_F(MacPermissionCoachTest, OpeningTheSettingsFromTheRowsShowsNoPanel)
{
    EXPECT_FALSE(coach->openSettingsRaw("camera"));
    EXPECT_FALSE(coach->openSettingsRaw("accessibility"));  // no settings program
    EXPECT_EQ(coach->active(), std::nullopt);

    withSettings.insert(MacPermission::accessibility);
    EXPECT_TRUE(coach->openSettingsRaw("accessibility"));
    EXPECT_EQ(coach->active(), MacPermission::accessibility);
    clock.advance(3000);
    EXPECT_TRUE(panels.isEmpty());
    granted.insert(MacPermission::accessibility);
    clock.advance(1000);
    EXPECT_EQ(coach->grantedJustNow(), MacPermission::accessibility);
    EXPECT_EQ(coach->active(), std::nullopt);
    EXPECT_TRUE(panels.isEmpty());

    // Already allowed: announced at once, nothing opened.
    granted.insert(MacPermission::microphone);
    EXPECT_TRUE(coach->openSettingsRaw("microphone"));
    EXPECT_EQ(coach->grantedJustNow(), MacPermission::microphone);
    // The first entry is the attempt that found no settings, the second the one that worked. The
    // unknown name and the microphone, already granted, did not reach the hook.
    EXPECT_EQ(opened, (QList<MacPermission>{MacPermission::accessibility, MacPermission::accessibility}));
}
