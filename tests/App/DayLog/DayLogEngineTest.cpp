// The day-log engine on an injected clock, idle time and frontmost
// application, writing real files in a temporary home.
#include "App/DayLog/DayLogEngine.h"
#include "App/Recording/ScreenGrab.h"

#include "Core/TraceLog.h"

#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <sys/stat.h>

using namespace ovik;
using namespace ovik::test;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

QDateTime seoul(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kSeoul);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

class DayLogEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        engine.setDefaults(defaults);
        engine.setCalendar(kSeoul);
        DayLogEngine::Sources sources;
        sources.now = [this] { return clock; };
        sources.idleSeconds = [this] { return idle; };
        sources.frontmost = [this] { return front; };
        engine.setSources(sources);
    }

    void enable()
    {
        defaults.setBool("dayTrackerEnabled", true);
        engine.applySettings();
        engine.waitForBackgroundWork();
    }
    void show(const char* bundle, const char* name, int minutesLater = 1)
    {
        clock = clock.addSecs(minutesLater * 60);
        front = DayLogEngine::FrontmostApp{QString::fromUtf8(bundle), QString::fromUtf8(name)};
        engine.recordFrontmostApp();
        engine.waitForBackgroundWork();
    }
    QString timelineOf(const QDateTime& day) const
    {
        return QDir(DayLogEngine::dayFolder(day, kSeoul)).filePath("timeline.jsonl");
    }
    QStringList appsOf(const QDateTime& day) const
    {
        QStringList apps;
        for (const DayLogTimelineEntry& entry : DayLogEngine::readTimeline(timelineOf(day)))
            apps << entry.bundleId;
        return apps;
    }

    TempHome home;
    UserDefaults defaults{home.configHome() + "/ovik/settings.conf"};
    DayLogEngine engine{nullptr};
    QDateTime clock = seoul(2026, 3, 10, 9, 0);
    std::optional<double> idle = 1;
    std::optional<DayLogEngine::FrontmostApp> front;
};

TEST_F(DayLogEngineTest, SettingsReadTheirDefaultsWhenMissingOrMistyped)
{
    engine.reloadSettings();
    EXPECT_FALSE(engine.isEnabled());
    EXPECT_TRUE(engine.snapshotsEnabled());
    EXPECT_EQ(engine.intervalMin(), 5);
    EXPECT_EQ(engine.digestHour(), 21);

    struct Case {
        const char* key;
        QVariant stored;
        int interval;
        int hour;
    } cases[] = {
        {"dayTrackerIntervalMin", QString("five"), 5, 21},
        {"dayTrackerIntervalMin", 12, 12, 21},
        {"dayTrackerIntervalMin", QString("7"), 7, 21},
        {"dayTrackerDigestHour", 0, 5, 0},
        {"dayTrackerDigestHour", QString("late"), 5, 21},
    };
    for (const Case& c : cases) {
        defaults.remove("dayTrackerIntervalMin");
        defaults.remove("dayTrackerDigestHour");
        defaults.setObject(c.key, c.stored);
        engine.reloadSettings();
        EXPECT_EQ(engine.intervalMin(), c.interval) << c.key << c.stored.toString().toStdString();
        EXPECT_EQ(engine.digestHour(), c.hour) << c.key << c.stored.toString().toStdString();
    }

    // A missing key resets the field.
    defaults.setBool("dayTrackerSnapshots", false);
    engine.reloadSettings();
    EXPECT_FALSE(engine.snapshotsEnabled());
    defaults.remove("dayTrackerSnapshots");
    engine.reloadSettings();
    EXPECT_TRUE(engine.snapshotsEnabled());
}

