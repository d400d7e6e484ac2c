// The notes of an Obsidian vault read into long-term memories.
#include "App/Memory/ObsidianImporter.h"

#include "App/Memory/ObsidianExporter.h"
#include "Core/AccountDefaults.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include "TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unistd.h>

#include <sqlite3.h>

#include <memory>

using namespace ovik;

namespace {

QDateTime at(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, QTimeZone::utc());
}

// Returns the trace messages without whatever stands before the first blank of a line, so tests
// can compare whole messages. A log that cannot be opened gives an empty list.
QStringList traceLines()
{
    QFile log(TraceLog::filePath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        // Skips lines with no blank or with one at the very start, including the empty piece after
        // the last line break.
        if (blank > 0)
            lines.append(QString::fromUtf8(line.mid(blank + 1)));
    }
    return lines;
}

// Every file below `folder` with a digest of its bytes and its time.
QStringList snapshot(const QString& folder)
{
    QStringList out;
    // Hidden and system entries are included, so a stray dot file left in the vault would change
    // the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        out.append(path + QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                   + QLatin1Char(' ') + QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    }
    // The iterator promises no order, so two snapshots can be compared only after sorting.
    out.sort();
    return out;
}

// Gives a test its own home, vault and store. The store is a file, unlike an in-memory one,
// because the failed-save test opens it through a second SQLite connection.
class ObsidianImporterTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        TraceLog::resetForTesting();
        storeFile = home().root() + "/store.sqlite";
        container = ModelContainer::open(storeFile);
        vault = home().root() + "/vault";
        ASSERT_TRUE(QDir().mkpath(vault));
    }
    void TearDown() override
    {
        // Undoes a language choice even when a failed assertion ends a test before its own reset.
        OvikLanguageResolver::resetForTesting();
        container.reset();
        TempHomeTest::TearDown();
    }

    ModelContext& context() { return *container->mainContext(); }

    // A note in the vault, modified at `modified` (seconds since 1970).
    QString note(const QString& relative, const QByteArray& text, qint64 modified = 1'700'000'000)
    {
        const QString path = vault + "/" + relative;
        // `relative` may name subfolders, which are created as needed. Calling this again for an
        // existing note replaces its text and time.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Opened a second time because the time can be set only on an open file, and must be set
        // after the text is written and closed, or that write would move it again.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(at(modified), QFileDevice::FileModificationTime));
        return path;
    }

    // Filters by source so that memories from chat do not mix with imported ones, and sorts so
    // that results do not depend on the fetch order.
    QStringList memoryTexts(const QString& source = QStringLiteral("obsidian"))
    {
        QStringList texts;
        for (MemoryFact* fact : context().fetch(FetchDescriptor<MemoryFact>()))
            if (fact->sourceRaw() == source)
                texts.append(fact->text());
        texts.sort();
        return texts;
    }

    QString storeFile;
    std::unique_ptr<ModelContainer> container;
    QString vault;
};

TEST_F(ObsidianImporterTest, ReadsVisibleMarkdownNotesOnceByTitleAndNeverChangesTheVault)
{
    // The front matter must be dropped, and line breaks and runs of blanks must shrink to single
    // blanks in the memory's text.
    note("Ideas.md", "---\ntags: [x]\n---\nA garden on the roof.\n\n  With tomatoes.  \n", 100);
    note("Upper.MD", "Capital extension.", 100);
    note("plain.txt", "not a note", 100);
    // A note with nothing after its front matter is still imported, as its title alone.
    note("Only front.md", "---\ntitle: x\n---\n", 100);
    note(".hidden.md", "hidden file", 100);
    note(".obsidian/workspace.md", "hidden folder", 100);
    note("deep/er/.trash/Gone.md", "hidden folder at depth", 100);
    note("OVIK/Meeting.md", "exported", 100);
    note("deep/er/OVIK/Memory/Memories.md", "exported at depth", 100);
    note("a/Same.md", "the older one", 100);
    // Same title as the note before but modified later, 200 against 100, so this one supplies the
    // text.
    note("b/Same.md", "the newer one", 200);
    const QStringList before = snapshot(vault);

    // Imported are "Ideas", "Only front", "Same" and "Upper". The older "Same" counts as known,
    // because the newer one has already taken the title within the same run.
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 4);
    EXPECT_EQ(counts.known, 1);
    EXPECT_EQ(memoryTexts(), (QStringList{"「Ideas」 A garden on the roof. With tomatoes.", "「Only front」",
                                         "「Same」 the newer one", "「Upper」 Capital extension."}));
    for (MemoryFact* fact : context().fetch(FetchDescriptor<MemoryFact>()))
        EXPECT_EQ(fact->kindRaw(), QStringLiteral("fact"));
    // The importer saves by itself; the caller has nothing left to store.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(snapshot(vault), before);

    // Edited notes stay known; a renamed one comes again under its new title.
    note("Ideas.md", "changed", 300);
    // The title comes from the file name, so renaming makes a new key although the text is
    // unchanged.
    QFile::rename(vault + "/Upper.MD", vault + "/Renamed.md");
    const ObsidianImporter::Counts again = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(again.imported, 1);
    // "Ideas", "Only front" and both files called "Same". The memory of "Upper" stays although its
    // file is gone, which gives five memories in all.
    EXPECT_EQ(again.known, 4);
    EXPECT_EQ(memoryTexts().size(), 5);
}

