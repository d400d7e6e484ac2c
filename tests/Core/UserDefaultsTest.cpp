/*
 * Exercises typed settings kept in a text file that other handles, other threads and the user may
 * change as well. Values go in through typed setters or a grouped update, and come out through
 * readers that convert between kinds and give an empty optional for an absent key. Most tests open
 * a file of their own in the temporary home, and the others use the predefined domains, whose
 * paths follow the environment. Many open a second handle or read the file directly, because what
 * counts is what was stored and not what one handle remembers.
 */
#include "Core/UserDefaults.h"
#include "Core/TraceLog.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using ovik::UserDefaults;

namespace {

class UserDefaultsTest : public ovik::test::TempHomeTest {
protected:
    // Only builds the name; the file comes into being with the first successful write.
    QString path(const QString& name = QStringLiteral("d.conf")) { return home().root() + QLatin1Char('/') + name; }
};

} // namespace

TEST_F(UserDefaultsTest, AbsentKeyIsToldApartFromStoredFalseZeroAndEmpty)
{
    UserDefaults d(path());
    EXPECT_FALSE(d.contains(QStringLiteral("flag")));
    EXPECT_EQ(d.boolean(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(d.integer(QStringLiteral("count")), std::nullopt);
    EXPECT_EQ(d.doubleValue(QStringLiteral("ratio")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(d.data(QStringLiteral("blob")), std::nullopt);
    // The fallback is used for an absent key only. Further down the same call gives false, because
    // false has been stored.
    EXPECT_TRUE(d.boolOr(QStringLiteral("flag"), true));
    EXPECT_EQ(d.integerOr(QStringLiteral("count"), 7), 7);

    ASSERT_TRUE(d.setBool(QStringLiteral("flag"), false));
    ASSERT_TRUE(d.setInteger(QStringLiteral("count"), 0));
    ASSERT_TRUE(d.setDouble(QStringLiteral("ratio"), 0.0));
    // A null string or null byte array is stored as an empty value and does not remove the key.
    // Removal takes std::nullopt.
    ASSERT_TRUE(d.setString(QStringLiteral("name"), QString()));
    ASSERT_TRUE(d.setData(QStringLiteral("blob"), QByteArray()));

    EXPECT_EQ(d.boolean(QStringLiteral("flag")), false);
    EXPECT_FALSE(d.boolOr(QStringLiteral("flag"), true));
    EXPECT_EQ(d.integer(QStringLiteral("count")), 0);
    EXPECT_EQ(d.integerOr(QStringLiteral("count"), 7), 0);
    EXPECT_EQ(d.doubleValue(QStringLiteral("ratio")), 0.0);
    // Qt treats a null and an empty string as equal, but an optional that holds either one is not
    // equal to std::nullopt, so this does prove that the key is there.
    EXPECT_EQ(d.string(QStringLiteral("name")), QString());
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray());
}

// Values survive in the file: a handle opened after every earlier handle is
// gone reads them back with their kinds.
TEST_F(UserDefaultsTest, ValuesRoundTripThroughTheFile)
{
    // The length has to be given: the first byte is zero, and without a length the array would end
    // there and be empty. The text "@ByteArray(" is the marker Qt's own settings files use for
    // bytes, so the value also checks that stored data is not mistaken for that notation.
    const QByteArray binary("\x00\x01\xff@ByteArray(\n", 15);
    {
        UserDefaults d(path());
        d.setString(QStringLiteral("title"), QStringLiteral("회의 메모 — notes"));
        d.setString(QStringLiteral("atSign"), QStringLiteral("@starts with at"));
        // This is 2^53 + 1, which a double cannot hold. A detour through floating point would
        // bring back 9007199254740992.
        d.setInteger(QStringLiteral("big"), 9007199254740993LL);
        d.setInteger(QStringLiteral("negative"), -42);
        // The sum is not exactly 0.3 but prints as 0.30000000000000004, so a store that rounded to
        // fewer digits would fail the exact comparison below.
        d.setDouble(QStringLiteral("ratio"), 0.1 + 0.2);
        d.setBool(QStringLiteral("on"), true);
        d.setData(QStringLiteral("blob"), binary);
        // Dots in the key and blanks around the value must both survive the file.
        d.setString(QStringLiteral("acct.3f9a0c1e.ownerName"), QStringLiteral("  Kim  "));
    }
    UserDefaults d(path());
    EXPECT_EQ(d.string(QStringLiteral("title")), QStringLiteral("회의 메모 — notes"));
    EXPECT_EQ(d.string(QStringLiteral("atSign")), QStringLiteral("@starts with at"));
    EXPECT_EQ(d.integer(QStringLiteral("big")), 9007199254740993LL);
    EXPECT_EQ(d.integer(QStringLiteral("negative")), -42);
    EXPECT_EQ(d.doubleValue(QStringLiteral("ratio")), 0.1 + 0.2);
    EXPECT_EQ(d.boolean(QStringLiteral("on")), true);
    EXPECT_EQ(d.data(QStringLiteral("blob")), binary);
    EXPECT_EQ(d.string(QStringLiteral("acct.3f9a0c1e.ownerName")), QStringLiteral("  Kim  "));
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(UserDefaultsTest, ReadersConvertBetweenKinds)
{
    struct Case {
        QString stored;
        qint64 integer;
        double real;
        bool flag;
    };
    // A number is read from the front of the text, after any blanks: "12abc" gives 12, and "2.75"
    // gives 2 as an integer. Text without a number gives zero and false, not an empty optional,
    // because the key does exist.
    const Case cases[] = {
        {QStringLiteral("12"), 12, 12.0, true},
        {QStringLiteral(" -3 "), -3, -3.0, true},
        {QStringLiteral("2.75"), 2, 2.75, true},
        {QStringLiteral("0"), 0, 0.0, false},
        {QStringLiteral("true"), 1, 1.0, true},
        {QStringLiteral("YES"), 1, 1.0, true},
        {QStringLiteral("false"), 0, 0.0, false},
        {QStringLiteral("12abc"), 12, 12.0, true},
        {QStringLiteral("abc"), 0, 0.0, false},
        {QString(), 0, 0.0, false},
    };
    UserDefaults d(path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        d.setString(QStringLiteral("k"), c.stored);
        EXPECT_EQ(d.integer(QStringLiteral("k")), c.integer);
        EXPECT_EQ(d.doubleValue(QStringLiteral("k")), c.real);
        EXPECT_EQ(d.boolean(QStringLiteral("k")), c.flag);
        // Text is not handed out as bytes, and further down bytes are not handed out as text. The
        // typed readers can therefore return empty although the key is stored.
        EXPECT_EQ(d.data(QStringLiteral("k")), std::nullopt);
    }
    d.setInteger(QStringLiteral("n"), 5);
    EXPECT_EQ(d.string(QStringLiteral("n")), QStringLiteral("5"));
    d.setDouble(QStringLiteral("x"), 3.9);
    // The fraction is cut off, not rounded: 3.9 gives 3.
    EXPECT_EQ(d.integer(QStringLiteral("x")), 3);
    d.setData(QStringLiteral("b"), QByteArray("bytes"));
    EXPECT_EQ(d.string(QStringLiteral("b")), std::nullopt);
    d.setBool(QStringLiteral("on"), true);
    EXPECT_EQ(d.string(QStringLiteral("on")), QStringLiteral("true"));
    EXPECT_EQ(d.integer(QStringLiteral("on")), 1);
    // Keys differ by letter case.
    EXPECT_EQ(d.string(QStringLiteral("ON")), std::nullopt);
}

TEST_F(UserDefaultsTest, RemovingAKeyLeavesTheOthers)
{
    UserDefaults d(path());
    d.setString(QStringLiteral("ownerName"), QStringLiteral("A"));
    d.setString(QStringLiteral("acct.1234abcd.ownerName"), QStringLiteral("B"));
    ASSERT_TRUE(d.setString(QStringLiteral("ownerName"), std::nullopt));
    EXPECT_FALSE(d.contains(QStringLiteral("ownerName")));
    // This key ends in the name of the removed one, so a removal that matched more loosely than by
    // the whole key would have taken it too.
    EXPECT_EQ(d.string(QStringLiteral("acct.1234abcd.ownerName")), QStringLiteral("B"));
    // Removing a key that was never there counts as success.
    EXPECT_TRUE(d.remove(QStringLiteral("never-written")));
    EXPECT_EQ(d.allKeys(), QStringList{QStringLiteral("acct.1234abcd.ownerName")});
}

// A value written to the file by someone else is seen by the next read.
TEST_F(UserDefaultsTest, SeesChangesMadeToTheFileOutsideThisProcess)
{
    UserDefaults d(path());
    // This read comes before the file exists. The same handle is used again below, so it must not
    // hold on to having found nothing.
    EXPECT_EQ(d.string(QStringLiteral("appLanguage")), std::nullopt);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nappLanguage=english\nautonomyLevel=2\n");
    file.close();
    // The value carries no kind in the file: plain text is read as a string here, and the 2 on the
    // next line as an integer.
    EXPECT_EQ(d.string(QStringLiteral("appLanguage")), QStringLiteral("english"));
    EXPECT_EQ(d.integer(QStringLiteral("autonomyLevel")), 2);
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndNotKept)
{
    // The folder of the settings file cannot exist: a plain file is in its place.
    home().writeFile(QStringLiteral("blocker"), "x");
    UserDefaults d(home().home() + QStringLiteral("/blocker/settings.conf"));
    EXPECT_FALSE(d.setString(QStringLiteral("key"), QStringLiteral("value")));
    // The refused value must not linger in memory either, or the program would go on with a
    // setting that is not in the file.
    EXPECT_EQ(d.string(QStringLiteral("key")), std::nullopt);
}

// The predefined domains follow the environment: each temporary home gets
// its own files, and the app group's settings are not the program's.
TEST_F(UserDefaultsTest, PredefinedDomainsLiveInTheCurrentHome)
{
    UserDefaults::standard().setString(QStringLiteral("appLanguage"), QStringLiteral("english"));
    EXPECT_EQ(UserDefaults::standardFilePath(), home().configHome() + QStringLiteral("/ovik/settings.conf"));
    EXPECT_TRUE(QFile::exists(home().configHome() + QStringLiteral("/ovik/settings.conf")));

    auto group = UserDefaults::appGroup();
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(UserDefaults::appGroupContainerPath(),
              home().dataHome() + QStringLiteral("/group.com.quillmere.ovik.voice"));
    EXPECT_TRUE(QDir(UserDefaults::appGroupContainerPath()).exists());
    // Each domain is asked for a key that was written only to the other, here and two lines down,
    // so a shared file would show.
    EXPECT_EQ(group->string(QStringLiteral("appLanguage")), std::nullopt);
    group->setString(QStringLiteral("ovikSkin"), QStringLiteral("tide"));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("ovikSkin")), std::nullopt);

    {
        // A second home takes over the environment for the length of this block. Once it is gone
        // the first home's values are back, as the last line of the test shows.
        ovik::test::TempHome other;
        ASSERT_TRUE(other.isValid());
        EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("appLanguage")), std::nullopt);
        EXPECT_EQ(UserDefaults::appGroup()->string(QStringLiteral("ovikSkin")), std::nullopt);
    }
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("appLanguage")), QStringLiteral("english"));
}

