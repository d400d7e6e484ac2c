#include "Store/MeetingNoteMarkdown.h"

#include "Core/CanonicalJson.h"
#include "Core/MeetingNotes.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SafePath.h"
#include "Core/TextCharacters.h"
#include "Core/TitleText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// White space and line breaks: space separators, U+0009 to U+000D, U+0085.
bool isWhitespaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x85 || c.category() == QChar::Separator_Space;
}

// Line breaks only: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

template <typename Predicate>
QString trimmed(const QString& text, Predicate drop)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text.at(begin)))
        ++begin;
    while (end > begin && drop(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmedSummary(const QString& summary)
{
    return trimmed(summary, isWhitespaceOrNewline);
}

QString join(const QList<QString>& lines)
{
    return QStringList(lines).join(QLatin1Char('\n'));
}

// The whole minutes of a duration worth showing: at least a minute and
// small enough to count.
std::optional<qint64> wholeMinutes(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds) || !(*seconds >= 60))
        return std::nullopt;
    const double minutes = std::floor(*seconds / 60);
    if (minutes >= 9.2e18)
        return std::nullopt;
    return qint64(minutes);
}

// The recording's id as the front matter holds it: only a non-empty id of
// one line without control characters, which cannot break the block.
std::optional<QString> frontMatterId(const MeetingNoteMarkdown::Content& content)
{
    if (!content.recordingId || content.recordingId->isEmpty())
        return std::nullopt;
    for (const QChar c : *content.recordingId)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || isNewline(c))
            return std::nullopt;
    return content.recordingId;
}

// A YAML double-quoted scalar.
QString yamlQuoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || isNewline(c))
            out += QString::asprintf("\\u%04X", c.unicode());
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Whether `c` is a space or a tab, which end a list marker.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Whether a marker ends before `at`: a space, a tab or the line's end
// follows it.
bool markerEndsAt(const QString& text, qsizetype at)
{
    return at >= text.size() || isBlank(text.at(at)) || text.at(at) == QLatin1Char('\n')
           || text.at(at) == QLatin1Char('\r');
}

// Whether the line from `at` to its end holds nothing but `marker`, spaces
// and tabs, with `marker` at least `least` times: a rule or a heading's
// underline.
bool onlyMarker(const QString& text, qsizetype at, QChar marker, int least)
{
    int count = 0;
    for (qsizetype i = at; i < text.size() && text.at(i) != QLatin1Char('\n'); ++i) {
        if (text.at(i) == marker)
            ++count;
        else if (!isBlank(text.at(i)) && text.at(i) != QLatin1Char('\r'))
            return false;
    }
    return count >= least;
}

// The length of the run of `c` that begins at `at`.
qsizetype runAt(const QString& text, qsizetype at, QChar c)
{
    qsizetype end = at;
    while (end < text.size() && text.at(end) == c)
        ++end;
    return end - at;
}

// Whether the line that begins at `at` would open a block by its first
// characters (after up to three spaces): returns the index of the character
// to escape, or -1. Emphasis at the start of a line ("**bold**", "_it_")
// opens no block and is left alone.
qsizetype blockMarkerAt(const QString& text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && i - at < 3 && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i >= text.size())
        return -1;
    const QChar c = text.at(i);
    const bool endsMarker = markerEndsAt(text, i + 1);
    // Headings, quotes, tables, HTML and link definitions.
    static const QString always = QStringLiteral("#>|<[");
    if (always.contains(c))
        return i;
    // Bullet list items, rules and underlines.
    if (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('*'))
        if (endsMarker || (c != QLatin1Char('+') && onlyMarker(text, i, c, c == QLatin1Char('-') ? 1 : 3)))
            return i;
    if ((c == QLatin1Char('_') && onlyMarker(text, i, c, 3)) || (c == QLatin1Char('=') && onlyMarker(text, i, c, 1)))
        return i;
    // Code fences; three backticks with another after them on the line
    // open an inline span instead.
    if (c == QLatin1Char('~') && text.mid(i, 3) == QString(3, c))
        return i;
    if (c == QLatin1Char('`') && runAt(text, i, c) >= 3) {
        const qsizetype after = i + runAt(text, i, c);
        const qsizetype end = text.indexOf(QLatin1Char('\n'), after);
        if (!text.mid(after, end < 0 ? -1 : end - after).contains(c))
            return i;
    }
    // An ordered list item: up to nine digits, then "." or ")", then a
    // space, a tab or the line's end.
    qsizetype j = i;
    while (j < text.size() && j - i < 9 && text.at(j).isDigit() && text.at(j).unicode() < 0x80)
        ++j;
    if (j > i && j < text.size() && (text.at(j) == QLatin1Char('.') || text.at(j) == QLatin1Char(')'))
        && markerEndsAt(text, j + 1))
        return j;
    return -1;
}

