// Meeting notes and memories written into an Obsidian vault folder.
#include "App/Memory/ObsidianExporter.h"

#include "Core/MeetingNotes.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Core/TitleText.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"

#include "FileSizeLimit.h"
#include "MarkdownParsers.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace ovik;

namespace {

// Without an hour the instant is noon UTC, which is 21:00 in the Seoul zone set by the fixture, so
// a bare date names the same calendar day in both zones.
QDateTime utc(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

QString readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker with its path instead of an empty string, so a
    // failed comparison says which file was absent.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(f.readAll());
}

// Gives a test its own home, an existing but empty vault folder and an in-memory store. Time zone
// and interface language are pinned because exported text depends on both: the line under a note's
// heading shows local time, and failure reasons follow the language.
class ObsidianExporterTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the vault path is built from home().
        TempHomeTest::SetUp();
        // Seoul is nine hours ahead of UTC, so a local time in a note cannot be mistaken for the
        // UTC one: 09:15Z is shown as 18:15.
        m_zone = std::make_unique<test::ScopedEnvironment>("TZ", "Asia/Seoul");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        container = ModelContainer::openInMemory();
        vault = home().root() + "/vault";
        // Just the vault itself is made. The OVIK folder below it is left to the exporter, which
        // lets tests check whether an export created it.
        ASSERT_TRUE(QDir().mkpath(vault));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the store, then the time zone, then the base
        // fixture's home.
        container.reset();
        m_zone.reset();
        TempHomeTest::TearDown();
    }

    // The reference is good only while `container` is set, so nothing may use it after TearDown
    // has reset the container.
    ModelContext& context() { return *container->mainContext(); }

    // A recording with a note (unless `summary` is absent), in the context.
    RecordingSession* recording(const QString& title, const QDateTime& createdAt, std::optional<QString> summary,
                                double duration = 0)
    {
        // The fresh UUID becomes the directory name, which the exporter writes on the `recording:`
        // line. Two recordings with one title and one start therefore still count as different
        // ones.
        auto* session = context().insert(new RecordingSession(title, SessionSource::macMeeting,
                                                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                              createdAt));
        session->setDuration(duration);
        // An absent summary leaves the session with no note at all, while an empty string gives it
        // a note with an empty summary. The refusal cases depend on that difference.
        if (summary) {
            auto* note = new SessionNote(QStringLiteral("rough"));
            note->setSummaryMarkdown(summary);
            session->setNote(note);
        }
        return session;
    }

    MemoryFact* fact(const QString& text, const QString& kind, const QDateTime& createdAt)
    {
        // The fact goes into the store as well as to the caller, so exportAll() finds it without
        // being handed a list.
        return context().insert(new MemoryFact(text, kind, QStringLiteral("chat"), createdAt));
    }

    // The folder name is spelled out here, so a change of it in the exporter shows up as failing
    // paths.
    QString ovikFolder() const { return vault + "/OVIK"; }

    std::unique_ptr<ModelContainer> container;
    QString vault;

private:
    // Held as a member so that the zone setting lasts from SetUp to TearDown.
    std::unique_ptr<test::ScopedEnvironment> m_zone;
};

