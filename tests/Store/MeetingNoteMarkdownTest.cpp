#include "WireFixtures.h"

#include "Core/OvikLanguageResolver.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Core/TitleText.h"

#include "MarkdownParsers.h"

#include <QTimeZone>

#include <algorithm>

using namespace ovik;
using namespace ovik::test;

namespace {

using Markdown = MeetingNoteMarkdown;

class MeetingNotesMarkdown : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    // Nine hours ahead of UTC: 14:30 UTC is 23:30 there.
    const QTimeZone seoul{9 * 3600};

    static Markdown::Content review()
    {
        Markdown::Content content;
        content.title = QStringLiteral("Q3 Review: Plan/Budget");
        content.date = utc("2025-03-04T14:30:00Z");
        content.summary = QStringLiteral(" \t\nWe agreed on the Q3 plan.\n- Budget stays\n\n\u00A0");
        content.decisions = {QStringLiteral("Ship v2"), QStringLiteral("Hire *one* designer")};
        content.actionItems = {QStringLiteral("Send deck (@Mina)"), QStringLiteral("Book room")};
        content.sourceLabel = QStringLiteral("Zoom");
        content.durationSeconds = 3900;
        return content;
    }

    static QString fixture(const char* name) { return QString::fromUtf8(storeFixture(QString::fromLatin1(name))); }
};

TEST_F(MeetingNotesMarkdown, LayoutsMatchTheFixturesInBothLanguages)
{
    const Markdown::Content content = review();
    EXPECT_EQ(Markdown::render(content, seoul), fixture("meeting-note.en.md"));
    EXPECT_EQ(Markdown::renderBody(content, seoul), fixture("meeting-note-body.en.md"));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), fixture("digest-entry.en.md"));
    EXPECT_EQ(Markdown::fileName(content, seoul), QStringLiteral("2025-03-04 q3-review-plan-budget.md"));

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(Markdown::render(content, seoul), fixture("meeting-note.ko.md"));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), fixture("digest-entry.ko.md"));
}

TEST_F(MeetingNotesMarkdown, EmptyContentKeepsItsFixedLines)
{
    Markdown::Content content;
    content.title = QStringLiteral("  Standup ");
    content.date = utc("2025-03-04T14:30:00Z");
    content.summary = QStringLiteral(" \n ");
    // The title is one line, trimmed.
    const QList<QString> lines{QStringLiteral("# Standup"), QString(), QStringLiteral("2025-03-04 23:30"), QString(),
                               QStringLiteral("## Summary"), QString(), QString()};
    EXPECT_EQ(Markdown::bodyLines(content, seoul), lines);
    EXPECT_EQ(Markdown::renderBody(content, seoul), QStringLiteral("# Standup\n\n2025-03-04 23:30\n\n## Summary"));
    EXPECT_TRUE(Markdown::render(content, seoul).endsWith(QStringLiteral("## Summary\n\n")));
    EXPECT_EQ(Markdown::renderDigestEntry(content, seoul), QStringLiteral("## 23:30 Standup\n"));

    // An item is one line, trimmed, like the title.
    content.title.clear();
    content.actionItems = {QStringLiteral("x\ny  ")};
    EXPECT_TRUE(Markdown::renderBody(content, seoul).endsWith(QStringLiteral("- [ ] x y")));
}

