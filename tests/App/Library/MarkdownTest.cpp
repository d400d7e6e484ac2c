// The block grammar as one table of cases, and the inline spans.
#include "App/Library/OvikMarkdown.h"

#include "MarkdownParsers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ovik;
using Block = MarkdownBlockParser::Block;

namespace {

struct BlockCase {
    const char* name;
    QString source;
    QList<Block> blocks;
};

// Without this GoogleTest would print the raw bytes of the parameter when a case fails.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// The length is ignored, so a literal is read as UTF-8 up to its first null character.
QString operator""_q(const char* text, size_t) { return QString::fromUtf8(text); }

class BlockGrammar : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockGrammar, Parses)
{
    const QList<Block> parsed = MarkdownBlockParser::parse(GetParam().source);
    // Both lists are read with one index below, so a difference in size has to end the test here.
    ASSERT_EQ(parsed.size(), GetParam().blocks.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const Block& got = parsed[i];
        const Block& want = GetParam().blocks[i];
        // Block is compared as a whole, so the message spells out the parsed fields to show which
        // one differs.
        EXPECT_TRUE(got == want) << "block " << i << ": kind " << int(got.kind) << " level " << got.level << " text '"
                                 << got.text.toStdString() << "' items " << got.items.join("|").toStdString()
                                 << " code '" << got.code.toStdString() << "' language '"
                                 << got.language.value_or("<none>").toStdString() << "'";
    }
}