TEST_F(ObsidianExporterTest, WritesOneMeetingNoteIntoTheOvikFolder)
{
    // The blanks and empty lines around the summary must be gone from the note, and 3720 seconds,
    // which is 62 minutes, must read as "1h 2m".
    RecordingSession* session = recording("Weekly sync", utc(2025, 3, 4, 9, 15), "  \n Shipped the beta.\n\n", 3720);
    // Decisions are stored as a JSON array of strings; each string becomes one bullet.
    session->note()->setDecisionsJSON(QByteArray(R"(["Go"])"));
    MeetingNotes::ActionItem item;
    item.text = "Draft plan";
    item.assigneeName = "Kim";
    // Action items are stored as a JSON array of objects. The assignee's name ends up in the task
    // line as "(@Kim)".
    session->note()->setActionItemsJSON(QJsonDocument(QJsonArray{item.toJson()}).toJson(QJsonDocument::Compact));

    const QString path = ObsidianExporter::exportSession(*session, vault);

    // The name is the date, a blank, and the title in lower case with a hyphen for its blank.
    EXPECT_EQ(path, ovikFolder() + "/2025-03-04 weekly-sync.md");
    // The whole file is compared, so section order and blank lines count too. The front matter
    // keeps the instant in UTC, while the line under the heading shows the same instant in local
    // time.
    EXPECT_EQ(readAll(path),
              "---\n"
              "date: 2025-03-04T09:15:00Z\n"
              "source: ovik\n"
              "type: meeting\n"
              "recording: " + session->directoryName() + "\n"
              "---\n"
              "\n"
              "# Weekly sync\n"
              "\n"
              "2025-03-04 18:15 · 1h 2m\n"
              "\n"
              "## Summary\n"
              "Shipped the beta.\n"
              "\n"
              "## Decisions\n"
              "- Go\n"
              "\n"
              "## Action items\n"
              "- [ ] Draft plan (@Kim)\n");

    // A second export replaces the file.
    session->note()->setSummaryMarkdown(QStringLiteral("Shipped it twice."));
    // The same path comes back because the existing file names this recording in its front matter.
    // A name search that ignored this would move on to "weekly-sync 2.md".
    EXPECT_EQ(ObsidianExporter::exportSession(*session, vault), path);
    EXPECT_TRUE(readAll(path).contains("## Summary\nShipped it twice.\n"));
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files), QStringList{"2025-03-04 weekly-sync.md"});
}