TEST_F(UserDefaultsTest, AppGroupIsAbsentWhenItsContainerCannotBeMade)
{
    home().writeFile(QStringLiteral(".local/share/group.blocked"), "x");
    // A plain file stands where the container's folder would have to be. The second name is no
    // single folder name but a way out of the data folder, and gives no group either.
    EXPECT_FALSE(UserDefaults::appGroup(QStringLiteral("group.blocked")).has_value());
    EXPECT_FALSE(UserDefaults::appGroup(QStringLiteral("../escape")).has_value());
}

// Handles on one file used from several threads at once lose no write.
TEST_F(UserDefaultsTest, ConcurrentWritersAndReadersLoseNothing)
{
    const QString file = path();
    constexpr int kThreads = 8;
    constexpr int kKeys = 25;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([file, t] {
            // Each thread has a handle of its own and writes its own keys, while it also reads
            // those of the next thread. That value may not have been written yet, so the result is
            // dropped; the reads are there to run in between the writes.
            UserDefaults d(file);
            for (int k = 0; k < kKeys; ++k) {
                const QString key = QStringLiteral("t%1.k%2").arg(t).arg(k);
                // k stays below 25, so no two keys share a value, and one that ended up under the
                // wrong key would be noticed.
                d.setInteger(key, t * 1000 + k);
                (void)d.integer(QStringLiteral("t%1.k%2").arg((t + 1) % kThreads).arg(k));
            }
        }));
        threads.back()->start();
    }
    // The values are read only after every thread has ended; each is given up to a minute.
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    UserDefaults d(file);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(d.integer(QStringLiteral("t%1.k%2").arg(t).arg(k)), t * 1000 + k);
}

