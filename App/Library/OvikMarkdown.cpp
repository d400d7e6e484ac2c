/*
 * Turns Markdown into blocks for the views, with headings, paragraphs, quotes and list items as
 * rich text. MarkdownBlockParser::parse feeds lines one at a time to a BlockBuilder, which
 * collects neighbouring lines and closes them into blocks; finish must follow the last line, or
 * what is still open is lost. OvikMarkdown::blocks then passes the texts to
 * MarkdownInline::toRichText, where an InlineRenderer walks the characters, calls itself for
 * nested spans and escapes the plain text. Links go through MarkdownInline::isOpenableLink twice,
 * when they are written and when openLink is called.
 */
#include "App/Library/OvikMarkdown.h"

#include "App/Library/LibraryText.h"
#include "Core/TextCharacters.h"
#include "Platform/Desktop/DesktopHandoff.h"

#include <QStringView>
#include <QUrl>
#include <QVariantMap>

#include <cctype>

namespace ovik {

// ---- blocks -----------------------------------------------------------------

using Block = MarkdownBlockParser::Block;

Block Block::heading(int level, const QString& text)
{
    Block b;
    b.kind = Kind::heading;
    b.level = level;
    b.text = text;
    return b;
}

Block Block::paragraph(const QString& text)
{
    Block b;
    b.kind = Kind::paragraph;
    b.text = text;
    return b;
}

Block Block::bullets(const QStringList& items)
{
    Block b;
    b.kind = Kind::bullets;
    b.items = items;
    return b;
}

Block Block::numbered(const QStringList& items, qint64 start)
{
    Block b;
    b.kind = Kind::numbered;
    b.items = items;
    b.start = start;
    return b;
}

Block Block::quote(const QString& text)
{
    Block b;
    b.kind = Kind::quote;
    b.text = text;
    return b;
}

Block Block::codeBlock(const std::optional<QString>& language, const QString& code)
{
    Block b;
    b.kind = Kind::code;
    b.language = language;
    b.code = code;
    return b;
}

Block Block::divider()
{
    Block b;
    b.kind = Kind::divider;
    return b;
}

namespace {

// "1. item": the item's number and the text after ". " when one to nine
// decimal digits (of any script) stand before the first "." and a space
// follows it.
std::optional<std::pair<qint64, QString>> numberedItem(const QString& line)
{
    // For "12. Ship it" dot is 2: the digits make 1, then 1 * 10 + 2 = 12, and the text starts at
    // dot + 2. Nine digits at most keep the number below 1,000,000,000, so it cannot overflow. A
    // line with no dot, or one starting with a dot, fails dot <= 0.
    const qsizetype dot = line.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot > 9 || dot + 1 >= line.size() || line.at(dot + 1) != QLatin1Char(' '))
        return std::nullopt;
    qint64 number = 0;
    for (qsizetype i = 0; i < dot; ++i) {
        if (line.at(i).category() != QChar::Number_DecimalDigit || line.at(i).digitValue() < 0)
            return std::nullopt;
        number = number * 10 + line.at(i).digitValue();
    }
    return std::pair{number, line.mid(dot + 2)};
}

// The length of the run of backticks `text` begins with.
qsizetype backtickRun(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('`'))
        ++n;
    return n;
}

// Holds the lines of blocks not yet closed. A paragraph is not open together with a list or a
// quote, and bullets are not open together with numbered items, because line() closes the one
// before it adds to the other. While a fence is open, lines go to it alone.
class BlockBuilder {
public:
    QList<Block> blocks;

