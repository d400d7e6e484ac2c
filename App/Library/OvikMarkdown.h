#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// The line grammar of the Markdown that language models write: headings,
// paragraphs, bullet and numbered lists, quotes, fenced code and dividers.
// What it does not recognise is paragraph text. A numbered list counts from
// its first item's own number, as CommonMark readers count it; a fence is
// what CommonMark takes for one (three or more backticks, none in its
// language, closed by a line of at least as many and nothing else).
class MarkdownBlockParser {
public:
    MarkdownBlockParser() = delete;

    struct Block {
        enum class Kind { heading, paragraph, bullets, numbered, quote, code, divider };
        Kind kind = Kind::paragraph;
        int level = 0;                    // heading: 1 to 3
        QString text;                     // heading, paragraph, quote
        QStringList items;                // bullets, numbered
        qint64 start = 1;                 // numbered: the first item's own number
        std::optional<QString> language;  // code
        QString code;                     // code

        static Block heading(int level, const QString& text);
        static Block paragraph(const QString& text);
        static Block bullets(const QStringList& items);
        static Block numbered(const QStringList& items, qint64 start = 1);
        static Block quote(const QString& text);
        static Block codeBlock(const std::optional<QString>& language, const QString& code);
        static Block divider();

        friend bool operator==(const Block&, const Block&) = default;
    };

    // The blocks of `markdown`, in the order they close. One pass over the
    // lines; never fails.
    static QList<Block> parse(const QString& markdown);
};

// Inline spans of one block's text (strong, emphasis, strikethrough, code,
// links) as rich text for a Qt Quick Text item: every character of the source
// is escaped, white space is kept, and block syntax inside the text stays
// literal. Only links to http, https and mailto become links; any other link,
// and every image, stays text. No HTML of the source ever reaches the result.
namespace MarkdownInline {
QString toRichText(const QString& text);
// Whether a link target may be opened.
bool isOpenableLink(const QString& url);
} // namespace MarkdownInline

// For the views: the blocks of a text, and opening a link.
class OvikMarkdown : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // One map per block: {kind ("heading", "paragraph", "bullets",
    // "numbered", "quote", "code", "divider"), level, text (rich text),
    // items (rich texts), start (a numbered list's first number), language
    // ("" for none), label (the code box's label), code (plain)}.
    Q_INVOKABLE static QVariantList blocks(const QString& markdown);
    // Opens an http, https or mailto link with the desktop's opener; any
    // other link is ignored. True when it was handed on.
    Q_INVOKABLE static bool openLink(const QString& url);
};

} // namespace ovik
