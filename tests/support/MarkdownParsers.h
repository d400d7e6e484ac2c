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

// The front matter of `note` (between its first two "---" lines) as a YAML
// mapping, in JSON form; `error` says why there is none.
QJsonObject yamlFrontMatter(const QString& note, QString* error);

} // namespace ovik::test
