#include "Vitals/FocusLedger.h"

#include "Vitals/DailyVitals.h"

#include "VitalsTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

// A day whose sessions last the given seconds, each with one absorbed and
// `interrupted` escalated interruptions.
DailyVitals dayWith(const QString& key, const QList<qint64>& seconds, qint64 interrupted = 0)
{
    DailyVitals day = emptyDay(key);
    QDateTime start = utc(2025, 3, 1, 9);
    for (qint64 s : seconds) {
        day.focusSessions.append(session("11111111-0000-4000-8000-000000000001", start, s, interrupted, 1));
        start = start.addSecs(7200);
    }
    return day;
}

QList<DailyVitals> history(int count)
{
    QList<DailyVitals> days;
    for (int i = 1; i <= count; ++i)
        days.append(dayWith(QString::asprintf("2025-03-%02d", i), {qint64(i) * 600}));
    return days;
}

} // namespace

TEST_F(VitalsTest, LedgerTally)
{
    // 25 min 50 s and 30 min 10 s give 55 minutes; a session that ends before
    // it starts adds no minute but still counts.
    const QList<DailyVitals> days{dayWith("2025-03-01", {25 * 60 + 50, 30 * 60 + 10}, 1),
                                  dayWith("2025-03-02", {-600}, 2), emptyDay("2025-03-03")};
    const FocusLedger ledger = FocusLedgerBuilder::build(days, 4);
    EXPECT_EQ(ledger.days, 3);
    EXPECT_EQ(ledger.solmMinutes, 55);
    EXPECT_EQ(ledger.sessionCount, 3);
    EXPECT_EQ(ledger.absorbed, 3);
    EXPECT_EQ(ledger.escalated, 4);
    EXPECT_EQ(ledger.loopsClosed, 4);
    EXPECT_EQ(ledger.bestDay, (FocusLedger::BestDay{"2025-03-01", 55}));
    EXPECT_EQ(ledger.averageSessionMinutes(), 18);  // 55 / 3
    EXPECT_DOUBLE_EQ(*ledger.absorbRate(), 3.0 / 7.0);

    EXPECT_EQ(FocusLedgerBuilder::build({}, 0), FocusLedger::empty());
    EXPECT_EQ(FocusLedgerBuilder::build({emptyDay()}, 2), (FocusLedger{1, 0, 0, 0, 0, 2, std::nullopt}));
}

TEST_F(VitalsTest, LedgerBestDay)
{
    // Equal minutes: the later day key wins, whatever the order of the records.
    EXPECT_EQ(FocusLedgerBuilder::build({dayWith("2025-03-05", {3600}), dayWith("2025-03-04", {3600})}, 0).bestDay,
              (FocusLedger::BestDay{"2025-03-05", 60}));
    // Sessions of no whole minute never make a best day.
    const FocusLedger none = FocusLedgerBuilder::build({dayWith("2025-03-05", {59, 30})}, 0);
    EXPECT_EQ(none.sessionCount, 2);
    EXPECT_FALSE(none.bestDay);
    // A key that occurs twice keeps the later record's minutes.
    EXPECT_EQ(FocusLedgerBuilder::build({dayWith("2025-03-05", {7200}), dayWith("2025-03-05", {1200}),
                                         dayWith("2025-03-06", {1800})}, 0).bestDay,
              (FocusLedger::BestDay{"2025-03-06", 30}));
}

TEST_F(VitalsTest, LedgerDerivedValues)
{
    struct Case { FocusLedger ledger; bool isEmpty; std::optional<double> rate; std::optional<qint64> average; };
    const Case cases[] = {
        {FocusLedger{7, 55, 2, 3, 1, 0, {}}, false, 0.75, 28},  // 27.5 rounds up
        {FocusLedger{7, 0, 4, 0, 0, 0, {}}, true, std::nullopt, 0},
        {FocusLedger{7, 0, 0, 0, 0, 1, {}}, false, std::nullopt, std::nullopt},
        {FocusLedger{0, 0, 0, 0, 2, 0, {}}, false, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ledger.isEmpty(), c.isEmpty);
        EXPECT_EQ(c.ledger.absorbRate(), c.rate);
        EXPECT_EQ(c.ledger.averageSessionMinutes(), c.average);
    }
    EXPECT_TRUE(FocusLedger::empty().isEmpty());
}

TEST_F(VitalsTest, LedgerTrendCutsByPosition)
{
    const FocusLedgerTrend ten = FocusLedgerBuilder::trend(history(10), 7, 5, 3);
    EXPECT_EQ(ten.current.days, 7);
    EXPECT_EQ(ten.current.solmMinutes, (4 + 5 + 6 + 7 + 8 + 9 + 10) * 10);
    EXPECT_EQ(ten.current.loopsClosed, 5);
    EXPECT_EQ(ten.previous.days, 3);
    EXPECT_EQ(ten.previous.solmMinutes, (1 + 2 + 3) * 10);
    EXPECT_EQ(ten.previous.loopsClosed, 3);
    EXPECT_EQ(ten.current.bestDay, (FocusLedger::BestDay{"2025-03-10", 100}));

    const FocusLedgerTrend five = FocusLedgerBuilder::trend(history(5), 7, 0, 0);
    EXPECT_EQ(five.current.days, 5);
    EXPECT_EQ(five.previous.days, 0);
    EXPECT_FALSE(five.hasPrevious());

    const FocusLedgerTrend fourteen = FocusLedgerBuilder::trend(history(21), 7, 0, 0);
    EXPECT_EQ(fourteen.current.bestDay->day, "2025-03-21");
    EXPECT_EQ(fourteen.previous.bestDay->day, "2025-03-14");
}

TEST_F(VitalsTest, LedgerTrendChange)
{
    const auto trendOf = [](qint64 previous, qint64 current) {
        return FocusLedgerTrend{FocusLedger{7, current, 1, 0, 0, 0, {}}, FocusLedger{7, previous, 1, 0, 0, 0, {}}};
    };
    struct Case { qint64 previous; qint64 current; std::optional<qint64> percent; bool improving; };
    const Case cases[] = {
        {40, 50, 25, true}, {0, 50, std::nullopt, true}, {3, 0, -100, false}, {3, 4, 33, true},
        {8, 9, 13, true},   // 12.5 rounds away from zero
        {8, 7, -13, false}, {60, 60, 0, false},
    };
    for (const Case& c : cases) {
        const FocusLedgerTrend t = trendOf(c.previous, c.current);
        EXPECT_EQ(t.minutesChangePercent(), c.percent) << c.previous << "→" << c.current;
        EXPECT_EQ(t.minutesChange(), c.current - c.previous);
        EXPECT_EQ(t.isImproving(), c.improving);
    }
    EXPECT_TRUE(trendOf(1, 0).hasPrevious());
    EXPECT_NE(trendOf(1, 0), trendOf(1, 2));
}
