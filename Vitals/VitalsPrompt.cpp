/*
 * Renders vitals records as bulleted text for two prompts. chatContext() words a single day, one
 * measure per line, while coachHistory() sorts many days and packs each into one line through
 * dayLine(), then adds sections for focus hours and depth measurements. Both leave out a measure
 * that is absent instead of printing a zero for it. They work on copies where sorting is needed,
 * so the caller's records keep their order.
 */
#include "Vitals/VitalsPrompt.h"

#include "Vitals/ChronotypeProfile.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsNumbers.h"
#include "Vitals/VitalsScoring.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>

namespace ovik {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Not-a-number prints as "0", and 61.8 as "61".
QString whole(double value)
{
    return QString::number(vitals::truncated(value));
}

// The text tells the model to treat unlisted measures as not measured, so a line added below with
// a placeholder value would be quoted as fact. The closing line break puts the first bullet on its
// own line.
const char* const chatLeadIn =
    "\n\nThe user's body right now, measured from Apple Health. Use these numbers when they ask about their "
    "condition, focus, sleep, stress, or food, and say the actual figures — never invent one that isn't listed "
    "here. If something they ask about is absent, say it isn't measured yet:\n";

// The day key goes in first and unconditionally, so a day without measures still gives a line,
// such as "- 2024-05-01".
QString dayLine(const DailyVitals& day, const QTimeZone& calendar)
{
    const VitalsMetrics& m = day.metrics;
    const VitalsScores& s = day.scores;
    QStringList parts{day.day};
    if (m.sleep && m.sleep->asleepMinutes >= 1) {
        const SleepSummary& sleep = *m.sleep;
        QString part = u("수면 ") + VitalsFormat::minutesText(sleep.asleepMinutes);
        // The wake time is printed only inside the bedtime's brackets; a night with a wake time
        // but no bedtime shows neither.
        if (sleep.bedtime) {
            part += u(" (취침 ") + VitalsPrompt::clockText(*sleep.bedtime, calendar);
            if (sleep.wakeTime)
                part += u(", 기상 ") + VitalsPrompt::clockText(*sleep.wakeTime, calendar);
            part += QLatin1Char(')');
        }
        if (sleep.hasStages())
            part += u(" 깊은 ") + QString::number(sleep.deepMinutes) + u("분 / REM ") + QString::number(sleep.remMinutes)
                + u("분");
        if (sleep.awakenings > 0)
            part += u(" 깬 횟수 ") + QString::number(sleep.awakenings);
        parts << part;
    }
    if (s.sleep)
        parts << u("수면점수 ") + QString::number(*s.sleep);
    if (const auto mean = m.hrvMean())
        parts << QStringLiteral("HRV ") + whole(*mean) + QStringLiteral("ms");
    if (m.restingHeartRate)
        parts << u("안정심박 ") + whole(*m.restingHeartRate);
    if (s.stress)
        parts << u("스트레스 ") + QString::number(*s.stress);
    if (s.readiness)
        parts << u("준비도 ") + QString::number(*s.readiness);
    if (m.exerciseMinutes && *m.exerciseMinutes > 0)
        parts << u("운동 ") + QString::number(*m.exerciseMinutes) + u("분");
    if (m.dietaryEnergyKcal && *m.dietaryEnergyKcal > 0)
        parts << u("섭취 ") + whole(*m.dietaryEnergyKcal) + QStringLiteral("kcal");
    qint64 focusMinutes = 0;
    qint64 interruptions = 0;
    for (const FocusSession& session : day.focusSessions) {
        // Each session is cut to whole minutes before adding: two sessions of 90 seconds give 2
        // minutes, not 3. One that ends before it starts adds no minutes, yet its interruptions
        // still count.
        const qint64 minutes = vitals::wholeMinutes(session.startedAt.msecsTo(session.endedAt));
        if (minutes >= 1)
            focusMinutes += minutes;
        interruptions += session.interruptedCount;
    }
    // Interruptions are shown only beside focus time; without a full minute in some session they
    // are dropped.
    if (focusMinutes > 0)
        parts << u("몰입 ") + QString::number(focusMinutes) + u("분(끊김 ") + QString::number(interruptions) + u("회)");
    return QStringLiteral("- ") + parts.join(u(" · "));
}

} // namespace

