/*
 * Stateless helpers that shorten titles, count and name calendar days, and word the line about
 * days and memories. conversationTitle() passes its choice through truncated(), and the day
 * helpers turn each instant into a date in the given zone before they count or format.
 * togetherLine() has Korean and English wordings and leaves the choice to OvikLanguageResolver.
 */
#include "Core/CompanionHomeLogic.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/TextCharacters.h"

#include <algorithm>
#include <cstdlib>

namespace ovik {

QString CompanionHomeLogic::truncated(const QString& text, qsizetype maxLength)
{
    if (TextCharacters::count(text) <= maxLength)
        return text;
    // The ellipsis takes one place of the maximum: "abcdefg" with 5 becomes "abcd…". A maximum of
    // 1 or less leaves no room for text, and going on would ask for a prefix of zero or negative
    // length.
    if (maxLength <= 1)
        return QStringLiteral("…");
    return TextCharacters::prefix(text, maxLength - 1) + QStringLiteral("…");
}

QString CompanionHomeLogic::conversationTitle(const std::optional<QString>& first,
                                              const std::optional<QString>& second, qsizetype maxLength)
{
    QString title;
    for (const auto& candidate : {first, second}) {
        if (!candidate)
            continue;
        // A candidate of spaces alone counts as absent, so " " and "Hi" give "Hi".
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty()) {
            title = trimmed;
            break;
        }
    }
    if (title.isEmpty())
        title = QStringLiteral("새 대화");
    return truncated(title, maxLength);
}

int CompanionHomeLogic::daysBetween(const std::optional<QDateTime>& first, const QDateTime& second,
                                    const QTimeZone& calendar)
{
    if (!first)
        return 1;
    const QDate from = first->toTimeZone(calendar).date();
    const QDate to = second.toTimeZone(calendar).date();
    if (!from.isValid() || !to.isValid())
        return 1;
    // Dates are subtracted, not hours: 23:50 on 3 March to 00:10 on 4 March gives 2. The same day
    // gives 1, and a later `first` is raised to 1.
    return int(std::max<qint64>(from.daysTo(to) + 1, 1));
}

QString CompanionHomeLogic::dailyKey(const QString& prefix, const QDateTime& date, const QTimeZone& calendar)
{
    const QDate day = date.toTimeZone(calendar).date();
    // An invalid date falls back to 1970-01-01, so all invalid dates share one key per prefix.
    // Zero padding keeps the form fixed: prefix "a" on 5 March 2026 gives "a.2026-03-05".
    const int year = day.isValid() ? day.year() : 1970;
    const int month = day.isValid() ? day.month() : 1;
    const int dayOfMonth = day.isValid() ? day.day() : 1;
    return prefix + QLatin1Char('.')
           + QStringLiteral("%1-%2-%3")
                 .arg(year, 4, 10, QLatin1Char('0'))
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(dayOfMonth, 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> CompanionHomeLogic::firstDayTogether(const QList<QDateTime>& sessions,
                                                          const QList<QDateTime>& facts,
                                                          const QList<QDateTime>& chatLog)
{
    std::optional<QDateTime> first;
    for (const QList<QDateTime>* list : {&sessions, &facts, &chatLog})
        for (const QDateTime& date : *list)
            if (!first || date < *first)
                first = date;
    return first;
}

QString CompanionHomeLogic::togetherLine(int days, int memories)
{
    const QString d = QString::number(days);
    const QString m = QString::number(memories);
    // Widened to 64 bits so that the sum cannot overflow; abs() is needed because a negative sum
    // has a negative remainder. The same numbers give the same line: 10 days and 4 memories make
    // 14, remainder 2, and the next day makes 15, remainder 0.
    switch (std::abs((qint64(days) + memories) % 3)) {
    case 0:
        return OvikLanguageResolver::pick(
            QStringLiteral("우리가 함께한 지 D+%1일째예요. 기억 %2개를 모았어요.").arg(d, m),
            QStringLiteral("Day D+%1 together. I've gathered %2 memories.").arg(d, m));
    case 1:
        return OvikLanguageResolver::pick(QStringLiteral("D+%1, 당신의 조각 %2개를 품고 있어요.").arg(d, m),
                                          QStringLiteral("D+%1 — I'm holding %2 pieces of you.").arg(d, m));
    default:
        return OvikLanguageResolver::pick(QStringLiteral("처음 만난 날부터 %1개의 기억이 쌓였어요.").arg(m),
                                          QStringLiteral("%1 memories have piled up since the day we met.").arg(m));
    }
}

} // namespace ovik