TEST_F(MeetingNotesMarkdown, SourceLabelAndDurationParts)
{
    struct Case {
        std::optional<QString> label;
        std::optional<double> seconds;
        const char* meta;
        const char* metaKorean;
        bool captureLine;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {std::nullopt, std::nullopt, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {QString(), std::nullopt, "2025-03-04 23:30 · ", "2025-03-04 23:30 · ", true},
        {std::nullopt, 59.9, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {std::nullopt, 60, "2025-03-04 23:30 · 1m", "2025-03-04 23:30 · 1분", false},
        {std::nullopt, 3600, "2025-03-04 23:30 · 1h", "2025-03-04 23:30 · 1시간", false},
        {QStringLiteral("Meet"), 3900, "2025-03-04 23:30 · 1h 5m · Meet", "2025-03-04 23:30 · 1시간 5분 · Meet", true},
        {std::nullopt, 7199, "2025-03-04 23:30 · 1h 59m", "2025-03-04 23:30 · 1시간 59분", false},
        {std::nullopt, nan, "2025-03-04 23:30", "2025-03-04 23:30", false},
        {std::nullopt, INFINITY, "2025-03-04 23:30", "2025-03-04 23:30", false},
    };
    for (const Case& c : cases) {
        Markdown::Content content = review();
        content.sourceLabel = c.label;
        content.durationSeconds = c.seconds;
        for (const bool korean : {false, true}) {
            OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
            EXPECT_EQ(Markdown::bodyLines(content, seoul).value(2), QString::fromUtf8(korean ? c.metaKorean : c.meta));
        }
        const QString note = Markdown::render(content, seoul);
        EXPECT_EQ(note.contains(QStringLiteral("\ncapture: \"") + c.label.value_or(QString()) + QStringLiteral("\"\n---\n")),
                  c.captureLine)
            << c.meta;
    }
}

// A note names its recording in its front matter (only an id that cannot
// break the block), and is known by it; a note without one is known by its
// instant and title.
TEST_F(MeetingNotesMarkdown, ANoteNamesItsRecordingAndIsKnownByIt)
{
    Markdown::Content mine = review();
    mine.recordingId = QStringLiteral("5F0C7A2E-1B2D");
    const QString note = Markdown::render(mine, seoul);
    EXPECT_TRUE(note.contains(QStringLiteral("\ncapture: \"Zoom\"\nrecording: 5F0C7A2E-1B2D\n---\n\n# "))) << note.toStdString();

    Markdown::Content other = mine;
    other.recordingId = QStringLiteral("7A1C2E3F-4B5D");
    Markdown::Content unnamed = mine;
    unnamed.recordingId.reset();
    Markdown::Content later = unnamed;
    later.date = later.date.addSecs(1);
    Markdown::Content retitled = unnamed;
    retitled.title += QStringLiteral(" 2");
    QString old = note;
    old.remove(QStringLiteral("recording: 5F0C7A2E-1B2D\n"));
    const struct {
        const char* name;
        QString text;
        const Markdown::Content& content;
        bool own;
    } cases[] = {
        {"sameRecording", note, mine, true},
        {"otherRecording", note, other, false},
        {"noIdAsksAboutANamedNote", note, unnamed, false},
        {"oldNoteSameInstantAndTitle", old, mine, true},
        {"oldNoteWithoutIdEither", old, unnamed, true},
        {"oldNoteAnotherSecond", old, later, false},
        {"oldNoteAnotherTitle", old, retitled, false},
        {"noFrontMatter", QStringLiteral("# Q3 Review: Plan/Budget\n"), mine, false},
        {"unclosedFrontMatter", note.left(note.indexOf(QStringLiteral("\n---\n"))), mine, false},
        {"empty", QString(), mine, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Markdown::isNoteOf(c.text.toUtf8(), c.content), c.own) << c.name;

    // An id that would break the front matter is left out of it.
    Markdown::Content crafted = review();
    crafted.recordingId = QStringLiteral("X\n---\nsource: elsewhere");
    EXPECT_FALSE(Markdown::render(crafted, seoul).contains(QStringLiteral("recording:")));
    crafted.recordingId = QString();
    EXPECT_FALSE(Markdown::render(crafted, seoul).contains(QStringLiteral("recording:")));
}

TEST_F(MeetingNotesMarkdown, DayKeyTimeAndSlug)
{
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T14:30:00Z"), seoul), QStringLiteral("2025-03-04"));
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T15:00:00Z"), seoul), QStringLiteral("2025-03-05"));
    EXPECT_EQ(Markdown::dayKey(utc("2025-03-04T02:00:00Z"), QTimeZone(-5 * 3600)), QStringLiteral("2025-03-03"));
    EXPECT_EQ(Markdown::timeOfDay(utc("2025-03-04T15:05:00Z"), seoul), QStringLiteral("00:05"));

    const std::pair<const char*, const char*> slugs[] = {
        {"Q3 Review: Plan/Budget", "q3-review-plan-budget"},
        {"주간 회의 (3월)", "주간-회의-3월"},
        {"Café Über", "caf-ber"},
        {"!!!", "untitled"},
        {"", "untitled"},
        {"--ㄱㄴ ㅏ 🎉 done--", "ㄱㄴ-ㅏ-done"},
        {"v2.0_final", "v2-0-final"},
    };
    for (const auto& [title, slug] : slugs)
        EXPECT_EQ(Markdown::slug(QString::fromUtf8(title)), QString::fromUtf8(slug)) << title;
}

// A file name leaves room for the temporary name its replacement is
// written under (7 bytes more): a long title's slug is cut to fit, between
// characters and without a dangling "-"; a slug that fits is kept whole.
TEST_F(MeetingNotesMarkdown, FileNameOfALongTitleFitsInOneName)
{
    Markdown::Content content = review();
    const auto nameFor = [&](const QString& title) {
        content.title = title;
        return Markdown::fileName(content, seoul);
    };
    const QString day = QStringLiteral("2025-03-04 ");
    EXPECT_EQ(nameFor(QString(234, QLatin1Char('a'))), day + QString(234, QLatin1Char('a')) + QStringLiteral(".md"));
    EXPECT_EQ(nameFor(QString(300, QLatin1Char('a'))), day + QString(234, QLatin1Char('a')) + QStringLiteral(".md"));
    EXPECT_EQ(nameFor(QString(233, QLatin1Char('a')) + QStringLiteral(" bc")),
              day + QString(233, QLatin1Char('a')) + QStringLiteral(".md"));
    const QString hangul = nameFor(QString(100, QChar(0xD68C)));
    EXPECT_EQ(hangul, day + QString(78, QChar(0xD68C)) + QStringLiteral(".md"));
    EXPECT_EQ(hangul.toUtf8().size() + 7, 255);
    // Hangul in decomposed form (jamo) is composed before the slug is made.
    EXPECT_EQ(nameFor(QStringLiteral("주간 회의").normalized(QString::NormalizationForm_D)),
              day + QStringLiteral("주간-회의.md"));
}

// Read by a real CommonMark parser, a note has one level-1 heading whose
// text is the title on one line, whatever the title holds, and nothing of
// the title or the items becomes HTML, a rule or another block; the front
// matter stays YAML; the file name leaves room for its temporary.
TEST_F(MeetingNotesMarkdown, OddAndLongTitlesStayOneHeadingOfTheirOwnText)
{
    for (const OddTitle& odd : oddTitles()) {
        SCOPED_TRACE(odd.name);
        Markdown::Content content = review();
        content.title = odd.title;
        content.summary = QStringLiteral("We agreed on the plan.");
        content.decisions = {QStringLiteral("<b>Ship</b> & go"), QStringLiteral("# not a heading")};
        content.actionItems = {QStringLiteral("---"), QStringLiteral("> not a quote\n- nor a list")};
        content.recordingId = QStringLiteral("5F0C7A2E-1B2D");
        const QString line = TitleText::singleLine(odd.title);

        const MarkdownTree body = commonMark(Markdown::renderBody(content, seoul));
        ASSERT_TRUE(body.error.isEmpty()) << body.error.toStdString();
        const QList<MarkdownNode> titles = body.all(QStringLiteral("heading"), 1);
        ASSERT_EQ(titles.size(), 1);
        EXPECT_EQ(titles.first().text, line);
        EXPECT_EQ(body.count(QStringLiteral("heading")), 4);  // the title, Summary, Decisions, Action items
        EXPECT_EQ(body.count(QStringLiteral("thematic_break")), 0);
        EXPECT_EQ(body.count(QStringLiteral("block_quote")), 0);
        EXPECT_EQ(body.htmlCount(), 0);
        QStringList items;
        for (const MarkdownNode& item : body.all(QStringLiteral("item")))
            items << item.text;
        EXPECT_EQ(items.join(QLatin1Char('|')).toStdString(),
                  "<b>Ship</b> & go|# not a heading|[ ] ---|[ ] > not a quote - nor a list");

        const MarkdownTree digest = commonMark(Markdown::renderDigestEntry(content, seoul));
        const QList<MarkdownNode> entry = digest.all(QStringLiteral("heading"));
        ASSERT_EQ(entry.size(), 1);
        EXPECT_EQ(entry.first().text, QStringLiteral("23:30 ") + line);
        EXPECT_EQ(digest.count(QStringLiteral("thematic_break")) + digest.htmlCount(), 0);

        QString error;
        const QJsonObject front = yamlFrontMatter(Markdown::render(content, seoul), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(front.value(QStringLiteral("type")).toString(), QStringLiteral("meeting"));
        EXPECT_EQ(front.value(QStringLiteral("capture")).toString(), QStringLiteral("Zoom"));
        EXPECT_EQ(front.value(QStringLiteral("recording")).toString(), QStringLiteral("5F0C7A2E-1B2D"));

        const QString name = Markdown::fileName(content, seoul);
        EXPECT_LE(name.toUtf8().size() + 7, 255) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral(".md")));
        EXPECT_TRUE(Markdown::slug(odd.title).startsWith(name.mid(11).chopped(3))) << name.toStdString();
    }
}

// Outside text shows as itself: each of these, escaped, is the whole text
// of one heading and of one paragraph, with no other node than text.
TEST_F(MeetingNotesMarkdown, EscapedTextShowsAsItself)
{
    const QString texts[] = {
        QStringLiteral("# not a heading"), QStringLiteral("closing #"),      QStringLiteral("---"),
        QStringLiteral("***"),             QStringLiteral("___"),            QStringLiteral("- item"),
        QStringLiteral("+ item"),          QStringLiteral("1. first"),       QStringLiteral("2) second"),
        QStringLiteral("> quote"),         QStringLiteral("<b>bold</b>"),    QStringLiteral("&amp; &#35;"),
        QStringLiteral("a *b* _c_ **d**"), QStringLiteral("`code`"),         QStringLiteral("[link](x) ![i](y)"),
        QStringLiteral("back\\slash\\"), QStringLiteral("~~gone~~"),     QStringLiteral("<https://x.y>"),
        QStringLiteral("=== and ==="),     QStringLiteral("a | b"),
        QStringLiteral("line\n# two\n---"),
    };
    for (const QString& text : texts) {
        const QString escaped = Markdown::escapeText(text);
        const MarkdownTree heading = commonMark(QStringLiteral("# ") + escaped);
        ASSERT_TRUE(heading.error.isEmpty()) << heading.error.toStdString();
        const QList<MarkdownNode> headings = heading.all(QStringLiteral("heading"), 1);
        if (!text.contains(QLatin1Char('\n'))) {
            ASSERT_EQ(headings.size(), 1) << escaped.toStdString();
            EXPECT_EQ(headings.first().text, text.trimmed()) << escaped.toStdString();
        }
        const MarkdownTree paragraph = commonMark(escaped);
        ASSERT_EQ(paragraph.nodes.size() - paragraph.count(QStringLiteral("text"))
                      - paragraph.count(QStringLiteral("softbreak")),
                  1)
            << escaped.toStdString();
        EXPECT_EQ(paragraph.nodes.first().type, QStringLiteral("paragraph")) << escaped.toStdString();
        EXPECT_EQ(paragraph.nodes.first().text, text.trimmed()) << escaped.toStdString();
    }
}

// The model's words in a note, read by cmark: each bullet (of a section,
// of the open questions, a decision or an action item) is one list item
// whose text is what the model wrote, its emphasis applied and nothing else:
// no HTML, image, heading, quote, rule or nested list.
struct ModelLine {
    const char* written;  // by the model
    const char* shown;    // the item's text as a reader shows it
    int strong;
    int emph;
};
const ModelLine modelLines[] = {
    {"Launch <launch> on Friday", "Launch <launch> on Friday", 0, 0},
    {"She said <q>yes</q>", "She said <q>yes</q>", 0, 0},
    {"<b>x</b> matters", "<b>x</b> matters", 0, 0},
    {R"(Logo <img src="http://127.0.0.1:9/logo.png"> stays)", R"(Logo <img src="http://127.0.0.1:9/logo.png"> stays)", 0, 0},
    {"![chart](http://127.0.0.1:9/chart.png)", "![chart](http://127.0.0.1:9/chart.png)", 0, 0},
    {R"(\<img src=x> after a backslash)", R"(\<img src=x> after a backslash)", 0, 0},
    {"R&D budget &amp; &#35;3", "R&D budget &amp; &#35;3", 0, 0},
    {"# not a heading", "# not a heading", 0, 0},
    {"---", "---", 0, 0},
    {"> not a quote", "> not a quote", 0, 0},
    {"1. not a list", "1. not a list", 0, 0},
    {"- nor this", "- nor this", 0, 0},
    {"```", "```", 0, 0},
    {"a | b costs $5 %%hidden%%", "a | b costs $5 %%hidden%%", 0, 0},
    {"**Ana** owns the *launch*", "Ana owns the launch", 1, 1},
    {"_soon_ and __now__", "soon and now", 1, 1},
    {"**Budget** <b>stays</b>", "Budget <b>stays</b>", 1, 0},
};

// Every item's text, joined by "|"; the strong and emphasis nodes counted.
QString itemTexts(const MarkdownTree& tree)
{
    QStringList items;
    for (const MarkdownNode& item : tree.all(QStringLiteral("item")))
        items << item.text;
    return items.join(QLatin1Char('|'));
}

TEST_F(MeetingNotesMarkdown, TheModelsWordsShowAsWrittenWithTheirEmphasis)
{
    QStringList bullets;
    QStringList shown;
    int strong = 0;
    int emph = 0;
    for (const ModelLine& line : modelLines) {
        bullets << QStringLiteral("- ") + QString::fromUtf8(line.written);
        shown << QString::fromUtf8(line.shown);
        strong += line.strong;
        emph += line.emph;
    }
    // The summary as the summarizer puts it together: the model's short
    // summary, a section under its bold heading, the open questions.
    Markdown::Content content = review();
    content.title = QStringLiteral("R&D <launch> review");
    content.summary = QStringLiteral("We met about <launch> & **R&D**.\n\n**Risks <q>**\n") + bullets.join(QLatin1Char('\n'))
                      + QStringLiteral("\n\n**Open questions**\n- # Who <img src=\"http://127.0.0.1:9/q.png\"> owns it?"
                                       "\n\n# Not a second title\n\n## Day <b>log</b>\n  ### Its part");
    content.decisions.clear();
    content.actionItems.clear();
    for (const ModelLine& line : modelLines) {
        content.decisions << QString::fromUtf8(line.written);
        content.actionItems << QString::fromUtf8(line.written);
    }
    const QString items = shown.join(QLatin1Char('|'));
    const QString question = QStringLiteral("# Who <img src=\"http://127.0.0.1:9/q.png\"> owns it?");
    const QString checked = QStringLiteral("[ ] ") + shown.join(QStringLiteral("|[ ] "));

    const struct {
        const char* name;
        QString markdown;
        int h1;
    } forms[] = {
        // The note after its front matter, which cmark does not know.
        {"note", Markdown::render(content, seoul).section(QStringLiteral("\n---\n"), 1), 1},
        {"body", Markdown::renderBody(content, seoul), 1},
        {"digest", Markdown::renderDigestEntry(content, seoul), 0},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const MarkdownTree tree = commonMark(form.markdown);
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        EXPECT_EQ(tree.htmlCount(), 0) << form.markdown.toStdString();
        EXPECT_EQ(tree.count(QStringLiteral("image")) + tree.count(QStringLiteral("link")), 0);
        EXPECT_EQ(tree.count(QStringLiteral("block_quote")) + tree.count(QStringLiteral("code_block"))
                      + tree.count(QStringLiteral("thematic_break")),
                  0);
        const QList<MarkdownNode> h1 = tree.all(QStringLiteral("heading"), 1);
        ASSERT_EQ(h1.size(), form.h1);
        if (form.h1) {
            EXPECT_EQ(h1.first().text, content.title);
        }
        // The section's bullets, the open question, the decisions and the
        // action items; no list inside an item.
        EXPECT_EQ(tree.count(QStringLiteral("list")), 4);
        EXPECT_EQ(itemTexts(tree).toStdString(),
                  (items + QLatin1Char('|') + question + QLatin1Char('|') + items + QLatin1Char('|') + checked).toStdString());
        const QList<MarkdownNode> paragraphs = tree.all(QStringLiteral("paragraph"));
        ASSERT_FALSE(paragraphs.isEmpty());
        const auto summary = std::find_if(paragraphs.cbegin(), paragraphs.cend(), [](const MarkdownNode& p) {
            return p.text.startsWith(QStringLiteral("We met"));
        });
        ASSERT_NE(summary, paragraphs.cend());
        EXPECT_EQ(summary->text, QStringLiteral("We met about <launch> & R&D."));
        // A line of "# " is text; the headings below the title stay.
        EXPECT_TRUE(std::any_of(paragraphs.cbegin(), paragraphs.cend(), [](const MarkdownNode& p) {
            return p.text == QStringLiteral("# Not a second title");
        }));
        QStringList subheadings;
        for (const MarkdownNode& heading : tree.all(QStringLiteral("heading")))
            if (heading.level > 1)
                subheadings << heading.text;
        EXPECT_TRUE(subheadings.contains(QStringLiteral("Day <b>log</b>"))) << subheadings.join('|').toStdString();
        EXPECT_EQ(tree.all(QStringLiteral("heading"), 3).size(), 1);
        // Each bold line of the model, the section headings and the bold
        // words of its bullets, three times over; the digest adds its two.
        const int headings = form.h1 ? 0 : 2;
        EXPECT_EQ(tree.count(QStringLiteral("strong")), 3 + 3 * strong + headings);
        EXPECT_EQ(tree.count(QStringLiteral("emph")), 3 * emph);
    }
}

// The same lines in the daily note's words of the day.
TEST_F(MeetingNotesMarkdown, OneLineOfTheModelKeepsItsEmphasisAndOpensNothing)
{
    for (const ModelLine& line : modelLines) {
        SCOPED_TRACE(line.written);
        const QString written = QString::fromUtf8(line.written);
        const MarkdownTree alone = commonMark(Markdown::escapeBlocks(written));
        ASSERT_TRUE(alone.error.isEmpty()) << alone.error.toStdString();
        ASSERT_FALSE(alone.nodes.isEmpty());
        EXPECT_EQ(alone.nodes.first().type, QStringLiteral("paragraph")) << Markdown::escapeBlocks(written).toStdString();
        EXPECT_EQ(alone.nodes.first().text, QString::fromUtf8(line.shown));
        EXPECT_EQ(alone.count(QStringLiteral("paragraph")), 1);
        EXPECT_EQ(alone.htmlCount() + alone.count(QStringLiteral("image")), 0);
        EXPECT_EQ(alone.count(QStringLiteral("strong")), line.strong);
        EXPECT_EQ(alone.count(QStringLiteral("emph")), line.emph);
    }
}

// For the clipboard and an e-mail: the same layout with every text as the
// model and the people wrote it.
TEST_F(MeetingNotesMarkdown, TheBodyAsTextKeepsEveryTextAsStored)
{
    Markdown::Content content = review();
    content.title = QStringLiteral("R&D <launch> review");
    content.summary = QStringLiteral("R&D budget <b>stays</b>\n- # one\n- **two**");
    content.decisions = {QStringLiteral("R&D budget"), QStringLiteral("# not a heading")};
    content.actionItems = {QStringLiteral("Pay $5 & ship #3 (@Ana <a>)")};
    content.sourceLabel = QStringLiteral("Zoom & Meet");
    EXPECT_EQ(Markdown::renderText(content, seoul).toStdString(),
              "# R&D <launch> review\n\n2025-03-04 23:30 · 1h 5m · Zoom & Meet\n\n## Summary\n"
              "R&D budget <b>stays</b>\n- # one\n- **two**\n\n## Decisions\n- R&D budget\n- # not a heading\n\n"
              "## Action items\n- [ ] Pay $5 & ship #3 (@Ana <a>)");
    // The file's body has the same lines, escaped.
    EXPECT_EQ(Markdown::bodyLines(content, seoul, Markdown::Form::asStored).size(),
              Markdown::bodyLines(content, seoul).size());
}

TEST_F(MeetingNotesMarkdown, StoredDecisionsAndActionItemsBecomeDisplayLines)
{
    EXPECT_EQ(Markdown::decodeDecisions(QByteArray(R"(["  keep spaces ", ""])")),
              (QList<QString>{QStringLiteral("  keep spaces "), QString()}));
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"a":1})"), QByteArray(R"(["a", 2])")})
        EXPECT_TRUE(Markdown::decodeDecisions(bad).isEmpty()) << bad.constData();
    EXPECT_TRUE(Markdown::decodeDecisions(std::nullopt).isEmpty());

    const QByteArray items = R"([{"text":"Send deck","assigneeName":"Mina","due":762998400,)"
                             R"("todoTaskUID":"x"},{"text":"Book room","assigneeName":""},{"text":"Call"}])";
    EXPECT_EQ(Markdown::decodeActionItems(items),
              (QList<QString>{QStringLiteral("Send deck (@Mina)"), QStringLiteral("Book room"), QStringLiteral("Call")}));
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"([{"assigneeName":"Mina"}])"),
                                  QByteArray(R"([{"text":"a","due":"2025-03-04"}])"), QByteArray(R"(["a"])")})
        EXPECT_TRUE(Markdown::decodeActionItems(bad).isEmpty()) << bad.constData();
    EXPECT_TRUE(Markdown::decodeActionItems(std::nullopt).isEmpty());
}

