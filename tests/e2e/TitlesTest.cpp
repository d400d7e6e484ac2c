// Long and odd titles in the running program: the relay loop's first pass
// exports their meeting notes into the vault, "Export memory" on the
// connectors screen writes them again, a CommonMark parser finds each note's
// title as its one heading, and the library lists each title on one line,
// also when an earlier version stored it with its line breaks. "Export
// memory" goes on past a meeting it cannot write and names it.
#include "Harness.h"
#include "MarkdownParsers.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/TitleText.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <iostream>

#include <sys/resource.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

class Titles : public OvikE2eTest {
protected:
    // English, a vault folder of the home's own as the Obsidian vault, and
    // the nightly digest due from midnight; the vault's path.
    QString useVault()
    {
        setLanguage(OvikLanguageChoice::english);
        const QString vault = home().home() + "/Vault";
        EXPECT_TRUE(QDir().mkpath(vault));
        settings().setString("obsidianVaultPath", vault);
        settings().setInteger("nightlyDigestHour", 0);
        return vault;
    }
};

// Ready meetings of today with a summary each, in the store at `storePath`;
// their folder names, in the order of `titles`.
QStringList seedMeetings(const QString& storePath, const QList<std::pair<QString, QString>>& titlesAndSummaries)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    QStringList folders;
    int minute = 1;
    for (const auto& [title, summary] : titlesAndSummaries) {
        const QString folder = QStringLiteral("5F0C7A2E-1B2D-4C3E-8F9A-%1").arg(minute, 12, 10, QLatin1Char('0'));
        auto* session = new RecordingSession(title, SessionSource::macMeeting, folder,
                                             QDateTime(QDate::currentDate(), QTime(0, minute++)));
        session->setState(SessionState::ready);
        session->setDuration(600);
        container->mainContext()->insert(session);
        auto* note = new SessionNote(QStringLiteral("- rough"));
        note->setSummaryMarkdown(summary);
        session->setNote(note);
        folders << folder;
    }
    container->mainContext()->save();
    return folders;
}