QString VitalsPrompt::clockText(const QDateTime& date, const QTimeZone& calendar)
{
    const QTime time = date.toTimeZone(calendar).time();
    if (!time.isValid())
        return QStringLiteral("00:00");
    return QString::asprintf("%02d:%02d", time.hour(), time.minute());
}

QString VitalsPrompt::windowLine(const FocusWindow& window)
{
    // The score is a fraction, so 0.876 prints as 87%.
    return QStringLiteral("- ") + VitalsFormat::hourWindowText(window.hour) + u(": 상대강도 ")
        + whole(window.score * 100.0) + u("%, 관측 ") + QString::number(window.minutesObserved) + u("분");
}

QString VitalsPrompt::measureLine(const DeepMeasure& measure)
{
    QString line = QStringLiteral("- ") + QLocale().toString(measure.startedAt.toLocalTime(), QLocale::ShortFormat)
        + QStringLiteral(":") + u(" 깊이 ") + QString::number(measure.focusDepth) + u(", 평균심박 ")
        + whole(measure.meanHR) + QStringLiteral("bpm");
    if (measure.hrvSDNN)
        line += QStringLiteral(", HRV ") + whole(*measure.hrvSDNN) + QStringLiteral("ms");
    return line;
}

QString VitalsPrompt::chatContext(const std::optional<DailyVitals>& today, const QList<FocusWindow>& windows,
                                  const QDateTime& now, const QTimeZone& calendar)
{
    if (!today)
        return QString();
    const VitalsMetrics& m = today->metrics;
    const VitalsScores& s = today->scores;
    // The record is given up only when both metrics and scores are empty; either one alone may
    // still fill lines.
    if (m.filledCount() == 0 && s.isEmpty())
        return QString();

    QStringList lines;
    if (s.readiness)
        lines << u("- 몰입 준비도 ") + QString::number(*s.readiness) + QStringLiteral("/100 (")
                + VitalsScoring::readinessLabel(s.readiness) + QLatin1Char(')');
    if (s.stress)
        lines << u("- 스트레스 ") + QString::number(*s.stress) + QStringLiteral("/100 (")
                + VitalsScoring::stressLabel(s.stress) + QLatin1Char(')');
    // Needs the score and the summary together, since the line prints the time asleep from one and
    // the points from the other.
    if (s.sleep && m.sleep)
        lines << u("- 어젯밤 수면 ") + VitalsFormat::minutesText(m.sleep->asleepMinutes) + u(", 점수 ")
                + QString::number(*s.sleep) + QStringLiteral("/100");
    if (s.liveFocus)
        lines << u("- 방금 측정한 몰입 깊이 ") + QString::number(*s.liveFocus) + QStringLiteral("/100");
    if (const auto mean = m.hrvMean())
        lines << u("- 오늘 HRV 평균 ") + whole(*mean) + QStringLiteral("ms");
    if (m.restingHeartRate)
        lines << u("- 안정심박 ") + whole(*m.restingHeartRate) + QStringLiteral("bpm");
    // The Health total wins over the calories logged in the app, and the two are never added, as
    // the same meal could be in both. A total of 0 counts as missing, so 0 with 650 logged prints
    // the 650.
    if (m.dietaryEnergyKcal && *m.dietaryEnergyKcal > 0)
        lines << u("- 오늘 섭취 ") + whole(*m.dietaryEnergyKcal) + u("kcal (건강 앱 합계)");
    else if (today->loggedCalories() > 0)
        lines << u("- 오늘 OVIK에 기록된 섭취 ") + whole(today->loggedCalories()) + QStringLiteral("kcal");
    if (!today->meals.isEmpty()) {
        // The record is const, so a copy is sorted; meals at the same instant keep their recorded
        // order.
        QList<MealEntry> meals = today->meals;
        std::stable_sort(meals.begin(), meals.end(), [](const MealEntry& a, const MealEntry& b) { return a.at < b.at; });
        QStringList items;
        for (const MealEntry& meal : meals)
            items << clockText(meal.at, calendar) + QLatin1Char(' ') + meal.label + QLatin1Char(' ')
                    + whole(meal.calories) + QStringLiteral("kcal");
        lines << u("- 오늘 식사: ") + items.join(QStringLiteral(", "));
    }
    if (!s.drivers.isEmpty())
        lines << u("- 근거: ") + QStringList(s.drivers).join(QStringLiteral(" / "));
    // Without a coming window the line is simply left out.
    if (const auto golden = ChronotypeProfile::nextWindow(windows, now, calendar, 0.7, 30))
        lines << u("- 다음 몰입 골든타임: ") + VitalsFormat::hourWindowText(golden->hour);

    // A record can pass the first check and still match no condition, for instance with zero
    // energy and nothing else to print. The lead-in must not go out alone, because it promises
    // figures.
    if (lines.isEmpty())
        return QString();
    return u(chatLeadIn) + lines.join(QLatin1Char('\n'));
}

