// What the running program does with damaged files of its own.
#include "Harness.h"
#include "Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>

using namespace ovik;
using namespace ovik::e2e;

namespace {


QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using StoreFaults = OvikE2eTest;

// Adds 300 filler rows to the store's version table, so that it spans
// several pages and the row read at start-up sorts before all of them.
::testing::AssertionResult spreadVersionTableOverPages(const QString& path)
{
    if (!execute(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO _meta(key, value) SELECT 'zz-filler-' || i, randomblob(200) FROM n"))
        return ::testing::AssertionFailure() << "cannot fill the version table of " << path.toStdString();
    return ::testing::AssertionSuccess();
}

// Overwrites the page that holds the store's version table with filler,
// the damage a bad disk block does behind a sound file header.
::testing::AssertionResult overwriteVersionTablePage(const QString& path)
{
    int page = 0, pageSize = 0;
    {
        StoreFile store(path);
        const QList<QVariantList> leaf = store.rows(
            "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
            "WHERE name='_meta' AND pagetype='leaf' ORDER BY path DESC LIMIT 1");
        if (leaf.size() != 1)
            return ::testing::AssertionFailure() << "no version table page: " << store.error().toStdString();
        page = leaf[0][0].toInt();
        pageSize = leaf[0][1].toInt();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * pageSize)
        || file.write(QByteArray(pageSize, char(0x5a))) != pageSize)
        return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

// Damaged pages behind a sound header: the launch uses a temporary library
// with the notice, and the file stays exactly as it was.
TEST_F(StoreFaults, DamagedStoreIsLeftAloneAndTheLaunchUsesATemporaryLibrary)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-store"})");
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());

    // Rows that span several pages, then the last of those pages (in key
    // order) overwritten; the row the program reads at start-up sorts before
    // every one of them and stays readable.
    const QString path = storePath();
    ASSERT_TRUE(spreadVersionTableOverPages(path));
    {
        StoreFile store(path);
        ASSERT_EQ(store.value("SELECT value FROM _meta WHERE key='version'").toString(), "1.0.0");
    }
    ASSERT_TRUE(overwriteVersionTablePage(path));
    ASSERT_NE(StoreFile(path).quickCheck(), "ok");
    const QByteArray before = bytesOf(path);

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] persistent store failed, falling back to in-memory store: .*damaged"));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] started for account default, store in memory$"));
    // The start page says so in its notice banner.
    EXPECT_TRUE(waitFor([&] {
        for (const test::ProbeItem& item : probe().items)
            if (item.text.startsWith("OVIK could not open its saved data, so this launch is using a temporary library."))
                return true;
        return false;
    }, kWaitTimeoutMs)) << "no notice on the start page:\n" << probe().describe().toStdString();
    EXPECT_TRUE(expectOnScreen({"noticeBanner"}));
    keepScreenshot(waitForWindow("^OVIK$"), "start-page");
    ASSERT_TRUE(stop());
    EXPECT_TRUE(bytesOf(path) == before) << "the damaged store was written to";
}

TEST_F(StoreFaults, ConnectionsFileThatDoesNotDecodeIsNamedInTheLog)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-conn"})");
    const QString connections = writeHomeFile(".ovik/connections.json", R"({"composioApiKey":"ck-e2e"})");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] key import: connections.json unreadable at "
                           + QRegularExpression::escape(connections) + "$"));
    EXPECT_EQ(processLog().split('\n').filter("connections.json").size(), 1) << "one line";
    EXPECT_EQ(keyRingSecret("composio"), std::nullopt);
    EXPECT_TRUE(stop());
}

// A log beside the store that another database wrote: the program does not
// replay it into the user's store; it moves it aside, unchanged, says so,
// and opens the store as it was saved.
TEST_F(StoreFaults, ALogThatIsNotTheStoresIsSetAsideAndNeverReplayed)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const QString path = storePath();
    const QString other = home().tempDir() + "/other.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(b BLOB); "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80) "
                               "INSERT INTO t SELECT randomblob(300) FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
        sqlite3_close(db);
    }
    const QByteArray logBefore = bytesOf(path + "-wal");
    ASSERT_GT(logBefore.size(), 4096);

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] store: .*ovik-beta\\.store-wal did not belong to the store and was set "
                           "aside as .*ovik-beta\\.store-wal\\.set-aside-"));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] started for account default, store .*ovik-beta\\.store$"));
    ASSERT_TRUE(stop());
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({"ovik-beta.store-wal.set-aside-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(bytesOf(QFileInfo(path).absolutePath() + "/" + aside.first()) == logBefore);
    StoreFile store(path);
    EXPECT_EQ(store.quickCheck(), "ok");
    EXPECT_EQ(store.value("SELECT value FROM _meta WHERE key='version'").toString(), "1.0.0");
    EXPECT_EQ(store.value("SELECT count(*) FROM sqlite_schema WHERE name='t'").toInt(), 0)
        << "the other database's table reached the store";
}

// The check at start reads every page of the store only when the program did
// not close it normally last time: after a kill, damage behind a sound header
// is still found, and the launch leaves the file alone.
TEST_F(StoreFaults, AfterAKillTheWholeStoreIsCheckedAndItsDamageFound)
{
    setLanguage(OvikLanguageChoice::english);
    const QString wholeFileChecked = "^\\[OvikVoice\\] store: .* was not closed normally last time";
    const QString path = storePath();
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    EXPECT_TRUE(QFileInfo::exists(path + "-closed")) << "a normal end leaves the closed mark";
    // Rows spread over several pages of `_meta`, none of which the program
    // reads at start-up but the first.
    ASSERT_TRUE(spreadVersionTableOverPages(path));

    // Changed since the mark: every page is read, and the file is sound.
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog(wholeFileChecked));
    ASSERT_TRUE(stop());
    // Closed normally and untouched: the cheap check.
    ASSERT_TRUE(start());
    EXPECT_TRUE(processLog().split('\n').filter(QRegularExpression(wholeFileChecked)).isEmpty())
        << processLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path + "-closed")) << "the mark is taken away while the store is open";
    ::kill(pid_t(pid()), SIGKILL);
    ASSERT_TRUE(waitFor([this] { return !isRunning(); }, kWaitTimeoutMs));
    EXPECT_FALSE(QFileInfo::exists(path + "-closed"));

    ASSERT_TRUE(overwriteVersionTablePage(path));
    const QByteArray before = bytesOf(path);

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog(wholeFileChecked));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] persistent store failed, falling back to in-memory store: .*damaged"));
    ASSERT_TRUE(stop());
    EXPECT_TRUE(bytesOf(path) == before) << "the damaged store was written to";
}