// The settings file is the user's too (they edit it by hand): it is written
// only when a value changes, and a file holding lines the reader does not
// take in is copied beside itself before it is written again.
TEST_F(UserDefaultsTest, AHandEditedFileIsWrittenOnlyOnChangeAndItsUnreadLinesAreKept)
{
    struct Case {
        const char* name;
        QByteArray file;
        QString key;
        // An invalid QVariant asks for the key to be removed.
        QVariant value;
        // Whether the first change must alter the bytes of the file. A refused file is never
        // written, so those cases have false here.
        bool rewritten;
        bool unread;  // the file holds lines the reader does not take in
        bool refused = false;  // the reader rejects the whole file: it is never written
    };
    // A line that begins with a semicolon is passed over, and the file can still be used. A line
    // that begins with a hash sign, or one without "=", makes the reader refuse the whole file, as
    // the cases below show.
    const QByteArray commented = "; my relay\n[General]\nrelayRepo=me/ovik-relay\nautonomyLevel=2\n";
    const QList<Case> cases{
        {"same text over a comment", commented, "relayRepo", QStringLiteral("me/ovik-relay"), false, true},
        {"same number, stored as text", commented, "autonomyLevel", qint64(2), false, true},
        {"removing an absent key", commented, "neverWritten", QVariant(), false, true},
        {"a change over a comment", commented, "autonomyLevel", qint64(3), true, true},
        {"a change over a hash comment", "[General]\n# note to self\nrelayRepo=me/r\n", "relayRepo",
         QStringLiteral("me/s"), false, true, true},
        {"a change over a line without =", "[General]\nrelayRepo me/r\nappLanguage=english\n", "appLanguage",
         QStringLiteral("korean"), false, true, true},
        {"a change over a value with a trailing comment", "[General]\nrelayRepo=me/r ; mine\n", "appLanguage",
         QStringLiteral("english"), true, true},
        {"a change in a clean file", "[General]\nrelayRepo=me/r\n", "relayRepo", QStringLiteral("me/s"), true, false},
        {"same text in a clean file", "[General]\nrelayRepo=me/r\n", "relayRepo", QStringLiteral("me/r"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log starts afresh for each case, because its lines are counted below.
        ovik::TraceLog::resetForTesting();
        QFile::remove(ovik::TraceLog::filePath());
        QDir dir(home().root() + QStringLiteral("/conf"));
        // Copies left by the previous case would be counted as well, so the folder is emptied
        // first.
        dir.removeRecursively();
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        const QString file = dir.filePath(QStringLiteral("settings.conf"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        UserDefaults d(file);
        // A change that needs no write still reports success; false is expected only for a file
        // the reader refuses.
        ASSERT_EQ(d.setObject(c.key, c.value), !c.refused);
        if (c.value.isValid() && !c.refused) {
            // Compared as text because an unchanged file still holds the text "2", while the case
            // gives the number 2.
            EXPECT_EQ(UserDefaults::toString(*d.object(c.key)), UserDefaults::toString(c.value));
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll() != c.file, c.rewritten);
        const QStringList copies = dir.entryList({QStringLiteral("settings.conf.unread-*")}, QDir::Files);
        // A copy is due only when a write goes over lines the reader did not take in. "a change
        // over a comment" makes one; "a change in a clean file" does not, and neither does storing
        // the same text over a comment.
        const bool copied = c.rewritten && c.unread && !c.refused;
        ASSERT_EQ(copies.size(), copied ? 1 : 0);
        QFile trace(ovik::TraceLog::filePath());
        const QByteArray log = trace.open(QIODevice::ReadOnly) ? trace.readAll() : QByteArray();
        if (copied) {
            QFile copy(dir.filePath(copies.first()));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.file);
            // One line in the log, which names the copy, so the user can find out where their
            // lines went.
            EXPECT_EQ(log.count('\n'), 1);
            EXPECT_TRUE(log.contains(copies.first().toUtf8()));
        } else {
            EXPECT_FALSE(log.contains("settings:"));
        }
        // Whatever the next change does, the user's lines are never lost:
        // once the file has been written over them, a copy holds them.
        const bool written = d.setString(QStringLiteral("another"), QStringLiteral("x"));
        // For a refused file the second change is left unchecked here; the count of copies below
        // still applies to it.
        if (!c.refused) {
            EXPECT_TRUE(written);
            EXPECT_EQ(d.string(QStringLiteral("another")), QStringLiteral("x"));
        }
        // Opened again by name to see the file as it is now. The open handle has been read to its
        // end, and the file may have been replaced since.
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const bool changed = f.readAll() != c.file;
        const QStringList kept = dir.entryList({QStringLiteral("settings.conf.unread-*")}, QDir::Files);
        // Where the first change wrote nothing, the second one is what makes the copy. Where a
        // copy was already made, the rewritten file has no unread lines left, so the number stays
        // at one.
        ASSERT_EQ(kept.size(), c.unread && changed ? 1 : 0);
        if (!kept.isEmpty()) {
            QFile copy(dir.filePath(kept.first()));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            // The copy must hold the user's text as it was at the start, byte for byte, and not
            // the state after the first change.
            EXPECT_EQ(copy.readAll(), c.file);
        }
    }
}

// Several settings at once: what the change makes of the stored values is
// written in one write of the file (a key set, one removed, a new one), a
// change that changes nothing leaves the file as it was, and writers on many
// threads that each add to one list lose none of each other's additions.
TEST_F(UserDefaultsTest, AnUpdateWritesWhatItChangedAtOnceAndNothingElseComesBetween)
{
    const QString file = path();
    UserDefaults d(file);
    ASSERT_TRUE(d.setString(QStringLiteral("kept"), QStringLiteral("a")));
    ASSERT_TRUE(d.setString(QStringLiteral("gone"), QStringLiteral("b")));
    UserDefaults::Values seen;
    // The change is handed the values of the keys listed here. It may also set a key that is not
    // in the list, as it does with "added".
    ASSERT_TRUE(d.update({QStringLiteral("kept"), QStringLiteral("gone"), QStringLiteral("absent")},
                         [&](UserDefaults::Values& values) {
                             // Kept before anything is altered, so that the checks below see what
                             // the change was given and not what it made of it.
                             seen = values;
                             values[QStringLiteral("kept")] = QVariant(QStringLiteral("c"));
                             // Within an update an empty optional means that the key is to be
                             // removed.
                             values[QStringLiteral("gone")] = std::nullopt;
                             values[QStringLiteral("added")] = QVariant(qint64(7));
                         }));
    EXPECT_EQ(seen.value(QStringLiteral("kept")), std::optional<QVariant>(QStringLiteral("a")));
    EXPECT_EQ(seen.value(QStringLiteral("gone")), std::optional<QVariant>(QStringLiteral("b")));
    // A key that was asked for but is not stored is still in the map, with an empty optional. The
    // next check alone could not show this, because value() also gives an empty optional for a key
    // the map lacks.
    EXPECT_TRUE(seen.contains(QStringLiteral("absent")));
    EXPECT_EQ(seen.value(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("kept")), QStringLiteral("c"));
    EXPECT_FALSE(d.contains(QStringLiteral("gone")));
    EXPECT_EQ(d.integer(QStringLiteral("added")), 7);

    // Nothing changed: the file is not written again.
    const QDateTime written = QFileInfo(file).lastModified();
    // Compared besides the modification time, because it also moves when the file's attributes
    // change or another file takes its place.
    const qint64 changed = QFileInfo(file).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch();
    // Without the pause, a second write could fall within the same millisecond and leave the times
    // equal.
    QThread::msleep(20);
    ASSERT_TRUE(d.update({QStringLiteral("kept")}, [](UserDefaults::Values& values) {
        // "c" is what the first update stored, so there is nothing to write, and the update still
        // reports success.
        values[QStringLiteral("kept")] = QVariant(QStringLiteral("c"));
    }));
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    EXPECT_EQ(QFileInfo(file).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch(), changed);

    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([file, t] {
            UserDefaults mine(file);
            for (int k = 0; k < kEach; ++k)
                mine.update({QStringLiteral("list")}, [&](UserDefaults::Values& values) {
                    // The list has to be read inside the change. If a thread read it beforehand,
                    // two threads could start from the same list, and the one that wrote last
                    // would drop the other's entry. The very first change finds no list and starts
                    // with an empty one.
                    QStringList list = values.value(QStringLiteral("list")).value_or(QVariant()).toStringList();
                    list.append(QStringLiteral("%1.%2").arg(t).arg(k));
                    values[QStringLiteral("list")] = QVariant(list);
                });
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    // 8 threads with 10 entries each make 80. Only the number is checked, since the order depends
    // on how the threads took turns.
    EXPECT_EQ(d.object(QStringLiteral("list")).value_or(QVariant()).toStringList().size(), kThreads * kEach);
}