// A note's title comes from its file name, which may hold line breaks: the
// memory's key is one line, and the same title on one line is known by it.
TEST_F(ObsidianImporterTest, ATitleWithLineBreaksBecomesOneLine)
{
    note("Plan\nreview\t2.md", "Body.");
    // The earlier time makes this the second note looked at, so the one with the line break
    // supplies the text and this one is known by the shared title.
    note("Plan review 2.md", "Other body.", 1'600'000'000);
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 1);
    EXPECT_EQ(counts.known, 1);
    EXPECT_EQ(memoryTexts(), QStringList{"「Plan review 2」 Body."});
}

TEST_F(ObsidianImporterTest, KnownKeysComeOnlyFromObsidianMemories)
{
    // The title matches a note, but the source is chat, so "Ideas" must still be imported.
    context().insert(new MemoryFact("「Ideas」 from chat", "fact", "chat", at(1)));
    // The kind differs from the "fact" that an import writes; the source alone decides, so "Plans"
    // is known.
    context().insert(new MemoryFact("「Plans」 old", "preference", "obsidian", at(1)));
    // Without the closing bracket no title can be taken from the text, so "Broken" is imported as
    // new.
    context().insert(new MemoryFact("「Broken", "fact", "obsidian", at(1)));
    context().save();
    note("Ideas.md", "x");
    note("Plans.md", "y");
    note("Broken.md", "z");
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.known, 1);
}

TEST_F(ObsidianImporterTest, OnlyTheNewestTwoHundredNotesAreConsidered)
{
    // Times rise with the number, so n249 is the newest and the newest 200 run from n050 to n249.
    // Zero padding keeps the names equally long.
    for (int i = 0; i < 250; ++i)
        note(QStringLiteral("n%1.md").arg(i, 3, 10, QLatin1Char('0')), "text", 1'000'000 + i);
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 200);
    // The 50 older notes are left out entirely; they do not count as known.
    EXPECT_EQ(counts.known, 0);
    const QStringList texts = memoryTexts();
    EXPECT_TRUE(texts.contains("「n050」 text"));
    EXPECT_FALSE(texts.contains("「n049」 text"));

    // An old note is looked at once fewer than 200 notes are newer.
    note("n000.md", "edited", 2'000'000);
    // The edited n000 is now the newest, which pushes n050 out. The 200 considered are n000, which
    // is new, and n051 to n249, which are the 199 known.
    const ObsidianImporter::Counts second = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(second.imported, 1);
    EXPECT_EQ(second.known, 199);
}

TEST_F(ObsidianImporterTest, LinksLeadingOutOfTheVaultAreNotFollowed)
{
    // Lies beside the vault and not in it. One link leads to a file there and one to a folder, so
    // both ways out are tried.
    const QString outside = home().root() + "/outside";
    QDir().mkpath(outside + "/folder");
    QFile secret(outside + "/Secret.md");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside text");
    secret.close();
    QFile inFolder(outside + "/folder/Inner.md");
    ASSERT_TRUE(inFolder.open(QIODevice::WriteOnly));
    inFolder.write("inside a linked folder");
    inFolder.close();
    note("Real.md", "the real note");
    ASSERT_TRUE(QFile::link(outside + "/Secret.md", vault + "/Secret.md"));
    ASSERT_TRUE(QFile::link(outside + "/folder", vault + "/folder"));
    ASSERT_TRUE(QFile::link(vault + "/Real.md", vault + "/Alias.md"));

    // The alias points to a note inside the vault, so it is read, under the link's own name. The
    // two counted are therefore "Alias" and "Real", with one text.
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(memoryTexts(), (QStringList{"「Alias」 the real note", "「Real」 the real note"}));
}