// The text with a backslash before every character that `escapeHere` asks
// for, and before the marker each line begins with.
template <typename Escape>
QString escaped(const QString& text, Escape escapeHere)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype marker = blockMarkerAt(text, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == marker || escapeHere(text, i))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('\n'))
            marker = blockMarkerAt(text, i + 1);
    }
    return out;
}

// Whether the character at `i` is one of a pair of `c` ("==", "%%").
bool doubled(const QString& t, qsizetype i, QChar c)
{
    return t.at(i) == c && ((i > 0 && t.at(i - 1) == c) || (i + 1 < t.size() && t.at(i + 1) == c));
}

// Whether `c` is ASCII punctuation, which a backslash turns into itself.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 && std::ispunct(int(u));
}

// How a block writer escapes: a meeting note's summary keeps its shape but
// nothing else (no table, formula or comment of Obsidian's, no first-level
// heading, the model's own backslashes shown); a page the model wrote as a
// whole (a chat note, the wiki page) keeps its tables, headings, formulas
// and the backslashes it escaped with. Neither opens HTML, an entity or an
// image.
enum class Flavour { summary, page };

// The text of one block (a paragraph's line, an item, a heading, a quote's
// line) with what could open HTML, an entity or an image escaped, and the
// block marker it begins with. Code spans keep their text, because a
// backslash shows in them; a span counts only where a reader is bound to
// read the same span: since the last blank line every run of backticks was
// closed on its own line, no link target ("](") came first that could take
// a backtick in, and no "|" stands inside that a table would cut at.
class InlineEscaper {
public:
    explicit InlineEscaper(Flavour flavour) : m_flavour(flavour) {}

    // A blank line, a heading or a code block: what follows is a block of
    // its own.
    void newRegion()
    {
        m_spans = true;
        m_linked = false;
    }

    QString line(const QString& text)
    {
        const qsizetype marker = markerAt(text);
        const qsizetype link = text.indexOf(QLatin1String("]("));
        QString out;
        out.reserve(text.size() + 8);
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (i == marker) {
                out += QLatin1Char('\\');
                out += c;
                ++i;
            } else if (c == QLatin1Char('\\')) {
                // The summary shows a backslash as itself; a page keeps
                // the escapes its writer made.
                if (m_flavour == Flavour::summary) {
                    out += QLatin1String("\\\\");
                    ++i;
                } else {
                    const qsizetype n = i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1)) ? 2 : 1;
                    out += text.mid(i, n);
                    i += n;
                }
            } else if (c == QLatin1Char('`')) {
                const qsizetype n = runAt(text, i, c);
                const qsizetype close = closingRun(text, i + n, n);
                if (m_spans && close >= 0 && !m_linked && (link < 0 || link > close)
                    && !text.mid(i, close - i).contains(QLatin1Char('|'))) {
                    out += text.mid(i, close + n - i);
                    i = close + n;
                } else {
                    m_spans = false;
                    out += text.mid(i, n);
                    i += n;
                }
            } else {
                if (escapes(text, i))
                    out += QLatin1Char('\\');
                out += c;
                ++i;
            }
        }
        if (link >= 0)
            m_linked = true;
        return out;
    }

