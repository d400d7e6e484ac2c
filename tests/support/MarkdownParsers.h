#pragma once

// What real parsers from Debian make of the Markdown the program writes:
// CommonMark through the `cmark` program, YAML front matter through
// python3's yaml module (scripts/packages.txt installs both).

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ovik::test {

// One node of a CommonMark document as cmark reads it: its type ("heading",
// "paragraph", "thematic_break", "html_inline", …), a heading's level, and
// the literal text below it (a soft break as "\n").
struct MarkdownNode {
    QString type;
    int level = 0;
    QString text;
    int depth = 0;      // how many nodes it lies inside (0 for the document's own)
    QString kind;       // a list's type ("bullet", "ordered"), a code block's info
    qint64 start = 0;   // an ordered list's first number
};

struct MarkdownTree {
    QList<MarkdownNode> nodes;  // in document order
    QString error;              // why cmark gave nothing

    qsizetype count(const QString& type) const;
    // The nodes of `type` (and `level`, for headings when not 0).
    QList<MarkdownNode> all(const QString& type, int level = 0) const;
    // Every node of raw HTML, inline or block.
    qsizetype htmlCount() const { return count(QStringLiteral("html_inline")) + count(QStringLiteral("html_block")); }
};

// Titles that once broke notes, file names and list rows.
struct OddTitle {
    const char* name;
    QString title;
};
// A 300-character English title, a Korean one of 120 syllables, one of
// four lines with Markdown and YAML in them, and one with HTML and an
// entity's "&".
QList<OddTitle> oddTitles();

// `cmark --to xml` of `markdown`.
MarkdownTree commonMark(const QString& markdown);

// The blocks of `tree`, one a line, each indented by two spaces for every
// node it lies in: its type, a heading's level, a list's type or a code
// block's language ("list ordered", "heading 3", "code_block cpp").
QString blockOutline(const MarkdownTree& tree);

// Markdown as a model writes it: a paragraph, a numbered list, a quote, a
// code block, bullets nested two deep and a third-level heading, with raw
// HTML (an <img> of http://127.0.0.1:9/…) and a remote image (![x](…)) in
// its lines and HTML in its code.
QString structuredMarkdown();
// blockOutline() of structuredMarkdown() as written.
QString structuredOutline();
// The texts a reader shows of it, each as written.
inline constexpr const char* structuredCode = "if (a < b && c) { return \"<b>\"; }\n";
inline constexpr const char* structuredItem = "Book the hall <img src=\"http://127.0.0.1:9/hall.png\">";
inline constexpr const char* structuredQuote = "Ana: ship it ![x](http://127.0.0.1:9/ana.png)";
inline constexpr const char* structuredInlineCode = "<invite>";
// Checks that a reader shows those texts of the fixture read in `tree`
// (cmark's reading of `markdown`), each as written, and nothing of it as
// HTML or an image.
void expectStructuredTexts(const MarkdownTree& tree, const QString& markdown);
// Checks that cmark reads `markdown` as the blocks of `before` (an outline
// as blockOutline() writes it, each line ending in a line feed), then the
// fixture's blocks and nothing after, with the fixture's texts as written.
void expectStructuredPage(const QString& markdown, const QString& before);

// Summaries whose numbers, code and backticks the app's card shows in its
// own way (a year or a date at a line's start, lists broken by an item's
// second line, by code or by a paragraph, a line opening with an inline
// span of three backticks, a block of four backticks that shows a fence),
// each with what the card shows of it, one line a block or an item: the
// text as a reader sees it (spans without their marks, a paragraph's lines
// joined by a space), an item after its number ("2025. ") or "• ", code as
// "code <language>: " and its lines without their indentation.
struct CardCase {
    const char* name;
    QString markdown;
    QStringList shown;
};
QList<CardCase> cardCases();
// The same lines of what cmark read in `tree`.
QStringList shownLines(const MarkdownTree& tree);
// The code of a block as shownLines() writes it: "code", the language when
// there is one, ": ", then its lines without their indentation, up to its
// last line that is not blank.
QString shownCode(const QString& language, const QString& code);

// The front matter of `note` (between its first two "---" lines) as a YAML
// mapping, in JSON form; `error` says why there is none.
QJsonObject yamlFrontMatter(const QString& note, QString* error);

} // namespace ovik::test