TEST_F(ObsidianImporterTest, UnreadableNotesAreSkippedAndTheImportGoesOn)
{
    note("Good.md", "fine", 300);
    // The byte E9 is "é" in Latin-1 but opens a longer sequence in UTF-8, which the blank after it
    // breaks.
    note("sub/Latin1.md", QByteArray("caf\xe9 au lait"), 200);
    const QString locked = note("Locked.md", "private", 100);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // A superuser can open the file despite its permissions, so the expected counts depend on what
    // this process can really read.
    const bool canStillRead = QFile(locked).open(QIODevice::ReadOnly);

    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, canStillRead ? 2 : 1);
    EXPECT_EQ(counts.known, 0);
    EXPECT_TRUE(memoryTexts().contains("「Good」 fine"));
    // The trace names the note by its path within the vault, and gives the reason.
    EXPECT_TRUE(traceLines().contains("obsidian import: skipped sub/Latin1.md: not valid UTF-8"));
    if (!canStillRead) {
        bool traced = false;
        for (const QString& line : traceLines())
            traced = traced || line.startsWith("obsidian import: skipped Locked.md: ");
        EXPECT_TRUE(traced);
    }
    // Gives the file's owner access again before the home is torn down.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(ObsidianImporterTest, ALargeNoteIsReadUpToOneMebibyteAtACharacterBoundary)
{
    // "가" is three bytes; the cut at 1 MiB falls inside one of them.
    QByteArray text = "Start ";
    // Stops at least ten bytes past the limit, so the reader has to cut the text.
    while (text.size() < ObsidianImporter::noteReadLimit + 10)
        text += "가";
    // "Start " takes 6 bytes and each character after it 3. With a limit of 1,048,576 bytes,
    // 1,048,570 remain, which leaves 1 over when divided by 3, so the cut splits a character. The
    // note must not be rejected as invalid UTF-8 because of that.
    ASSERT_NE((ObsidianImporter::noteReadLimit - 6) % 3, 0);
    note("Big.md", text);
    const ObsidianImporter::Counts counts = ObsidianImporter::importVault(vault, context());
    EXPECT_EQ(counts.imported, 1);
    const QStringList texts = memoryTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("「Big」 Start 가가"));
    // Of the text, 240 characters reach the memory, not counting the title in its brackets and the
    // blank after it.
    EXPECT_EQ(texts[0].size(), QStringLiteral("「Big」 ").size() + 240);
}

TEST_F(ObsidianImporterTest, MissingVaultAndFailedSaveLeaveNothingBehind)
{
    try {
        ObsidianImporter::importVault(vault + "/nope", context());
        FAIL() << "no error";
    } catch (const ObsidianExportError& error) {
        // The importer reports a missing vault with the exporter's error type and code.
        EXPECT_EQ(error.exportCode(), ObsidianExportError::missingVault);
    }

    note("One.md", "1");
    note("Two.md", "2");
    // A second connection to the same store file adds a trigger that aborts every insert into the
    // table, so the import fails only when it saves.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON MemoryFact BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(ObsidianImporter::importVault(vault, context()), StoreError);
    // The context must have dropped the memories it had prepared, not merely failed to write them.
    EXPECT_TRUE(memoryTexts().isEmpty());

    // A later save stores nothing of the failed import.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    context().insert(new MemoryFact("likes tea", "preference", "chat", at(1)));
    context().save();
    // Only the chat memory is there. Had the two notes stayed pending in the context, this save
    // would have stored them too and the count would be 3.
    EXPECT_EQ(context().fetchCount(FetchDescriptor<MemoryFact>()), 1);
}