private:
    // The next run of exactly `n` backticks from `from`, or -1.
    static qsizetype closingRun(const QString& text, qsizetype from, qsizetype n)
    {
        for (qsizetype i = from; i < text.size();) {
            if (text.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            const qsizetype run = runAt(text, i, QLatin1Char('`'));
            if (run == n)
                return i;
            i += run;
        }
        return -1;
    }

    // The block marker to escape at the start of `text`. A page keeps a
    // table's "|", an Obsidian tag's "#" and a link's "[" at the start of a
    // line; only a link definition, which would hide its line, is text.
    qsizetype markerAt(const QString& text) const
    {
        const qsizetype at = blockMarkerAt(text, 0);
        if (at < 0 || m_flavour == Flavour::summary)
            return at;
        const QChar c = text.at(at);
        if (c == QLatin1Char('|'))
            return -1;
        if (c == QLatin1Char('#')) {
            const qsizetype n = runAt(text, at, c);
            return markerEndsAt(text, at + n) ? at : -1;
        }
        if (c == QLatin1Char('['))
            return text.indexOf(QLatin1String("]:"), at) >= 0 ? at : -1;
        return at;
    }

    bool escapes(const QString& t, qsizetype i) const
    {
        const QChar c = t.at(i);
        // HTML, entities, and an image or an embed, which a reader would
        // fetch or open.
        if (c == QLatin1Char('<') || c == QLatin1Char('&')
            || (c == QLatin1Char('[') && i > 0 && t.at(i - 1) == QLatin1Char('!')))
            return true;
        // Tables, formulas and Obsidian's comments, which hide their text.
        return m_flavour == Flavour::summary
               && (c == QLatin1Char('|') || c == QLatin1Char('$') || doubled(t, i, QLatin1Char('%')));
    }

    Flavour m_flavour;
    bool m_spans = true;
    bool m_linked = false;
};

// The columns of white space a line begins with (a tab to the next multiple
// of four).
int indentColumns(const QString& line)
{
    int columns = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns = (columns / 4 + 1) * 4;
        else
            break;
    }
    return columns;
}

QString withoutLeadingBlanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text.at(start)))
        ++start;
    return text.mid(start);
}

// A list item as the app's card reads it: a bullet ("- ", "* ", "• ") or a
// number of one to nine decimal digits (of any script) and ". ", then its
// text; nothing when `line` (trimmed) is no item or an empty one.
struct ListLine {
    bool ordered = false;
    qint64 number = 0;
    QString text;
};

std::optional<ListLine> listLineOf(const QString& line)
{
    ListLine item;
    qsizetype after = 0;
    if (line.size() >= 2 && QStringLiteral("-*\u2022").contains(line.at(0)) && line.at(1) == QLatin1Char(' ')) {
        after = 2;
    } else {
        qsizetype digits = 0;
        while (digits < line.size() && digits < 10 && line.at(digits).category() == QChar::Number_DecimalDigit
               && line.at(digits).digitValue() >= 0) {
            item.number = item.number * 10 + line.at(digits).digitValue();
            ++digits;
        }
        if (digits == 0 || digits > 9 || digits + 1 >= line.size() || line.at(digits) != QLatin1Char('.')
            || line.at(digits + 1) != QLatin1Char(' '))
            return std::nullopt;
        item.ordered = true;
        after = digits + 2;
    }
    item.text = withoutLeadingBlanks(line.mid(after));
    if (item.text.isEmpty())
        return std::nullopt;
    return item;
}

// A fence as the app's card reads it: the length of the run of three or
// more backticks that `line` (trimmed) begins with, none after it; 0 when it
// is none (three backticks with another on the line open an inline span).
qsizetype fenceRun(const QString& line)
{
    const qsizetype run = runAt(line, 0, QLatin1Char('`'));
    return run >= 3 && !line.mid(run).contains(QLatin1Char('`')) ? run : 0;
}

// A heading's level (1 to 6) and text, when `line` (trimmed) is one.
std::optional<std::pair<int, QString>> headingOf(const QString& line)
{
    const qsizetype level = runAt(line, 0, QLatin1Char('#'));
    if (level < 1 || level > 6 || level >= line.size() || !isBlank(line.at(level)))
        return std::nullopt;
    const QString text = withoutLeadingBlanks(line.mid(level));
    if (text.isEmpty())
        return std::nullopt;
    return std::pair{int(level), text};
}

// Markdown a model wrote (a summary, a chat reply, a wiki page), written
// again in the same shape with every text escaped: paragraphs, headings,
// quotes, rules, bullet and numbered lists nested as they were indented, and
// code blocks. The blocks are those the app's own card shows, with the
// numbers it shows, in a form every CommonMark reader reads alike: each code
// block fenced at the line's start with more backticks than its code holds,
// list items indented under their parent's text, a blank line where a list
// or a quote would otherwise swallow the next paragraph. What it does not
// know (indented code, "~~~" fences, HTML) is text.
class BlockWriter {
public:
    explicit BlockWriter(Flavour flavour) : m_flavour(flavour), m_inline(flavour) {}

