#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

struct DeepMeasure;
struct SleepSummary;
struct VitalsMetrics;
struct VitalsScores;

// Labels for the 0-100 scores, and the formulas that make a day's scores
// from its measures. Scores arrive already computed from the phone; the
// formulas are kept here beside the labels so that both sides agree.
class VitalsScoring {
public:
    VitalsScoring() = delete;

    static constexpr qint64 sleepTargetMinutes = 450;
    static constexpr int baselineMinimumDays = 3;

    // Short verdicts in the app's language; an absent score has its own.
    static QString readinessLabel(const std::optional<qint64>& readiness);
    static QString stressLabel(const std::optional<qint64>& stress);
    static QString sleepLabel(const std::optional<qint64>& sleep);
    static QString focusLabel(const std::optional<qint64>& liveFocus);

    // One day's scores; `history` holds earlier days, most recent last. A
    // measure counts for live focus when taken no later than `now` and at
    // most `measureMaxAge` seconds before it.
    static VitalsScores scores(const VitalsMetrics& today, const QList<VitalsMetrics>& history,
                               const std::optional<DeepMeasure>& latestMeasure, const QDateTime& now,
                               qint64 sleepTargetMinutes, double measureMaxAge);
    static std::optional<qint64> sleepScore(const std::optional<SleepSummary>& sleep, qint64 targetMinutes);
    static std::optional<qint64> stressScore(const std::optional<double>& hrv, const std::optional<double>& hrvBaseline,
                                             const std::optional<double>& restingHeartRate,
                                             const std::optional<double>& restingBaseline);
    static std::optional<qint64> readinessScore(const std::optional<qint64>& sleep, const std::optional<qint64>& stress,
                                                const std::optional<double>& hrvRatio,
                                                const std::optional<qint64>& recentExerciseMinutes);
    // The median of the finite positive values, when there are at least
    // `minimumCount` of them.
    static std::optional<double> baseline(const QList<double>& values, int minimumCount);
    // Up to four sentences explaining the scores, in the app's language.
    static QList<QString> drivers(const VitalsMetrics& today, const std::optional<double>& hrvBaseline,
                                  const std::optional<double>& restingBaseline, qint64 sleepTargetMinutes);
    static qint64 focusDepth(double meanHeartRate, const std::optional<double>& restingHeartRate,
                             const std::optional<double>& hrvSDNN);
    // 0 for a value that is not finite; else clamped to 0-100 and rounded
    // halves away from zero.
    static qint64 clampScore(double value);
};

} // namespace ovik
