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
    for (const char* suffix : {"", "-wal", "-walmark"}) {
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