// The meeting notes in the vault's OVIK folder.
QStringList meetingNotes(const QString& vault)
{
    return QDir(vault + QStringLiteral("/OVIK")).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Obsidian card's result line once it contains `text`; on the way, the
// wheel brings the card into view and its "Export memory" is pressed once
// it rests there.
::testing::AssertionResult exportAndWaitFor(const std::function<test::ScreenProbe()>& probe,
                                            const std::function<void(const test::ProbeItem&)>& click,
                                            XDisplay& display, const QString& text, QString* result)
{
    bool pressed = false;
    std::optional<QRectF> last;
    const bool done = waitFor(
        [&] {
            const test::ScreenProbe seen = probe();
            const std::optional<test::ProbeItem> card = seen.item(QStringLiteral("obsidianRow"));
            if (pressed && card) {
                if (const std::optional<test::ProbeItem> line = seen.itemInside(*card, QStringLiteral("cardResult"));
                    line && line->text.contains(text)) {
                    *result = line->text;
                    return true;
                }
            }
            const std::optional<test::ProbeItem> button =
                card ? seen.itemInside(*card, QStringLiteral("exportButton")) : std::nullopt;
            const std::optional<test::ProbeItem> view = seen.item(QStringLiteral("connectorsView"));
            if (!pressed && button && seen.insideWindow(*button) && last == button->screenRect) {
                click(*button);
                pressed = true;
            } else if (!pressed && view) {
                display.wheel(int(view->screenRect.center().x()), int(view->screenRect.center().y()), 5);
            }
            last = button ? std::optional<QRectF>(button->screenRect) : std::nullopt;
            return false;
        },
        kWaitTimeoutMs);
    if (done)
        return ::testing::AssertionSuccess();
    const test::ScreenProbe seen = probe();
    return ::testing::AssertionFailure() << "the Obsidian card never said \"" << text.toStdString() << "\":\n"
                                         << seen.describe().toStdString();
}

TEST_F(Titles, LongAndOddTitledNotesAreWrittenAgainAndListedOnOneLine)
{
    const QString vault = useVault();
    const QList<test::OddTitle> odd = test::oddTitles();
    QList<std::pair<QString, QString>> seeded;
    for (const test::OddTitle& title : odd)
        seeded.append({title.title, QStringLiteral("Summary of %1.").arg(QString::fromLatin1(title.name))});
    const QStringList folders = seedMeetings(storePath(), seeded);
    // An earlier version stored the title of four lines as it came.
    ASSERT_TRUE(execute(storePath(), "UPDATE RecordingSession SET title = 'First line' || char(10) || '# Second line: "
                                     "not a heading' || char(10) || '---' || char(10) || 'foo: bar' WHERE directoryName = '"
                                         + folders[2].toUtf8() + "'"));

    ASSERT_TRUE(start());
    // The first pass of the relay loop exports the four notes.
    ASSERT_TRUE(waitFor([&] { return meetingNotes(vault).size() == 4; }, kStartTimeoutMs)) << meetingNotes(vault).join(", ").toStdString();
    for (const QString& name : meetingNotes(vault)) {
        EXPECT_LE(name.toUtf8().size() + 7, 255) << name.toStdString();
        QFile note(vault + "/OVIK/" + name);
        ASSERT_TRUE(note.open(QIODevice::Append));
        note.write("stale\n");
    }

    // "Export memory" writes every note again.
    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    ASSERT_FALSE(waitForWindow("^Connectors$").isNull());
    QString result;
    ASSERT_TRUE(exportAndWaitFor(
        [this] { return probe(); }, [this](const test::ProbeItem& item) { clickItem(item); }, display(),
        "5 files exported", &result));
    EXPECT_EQ(result, "5 files exported");
    keepScreenshot(waitForWindow("^Connectors$"), "titles-exported");
    const QStringList names = meetingNotes(vault);
    ASSERT_EQ(names.size(), 4) << names.join(", ").toStdString();
    QStringList headings;
    for (const QString& name : names) {
        const QString note = readAll(vault + "/OVIK/" + name);
        EXPECT_FALSE(note.contains("stale")) << name.toStdString();
        const test::MarkdownTree tree = test::commonMark(note.mid(note.indexOf("\n---\n") + 5));
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QList<test::MarkdownNode> titles = tree.all("heading", 1);
        ASSERT_EQ(titles.size(), 1) << name.toStdString();
        headings << titles.first().text;
        EXPECT_EQ(tree.count("thematic_break") + tree.htmlCount(), 0) << name.toStdString();
        std::cout << "note: " << name.toStdString() << " (" << name.toUtf8().size() << " bytes), heading: "
                  << titles.first().text.toStdString() << "\n";
    }
    QStringList expected;
    for (const test::OddTitle& title : odd)
        expected << TitleText::singleLine(title.title);
    EXPECT_EQ(QSet<QString>(headings.cbegin(), headings.cend()), QSet<QString>(expected.cbegin(), expected.cend()));

    // The day's note has one entry heading per meeting and no HTML.
    const QString daily = readAll(vault + "/OVIK/Daily/" + QDate::currentDate().toString("yyyy-MM-dd") + ".md");
    const test::MarkdownTree day = test::commonMark(daily.mid(daily.indexOf("\n---\n") + 5));
    EXPECT_EQ(day.all("heading", 2).size(), 5) << daily.toStdString();  // four meetings and the links
    EXPECT_EQ(day.htmlCount(), 0);

    // The library lists each title on one line.
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    QStringList rows;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            rows.clear();
            for (const test::ProbeItem& row : seen.itemsNamed("rowTitle"))
                rows << row.text;
            return rows.size() == 4;
        },
        "four library rows"));
    for (const QString& row : rows)
        std::cout << "row: " << row.toStdString() << "\n";
    EXPECT_EQ(QSet<QString>(rows.cbegin(), rows.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
    keepScreenshot(waitForWindow("^OVIK$"), "titles-library");
    EXPECT_TRUE(stop());
}

// The model's summary (its short summary, bold section headings, bullets
// and open questions) in the vault's note and the day's note, read by
// cmark: no HTML, one title heading in the note, and every line shows what
// the model wrote, its bold words bold.
TEST_F(Titles, TheModelsSummaryShowsAsWrittenInTheNoteAndTheDaysNote)
{
    const QString vault = useVault();
    const QString title = QStringLiteral("R&D <launch> review");
    seedMeetings(storePath(), {{title, QStringLiteral("We met about <launch> & **R&D**.\n\n**Risks <q>**\n"
                                                      "- <b>x</b> matters\n"
                                                      "- # Who <img src=\"http://127.0.0.1:9/summary.png\"> owns it?\n\n"
                                                      "**Open questions**\n- > Is it <q>done</q>?")}});
    const QString bullets = QStringLiteral("<b>x</b> matters|# Who <img src=\"http://127.0.0.1:9/summary.png\"> owns it?|"
                                           "> Is it <q>done</q>?");
    const QString dayPath = vault + "/OVIK/Daily/" + QDate::currentDate().toString("yyyy-MM-dd") + ".md";

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return meetingNotes(vault).size() == 1 && QFileInfo(dayPath).size() > 0; },
                        kStartTimeoutMs))
        << meetingNotes(vault).join(", ").toStdString();
    const struct {
        const char* name;
        QString path;
        int titles;  // level-1 headings
        QString items;
    } notes[] = {
        {"meeting note", vault + "/OVIK/" + meetingNotes(vault).first(), 1, bullets},
        // The day's own two headings; the meeting's entry, then its link.
        {"day's note", dayPath, 2, bullets + "|[[" + meetingNotes(vault).first().chopped(3) + "]]"},
    };
    for (const auto& note : notes) {
        SCOPED_TRACE(note.name);
        const QString text = readAll(note.path);
        const test::MarkdownTree tree = test::commonMark(text.mid(text.indexOf("\n---\n") + 5));
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        EXPECT_EQ(tree.htmlCount() + tree.count("image") + tree.count("block_quote"), 0) << text.toStdString();
        const QList<test::MarkdownNode> titles = tree.all("heading", 1);
        ASSERT_EQ(titles.size(), note.titles) << text.toStdString();
        if (note.titles == 1) {
            EXPECT_EQ(titles.first().text, title);
        }
        QStringList items;
        for (const test::MarkdownNode& item : tree.all("item"))
            items << item.text;
        EXPECT_EQ(items.join('|'), note.items) << text.toStdString();
        const QList<test::MarkdownNode> paragraphs = tree.all("paragraph");
        EXPECT_TRUE(std::any_of(paragraphs.cbegin(), paragraphs.cend(), [](const test::MarkdownNode& p) {
            return p.text == QStringLiteral("We met about <launch> & R&D.");
        })) << text.toStdString();
        QStringList strong;
        for (const test::MarkdownNode& node : tree.all("strong"))
            strong << node.text;
        EXPECT_TRUE(strong.contains("R&D") && strong.contains("Risks <q>") && strong.contains("Open questions"))
            << strong.join('|').toStdString();
    }
    EXPECT_TRUE(stop());
}

