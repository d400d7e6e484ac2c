/*
 * Checks the text that VitalsPrompt builds for a chat and for a coach, comparing whole strings so
 * that a moved line, a changed separator or different rounding fails. The helpers build days of
 * measurements, which go with focus windows and a zone into chatContext() and coachHistory().
 * Several inputs carry fractions, and the expected text cuts them off instead of rounding. Measure
 * lines take no zone and follow the process's local time and default locale, so the tests that
 * print them set both first.
 */
#include "Vitals/VitalsPrompt.h"

#include "Vitals/DailyVitals.h"

#include "VitalsTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

// The blank line at the start belongs to the block. The lead-in is the same in both app languages,
// and a day that yields no lines gives an empty string without it.
const QString leadIn = QString::fromUtf8(
    "\n\nThe user's body right now, measured from Apple Health. Use these numbers when they ask about their "
    "condition, focus, sleep, stress, or food, and say the actual figures — never invent one that isn't listed "
    "here. If something they ask about is absent, say it isn't measured yet:\n");

// A fixed offset has no daylight saving, so 9 March 2025, a day on which US clocks change, stays
// at UTC minus 5 throughout.
const QTimeZone west(-5 * 3600);

MealEntry meal(const char* id, const QDateTime& at, const char* label, double calories)
{
    return MealEntry{uuid(id), at, QString::fromUtf8(label), calories, {}, {}, {}, {}, false, "chat"};
}

QList<MealEntry> twoMeals()
{
    // Logged at 12:30 and 08:05 in the calendar's zone, listed 08:05 first.
    return {meal("AAAAAAAA-0000-4000-8000-000000000001", utc(2025, 3, 9, 17, 30), "비빔밥", 420.9),
            meal("BBBBBBBB-0000-4000-8000-000000000002", utc(2025, 3, 9, 13, 5), "Toast", 350)};
}

DailyVitals measuredDay()
{
    DailyVitals day = emptyDay();
    day.scores = VitalsScores{82, 33, 81, 71, {"A", "B"}};
    // 412 minutes asleep of 440 in total print as 6h 52m. Start and end stay empty, and the chat
    // line does without them.
    day.metrics.sleep = SleepSummary{{}, {}, 440, 412, 70, 102, 240, 18, 2};
    // The mean is (48.4 + 50.9) / 2 = 49.65, printed as 49.
    day.metrics.hrv = {{utc(2025, 3, 9, 11), 48.4}, {utc(2025, 3, 9, 12), 50.9}};
    day.metrics.restingHeartRate = 57.9;
    day.metrics.dietaryEnergyKcal = 1900.7;
    day.meals = twoMeals();
    return day;
}

// At 22:10 the next of these is 23:00, whose end wraps to 00:00. 20:00 has the most observed
// minutes, but at a strength of 0.69 it gets no golden-hour line even when it stands alone.
const QList<FocusWindow> goodHours{{9, 0.8, 40}, {14, 1.0, 60}, {23, 0.9, 31}, {20, 0.69, 90}};

} // namespace