// A meeting's note replaces only a note of the same recording: any other
// file holding its name (another meeting of that title and day, the user's
// own file, something that is no note) stays as it was, and the note takes
// the next free name. The recording's own note is found by the recording
// its front matter names, whatever object exports it, and a note written
// before notes named their recording is found by its instant and title.
TEST_F(ObsidianExporterTest, ANoteReplacesOnlyItsOwnFile)
{
    // What a file already in the folder holds. The old notes lack the `recording:` line, and the
    // locked one is B's note with its permissions taken away. `folder` and `link` have no content
    // and are created separately in the loop.
    enum Kind { noteOfA, noteOfB, oldNoteOfA, oldNoteOfB, userFile, notANote, lockedNoteOfB, folder, link };
    struct Existing {
        const char* name;
        Kind kind;
    };
    // `existing` is laid out in the OVIK folder before recording A is exported, and `written` is
    // the name A's note must then get. Numbering starts at 2: with the plain name held by B and
    // "2" by the user's file, A's own note is still found at "3".
    const struct {
        const char* name;
        QList<Existing> existing;
        const char* written;
    } cases[] = {
        {"newTitle", {}, "2025-03-04 weekly-sync.md"},
        {"sameTitleOtherRecording", {{"2025-03-04 weekly-sync.md", noteOfB}}, "2025-03-04 weekly-sync 2.md"},
        {"ownReexport", {{"2025-03-04 weekly-sync.md", noteOfA}}, "2025-03-04 weekly-sync.md"},
        {"ownAfterOthers",
         {{"2025-03-04 weekly-sync.md", noteOfB}, {"2025-03-04 weekly-sync 2.md", userFile},
          {"2025-03-04 weekly-sync 3.md", noteOfA}},
         "2025-03-04 weekly-sync 3.md"},
        {"ownAfterAGap", {{"2025-03-04 weekly-sync 2.md", noteOfA}}, "2025-03-04 weekly-sync 2.md"},
        {"ownRenamedByTheUser", {{"my sync.md", noteOfA}}, "2025-03-04 weekly-sync.md"},
        {"ownRemovedWithAnotherAtTwo", {{"2025-03-04 weekly-sync 2.md", noteOfB}}, "2025-03-04 weekly-sync.md"},
        {"oldNoteOfTheSameRecording", {{"2025-03-04 weekly-sync.md", oldNoteOfA}}, "2025-03-04 weekly-sync.md"},
        {"oldNoteOfAnotherRecording", {{"2025-03-04 weekly-sync.md", oldNoteOfB}}, "2025-03-04 weekly-sync 2.md"},
        {"theUsersOwnFile", {{"2025-03-04 weekly-sync.md", userFile}}, "2025-03-04 weekly-sync 2.md"},
        {"notANote", {{"2025-03-04 weekly-sync.md", notANote}}, "2025-03-04 weekly-sync 2.md"},
        {"unreadable", {{"2025-03-04 weekly-sync.md", lockedNoteOfB}}, "2025-03-04 weekly-sync 2.md"},
        {"folderAndLink",
         {{"2025-03-04 weekly-sync.md", folder}, {"2025-03-04 weekly-sync 2.md", link}},
         "2025-03-04 weekly-sync 3.md"},
    };

    // A and B: one title, one day (in Seoul), two recordings.
    RecordingSession* a = recording("Weekly sync", utc(2025, 3, 4, 9, 15), "From A.", 600);
    // B starts at 11:00 UTC and A at 09:15, so their notes share a file name but differ in the
    // `date:` line. That instant is what tells their old notes apart, as these name no recording.
    RecordingSession* b = recording("Weekly sync", utc(2025, 3, 4, 11, 0), "From B.", 600);
    // A's note as an export writes it, with and without its recording line.
    const auto noteOf = [this](RecordingSession* session, bool withId) {
        // Exporting to a folder outside the vault, emptied before each use, keeps A's and B's
        // notes from competing for a name and leaves the vault untouched.
        const QString scratch = home().root() + "/scratch";
        QDir(scratch).removeRecursively();
        // The folder must exist again before the export, because a missing target is refused.
        QDir().mkpath(scratch);
        // The text comes from the exporter itself, so these samples follow its format when that
        // changes.
        QString text = readAll(ObsidianExporter::exportSession(*session, scratch));
        if (!withId)
            text.remove(QStringLiteral("recording: ") + session->directoryName() + "\n");
        return text.toUtf8();
    };
    // The sample that is no note is given its length of 10, three raw bytes and the seven of
    // "garbage"; without it the text would end at the zero byte.
    const QHash<Kind, QByteArray> bytes{
        {noteOfA, noteOf(a, true)},
        {noteOfB, noteOf(b, true)},
        {oldNoteOfA, noteOf(a, false)},
        {oldNoteOfB, noteOf(b, false)},
        {userFile, "# Weekly sync\n\nMy own notes.\n"},
        {notANote, QByteArray("\xff\xfe\x00garbage", 10)},
        {lockedNoteOfB, noteOf(b, true)},
    };
    // Confirms that the line was really cut out. Otherwise the old-note cases would quietly repeat
    // the ones for notes that name their recording.
    ASSERT_FALSE(bytes[oldNoteOfA].contains("recording: "));

    // The same recording as a fresh object, as after a restart.
    RecordingSession* again = context().insert(new RecordingSession(
        a->title(), SessionSource::macMeeting, a->directoryName(), a->createdAt()));
    // The summary differs from that of `a`, so finding it in the file proves that this export
    // wrote the note and that no earlier sample was left in place.
    auto* note = new SessionNote(QStringLiteral("rough"));
    note->setSummaryMarkdown(QStringLiteral("From A, again."));
    again->setNote(note);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with an empty folder, so that names taken in the previous one do not
        // shift the numbering.
        QDir(ovikFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ovikFolder()));
        // Name and bytes of the regular files only; a folder or link is skipped before it could be
        // entered here.
        QHash<QString, QByteArray> before;
        for (const Existing& e : c.existing) {
            const QString path = ovikFolder() + "/" + e.name;
            if (e.kind == folder) {
                ASSERT_TRUE(QDir().mkpath(path));
                continue;
            }
            if (e.kind == link) {
                // The link's target does not exist. Writing through the link would create it,
                // which the last check of the loop would notice.
                ASSERT_TRUE(QFile::link(home().root() + "/elsewhere.md", path));
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes[e.kind]);
            file.close();
            // Permissions go only after the bytes are written. The content is B's, so the expected
            // name is the same for a superuser, who can read the file anyway.
            if (e.kind == lockedNoteOfB)
                file.setPermissions(QFileDevice::Permissions());
            before.insert(e.name, bytes[e.kind]);
        }

        // Exports the fresh object instead of `a`, so a match can come only from the stored data
        // and not from object identity.
        const QString path = ObsidianExporter::exportSession(*again, vault);
        EXPECT_EQ(path, ovikFolder() + "/" + c.written);
        const QString written = readAll(path);
        EXPECT_TRUE(written.contains("From A, again.")) << written.toStdString();
        EXPECT_TRUE(written.contains("recording: " + a->directoryName() + "\n")) << written.toStdString();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // The file with the expected name is the one the export may replace. Everything else
            // must keep its bytes, including A's own note under a name the user chose.
            if (it.key() == QLatin1String(c.written))
                continue;
            QFile kept(ovikFolder() + "/" + it.key());
            // Gives the locked file its read permission back, without which its bytes could not be
            // compared.
            kept.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << it.key().toStdString();
            EXPECT_EQ(kept.readAll(), it.value()) << it.key().toStdString() << " was changed";
        }
        EXPECT_FALSE(QFileInfo::exists(home().root() + "/elsewhere.md")) << "written through a link";
    }
}