TEST_F(DayLogEngineTest, SwitchingOnStartsTrackingAndTheSnapshotTimerAndSamplesAtOnce)
{
    front = DayLogEngine::FrontmostApp{QString("firefox"), QString("Firefox")};
    engine.applySettings();  // off before and after: nothing
    EXPECT_FALSE(engine.isTracking());

    for (auto [stored, ms] : {std::pair{0, 60000}, {-3, 60000}, {2, 120000}}) {
        defaults.setInteger("dayTrackerIntervalMin", stored);
        engine.setEnabled(true);
        engine.waitForBackgroundWork();
        EXPECT_TRUE(engine.isTracking());
        EXPECT_EQ(engine.snapshotTimerIntervalMs(), ms) << stored;
    }
    EXPECT_EQ(appsOf(clock), QStringList{"firefox"});
    EXPECT_EQ(defaults.boolean("dayTrackerEnabled"), std::optional<bool>(true));

    defaults.setBool("dayTrackerSnapshots", false);
    engine.applySettings();
    EXPECT_FALSE(engine.hasSnapshotTimer());

    engine.setEnabled(false);
    EXPECT_FALSE(engine.isTracking());
    EXPECT_FALSE(engine.hasSnapshotTimer());
}

TEST_F(DayLogEngineTest, OneLinePerSwitchWithTheKeysInOrder)
{
    enable();
    show("firefox", "Firefox");
    for (int i = 0; i < 10; ++i)
        show("firefox", "Firefox (renamed)");
    show("thunderbird", "Thunderbird");
    show("firefox", "Firefox");
    EXPECT_EQ(appsOf(clock), (QStringList{"firefox", "thunderbird", "firefox"}));
    ASSERT_EQ(engine.todaySummaries().size(), 2);
    EXPECT_EQ(engine.todaySummaries().first().bundleId, "firefox");

    // The line format, byte for byte.
    const DayLogTimelineEntry safari{QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), QTimeZone::utc()),
                                     "com.apple.Safari", "Safari"};
    EXPECT_EQ(DayLogEngine::timelineLine(safari),
              QByteArray(R"({"timestamp":60.5,"bundleId":"com.apple.Safari","appName":"Safari"})" "\n"));
    const DayLogTimelineEntry quoted{safari.timestamp, "a\"b", QString::fromUtf8("메모\n")};
    EXPECT_EQ(DayLogEngine::timelineLine(quoted),
              QByteArray(R"({"timestamp":60.5,"bundleId":"a\"b","appName":"메모\n"})" "\n"));

    // The tree is private.
    EXPECT_EQ(modeOf(DayLogEngine::rootFolder()), 0700u);
    EXPECT_EQ(modeOf(DayLogEngine::dayFolder(clock, kSeoul)), 0700u);
    EXPECT_EQ(modeOf(timelineOf(clock)), 0600u);
}

TEST_F(DayLogEngineTest, NoSamplesWhileLockedIdleOrWithoutAFrontmostApp)
{
    enable();  // no frontmost application: nothing
    EXPECT_FALSE(QFile::exists(timelineOf(clock)));

    idle = 181;
    show("firefox", "Firefox");
    EXPECT_TRUE(appsOf(clock).isEmpty());
    idle = 180;  // exactly 180 s is not idle
    show("firefox", "Firefox");
    EXPECT_EQ(appsOf(clock), QStringList{"firefox"});
    idle = std::nullopt;  // unknown idle time counts as present
    show("gimp", "GIMP");
    EXPECT_EQ(appsOf(clock), (QStringList{"firefox", "gimp"}));

    engine.setLocked(true);
    EXPECT_TRUE(engine.isLocked());
    show("thunderbird", "Thunderbird");
    EXPECT_EQ(appsOf(clock), (QStringList{"firefox", "gimp"}));
    engine.setLocked(false);  // a sample at once
    engine.waitForBackgroundWork();
    EXPECT_EQ(appsOf(clock), (QStringList{"firefox", "gimp", "thunderbird"}));
}

