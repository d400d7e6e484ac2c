/*
 * Pins down the arithmetic and wording of VitalsScoring with tables of inputs and expected
 * results. Labels, clamping, baselines, the separate scores and the driver sentences are checked
 * one by one, then scores() is run to show how they combine for a day. Throughout, an empty
 * optional means that nothing was measured, which is kept apart from a score of 0. The table rows
 * sit at or next to the limits, so a shifted threshold or a changed weight shows up as a failed
 * row.
 */
#include "Vitals/VitalsScoring.h"

#include "Vitals/DailyVitals.h"

#include "VitalsTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace ovik;
using namespace ovik::test;

namespace {

struct LabelCase {
    std::optional<qint64> score;
    const char* korean;
    const char* english;
};

// Runs every case in Korean and in English and leaves English set. In a failure message -999
// stands for an empty score.
void expectLabels(const std::function<QString(std::optional<qint64>)>& label, const QList<LabelCase>& cases,
                  const char* what)
{
    for (const LabelCase& c : cases) {
        const auto [ko, en] = VitalsTest::both([&] { return label(c.score); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean)) << what << " " << c.score.value_or(-999);
        EXPECT_EQ(en, QString::fromUtf8(c.english)) << what << " " << c.score.value_or(-999);
    }
}

// With a single sample the day's HRV is exactly `sdnn`, so baselines and ratios can be worked out
// by hand.
VitalsMetrics withHrv(double sdnn, std::optional<double> resting = std::nullopt)
{
    VitalsMetrics m;
    m.hrv = {{utc(2025, 3, 9, 7), sdnn}};
    m.restingHeartRate = resting;
    return m;
}

// The total is derived as asleep + awake, so night(300, 0, 0, 0, 2, 10) is a night of 310 minutes
// with 300 asleep. The stages are not made to add up to the sleep; zeros stand for a night without
// stage data.
SleepSummary night(qint64 asleep, qint64 deep = 0, qint64 rem = 0, qint64 core = 0, qint64 awakenings = 0,
                   qint64 awake = 0)
{
    return SleepSummary{{}, {}, asleep + awake, asleep, deep, rem, core, awake, awakenings};
}

} // namespace

TEST_F(VitalsTest, ScoreLabels)
{
    // The tables hold the lowest score of a band and the score just below it, such as 80 and 79,
    // so a limit that moves by one point fails. Scores outside 0 to 100 get the label of the
    // nearest band.
    expectLabels(VitalsScoring::readinessLabel,
                 {{std::nullopt, "측정 대기", "Not measured yet"}, {100, "깊게 몰입할 수 있어요", "Ready to go deep"},
                  {80, "깊게 몰입할 수 있어요", "Ready to go deep"}, {79, "몰입 가능한 상태", "Ready to focus"},
                  {65, "몰입 가능한 상태", "Ready to focus"}, {64, "가벼운 일부터", "Start with something light"},
                  {50, "가벼운 일부터", "Start with something light"}, {49, "회복이 먼저예요", "Recovery comes first"},
                  {35, "회복이 먼저예요", "Recovery comes first"}, {34, "지금은 쉬어야 해요", "Rest today"},
                  {-4, "지금은 쉬어야 해요", "Rest today"}},
                 "readiness");
    expectLabels(VitalsScoring::stressLabel,
                 {{std::nullopt, "측정 대기", "Not measured yet"}, {-7, "아주 안정", "Very calm"},
                  {24, "아주 안정", "Very calm"}, {25, "안정", "Calm"}, {39, "안정", "Calm"},
                  {40, "약간 긴장", "A little tense"}, {54, "약간 긴장", "A little tense"}, {55, "긴장 상태", "Tense"},
                  {69, "긴장 상태", "Tense"}, {70, "많이 눌려 있어요", "Under a lot of pressure"}},
                 "stress");
    expectLabels(VitalsScoring::sleepLabel,
                 {{std::nullopt, "기록 없음", "No record"}, {85, "아주 잘 잤어요", "Slept really well"},
                  {84, "잘 잤어요", "Slept well"}, {70, "잘 잤어요", "Slept well"}, {69, "보통", "Okay"},
                  {55, "보통", "Okay"}, {54, "부족해요", "Not enough"}, {40, "부족해요", "Not enough"},
                  {39, "많이 부족해요", "Far too little"}},
                 "sleep");
    expectLabels(VitalsScoring::focusLabel,
                 {{std::nullopt, "미측정", "Not measured"}, {80, "깊은 몰입", "Deep focus"}, {79, "몰입 중", "In focus"},
                  {65, "몰입 중", "In focus"}, {64, "올라오는 중", "Warming up"}, {45, "올라오는 중", "Warming up"},
                  {44, "아직 얕아요", "Still shallow"}},
                 "focus");
}

