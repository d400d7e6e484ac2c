#include "Vitals/VitalsFormat.h"

#include "VitalsTestSupport.h"

using namespace ovik;
using namespace ovik::test;

TEST_F(VitalsTest, DayKeyInFixedZones)
{
    const QTimeZone newYork("America/New_York");
    const QTimeZone seoul("Asia/Seoul");
    ASSERT_TRUE(newYork.isValid());
    struct Case { QDateTime date; QTimeZone zone; const char* key; };
    const Case cases[] = {
        {utc(2025, 3, 9, 12), QTimeZone::utc(), "2025-03-09"},
        {utc(2025, 3, 9, 0, 30), QTimeZone::utc(), "2025-03-09"},
        {utc(2025, 3, 9, 0, 30), newYork, "2025-03-08"},            // west of UTC: still the day before
        {utc(2025, 3, 9, 0, 30), QTimeZone(-3 * 3600), "2025-03-08"},
        {utc(2025, 3, 8, 15, 30), seoul, "2025-03-09"},
        {utc(2025, 3, 9, 7, 30), newYork, "2025-03-09"},            // the night the clocks moved on
        {utc(987, 6, 5, 12), QTimeZone::utc(), "0987-06-05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VitalsFormat::dayKey(c.date, c.zone), c.key) << c.date.toString(Qt::ISODate).toStdString();
}

TEST_F(VitalsTest, DateFromDayKey)
{
    const QTimeZone newYork("America/New_York");
    const QTimeZone west(-5 * 3600);
    struct Case { const char* key; std::optional<QDateTime> utcStart; };
    const Case cases[] = {
        {"2025-03-09", utc(2025, 3, 9, 5)},
        {"2025--03-09", utc(2025, 3, 9, 5)},
        {"-2025-03-09-", utc(2025, 3, 9, 5)},
        {"2025-xx-03-09", utc(2025, 3, 9, 5)},
        {"2025-3-9", utc(2025, 3, 9, 5)},
        {"2025-03", std::nullopt},
        {"2025-03-09-1", std::nullopt},
        {"", std::nullopt},
        {"2025- 3-09", std::nullopt},   // a padded piece is not a number
        {"2025-13-01", utc(2026, 1, 1, 5)},  // rolls over as a lenient calendar does
        {"2025-04-31", utc(2025, 5, 1, 5)},
        {"2025-99999999999999999999-01", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto date = VitalsFormat::date(QString::fromLatin1(c.key), west);
        EXPECT_EQ(date, c.utcStart) << c.key;
    }
    EXPECT_EQ(VitalsFormat::date("2025-03-09", QTimeZone::utc()), utc(2025, 3, 9));
    // Midnight in the zone, whatever its offset that day.
    EXPECT_EQ(VitalsFormat::date("2025-03-09", newYork), utc(2025, 3, 9, 5));
    EXPECT_EQ(VitalsFormat::date("2025-03-10", newYork), utc(2025, 3, 10, 4));
}

TEST_F(VitalsTest, MinutesTextInBothLanguages)
{
    struct Case { qint64 minutes; const char* korean; const char* english; };
    const Case cases[] = {
        {0, "—", "—"},          {-5, "—", "—"},        {1, "1분", "1m"},
        {45, "45분", "45m"},     {59, "59분", "59m"},    {60, "1시간", "1h"},
        {61, "1시간 1분", "1h 1m"}, {90, "1시간 30분", "1h 30m"}, {1440, "24시간", "24h"},
        {12345, "205시간 45분", "205h 45m"},
    };
    for (const Case& c : cases) {
        const auto [ko, en] = both([&] { return VitalsFormat::minutesText(c.minutes); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean)) << c.minutes;
        EXPECT_EQ(en, QString::fromUtf8(c.english)) << c.minutes;
    }
}
