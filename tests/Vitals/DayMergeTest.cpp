#include "Vitals/DailyVitals.h"

#include "VitalsTestSupport.h"

#include <cmath>
#include <limits>

using namespace ovik;
using namespace ovik::test;

namespace {

VitalsMetrics metricsWith(int count)
{
    VitalsMetrics m;
    const QList<std::function<void(VitalsMetrics&)>> fills{
        [](VitalsMetrics& x) { x.restingHeartRate = 58; },     [](VitalsMetrics& x) { x.walkingHeartRateAverage = 95; },
        [](VitalsMetrics& x) { x.respiratoryRate = 14; },      [](VitalsMetrics& x) { x.activeEnergyKcal = 400; },
        [](VitalsMetrics& x) { x.basalEnergyKcal = 1600; },    [](VitalsMetrics& x) { x.steps = 8000; },
        [](VitalsMetrics& x) { x.exerciseMinutes = 30; },      [](VitalsMetrics& x) { x.standHours = 9; },
    };
    for (int i = 0; i < count; ++i)
        fills[i](m);
    return m;
}

MealEntry meal(const char* id, const QDateTime& at, double calories, bool written, const char* label = "meal")
{
    return MealEntry{uuid(id), at, label, calories, {}, {}, {}, {}, written, "chat"};
}

const char* const mealA = "AAAAAAAA-0000-4000-8000-000000000001";
const char* const mealB = "BBBBBBBB-0000-4000-8000-000000000002";
const char* const sessionA = "11111111-0000-4000-8000-000000000001";
const char* const sessionB = "22222222-0000-4000-8000-000000000002";

} // namespace

TEST_F(VitalsTest, RicherMetricsWinWholeAndTheirScoresWhereverPresent)
{
    DailyVitals stored = emptyDay();
    stored.metrics = metricsWith(5);
    stored.metrics.proteinGrams = 80;  // not counted, and not carried over
    stored.scores = VitalsScores{60, 40, 70, {}, {"stored reason"}};
    stored.updatedAt = utc(2025, 3, 9, 20);
    DailyVitals incoming = emptyDay();
    incoming.metrics = metricsWith(7);
    incoming.scores = VitalsScores{75, {}, {}, 66, {}};
    incoming.device = "iphone";
    incoming.updatedAt = utc(2025, 3, 9, 10);

    const DailyVitals merged = stored.merged(incoming);
    EXPECT_EQ(merged.metrics, incoming.metrics);
    EXPECT_EQ(merged.scores, (VitalsScores{75, 40, 70, 66, {"stored reason"}}));
    // The later copy names the writer and the time.
    EXPECT_EQ(merged.updatedAt, stored.updatedAt);
    EXPECT_EQ(merged.device, "mac");
}

TEST_F(VitalsTest, EqualCountsFavourTheNewerCopyAndTheStoredOneOnATie)
{
    DailyVitals stored = emptyDay();
    stored.metrics = metricsWith(3);
    stored.scores.readiness = 50;
    DailyVitals incoming = emptyDay();
    incoming.metrics = metricsWith(3);
    incoming.metrics.restingHeartRate = 61;
    incoming.scores.readiness = 80;
    incoming.device = "iphone";

    DailyVitals merged = stored.merged(incoming);  // equal updatedAt
    EXPECT_EQ(merged.metrics, stored.metrics);
    EXPECT_EQ(merged.scores.readiness, 50);
    EXPECT_EQ(merged.device, "mac");

    incoming.updatedAt = stored.updatedAt.addSecs(1);
    merged = stored.merged(incoming);
    EXPECT_EQ(merged.metrics, incoming.metrics);
    EXPECT_EQ(merged.scores.readiness, 80);
    EXPECT_EQ(merged.device, "iphone");
    EXPECT_EQ(merged.updatedAt, incoming.updatedAt);
}

TEST_F(VitalsTest, MealClashes)
{
    struct Case { bool storedWritten; bool incomingWritten; const char* winner; };
    for (const Case& c : {Case{false, true, "incoming"}, {false, false, "stored"}, {true, false, "stored"},
                          {true, true, "stored"}}) {
        DailyVitals stored = emptyDay();
        stored.meals = {meal(mealA, utc(2025, 3, 9, 12), 500, c.storedWritten, "stored")};
        DailyVitals incoming = emptyDay();
        incoming.meals = {meal(mealA, utc(2025, 3, 9, 12), 520, c.incomingWritten, "incoming"),
                          meal(mealB, utc(2025, 3, 9, 7), 300, false, "breakfast")};
        const DailyVitals merged = stored.merged(incoming);
        ASSERT_EQ(merged.meals.size(), 2);
        EXPECT_EQ(merged.meals[0].label, "breakfast");  // sorted by time
        EXPECT_EQ(merged.meals[1].label, c.winner) << c.storedWritten << c.incomingWritten;
    }
}