QString VitalsPrompt::coachHistory(const QList<DailyVitals>& history, const QList<FocusWindow>& windows,
                                   const QTimeZone& calendar)
{
    QList<DailyVitals> sorted = history;
    // Days are compared as text, which follows the calendar because the keys are zero-padded with
    // the year first: "2024-09-30" sorts before "2024-10-01".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DailyVitals& a, const DailyVitals& b) { return a.day < b.day; });

    QStringList sections;
    if (!sorted.isEmpty()) {
        QStringList lines;
        // Counts records, not calendar days, so gaps stretch the span. With 20 records it starts
        // at index 6; with 5, the signed -9 is raised to 0.
        for (qsizetype i = std::max<qsizetype>(sorted.size() - 14, 0); i < sorted.size(); ++i)
            lines << dayLine(sorted[i], calendar);
        sections << u("## 최근 기록\n") + lines.join(QLatin1Char('\n'));
    }

    const QList<FocusWindow> top = ChronotypeProfile::topWindows(windows, 5, 30);
    if (top.isEmpty()) {
        // This placeholder keeps the result from being empty even when there is no history at all.
        sections << u("## 시간대별 몰입 강도\n- 아직 데이터 부족");
    } else {
        QStringList lines;
        for (const FocusWindow& w : top)
            lines << windowLine(w);
        sections << u("## 시간대별 몰입 강도 (본인 최고 시간 = 100%)\n") + lines.join(QLatin1Char('\n'));
    }

    QList<DeepMeasure> measures;
    // Gathers from the whole history, not just the 14 days printed above, so an older measurement
    // can still appear.
    for (const DailyVitals& day : sorted)
        measures += day.deepMeasures;
    if (!measures.isEmpty()) {
        // Sorted again by start time, since joining the days' lists doesn't order the measurements
        // within a day. The loop below depends on it to pick the latest 8.
        std::stable_sort(measures.begin(), measures.end(),
                         [](const DeepMeasure& a, const DeepMeasure& b) { return a.startedAt < b.startedAt; });
        QStringList lines;
        for (qsizetype i = std::max<qsizetype>(measures.size() - 8, 0); i < measures.size(); ++i)
            lines << measureLine(measures[i]);
        sections << u("## 직접 측정한 몰입 세션\n") + lines.join(QLatin1Char('\n'));
    }
    return sections.join(QStringLiteral("\n\n"));
}

} // namespace ovik