TEST_F(VitalsTest, ChatContextInBothLanguages)
{
    // The expected line names 09:00 because it comes next, although 14:00 is the stronger window.
    const QDateTime lateEvening = at(west, 2025, 3, 9, 23, 10);  // wraps to tomorrow's 09:00
    // Only the readiness and stress labels and the sleep duration follow the app language; the
    // rest of the block, Korean headings included, is the same in both.
    const auto [ko, en] = both([&] {
        return VitalsPrompt::chatContext(measuredDay(), {{9, 0.8, 40}, {14, 1.0, 60}}, lateEvening, west);
    });
    EXPECT_EQ(en, leadIn + QString::fromUtf8("- 몰입 준비도 82/100 (Ready to go deep)\n"
                                            "- 스트레스 33/100 (Calm)\n"
                                            "- 어젯밤 수면 6h 52m, 점수 81/100\n"
                                            "- 방금 측정한 몰입 깊이 71/100\n"
                                            "- 오늘 HRV 평균 49ms\n"
                                            "- 안정심박 57bpm\n"
                                            "- 오늘 섭취 1900kcal (건강 앱 합계)\n"
                                            "- 오늘 식사: 08:05 Toast 350kcal, 12:30 비빔밥 420kcal\n"
                                            "- 근거: A / B\n"
                                            "- 다음 몰입 골든타임: 09:00–10:00"));
    EXPECT_EQ(ko, leadIn + QString::fromUtf8("- 몰입 준비도 82/100 (깊게 몰입할 수 있어요)\n"
                                            "- 스트레스 33/100 (안정)\n"
                                            "- 어젯밤 수면 6시간 52분, 점수 81/100\n"
                                            "- 방금 측정한 몰입 깊이 71/100\n"
                                            "- 오늘 HRV 평균 49ms\n"
                                            "- 안정심박 57bpm\n"
                                            "- 오늘 섭취 1900kcal (건강 앱 합계)\n"
                                            "- 오늘 식사: 08:05 Toast 350kcal, 12:30 비빔밥 420kcal\n"
                                            "- 근거: A / B\n"
                                            "- 다음 몰입 골든타임: 09:00–10:00"));
}

