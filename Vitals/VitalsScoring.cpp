/*
 * Derives scores and their explanations from a day's metrics and the days before it. scores() runs
 * the whole chain: it takes baselines from the history, scores sleep and stress against them,
 * feeds both into readiness, accepts a recent focus measurement, and words the reasons. A missing
 * input gives an empty optional, or drops out of a weighted mean, instead of counting as zero.
 * Computed scores end in clampScore(), so they are whole numbers from 0 to 100. The label methods
 * turn such numbers into short texts, and no state is kept between calls.
 */
#include "Vitals/VitalsScoring.h"

#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsNumbers.h"

#include "Core/OvikLanguageResolver.h"

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// Cuts the fraction, so driver texts show 7.9 as "7".
QString number(double value)
{
    return QString::number(vitals::truncated(value));
}

// Points of a sleep stage's share: full within `tolerance` of `centre`,
// falling to none over a further 1.5 × tolerance.
double stagePoints(double share, double centre, double tolerance, double falloff)
{
    // The distance has no sign, so too much of a stage costs as much as too little. For deep sleep
    // at a share of 0.05 (centre 0.17, tolerance 0.07, falloff 0.105) it is 0.12, which is 0.05
    // past the tolerance and leaves about 6.5 of 12.5 points.
    const double distance = std::fabs(share - centre);
    if (distance <= tolerance)
        return 12.5;
    return 12.5 * std::max(0.0, 1.0 - (distance - tolerance) / falloff);
}

// A mean over whichever parts are present. Dividing by the weights actually added means a missing
// part shifts its weight to the others instead of dragging the result down.
struct WeightedMean {
    double sum = 0;
    double weights = 0;
    void add(double part, double weight)
    {
        sum += part * weight;
        weights += weight;
    }
    bool isEmpty() const { return weights <= 0; }
    // Call only after isEmpty() has returned false; without parts this is 0 / 0.
    double value() const { return sum / weights; }
};

} // namespace

QString VitalsScoring::readinessLabel(const std::optional<qint64>& readiness)
{
    if (!readiness)
        return pick("측정 대기", "Not measured yet");
    const qint64 r = *readiness;
    // Tested from the top down, so each bound only needs its lower edge: 79 falls through to the
    // 65 step. Reordering the tests would change the labels.
    if (r >= 80)
        return pick("깊게 몰입할 수 있어요", "Ready to go deep");
    if (r >= 65)
        return pick("몰입 가능한 상태", "Ready to focus");
    if (r >= 50)
        return pick("가벼운 일부터", "Start with something light");
    if (r >= 35)
        return pick("회복이 먼저예요", "Recovery comes first");
    return pick("지금은 쉬어야 해요", "Rest today");
}

QString VitalsScoring::stressLabel(const std::optional<qint64>& stress)
{
    if (!stress)
        return pick("측정 대기", "Not measured yet");
    const qint64 s = *stress;
    // High stress is bad, so the steps run upward with inclusive upper edges: 24 is very calm, 25
    // is calm.
    if (s <= 24)
        return pick("아주 안정", "Very calm");
    if (s <= 39)
        return pick("안정", "Calm");
    if (s <= 54)
        return pick("약간 긴장", "A little tense");
    if (s <= 69)
        return pick("긴장 상태", "Tense");
    return pick("많이 눌려 있어요", "Under a lot of pressure");
}

QString VitalsScoring::sleepLabel(const std::optional<qint64>& sleep)
{
    if (!sleep)
        return pick("기록 없음", "No record");
    const qint64 s = *sleep;
    if (s >= 85)
        return pick("아주 잘 잤어요", "Slept really well");
    if (s >= 70)
        return pick("잘 잤어요", "Slept well");
    if (s >= 55)
        return pick("보통", "Okay");
    if (s >= 40)
        return pick("부족해요", "Not enough");
    return pick("많이 부족해요", "Far too little");
}

