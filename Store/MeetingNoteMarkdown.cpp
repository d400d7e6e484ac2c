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
    // Code fences.
    if ((c == QLatin1Char('`') || c == QLatin1Char('~')) && text.mid(i, 3) == QString(3, c))
        return i;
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

// A bullet list marker ("-", "+" or "*" and a space or a tab) at the start
// of `line`: its length with the blanks after it, or 0. What follows is the
// item's text, so "- ---" is an item of "---" rather than a rule.
qsizetype bulletAt(const QString& line)
{
    if (line.size() < 2 || !QStringLiteral("-+*").contains(line.at(0)) || !isBlank(line.at(1)))
        return 0;
    qsizetype end = 1;
    while (end < line.size() && isBlank(line.at(end)))
        ++end;
    return end;
}

// A heading below the note's title ("## " to "###### ") at the start of
// `line`: its length with the blanks after it, or 0.
qsizetype subheadingAt(const QString& line)
{
    qsizetype level = 0;
    while (level < line.size() && level < 7 && line.at(level) == QLatin1Char('#'))
        ++level;
    if (level < 2 || level > 6 || level >= line.size() || !isBlank(line.at(level)))
        return 0;
    qsizetype end = level;
    while (end < line.size() && isBlank(line.at(end)))
        ++end;
    return end;
}

// A summary (paragraphs, bold headings, "- " lists, as the summarizer puts
// them together; the day log's sections under "## " headings) as Markdown of
// the same shape: each line's own text is escaped as escapeBlocks does, its
// indentation dropped (it would make code of it), and a bullet list item or
// a heading below the note's title stays one. A line that would be a second
// title ("# ") is text.
QString summaryText(const QString& summary)
{
    QStringList lines = summary.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && isBlank(line.at(start)))
            ++start;
        line = line.mid(start);
        qsizetype marker = bulletAt(line);
        if (marker == 0)
            marker = subheadingAt(line);
        line = line.left(marker) + MeetingNoteMarkdown::escapeBlocks(line.mid(marker));
    }
    return lines.join(QLatin1Char('\n'));
}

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
        file ? summaryText(summary) : summary,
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

QString MeetingNoteMarkdown::renderDigestEntry(const Content& content, const QTimeZone& zone)
{
    QList<QString> lines{
        QStringLiteral("## ") + timeOfDay(content.date, zone) + QLatin1Char(' ') + MeetingNoteMarkdown::escapeTextLine(content.title),
        QString(),
    };
    const QString summary = trimmedSummary(content.summary);
    if (!summary.isEmpty()) {
        lines.append(summaryText(summary));
        lines.append(QString());
    }
    if (!content.decisions.isEmpty()) {
        lines.append(QStringLiteral("**") + pick("결정", "Decisions") + QStringLiteral("**"));
        for (const QString& decision : content.decisions)
            lines.append(QStringLiteral("- ") + MeetingNoteMarkdown::escapeBlocksLine(decision));
        lines.append(QString());
    }
    if (!content.actionItems.isEmpty()) {
        lines.append(QStringLiteral("**") + pick("액션", "Actions") + QStringLiteral("**"));
        for (const QString& item : content.actionItems)
            lines.append(QStringLiteral("- [ ] ") + MeetingNoteMarkdown::escapeBlocksLine(item));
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