TEST_F(VitalsTest, SessionsAndMeasuresTakeTheIncomingCopyOnAClash)
{
    DailyVitals stored = emptyDay();
    stored.focusSessions = {session(sessionA, utc(2025, 3, 9, 14), 1800), session(sessionB, utc(2025, 3, 9, 9), 600)};
    stored.deepMeasures = {{utc(2025, 3, 9, 10), 60, 65, 60, 70, {}, {}, 50}};
    DailyVitals incoming = emptyDay();
    incoming.focusSessions = {session(sessionA, utc(2025, 3, 9, 14), 3600, 2)};
    incoming.deepMeasures = {{utc(2025, 3, 9, 10), 90, 62, 58, 68, 40, {}, 72}, {utc(2025, 3, 9, 8), 60, 70, 66, 75, {}, {}, 30}};

    const DailyVitals merged = stored.merged(incoming);
    ASSERT_EQ(merged.focusSessions.size(), 2);
    EXPECT_EQ(merged.focusSessions[0].id, uuid(sessionB));
    EXPECT_EQ(merged.focusSessions[1], incoming.focusSessions[0]);
    ASSERT_EQ(merged.deepMeasures.size(), 2);
    EXPECT_EQ(merged.deepMeasures[0].focusDepth, 30);
    EXPECT_EQ(merged.deepMeasures[1].focusDepth, 72);
}

TEST_F(VitalsTest, FocusMapOfTheCopyThatObservedMore)
{
    DailyVitals stored = emptyDay();
    stored.focusWindows = {{14, 0.5, 100}, {9, 1, 200}};
    DailyVitals incoming = emptyDay();
    incoming.focusWindows = {{10, 1, 150}, {11, 0.8, 150}};

    DailyVitals merged = stored.merged(incoming);  // 300 against 300
    EXPECT_EQ(merged.focusWindows, (QList<FocusWindow>{{9, 1, 200}, {14, 0.5, 100}}));
    incoming.focusWindows.append({12, 0.1, 1});
    merged = stored.merged(incoming);
    EXPECT_EQ(merged.focusWindows, incoming.focusWindows);
}

TEST_F(VitalsTest, MergingACopyWithItselfOnlyResorts)
{
    DailyVitals day = emptyDay();
    day.metrics = metricsWith(4);
    day.meals = {meal(mealB, utc(2025, 3, 9, 19), 700, true), meal(mealA, utc(2025, 3, 9, 8), 300, false)};
    day.focusSessions = {session(sessionA, utc(2025, 3, 9, 15), 1500)};
    day.focusWindows = {{15, 1, 40}, {8, 0.3, 20}};

    DailyVitals expected = day;
    std::swap(expected.meals[0], expected.meals[1]);
    std::swap(expected.focusWindows[0], expected.focusWindows[1]);
    EXPECT_EQ(day.merged(day), expected);

    // Another day is never mixed in.
    EXPECT_EQ(day.merged(emptyDay("2025-03-10")), day);
}

TEST_F(VitalsTest, FingerprintExample)
{
    DailyVitals day = emptyDay("2025-03-09");
    day.scores.readiness = 72;
    day.metrics.hrv = {{utc(2025, 3, 9, 6), 48.2}, {utc(2025, 3, 9, 7), 49.2}};  // mean 48.7
    day.metrics.restingHeartRate = 57.9;
    day.metrics.steps = 8420;
    day.metrics.standHours = 6;
    EXPECT_EQ(day.contentFingerprint(),
              "2025-03-09;r72/s-1/z-1/l-1;;hrv48;rhr57;whr0;rr0;active0;basal0;diet0;steps16;ex0;stand6/mind-1;"
              "meals;windows;measures;sessions");
}

TEST_F(VitalsTest, FingerprintOfEveryPart)
{
    DailyVitals day = emptyDay("2025-03-09");
    day.scores = VitalsScores{80, 20, 75, 66, {"a", "b"}};
    day.metrics.sleep = SleepSummary{utc(2025, 3, 8, 15), utc(2025, 3, 8, 22), 460, 420, 80, 90, 230, 25, 3};
    day.metrics.walkingHeartRateAverage = 101.5;
    day.metrics.respiratoryRate = 13.9;
    day.metrics.activeEnergyKcal = 449.9;
    day.metrics.basalEnergyKcal = 1650;
    day.metrics.dietaryEnergyKcal = 1999;
    day.metrics.exerciseMinutes = 34;
    day.metrics.mindfulMinutes = 0;
    day.meals = {meal(mealB, utc(2025, 3, 9, 7), 612.9, true), meal(mealA, utc(2025, 3, 9, 19), 300, false)};
    day.focusWindows = {{14, 0.999, 31}, {9, 1, 120}};
    day.deepMeasures = {{utc(2025, 3, 9, 10), 60, 65, 60, 70, {}, {}, 61}, {utc(2025, 3, 9, 9), 60, 65, 60, 70, {}, {}, 55}};
    day.focusSessions = {session(sessionB, utc(2025, 3, 9, 16), 1799, 2), session(sessionA, utc(2025, 3, 9, 9), 3000, 0)};
    EXPECT_EQ(day.contentFingerprint(),
              "2025-03-09;r80/s20/z75/l66;a|b;sleep420/80/90/25/3;hrv0;rhr0;whr101;rr13;active8;basal16;diet39;"
              "steps0;ex6;stand-1/mind0;mealsAAAAAAAA300-BBBBBBBB612H;windows9:100:120,14:99:31;"
              "measures1741510800:55,1741514400:61;sessions11111111:50:0,22222222:29:2");
}

