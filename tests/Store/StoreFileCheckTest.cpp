// What opening a store does with the files it finds: its own log after a
// crash, a log that is not its own, another program's database, an empty
// file, a file it may not write.
#include "StoreTestSupport.h"

#include "Store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace ovik;
using namespace ovik::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Copies a store and the files beside it as they are while it is open: what
// a crash (or a kill) leaves on disk.
void copyOpenStore(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-walmark", "-closed"}) {
        QFile::remove(to + suffix);
        if (QFileInfo::exists(from + suffix)) {
            ASSERT_TRUE(QFile::copy(from + suffix, to + suffix)) << suffix;
        }
    }
}

RecordingSession* newSession(const QString& title)
{
    return new RecordingSession(title, SessionSource::voiceMemo, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
}

// A store at `path` holding one recording per title, closed the normal way
// (no log left beside it).
void makeStore(const QString& path, const QStringList& titles)
{
    auto container = ModelContainer::open(path);
    for (const QString& title : titles)
        container->mainContext()->insert(newSession(title));
    container->mainContext()->save();
}

// Another program's SQLite database at `path`, in WAL mode; with
// `keepLog`, its log of unsaved pages is left beside it as a crash leaves it.
void makeForeignDatabase(const QString& path, bool keepLog)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA wal_autocheckpoint=0");
    exec(db, "CREATE TABLE notes(body BLOB)");
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
             "INSERT INTO notes SELECT randomblob(300) FROM n");
    if (keepLog) {
        ASSERT_TRUE(QFile::copy(path + "-wal", path + ".kept-wal"));
    }
    sqlite3_close(db);
    if (keepLog) {
        ASSERT_TRUE(QFile::rename(path + ".kept-wal", path + "-wal"));
    }
}

// A store at `path` with one recording of 400 segments (several pages of
// the segments' table), closed the normal way.
void makeLongStore(const QString& path)
{
    auto container = ModelContainer::open(path);
    auto* session = newSession("long meeting");
    for (int i = 0; i < 400; ++i)
        session->appendToSegments(new StoredSegment(QStringLiteral("words %1").arg(i), i, i + 1,
                                                    CaptureChannel::microphone, std::nullopt, false));
    container->mainContext()->insert(session);
    container->mainContext()->save();
}

// Overwrites a leaf page of the segments' table in the file at `path` (the
// header, the schema and `_meta` stay readable): what a bad disk sector or a
// stray write leaves.
void damageSegmentPage(const QString& path)
{
    int leafPage = 0;
    int pageSize = 0;
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
    ASSERT_EQ(sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
                           "WHERE name='StoredSegment' AND pagetype='leaf' LIMIT 1 OFFSET 1", -1, &s, nullptr);
    const int rc = sqlite3_step(s);
    leafPage = sqlite3_column_int(s, 0);
    pageSize = sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_ROW);
    ASSERT_GT(leafPage, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(qint64(leafPage - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(pageSize, char(0x5a))), pageSize);
}

QStringList titlesIn(ModelContainer& container)
{
    QStringList titles;
    for (RecordingSession* s : container.mainContext()->fetch(FetchDescriptor<RecordingSession>()))
        titles.append(s->title());
    titles.sort();
    return titles;
}

QStringList setAsideLogs(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*-wal.set-aside-*")}, QDir::Files);
}

using StoreFiles = TempHomeTest;

} // namespace