    void closeParagraph()
    {
        if (m_paragraph.isEmpty())
            return;
        blocks.append(Block::paragraph(m_paragraph.join(QLatin1Char(' '))));
        m_paragraph.clear();
    }
    void closeBullets()
    {
        if (m_bullets.isEmpty())
            return;
        blocks.append(Block::bullets(m_bullets));
        m_bullets.clear();
    }
    void closeNumbered()
    {
        if (m_numbered.isEmpty())
            return;
        blocks.append(Block::numbered(m_numbered, m_start));
        m_numbered.clear();
    }
    void closeGroups()
    {
        closeBullets();
        closeNumbered();
        if (!m_quote.isEmpty()) {
            blocks.append(Block::quote(m_quote.join(QLatin1Char(' '))));
            m_quote.clear();
        }
    }
    void closeFence()
    {
        // Unlike the other closers this one appends a block even with no lines, so an empty fence
        // still gives a code block.
        blocks.append(Block::codeBlock(m_fenceLanguage, m_code.join(QLatin1Char('\n'))));
        m_fenceOpen = false;
        m_code.clear();
    }

    // Sorts one line into a block, and the order of the tests matters: an open fence takes the
    // line whatever it holds, then come the marks that end open blocks, then list and quote lines,
    // and what is left joins the paragraph.
    void line(const QString& raw)
    {
        const QString t = LibraryText::trimmedSpaces(raw);
        const qsizetype run = backtickRun(t);
        if (m_fenceOpen) {
            // A fence closes on at least as many backticks as opened it with nothing after them,
            // so a fence of four can hold a line of three. Other lines are kept raw, as
            // indentation matters in code.
            if (run >= m_fenceRun && LibraryText::trimmedSpaces(t.mid(run)).isEmpty())
                closeFence();
            else
                m_code.append(raw);
            return;
        }
        // Three backticks with another after them open an inline span.
        if (run >= 3 && !t.mid(run).contains(QLatin1Char('`'))) {
            closeParagraph();
            closeGroups();
            const QString language = LibraryText::trimmedSpaces(t.mid(run));
            m_fenceLanguage = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
            m_fenceOpen = true;
            m_fenceRun = run;
            return;
        }
        if (t.isEmpty()) {
            closeParagraph();
            closeGroups();
            return;
        }
        if (t == QLatin1String("---") || t == QLatin1String("***") || t == QLatin1String("___")) {
            closeParagraph();
            closeGroups();
            blocks.append(Block::divider());
            return;
        }
        // No space is needed after the marks. "##### Plan" counts five and is capped at level 3; a
        // line of marks alone has no rest and goes on to the later tests.
        if (t.startsWith(QLatin1Char('#'))) {
            qsizetype marks = 0;
            while (marks < t.size() && t.at(marks) == QLatin1Char('#'))
                ++marks;
            const QString rest = LibraryText::trimmedSpaces(t.mid(marks));
            if (!rest.isEmpty()) {
                closeParagraph();
                closeGroups();
                blocks.append(Block::heading(int(std::min<qsizetype>(marks, 3)), rest));
                return;
            }
        }
        const QLatin1String bold("**");
        // "**Agenda**" becomes a level 3 heading "Agenda". "**a** and **b**" has the inner text
        // "a** and **b", still holding a pair of marks, so it is no heading. The count above 4
        // refuses "****", which has nothing inside.
        if (t.startsWith(bold) && t.endsWith(bold) && TextCharacters::count(t) > 4) {
            const QString inner = t.mid(2, t.size() - 4);
            if (!inner.contains(bold)) {
                closeParagraph();
                closeGroups();
                blocks.append(Block::heading(3, inner));
                return;
            }
        }
        // Each marker is two UTF-16 units long, the bullet sign included, so mid(2) removes it
        // whole. The line is trimmed first, so a marker with no text after it has lost its space
        // and does not match.
        if (t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* "))
            || t.startsWith(QStringLiteral("\u2022 "))) {
            closeParagraph();
            closeNumbered();
            m_bullets.append(t.mid(2));
            return;
        }
        if (const auto item = numberedItem(t)) {
            closeParagraph();
            closeBullets();
            // The first item's number alone counts: "3. a" then "7. b" give one list with start 3.
            if (m_numbered.isEmpty())
                m_start = item->first;
            m_numbered.append(item->second);
            return;
        }
        if (t.startsWith(QLatin1String("> "))) {
            closeParagraph();
            m_quote.append(t.mid(2));
            return;
        }
        closeGroups();
        m_paragraph.append(t);
    }

