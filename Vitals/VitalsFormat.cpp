/*
 * Turns instants into day keys and back, and words durations and clock hours. dayKey() cuts an
 * instant to its calendar day and date() returns the start of that day, so a round trip in one
 * time zone keeps the day but loses the time. No state is kept between calls.
 */
#include "Vitals/VitalsFormat.h"

#include "Core/OvikLanguageResolver.h"

#include <QStringList>
#include <QTimeZone>

#include <cstdlib>

namespace ovik {

QString VitalsFormat::dayKey(const QDateTime& date, const QTimeZone& calendar)
{
    const QDate local = date.toTimeZone(calendar).date();
    if (!local.isValid())
        return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", local.year(), local.month(), local.day());
}

std::optional<QDateTime> VitalsFormat::date(const QString& fromDayKey, const QTimeZone& calendar)
{
    QList<qint64> numbers;
    // The hyphen is the separator, so a minus sign can't reach a number: "-2024-01-05" reads as
    // year 2024.
    for (const QString& piece : fromDayKey.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        // Plain decimal digits with an optional sign; nothing else reads.
        bool ok = false;
        // toLongLong() skips surrounding spaces, so they are refused here. front() and back() need
        // the non-empty pieces that SkipEmptyParts leaves.
        const bool plain = !piece.front().isSpace() && !piece.back().isSpace();
        const qint64 value = piece.toLongLong(&ok, 10);
        if (ok && plain)
            numbers.append(value);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const qint64 year = numbers[0];
    const qint64 month = numbers[1];
    const qint64 day = numbers[2];
    constexpr qint64 limit = 1000000;  // far beyond any real day key
    if (std::abs(year) > limit || std::abs(month) > limit * 12 || std::abs(day) > limit * 366)
        return std::nullopt;
    // Counting on from 1 January does the rolling over: "2024-04-00" goes to 1 April, then back a
    // day to 31 March. QDate has no year 0, so dayKey()'s "0000-00-00" gives nothing.
    const QDate start = QDate(int(year), 1, 1).addMonths(int(month - 1)).addDays(day - 1);
    if (!start.isValid())
        return std::nullopt;
    const QDateTime result = start.startOfDay(calendar);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString VitalsFormat::minutesText(qint64 minutes)
{
    if (minutes < 1)
        return QString::fromUtf8("—");
    const QString m = QString::number(minutes);
    if (minutes < 60)
        return OvikLanguageResolver::pick(m + QString::fromUtf8("분"), m + QStringLiteral("m"));
    const QString h = QString::number(minutes / 60);
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return OvikLanguageResolver::pick(h + QString::fromUtf8("시간"), h + QStringLiteral("h"));
    const QString r = QString::number(rest);
    return OvikLanguageResolver::pick(h + QString::fromUtf8("시간 ") + r + QString::fromUtf8("분"),
                                      h + QStringLiteral("h ") + r + QStringLiteral("m"));
}

QString VitalsFormat::hourWindowText(qint64 hour)
{
    // Taken on the clock's 24 hours: a relayed day may hold any number.
    const qint64 start = (hour % 24 + 24) % 24;
    // Hour -1 has become 23 by now and prints as "23:00–00:00"; the second modulo wraps the
    // closing hour.
    return QString::asprintf("%02lld:00", static_cast<long long>(start)) + QChar(0x2013)
        + QString::asprintf("%02lld:00", static_cast<long long>((start + 1) % 24));
}

} // namespace ovik