// Each row leaves files at `path` the way a user's disk might hold them, then
// the store is opened there. The store file and its log are compared byte
// for byte before and after the open's check.
TEST_F(StoreFiles, ALogIsReplayedOnlyIntoTheStoreThatWroteIt)
{
    struct Row {
        const char* what;
        std::function<void(const QString& path, const QString& folder)> prepare;
        bool opens;            // false: refused like a damaged file
        QStringList titles;    // what the opened store holds
        bool logSetAside;      // the log was moved aside, unchanged
    };
    const QList<Row> rows{
        {"a crash of our own: its log is replayed",
         [](const QString& path, const QString& folder) {
             auto live = ModelContainer::open(folder + "/live.store");
             live->mainContext()->insert(newSession("first"));
             live->mainContext()->save();
             live->mainContext()->insert(newSession("second"));
             live->mainContext()->save();
             copyOpenStore(folder + "/live.store", path);
         },
         true, {"first", "second"}, false},
        {"our own log cut short: its whole commits are kept",
         [](const QString& path, const QString& folder) {
             auto live = ModelContainer::open(folder + "/live.store");
             live->mainContext()->insert(newSession("first"));
             live->mainContext()->save();
             live->mainContext()->insert(newSession("second"));
             live->mainContext()->save();
             copyOpenStore(folder + "/live.store", path);
             QFile wal(path + "-wal");
             ASSERT_TRUE(wal.resize(wal.size() - 100));
         },
         true, {"first"}, false},
        {"a log of an unrelated database",
         [](const QString& path, const QString& folder) {
             makeStore(path, {"kept 1", "kept 2", "kept 3"});
             makeForeignDatabase(folder + "/other.db", true);
             ASSERT_TRUE(QFile::rename(folder + "/other.db-wal", path + "-wal"));
         },
         true, {"kept 1", "kept 2", "kept 3"}, true},
        {"a log of an unrelated database beside a store that has no mark yet",
         [](const QString& path, const QString& folder) {
             makeStore(path, {"kept 1", "kept 2"});
             ASSERT_TRUE(QFile::remove(path + "-walmark"));
             makeForeignDatabase(folder + "/other.db", true);
             ASSERT_TRUE(QFile::rename(folder + "/other.db-wal", path + "-wal"));
         },
         true, {"kept 1", "kept 2"}, true},
        {"the log of another copy of the same store",
         [](const QString& path, const QString& folder) {
             makeStore(path, {"mine 1", "mine 2"});
             const QString copy = folder + "/copy.store";
             copyOpenStore(path, copy);
             auto other = ModelContainer::open(copy);
             other->mainContext()->insert(newSession("only in the copy"));
             other->mainContext()->save();
             ASSERT_TRUE(QFile::copy(copy + "-wal", path + "-wal"));
         },
         true, {"mine 1", "mine 2"}, true},
        {"another program's database with its own log",
         [](const QString& path, const QString&) { makeForeignDatabase(path, true); }, false, {}, false},
        {"another program's database",
         [](const QString& path, const QString&) { makeForeignDatabase(path, false); }, false, {}, false},
        {"an empty file is a new store",
         [](const QString& path, const QString&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         true, {}, false},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath("ovik.store");
        row.prepare(path, folder.path());
        if (HasFatalFailure())
            return;
        const QByteArray storeBefore = bytesOf(path);
        const QByteArray logBefore = bytesOf(path + "-wal");

        std::unique_ptr<ModelContainer> container;
        try {
            container = ModelContainer::open(path);
        } catch (const StoreError& error) {
            EXPECT_FALSE(row.opens) << error.message().toStdString();
            EXPECT_EQ(error.code(), StoreError::openFailed);
        }
        if (!row.opens) {
            EXPECT_EQ(container, nullptr);
            EXPECT_TRUE(bytesOf(path) == storeBefore) << "the refused file was written to";
            EXPECT_TRUE(bytesOf(path + "-wal") == logBefore) << "the refused file's log was changed";
            EXPECT_TRUE(setAsideLogs(folder.path()).isEmpty());
            continue;
        }
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(titlesIn(*container), row.titles);
        const QStringList aside = setAsideLogs(folder.path());
        if (row.logSetAside) {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(container->setAsideLog(), folder.filePath(aside.first()));
            EXPECT_TRUE(bytesOf(folder.filePath(aside.first())) == logBefore) << "the set-aside log was changed";
            EXPECT_TRUE(bytesOf(path) == storeBefore) << "the store was written by a log that is not its own";
        } else {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(container->setAsideLog().isEmpty());
        }
        // What was opened is saved to and reads back at the next open.
        container->mainContext()->insert(newSession("added"));
        container->mainContext()->save();
        container.reset();
        auto again = ModelContainer::open(path);
        QStringList expected = row.titles;
        expected.append("added");
        expected.sort();
        EXPECT_EQ(titlesIn(*again), expected);
        EXPECT_TRUE(again->setAsideLog().isEmpty());
    }
}

// Runs `body` as a user who may read but not write the files made read-only
// (root writes through any permission bits, so the test takes another uid).
void asUnprivilegedUser(const std::function<void()>& body)
{
    const uid_t saved = geteuid();
    if (saved == 0) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    body();
    if (saved == 0) {
        ASSERT_EQ(seteuid(0), 0);
    }
}

TEST_F(StoreFiles, AReadOnlyFileIsRefusedAtOpenAndLeftAsItWas)
{
    // Outside the private temporary home, which another uid cannot enter.
    QTemporaryDir folder(QStringLiteral("/tmp/ovik-store-readonly-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("ovik.store");
    makeStore(path, {"kept"});
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path + "-walmark").constData(), 0444), 0);
    const QByteArray before = bytesOf(path);

    asUnprivilegedUser([&] {
        try {
            ModelContainer::open(path);
            ADD_FAILURE() << "opened a file that cannot be saved to";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::readOnly);
            EXPECT_TRUE(error.message().contains("read-only")) << error.message().toStdString();
        }
    });
    EXPECT_TRUE(bytesOf(path) == before);
}