    QString write(const QString& text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QString line = withoutCarriageReturn(lines.at(n));
            const QString t = line.trimmed();
            if (const qsizetype run = fenceRun(t)) {
                // Closed by a line of at least as many backticks and
                // nothing else.
                const auto closes = [run](const QString& l) {
                    const QString c = l.trimmed();
                    return c.size() >= run && runAt(c, 0, QLatin1Char('`')) == c.size();
                };
                QStringList code;
                while (++n < lines.size() && !closes(lines.at(n)))
                    code << withoutCarriageReturn(lines.at(n));
                codeBlock(t.mid(run).trimmed(), code, indentColumns(line));
                continue;
            }
            if (t.isEmpty()) {
                blank();
                continue;
            }
            if (t == QLatin1String("---") || t == QLatin1String("***") || t == QLatin1String("___")) {
                // After a blank line, so that it cannot underline a heading.
                m_levels.clear();
                m_cardNumbered = false;
                blank();
                put(Kind::rule, QStringLiteral("---"));
                continue;
            }
            const auto heading = headingOf(t);
            if (heading && (heading->first > 1 || m_flavour == Flavour::page)) {
                m_levels.clear();
                m_cardNumbered = false;
                m_inline.newRegion();
                put(Kind::heading, QString(heading->first, QLatin1Char('#')) + QLatin1Char(' ')
                                        + m_inline.line(heading->second));
                m_inline.newRegion();
                continue;
            }
            if (const std::optional<ListLine> item = listLineOf(t)) {
                listItem(indentColumns(line), *item);
                continue;
            }
            // A quote is "> " and its text, as on the card, which shows a
            // lone ">" as a paragraph.
            if (t.startsWith(QLatin1String("> "))) {
                // The card shows the quote after the list it interrupts and
                // goes on counting that list's items.
                put(Kind::quote, QStringLiteral("> ") + m_inline.line(withoutLeadingBlanks(t.mid(2))));
                continue;
            }
            // Its indentation would make code of it.
            m_levels.clear();
            m_cardNumbered = false;
            begin(Kind::paragraph);
            put(Kind::paragraph, m_inline.line(withoutLeadingBlanks(line)));
        }
        while (!m_out.isEmpty() && m_out.last().isEmpty())
            m_out.removeLast();
        return m_out.join(QLatin1Char('\n'));
    }