QString VitalsScoring::focusLabel(const std::optional<qint64>& liveFocus)
{
    if (!liveFocus)
        return pick("미측정", "Not measured");
    const qint64 f = *liveFocus;
    // The lowest step starts at 45, not at the 50 or 35 used for readiness, so the two scales
    // can't share a table.
    if (f >= 80)
        return pick("깊은 몰입", "Deep focus");
    if (f >= 65)
        return pick("몰입 중", "In focus");
    if (f >= 45)
        return pick("올라오는 중", "Warming up");
    return pick("아직 얕아요", "Still shallow");
}

qint64 VitalsScoring::clampScore(double value)
{
    // Comes before the clamp, which would turn infinity into 100 and has no defined answer for
    // not-a-number; both give 0 here.
    if (!std::isfinite(value))
        return 0;
    return vitals::rounded(std::clamp(value, 0.0, 100.0));
}

// The median of the usable values, so one odd day hardly moves it. Zero, negative and non-finite
// values are dropped first, and minimumCount applies to what is left.
std::optional<double> VitalsScoring::baseline(const QList<double>& values, int minimumCount)
{
    QList<double> usable;
    for (double v : values)
        if (std::isfinite(v) && v > 0)
            usable.append(v);
    // The second test matters when minimumCount is 0 or less: the median below would read from an
    // empty list.
    if (usable.size() < minimumCount || usable.isEmpty())
        return std::nullopt;
    std::sort(usable.begin(), usable.end());
    const qsizetype n = usable.size();
    if (n % 2 == 1)
        return usable[n / 2];
    // An even count has two middle values: 40, 50, 62 and 90 give (50 + 62) / 2 = 56.
    return (usable[n / 2 - 1] + usable[n / 2]) / 2.0;
}

// Adds up to 55 points for duration, 25 for the two stages and 20 for continuity. With 420 of 480
// minutes asleep, 70 deep, 90 REM, 2 awakenings and 10 minutes awake, that is 48.125 + 25 + 13 =
// 86.125, so 86.
std::optional<qint64> VitalsScoring::sleepScore(const std::optional<SleepSummary>& sleep, qint64 targetMinutes)
{
    if (!sleep || sleep->asleepMinutes <= 0)
        return std::nullopt;
    const double asleep = double(sleep->asleepMinutes);
    // Sleeping past the target earns nothing extra, and a target of 0 or less is taken as 1 to
    // keep the division valid.
    const double duration = 55.0 * std::min(asleep / double(std::max<qint64>(targetMinutes, 1)), 1.0);
    double stages = 0;
    double denominator = 75;
    // Without stage data the 25 stage points leave the denominator too, so such a night can still
    // reach 100. The counts are cast before adding, so huge values can't overflow an integer sum.
    if (double(sleep->deepMinutes) + double(sleep->remMinutes) + double(sleep->coreMinutes) >= 1) {
        stages = stagePoints(double(sleep->deepMinutes) / asleep, 0.17, 0.07, 0.105)
            + stagePoints(double(sleep->remMinutes) / asleep, 0.22, 0.08, 0.12);
        denominator = 100;
    }
    // Continuity stops at 0; a very broken night can't eat into the duration points.
    const double continuity =
        std::max(0.0, 20.0 - (1.5 * double(sleep->awakenings) + 0.4 * double(sleep->awakeMinutes)));
    return clampScore((duration + stages + continuity) / denominator * 100.0);
}

// Both parts give 30 when today equals the baseline, so an ordinary day lands on 30. HRV 40
// against 50 gives 44, and a resting rate of 63 against 60 gives 42; weighted, 0.7 × 44 + 0.3 × 42
// = 43.4, so 43. A part without its baseline is left out.
std::optional<qint64> VitalsScoring::stressScore(const std::optional<double>& hrv,
                                                 const std::optional<double>& hrvBaseline,
                                                 const std::optional<double>& restingHeartRate,
                                                 const std::optional<double>& restingBaseline)
{
    WeightedMean mean;
    // Lower HRV raises stress. The clamp to 2–95 keeps one extreme reading from reaching either
    // end of the scale.
    if (hrv && hrvBaseline && *hrv > 0 && *hrvBaseline > 0)
        mean.add(std::clamp(100.0 - 70.0 * *hrv / *hrvBaseline, 2.0, 95.0), 0.7);
    if (restingHeartRate && restingBaseline && *restingHeartRate > 0 && *restingBaseline > 0)
        mean.add(std::clamp(30.0 + 4.0 * (*restingHeartRate - *restingBaseline), 2.0, 95.0), 0.3);
    if (mean.isEmpty())
        return std::nullopt;
    return clampScore(mean.value());
}