// Reading every page at each start costs as much as the file is large, so a
// store closed the normal way and untouched since gets the cheap check. Any
// other history -- a crash or a kill, a change after the close, a mark that
// is not this file's -- still reads the whole file and refuses damage.
TEST_F(StoreFiles, OnlyAStoreClosedTheNormalWayAndUntouchedSinceSkipsTheWholeFileCheck)
{
    struct Row {
        const char* what;
        std::function<void(const QString& path, const QString& folder)> prepare;
        bool wholeFile; // the open reads every page
        bool opens;     // false: refused as damaged
    };
    const QList<Row> rows{
        {"closed the normal way", [](const QString& path, const QString&) { makeLongStore(path); }, false, true},
        {"a page damaged after the normal close",
         [](const QString& path, const QString&) {
             makeLongStore(path);
             damageSegmentPage(path);
         },
         true, false},
        {"killed while open after a normal close and reopen",
         [](const QString& path, const QString& folder) {
             const QString live = folder + "/live.store";
             makeLongStore(live);
             auto container = ModelContainer::open(live);
             container->mainContext()->insert(newSession("unsaved at the kill"));
             container->mainContext()->save();
             copyOpenStore(live, path);
         },
         true, true},
        {"killed while open without writing anything",
         [](const QString& path, const QString& folder) {
             const QString live = folder + "/live.store";
             makeLongStore(live);
             auto container = ModelContainer::open(live);
             copyOpenStore(live, path);
         },
         true, true},
        {"killed while open, with a page of the file damaged",
         [](const QString& path, const QString& folder) {
             const QString live = folder + "/live.store";
             makeLongStore(live);
             auto container = ModelContainer::open(live);
             container->mainContext()->insert(newSession("unsaved at the kill"));
             container->mainContext()->save();
             copyOpenStore(live, path);
             damageSegmentPage(path);
         },
         true, false},
        {"no mark (a store of an earlier version), with a page damaged",
         [](const QString& path, const QString&) {
             makeLongStore(path);
             ASSERT_TRUE(QFile::remove(path + "-closed"));
             damageSegmentPage(path);
         },
         true, false},
        {"the mark of another store",
         [](const QString& path, const QString& folder) {
             makeLongStore(path);
             makeLongStore(folder + "/other.store");
             ASSERT_TRUE(QFile::remove(path + "-closed"));
             ASSERT_TRUE(QFile::copy(folder + "/other.store-closed", path + "-closed"));
         },
         true, true},
        {"the file replaced by a copy of itself",
         [](const QString& path, const QString& folder) {
             makeLongStore(path);
             ASSERT_TRUE(QFile::copy(path, folder + "/copy.store"));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(folder + "/copy.store", path));
         },
         true, true},
        {"a mark that does not read",
         [](const QString& path, const QString&) {
             makeLongStore(path);
             QFile mark(path + "-closed");
             ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
             mark.write("not a mark\n");
         },
         true, true},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath("ovik.store");
        row.prepare(path, folder.path());
        if (HasFatalFailure())
            return;
        const QByteArray before = bytesOf(path);

        std::unique_ptr<ModelContainer> container;
        try {
            container = ModelContainer::open(path);
        } catch (const StoreError& error) {
            EXPECT_FALSE(row.opens) << error.message().toStdString();
            EXPECT_EQ(error.code(), StoreError::openFailed);
            EXPECT_TRUE(error.message().contains("damaged")) << error.message().toStdString();
        }
        if (!row.opens) {
            EXPECT_EQ(container, nullptr);
            EXPECT_TRUE(bytesOf(path) == before) << "the refused file was written to";
            // The refusal holds at every later open: no mark is left to skip it.
            EXPECT_FALSE(QFileInfo::exists(path + "-closed"));
            EXPECT_THROW(ModelContainer::open(path), StoreError);
            continue;
        }
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->checkedWholeFile(), row.wholeFile);
        EXPECT_TRUE(titlesIn(*container).contains("long meeting"));
        // While open, the file carries no mark: a crash now is found next time.
        EXPECT_FALSE(QFileInfo::exists(path + "-closed"));
        container->mainContext()->insert(newSession("added"));
        container->mainContext()->save();
        container.reset();
        auto again = ModelContainer::open(path);
        EXPECT_FALSE(again->checkedWholeFile()) << "the normal close left no mark";
        EXPECT_TRUE(titlesIn(*again).contains("added"));
    }
}
