/*
 * Words a moment or a duration in Korean or English by dividing seconds by tables of units that
 * run from largest to smallest. `relativeTimeText` stops at the first unit that fits, while
 * `relativeDurationText` carries the remainder down the table and keeps up to two parts. Both
 * depend on the tables' order and on their last entry being the second, which also words a zero.
 */
#include "Core/RelativeTime.h"

#include "Core/OvikLanguageResolver.h"

#include <QStringList>

namespace ovik {

namespace {

struct Unit {
    qint64 seconds;
    const char* english;  // singular; the plural adds "s"
    const char* korean;
};

// Largest first.
constexpr Unit kUnits[] = {
    {365 * 86400, "year", "년"}, {30 * 86400, "month", "개월"}, {7 * 86400, "week", "주"},
    {86400, "day", "일"},        {3600, "hour", "시간"},        {60, "minute", "분"},
    {1, "second", "초"},
};

struct ShortUnit {
    qint64 seconds;
    const char* english;  // the same for one and many, except "day"
    const char* korean;
};

constexpr ShortUnit kShortUnits[] = {
    {86400, "day", "일"}, {3600, "hr", "시간"}, {60, "min", "분"}, {1, "sec", "초"},
};

QString shortPart(qint64 count, const ShortUnit& unit, bool korean)
{
    if (korean)
        return QString::number(count) + QString::fromUtf8(unit.korean);
    QString name = QString::fromLatin1(unit.english);
    // Day is the one short unit with an English plural, recognised here by its length: "2 days"
    // but "2 hr".
    if (unit.seconds == 86400 && count != 1)
        name += QLatin1Char('s');
    return QString::number(count) + QLatin1Char(' ') + name;
}

} // namespace

QString relativeTimeText(const QDateTime& date, const QDateTime& reference)
{
    const qint64 delta = date.secsTo(reference);  // positive: in the past
    const bool past = delta >= 0;
    const qint64 magnitude = past ? delta : -delta;
    // Starting from seconds covers a difference of 0, which no unit in the loop fits. An invalid
    // date also ends here, as `secsTo` then returns 0.
    const Unit* unit = &kUnits[std::size(kUnits) - 1];
    for (const Unit& candidate : kUnits) {
        if (magnitude >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    // The remainder is dropped: 13 days (1123200 s) fit a week but not a month, and give 1 week.
    const qint64 count = magnitude / unit->seconds;
    const QString korean = QString::number(count) + QString::fromUtf8(unit->korean)
                           + (past ? QStringLiteral(" 전") : QStringLiteral(" 후"));
    QString englishUnit = QString::fromLatin1(unit->english);
    if (count != 1)
        englishUnit += QLatin1Char('s');
    const QString amount = QString::number(count) + QLatin1Char(' ') + englishUnit;
    const QString english = past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    return OvikLanguageResolver::pick(korean, english);
}

QString relativeDurationText(qint64 seconds)
{
    const bool korean = OvikLanguageResolver::isKorean();
    qint64 left = seconds < 0 ? 0 : seconds;
    QStringList parts;
    for (const ShortUnit& unit : kShortUnits) {
        const qint64 count = left / unit.seconds;
        left -= count * unit.seconds;
        // Units with a zero count are skipped without using up a part, so the two parts need not
        // be neighbours: 3605 s give "1 hr, 5 sec". For 3725 s the parts are 1 hr and 2 min, and
        // the last 5 s are dropped.
        if (count > 0 && parts.size() < 2)
            parts.append(shortPart(count, unit, korean));
    }
    if (parts.isEmpty())
        parts.append(shortPart(0, kShortUnits[std::size(kShortUnits) - 1], korean));
    return parts.join(korean ? QStringLiteral(" ") : QStringLiteral(", "));
}

} // namespace ovik