std::optional<qint64> VitalsScoring::readinessScore(const std::optional<qint64>& sleep,
                                                    const std::optional<qint64>& stress,
                                                    const std::optional<double>& hrvRatio,
                                                    const std::optional<qint64>& recentExerciseMinutes)
{
    WeightedMean mean;
    if (sleep)
        mean.add(double(*sleep), 0.45);
    // Stress is turned round, because here a higher number has to mean better.
    if (stress)
        mean.add(100.0 - double(*stress), 0.35);
    if (hrvRatio) {
        // A ratio of 0.75 maps to 0 and 1.2 to 100; HRV exactly at the baseline gives about 56.
        const double part = (*hrvRatio - 0.75) / 0.45 * 100.0;
        mean.add(std::isfinite(part) ? std::clamp(part, 0.0, 100.0) : 0.0, 0.2);
    }
    if (mean.isEmpty())
        return std::nullopt;
    double value = mean.value();
    // Taken off after averaging, so it costs a flat 5 points whatever parts are present: sleep 80
    // and stress 30 give 75.625, and 120 minutes of exercise make that 70.625, so 71. Exactly 90
    // minutes costs nothing, and exercise alone yields no score.
    if (recentExerciseMinutes && *recentExerciseMinutes > 90)
        value -= 5;
    return clampScore(value);
}

qint64 VitalsScoring::focusDepth(double meanHeartRate, const std::optional<double>& restingHeartRate,
                                 const std::optional<double>& hrvSDNN)
{
    // With a resting rate, 25 beats above it use up the whole heart part; without one, a fixed
    // scale from 55 to 95 stands in.
    double heart = restingHeartRate && *restingHeartRate > 0 ? 1.0 - (meanHeartRate - *restingHeartRate) / 25.0
                                                              : 1.0 - (meanHeartRate - 55.0) / 40.0;
    // The finite test has to be here: not-a-number fails both comparisons and would otherwise pass
    // through.
    if (!std::isfinite(heart) || heart < 0)
        heart = 0;
    else if (heart > 1)
        heart = 1;
    double depth = heart;
    if (hrvSDNN && *hrvSDNN > 0) {
        const double quotient = *hrvSDNN / 60.0;
        // HRV counts fully from 60 ms. A pulse 5 above resting gives 0.8 and HRV 45 gives 0.75, so
        // 0.48 + 0.3 = 0.78, or 78. Without HRV the heart part alone fills the scale, giving 80.
        depth = 0.6 * heart + 0.4 * (std::isfinite(quotient) ? std::min(quotient, 1.0) : 0.0);
    }
    return clampScore(depth * 100.0);
}

