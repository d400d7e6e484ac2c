/*
 * Exercises the snapshot file through VitalsSnapshotStore, on a real container folder inside the
 * test's own home. The cases cover the exact bytes written, which contents can be read back, and
 * which fields count as data. The last two cases make the container or the file unusable and
 * compare the whole folder tree before and after, so a failed write must leave neither a changed
 * file nor a stray temporary one.
 */
#include "Vitals/VitalsSnapshot.h"

#include "Core/SharedInbox.h"

#include "VitalsTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

using namespace ovik;
using namespace ovik::test;

namespace {

// Built from the standard location separately from the store, so that the path the store reports
// can be checked against it.
QString containerPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/")
        + SharedInbox::appGroupID();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed open ends only this helper, and the calling
// test goes on. The file is closed on return, so the bytes are there for the next read.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file and folder below `root`.
QSet<QString> tree(const QString& root)
{
    QSet<QString> entries;
    // Hidden and system entries are included so that a leftover temporary file with a leading dot
    // is noticed too.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.insert(it.next());
    return entries;
}

VitalsSnapshot fullSnapshot()
{
    // The 400 milliseconds are there to be lost: the file holds whole seconds, so what is read
    // back differs from this value in updatedAt.
    return VitalsSnapshot{utc(2025, 6, 1, 8, 30, 0, 400), 71, true, "Ready to focus", QString::fromUtf8("09:00–10:00"),
                          412, 33, 95, 4};
}

} // namespace

TEST_F(VitalsTest, SnapshotFileReadsBackAndIsReplacedWhole)
{
    const auto path = VitalsSnapshotStore::fileURL();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, containerPath() + "/vitals-snapshot.json");
    EXPECT_FALSE(VitalsSnapshotStore::read());

    const VitalsSnapshot full = fullSnapshot();
    VitalsSnapshotStore::write(full);
    // Comparing bytes fixes the compact form, the sorted keys and the UTF-8 dash, which a
    // comparison of parsed values would let change.
    EXPECT_EQ(fileBytes(*path),
              QString::fromUtf8("{\"isLive\":true,\"label\":\"Ready to focus\",\"nextWindowLabel\":\"09:00–10:00\","
                                "\"ringScore\":71,\"sleepMinutes\":412,\"stress\":33,\"updatedAt\":\"2025-06-01T08:30:00Z\","
                                "\"weeklyAbsorbed\":4,\"weeklySolmMinutes\":95}")
                  .toUtf8());
    const auto back = VitalsSnapshotStore::read();
    ASSERT_TRUE(back);
    VitalsSnapshot wholeSecond = full;
    wholeSecond.updatedAt = utc(2025, 6, 1, 8, 30);
    EXPECT_EQ(*back, wholeSecond);

    // A smaller snapshot replaces the file whole: no key of the old one stays.
    const VitalsSnapshot bare{utc(2025, 6, 1, 9), std::nullopt, false, "Not measured yet", {}, {}, {}, {}, {}};
    VitalsSnapshotStore::write(bare);
    EXPECT_EQ(fileBytes(*path),
              QByteArray("{\"isLive\":false,\"label\":\"Not measured yet\",\"updatedAt\":\"2025-06-01T09:00:00Z\"}"));
    EXPECT_EQ(VitalsSnapshotStore::read(), bare);
    // Nothing but the file is left in the container.
    EXPECT_EQ(QDir(containerPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"vitals-snapshot.json"});
}

TEST_F(VitalsTest, SnapshotHasDataAndEquality)
{
    VitalsSnapshot s{utc(2025, 6, 1, 9), std::nullopt, false, "Not measured yet", {}, {}, {}, {}, {}};
    EXPECT_FALSE(s.hasData());
    // Stress, the weekly count and a next window do not count as data, even together. Weekly
    // minutes do, and a value of 0 is enough: what matters is that it is present.
    s.stress = 40;
    s.weeklyAbsorbed = 3;
    s.nextWindowLabel = "09:00";
    EXPECT_FALSE(s.hasData());
    VitalsSnapshot weekly = s;
    weekly.weeklySolmMinutes = 0;
    EXPECT_TRUE(weekly.hasData());
    VitalsSnapshot sleep = s;
    sleep.sleepMinutes = 300;
    EXPECT_TRUE(sleep.hasData());

    VitalsSnapshot later = fullSnapshot();
    // Equality includes the time, so two snapshots with the same figures a minute apart are
    // different.
    later.updatedAt = later.updatedAt.addSecs(60);
    EXPECT_NE(later, fullSnapshot());
}

