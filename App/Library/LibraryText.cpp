/*
 * Turns times, counts and dates into short display text, trims strings, gives names a colour, and
 * reads and writes the JSON lists of action items and decisions. Wording that depends on the
 * language goes through pick, which asks the resolver at each call, so a text built earlier does
 * not follow a later language change. Both decoders start in parseArray and accept a list whole or
 * not at all. Odd numbers such as NaN are caught before they are converted to integers.
 */
#include "App/Library/LibraryText.h"

#include "Core/DateText.h"
#include "Core/OvikLanguageResolver.h"

#include <QJsonArray>
#include <QLocale>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ovik::LibraryText {

namespace {

bool isLineBreak(char32_t u)
{
    // The range covers line feed, vertical tab, form feed and carriage return; the others are next
    // line and the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSpace(QChar c)
{
    // The category includes the no-break space and the ideographic space but no line breaks, so
    // trimmedSpaces stops at a newline that trimmed would remove.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

template <typename Drop>
QString trim(const QString& text, Drop drop)
{
    // Text made only of dropped characters moves `begin` up to `end`; the second loop then does
    // nothing and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text.at(begin)))
        ++begin;
    while (end > begin && drop(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Qt's JSON reader drops a U+FEFF at the start of a text written without
// escapes but keeps it in a text with escapes, so a list read, written back
// and read again would lose it. Written as an escape inside the texts, the
// character is kept wherever it stands; the text's value is the same.
QByteArray escapingByteOrderMarks(const QByteArray& json)
{
    static const QByteArrayView mark("\xEF\xBB\xBF");
    if (!json.contains(mark))
        return json;
    QByteArray escaped;
    escaped.reserve(json.size() + 16);
    bool inText = false;
    bool afterBackslash = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        // A mark outside a text is copied as it is. After a backslash it is left alone too,
        // because the added backslash would pair with that one and change the meaning.
        if (inText && !afterBackslash && QByteArrayView(json).sliced(i).startsWith(mark)) {
            escaped += "\\ufeff";
            // The mark is three bytes: two are skipped here and the third by the loop's own ++i.
            i += mark.size() - 1;
            continue;
        }
        const char c = json.at(i);
        escaped += c;
        if (afterBackslash)
            afterBackslash = false;
        else if (inText && c == '\\')
            afterBackslash = true;
        else if (c == '"')
            inText = !inText;
    }
    return escaped;
}

std::optional<QJsonArray> parseArray(const std::optional<QByteArray>& json)
{
    if (!json)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(escapingByteOrderMarks(*json), &error);
    // Missing, malformed and non-array input all give none, whereas "[]" gives an empty array;
    // callers can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

} // namespace

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

QString trimmed(const QString& text)
{
    return trim(text, [](QChar c) { return isSpace(c) || isLineBreak(c.unicode()); });
}

QString trimmedSpaces(const QString& text)
{
    return trim(text, isSpace);
}

QString minutesSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Rounded down, so 59.9 shows as 0:59. Minutes are not split into hours: 3725 seconds give
    // 62:05.
    const qint64 whole = qint64(std::floor(seconds));
    return QString::number(whole / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString monthDay(const QDateTime& date)
{
    // Converted to local time before the day is taken: 23:30 UTC on the 20th is already the 21st
    // at UTC+9.
    return DateText::compactDay(date.toLocalTime().date());
}

QString abbreviatedDate(const QDateTime& date)
{
    return DateText::shortDayWithYear(date.toLocalTime().date());
}

QString monthDayTime(const QDateTime& date)
{
    return DateText::compactDayTime(date);
}

int roundedMinutesAtLeastOne(double seconds)
{
    const double minutes = std::round(seconds / 60.0);  // halves away from zero
    // 89 seconds give 1 and 90 give 2. Anything that rounds to 0 becomes 1, and so do NaN and
    // infinity.
    if (!std::isfinite(minutes) || minutes < 1)
        return 1;
    // Capped before the cast, since converting a double beyond the range of int is undefined.
    return minutes > 1e9 ? 1000000000 : int(minutes);
}

QString groupedCount(qint64 count)
{
    // The interface language's own grouping ("1,667").
    const QLocale locale(OvikLanguageResolver::isKorean() ? QLocale::Korean : QLocale::English);
    return locale.toString(count);
}

QString audioAmount(double seconds)
{
    // Nothing measurable gives an empty text rather than "0 s".
    if (!std::isfinite(seconds) || !(seconds > 0))
        return QString();
    // Rounded before the comparison so that 59.6 seconds read "1 min" and not "60 s". At the low
    // end, 0.3 rounds to 0 and is raised to "1 s".
    const double whole = std::round(seconds);
    if (whole < 60)
        return groupedCount(std::max(1, int(whole))) + pick("초", " s");
    // Uses the unrounded seconds: 89.6 gives 1 min, where the rounded 90 would give 2.
    return groupedCount(roundedMinutesAtLeastOne(seconds)) + pick("분", " min");
}

std::optional<QList<MeetingNotes::ActionItem>> decodeActionItems(const std::optional<QByteArray>& json)
{
    const std::optional<QJsonArray> array = parseArray(json);
    if (!array)
        return std::nullopt;
    QList<MeetingNotes::ActionItem> items;
    items.reserve(array->size());
    for (const QJsonValue& value : *array) {
        std::optional<MeetingNotes::ActionItem> item =
            value.isObject() ? MeetingNotes::ActionItem::fromJson(value.toObject()) : std::nullopt;
        // One unreadable entry rejects the whole list, so a caller never takes a shortened list
        // for the full one.
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

QByteArray encodeActionItems(const QList<MeetingNotes::ActionItem>& items)
{
    QJsonArray array;
    for (const MeetingNotes::ActionItem& item : items)
        array.append(item.toJson());
    // An empty list becomes "[]", which decodeActionItems reads back as an empty list, not as
    // none.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<QString>> decodeDecisions(const std::optional<QByteArray>& json)
{
    const std::optional<QJsonArray> array = parseArray(json);
    if (!array)
        return std::nullopt;
    QList<QString> decisions;
    for (const QJsonValue& value : *array) {
        // Numbers, nulls and objects are not converted: ["a", 1] gives none.
        if (!value.isString())
            return std::nullopt;
        decisions.append(value.toString());
    }
    return decisions;
}

int namePaletteIndex(const QString& name)
{
    qint64 sum = 0;
    // Sums whole code points, so a surrogate pair counts once. "Al" is 65 + 108 = 173, and 173 % 8
    // = 5. Order does not matter, so names with the same letters share an index; an empty name
    // gets 0.
    for (const char32_t scalar : QStringView(name).toUcs4())
        sum += scalar;
    return int(std::llabs(sum) % 8);
}

QString speakerColorHex(const QString& name)
{
    // The length must match the modulus in namePaletteIndex, whose result is used unchecked.
    // Reordering the entries changes the colours names already have.
    static const char* const hexes[8] = {"#7C3AED", "#2563EB", "#059669", "#D97706",
                                         "#DC2626", "#0891B2", "#9333EA", "#16A34A"};
    return QString::fromLatin1(hexes[namePaletteIndex(name)]);
}

} // namespace ovik::LibraryText
