#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QTimeZone;

namespace ovik {

struct DailyVitals;
struct DeepMeasure;
struct FocusLedgerTrend;
struct FocusWindow;
struct MealEntry;
struct SleepSummary;
struct VitalsCoachResult;
class VitalsEngine;

// What the vitals screen and the Health card of the connectors screen show,
// worked out from the vitals engine as finished texts and numbers, so that
// the views only lay them out. Texts are in the app's language.
class VitalsDashboard {
public:
    VitalsDashboard() = delete;

    // The whole screen: "trackingOff", "healthLink", "ring", "tiles",
    // "recovered", "measure", "golden", "sleep", "meals", "advice", "status",
    // "disclaimer". `measureSeconds` is 60, 180 or 300.
    static QVariantMap screen(const VitalsEngine& engine, const QDateTime& now, bool phoneConnected,
                              int measureSeconds, const QString& betaInstallUrl);
    // The Apple Health card of the connectors screen: "status", "connected",
    // "metricLine", "metricIsHint", "arrivalLine", "resultText".
    static QVariantMap healthCard(const VitalsEngine& engine, const QDateTime& now);

    static QVariantMap healthLink(const std::optional<QDateTime>& latestAt, bool phoneConnected,
                                  const QDateTime& now, const QString& betaInstallUrl);
    static QVariantMap golden(const QList<FocusWindow>& windows, const QDateTime& now, const QTimeZone& calendar);
    static QVariantMap sleep(const std::optional<DailyVitals>& today);
    static QVariantMap meals(const std::optional<DailyVitals>& today);
    static QVariantMap advice(const std::optional<VitalsCoachResult>& coach, bool isCoaching, const QDateTime& now);
    static QVariantMap measure(const std::optional<DailyVitals>& today, int measureSeconds);
    // The recovered-time card of this week's focus ledger: "header", and
    // either "invitation" or "headline", "headlineWords", "stats" ({label,
    // value, tint}), and where they apply "trend" with "trendUp", "share",
    // "deepestDay".
    static QVariantMap recovered(const FocusLedgerTrend& ledger);
    // The morning card at `now`: "greeting", "hint", "ring" ({score, number,
    // live}) and "lines" ({symbol, text, tint, tintValue}); `ownerName` with
    // its honorific, `openTasks` the number of open to-dos.
    static QVariantMap morning(const VitalsEngine& engine, const QDateTime& now, const QString& ownerName,
                               int openTasks);
    static QString macroLine(const MealEntry& meal);
    // The newest of today's on-demand measurements; the first of equal ones.
    static std::optional<DeepMeasure> latestDeepMeasure(const std::optional<DailyVitals>& today);
    // Whether an "iphone" heartbeat is younger than 1800 seconds.
    static bool phoneConnected(const QList<QPair<QString, QDateTime>>& devices, const QDateTime& now);
    // A whole number of a real, toward zero; 0 for what is not finite.
    static qint64 whole(double value);
};

} // namespace ovik
