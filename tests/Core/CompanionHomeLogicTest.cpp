/*
 * Checks the small text and date helpers behind the companion home: shortening, choosing a
 * conversation title, counting days and building a key per day. The helpers take all their input
 * as arguments, including the current time and the time zone, so the tests need no clock and can
 * run in any order. Titles pass through the same shortening limit that the first test exercises.
 */
#include "Core/CompanionHomeLogic.h"

#include <gtest/gtest.h>

using namespace ovik;

TEST(CompanionHomeLogic, Truncated)
{
    struct Case {
        QString text;
        int max;
        QString result;
    };
    // A flag is two code points and four UTF-16 units but one visible character, and the accented
    // letter is a base plus a combining mark. Counting units would cut them apart.
    const QString flag = QString::fromUtf8("🇰🇷");
    const QString accented = QString::fromUtf8("e\u0301");
    // The ellipsis counts towards the limit: "abcdef" with 4 keeps three letters and adds it. A
    // non-empty text keeps the ellipsis even at limit 0.
    const Case cases[] = {
        {"abcdef", 4, "abc…"}, {"abc", 3, "abc"}, {"abc", 1, "…"}, {"abc", 0, "…"}, {"", 0, ""},
        {flag + flag + flag, 2, flag + "…"}, {flag + flag, 2, flag + flag},
        {accented + accented + "x", 2, accented + "…"},
        {QString::fromUtf8("회의록 정리"), 4, QString::fromUtf8("회의록…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompanionHomeLogic::truncated(c.text, c.max), c.result) << c.text.toStdString() << " " << c.max;
}

TEST(CompanionHomeLogic, ConversationTitle)
{
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(QStringLiteral("   "), std::nullopt, 28), QString::fromUtf8("새 대화"));
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(std::nullopt, std::nullopt, 28), QString::fromUtf8("새 대화"));
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(QStringLiteral("  Hello \n"), QStringLiteral("x"), 28), "Hello");
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(std::nullopt, QStringLiteral("abc"), 28), "abc");
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(QStringLiteral(" "), QStringLiteral("abc"), 28), "abc");
    const QString thirty = QString(30, 'a');
    // Thirty letters exceed 28, so 27 remain plus the ellipsis.
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(thirty, std::nullopt, 28), QString(27, 'a') + "…");
    // The default title is shortened like any other.
    EXPECT_EQ(CompanionHomeLogic::conversationTitle(std::nullopt, std::nullopt, 2), QString::fromUtf8("새…"));
}

TEST(CompanionHomeLogic, DaysBetween)
{
    const QTimeZone seoul("Asia/Seoul");
    auto at = [&](int y, int m, int d, int h, int mi) { return QDateTime(QDate(y, m, d), QTime(h, mi), seoul); };
    // The count includes the first day, so a missing start and a start on the same day both give
    // 1.
    EXPECT_EQ(CompanionHomeLogic::daysBetween(std::nullopt, at(2025, 3, 7, 9, 0), seoul), 1);
    EXPECT_EQ(CompanionHomeLogic::daysBetween(at(2025, 3, 7, 0, 5), at(2025, 3, 7, 23, 50), seoul), 1);
    EXPECT_EQ(CompanionHomeLogic::daysBetween(at(2025, 3, 6, 23, 59), at(2025, 3, 7, 0, 1), seoul), 2);
    // A start after the end does not go below 1.
    EXPECT_EQ(CompanionHomeLogic::daysBetween(at(2025, 3, 9, 12, 0), at(2025, 3, 7, 12, 0), seoul), 1);
    // January 1 to March 1 is 59 days in 2025, and counting the first day makes 60.
    EXPECT_EQ(CompanionHomeLogic::daysBetween(at(2025, 1, 1, 12, 0), at(2025, 3, 1, 12, 0), seoul), 60);
    // Days are counted in the given calendar: 23:59 and 00:01 in Seoul are
    // the same UTC day but two Seoul days.
    EXPECT_EQ(CompanionHomeLogic::daysBetween(at(2025, 3, 6, 23, 59), at(2025, 3, 7, 0, 1), QTimeZone::utc()), 1);
}

TEST(CompanionHomeLogic, DailyKey)
{
    const QTimeZone seoul("Asia/Seoul");
    EXPECT_EQ(CompanionHomeLogic::dailyKey("ovik.memoryRemark", QDateTime(QDate(2025, 3, 7), QTime(8, 0), seoul), seoul),
              "ovik.memoryRemark.2025-03-07");
    // 08:00 in Seoul is 23:00 UTC on the day before, so the key carries March 6.
    EXPECT_EQ(CompanionHomeLogic::dailyKey("k", QDateTime(QDate(2025, 3, 7), QTime(8, 0), seoul), QTimeZone::utc()),
              "k.2025-03-06");
}