// One export that must be refused: which kind of target it gets, what the session holds, and the
// error code and message expected.
struct RefusalCase {
    const char* name;
    // The target is the vault folder itself, a path below it that does not exist, or a regular
    // file.
    enum Vault { folder, missing, file } vault;
    bool note;
    // Used only when `note` is true. A null value then means a note whose summary was not set, as
    // opposed to a blank one.
    std::optional<QString> summary;
    ObsidianExportError::Code code;
    // UTF-8 text of the error. It is Korean although the fixture selects English, so this message
    // does not follow the interface language.
    const char* description;
};

class ExportRefusalTest : public ObsidianExporterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ExportRefusalTest, RefusesAndWritesNothing)
{
    const RefusalCase c = GetParam();
    QString target = vault;
    if (c.vault == RefusalCase::missing)
        target = vault + "/nowhere";
    if (c.vault == RefusalCase::file) {
        target = vault + "/a-file.md";
        QFile f(target);
        // Opening for writing is enough to create the file, and leaving the block closes it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The empty string makes recording() attach a note, and the case's own summary is set
    // afterwards. Passing a null summary directly would produce no note, so "NoSummary" would be
    // the same case as "NoNote".
    RecordingSession* session = recording("Weekly", utc(2025, 3, 4), c.note ? std::optional<QString>(QString()) : std::nullopt);
    if (c.note)
        session->note()->setSummaryMarkdown(c.summary);
    // The exception is caught by hand because its code and message are checked, not just its type.
    try {
        ObsidianExporter::exportSession(*session, target);
        FAIL() << "exported";
    } catch (const ObsidianExportError& e) {
        EXPECT_EQ(e.exportCode(), c.code);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.description));
    }
    // Matters most for the cases with a usable vault: the summary has to be checked before the
    // OVIK folder is created.
    EXPECT_FALSE(QFileInfo::exists(ovikFolder()));
}