// Some rules the cases fix: heading levels stop at 3, so four hashes give 3. A line wholly in bold
// is a level 3 heading if something is left inside: "*****" leaves "*", but "****" leaves nothing
// and stays a paragraph. A numbered list keeps only its first number, so 1, 2, 7 is one list from
// 1. A quote doesn't end an open list, and comes out after it even when it stood first. A fence
// that never closes runs to the end of the text. A bullet with nothing after it becomes a
// paragraph.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockGrammar,
    ::testing::Values(
        BlockCase{"empty", ""_q, {}},
        BlockCase{"joinedLines", "one\n  two  "_q, {Block::paragraph("one two"_q)}},
        BlockCase{"blankLineSplits", "one\n\ntwo"_q, {Block::paragraph("one"_q), Block::paragraph("two"_q)}},
        BlockCase{"hashWord", "#Title"_q, {Block::heading(1, "Title"_q)}},
        BlockCase{"fourHashes", "#### Deep"_q, {Block::heading(3, "Deep"_q)}},
        BlockCase{"lonelyHash", "#"_q, {Block::paragraph("#"_q)}},
        BlockCase{"boldLine", "**Agenda**"_q, {Block::heading(3, "Agenda"_q)}},
        BlockCase{"twoBoldSpans", "**a** and **b**"_q, {Block::paragraph("**a** and **b**"_q)}},
        BlockCase{"fourStars", "****"_q, {Block::paragraph("****"_q)}},
        BlockCase{"fiveStars", "*****"_q, {Block::heading(3, "*"_q)}},
        BlockCase{"renumbered", "1. a\n2. b\n7. c"_q, {Block::numbered({"a"_q, "b"_q, "c"_q})}},
        BlockCase{"parenNumber", "1) a"_q, {Block::paragraph("1) a"_q)}},
        BlockCase{"decimal", "1.5 kg"_q, {Block::paragraph("1.5 kg"_q)}},
        BlockCase{"otherDigits", "٣. three"_q, {Block::numbered({"three"_q}, 3)}},
        BlockCase{"bulletThenNumber", "- a\n1. b"_q, {Block::bullets({"a"_q}), Block::numbered({"b"_q})}},
        BlockCase{"bulletKinds", "- a\n* b\n• c"_q, {Block::bullets({"a"_q, "b"_q, "c"_q})}},
        BlockCase{"quoteJoined", "> a\n> b"_q, {Block::quote("a b"_q)}},
        BlockCase{"quoteNoSpace", ">a"_q, {Block::paragraph(">a"_q)}},
        BlockCase{"quoteAfterList", "> q\n- a\n"_q, {Block::bullets({"a"_q}), Block::quote("q"_q)}},
        BlockCase{"quoteInsideList", "- a\n> q\n- b"_q, {Block::bullets({"a"_q, "b"_q}), Block::quote("q"_q)}},
        BlockCase{"dividers", "---\n***\n___"_q, {Block::divider(), Block::divider(), Block::divider()}},
        BlockCase{"fourDashes", "----"_q, {Block::paragraph("----"_q)}},
        BlockCase{"spacedDashes", "- - -"_q, {Block::bullets({"- -"_q})}},
        BlockCase{"bulletSpaces", "-   word"_q, {Block::bullets({"  word"_q})}},
        BlockCase{"fenceLanguage", "```Python\n  x = 1\n# not a heading\n- not a bullet\n```"_q,
                  {Block::codeBlock("Python"_q, "  x = 1\n# not a heading\n- not a bullet"_q)}},
        BlockCase{"fenceBlankLanguage", "```   \ncode\n```"_q, {Block::codeBlock(std::nullopt, "code"_q)}},
        BlockCase{"indentedClose", "```\na\n   ```\nafter"_q,
                  {Block::codeBlock(std::nullopt, "a"_q), Block::paragraph("after"_q)}},
        BlockCase{"unclosedFence", "text\n```js\nline 1\n\nline 2"_q,
                  {Block::paragraph("text"_q), Block::codeBlock("js"_q, "line 1\n\nline 2"_q)}},
        BlockCase{"headingClosesParagraph", "para\n## Head\nnext"_q,
                  {Block::paragraph("para"_q), Block::heading(2, "Head"_q), Block::paragraph("next"_q)}},
        BlockCase{"decisionsCard", "• A\n• "_q, {Block::bullets({"A"_q}), Block::paragraph("•"_q)}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

struct InlineCase {
    const char* name;
    QString source;
    // The wrapper is left out here because the test adds it to every case.
    QString html;  // inside the white-space span
};

class InlineSpans : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineSpans, BecomeEscapedRichText)
{
    // The outer span's pre-wrap makes runs of spaces show, which is why the plain case can expect
    // "a  b" with both spaces and no entities.
    EXPECT_EQ(MarkdownInline::toRichText(GetParam().source),
              QStringLiteral("<span style=\"white-space:pre-wrap\">") + GetParam().html + QStringLiteral("</span>"));
}

// Text is escaped before it can act as HTML, also inside code spans and link addresses, where "&"
// becomes "&amp;". A link whose address may not be opened, whether by its scheme or for being
// relative, leaves just its label, and an image leaves its alternative text. An e-mail autolink
// gains "mailto:" in the address but not in the shown text. Underscores within a word and stars
// with spaces on both sides mark nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineSpans,
    ::testing::Values(
        InlineCase{"plain", "a  b"_q, "a  b"_q},
        InlineCase{"strongAndEmphasis", "**b** *i* __s__ _e_"_q, "<b>b</b> <i>i</i> <b>s</b> <i>e</i>"_q},
        InlineCase{"both", "***x***"_q, "<b><i>x</i></b>"_q},
        InlineCase{"strike", "~~gone~~"_q, "<s>gone</s>"_q},
        InlineCase{"code", "run `a <b> & *c*`"_q, "run <code>a &lt;b&gt; &amp; *c*</code>"_q},
        InlineCase{"nested", "*a **b** c*"_q, "<i>a <b>b</b> c</i>"_q},
        InlineCase{"html", "<script>alert(1)</script> <b>x</b>"_q,
                   "&lt;script&gt;alert(1)&lt;/script&gt; &lt;b&gt;x&lt;/b&gt;"_q},
        InlineCase{"link", "[*site*](https://example.com/a?b=1&c=2)"_q,
                   "<a href=\"https://example.com/a?b=1&amp;c=2\"><i>site</i></a>"_q},
        InlineCase{"mailto", "[mail](mailto:kim@example.com)"_q, "<a href=\"mailto:kim@example.com\">mail</a>"_q},
        InlineCase{"unsafeScheme", "[x](javascript:alert(1)) [f](file:///etc/passwd)"_q, "x f"_q},
        InlineCase{"relative", "[x](notes/a.md)"_q, "x"_q},
        InlineCase{"image", "![cat](https://example.com/cat.png)"_q, "cat"_q},
        InlineCase{"autolink", "<https://example.com>"_q, "<a href=\"https://example.com\">https://example.com</a>"_q},
        InlineCase{"emailAutolink", "<kim@example.com>"_q, "<a href=\"mailto:kim@example.com\">kim@example.com</a>"_q},
        // An address that no mail link can carry stays text.
        InlineCase{"unopenableEmailAutolink", "<a\"b@c.d> <a%zz@c.d>"_q, "&lt;a&quot;b@c.d&gt; &lt;a%zz@c.d&gt;"_q},
        InlineCase{"intraword", "snake_case_name"_q, "snake_case_name"_q},
        InlineCase{"escaped", "\\*not\\*"_q, "*not*"_q},
        InlineCase{"loneStars", "2 * 3 * 4"_q, "2 * 3 * 4"_q},
        InlineCase{"blockSyntaxStays", "# - > 1."_q, "# - &gt; 1."_q}),
    [](const ::testing::TestParamInfo<InlineCase>& info) { return std::string(info.param.name); });