TEST_F(DayLogEngineTest, MissingNamesFallBack)
{
    enable();
    struct Case {
        std::optional<QString> bundle;
        std::optional<QString> name;
        const char* storedBundle;
        const char* storedName;
    } cases[] = {
        {QString("Gimp"), QString("GNU Image Manipulation Program"), "Gimp", "GNU Image Manipulation Program"},
        {std::nullopt, QString("xterm"), "xterm", "xterm"},
        {std::nullopt, std::nullopt, "unknown", "Unknown App"},
        {QString("Gimp"), std::nullopt, "Gimp", "Unknown App"},
    };
    for (const Case& c : cases) {
        clock = clock.addSecs(60);
        front = DayLogEngine::FrontmostApp{c.bundle, c.name};
        engine.recordFrontmostApp();
        engine.waitForBackgroundWork();
        const QList<DayLogTimelineEntry> entries = DayLogEngine::readTimeline(timelineOf(clock));
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.last().bundleId, c.storedBundle);
        EXPECT_EQ(entries.last().appName, c.storedName);
    }
}

TEST_F(DayLogEngineTest, DeDuplicationFollowsTheFileAcrossLaunchesAndMidnight)
{
    // Yesterday ended with Firefox.
    const QDateTime yesterday = seoul(2026, 3, 9, 23, 58);
    ASSERT_TRUE(DayLogEngine::appendTimelineEntry({yesterday, "firefox", "Firefox"}, timelineOf(yesterday)));
    clock = yesterday;
    front = DayLogEngine::FrontmostApp{QString("firefox"), QString("Firefox")};
    // The first sample after launch is written even when the same app ends the file.
    enable();
    EXPECT_EQ(appsOf(yesterday), (QStringList{"firefox", "firefox"}));

    // Past midnight, before a refresh has seen the new day: not written.
    show("firefox", "Firefox", 3);
    EXPECT_EQ(clock.date(), QDate(2026, 3, 10));
    EXPECT_TRUE(appsOf(clock).isEmpty());
    engine.refreshToday();
    engine.waitForBackgroundWork();
    show("firefox", "Firefox");
    EXPECT_EQ(appsOf(clock), QStringList{"firefox"});
}

// A quick switch away and back: a reading of today's file that began before
// the switch away, and whose answer arrives after it, does not make the
// switch back look like no switch at all.
TEST_F(DayLogEngineTest, AQuickSwitchBackIsRecordedWhileAnEarlierReadingIsOnItsWay)
{
    enable();
    show("firefox", "Firefox");

    // The reading begins; the engine's worker is then held until the end of
    // the test, so that the reading's answer waits in the event queue.
    engine.refreshToday();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> readingAnswered{false};
    engine.runInBackground([opened, &readingAnswered] {
        readingAnswered = true;
        opened.wait();
    });
    // Opened at the latest when the test ends, also on a failed assertion.
    struct Gate {
        std::promise<void>& promise;
        bool isOpen = false;
        void open()
        {
            if (!std::exchange(isOpen, true))
                promise.set_value();
        }
        ~Gate() { open(); }
    } release{gate};
    QElapsedTimer waited;
    waited.start();
    while (!readingAnswered && waited.elapsed() < 30000)
        QThread::msleep(1);
    ASSERT_TRUE(readingAnswered);

    clock = clock.addSecs(60);
    front = DayLogEngine::FrontmostApp{QString("thunderbird"), QString("Thunderbird")};
    engine.recordFrontmostApp();
    QCoreApplication::sendPostedEvents();  // the earlier reading's answer: Firefox came last
    clock = clock.addSecs(60);
    front = DayLogEngine::FrontmostApp{QString("firefox"), QString("Firefox")};
    engine.recordFrontmostApp();
    release.open();
    engine.waitForBackgroundWork();
    EXPECT_EQ(appsOf(clock), (QStringList{"firefox", "thunderbird", "firefox"}));
}