    void finish()
    {
        if (m_fenceOpen)
            closeFence();
        closeParagraph();
        closeGroups();
    }

private:
    QStringList m_paragraph;
    QStringList m_bullets;
    QStringList m_numbered;
    qint64 m_start = 1;
    QStringList m_quote;
    bool m_fenceOpen = false;
    qsizetype m_fenceRun = 3;
    std::optional<QString> m_fenceLanguage;
    QStringList m_code;
};

} // namespace

QList<Block> MarkdownBlockParser::parse(const QString& markdown)
{
    BlockBuilder builder;
    if (markdown.isEmpty())
        return {};
    for (const QString& line : markdown.split(QLatin1Char('\n')))
        builder.line(line);
    builder.finish();
    return builder.blocks;
}

// ---- inline spans ---------------------------------------------------------------

namespace {

// Quotation marks are escaped too because the result is also put inside href attributes, where one
// would end the value.
QString escapeHtml(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    // The range test must come first: ispunct is defined for unsigned char values and EOF, and a
    // Korean letter's code unit lies far above them.
    return u < 0x80 && std::ispunct(int(u));
}

// Looking for the end of a span scans ahead, so text full of openers that
// never close (thousands of "[" or "*a") would cost the square of its
// length. The renderer therefore has a budget of scanned characters, many
// times what any real text needs; once it is spent, the rest of the text
// is shown as it stands, escaped like any other text.
class InlineRenderer {
public:
    // The renderer holds a view, so the text must outlive it. For 1,000 characters the budget is
    // 64 * 1,000 + 65,536 = 129,536.
    explicit InlineRenderer(QStringView text) : s(text), m_budget(64 * text.size() + 65536) {}