// A summary's numbered list, quote, code block, nested bullets and headings
// stay those blocks in the note, the body and the digest entry, while its
// HTML and images show as text; a "# " line is still no second title.
TEST_F(MeetingNotesMarkdown, TheSummaryKeepsItsShapeAndOpensNothing)
{
    const QString summary = structuredMarkdown();
    const MarkdownTree alone = commonMark(Markdown::escapeSummary(summary));
    ASSERT_TRUE(alone.error.isEmpty()) << alone.error.toStdString();
    EXPECT_EQ(blockOutline(alone).toStdString(), structuredOutline().toStdString())
        << Markdown::escapeSummary(summary).toStdString();
    expectStructuredTexts(alone, Markdown::escapeSummary(summary));

    Markdown::Content content = review();
    content.summary = summary + QStringLiteral("\n# Not a second title");
    const struct {
        const char* name;
        QString markdown;
    } forms[] = {
        {"note", Markdown::render(content, seoul).section(QStringLiteral("\n---\n"), 1)},
        {"body", Markdown::renderBody(content, seoul)},
        {"digest", Markdown::renderDigestEntry(content, seoul)},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const MarkdownTree tree = commonMark(form.markdown);
        EXPECT_TRUE(blockOutline(tree).contains(structuredOutline() + QStringLiteral("\nparagraph")))
            << blockOutline(tree).toStdString() << "\n" << form.markdown.toStdString();
        expectStructuredTexts(tree, form.markdown);
        EXPECT_LE(tree.all(QStringLiteral("heading"), 1).size(), 1);
        const QList<MarkdownNode> paragraphs = tree.all(QStringLiteral("paragraph"));
        EXPECT_TRUE(std::any_of(paragraphs.cbegin(), paragraphs.cend(), [](const MarkdownNode& p) {
            return p.text == QStringLiteral("# Not a second title");
        }));
    }
    // The summary of a copy, an e-mail or the model's reading stays as stored.
    EXPECT_TRUE(Markdown::renderText(content, seoul).contains(summary));
    EXPECT_TRUE(Markdown::renderDigestEntry(content, seoul, Markdown::Form::asStored).contains(summary));
}