private:
    enum class Kind { none, paragraph, heading, list, quote, code, rule };

    // One level of the open lists: where its items stood in the source,
    // whether they are numbered, the number a reader gives its next item
    // and the mark after the numbers, and the column their text begins at
    // in the output (where a nested item's marker goes).
    struct Level {
        int sourceIndent;
        bool ordered;
        qint64 next;
        QChar delimiter;
        int textColumn;
    };

    static QString withoutCarriageReturn(const QString& line)
    {
        return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
    }

    void blank()
    {
        if (!m_out.isEmpty() && !m_out.last().isEmpty())
            m_out << QString();
        m_inline.newRegion();
        m_cardNumbered = false;
    }

    // Begins a line of `kind`, before its text is escaped (a blank line
    // starts the escaper afresh): a line of text right after a list item
    // or a quote would carry on their text, so a blank line comes first.
    void begin(Kind kind)
    {
        if (kind == Kind::paragraph && (m_last == Kind::list || m_last == Kind::quote))
            blank();
    }

    void put(Kind kind, const QString& line)
    {
        m_out << line;
        m_last = kind;
    }

    // An item numbered as the card numbers it: a numbered list counts on
    // from its first item's own number, and one that follows anything but
    // a numbered item or a quote starts from its own. Where a reader would
    // count otherwise in the list it stands in (after a nested list or a
    // blank line), the item starts a list of its own, marked by the other
    // delimiter; after a paragraph or an item's text, a list that starts at
    // another number than 1 needs a blank line, or that text would take it
    // in.
    void listItem(int indent, const ListLine& item)
    {
        if (m_last != Kind::list && m_last != Kind::quote)
            m_levels.clear();
        while (m_levels.size() > 1 && m_levels.last().sourceIndent > indent)
            m_levels.removeLast();
        // Less indented than the outermost list, whose items stand at the
        // line's start as this one will: the same list for a reader.
        if (!m_levels.isEmpty() && m_levels.first().sourceIndent > indent)
            m_levels.first().sourceIndent = indent;
        const qint64 number = item.ordered && m_cardNumbered ? m_cardNext : item.number;
        const bool opens = m_levels.isEmpty() || indent >= m_levels.last().sourceIndent + 2;
        if (opens && item.ordered && number != 1 && (m_last == Kind::paragraph || m_last == Kind::list))
            blank();
        m_cardNumbered = item.ordered;
        m_cardNext = number + 1;
        if (opens) {
            m_levels.append(Level{indent, item.ordered, number, QLatin1Char('.'), 0});
        } else if (m_levels.last().ordered != item.ordered) {
            m_levels.last() = Level{indent, item.ordered, number, QLatin1Char('.'), 0};
        } else if (item.ordered && m_levels.last().next != number) {
            Level& level = m_levels.last();
            level.delimiter = level.delimiter == QLatin1Char('.') ? QLatin1Char(')') : QLatin1Char('.');
            level.next = number;
        }
        Level& level = m_levels.last();
        ++level.next;
        const int column = m_levels.size() > 1 ? m_levels.at(m_levels.size() - 2).textColumn : 0;
        const QString marker = item.ordered ? QString::number(number) + level.delimiter : QStringLiteral("-");
        level.textColumn = column + int(marker.size()) + 1;
        put(Kind::list, QString(column, QLatin1Char(' ')) + marker + QLatin1Char(' ') + m_inline.line(item.text));
    }

    // The code as written, less the fence's own indentation, between fences
    // of more backticks than any run in it; a language only when it is one
    // word.
    void codeBlock(const QString& language, const QStringList& code, int fenceIndent)
    {
        m_levels.clear();
        m_cardNumbered = false;
        qsizetype longest = 0;
        QStringList body;
        for (const QString& line : code) {
            for (qsizetype i = 0; i < line.size(); ++i)
                if (line.at(i) == QLatin1Char('`'))
                    longest = std::max(longest, runAt(line, i, QLatin1Char('`')));
            qsizetype strip = 0;
            while (strip < line.size() && strip < fenceIndent && line.at(strip) == QLatin1Char(' '))
                ++strip;
            body << line.mid(strip);
        }
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_+#.-]+$"));
        const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
        put(Kind::code, fence + (word.match(language).hasMatch() ? language : QString()));
        for (const QString& line : body)
            m_out << line;
        m_out << fence;
        m_inline.newRegion();
    }

    Flavour m_flavour;
    InlineEscaper m_inline;
    QStringList m_out;
    QList<Level> m_levels;
    Kind m_last = Kind::none;
    // Whether the card's numbered list is still open, and the number it
    // gives its next item.
    bool m_cardNumbered = false;
    qint64 m_cardNext = 1;
};

} // namespace

QString MeetingNoteMarkdown::escapeText(const QString& text)
{
    return escaped(text, [](const QString& t, qsizetype i) {
        static const QString always = QStringLiteral("\\`*_[]<>&#~|$");
        const QChar c = t.at(i);
        if (always.contains(c))
            return true;
        // Obsidian's highlight (==) and comment (%%) marks.
        return doubled(t, i, QLatin1Char('=')) || doubled(t, i, QLatin1Char('%'));
    });
}

QString MeetingNoteMarkdown::escapeTextLine(const QString& text)
{
    return escapeText(TitleText::singleLine(text));
}

QString MeetingNoteMarkdown::escapeBlocksLine(const QString& text)
{
    return escapeBlocks(TitleText::singleLine(text));
}

QString MeetingNoteMarkdown::escapeSummary(const QString& text)
{
    return BlockWriter(Flavour::summary).write(text);
}

QString MeetingNoteMarkdown::escapePage(const QString& text)
{
    return BlockWriter(Flavour::page).write(text);
}

QString MeetingNoteMarkdown::escapeBlocks(const QString& text)
{
    return escaped(text, [](const QString& t, qsizetype i) {
        // HTML and entities (and a backslash, which would otherwise undo
        // the escape after it); table cells; formulas of Obsidian and
        // pandoc; Obsidian's comments, which hide their text; an image,
        // which a reader would fetch, shows as its own text.
        static const QString always = QStringLiteral("\\<&|$");
        const QChar c = t.at(i);
        return always.contains(c) || doubled(t, i, QLatin1Char('%'))
               || (c == QLatin1Char('[') && i > 0 && t.at(i - 1) == QLatin1Char('!'));
    });
}