    // Renders the part of the text from begin up to, not including, end. Nested calls pass
    // positions in the same text, not a copy, so the checks on neighbouring characters can see
    // past the part's edges. Links and emphasis are tried below depth 16, which bounds the
    // recursion; deeper marks come out as text.
    QString render(qsizetype begin, qsizetype end, int depth = 0)
    {
        QString out;
        qsizetype i = begin;
        while (i < end) {
            const QChar c = s.at(i);
            // Comes first so that an escaped mark cannot open a span: a backslash before * gives a
            // plain *.
            if (c == QLatin1Char('\\') && i + 1 < end && isAsciiPunctuation(s.at(i + 1))) {
                out += escapeHtml(s.mid(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype run = runLength(i, end, c);
                const qsizetype close = findBacktickRun(i + run, end, run);
                // The whole run goes out at once; going on after its first backtick would try the
                // rest as a shorter opener.
                if (close < 0) {
                    out += escapeHtml(s.mid(i, run));
                    i += run;
                    continue;
                }
                QStringView code = s.mid(i + run, close - i - run);
                // One space at both ends is dropped so that code can begin or end with a backtick;
                // a span of spaces alone keeps them.
                if (code.size() >= 2 && code.front() == QLatin1Char(' ') && code.back() == QLatin1Char(' ')
                    && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                out += QLatin1String("<code>") + escapeHtml(code) + QLatin1String("</code>");
                i = close + run;
                continue;
            }
            if (depth < 16 && searching() && (c == QLatin1Char('[') || (c == QLatin1Char('!') && i + 1 < end
                                                         && s.at(i + 1) == QLatin1Char('[')))) {
                const bool image = c == QLatin1Char('!');
                const qsizetype open = image ? i + 1 : i;
                if (const std::optional<Link> link = parseLink(open, end)) {
                    const QString label = render(link->textBegin, link->textEnd, depth + 1);
                    if (!image && MarkdownInline::isOpenableLink(link->destination))
                        out += QLatin1String("<a href=\"") + escapeHtml(link->destination) + QLatin1String("\">")
                            + label + QLatin1String("</a>");
                    else
                        out += label;  // images and links we do not open show as their text
                    i = link->end;
                    continue;
                }
            }
            if (c == QLatin1Char('<') && searching()) {
                // The search may run past end to the end of the text, hence the charge for that
                // whole distance and the test close < end.
                const qsizetype close = s.indexOf(QLatin1Char('>'), i + 1);
                m_budget -= (close < 0 ? s.size() : close) - i;
                if (close > i + 1 && close < end) {
                    const QString target = s.mid(i + 1, close - i - 1).toString();
                    if (!target.contains(QLatin1Char(' ')) && !target.contains(QLatin1Char('<'))) {
                        // Stays empty for a target that is neither an openable link nor an e-mail
                        // address; the opening bracket is then escaped as text.
                        QString href;
                        if (MarkdownInline::isOpenableLink(target))
                            href = target;
                        else if (isEmailAddress(target)
                                 && MarkdownInline::isOpenableLink(QStringLiteral("mailto:") + target))
                            href = QStringLiteral("mailto:") + target;
                        if (!href.isEmpty()) {
                            out += QLatin1String("<a href=\"") + escapeHtml(href) + QLatin1String("\">")
                                + escapeHtml(target) + QLatin1String("</a>");
                            i = close + 1;
                            continue;
                        }
                    }
                }
            }
            if (depth < 16 && searching() && (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~'))) {
                if (const std::optional<qsizetype> next = emphasis(i, end, depth, out)) {
                    i = *next;
                    continue;
                }
            }
            out += escapeHtml(s.mid(i, 1));
            ++i;
        }
        return out;
    }

private:
    // Positions are into the whole text: textBegin and textEnd enclose the label without its
    // brackets. For "[a](u)" at 0 they are 1 and 2, the destination is "u" and end is 6.
    struct Link {
        qsizetype textBegin;
        qsizetype textEnd;
        QString destination;
        qsizetype end;  // after the closing parenthesis
    };

    bool searching() const { return m_budget > 0; }
    // Counts one scanned character; false once the budget is spent.
    bool spend() const { return --m_budget > 0; }

    qsizetype runLength(qsizetype i, qsizetype end, QChar c) const
    {
        qsizetype j = i;
        while (j < end && s.at(j) == c)
            ++j;
        m_budget -= j - i;
        return j - i;
    }

    // The run must have exactly the given length: after one backtick, "a``b`" passes over the pair
    // and closes at the last one. Returns -1 when none is found or the budget runs out.
    qsizetype findBacktickRun(qsizetype from, qsizetype end, qsizetype length) const
    {
        qsizetype j = from;
        while (j < end) {
            if (!spend())
                return -1;
            if (s.at(j) == QLatin1Char('`')) {
                const qsizetype run = runLength(j, end, QLatin1Char('`'));
                if (run == length)
                    return j;
                j += run;
            } else {
                ++j;
            }
        }
        return -1;
    }

    // Skips an escaped character or a code span at j; returns the position
    // after it, or j when there is none.
    qsizetype skipLiteral(qsizetype j, qsizetype end) const
    {
        if (s.at(j) == QLatin1Char('\\') && j + 1 < end && isAsciiPunctuation(s.at(j + 1)))
            return j + 2;
        if (s.at(j) == QLatin1Char('`')) {
            const qsizetype run = runLength(j, end, QLatin1Char('`'));
            const qsizetype close = findBacktickRun(j + run, end, run);
            return close < 0 ? j + run : close + run;
        }
        return j;
    }

    std::optional<Link> parseLink(qsizetype open, qsizetype end) const
    {
        // The link text: up to the matching "]".
        int nesting = 0;
        // The character at open is "[", so nesting is 1 after the first step and returns to 0 at
        // its partner: "[a [b] c]" goes 1, 2, 1, 0.
        qsizetype j = open;
        qsizetype textEnd = -1;
        while (j < end) {
            if (!spend())
                return std::nullopt;
            const qsizetype skipped = skipLiteral(j, end);
            if (skipped != j) {
                j = skipped;
                continue;
            }
            if (s.at(j) == QLatin1Char('['))
                ++nesting;
            else if (s.at(j) == QLatin1Char(']') && --nesting == 0) {
                textEnd = j;
                break;
            }
            ++j;
        }
        if (textEnd < 0 || textEnd + 1 >= end || s.at(textEnd + 1) != QLatin1Char('('))
            return std::nullopt;
        // The destination, with balanced parentheses, and an optional title.
        qsizetype k = textEnd + 2;
        while (k < end && s.at(k) == QLatin1Char(' '))
            ++k;
        QString destination;
        if (k < end && s.at(k) == QLatin1Char('<')) {
            const qsizetype close = s.indexOf(QLatin1Char('>'), k + 1);
            if (close < 0 || close >= end)
                return std::nullopt;
            destination = s.mid(k + 1, close - k - 1).toString();
            k = close + 1;
        } else {
            // A closing parenthesis ends the destination when none is open in it: "u(v))" gives
            // "u(v)" and leaves the last one for the check below.
            int parens = 0;
            const qsizetype start = k;
            while (k < end) {
                if (!spend())
                    return std::nullopt;
                const QChar c = s.at(k);
                if (c == QLatin1Char(' '))
                    break;
                if (c == QLatin1Char('('))
                    ++parens;
                else if (c == QLatin1Char(')')) {
                    if (parens == 0)
                        break;
                    --parens;
                }
                ++k;
            }
            destination = s.mid(start, k - start).toString();
        }
        while (k < end && s.at(k) == QLatin1Char(' '))
            ++k;
        // A title is passed over and not kept; it must close with the quote it opened with.
        if (k < end && (s.at(k) == QLatin1Char('"') || s.at(k) == QLatin1Char('\''))) {
            const qsizetype close = s.indexOf(s.at(k), k + 1);
            if (close < 0 || close >= end)
                return std::nullopt;
            k = close + 1;
            while (k < end && s.at(k) == QLatin1Char(' '))
                ++k;
        }
        if (k >= end || s.at(k) != QLatin1Char(')'))
            return std::nullopt;
        return Link{open + 1, textEnd, destination, k + 1};
    }

    static bool isEmailAddress(const QString& text)
    {
        const qsizetype at = text.indexOf(QLatin1Char('@'));
        // One @ with something before it, and the first dot after it at least one character away.
        // A colon is refused, so a target with a scheme of its own does not get mailto: put before
        // it.
        return at > 0 && at == text.lastIndexOf(QLatin1Char('@')) && text.indexOf(QLatin1Char('.'), at) > at + 1
            && !text.contains(QLatin1Char(':'));
    }

    // Both ends of the text count as space, so a run at the very end opens nothing.
    bool isSpaceAt(qsizetype j) const { return j < 0 || j >= s.size() || s.at(j).isSpace(); }
    bool isWordAt(qsizetype j) const { return j >= 0 && j < s.size() && s.at(j).isLetterOrNumber(); }

    // A closing run of exactly `length` delimiters `c` after `from`.
    qsizetype findCloser(qsizetype from, qsizetype end, QChar c, qsizetype length) const
    {
        qsizetype j = from;
        while (j < end) {
            if (!spend())
                return -1;
            const qsizetype skipped = skipLiteral(j, end);
            if (skipped != j) {
                j = skipped;
                continue;
            }
            if (s.at(j) == c) {
                const qsizetype run = runLength(j, end, c);
                // A closer must follow text, not space, and an underscore must not stand before a
                // word character. The test j > from refuses an empty span: in "******x" the second
                // three would otherwise close the first.
                const bool rightFlanking = !isSpaceAt(j - 1);
                const bool wordAfter = c == QLatin1Char('_') && isWordAt(j + run);
                if (run == length && rightFlanking && !wordAfter && j > from)
                    return j;
                j += run;
                continue;
            }
            ++j;
        }
        return -1;
    }

    // Strong, emphasis or strikethrough opening at i: appends it and returns
    // the position after it; nothing when i opens no span.
    std::optional<qsizetype> emphasis(qsizetype i, qsizetype end, int depth, QString& out)
    {
        // out is changed only on the paths that return a position; on the others render() writes
        // the character itself, so an append there would show it twice.
        const QChar c = s.at(i);
        const qsizetype run = runLength(i, end, c);
        if (isSpaceAt(i + run))
            return std::nullopt;  // not followed by text: not an opener
        // Keeps "snake_case_name" plain; an asterisk may open inside a word, so "a*b*c" has an
        // italic b.
        if (c == QLatin1Char('_') && isWordAt(i - 1))
            return std::nullopt;  // inside a word
        if (c == QLatin1Char('~')) {
            if (run != 2)
                return std::nullopt;
            const qsizetype close = findCloser(i + 2, end, c, 2);
            if (close < 0)
                return std::nullopt;
            out += QLatin1String("<s>") + render(i + 2, close, depth + 1) + QLatin1String("</s>");
            return close + 2;
        }
        const qsizetype length = std::min<qsizetype>(run, 3);
        const qsizetype close = findCloser(i + length, end, c, length);
        // "**a*" has no closing pair: the first * goes out as text, and the next attempt at i + 1
        // finds "*a*" in italics. A single mark has no shorter run to try.
        if (close < 0) {
            if (run == 1)
                return std::nullopt;
            out += escapeHtml(s.mid(i, 1));  // try the rest of the run on its own
            return i + 1;
        }
        const QString inner = render(i + length, close, depth + 1);
        if (length == 3)
            out += QLatin1String("<b><i>") + inner + QLatin1String("</i></b>");
        else if (length == 2)
            out += QLatin1String("<b>") + inner + QLatin1String("</b>");
        else
            out += QLatin1String("<i>") + inner + QLatin1String("</i>");
        return close + length;
    }

    QStringView s;
    mutable qsizetype m_budget;
};

} // namespace

bool MarkdownInline::isOpenableLink(const QString& url)
{
    // Strict parsing makes a malformed address invalid instead of mending it. mailto has its
    // address in the path, so that is tested in place of the host; "https:page" has no host and is
    // refused, as is a relative link, which has no scheme.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

QString MarkdownInline::toRichText(const QString& text)
{
    InlineRenderer renderer(text);
    // pre-wrap keeps runs of spaces, which HTML would otherwise collapse.
    return QLatin1String("<span style=\"white-space:pre-wrap\">") + renderer.render(0, text.size())
        + QLatin1String("</span>");
}

// ---- views ------------------------------------------------------------------------

QVariantList OvikMarkdown::blocks(const QString& markdown)
{
    // Indexed by the number of Block::Kind, so the names must stand in the order of the
    // enumerators, and a new kind needs its name at the same place.
    static const char* const kinds[] = {"heading", "paragraph", "bullets", "numbered", "quote", "code", "divider"};
    QVariantList list;
    for (const Block& block : MarkdownBlockParser::parse(markdown)) {
        QVariantMap map;
        map.insert(QStringLiteral("kind"), QString::fromLatin1(kinds[int(block.kind)]));
        map.insert(QStringLiteral("level"), block.level);
        // Lists have no text of their own but still get the empty wrapper from toRichText, so a
        // view must go by kind, not by an empty text.
        map.insert(QStringLiteral("text"), block.kind == Block::Kind::code || block.kind == Block::Kind::divider
                                               ? QString()
                                               : MarkdownInline::toRichText(block.text));
        QStringList items;
        for (const QString& item : block.items)
            items.append(MarkdownInline::toRichText(item));
        map.insert(QStringLiteral("items"), items);
        map.insert(QStringLiteral("start"), block.start);
        map.insert(QStringLiteral("language"), block.language.value_or(QString()));
        map.insert(QStringLiteral("label"), block.language.value_or(QStringLiteral("code")).toLower());
        // Plain text, unlike text and items: it is neither escaped nor wrapped.
        map.insert(QStringLiteral("code"), block.code);
        list.append(map);
    }
    return list;
}

bool OvikMarkdown::openLink(const QString& url)
{
    // Tested again here because a caller can pass a string that did not come from toRichText.
    if (!MarkdownInline::isOpenableLink(url))
        return false;
    return DesktopHandoff::openLink(QUrl(url));
}

} // namespace ovik