// Reasons are added in a fixed order, sleep, then HRV, then resting heart rate, and that order
// decides which survive the cut at the end.
QList<QString> VitalsScoring::drivers(const VitalsMetrics& today, const std::optional<double>& hrvBaseline,
                                      const std::optional<double>& restingBaseline, qint64 sleepTargetMinutes)
{
    QList<QString> out;
    const std::optional<SleepSummary>& sleep = today.sleep;
    if (sleep && sleep->asleepMinutes > 0) {
        const qint64 asleep = sleep->asleepMinutes;
        const qint64 shortBy = sleepTargetMinutes - asleep;
        const QString slept = VitalsFormat::minutesText(asleep);
        // The half hour either side of the target counts as met: for 480 minutes, 440 is 40 short,
        // 460 and 500 are about on target, and 515 is plenty.
        if (shortBy >= 30)
            out << OvikLanguageResolver::pick(
                QString::fromUtf8("수면 ") + slept + QString::fromUtf8(" — 목표보다 ")
                    + VitalsFormat::minutesText(shortBy) + QString::fromUtf8(" 짧아요"),
                QStringLiteral("Slept ") + slept + QString::fromUtf8(" — ") + VitalsFormat::minutesText(shortBy)
                    + QStringLiteral(" short of your target"));
        else if (shortBy > -30)
            out << OvikLanguageResolver::pick(QString::fromUtf8("수면 ") + slept + QString::fromUtf8(" — 목표에 거의 맞췄어요"),
                                              QStringLiteral("Slept ") + slept
                                                  + QString::fromUtf8(" — just about on target"));
        else
            out << OvikLanguageResolver::pick(QString::fromUtf8("수면 ") + slept + QString::fromUtf8(" — 충분히 잤어요"),
                                              QStringLiteral("Slept ") + slept + QString::fromUtf8(" — plenty of rest"));

        // A share of 0.1 is also where sleepScore() begins to take points off for too little deep
        // sleep. Dividing is possible because asleep is above 0 in this branch.
        if (sleep->hasStages()
            && double(sleep->deepMinutes) / double(asleep) < 0.1) {
            const QString deep = QString::number(sleep->deepMinutes);
            const QString pct = number(double(sleep->deepMinutes) / double(asleep) * 100.0);
            out << OvikLanguageResolver::pick(
                QString::fromUtf8("깊은 수면 ") + deep + QString::fromUtf8("분 — 비중이 낮아요 (") + pct + QStringLiteral("%)"),
                QStringLiteral("Deep sleep ") + deep + QString::fromUtf8("m — a small share of the night (") + pct
                    + QStringLiteral("%)"));
        }
        if (sleep->awakenings >= 3) {
            const QString n = QString::number(sleep->awakenings);
            out << OvikLanguageResolver::pick(QString::fromUtf8("밤중에 ") + n + QString::fromUtf8("번 깼어요 — 수면이 끊겼습니다"),
                                              QStringLiteral("Woke ") + n + QString::fromUtf8(" times — a broken night"));
        }
    } else {
        // A missing night is itself a reason, so the list has at least one entry in either branch.
        out << pick("어젯밤 수면 기록이 없어요 — 워치를 차고 자면 잡힙니다",
                    "No sleep recorded last night — wear your watch to bed and it'll show up");
    }

    if (const auto mean = today.hrvMean()) {
        const QString hrv = QStringLiteral("HRV ") + number(*mean) + QStringLiteral("ms");
        if (hrvBaseline && *hrvBaseline > 0) {
            // Relative to the baseline: 40 against 50 is -0.2 and reads "20% below". Changes under
            // 15% either way count as the usual range.
            const double change = (*mean - *hrvBaseline) / *hrvBaseline;
            const QString pct = number(std::fabs(change) * 100.0);
            if (change <= -0.15) {
                const QString base = number(*hrvBaseline);
                out << OvikLanguageResolver::pick(
                    hrv + QString::fromUtf8(" — 평소(") + base + QString::fromUtf8("ms)보다 ") + pct + QString::fromUtf8("% 낮아요"),
                    hrv + QString::fromUtf8(" — ") + pct + QStringLiteral("% below your usual ") + base + QStringLiteral("ms"));
            } else if (change >= 0.15) {
                out << OvikLanguageResolver::pick(
                    hrv + QString::fromUtf8(" — 평소보다 ") + pct + QString::fromUtf8("% 높아요, 회복이 좋습니다"),
                    hrv + QString::fromUtf8(" — ") + pct + QStringLiteral("% above your usual, recovery looks good"));
            } else {
                out << OvikLanguageResolver::pick(hrv + QString::fromUtf8(" — 평소 범위예요"),
                                                  hrv + QString::fromUtf8(" — right in your usual range"));
            }
        } else {
            // Uses the same constant that scores() passes to baseline(), so the text names the
            // number of days really required.
            const QString days = QString::number(baselineMinimumDays);
            out << OvikLanguageResolver::pick(
                hrv + QString::fromUtf8(" — 기준선을 만드는 중이에요 (") + days + QString::fromUtf8("일 이상 필요)"),
                hrv + QString::fromUtf8(" — still building your baseline (") + days + QStringLiteral("+ days needed)"));
        }
    }

    // Unlike HRV, a missing baseline or a difference under 3 bpm adds no line here.
    if (today.restingHeartRate && restingBaseline) {
        const double diff = *today.restingHeartRate - *restingBaseline;
        const QString resting = number(*today.restingHeartRate);
        if (diff >= 3)
            out << OvikLanguageResolver::pick(
                QString::fromUtf8("안정심박 ") + resting + QString::fromUtf8("bpm — 평소보다 ") + number(diff)
                    + QString::fromUtf8("bpm 높아요"),
                QStringLiteral("Resting heart rate ") + resting + QString::fromUtf8("bpm — ") + number(diff)
                    + QStringLiteral("bpm above your usual"));
        else if (diff <= -3)
            out << OvikLanguageResolver::pick(
                QString::fromUtf8("안정심박 ") + resting + QString::fromUtf8("bpm — 평소보다 낮아요, 좋은 신호입니다"),
                QStringLiteral("Resting heart rate ") + resting
                    + QString::fromUtf8("bpm — below your usual, a good sign"));
    }

    // Sleep can give three lines and the other two measures one each. When all five are present,
    // the resting heart rate line is the one dropped.
    if (out.size() > 4)
        out.resize(4);
    return out;
}