// A summary with a numbered list, a quote, a code block, nested bullets,
// raw HTML and a remote image, read by cmark in the vault's note and the
// day's note: the lists, the quote and the code are those blocks, the HTML
// and the image text. A second meeting's summary holds a Korean date and a
// year at a line's start, lists broken by second lines, code and a
// paragraph, an inline span of three backticks and a block of four: its
// note and the day's note show the words and numbers the card shows.
TEST_F(Titles, TheSummarysListsQuotesAndCodeStayBlocksInTheNoteAndTheDaysNote)
{
    const QString vault = useVault();
    QStringList cardSummary;
    QStringList cardShown;
    for (const test::CardCase& c : test::cardCases()) {
        cardSummary << c.markdown;
        cardShown << c.shown;
    }
    seedMeetings(storePath(), {{QStringLiteral("Launch sync"), test::structuredMarkdown()},
                               {QStringLiteral("Budget sync"), cardSummary.join(QStringLiteral("\n\n"))}});
    const QString dayPath = vault + "/OVIK/Daily/" + QDate::currentDate().toString("yyyy-MM-dd") + ".md";
    const QString notePrefix = vault + "/OVIK/" + QDate::currentDate().toString("yyyy-MM-dd");

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return meetingNotes(vault).size() == 2 && QFileInfo(dayPath).size() > 0; },
                        kStartTimeoutMs))
        << meetingNotes(vault).join(", ").toStdString();
    // The day's note holds the first meeting's entry, then the second's.
    const QString day = readAll(dayPath);
    const qsizetype second = day.indexOf(QStringLiteral("\n## 00:02 "));
    ASSERT_GT(second, 0) << day.toStdString();
    const QString launchNote = readAll(notePrefix + " launch-sync.md");
    const QString budgetNote = readAll(notePrefix + " budget-sync.md");
    const struct {
        const char* name;
        QString markdown;
    } launch[] = {{"launch note", launchNote.mid(launchNote.indexOf("\n---\n") + 5)},
                  {"launch entry", day.left(second).mid(day.indexOf("\n---\n") + 5)}},
      budget[] = {{"budget note", budgetNote.mid(budgetNote.indexOf("\n---\n") + 5)}, {"budget entry", day.mid(second)}};
    for (const auto& note : launch) {
        SCOPED_TRACE(note.name);
        const test::MarkdownTree tree = test::commonMark(note.markdown);
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QString outline = test::blockOutline(tree);
        std::cout << note.name << ":\n" << outline.toStdString() << "\n";
        EXPECT_TRUE(outline.contains(test::structuredOutline())) << outline.toStdString() << "\n" << note.markdown.toStdString();
        test::expectStructuredTexts(tree, note.markdown);
    }
    for (const auto& note : budget) {
        SCOPED_TRACE(note.name);
        const test::MarkdownTree tree = test::commonMark(note.markdown);
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QString shown = test::shownLines(tree).join('\n') + '\n';
        EXPECT_TRUE(shown.contains(cardShown.join('\n') + '\n')) << shown.toStdString() << "\n" << note.markdown.toStdString();
    }
    EXPECT_TRUE(stop());
}

