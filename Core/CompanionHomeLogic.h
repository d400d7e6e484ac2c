#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace ovik {

// Small text and date helpers of the home window and the memory remark.
// Lengths count user-perceived characters. A "calendar" here is the time zone
// whose days are counted (the device's by default).
class CompanionHomeLogic {
public:
    CompanionHomeLogic() = delete;

    // The first candidate that is not empty after trimming, else "새 대화";
    // cut to maxLength.
    static QString conversationTitle(const std::optional<QString>& first, const std::optional<QString>& second,
                                     qsizetype maxLength);
    // A text longer than `maxLength` characters becomes its first
    // maxLength − 1 characters and "…" ("…" alone for a maximum of 1 or less).
    static QString truncated(const QString& text, qsizetype maxLength);
    // Calendar days from `first` to `second`, counting the first day as 1;
    // 1 when `first` is absent or later.
    static int daysBetween(const std::optional<QDateTime>& first, const QDateTime& second,
                           const QTimeZone& calendar = QTimeZone::systemTimeZone());
    // prefix + "." + yyyy-MM-dd of `date` in `calendar`.
    // The earliest of the creation dates of recordings, memories and chat
    // entries; none when all three are empty.
    static std::optional<QDateTime> firstDayTogether(const QList<QDateTime>& sessions, const QList<QDateTime>& facts,
                                                     const QList<QDateTime>& chatLog);
    // The stage's bilingual line about the days together and the memories.
    static QString togetherLine(int days, int memories);
    static QString dailyKey(const QString& prefix, const QDateTime& date,
                            const QTimeZone& calendar = QTimeZone::systemTimeZone());
};

} // namespace ovik