// A summary of nothing but blanks, tabs and line breaks counts as missing. The last argument turns
// the case's name into the test's name, so names must be unique and hold only characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusalTest,
    ::testing::Values(
        RefusalCase{"MissingVault", RefusalCase::missing, true, QString("ok"), ObsidianExportError::missingVault,
                    "Obsidian 볼트 폴더를 먼저 선택하세요."},
        RefusalCase{"VaultIsAFile", RefusalCase::file, true, QString("ok"), ObsidianExportError::missingVault,
                    "Obsidian 볼트 폴더를 먼저 선택하세요."},
        RefusalCase{"NoNote", RefusalCase::folder, false, std::nullopt, ObsidianExportError::missingSummary,
                    "내보낼 회의록 요약이 없습니다."},
        RefusalCase{"NoSummary", RefusalCase::folder, true, std::nullopt, ObsidianExportError::missingSummary,
                    "내보낼 회의록 요약이 없습니다."},
        RefusalCase{"BlankSummary", RefusalCase::folder, true, QString(" \n\t\n "),
                    ObsidianExportError::missingSummary, "내보낼 회의록 요약이 없습니다."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObsidianExporterTest, MemoriesAreGroupedByKindNewestFirst)
{
    // The list is in neither expected order: the "insight" comes first, and the newest "fact"
    // stands between two older ones.
    const QList<MemoryFact*> facts{
        fact("Prefers mornings", "insight", utc(2025, 3, 1)),
        fact("Works at Quillmere", "fact", utc(2025, 3, 4)),
        fact("Has a dog\nnamed Bori", "fact", utc(2025, 3, 6)),
        fact("Likes tea", "fact", utc(2025, 2, 1)),
    };
    // "fact" precedes "insight" by name, not by date or by position in the list. A line break
    // inside a memory is kept, and the date is printed once for the whole entry.
    EXPECT_EQ(ObsidianExporter::memoriesMarkdown(facts),
              "# OVIK Memories\n"
              "\n"
              "## fact\n"
              "- 2025-03-06 · Has a dog\nnamed Bori\n"
              "- 2025-03-04 · Works at Quillmere\n"
              "- 2025-02-01 · Likes tea\n"
              "\n"
              "## insight\n"
              "- 2025-03-01 · Prefers mornings\n");
    // With no facts the heading stays and a placeholder line takes the place of the groups.
    EXPECT_EQ(ObsidianExporter::memoriesMarkdown({}), "# OVIK Memories\n\n_아직 내보낼 메모리가 없습니다._\n");
}

// What the model remembered, read by cmark: each fact one item of its own
// text with its bold words, under its kind; no HTML, image or other heading.
TEST_F(ObsidianExporterTest, MemoriesShowTheModelsWordsAsWritten)
{
    // Each text holds something Markdown would act on if copied unescaped: tags, a heading mark,
    // an image tag and a quote mark. The second asterisk pair around "coffee" is the one piece of
    // markup that must survive.
    const QList<MemoryFact*> facts{
        fact("Loves <b>tea</b> & **coffee**", "fact", utc(2025, 3, 6)),
        fact("# Works at <img src=\"http://127.0.0.1:9/m.png\">", "fact", utc(2025, 3, 4)),
        fact("> Said <q>no</q>", "<i>kind</i>", utc(2025, 3, 1)),
    };
    const test::MarkdownTree tree = test::commonMark(ObsidianExporter::memoriesMarkdown(facts));
    ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
    EXPECT_EQ(tree.htmlCount() + tree.count("image") + tree.count("block_quote"), 0)
        << ObsidianExporter::memoriesMarkdown(facts).toStdString();
    // The single top heading is the document's own title, so "# Works at" has not become a second
    // one.
    EXPECT_EQ(tree.all("heading", 1).size(), 1);
    QStringList headings;
    for (const test::MarkdownNode& heading : tree.all("heading", 2))
        headings << heading.text;
    // "<" sorts before "f", so the group of the oddly named kind comes first, and its item also
    // leads the list checked below.
    EXPECT_EQ(headings.join('|').toStdString(), "<i>kind</i>|fact");
    QStringList items;
    for (const test::MarkdownNode& item : tree.all("item"))
        items << item.text;
    // This is text after parsing: the tags appear literally, while the asterisks around "coffee"
    // are gone because they were read as bold.
    EXPECT_EQ(items.join('|').toStdString(), "2025-03-01 · > Said <q>no</q>|2025-03-06 · Loves <b>tea</b> & coffee|"
                                             "2025-03-04 · # Works at <img src=\"http://127.0.0.1:9/m.png\">");
    EXPECT_EQ(tree.count("strong"), 1);
}

TEST_F(ObsidianExporterTest, ExportMemoriesMakesItsFolderAndRewritesTheFile)
{
    // Unlike exportSession(), exportMemories() is given the OVIK folder rather than the vault, and
    // adds "Memory/Memories.md" to it.
    const QString folder = vault + "/OVIK";  // not there yet
    ObsidianExporter::exportMemories({fact("One", "fact", utc(2025, 3, 4))}, folder);
    EXPECT_EQ(readAll(folder + "/Memory/Memories.md"), "# OVIK Memories\n\n## fact\n- 2025-03-04 · One\n");
    // An empty list rewrites the file with the placeholder, so memories that no longer exist do
    // not linger in the vault.
    ObsidianExporter::exportMemories({}, folder);
    EXPECT_EQ(readAll(folder + "/Memory/Memories.md"), "# OVIK Memories\n\n_아직 내보낼 메모리가 없습니다._\n");
}

TEST_F(ObsidianExporterTest, ExportAllWritesTheMemoriesAndEveryRecordingWithASummary)
{
    fact("Likes tea", "fact", utc(2025, 2, 1));
    // 01:00 and 05:00 UTC are 10:00 and 14:00 in Seoul, so both meetings fall on 4 March in either
    // zone and compete for one file name.
    recording("Planning", utc(2025, 3, 4, 1), "Oldest of the day.");
    recording("Planning", utc(2025, 3, 4, 5), "Newest of the day.");
    recording("Blank", utc(2025, 3, 5), " \n ");
    recording("No note", utc(2025, 3, 5), std::nullopt);
    recording("Retro", utc(2025, 3, 6), "Went well.");

    // Four files: the memories, both "Planning" notes and "Retro". The recordings with a blank
    // summary or no note are passed over and not counted.
    EXPECT_EQ(ObsidianExporter::exportAll(vault, context()).written, 4);

    // Two meetings of one title on one day keep a note each: the newest,
    // written first, has the plain name.
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"2025-03-04 planning 2.md", "2025-03-04 planning.md", "2025-03-06 retro.md"}));
    // The contents show which meeting got which name; the listing alone would also match if the
    // two were swapped.
    EXPECT_TRUE(readAll(ovikFolder() + "/2025-03-04 planning.md").contains("Newest of the day."));
    EXPECT_TRUE(readAll(ovikFolder() + "/2025-03-04 planning 2.md").contains("Oldest of the day."));
    // Exported again, each replaces its own note.
    EXPECT_EQ(ObsidianExporter::exportAll(vault, context()).written, 4);
    // Three and not four, because Memories.md lies in a subfolder that this listing does not
    // enter.
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(readAll(ovikFolder() + "/Memory/Memories.md"), "# OVIK Memories\n\n## fact\n- 2025-02-01 · Likes tea\n");
}

