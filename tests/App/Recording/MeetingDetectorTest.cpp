// The meeting detector's scan rules as a table over given input users and
// running applications, its life over several ticks, and one real meeting
// client on the test sound server.
#include "App/Recording/MeetingDetector.h"

#include "ContextTestSupport.h"

#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

using namespace ovik;
using Meeting = MeetingDetector::DetectedMeeting;
using MicActivity::MicUser;

namespace {

// A fixed moment, so that the snooze cases meet their limit to the second however long the test
// takes.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// A null id makes a user without an application id, which is different from one with an empty id.
MicUser user(int32_t pid, const char* id)
{
    return MicUser{pid, id ? std::optional<QString>(QString::fromUtf8(id)) : std::nullopt};
}

// A detector looking at a scripted desktop. The poll reads the users off
// the GUI thread, so the test changes them under a lock.
struct Desk {
    MeetingDetector detector;
    QMutex lock;
    QList<MicUser> users;
    QList<QString> running;
    QDateTime now = kNow;
    bool promptShows = true;
    QList<Meeting> announced;

    // The callbacks hold the address of this Desk, so it has to stay where it was built. The
    // handler's return value tells the detector whether a prompt is on screen.
    Desk()
    {
        detector.setSources({[this] {
                                 QMutexLocker locked(&lock);
                                 return users;
                             },
                             [this] { return running; }, [this] { return now; }});
        detector.onDetect = [this](const Meeting& m) {
            // The pending meeting is set before the handler runs.
            EXPECT_EQ(detector.pending(), std::optional<Meeting>(m));
            announced.append(m);
            return promptShows;
        };
    }
    // Runs one scan directly on the calling thread, without the timer or the poll, so its result
    // can be checked right after.
    void tick(bool recording = false)
    {
        detector.scan(currentUsers(), [recording] { return recording; });
    }
    QList<MicUser> currentUsers()
    {
        QMutexLocker locked(&lock);
        return users;
    }
    void addUser(const MicUser& u)
    {
        QMutexLocker locked(&lock);
        users.append(u);
    }
};

struct ScanCase {
    const char* label;
    QSet<int32_t> known;
    QList<MicUser> users;
    QList<QString> running;
    std::optional<Meeting> pendingBefore;
    // -1 is a snooze that has ended, 0 one that ends at this very moment and no longer holds the
    // detector back, and 60 one still running.
    int snoozeSeconds;  // snoozedUntil = now + this
    bool recording;
    std::optional<Meeting> announced;
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// Puts the detector into the state of the row, runs a single scan and compares. When nothing is to
// be announced, the pending meeting has to be the one from before, not an empty one.
TEST_P(ScanTest, AnnouncesAtMostOneNewMeetingApplication)
{
    const ScanCase& c = GetParam();
    Desk desk;
    desk.detector.setKnownPIDs(c.known);
    desk.detector.setPending(c.pendingBefore);
    desk.detector.setSnoozedUntil(kNow.addSecs(c.snoozeSeconds));
    desk.users = c.users;
    desk.running = c.running;
    desk.tick(c.recording);

    if (c.announced) {
        ASSERT_EQ(desk.announced.size(), 1);
        EXPECT_EQ(desk.announced.first(), *c.announced);
        EXPECT_EQ(desk.detector.pending(), c.announced);
    } else {
        EXPECT_TRUE(desk.announced.isEmpty());
        EXPECT_EQ(desk.detector.pending(), c.pendingBefore);
    }
    // The known set is replaced even when the scan stays quiet. That is why an application that
    // began during a recording or a snooze is not taken for a new one later.
    QSet<int32_t> pids;
    for (const MicUser& u : c.users)
        pids.insert(u.pid);
    EXPECT_EQ(desk.detector.knownPIDs(), pids);  // always the users of this tick
}

const Meeting kZoom{"Zoom", QStringLiteral("Zoom")};

// The second value of a meeting comes from the running applications and is set when they point to
// exactly one meeting application. Zoom alone gives Zoom, Zoom with Slack gives none, and the two
// Teams ids share one label and so give Teams.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScanTest,
    ::testing::Values(
        ScanCase{"zoom_starts", {}, {user(10, "us.zoom.xos")}, {"us.zoom.xos"}, {}, -1, false, kZoom},
        ScanCase{"known_pid_is_not_new", {10}, {user(10, "us.zoom.xos")}, {"us.zoom.xos"}, {}, -1, false, {}},
        ScanCase{"teams_by_prefix", {}, {user(11, "com.microsoft.teams2")}, {}, {}, -1, false,
                 Meeting{"Teams", std::nullopt}},
        ScanCase{"chrome_while_zoom_runs", {}, {user(12, "com.google.Chrome.helper")}, {"us.zoom.xos", "org.gnome.Nautilus"},
                 {}, -1, false, Meeting{"Chrome meeting (Meet)", QStringLiteral("Zoom")}},
        ScanCase{"chrome_with_zoom_and_slack", {}, {user(12, "com.google.Chrome")},
                 {"us.zoom.xos", "com.tinyspeck.slackmacgap"}, {}, -1, false,
                 Meeting{"Chrome meeting (Meet)", std::nullopt}},
        ScanCase{"both_teams_clients_are_one_app", {}, {user(13, "org.mozilla.firefox")},
                 {"com.microsoft.teams", "com.microsoft.teams2"}, {}, -1, false,
                 Meeting{"Firefox meeting", QStringLiteral("Teams")}},
        ScanCase{"unknown_application", {}, {user(14, "org.gnome.SoundRecorder")}, {}, {}, -1, false, {}},
        ScanCase{"letter_case_counts", {}, {user(15, "US.ZOOM.xos")}, {}, {}, -1, false, {}},
        ScanCase{"no_id_is_skipped", {}, {user(16, nullptr), user(17, "com.hnc.Discord")}, {}, {}, -1, false,
                 Meeting{"Discord", std::nullopt}},
        ScanCase{"quiet_while_pending", {}, {user(18, "us.zoom.xos")}, {}, Meeting{"Slack Huddle", std::nullopt}, -1,
                 false, {}},
        ScanCase{"quiet_while_snoozed", {}, {user(19, "us.zoom.xos")}, {}, {}, 60, false, {}},
        ScanCase{"snooze_over_at_its_moment", {}, {user(20, "us.zoom.xos")}, {}, {}, 0, false,
                 Meeting{"Zoom", std::nullopt}},
        ScanCase{"quiet_while_recording", {}, {user(21, "us.zoom.xos")}, {}, {}, -1, true, {}},
        ScanCase{"two_new_users_first_wins", {}, {user(22, "com.brave.Browser"), user(23, "us.zoom.xos")}, {}, {}, -1,
                 false, Meeting{"Brave meeting", std::nullopt}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.label); });

// The id has to begin with the whole prefix: com.microsoft is shorter than the Teams and Edge
// prefixes and gets no label. The two sizes pin the tables, so adding an entry means changing this
// test as well.
TEST(MeetingDetectorTest, LabelsByPrefixInTableOrder)
{
    EXPECT_EQ(MeetingDetector::label("us.zoom.xos"), QStringLiteral("Zoom"));
    EXPECT_EQ(MeetingDetector::label("app.zoom.us"), QStringLiteral("Zoom"));
    EXPECT_EQ(MeetingDetector::label("com.apple.WebKit.GPU"), QStringLiteral("Safari meeting"));
    EXPECT_EQ(MeetingDetector::label("company.thebrowser.Browser"), QStringLiteral("Arc meeting (Meet)"));
    EXPECT_EQ(MeetingDetector::label("com.microsoft.edgemac"), QStringLiteral("Edge meeting"));
    EXPECT_EQ(MeetingDetector::label("com.microsoft"), std::nullopt);
    EXPECT_EQ(MeetingDetector::prefixLabels().size(), 13);
    EXPECT_EQ(MeetingDetector::meetingAppLabels().size(), 5);
}

TEST(MeetingDetectorTest, AnUnshownAnnouncementIsReleasedSoLaterMeetingsStillCome)
{
    Desk desk;
    desk.promptShows = false;
    desk.users = {user(30, "us.zoom.xos")};
    desk.tick();
    ASSERT_EQ(desk.announced.size(), 1);
    // The handler returned false, so the pending meeting is let go. If it stayed, Discord below
    // would be kept quiet behind a prompt nobody saw.
    EXPECT_FALSE(desk.detector.pending().has_value());

    // The same stretch of use is not announced again; a new application is.
    desk.tick();
    // Process 30 stays in the known set although its prompt was not shown.
    EXPECT_EQ(desk.announced.size(), 1);
    desk.users.append(user(31, "com.hnc.Discord"));
    desk.tick();
    ASSERT_EQ(desk.announced.size(), 2);
    EXPECT_EQ(desk.announced.last().label, QStringLiteral("Discord"));

    // Without any handler no prompt shows either.
    desk.detector.onDetect = nullptr;
    desk.users.append(user(32, "com.brave.Browser"));
    desk.tick();
    // A missing handler counts like one that returns false.
    EXPECT_FALSE(desk.detector.pending().has_value());
}

TEST(MeetingDetectorTest, ApplicationsThatStartWhileQuietAreNeverAnnouncedForThatStretch)
{
    Desk desk;
    desk.users = {user(40, "us.zoom.xos")};
    desk.tick(/*recording=*/true);
    // The scan during the recording had already put process 40 into the known set, so this one
    // finds nothing new.
    desk.tick(/*recording=*/false);  // still in use after the recording
    EXPECT_TRUE(desk.announced.isEmpty());

    // It stops and starts again: a new stretch.
    desk.users.clear();
    // The empty scan drops 40 from the known set, so the same process number counts as new when it
    // comes back.
    desk.tick();
    desk.users = {user(40, "us.zoom.xos")};
    desk.tick();
    EXPECT_EQ(desk.announced.size(), 1);

    // While that one waits for an answer, another one starts and is missed.
    desk.users.append(user(41, "com.hnc.Discord"));
    desk.tick();
    // Clearing the pending meeting does not bring Discord back, because the scan before it had
    // already made 41 known.
    desk.detector.setPending(std::nullopt);
    desk.tick();
    EXPECT_EQ(desk.announced.size(), 1);
}

TEST(MeetingDetectorTest, StartsOnceAndNeverAnnouncesWhatRecordedAlready)
{
    Desk desk;
    desk.users = {user(50, "us.zoom.xos")};
    EXPECT_FALSE(desk.detector.isStarted());
    desk.detector.start([] { return false; });
    EXPECT_TRUE(desk.detector.isStarted());
    ASSERT_TRUE(ovik::test::waitUntil([&] { return desk.detector.isPolling(); }, 10000));
    // The first poll takes whoever is using the microphone as known, without announcing them.
    EXPECT_EQ(desk.detector.knownPIDs(), QSet<int32_t>{50});

    // If this second callback were taken over, the poll would believe a recording is running and
    // the Slack announcement below would not come. The tick after it passes a callback of its own
    // and does not depend on this.
    desk.detector.start([] { return true; });  // changes nothing
    desk.tick();
    EXPECT_TRUE(desk.announced.isEmpty());

    // The poll itself finds a new user within a few ticks.
    desk.addUser(user(51, "com.tinyspeck.slackmacgap"));
    ASSERT_TRUE(ovik::test::waitUntil([&] { return !desk.announced.isEmpty(); }, 20000));
    EXPECT_EQ(desk.announced.first(), (Meeting{"Slack Huddle", std::nullopt}));
}

// A meeting client that starts recording from the microphone of the test
// sound server, naming itself the way the Zoom Flatpak does.
TEST(MeetingDetectorSystemTest, AnnouncesARealRecordingClientByItsApplicationId)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SOURCE"))
        GTEST_SKIP() << "PulseAudio test service not running";
    MeetingDetector detector;
    QList<Meeting> announced;
    detector.onDetect = [&](const Meeting& m) {
        announced.append(m);
        return true;
    };
    // Started and polling before the client, which would otherwise belong to the users already
    // there and stay unannounced.
    detector.start([] { return false; });
    ASSERT_TRUE(ovik::test::waitUntil([&] { return detector.isPolling(); }, 10000));

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PulseAudio clients add the properties in this variable to their own, so plain parecord
    // appears under this application id.
    env.insert("PULSE_PROP", "application.id=us.zoom.Zoom");
    client.setProcessEnvironment(env);
    client.start("parecord", {"--device=" + qEnvironmentVariable("OVIK_TEST_MIC_SOURCE"), "/dev/null"});
    ASSERT_TRUE(client.waitForStarted(5000));

    // An expectation and not an assertion: an assertion would leave the test here and skip ending
    // the client below.
    EXPECT_TRUE(ovik::test::waitUntil([&] { return !announced.isEmpty(); }, 30000));
    client.terminate();
    client.waitForFinished(5000);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().label, QStringLiteral("Zoom"));
    EXPECT_EQ(detector.pendingLabel(), QStringLiteral("Zoom"));
}

} // namespace
