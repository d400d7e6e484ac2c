// The roster watch on a hand-driven clock, reading real screen pictures of
// the test X server through the fake model service.
#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/ScreenGrab.h"

#include "Core/OvikCloud.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include "ContextTestSupport.h"
#include "FakeHttpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include "ManualWatchClock.h"

using namespace ovik;
using namespace ovik::test;
using namespace std::chrono_literals;

namespace {

QCoro::Task<std::optional<MeetingRoster>> countedCapture(int* done)
{
    std::optional<MeetingRoster> r = co_await MeetingRosterWatcher::captureRoster();
    ++*done;
    co_return r;
}

class RosterWatcherTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::anthropicHostKey, server.baseUrl()));
        clock = std::make_shared<ManualWatchClock>();
        // The user has allowed the program's own screen pictures; the case
        // without that yes takes it back.
        ScreenGrab::setUserAllowsCapture(true);
    }
    void TearDown() override
    {
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }
    void anthropicKey() { home().writeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-test"})"); }
    void roster(const QByteArray& input)
    {
        server.on("POST", "/v1/messages",
                  HttpReply::json(R"({"content":[{"type":"tool_use","name":"report_roster","input":)" + input + "}]}"));
    }
    // The watcher under test reads the roster the real way; the test only
    // counts the finished reads.
    std::unique_ptr<MeetingRosterWatcher> makeWatcher()
    {
        auto watcher = std::make_unique<MeetingRosterWatcher>(clock);
        int* done = &captures;
        watcher->setCaptureForTesting([done] { return countedCapture(done); });
        return watcher;
    }
    // Moves the clock to `seconds` after the start; a capture due by then
    // is waited for.
    void runTo(qint64 seconds)
    {
        const bool due = clock->nextDue() && *clock->nextDue() <= seconds * 1000;
        const int before = captures;
        clock->advanceTo(seconds * 1000);
        if (due) {
            ASSERT_TRUE(waitUntil([&] { return captures > before; }, 20000)) << "no capture at " << seconds;
        }
    }
    QStringList traceLines() const
    {
        QFile f(TraceLog::filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    FakeHttpServer server;
    std::shared_ptr<ManualWatchClock> clock;
    int captures = 0;
};

TEST_F(RosterWatcherTest, CapturesOnScheduleAndKeepsEachAnswer)
{
    anthropicKey();
    roster(R"({"isVideoCall":true,"participants":["Kim","Lee"],"activeSpeaker":"Kim"})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    EXPECT_TRUE(watcher.hasTask());
    ASSERT_EQ(clock->nextDue(), 25'000);

    const qint64 captures[] = {25, 115, 355, 655};
    int count = 0;
    for (const qint64 at : captures) {
        runTo(at - 1);
        EXPECT_EQ(server.requestCount(), count) << "early at " << at - 1;
        runTo(at);
        ++count;
        ASSERT_EQ(server.requestCount(), count) << "at " << at;
        ASSERT_EQ(watcher.snapshots().size(), count);
        EXPECT_EQ(watcher.snapshots().last().capturedAt, clock->now());
    }
    EXPECT_EQ(watcher.snapshots().first().roster, (MeetingRoster{{"Kim", "Lee"}, QStringLiteral("Kim")}));
    EXPECT_TRUE(traceLines().last().endsWith(QStringLiteral("roster: Kim, Lee active=Kim")));

    // The rest of the twelve, then nothing more.
    for (qint64 at = 955; at <= 3055; at += 300)
        runTo(at);
    EXPECT_EQ(server.requestCount(), 12);
    EXPECT_EQ(clock->nextDue(), std::nullopt);
    EXPECT_TRUE(watcher.hasTask());  // finished, kept until the coordinator clears it
    watcher.start();
    EXPECT_EQ(clock->nextDue(), std::nullopt);
}

TEST_F(RosterWatcherTest, WithoutACredentialTheWatchRunsAndKeepsNothing)
{
    roster(R"({"isVideoCall":true,"participants":["Kim"]})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    for (qint64 at : {25, 115, 355, 655, 955, 1255, 1555, 1855, 2155, 2455, 2755, 3055})
        runTo(at);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    EXPECT_EQ(clock->nextDue(), std::nullopt);
}

// Until the user allows the program's own screen pictures, the watch runs
// its schedule but takes no picture and sends nothing; the first capture
// after the yes reads the roster.
TEST_F(RosterWatcherTest, WithoutTheUsersYesNoPictureIsTakenOrSent)
{
    ScreenGrab::setUserAllowsCapture(false);
    anthropicKey();
    roster(R"({"isVideoCall":true,"participants":["Kim"]})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    runTo(25);
    runTo(115);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    EXPECT_TRUE(traceLines().last().endsWith(QStringLiteral("roster: skipped, screen capture not allowed")));
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("ovik-*")}, QDir::Files).isEmpty());

    ScreenGrab::setUserAllowsCapture(true);
    runTo(355);
    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(server.requests().first().body).object();
    const QJsonArray content = sent["messages"].toArray().first().toObject()["content"].toArray();
    EXPECT_EQ(content.first().toObject()["type"].toString(), "image");
    ASSERT_EQ(watcher.snapshots().size(), 1);
    EXPECT_EQ(watcher.snapshots().first().roster, (MeetingRoster{{"Kim"}, std::nullopt}));
}

TEST_F(RosterWatcherTest, KeepsOnlyRostersThatNameSomeone)
{
    anthropicKey();
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    roster(R"({"isVideoCall":false,"participants":["Kim"],"activeSpeaker":"Kim"})");  // not a call
    runTo(25);
    roster(R"({"isVideoCall":true,"participants":[],"activeSpeaker":"Lee"})");
    runTo(115);
    roster(R"({"isVideoCall":true,"participants":["Park"]})");
    runTo(355);
    server.on("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    runTo(655);
    ASSERT_EQ(server.requestCount(), 4);
    ASSERT_EQ(watcher.snapshots().size(), 2);
    EXPECT_EQ(watcher.snapshots()[0].roster, (MeetingRoster{{}, QStringLiteral("Lee")}));
    EXPECT_EQ(watcher.snapshots()[1].roster, (MeetingRoster{{"Park"}, std::nullopt}));
    EXPECT_TRUE(traceLines().last().endsWith(QStringLiteral("roster: Park active=-")));
}

TEST_F(RosterWatcherTest, CancelEndsASleepingWatchAndTheNextStartBeginsAfresh)
{
    anthropicKey();
    roster(R"({"isVideoCall":true,"participants":["Kim"]})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    runTo(25);
    ASSERT_EQ(watcher.snapshots().size(), 1);

    watcher.start();  // a watch runs: nothing changes
    EXPECT_EQ(watcher.snapshots().size(), 1);

    watcher.cancel();
    EXPECT_FALSE(watcher.hasTask());
    EXPECT_EQ(clock->nextDue(), std::nullopt);
    clock->advanceTo(200'000);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(watcher.snapshots().size(), 1);  // kept for the stop to hand on

    watcher.start();
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    EXPECT_EQ(clock->nextDue(), 225'000);
}

TEST_F(RosterWatcherTest, ACaptureThatEndsAfterTheCancelIsDropped)
{
    anthropicKey();
    HttpReply slow = HttpReply::json(R"({"content":[{"type":"tool_use","input":{"isVideoCall":true,"participants":["Kim"]}}]})");
    slow.delayMs = 500;
    server.on("POST", "/v1/messages", slow);
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    clock->advanceTo(25'000);
    ASSERT_TRUE(server.waitForRequests(1, 20000));
    watcher.cancel();  // the recording stops while the model is still reading
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    EXPECT_EQ(clock->nextDue(), std::nullopt);
}

TEST_F(RosterWatcherTest, RecordingStartsForgetEarlierSnapshotsEvenWithoutAWatch)
{
    anthropicKey();
    roster(R"({"isVideoCall":true,"participants":["Kim"]})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    runTo(25);
    watcher.cancel();
    ASSERT_EQ(watcher.snapshots().size(), 1);

    // The next recording records the microphone only and starts no watch.
    watcher.beginRecording();
    EXPECT_TRUE(watcher.snapshots().isEmpty());
    EXPECT_FALSE(watcher.hasTask());
}

TEST_F(RosterWatcherTest, TheSettingSwitchesTheWatchOff)
{
    anthropicKey();
    roster(R"({"isVideoCall":true,"participants":["Kim"]})");
    auto owned = makeWatcher();
    MeetingRosterWatcher& watcher = *owned;
    watcher.start();
    runTo(25);
    watcher.cancel();

    const struct {
        QVariant stored;
        bool starts;
    } cases[] = {{false, false}, {QStringLiteral("false"), false}, {true, true}, {0, true}, {QStringLiteral("no"), true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(UserDefaults::standard().setObject("autoRosterCapture", c.stored));
        watcher.start();
        EXPECT_EQ(watcher.hasTask(), c.starts) << c.stored.toString().toStdString();
        if (!c.starts) {
            EXPECT_EQ(watcher.snapshots().size(), 1);  // not emptied
        }
        watcher.cancel();
    }
}

TEST_F(RosterWatcherTest, AWatcherThatGoesAwayEndsItsWatch)
{
    auto watcher = makeWatcher();
    watcher->start();
    watcher.reset();
    clock->advanceTo(25'000);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(BoottimeClockTest, WakesAfterTheDelay)
{
    const std::shared_ptr<WatchClock> clock = WatchClock::boottime();
    bool woke = false;
    QElapsedTimer t;
    t.start();
    auto alarm = clock->schedule(50ms, [&] { woke = true; });
    ASSERT_TRUE(waitUntil([&] { return woke; }, 10000));
    EXPECT_GE(t.elapsed(), 45);

    bool cancelled = false;
    auto gone = clock->schedule(20ms, [&] { cancelled = true; });
    gone.reset();
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(cancelled);
}

} // namespace