TEST_F(DayLogEngineTest, ReadersSkipDamageAndListSnapshotsByName)
{
    const QString folder = DayLogEngine::dayFolder(clock, kSeoul);
    ASSERT_TRUE(DayLogEngine::makePrivateFolder(folder));
    QFile file(timelineOf(clock));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"appName":"A","bundleId":"a","timestamp":10})" "\n\n"
               R"({"timestamp":"x","bundleId":"b","appName":"B"})" "\n"
               R"({"timestamp":20,"bundleId":"c","appName":"C"})" "\n"
               R"({"timestamp":30,"bundleId":"d","app)");
    file.close();
    const QList<DayLogTimelineEntry> entries = DayLogEngine::readTimeline(timelineOf(clock));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].bundleId, "a");
    EXPECT_EQ(entries[1].bundleId, "c");
    EXPECT_TRUE(DayLogEngine::readTimeline(folder + "/missing.jsonl").isEmpty());

    for (const char* name : {"0915.jpg", "0905.JPG", "0910.jpeg", ".0900.jpg"})
        QFile(folder + "/" + name).open(QIODevice::WriteOnly);
    const QList<QUrl> snapshots = DayLogEngine::snapshotFiles(folder);
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(QFileInfo(snapshots[0].toLocalFile()).fileName(), "0905.JPG");
    EXPECT_EQ(QFileInfo(snapshots[1].toLocalFile()).fileName(), "0915.jpg");
    EXPECT_TRUE(DayLogEngine::snapshotFiles(folder + "/nowhere").isEmpty());
}