// A page the model wrote as a whole keeps its own first-level headings and
// its escapes, besides the same blocks.
TEST_F(MeetingNotesMarkdown, APageKeepsItsShapeAndOpensNothing)
{
    const QString page = QStringLiteral("# Jiwoo\n\n") + structuredMarkdown()
                         + QStringLiteral("\n\n| a | b |\n|---|---|\n\nNot \\*bold\\* and \\<b> as text");
    const QString written = Markdown::escapePage(page);
    const MarkdownTree tree = commonMark(written);
    ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
    EXPECT_EQ(blockOutline(tree).toStdString(),
              ("heading 1\n" + structuredOutline() + "\nparagraph\nparagraph").toStdString())
        << written.toStdString();
    expectStructuredTexts(tree, written);
    EXPECT_TRUE(written.contains(QStringLiteral("\n| a | b |\n|---|---|\n"))) << written.toStdString();
    EXPECT_EQ(tree.all(QStringLiteral("paragraph")).last().text, QStringLiteral("Not *bold* and <b> as text"));
    EXPECT_EQ(tree.count(QStringLiteral("emph")), 0);
}

// Markdown a reader could be made to read otherwise than it was escaped:
// code that a container or another fence ends early, backticks that a link,
// a table or an earlier line pairs differently, HTML after an escape. In a
// summary and in a page, cmark finds no HTML and no image in any of them.
TEST_F(MeetingNotesMarkdown, NoMarkdownTrickOpensHtmlOrAnImage)
{
    const char* const tricks[] = {
        "x `\n1) `<img src=x>`",
        "[a](`) <img src=x> `",
        "[a](u \"`\") <img src=x> `",
        "``\n`a`` <img src=x> `b`",
        "| `a | <img src=x> | b` |\n|---|---|",
        "~~~\n```\n~~~\n<img src=x>\n```",
        "- a\n  ```\n  code\n  ```\n<img src=x>",
        "> ```\n<img src=x>\n```",
        "- a\n  > ```\n<img src=x>",
        "    <img src=x>",
        "- `x\n<img src=x> `",
        "<div>\n*x*\n</div>",
        "\\<img src=x> and \\\\<img src=x>",
        "&lt;img src=x&gt; &#60;b&#62;",
        "[x]: http://127.0.0.1:9/c.png\n\n![x] and ![[embed.png]]",
        "`` ` `` <img src=x> `` ```",
        "```\nunclosed <img src=x>",
        "````\n```\n<img src=x>\n````",
        "1. a\n   ```\n<img src=x>\n   ```",
        "<https://127.0.0.1:9/x> <!-- c --> <?p?> <![CDATA[x]]>",
        "- \t<img src=x>\n-     <img src=x>",
        "text\n    <img src=x>",
        "`a\n\n<img src=x>`",
        "> a `\n> `<img src=x>`",
        "- a `\n  - `<img src=x>`",
        "## a `\n`<img src=x>` `",
        "Title\n===\n<img src=x>",
        "a  \n<img src=x>\\",
        "* a\n\n      `<img src=x>`",
    };
    // Each alone, and each line after each other one, as one text: cmark
    // reads the whole page at once, so that a trick can be set up by the
    // text before it.
    QStringList texts;
    for (const char* trick : tricks) {
        texts << QString::fromUtf8(trick);
        for (const char* before : tricks)
            texts << QString::fromUtf8(before) + QLatin1Char('\n') + QString::fromUtf8(trick);
    }
    for (const bool page : {false, true}) {
        QStringList pieces;
        for (const QString& text : texts)
            pieces << (page ? Markdown::escapePage(text) : Markdown::escapeSummary(text));
        // One cmark run for all, a paragraph of its own between them: each
        // is a paragraph of the document itself unless a text left a block
        // open (code would hide what follows).
        const MarkdownTree tree = commonMark(pieces.join(QStringLiteral("\n\nBETWEEN\n\n")));
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const auto between = std::count_if(tree.nodes.cbegin(), tree.nodes.cend(), [](const MarkdownNode& node) {
            return node.type == QLatin1String("paragraph") && node.depth == 0 && node.text == QLatin1String("BETWEEN");
        });
        EXPECT_EQ(between, texts.size() - 1) << (page ? "page" : "summary");
        if (tree.htmlCount() + tree.count(QStringLiteral("image")) == 0)
            continue;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const MarkdownTree alone = commonMark(pieces.at(i));
            EXPECT_EQ(alone.htmlCount() + alone.count(QStringLiteral("image")), 0)
                << (page ? "page: " : "summary: ") << texts.at(i).toStdString() << "\nwritten:\n"
                << pieces.at(i).toStdString();
        }
    }
}