TEST_F(VitalsTest, ChatContextEdges)
{
    const QDateTime now = at(west, 2025, 3, 9, 22, 10);
    struct Case { const char* what; std::optional<DailyVitals> day; QList<FocusWindow> windows; QString block; };
    DailyVitals stepsOnly = emptyDay();
    stepsOnly.metrics.steps = 8000;
    DailyVitals mealsOnly = emptyDay();
    mealsOnly.meals = twoMeals();
    // A health total of 0 still counts as a measurement, so this day gets a block where the same
    // meals alone get none. The intake line then uses the meals: 420.9 + 350 = 770.9, printed as
    // 770.
    DailyVitals loggedIntake = mealsOnly;
    loggedIntake.metrics.dietaryEnergyKcal = 0;
    // A sleep score without a summary has no duration to show, so no sleep line appears; the
    // readiness score is what opens this block.
    DailyVitals sleepScoreOnly = emptyDay();
    sleepScoreOnly.scores.sleep = 80;
    sleepScoreOnly.scores.readiness = 50;

    // The first and third rows pass good windows and still expect nothing: a golden hour does not
    // open a block by itself. The steps row passes a weak window instead, so that no line is left
    // to print.
    const Case cases[] = {
        {"no record", std::nullopt, goodHours, QString()},
        {"steps only: no line applies", stepsOnly, {{20, 0.69, 90}}, QString()},
        {"meals without measures or scores", mealsOnly, goodHours, QString()},
        {"health total of 0 falls back to the logged meals", loggedIntake, goodHours,
         leadIn + QString::fromUtf8("- 오늘 OVIK에 기록된 섭취 770kcal\n"
                                    "- 오늘 식사: 08:05 Toast 350kcal, 12:30 비빔밥 420kcal\n"
                                    "- 다음 몰입 골든타임: 23:00–00:00")},
        {"a sleep score without a summary", sleepScoreOnly, goodHours,
         leadIn + QString::fromUtf8("- 몰입 준비도 50/100 (Start with something light)\n"
                                    "- 다음 몰입 골든타임: 23:00–00:00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VitalsPrompt::chatContext(c.day, c.windows, now, west), c.block) << c.what;
    // Without a qualifying window there is no golden-hour line.
    EXPECT_EQ(VitalsPrompt::chatContext(sleepScoreOnly, {{20, 0.69, 90}}, now, west),
              leadIn + QString::fromUtf8("- 몰입 준비도 50/100 (Start with something light)"));
}

TEST_F(VitalsTest, CoachHistoryBlock)
{
    // Sessions print in local time, bedtimes in the zone passed to coachHistory(). With Seoul for
    // both, 01:00 UTC reads 10:00 AM.
    const ScopedLocalTime local("Asia/Seoul", QLocale(QLocale::English, QLocale::UnitedStates));
    const QTimeZone seoul("Asia/Seoul");

    DailyVitals full = emptyDay("2025-03-08");
    // 15:05 UTC on 7 March is 00:05 on 8 March in Seoul, and 22:27 UTC is 07:27.
    full.metrics.sleep = SleepSummary{utc(2025, 3, 7, 15, 5), utc(2025, 3, 7, 22, 27), 440, 412, 70, 102, 240, 18, 2};
    full.scores = VitalsScores{72, 33, 81, {}, {}};
    full.metrics.hrv = {{utc(2025, 3, 8, 1), 48.5}, {utc(2025, 3, 8, 2), 52}};
    full.metrics.restingHeartRate = 57.9;
    full.metrics.exerciseMinutes = 35;
    full.metrics.dietaryEnergyKcal = 1980.6;
    // 0 min 40 s and 12 min 30 s: 12 focus minutes, both sessions' interruptions.
    full.focusSessions = {session("11111111-0000-4000-8000-000000000001", utc(2025, 3, 8, 1), 40, 1),
                          session("22222222-0000-4000-8000-000000000002", utc(2025, 3, 8, 3), 750, 2)};
    full.deepMeasures = {{utc(2025, 3, 8, 1), 60, 70.9, 66, 75, {}, {}, 40}};

    DailyVitals wakeOnly = emptyDay("2025-03-09");
    // With no start the bedtime bracket is left out whole, even though the end is known. Zero
    // stages and awakenings print nothing, nor do the zeros for exercise and energy below, and 300
    // minutes become 5h without a minute part.
    wakeOnly.metrics.sleep = SleepSummary{{}, utc(2025, 3, 8, 22), 300, 300, 0, 0, 0, 0, 0};
    wakeOnly.metrics.exerciseMinutes = 0;
    wakeOnly.metrics.dietaryEnergyKcal = 0;
    wakeOnly.deepMeasures = {{utc(2025, 3, 9, 13, 30), 120, 63.4, 58, 74, 55.1, 41.2, 78}};

    // The days go in out of order and come out by date. 7 March holds no measurements and still
    // gets a line with its date alone.
    const QList<DailyVitals> history{wakeOnly, emptyDay("2025-03-07"), full};
    // 0.999 prints as 99%, so a window just short of the peak does not read as 100%. The 16:00
    // window, at half strength with 29 observed minutes, gets no line.
    const QList<FocusWindow> windows{{14, 0.999, 61}, {9, 1.0, 124}, {16, 0.5, 29}};

    const auto [ko, en] = both([&] { return VitalsPrompt::coachHistory(history, windows, seoul); });
    const char* const tail =
        "\n\n## 시간대별 몰입 강도 (본인 최고 시간 = 100%)\n"
        "- 09:00–10:00: 상대강도 100%, 관측 124분\n"
        "- 14:00–15:00: 상대강도 99%, 관측 61분\n\n"
        "## 직접 측정한 몰입 세션\n"
        "- 3/8/25 10:00 AM: 깊이 40, 평균심박 70bpm\n"
        "- 3/9/25 10:30 PM: 깊이 78, 평균심박 63bpm, HRV 55ms";
    EXPECT_EQ(en, QString::fromUtf8("## 최근 기록\n"
                                    "- 2025-03-07\n"
                                    "- 2025-03-08 · 수면 6h 52m (취침 00:05, 기상 07:27) 깊은 70분 / REM 102분 깬 횟수 2 · "
                                    "수면점수 81 · HRV 50ms · 안정심박 57 · 스트레스 33 · 준비도 72 · 운동 35분 · "
                                    "섭취 1980kcal · 몰입 12분(끊김 3회)\n"
                                    "- 2025-03-09 · 수면 5h")
                      + QString::fromUtf8(tail));
    EXPECT_EQ(ko, QString::fromUtf8("## 최근 기록\n"
                                    "- 2025-03-07\n"
                                    "- 2025-03-08 · 수면 6시간 52분 (취침 00:05, 기상 07:27) 깊은 70분 / REM 102분 깬 횟수 2 · "
                                    "수면점수 81 · HRV 50ms · 안정심박 57 · 스트레스 33 · 준비도 72 · 운동 35분 · "
                                    "섭취 1980kcal · 몰입 12분(끊김 3회)\n"
                                    "- 2025-03-09 · 수면 5시간")
                      + QString::fromUtf8(tail));
}

TEST_F(VitalsTest, CoachHistoryLimits)
{
    const ScopedLocalTime local("UTC", QLocale(QLocale::English, QLocale::UnitedStates));
    // With no days the record and session headings disappear, while the window heading stays, with
    // a line saying that data is still lacking.
    EXPECT_EQ(VitalsPrompt::coachHistory({}, {}, QTimeZone::utc()), QString::fromUtf8("## 시간대별 몰입 강도\n- 아직 데이터 부족"));

    QList<DailyVitals> twenty;
    for (int d = 20; d >= 1; --d) {
        DailyVitals day = emptyDay(QString::asprintf("2025-03-%02d", d));
        // The depth equals the day number, so a printed depth tells which day the line came from.
        day.deepMeasures = {{utc(2025, 3, d, 9), 60, 60, 55, 65, {}, {}, d}};
        twenty.append(day);
    }
    const QString block = VitalsPrompt::coachHistory(twenty, {}, QTimeZone::utc());
    const QStringList sections = block.split("\n\n");
    // The size checks are ASSERTs because the lines after them index into these lists.
    ASSERT_EQ(sections.size(), 3);
    const QStringList days = sections[0].split('\n');
    ASSERT_EQ(days.size(), 15);  // heading and 14 days
    EXPECT_EQ(days[1], "- 2025-03-07");
    EXPECT_EQ(days[14], "- 2025-03-20");
    EXPECT_EQ(sections[1], QString::fromUtf8("## 시간대별 몰입 강도\n- 아직 데이터 부족"));
    const QStringList measures = sections[2].split('\n');
    ASSERT_EQ(measures.size(), 9);  // heading and the latest 8 of all 20 days
    EXPECT_EQ(measures[1], QString::fromUtf8("- 3/13/25 9:00 AM: 깊이 13, 평균심박 60bpm"));
    EXPECT_EQ(measures[8], QString::fromUtf8("- 3/20/25 9:00 AM: 깊이 20, 평균심박 60bpm"));
}

TEST_F(VitalsTest, PromptLines)
{
    const QTimeZone seoul("Asia/Seoul");
    // Only the zone's clock time is shown, with no hint of the date: 23:59 UTC plus nine hours is
    // 08:59 on the next day.
    EXPECT_EQ(VitalsPrompt::clockText(utc(2025, 3, 9, 23, 59), seoul), "08:59");
    EXPECT_EQ(VitalsPrompt::clockText(utc(2025, 3, 9, 4, 7), west), "23:07");
    EXPECT_EQ(VitalsPrompt::windowLine({23, 0.999, 31}), QString::fromUtf8("- 23:00–00:00: 상대강도 99%, 관측 31분"));
    EXPECT_EQ(VitalsPrompt::windowLine({0, 0.5, 120}), QString::fromUtf8("- 00:00–01:00: 상대강도 50%, 관측 120분"));

    // New York moved to UTC minus 4 earlier that day, so 13:30 UTC is 9:30; the winter offset
    // would give 8:30. The locale supplies the date form and the Korean word for morning.
    const ScopedLocalTime local("America/New_York", QLocale(QLocale::Korean, QLocale::SouthKorea));
    const DeepMeasure measure{utc(2025, 3, 9, 13, 30), 90, 61.9, 55, 70, 48.7, {}, 66};
    EXPECT_EQ(VitalsPrompt::measureLine(measure), QString::fromUtf8("- 25. 3. 9. 오전 9:30: 깊이 66, 평균심박 61bpm, HRV 48ms"));
}