// A crash cut the file's last line off: the next entry starts a line of its
// own, so it is read, and the cut line stays as it was. An empty file and a
// file that ends with its line get no extra line.
TEST_F(DayLogEngineTest, AnEntryAfterACutOffLastLineStartsANewLine)
{
    const QString folder = DayLogEngine::dayFolder(clock, kSeoul);
    ASSERT_TRUE(DayLogEngine::makePrivateFolder(folder));
    const QString path = timelineOf(clock);
    const QByteArray whole = R"({"appName":"A","bundleId":"a","timestamp":10})" "\n";
    const QByteArray cut = R"({"timestamp":30,"bundleId":"d","app)";
    struct Case {
        const char* name;
        QByteArray before;
        QStringList read;  // bundle ids after one append of "e"
    };
    const QList<Case> cases{
        {"cut off", whole + cut, {"a", "e"}},
        {"whole lines", whole, {"a", "e"}},
        {"empty", QByteArray(), {"e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.before);
        file.close();
        ASSERT_TRUE(DayLogEngine::appendTimelineEntry({clock, "e", "E"}, path));
        QStringList read;
        for (const DayLogTimelineEntry& entry : DayLogEngine::readTimeline(path))
            read << entry.bundleId;
        EXPECT_EQ(read, c.read);
        const QByteArray after = readFile(path);
        EXPECT_TRUE(after.startsWith(c.before));
        EXPECT_TRUE(after.endsWith("}\n"));
        EXPECT_EQ(after.count('\n'), c.before.count('\n') + (c.before.endsWith('\n') || c.before.isEmpty() ? 1 : 2));
    }
}

TEST_F(DayLogEngineTest, PruningRemovesDaysOlderThanFourteenDaysOnly)
{
    const QString root = DayLogEngine::rootFolder();
    for (const char* name : {"2026-02-14", "2026-02-15", "notes"})
        ASSERT_TRUE(QDir().mkpath(root + "/" + name));
    QFile(root + "/2026-02-13").open(QIODevice::WriteOnly);  // a plain file

    DayLogEngine::pruneOldDays(seoul(2026, 2, 27, 23, 59), kSeoul);
    EXPECT_TRUE(QDir(root + "/2026-02-14").exists());
    DayLogEngine::pruneOldDays(seoul(2026, 2, 28, 0, 1), kSeoul);
    EXPECT_FALSE(QDir(root + "/2026-02-14").exists());
    EXPECT_TRUE(QDir(root + "/2026-02-15").exists());
    EXPECT_TRUE(QDir(root + "/notes").exists());
    EXPECT_TRUE(QFile::exists(root + "/2026-02-13"));
    DayLogEngine::pruneOldDays(seoul(2026, 2, 28, 0, 1), kSeoul);  // again: nothing else goes
}

TEST_F(DayLogEngineTest, TimelineEntriesReadTheLastDaysOldestFirst)
{
    for (int day = 1; day <= 9; ++day) {
        const QDateTime at = seoul(2026, 3, day, 10, 0);
        ASSERT_TRUE(DayLogEngine::appendTimelineEntry({at, QString("app%1").arg(day), "App"}, timelineOf(at)));
    }
    const QDateTime end = seoul(2026, 3, 9, 23, 0);
    const auto bundles = [](const QList<DayLogTimelineEntry>& entries) {
        QStringList list;
        for (const auto& e : entries)
            list << e.bundleId;
        return list;
    };
    EXPECT_EQ(bundles(DayLogEngine::timelineEntries(0, end, kSeoul)), QStringList{"app9"});
    EXPECT_EQ(bundles(DayLogEngine::timelineEntries(7, end, kSeoul)),
              (QStringList{"app3", "app4", "app5", "app6", "app7", "app8", "app9"}));
}

TEST_F(DayLogEngineTest, AppendsAtOnceNeverInterleave)
{
    const QString path = timelineOf(clock);
    const QString longName(4000, u'x');
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([&, t] {
            for (int i = 0; i < 50; ++i)
                DayLogEngine::appendTimelineEntry({clock, QString("app%1").arg(t), longName}, path);
        });
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(DayLogEngine::readTimeline(path).size(), 200);
    EXPECT_EQ(readFile(path).count('\n'), 200);
}

TEST_F(DayLogEngineTest, AFailedWriteGoesToTheTraceAndTheEngineGoesOn)
{
    // The day folder's place is taken by a plain file.
    const QString folder = DayLogEngine::dayFolder(clock, kSeoul);
    ASSERT_TRUE(QDir().mkpath(DayLogEngine::rootFolder()));
    QFile(folder).open(QIODevice::WriteOnly);
    EXPECT_FALSE(DayLogEngine::appendTimelineEntry({clock, "a", "A"}, folder + "/timeline.jsonl"));
    EXPECT_TRUE(readFile(TraceLog::filePath()).contains("daylog timeline write failed: "));
}

TEST_F(DayLogEngineTest, ATickWritesASmallPrivateSnapshotNamedByTheMinute)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const auto tick = [&] {
        engine.snapshotTick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine.pendingSnapshots() == 0; }, 20000));
        engine.waitForBackgroundWork();
    };
    clock = seoul(2026, 3, 10, 14, 7, 30);
    tick();  // tracker off: nothing
    const QString folder = DayLogEngine::dayFolder(clock, kSeoul);
    EXPECT_FALSE(QFile::exists(folder + "/1407.jpg"));

    defaults.setBool("dayTrackerEnabled", true);
    engine.reloadSettings();
    idle = 200;  // idle: nothing
    tick();
    EXPECT_FALSE(QFile::exists(folder + "/1407.jpg"));
    idle = 1;
    // The display answers, but the user has not allowed the program's own
    // screen pictures: nothing is taken and the log says it needs them.
    tick();
    EXPECT_FALSE(QFile::exists(folder + "/1407.jpg"));
    EXPECT_TRUE(engine.screenCaptureNeedsPermission());
    ScreenGrab::setUserAllowsCapture(true);
    tick();
    ASSERT_TRUE(QFile::exists(folder + "/1407.jpg"));
    EXPECT_FALSE(engine.screenCaptureNeedsPermission());
    const QImage picture(folder + "/1407.jpg");
    EXPECT_FALSE(picture.isNull());
    EXPECT_LE(std::max(picture.width(), picture.height()), 1280);
    EXPECT_EQ(modeOf(folder + "/1407.jpg"), 0600u);
    EXPECT_TRUE(QDir(home.tempDir()).entryList({"ovik-daylog-*"}).isEmpty());
    ASSERT_EQ(engine.todaySnapshots().size(), 1);
    EXPECT_EQ(engine.todaySnapshots().first().toLocalFile(), folder + "/1407.jpg");

    // 119 files get a 120th; 120 get no more.
    for (int i = 0; i < 118; ++i)
        QFile(folder + QString("/0%1.jpg").arg(100 + i)).open(QIODevice::WriteOnly);
    clock = seoul(2026, 3, 10, 14, 8);
    tick();
    EXPECT_TRUE(QFile::exists(folder + "/1408.jpg"));
    EXPECT_EQ(DayLogEngine::snapshotFiles(folder).size(), 120);
    clock = seoul(2026, 3, 10, 14, 9);
    tick();
    EXPECT_FALSE(QFile::exists(folder + "/1409.jpg"));
}