// Lists nest as the model indented them, whatever it indented by; each
// list counts from its own first number (as the card shows them); a code
// block keeps its lines' own indentation and any backticks it holds.
TEST_F(MeetingNotesMarkdown, ListsNestAsIndentedAndCodeKeepsItsLines)
{
    const struct {
        const char* name;
        const char* written;
        const char* escaped;
    } cases[] = {
        {"bulletsByTwo", "- a\n  - b\n    - c\n- d", "- a\n  - b\n    - c\n- d"},
        {"bulletsByFour", "* a\n    * b\n        * c\n* d", "- a\n  - b\n    - c\n- d"},
        {"numberedUnderBullet", "- a\n  3. b\n  4. c", "- a\n\n  3. b\n  4. c"},
        {"bulletUnderTenth", "10. a\n    - b", "10. a\n    - b"},
        {"dotsAndTabs", "\u2022 a\n\t- b", "- a\n  - b"},
        {"oneSpaceIsASibling", "- a\n - b", "- a\n- b"},
        {"lessIndentedThanTheFirst", "   1. a\n\n1. b\n- c", "1. a\n\n1) b\n- c"},
        {"textAfterAList", "- a\ntext", "- a\n\ntext"},
        {"textAfterAQuote", "> a\ntext", "> a\n\ntext"},
        {"ruleAfterText", "text\n---\nmore", "text\n\n---\nmore"},
        {"codeInAnItem", "- a\n  ```sh\n    ls <dir>\n  ```\n- b", "- a\n```sh\n  ls <dir>\n```\n- b"},
        {"backticksInCode", "```\nuse ``` here\n```", "````\nuse ``` here\n````"},
        {"oddLanguage", "``` a b <c>\nx\n```", "```\nx\n```"},
        {"emptyItemIsText", "-\n- ", "\\-\n\\- "},
        {"carriageReturns", "- a\r\n- b\r", "- a\n- b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Markdown::escapeSummary(QString::fromUtf8(c.written)).toStdString(), c.escaped) << c.name;
}

// What the meeting page's card shows of a summary, a reader shows of the
// file: the same words and numbers, and the same code, in the summary
// alone, a page, the note and the day's entry. (The card's side of the same
// table is checked with the card.)
TEST_F(MeetingNotesMarkdown, ReadersShowTheWordsAndNumbersTheCardShows)
{
    QStringList all;
    QStringList allShown;
    for (const CardCase& c : cardCases()) {
        SCOPED_TRACE(c.name);
        all << c.markdown;
        allShown << c.shown;
        for (const QString& written : {Markdown::escapeSummary(c.markdown), Markdown::escapePage(c.markdown)}) {
            const MarkdownTree tree = commonMark(written);
            ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
            EXPECT_EQ(shownLines(tree).join(QLatin1Char('\n')).toStdString(), c.shown.join(QLatin1Char('\n')).toStdString())
                << written.toStdString();
        }
    }
    // One after the other in one summary, a blank line between them.
    Markdown::Content content = review();
    content.summary = all.join(QStringLiteral("\n\n"));
    const struct {
        const char* name;
        QString markdown;
    } forms[] = {
        {"note", Markdown::render(content, seoul).section(QStringLiteral("\n---\n"), 1)},
        {"digest", Markdown::renderDigestEntry(content, seoul)},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const MarkdownTree tree = commonMark(form.markdown);
        ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
        const QString shown = shownLines(tree).join(QLatin1Char('\n')) + QLatin1Char('\n');
        EXPECT_TRUE(shown.contains(allShown.join(QLatin1Char('\n')) + QLatin1Char('\n')))
            << shown.toStdString() << "\n" << form.markdown.toStdString();
    }
}

} // namespace