TEST_F(VitalsTest, ClampScoreAndBaseline)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; qint64 score; };
    // Halves round up, and a value that is not finite gives 0. Positive infinity also gives 0
    // rather than 100, so the test for finite values has to come before the clamp.
    for (const Case& c : {Case{64.5, 65}, {64.49, 64}, {-3, 0}, {140, 100}, {99.5, 100}, {std::nan(""), 0},
                          {inf, 0}, {-inf, 0}})
        EXPECT_EQ(VitalsScoring::clampScore(c.value), c.score) << c.value;

    struct BaselineCase { QList<double> values; std::optional<double> baseline; };
    // Values that are not finite or not above 0 are dropped before counting. The second row keeps
    // only 50 and 60, short of the 3 required, and the last gives 50 from 40, 50 and 60; with its
    // 0 counted the result would be lower.
    const BaselineCase cases[] = {
        {{40, 50}, std::nullopt},
        {{0, -1, std::nan(""), inf, 50, 60}, std::nullopt},
        {{40, 50, 60}, 50},
        {{70, 40, 60, 50}, 55},
        {{60, 0, 40, 50}, 50},
    };
    for (const BaselineCase& c : cases)
        EXPECT_EQ(VitalsScoring::baseline(c.values, 3), c.baseline);
}

TEST_F(VitalsTest, SleepScore)
{
    struct Case { const char* what; std::optional<SleepSummary> sleep; qint64 target; std::optional<qint64> score; };
    // Ideal stages here are 85 of 500 minutes deep (17%) and 110 REM (22%). The fourth row keeps
    // REM at 22% and raises deep sleep to 120 of 400 (30%), which costs 7 points. A night without
    // stages loses nothing for it, and zero minutes asleep gives no score instead of 0.
    const Case cases[] = {
        {"on target, ideal stages", night(500, 85, 110, 305), 500, 100},
        {"on target, no stages", night(450), 450, 100},
        {"half the target, broken", night(300, 0, 0, 0, 2, 10), 600, 54},
        {"deep share off its band", night(400, 120, 88, 192), 400, 93},
        {"target 0 counts as 1", night(300), 0, 100},
        {"target 1", night(300), 1, 100},
        {"long awake", night(450, 0, 0, 0, 10, 60), 450, 73},
        {"nothing asleep", night(0), 450, std::nullopt},
        {"no summary", std::nullopt, 450, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VitalsScoring::sleepScore(c.sleep, c.target), c.score) << c.what;
}

TEST_F(VitalsTest, StressAndReadinessScores)
{
    struct StressCase { std::optional<double> hrv, hrvBase, resting, restingBase; std::optional<qint64> score; };
    // A part with its value and baseline counts alone at full weight when the other is missing.
    // The HRV rows fit 100 − 70 × value / baseline: 50/50 gives 30, 10/100 gives 93, and 5/100
    // gives 96.5, cut to 95. An HRV of 0 is treated as not measured.
    const StressCase stress[] = {
        {50, 50, {}, {}, 30},
        {50, 50, 65, 60, 36},      // 0.7 × 30 + 0.3 × 50
        {{}, {}, 65, 60, 50},
        {10, 100, {}, {}, 93},
        {5, 100, {}, {}, 95},      // clamped to 95
        {200, 50, 40, 60, 2},      // both parts clamped to 2
        {0, 50, {}, {}, std::nullopt},
        {50, {}, 60, {}, std::nullopt},
    };
    for (const StressCase& c : stress)
        EXPECT_EQ(VitalsScoring::stressScore(c.hrv, c.hrvBase, c.resting, c.restingBase), c.score);

    struct ReadinessCase { std::optional<qint64> sleep, stress; std::optional<double> ratio; std::optional<qint64> exercise; std::optional<qint64> score; };
    // The weights are 0.45 for sleep, 0.35 for 100 − stress and 0.2 for the HRV ratio, divided by
    // the weights present: (0.45 × 80 + 0.35 × 70) / 0.8 = 75.625. Exercise above 90 minutes takes
    // off 5, so 91 gives 71 while 90 changes nothing. Exercise alone makes no score.
    const ReadinessCase readiness[] = {
        {80, 30, {}, {}, 76},        // 75.625
        {80, 30, {}, 91, 71},
        {80, 30, {}, 90, 76},
        {{}, {}, 1.2, {}, 100},
        {{}, {}, 0.5, {}, 0},
        {80, {}, std::nan(""), {}, 55},  // a ratio that is not a number counts as 0
        {{}, {}, {}, 120, std::nullopt},
    };
    for (const ReadinessCase& c : readiness)
        EXPECT_EQ(VitalsScoring::readinessScore(c.sleep, c.stress, c.ratio, c.exercise), c.score);
}

TEST_F(VitalsTest, FocusDepth)
{
    struct Case { double mean; std::optional<double> resting, hrv; qint64 depth; };
    // Each beat above the resting rate costs 4 points in the second row: 100 − 4 × 10 = 60. The
    // rows with a usable HRV fit 0.6 × heart part + 0.4 × HRV part, with 50 as the heart part when
    // no resting rate is known: 0.6 × 50 + 0.4 × 100 = 70. A resting rate of 0 or a negative HRV
    // counts as missing.
    const Case cases[] = {
        {60, 60, {}, 100}, {70, 60, {}, 60},  {75, {}, {}, 50},   {75, 0, {}, 50},  {75, {}, 30, 50},
        {75, {}, 120, 70}, {100, 60, 60, 40}, {40, 60, {}, 100},  {std::nan(""), 60, {}, 0},
        {60, 60, -5, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VitalsScoring::focusDepth(c.mean, c.resting, c.hrv), c.depth) << c.mean;
}

TEST_F(VitalsTest, DriverSentences)
{
    struct Case {
        const char* what;
        VitalsMetrics today;
        std::optional<double> hrvBase, restingBase;
        QStringList korean, english;
    };
    // The resting rate of 66 is 6 above its baseline, but that sentence comes after the first four
    // and is cut. The order of the sentences therefore decides what the user sees.
    VitalsMetrics broken = withHrv(40, 66);
    broken.sleep = night(420, 30, 90, 300, 4);
    VitalsMetrics noSleep = withHrv(60, 55);
    // 20 minutes short still reads as on target, while 30 short in the case above does not. 48.9
    // and 63.7 lose their fractions, and two awakenings are too few for a sentence.
    VitalsMetrics nearTarget = withHrv(48.9, 63.7);
    nearTarget.sleep = night(430, 0, 0, 0, 2);
    // An HRV 4% above its baseline is in the usual range, and a resting rate one beat above gets
    // no sentence at all.
    VitalsMetrics plenty = withHrv(52, 61);
    plenty.sleep = night(480);
    VitalsMetrics bare;

    const Case cases[] = {
        {"six reasons, four kept", broken, 50, 60,
         {"수면 7시간 — 목표보다 30분 짧아요", "깊은 수면 30분 — 비중이 낮아요 (7%)", "밤중에 4번 깼어요 — 수면이 끊겼습니다",
          "HRV 40ms — 평소(50ms)보다 20% 낮아요"},
         {"Slept 7h — 30m short of your target", "Deep sleep 30m — a small share of the night (7%)",
          "Woke 4 times — a broken night", "HRV 40ms — 20% below your usual 50ms"}},
        {"no sleep", noSleep, 50, 60,
         {"어젯밤 수면 기록이 없어요 — 워치를 차고 자면 잡힙니다", "HRV 60ms — 평소보다 20% 높아요, 회복이 좋습니다",
          "안정심박 55bpm — 평소보다 낮아요, 좋은 신호입니다"},
         {"No sleep recorded last night — wear your watch to bed and it'll show up",
          "HRV 60ms — 20% above your usual, recovery looks good", "Resting heart rate 55bpm — below your usual, a good sign"}},
        {"near target, no baseline yet", nearTarget, std::nullopt, 60,
         {"수면 7시간 10분 — 목표에 거의 맞췄어요", "HRV 48ms — 기준선을 만드는 중이에요 (3일 이상 필요)",
          "안정심박 63bpm — 평소보다 3bpm 높아요"},
         {"Slept 7h 10m — just about on target", "HRV 48ms — still building your baseline (3+ days needed)",
          "Resting heart rate 63bpm — 3bpm above your usual"}},
        {"plenty, usual range", plenty, 50, 60,
         {"수면 8시간 — 충분히 잤어요", "HRV 52ms — 평소 범위예요"},
         {"Slept 8h — plenty of rest", "HRV 52ms — right in your usual range"}},
        {"nothing measured", bare, 50, 60,
         {"어젯밤 수면 기록이 없어요 — 워치를 차고 자면 잡힙니다"},
         {"No sleep recorded last night — wear your watch to bed and it'll show up"}},
    };
    for (const Case& c : cases) {
        korean();
        EXPECT_EQ(VitalsScoring::drivers(c.today, c.hrvBase, c.restingBase, 450), c.korean) << c.what;
        english();
        EXPECT_EQ(VitalsScoring::drivers(c.today, c.hrvBase, c.restingBase, 450), c.english) << c.what;
    }
}

TEST_F(VitalsTest, DayScores)
{
    // The baselines come out as 50 for HRV and 60 for the resting rate, which makes today's stress
    // the 0.7 × 30 + 0.3 × 50 = 36 of the stress table.
    QList<VitalsMetrics> history{withHrv(40, 58), withHrv(60, 62), withHrv(50, 60)};
    history.last().exerciseMinutes = 20;
    VitalsMetrics today = withHrv(50, 65);
    today.sleep = night(450);
    const QDateTime now = utc(2025, 3, 9, 10);
    DeepMeasure measure{now.addSecs(-600), 120, 62, 58, 70, 45, {}, 77};

    const VitalsScores s = VitalsScoring::scores(today, history, measure, now, 450, 600);
    EXPECT_EQ(s.sleep, 100);
    EXPECT_EQ(s.stress, 36);
    // The sum is 78.5 and a little more, so it rounds up to 79. The 20 minutes of exercise on the
    // last day are too few to lower it.
    EXPECT_EQ(s.readiness, 79);  // 0.45 × 100 + 0.35 × 64 + 0.2 × 55.6
    EXPECT_EQ(s.liveFocus, 77);  // exactly as old as allowed
    EXPECT_EQ(s.drivers, (QStringList{"Slept 7h 30m — just about on target", "HRV 50ms — right in your usual range",
                                      "Resting heart rate 65bpm — 5bpm above your usual"}));

    // A measure from the future is refused as well as one that is a second too old.
    measure.startedAt = now.addSecs(1);
    EXPECT_FALSE(VitalsScoring::scores(today, history, measure, now, 450, 600).liveFocus);
    measure.startedAt = now.addSecs(-601);
    EXPECT_FALSE(VitalsScoring::scores(today, history, measure, now, 450, 600).liveFocus);

    // Two usable days make no baseline; heavy exercise on the last day lowers readiness.
    history.removeFirst();
    // Exercise is read from the last entry, so the history must run from oldest to newest. Without
    // baselines readiness rests on sleep alone: 100 − 5 = 95.
    history.last().exerciseMinutes = 95;
    const VitalsScores early = VitalsScoring::scores(today, history, std::nullopt, now, 450, 600);
    EXPECT_FALSE(early.stress);
    EXPECT_EQ(early.readiness, 95);
    EXPECT_FALSE(early.liveFocus);
    EXPECT_EQ(VitalsScoring::scores(VitalsMetrics{}, {}, std::nullopt, now, 450, 600),
              (VitalsScores{{}, {}, {}, {}, {"No sleep recorded last night — wear your watch to bed and it'll show up"}}));
}
