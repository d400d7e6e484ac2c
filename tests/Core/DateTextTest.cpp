// Dates and times in each interface language's own order.
#include "Core/DateText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>

using namespace ovik;

namespace {

// Each row runs one formatter twice, with true for Korean and false for English, so both languages
// are checked against the same date or time.
TEST(DateText, EachFormInBothLanguages)
{
    const QDate thursday(2026, 12, 17);
    const QDate monday(2027, 1, 4);
    const QDate sunday(2026, 3, 1);
    struct Case {
        const char* name;
        // The formatters take different argument types, so each is wrapped in a function that
        // leaves just the language flag open.
        std::function<QString(bool)> format;
        const char* korean;
        const char* english;
    };
    // Korean puts the weekday last in brackets and English puts it first. Hours use the
    // twelve-hour clock: 0:05 becomes 12:05 AM, 12:00 becomes 12:00 PM and 15:04 becomes 3:04 PM.
    // Minutes keep two digits, and seconds are dropped without rounding, so 21:09:59 shows 9:09.
    // An invalid date or time gives an empty text.
    const Case cases[] = {
        {"shortDay", [&](bool k) { return DateText::shortDay(thursday, k); }, "12월 17일", "Dec 17"},
        {"shortDayWithYear", [&](bool k) { return DateText::shortDayWithYear(monday, k); }, "2027년 1월 4일",
         "Jan 4, 2027"},
        {"day", [&](bool k) { return DateText::day(thursday, k); }, "12월 17일 (목)", "Thu, Dec 17"},
        {"day, Monday", [&](bool k) { return DateText::day(monday, k); }, "1월 4일 (월)", "Mon, Jan 4"},
        {"day, Sunday", [&](bool k) { return DateText::day(sunday, k); }, "3월 1일 (일)", "Sun, Mar 1"},
        {"dayWithYear", [&](bool k) { return DateText::dayWithYear(thursday, k); }, "2026년 12월 17일 (목)",
         "Thu, Dec 17, 2026"},
        {"morning", [&](bool k) { return DateText::time(QTime(11, 27), k); }, "오전 11:27", "11:27 AM"},
        {"midnight", [&](bool k) { return DateText::time(QTime(0, 5), k); }, "오전 12:05", "12:05 AM"},
        {"noon", [&](bool k) { return DateText::time(QTime(12, 0), k); }, "오후 12:00", "12:00 PM"},
        {"evening", [&](bool k) { return DateText::time(QTime(21, 9, 59), k); }, "오후 9:09", "9:09 PM"},
        {"shortDayTime",
         [&](bool k) { return DateText::shortDayTime(QDateTime(thursday, QTime(15, 4)), k); },
         "12월 17일 오후 3:04", "Dec 17, 3:04 PM"},
        {"invalid date", [&](bool k) { return DateText::day(QDate(), k); }, "", ""},
        {"invalid time", [&](bool k) { return DateText::time(QTime(), k); }, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format(true), QString::fromUtf8(c.korean)) << c.name;
        EXPECT_EQ(c.format(false), QString::fromUtf8(c.english)) << c.name;
    }
}

// Dates of this year leave the year out; any other year shows it, in the
// same order as the language's other forms.
TEST(DateText, CompactFormsShowTheYearOnlyOutsideThisYear)
{
    // Today is passed in rather than read from the system, so the expected years do not depend on
    // when the test runs.
    const QDate today(2026, 12, 18);
    struct Case {
        QDateTime when;
        const char* koreanDay;
        const char* englishDay;
        const char* koreanDayTime;
        const char* englishDayTime;
    };
    // The calendar year decides, not the distance. January 1, 2026 is almost a year before today
    // and shows no year, while January 4, 2027 is 17 days ahead and shows it. In English a comma
    // also separates the year from the time.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 17), QTime(23, 20)), "12월 17일", "Dec 17", "12월 17일 오후 11:20", "Dec 17, 11:20 PM"},
        {QDateTime(QDate(2026, 1, 1), QTime(9, 0)), "1월 1일", "Jan 1", "1월 1일 오전 9:00", "Jan 1, 9:00 AM"},
        {QDateTime(QDate(2027, 1, 4), QTime(0, 5)), "2027년 1월 4일", "Jan 4, 2027", "2027년 1월 4일 오전 12:05",
         "Jan 4, 2027, 12:05 AM"},
        {QDateTime(QDate(2025, 9, 21), QTime(14, 5)), "2025년 9월 21일", "Sep 21, 2025", "2025년 9월 21일 오후 2:05",
         "Sep 21, 2025, 2:05 PM"},
    };
    for (const Case& c : cases) {
        // The trace adds the date to any failure message, since the four checks below look alike
        // for every row.
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateText::compactDay(c.when.date(), today, true), QString::fromUtf8(c.koreanDay));
        EXPECT_EQ(DateText::compactDay(c.when.date(), today, false), QString::fromUtf8(c.englishDay));
        EXPECT_EQ(DateText::compactDayTime(c.when, today, true), QString::fromUtf8(c.koreanDayTime));
        EXPECT_EQ(DateText::compactDayTime(c.when, today, false), QString::fromUtf8(c.englishDayTime));
    }
    EXPECT_EQ(DateText::compactDay(QDate(), today, true), QString());
    EXPECT_EQ(DateText::compactDayTime(QDateTime(), today, false), QString());
}

TEST(DateText, DateTimesAreShownInLocalTime)
{
    // The expected texts are written in the machine's own zone. With Seoul time, 23:30 becomes
    // 14:30 in UTC, and the formatter has to convert it back before it reads the date or the hour.
    const QDateTime local(QDate(2026, 12, 31), QTime(23, 30));
    const QDateTime utc = local.toUTC();
    EXPECT_EQ(DateText::shortDayTime(utc, true), QString::fromUtf8("12월 31일 오후 11:30"));
    EXPECT_EQ(DateText::shortDayTime(utc, false), QStringLiteral("Dec 31, 11:30 PM"));
}

} // namespace