bool MeetingNoteMarkdown::isNoteOf(const QByteArray& text, const Content& content)
{
    const QString note = QString::fromUtf8(text);
    if (!note.startsWith(QLatin1String("---\n")))
        return false;
    const qsizetype close = note.indexOf(QLatin1String("\n---\n"), 3);
    if (close < 0)
        return false;
    const QStringList front = note.mid(4, close - 4).split(QLatin1Char('\n'));
    const QString idKey = QStringLiteral("recording: ");
    for (const QString& line : front)
        if (line.startsWith(idKey)) {
            const std::optional<QString> id = frontMatterId(content);
            return id && line.mid(idKey.size()) == *id;
        }
    // A note without the recording's id: the same meeting by its instant
    // and its title.
    const QString body = note.mid(close + 5);
    // Such notes were written with the title as it stood, unescaped.
    const auto hasHeading = [&body](const QString& title) {
        const QString heading = QStringLiteral("\n# ") + title;
        return body == heading || body.startsWith(heading + QLatin1Char('\n'));
    };
    return front.contains(QStringLiteral("type: meeting"))
           && front.contains(QStringLiteral("date: ") + CanonicalJson::iso8601(content.date))
           && (hasHeading(content.title) || hasHeading(MeetingNoteMarkdown::escapeTextLine(content.title)));
}

QString MeetingNoteMarkdown::dayKey(const QDateTime& date, const QTimeZone& zone)
{
    const QDate day = date.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString MeetingNoteMarkdown::timeOfDay(const QDateTime& date, const QTimeZone& zone)
{
    const QTime time = date.toTimeZone(zone).time();
    return QString::asprintf("%02d:%02d", time.hour(), time.minute());
}

QString MeetingNoteMarkdown::durationText(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + pick("분", "m");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + pick("시간", "h");
    return QString::number(hours) + pick("시간 ", "h ") + QString::number(rest) + pick("분", "m");
}

QList<QString> MeetingNoteMarkdown::bodyLines(const Content& content, const QTimeZone& zone, Form form)
{
    const bool file = form == Form::markdownFile;
    QStringList meta{dayKey(content.date, zone) + QLatin1Char(' ') + timeOfDay(content.date, zone)};
    if (const auto minutes = wholeMinutes(content.durationSeconds))
        meta.append(durationText(*minutes));
    if (content.sourceLabel)
        meta.append(file ? escapeTextLine(*content.sourceLabel) : *content.sourceLabel);

    const QString summary = trimmedSummary(content.summary);
    QList<QString> lines{
        QStringLiteral("# ") + (file ? MeetingNoteMarkdown::escapeTextLine(content.title) : content.title),
        QString(),
        meta.join(QStringLiteral(" · ")),
        QString(),
        QStringLiteral("## ") + pick("요약", "Summary"),
        file ? escapeSummary(summary) : summary,
        QString(),
    };
    if (!content.decisions.isEmpty()) {
        lines.append(QStringLiteral("## ") + pick("결정사항", "Decisions"));
        for (const QString& decision : content.decisions)
            lines.append(QStringLiteral("- ") + (file ? MeetingNoteMarkdown::escapeBlocksLine(decision) : decision));
        lines.append(QString());
    }
    if (!content.actionItems.isEmpty()) {
        lines.append(QStringLiteral("## ") + pick("액션 아이템", "Action items"));
        for (const QString& item : content.actionItems)
            lines.append(QStringLiteral("- [ ] ") + (file ? MeetingNoteMarkdown::escapeBlocksLine(item) : item));
        lines.append(QString());
    }
    return lines;
}

QString MeetingNoteMarkdown::render(const Content& content, const QTimeZone& zone)
{
    QList<QString> lines{
        QStringLiteral("---"),
        QStringLiteral("date: ") + CanonicalJson::iso8601(content.date),
        QStringLiteral("source: ovik"),
        QStringLiteral("type: meeting"),
    };
    if (content.sourceLabel)
        lines.append(QStringLiteral("capture: ") + yamlQuoted(*content.sourceLabel));
    if (const std::optional<QString> id = frontMatterId(content))
        lines.append(QStringLiteral("recording: ") + *id);
    lines.append(QStringLiteral("---"));
    lines.append(QString());
    lines.append(bodyLines(content, zone));
    return join(lines);
}

QString MeetingNoteMarkdown::renderBody(const Content& content, const QTimeZone& zone)
{
    return trimmed(join(bodyLines(content, zone)), isNewline);
}

QString MeetingNoteMarkdown::renderText(const Content& content, const QTimeZone& zone)
{
    return trimmed(join(bodyLines(content, zone, Form::asStored)), isNewline);
}

QString MeetingNoteMarkdown::renderDigestEntry(const Content& content, const QTimeZone& zone, Form form)
{
    const bool file = form == Form::markdownFile;
    const auto line = [file](const QString& text) { return file ? escapeBlocksLine(text) : TitleText::singleLine(text); };
    QList<QString> lines{
        QStringLiteral("## ") + timeOfDay(content.date, zone) + QLatin1Char(' ')
            + (file ? escapeTextLine(content.title) : TitleText::singleLine(content.title)),
        QString(),
    };
    const QString summary = trimmedSummary(content.summary);
    if (!summary.isEmpty()) {
        lines.append(file ? escapeSummary(summary) : summary);
        lines.append(QString());
    }
    if (!content.decisions.isEmpty()) {
        lines.append(QStringLiteral("**") + pick("결정", "Decisions") + QStringLiteral("**"));
        for (const QString& decision : content.decisions)
            lines.append(QStringLiteral("- ") + line(decision));
        lines.append(QString());
    }
    if (!content.actionItems.isEmpty()) {
        lines.append(QStringLiteral("**") + pick("액션", "Actions") + QStringLiteral("**"));
        for (const QString& item : content.actionItems)
            lines.append(QStringLiteral("- [ ] ") + line(item));
        lines.append(QString());
    }
    return join(lines);
}

QString MeetingNoteMarkdown::slug(const QString& title)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9가-힣ㄱ-ㅎㅏ-ㅣ]+"));
    // Composed first: a title in decomposed Hangul (as some file systems
    // hand out names) keeps its syllables.
    QString slug = title.normalized(QString::NormalizationForm_C).toLower();
    slug.replace(outside, QStringLiteral("-"));
    slug = trimmed(slug, [](QChar c) { return c == QLatin1Char('-'); });
    return slug.isEmpty() ? QStringLiteral("untitled") : slug;
}