// Openers that never close make every later opener scan to the end; past a
// budget of scanned characters the rest of the text is shown as it stands.
TEST(MarkdownInlineSpans, TextFullOfUnclosedOpenersStaysEscapedText)
{
    // The 70000 brackets use up the scan budget before the parser reaches the tail. The link and
    // the bold there stay as typed, but "<script>" must still come out escaped: giving up on spans
    // doesn't mean giving up on escaping.
    const QString openers = QString(70000, QLatin1Char('['));
    const QString rich = MarkdownInline::toRichText(openers + "<script> [x](https://example.com) **b**"_q);
    EXPECT_EQ(rich, QStringLiteral("<span style=\"white-space:pre-wrap\">") + openers
                        + "&lt;script&gt; [x](https://example.com) **b**</span>"_q);
    // A text of ordinary length keeps its spans however many openers it has.
    EXPECT_EQ(MarkdownInline::toRichText(QString(200, QLatin1Char('[')) + " [x](https://example.com)"_q),
              QStringLiteral("<span style=\"white-space:pre-wrap\">") + QString(200, QLatin1Char('['))
                  + " <a href=\"https://example.com\">x</a></span>"_q);
}

TEST(MarkdownLinks, OnlyWebAndMailLinksOpen)
{
    EXPECT_TRUE(MarkdownInline::isOpenableLink("https://example.com"_q));
    EXPECT_TRUE(MarkdownInline::isOpenableLink("HTTP://example.com/x"_q));
    EXPECT_TRUE(MarkdownInline::isOpenableLink("mailto:a@b.c"_q));
    EXPECT_FALSE(MarkdownInline::isOpenableLink("file:///etc/passwd"_q));
    EXPECT_FALSE(MarkdownInline::isOpenableLink("javascript:alert(1)"_q));
    EXPECT_FALSE(MarkdownInline::isOpenableLink("ovik://stop"_q));
    EXPECT_FALSE(MarkdownInline::isOpenableLink("https://"_q));
    EXPECT_FALSE(MarkdownInline::isOpenableLink("-x"_q));
    // openLink keeps to the same rule and reports a refused address by returning false.
    EXPECT_FALSE(OvikMarkdown::openLink("file:///etc/passwd"_q));
}

// The rich text of a block as the words it shows.
QString shownText(const QString& rich)
{
    // Tags are removed while the shown angle brackets are still entities. In the other order
    // "&lt;b&gt;" would turn into "<b>" and be stripped as a tag, and the word would be lost.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = QString(rich).remove(tag);
    // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" must end as "&lt;",
    // not as "<".
    text.replace("&lt;"_q, "<"_q).replace("&gt;"_q, ">"_q).replace("&quot;"_q, "\""_q).replace("&amp;"_q, "&"_q);
    return text;
}

// The card's lines of the summaries whose files readers show alike: a
// list counts from its own first number, a number the card shows no list
// for stays text, a line that opens with an inline span of three backticks
// is that span, and four backticks hold a fence of three.
TEST(MarkdownView, TheCardShowsTheWordsAndNumbersOfTheSummary)
{
    for (const test::CardCase& c : test::cardCases()) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        for (const QVariant& value : OvikMarkdown::blocks(c.markdown)) {
            const QVariantMap block = value.toMap();
            const QString kind = block.value("kind").toString();
            // A block without items gives an empty list, so the loop below adds lines for lists
            // only.
            const QStringList items = block.value("items").toStringList();
            for (qsizetype i = 0; i < items.size(); ++i)
                lines << (kind == "numbered"_q ? QString::number(block.value("start").toLongLong() + i) + ". "_q : "• "_q)
                             + shownText(items.at(i));
            // Every block that isn't a list adds one entry here. A list has already written its
            // items and matches none of these branches, since the last one asks for an empty item
            // list.
            if (kind == "code"_q)
                lines << test::shownCode(block.value("language").toString(), block.value("code").toString());
            else if (kind == "divider"_q)
                lines << "---"_q;
            else if (items.isEmpty())
                lines << (kind == "quote"_q ? "> "_q : QString()) + shownText(block.value("text").toString());
        }
        // The lines are compared as one string, so a missing or extra line fails the case without
        // any indexing, and the message shows the whole card.
        EXPECT_EQ(lines.join('\n').toStdString(), c.shown.join('\n').toStdString());
    }
}

TEST(MarkdownView, BlocksCarryRichTextAndTheCodeLabel)
{
    const QVariantList blocks = OvikMarkdown::blocks("# **Hi**\n```SQL\nselect 1\n```"_q);
    // The blocks are read by index below, so their number is asserted first.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].toMap().value("kind").toString(), "heading");
    // The text of a heading is already rich text, with its inline spans turned into tags, so it is
    // searched for the bold part and not compared whole.
    EXPECT_TRUE(blocks[0].toMap().value("text").toString().contains("<b>Hi</b>"));
    // The label is in lower case although the fence says "SQL"; the parser itself keeps the
    // language as written, as its "Python" case shows.
    EXPECT_EQ(blocks[1].toMap().value("label").toString(), "sql");
    EXPECT_EQ(blocks[1].toMap().value("code").toString(), "select 1");
}

} // namespace
