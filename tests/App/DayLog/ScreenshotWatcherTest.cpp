// The screenshot watcher on a real folder of a temporary home.
#include "App/DayLog/ScreenshotWatcher.h"

#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "\x89PNG data")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ScreenshotWatcherTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        folder = home().home() + "/Pictures/Screenshots";
    }
    void startWatcher()
    {
        watcher = std::make_unique<ScreenshotWatcher>([this](const QUrl& url) {
            reported << url.toLocalFile();
            reportedAfterMs << clock.elapsed();
        });
        watcher->start(folder);
    }
    // Runs the event loop for `ms`.
    static void run(int ms) { QTest::qWait(ms); }

    QString folder;
    std::unique_ptr<ScreenshotWatcher> watcher;
    QStringList reported;
    QList<qint64> reportedAfterMs;
    QElapsedTimer clock;
};

TEST_F(ScreenshotWatcherTest, NewImagesAreReportedOnceAfterTheySettle)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/old.png");
    startWatcher();
    EXPECT_EQ(watcher->seenCount(), 1);

    clock.start();
    writeFile(folder + "/Screenshot from 2026-03-10 09-00-00.png");
    writeFile(folder + "/notes.txt");
    writeFile(folder + "/empty.png", QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 5000));
    EXPECT_EQ(reported, QStringList{folder + "/Screenshot from 2026-03-10 09-00-00.png"});
    EXPECT_GE(reportedAfterMs.first(), ScreenshotWatcher::settleMs);

    // Touching the old one or the new one again reports nothing.
    writeFile(folder + "/old.png", "changed");
    writeFile(folder + "/Screenshot from 2026-03-10 09-00-00.png", "again");
    run(2200);
    EXPECT_EQ(reported.size(), 1);

    // Three at once: three reports.
    reported.clear();
    for (const char* name : {"a.png", "b.jpg", "c.webp"})
        writeFile(folder + "/" + name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 3; }, 5000));
    reported.sort();
    EXPECT_EQ(reported, (QStringList{folder + "/a.png", folder + "/b.jpg", folder + "/c.webp"}));
}

TEST_F(ScreenshotWatcherTest, DeletedLinkedOutAndHiddenFiles)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    startWatcher();

    // Deleted before it settles: never reported, not even when it comes back.
    const QString gone = folder + "/gone.png";
    watcher->handleAdded({gone});
    writeFile(gone);
    QFile::remove(gone);
    run(ScreenshotWatcher::settleMs + 300);
    writeFile(gone);
    run(2200);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(", ").toStdString();

    // A link to a file outside the folder is never reported.
    const QString outside = home().root() + "/secret.png";
    writeFile(outside);
    ASSERT_TRUE(QFile::link(outside, folder + "/link.png"));
    run(2200);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(", ").toStdString();

    // A hidden file being written counts at its rename.
    writeFile(folder + "/.shot.png.part");
    run(2200);
    EXPECT_TRUE(reported.isEmpty());
    ASSERT_TRUE(QFile::rename(folder + "/.shot.png.part", folder + "/shot.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 5000));
    EXPECT_EQ(reported, QStringList{folder + "/shot.png"});
}

TEST_F(ScreenshotWatcherTest, AFolderThatAppearsLaterIsWatchedThen)
{
    startWatcher();
    run(300);
    ASSERT_TRUE(QDir().mkpath(folder));
    run(1500);
    writeFile(folder + "/first.png");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 8000));
    EXPECT_EQ(reported, QStringList{folder + "/first.png"});
}

// However many screenshots the folder already holds, only the new ones are
// reported, each once, in the order they came.
TEST_F(ScreenshotWatcherTest, OnlyNewFilesAreReportedAtAnyFolderSize)
{
    for (const int existing : {0, 1999, 2001, 2100}) {
        SCOPED_TRACE(existing);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < existing; ++i)
            writeFile(folder + QString("/Screenshot %1.png").arg(i, 4, 10, QChar('0')));
        reported.clear();
        startWatcher();
        EXPECT_EQ(watcher->seenCount(), existing);
        QStringList fresh;
        for (const char* name : {"new 1.png", "new 2.png", "new 3.png"}) {
            fresh << folder + "/" + name;
            writeFile(fresh.last());
            const qsizetype expected = fresh.size();
            ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() >= expected; }, 8000));
        }
        run(2200);
        EXPECT_EQ(reported, fresh);
        watcher.reset();
    }
}

// Past 2000 seen paths the ones whose files are gone are forgotten, and a
// file that is still there stays seen.
TEST_F(ScreenshotWatcherTest, TheSeenSetForgetsOnlyFilesThatAreGone)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    startWatcher();
    writeFile(folder + "/again.png");
    watcher->handleAdded({folder + "/again.png"});
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QString("/nowhere/%1.png").arg(i);
    watcher->handleAdded(many);
    EXPECT_EQ(watcher->seenCount(), 2001);
    watcher->handleAdded({folder + "/again.png", folder + "/later.png"});
    EXPECT_EQ(watcher->seenCount(), 2);
    run(2200);
    EXPECT_EQ(reported, QStringList{folder + "/again.png"});
}

TEST_F(ScreenshotWatcherTest, TheFolderSetting)
{
    UserDefaults defaults(home().configHome() + "/ovik/settings.conf");
    EXPECT_EQ(ScreenshotWatcher::configuredFolder(defaults), ScreenshotWatcher::defaultFolder());
    EXPECT_TRUE(ScreenshotWatcher::defaultFolder().endsWith("/Screenshots"));
    defaults.setString("screenshotFolder", QString(home().root() + "/shots/"));
    EXPECT_EQ(ScreenshotWatcher::configuredFolder(defaults), home().root() + "/shots");
}

} // namespace