// The snapshots wait for the user's yes: once it is given (from Settings or
// the Eyes card), the line that asks for it goes at once, not at the next
// snapshot, and no picture is taken by the press; taken back while
// snapshots are on, the line is there again. Without a display the yes
// alone is no permission.
TEST_F(DayLogEngineTest, TheYesGivenOrTakenBackShowsAtOnce)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    clock = seoul(2026, 3, 10, 14, 7, 30);
    idle = 1;
    defaults.setBool("dayTrackerEnabled", true);
    engine.reloadSettings();
    engine.snapshotTick();
    ASSERT_TRUE(engine.screenCaptureNeedsPermission());
    QSignalSpy changes(&engine, &DayLogEngine::screenCaptureNeedsPermissionChanged);

    ScreenGrab::setUserAllowsCapture(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.screenCaptureNeedsPermission(); }, 5000));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(engine.pendingSnapshots(), 0);
    EXPECT_FALSE(QFile::exists(DayLogEngine::dayFolder(clock, kSeoul) + "/1407.jpg"));

    ScreenGrab::setUserAllowsCapture(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.screenCaptureNeedsPermission(); }, 5000));
    // Snapshots off: taking the yes back asks for nothing.
    ScreenGrab::setUserAllowsCapture(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine.screenCaptureNeedsPermission(); }, 5000));
    defaults.setBool("dayTrackerSnapshots", false);
    engine.reloadSettings();
    ScreenGrab::setUserAllowsCapture(false);
    QTest::qWait(50);
    EXPECT_FALSE(engine.screenCaptureNeedsPermission());

    // The page shown again re-reads it: the yes given behind the engine's
    // back (the setting written by another handle) is seen then.
    defaults.setBool("dayTrackerSnapshots", true);
    engine.reloadSettings();
    engine.snapshotTick();
    ASSERT_TRUE(engine.screenCaptureNeedsPermission());
    defaults.setBool(QString::fromLatin1(ScreenCaptureConsent::settingKey), true);
    engine.applySettings();
    EXPECT_FALSE(engine.screenCaptureNeedsPermission());

    ScopedEnvironment env;
    env.unset("DISPLAY");
    ScreenGrab::setUserAllowsCapture(false);
    ScreenGrab::setUserAllowsCapture(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.screenCaptureNeedsPermission(); }, 5000));
}

TEST_F(DayLogEngineTest, WithoutADisplayTheSnapshotAsksOnceAndFlagsThePermission)
{
    ScopedEnvironment env;
    env.unset("DISPLAY");
    defaults.setBool("dayTrackerEnabled", true);
    engine.reloadSettings();
    engine.snapshotTick();
    EXPECT_TRUE(engine.screenCaptureNeedsPermission());
    EXPECT_TRUE(readFile(TraceLog::filePath()).contains("daylog snapshot skipped: screen recording not granted"));
    EXPECT_EQ(engine.pendingSnapshots(), 0);
}

} // namespace