TEST_F(ObsidianImporterTest, AutomaticImportEverySixHoursWithItsNotices)
{
    UserDefaults defaults = UserDefaults::standard();
    const QDateTime start = at(1'800'000'000);
    const QString lastKey = ObsidianImporter::lastAutoImportKey;

    // No vault set: the time still advances, nothing is shown.
    EXPECT_FALSE(ObsidianImporter::autoImportIfDue(context(), start, defaults));
    // The time is recorded even though no vault was set, so the six hours run from this call.
    EXPECT_EQ(defaults.doubleOr(lastKey, 0), 1'800'000'000.0);

    AccountDefaults::setString(vault, ObsidianImporter::vaultPathKey, defaults);
    note("Ideas.md", "x");
    // Exactly six hours later is not yet due.
    EXPECT_FALSE(ObsidianImporter::autoImportIfDue(context(), start.addSecs(21600), defaults));
    // The call at exactly 21600 seconds read nothing, although a vault with a note was set by
    // then.
    EXPECT_TRUE(memoryTexts().isEmpty());

    // One second past six hours is the first moment that counts as due. This also shows that the
    // early call left the recorded time alone; otherwise only one second would have passed.
    const QDateTime due = start.addSecs(21601);
    const std::optional<ObsidianImporter::Notice> imported = ObsidianImporter::autoImportIfDue(context(), due, defaults);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->text, "옵시디언에서 기억 1개를 가져왔어요");
    EXPECT_EQ(imported->seconds, 5);
    EXPECT_TRUE(traceLines().contains("obsidian auto-import: 1 new, 0 known"));
    EXPECT_EQ(defaults.doubleOr(lastKey, 0), double(due.toSecsSinceEpoch()));

    // All known: a trace line and no notice.
    const QDateTime third = due.addSecs(21601);
    EXPECT_FALSE(ObsidianImporter::autoImportIfDue(context(), third, defaults));
    EXPECT_TRUE(traceLines().contains("obsidian auto-import: 0 new, 1 known"));

    // An empty vault this user can read holds no notes yet.
    QDir(vault).removeRecursively();
    // The vault must exist again, because a missing one gives the failure notice and not the one
    // for an empty vault.
    QDir().mkpath(vault);
    const std::optional<ObsidianImporter::Notice> empty =
        ObsidianImporter::autoImportIfDue(context(), third.addSecs(21601), defaults);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "옵시디언 볼트에 아직 노트가 없어요");
    EXPECT_EQ(empty->seconds, 10);
    // One it may not list reads as missing file access (the superuser may
    // list every folder).
    if (::geteuid() != 0) {
        // Without the read permission the folder cannot be listed, though it still exists.
        QFile::setPermissions(vault, QFileDevice::WriteOwner);
        // Setting the recorded time back makes the same instant due a second time.
        defaults.setDouble(lastKey, 0);
        const std::optional<ObsidianImporter::Notice> closed =
            ObsidianImporter::autoImportIfDue(context(), third.addSecs(21601), defaults);
        // Permissions are restored before the assertions, so a failure there does not leave a
        // closed folder behind for the clean-up.
        QFile::setPermissions(vault, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->text, "옵시디언 볼트를 읽지 못했어요 — 볼트 폴더에 노트가 있고 내 사용자 계정으로 읽을 수 있는지 "
                                "확인해 주세요");
    }

    // A vault that is gone: the failure notice, and the time advances.
    AccountDefaults::setString(QStringLiteral("  ~/missing-vault \n"), ObsidianImporter::vaultPathKey, defaults);
    // The last import ran at `third` plus 21601 seconds, so twice that is again one full gap
    // later.
    const QDateTime fourth = third.addSecs(2 * 21601);
    const std::optional<ObsidianImporter::Notice> failed = ObsidianImporter::autoImportIfDue(context(), fourth, defaults);
    ASSERT_TRUE(failed);
    // The blanks around the stored path do not matter, and the missing folder is reported with the
    // exporter's own message after a prefix.
    EXPECT_EQ(failed->text, "옵시디언 가져오기 실패 — Obsidian 볼트 폴더를 먼저 선택하세요.");
    EXPECT_EQ(failed->seconds, 8);
    // A failure also moves the time on, so the next attempt waits six hours instead of repeating
    // at once.
    EXPECT_EQ(defaults.doubleOr(lastKey, 0), double(fourth.toSecsSinceEpoch()));
    bool traced = false;
    for (const QString& line : traceLines())
        traced = traced || line.startsWith("obsidian auto-import failed: ");
    EXPECT_TRUE(traced);

    // A leading "~" is the home folder.
    note("Home.md", "at home");
    // home().home() is the folder that "~" stands for, a different one from home().root(), where
    // the vault lies.
    QDir().mkpath(home().home() + "/notes");
    QFile::copy(vault + "/Home.md", home().home() + "/notes/Home.md");
    AccountDefaults::setString(QStringLiteral("~/notes"), ObsidianImporter::vaultPathKey, defaults);
    ASSERT_TRUE(ObsidianImporter::autoImportIfDue(context(), fourth.addSecs(21601), defaults));
    EXPECT_TRUE(memoryTexts().contains("「Home」 at home"));

    // In the English interface the notices speak English.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    QDir().mkpath(home().home() + "/empty-vault");
    // A different path, and an empty folder, give a notice here without any new note being needed.
    AccountDefaults::setString(QStringLiteral("~/empty-vault"), ObsidianImporter::vaultPathKey, defaults);
    const std::optional<ObsidianImporter::Notice> english =
        ObsidianImporter::autoImportIfDue(context(), fourth.addSecs(2 * 21601), defaults);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->text, "The Obsidian vault holds no notes yet");
    note("Later.md", "later");
    AccountDefaults::setString(vault, ObsidianImporter::vaultPathKey, defaults);
    // The vault now holds "Home" and "Later". "Home" was already imported from the other folder
    // and is known by its title, so one memory is new and the notice uses the singular.
    const std::optional<ObsidianImporter::Notice> later =
        ObsidianImporter::autoImportIfDue(context(), fourth.addSecs(3 * 21601), defaults);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->text, "Imported 1 memory from Obsidian");
    OvikLanguageResolver::resetForTesting();
}

} // namespace