TEST_F(VitalsTest, FingerprintIgnoresWriterTimeAndChangesInsideBuckets)
{
    DailyVitals day = emptyDay();
    day.metrics.steps = 8420;
    day.metrics.sleep = SleepSummary{{}, {}, 460, 420, 80, 90, 230, 25, 3};
    day.meals = {meal(mealA, utc(2025, 3, 9, 8), 300, false)};
    day.deepMeasures = {{utc(2025, 3, 9, 10), 60, 65, 60, 70, {}, {}, 61}};
    day.focusSessions = {session(sessionA, utc(2025, 3, 9, 9), 1500)};
    const QString base = day.contentFingerprint();

    const QList<std::function<void(DailyVitals&)>> unchanged{
        [](DailyVitals& d) { d.updatedAt = d.updatedAt.addDays(1); },
        [](DailyVitals& d) { d.device = "iphone"; },
        [](DailyVitals& d) { d.metrics.steps = 8499; },
        [](DailyVitals& d) { d.metrics.sleep->inBedMinutes = 500; d.metrics.sleep->coreMinutes = 1; },
        [](DailyVitals& d) { d.metrics.sleep->bedtime = utc(2025, 3, 8, 14); },
        [](DailyVitals& d) { d.metrics.proteinGrams = 90; },
        [](DailyVitals& d) { d.meals[0].label = "other"; d.meals[0].at = utc(2025, 3, 9, 9); },
        [](DailyVitals& d) { d.deepMeasures[0].meanHR = 80; },
        [](DailyVitals& d) { d.focusSessions[0].handledCount = 9; d.focusSessions[0].source = "watch"; },
        [](DailyVitals& d) { d.focusSessions[0].endedAt = d.focusSessions[0].endedAt.addSecs(30); },
    };
    for (qsizetype i = 0; i < unchanged.size(); ++i) {
        DailyVitals changed = day;
        unchanged[i](changed);
        EXPECT_EQ(changed.contentFingerprint(), base) << "change " << i;
    }
    const QList<std::function<void(DailyVitals&)>> changing{
        [](DailyVitals& d) { d.metrics.steps = 8500; },
        [](DailyVitals& d) { d.meals[0].writtenToHealth = true; },
        [](DailyVitals& d) { d.focusSessions[0].endedAt = d.focusSessions[0].endedAt.addSecs(60); },
        [](DailyVitals& d) { d.scores.drivers = {"new"}; },
    };
    for (qsizetype i = 0; i < changing.size(); ++i) {
        DailyVitals changed = day;
        changing[i](changed);
        EXPECT_NE(changed.contentFingerprint(), base) << "change " << i;
    }
}

TEST_F(VitalsTest, FingerprintBuckets)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { std::optional<double> value; double step; qint64 bucket; };
    const Case cases[] = {
        {std::nullopt, 1, 0}, {0.0, 1, 0}, {-12.0, 1, 0}, {57.9, 1, 57}, {8499, 500, 16}, {8500, 500, 17},
        {10, 0, 0}, {10, -5, 0}, {std::nan(""), 1, 0}, {10, std::nan(""), 0},
        {inf, 1, std::numeric_limits<qint64>::max()}, {1e300, 1, std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyVitals::fingerprintBucket(c.value, c.step), c.bucket) << c.value.value_or(-999) << "/" << c.step;

    // Out-of-range reals elsewhere in the text are defined too.
    DailyVitals day = emptyDay();
    day.meals = {meal(mealA, utc(2025, 3, 9, 8), std::nan(""), false), meal(mealB, utc(2025, 3, 9, 9), -inf, false)};
    day.focusWindows = {{9, inf, 60}};
    EXPECT_TRUE(day.contentFingerprint().endsWith(
        "mealsAAAAAAAA0-BBBBBBBB-9223372036854775808-;windows9:9223372036854775807:60;measures;sessions"));
}