QString MeetingNoteMarkdown::fileName(const Content& content, const QTimeZone& zone)
{
    const QString head = dayKey(content.date, zone) + QLatin1Char(' ');
    const QString tail = QStringLiteral(".md");
    // A long title's slug is cut between characters so that the file can
    // still be replaced through a temporary beside it.
    const qsizetype room = replaceableNameBytes - head.toUtf8().size() - tail.size();
    const QString name = trimmed(TextCharacters::prefixWithinBytes(slug(content.title), room),
                                 [](QChar c) { return c == QLatin1Char('-'); });
    return head + (name.isEmpty() ? QStringLiteral("untitled") : name) + tail;
}

namespace {

std::optional<QJsonArray> parseArray(const std::optional<QByteArray>& json)
{
    if (!json)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

} // namespace

QList<QString> MeetingNoteMarkdown::decodeDecisions(const std::optional<QByteArray>& json)
{
    const auto array = parseArray(json);
    if (!array)
        return {};
    QList<QString> decisions;
    for (const QJsonValue& value : *array) {
        if (!value.isString())
            return {};
        decisions.append(value.toString());
    }
    return decisions;
}

QList<QString> MeetingNoteMarkdown::decodeActionItems(const std::optional<QByteArray>& json)
{
    const auto array = parseArray(json);
    if (!array)
        return {};
    QList<QString> lines;
    for (const QJsonValue& value : *array) {
        const auto item = value.isObject() ? MeetingNotes::ActionItem::fromJson(value.toObject()) : std::nullopt;
        if (!item)
            return {};
        if (item->assigneeName && !item->assigneeName->isEmpty())
            lines.append(item->text + QStringLiteral(" (@") + *item->assigneeName + QLatin1Char(')'));
        else
            lines.append(item->text);
    }
    return lines;
}

} // namespace ovik