TEST_F(ObsidianExporterTest, ExportAllOfAnEmptyStoreStillWritesTheMemoriesFile)
{
    // The one file counted is Memories.md, written even though there is nothing to list.
    EXPECT_EQ(ObsidianExporter::exportAll(vault, context()).written, 1);
    EXPECT_EQ(readAll(ovikFolder() + "/Memory/Memories.md"), "# OVIK Memories\n\n_아직 내보낼 메모리가 없습니다._\n");
}

TEST_F(ObsidianExporterTest, ExportAllRefusesAMissingVaultAndStopsAtAFileSystemError)
{
    recording("Retro", utc(2025, 3, 6), "Went well.");
    // A missing vault is refused rather than created, which the next line confirms.
    EXPECT_THROW(ObsidianExporter::exportAll(vault + "/nowhere", context()), ObsidianExportError);
    EXPECT_FALSE(QFileInfo::exists(vault + "/nowhere"));

    // "OVIK" taken by a file: the folder cannot be made.
    QFile blocker(ovikFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the folder blocked, nothing can be written at all, so the error is thrown to the caller
    // instead of being listed in the report as for a single failed meeting.
    EXPECT_THROW(ObsidianExporter::exportAll(vault, context()), FileError);
    EXPECT_THROW(ObsidianExporter::exportSession(*context().fetch(FetchDescriptor<RecordingSession>()).first(), vault),
                 FileError);
}

// A long or odd title gives a note whose name leaves room for the
// temporary it is replaced through: the note is written, then rewritten
// twice, under the same name, with one heading that is the title.
TEST_F(ObsidianExporterTest, NotesOfLongAndOddTitlesCanBeRewritten)
{
    for (const test::OddTitle& odd : test::oddTitles()) {
        SCOPED_TRACE(odd.name);
        RecordingSession* session = recording(odd.title, utc(2025, 3, 4, 9, 15), "First.");
        const QString path = ObsidianExporter::exportSession(*session, vault);
        const QString name = QFileInfo(path).fileName();
        // File names are limited to 255 bytes, counted in UTF-8 and not in characters. Seven are
        // kept for the temporary's longer name, so a note's name may take 248 at most.
        EXPECT_LE(name.toUtf8().size() + 7, 255) << name.toStdString();
        for (const char* summary : {"Second.", "Third."}) {
            session->note()->setSummaryMarkdown(QString::fromLatin1(summary));
            // The path must stay the same on each rewrite: a shortened name has to be recognised
            // as this recording's own.
            EXPECT_EQ(ObsidianExporter::exportSession(*session, vault), path);
            EXPECT_TRUE(readAll(path).contains(QString::fromLatin1(summary)));
        }
        const QString note = readAll(path);
        // Cuts off the front matter, whose fences cmark would read as Markdown. The search finds
        // the closing fence, as the opening one has no line break before it, and 5 is the length
        // of the text searched for.
        const test::MarkdownTree tree = test::commonMark(note.mid(note.indexOf("\n---\n") + 5));
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QList<test::MarkdownNode> headings = tree.all("heading", 1);
        ASSERT_EQ(headings.size(), 1);
        EXPECT_EQ(headings.first().text, TitleText::singleLine(odd.title));
        // A title made of dashes or tags must stay heading text and not turn into a rule or HTML.
        EXPECT_EQ(tree.count("thematic_break") + tree.htmlCount(), 0);
    }
    // One file each, no temporary left behind.
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A note an earlier version named with up to 255 bytes is still the
// recording's own: it is replaced in place, keeping its name and its
// permissions, and no second note appears. Another recording's long note of
// the same start stays as it was.
TEST_F(ObsidianExporterTest, ALongNamedNoteOfAnEarlierVersionIsReplacedInPlace)
{
    const QString title = QString(300, QLatin1Char('a'));
    RecordingSession* session = recording(title, utc(2025, 3, 4, 9, 15), "New summary.");
    // The date and its blank take 11 bytes, the letters 241 and ".md" 3, which makes 255.
    const QString oldName = "2025-03-04 " + QString(241, QLatin1Char('a')) + ".md";
    ASSERT_EQ(oldName.toUtf8().size(), 255);
    // Builds the note by hand, since the exporter now chooses shorter names. Both files get the
    // session's start and title, so only the `recording:` line tells them apart.
    const auto write = [&](const QString& name, const QString& recordingId, const QByteArray& summary) {
        QFile file(ovikFolder() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.write("---\ndate: 2025-03-04T09:15:00Z\nsource: ovik\ntype: meeting\nrecording: " + recordingId.toUtf8()
                   + "\n---\n\n# " + title.toUtf8() + "\n\n## Summary\n" + summary + "\n");
    };
    ASSERT_TRUE(QDir().mkpath(ovikFolder()));
    write(oldName, session->directoryName(), "Old summary.");
    // 11 bytes, 239 letters, " 2" and ".md" also make 255, so this name is just as long as the
    // recording's own.
    const QString othersName = "2025-03-04 " + QString(239, QLatin1Char('a')) + " 2.md";
    write(othersName, "ANOTHER-RECORDING", "Someone else's.");
    // Narrowed to the owner before the export, so that a replacement created with default
    // permissions would be noticed.
    QFile::setPermissions(ovikFolder() + "/" + oldName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_EQ(ObsidianExporter::exportSession(*session, vault), ovikFolder() + "/" + oldName);
    EXPECT_TRUE(readAll(ovikFolder() + "/" + oldName).contains("New summary."));
    // QFile also reports the rights of the current user, who owns the file, so the two flags set
    // above come back as four.
    EXPECT_EQ(QFile::permissions(ovikFolder() + "/" + oldName), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(readAll(ovikFolder() + "/" + othersName).contains("Someone else's."));
    // Hidden files are counted as well, so a leftover temporary would show up beside the two
    // notes.
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// "Export memory" goes on past a meeting it cannot write and names it, with
// the reason in the interface language; the other meetings are written.
TEST_F(ObsidianExporterTest, ExportAllGoesOnPastAMeetingItCannotWrite)
{
    recording("Retro", utc(2025, 3, 6), "Went well.");
    // At 256 KiB this summary is four times what the limit below allows, while the other notes
    // stay far under it.
    recording("Huge notes", utc(2025, 3, 5), QString(256 * 1024, QLatin1Char('x')));
    recording("Planning", utc(2025, 3, 4), "Plan holds.");
    ASSERT_TRUE(QDir().mkpath(ovikFolder()));
    // Declared outside the block so that the report outlives the limit, which is in force only
    // during the export.
    ObsidianExporter::ExportReport report;
    {
        // A file may take 64 KiB at most, as on a disk nearly full.
        test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        report = ObsidianExporter::exportAll(vault, context());
    }
    // The memories file, "Retro" and "Planning". The failing meeting lies between those two by
    // date, so the export must have continued after it.
    EXPECT_EQ(report.written, 3);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures.first().title, "Huge notes");
    EXPECT_EQ(report.failures.first().reason, "The file is too large to be written here");
    EXPECT_EQ(ObsidianExporter::failureText(report.failures.first()),
              "“Huge notes”: The file is too large to be written here");
    // The listing includes hidden files, so neither a partial note nor a temporary may remain of
    // the failed one.
    EXPECT_EQ(QDir(ovikFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"2025-03-04 planning.md", "2025-03-06 retro.md"}));

    // In Korean, and a long title is cut in the message.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    const QString korean = QString(70, QChar(0xD68C));
    // The latest date of all puts this meeting first in the newest-first order, so its failure is
    // the first in the report and "Huge notes" the second.
    recording(korean, utc(2025, 3, 7), QString(256 * 1024, QLatin1Char('y')));
    {
        test::FileSizeLimit limit(64 * 1024);
        report = ObsidianExporter::exportAll(vault, context());
    }
    ASSERT_EQ(report.failures.size(), 2);
    // Of the 70 characters 60 are kept and an ellipsis follows. The reason is now Korean because
    // the language was switched before this export.
    EXPECT_EQ(ObsidianExporter::failureText(report.failures.first()),
              "“" + QString(60, QChar(0xD68C)) + "…”: 파일이 너무 커서 여기에 쓸 수 없어요");
}

} // namespace