TEST_F(VitalsTest, SnapshotReading)
{
    const auto path = VitalsSnapshotStore::fileURL();
    // fileURL() comes before writeBytes(), which makes no folder itself: the container has to
    // exist by then.
    ASSERT_TRUE(path);
    struct Case { const char* what; QByteArray bytes; bool readable; };
    // updatedAt, isLive and label are required; an optional field may be missing or null. One
    // field of the wrong type makes the whole file unreadable instead of just dropping that field.
    const Case cases[] = {
        {"null next window", R"({"updatedAt":"2025-06-01T08:30:00Z","isLive":false,"label":"x","nextWindowLabel":null,"ringScore":null})", true},
        {"unknown keys", R"({"updatedAt":"2025-06-01T08:30:00Z","isLive":false,"label":"x","theme":"dark"})", true},
        {"pretty and unsorted", "{\n \"label\": \"x\",\n \"isLive\": true,\n \"updatedAt\": \"2025-06-01T08:30:00Z\"\n}", true},
        {"no label", R"({"updatedAt":"2025-06-01T08:30:00Z","isLive":false})", false},
        {"no isLive", R"({"updatedAt":"2025-06-01T08:30:00Z","label":"x"})", false},
        {"no updatedAt", R"({"isLive":false,"label":"x"})", false},
        {"date with a fraction", R"({"updatedAt":"2025-06-01T08:30:00.5Z","isLive":false,"label":"x"})", false},
        {"score as text", R"({"updatedAt":"2025-06-01T08:30:00Z","isLive":false,"label":"x","ringScore":"71"})", false},
        {"truncated", R"({"updatedAt":"2025-06-01T08:30:00Z","isLive":fal)", false},
        {"not an object", "[1,2]", false},
    };
    for (const Case& c : cases) {
        writeBytes(*path, c.bytes);
        const auto snapshot = VitalsSnapshotStore::read();
        EXPECT_EQ(snapshot.has_value(), c.readable) << c.what;
        if (snapshot) {
            EXPECT_FALSE(snapshot->nextWindowLabel) << c.what;
        }
    }
}

TEST_F(VitalsTest, SnapshotWithoutAUsableContainerIsSilent)
{
    // The container's place is taken by a plain file: there is no container.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // The inner scope closes the blocker before the tree is recorded. It stays an empty file,
        // and the size check below is needed because tree() compares names, not contents.
        QFile blocker(containerPath());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QSet<QString> before = tree(home().root());
    EXPECT_FALSE(VitalsSnapshotStore::fileURL());
    VitalsSnapshotStore::write(fullSnapshot());
    EXPECT_FALSE(VitalsSnapshotStore::read());
    EXPECT_EQ(tree(home().root()), before);
    EXPECT_EQ(QFileInfo(containerPath()).size(), 0);

    // A container whose file cannot be replaced keeps what it had and gains nothing.
    ASSERT_TRUE(QFile::remove(containerPath()));
    // A folder that is not empty sits at the file's path, so it can be neither opened as a file
    // nor replaced by renaming one over it.
    ASSERT_TRUE(QDir().mkpath(containerPath() + "/vitals-snapshot.json/inner"));
    const QSet<QString> withFolder = tree(home().root());
    VitalsSnapshotStore::write(fullSnapshot());
    EXPECT_EQ(tree(home().root()), withFolder);
    EXPECT_FALSE(VitalsSnapshotStore::read());
}

TEST_F(VitalsTest, SnapshotInAReadOnlyContainer)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const auto path = VitalsSnapshotStore::fileURL();
    ASSERT_TRUE(path);
    VitalsSnapshotStore::write(fullSnapshot());
    const QByteArray old = fileBytes(*path);
    // Only the folder loses its write permission; the file keeps its own. New entries cannot be
    // made, so a store that fell back to writing into the existing file would change the bytes and
    // fail below.
    ASSERT_TRUE(QFile::setPermissions(containerPath(), QFile::ReadOwner | QFile::ExeOwner));
    const QSet<QString> before = tree(home().root());
    VitalsSnapshotStore::write(VitalsSnapshot{utc(2025, 6, 2), {}, false, "x", {}, {}, {}, {}, {}});
    EXPECT_EQ(tree(home().root()), before);
    EXPECT_EQ(fileBytes(*path), old);
    // Gives the folder its write permission back so that the temporary home can be removed. The
    // checks above are EXPECTs, which do not return early, so this line is still reached when one
    // fails.
    QFile::setPermissions(containerPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
