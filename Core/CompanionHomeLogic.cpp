#include "Core/CompanionHomeLogic.h"

#include "Core/TextCharacters.h"

#include <algorithm>

namespace ovik {

QString CompanionHomeLogic::truncated(const QString& text, qsizetype maxLength)
{
    if (TextCharacters::count(text) <= maxLength)
        return text;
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
    return int(std::max<qint64>(from.daysTo(to) + 1, 1));
}

QString CompanionHomeLogic::dailyKey(const QString& prefix, const QDateTime& date, const QTimeZone& calendar)
{
    const QDate day = date.toTimeZone(calendar).date();
    const int year = day.isValid() ? day.year() : 1970;
    const int month = day.isValid() ? day.month() : 1;
    const int dayOfMonth = day.isValid() ? day.day() : 1;
    return prefix + QLatin1Char('.')
           + QStringLiteral("%1-%2-%3")
                 .arg(year, 4, 10, QLatin1Char('0'))
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(dayOfMonth, 2, 10, QLatin1Char('0'));
}

} // namespace ovik
