#include "Intelligence/ComposioCalendar.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

// A zone whose clocks skip 09:00–10:00 on the last Sunday of March and pass
// 09:00–10:00 twice on the last Sunday of October.
QTimeZone nineOClockShifts()
{
    return QTimeZone(QByteArrayLiteral("XST-9XDT,M3.5.0/9,M10.5.0/10"));
}

QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

struct StartCase {
    const char* name;
    const char* zone;
    const char* input;     // ISO 8601 with offset
    const char* expected;  // the same instant as the result
};

class NormalizedStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(NormalizedStart, MovesOnlyABareDateToNine)
{
    const StartCase& c = GetParam();
    const QTimeZone zone = QByteArray(c.zone) == "rules" ? nineOClockShifts() : QTimeZone(QByteArray(c.zone));
    ASSERT_TRUE(zone.isValid());
    const QDateTime result = ComposioCalendar::normalizedStart(at(c.input), zone);
    EXPECT_EQ(result, at(c.expected)) << result.toString(Qt::ISODate).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizedStart,
    ::testing::Values(
        StartCase{"midnight", "Asia/Seoul", "2025-03-04T00:00:00+09:00", "2025-03-04T09:00:00+09:00"},
        StartCase{"thirtySeconds", "Asia/Seoul", "2025-03-04T00:00:30+09:00", "2025-03-04T00:00:30+09:00"},
        StartCase{"halfPast", "Asia/Seoul", "2025-03-04T00:30:00+09:00", "2025-03-04T00:30:00+09:00"},
        StartCase{"morning", "Asia/Seoul", "2025-03-04T10:20:00+09:00", "2025-03-04T10:20:00+09:00"},
        StartCase{"midnightElsewhereIsNotLocal", "Asia/Seoul", "2025-03-04T00:00:00Z", "2025-03-04T00:00:00Z"},
        StartCase{"summerTime", "Europe/Berlin", "2025-07-01T00:00:00+02:00", "2025-07-01T09:00:00+02:00"},
        StartCase{"dayClocksChange", "Europe/Berlin", "2025-03-30T00:00:00+01:00", "2025-03-30T09:00:00+02:00"},
        StartCase{"nineSkipped", "rules", "2025-03-30T00:00:00+09:00", "2025-03-30T10:00:00+10:00"},
        StartCase{"nineTwice", "rules", "2025-10-26T00:00:00+10:00", "2025-10-26T09:00:00+10:00"},
        StartCase{"ordinaryDay", "rules", "2025-06-01T00:00:00+10:00", "2025-06-01T09:00:00+10:00"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(NormalizedStartSpec, KeepsTheTimeSpecOfTheInput)
{
    const QTimeZone seoul(QByteArrayLiteral("Asia/Seoul"));
    const QDateTime utcMidnightInSeoul = at("2025-03-03T15:00:00Z").toUTC();
    const QDateTime result = ComposioCalendar::normalizedStart(utcMidnightInSeoul, seoul);
    EXPECT_EQ(result.timeSpec(), Qt::UTC);
    EXPECT_EQ(result, at("2025-03-04T00:00:00Z"));
    EXPECT_FALSE(ComposioCalendar::normalizedStart(QDateTime(), seoul).isValid());
}

} // namespace