TEST_F(Titles, ExportMemoryGoesOnPastAMeetingItCannotWriteAndNamesIt)
{
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString("obsidianVaultPath", vault);
    settings().setBool("nightlyObsidianDigest", false);
    seedMeetings(storePath(), {{"Roadmap review", "The roadmap holds."},
                               {"Huge notes", QString(2 * 1024 * 1024, QLatin1Char('x'))},
                               {"Budget", "The budget holds."}});

    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    ASSERT_FALSE(waitForWindow("^Connectors$").isNull());
    // Room for the small notes and the trace log, not for the huge one: a
    // file that grows past the limit fails its write as on a full disk.
    const qint64 traceBytes = QFileInfo(home().dataHome() + "/OvikVoice/trace.log").size();
    const rlimit full{rlim_t(std::max<qint64>(traceBytes, 0) + 512 * 1024), RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid_t(pid()), RLIMIT_FSIZE, &full, nullptr), 0);
    QString result;
    const ::testing::AssertionResult told = exportAndWaitFor(
        [this] { return probe(); }, [this](const test::ProbeItem& item) { clickItem(item); }, display(),
        "couldn't write 1 meeting", &result);
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid_t(pid()), RLIMIT_FSIZE, &room, nullptr), 0);
    ASSERT_TRUE(told);
    EXPECT_EQ(result, "3 files exported · couldn't write 1 meeting — “Huge notes”: The file is too large to be written here");
    EXPECT_TRUE(waitForTrace("^obsidian export failed for Huge notes: The file is too large to be written here$"));
    keepScreenshot(waitForWindow("^Connectors$"), "titles-export-past-a-meeting");
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(meetingNotes(vault), QStringList({day + " budget.md", day + " roadmap-review.md"}));
    EXPECT_TRUE(stop());
}

} // namespace