VitalsScores VitalsScoring::scores(const VitalsMetrics& today, const QList<VitalsMetrics>& history,
                                   const std::optional<DeepMeasure>& latestMeasure, const QDateTime& now,
                                   qint64 sleepTargetMinutes, double measureMaxAge)
{
    QList<double> hrvMeans;
    QList<double> restingRates;
    for (const VitalsMetrics& day : history) {
        // A day without a reading adds nothing, so the two lists can differ in length and one
        // baseline may exist without the other.
        if (const auto mean = day.hrvMean())
            hrvMeans.append(*mean);
        if (day.restingHeartRate)
            restingRates.append(*day.restingHeartRate);
    }
    const std::optional<double> hrvBaseline = baseline(hrvMeans, baselineMinimumDays);
    const std::optional<double> restingBaseline = baseline(restingRates, baselineMinimumDays);

    VitalsScores s;
    s.sleep = sleepScore(today.sleep, sleepTargetMinutes);
    s.stress = stressScore(today.hrvMean(), hrvBaseline, today.restingHeartRate, restingBaseline);
    std::optional<double> ratio;
    // The ratio stays empty without a positive baseline, and readinessScore() then spreads its
    // weight over the other parts.
    if (const auto mean = today.hrvMean(); mean && hrvBaseline && *hrvBaseline > 0)
        ratio = *mean / *hrvBaseline;
    // Reads the last entry as the most recent day, so history must be ordered oldest first; the
    // baselines don't depend on the order.
    const std::optional<qint64> exercise =
        history.isEmpty() ? std::nullopt : history.last().exerciseMinutes;
    // Must follow the sleep and stress scores, which it takes as inputs.
    s.readiness = readinessScore(s.sleep, s.stress, ratio, exercise);
    if (latestMeasure) {
        const qint64 ageMs = latestMeasure->startedAt.msecsTo(now);
        // A measurement dated after `now` is ignored, and one exactly measureMaxAge seconds old
        // still counts. The depth is copied as stored, without another clamp.
        if (ageMs >= 0 && double(ageMs) / 1000.0 <= measureMaxAge)
            s.liveFocus = latestMeasure->focusDepth;
    }
    s.drivers = drivers(today, hrvBaseline, restingBaseline, sleepTargetMinutes);
    return s;
}

} // namespace ovik
