#pragma once

#include "Core/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class QTimeZone;

namespace ovik {

struct DayLogTimelineEntry;
struct FocusSession;
struct FocusWindow;

// One stretch of observed focus.
struct FocusEvidence {
    QDateTime startedAt;
    double minutes = 0;
    double quality = 0;  // 0-1, how undisturbed it was
    QString source;      // "daylog" for timeline evidence, else the session's source

    // {"startedAt" (ISO 8601), "minutes", "quality", "source"}.
    QJsonObject toJson() const;
    static std::optional<FocusEvidence> fromJson(const QJsonObject& object);
    friend bool operator==(const FocusEvidence&, const FocusEvidence&) = default;
};

// Learns at which hours of the day the user focuses best, from how long the
// user stayed in one application and from the recorded focus sessions, and
// answers questions about that hourly map. Every operation is a pure
// function; the "calendar" is the Gregorian calendar in a time zone.
class ChronotypeProfile {
public:
    ChronotypeProfile() = delete;

    struct HourSlice {
        int hour = 0;
        double minutes = 0;
        friend bool operator==(const HourSlice&, const HourSlice&) = default;
    };

    enum class FocusBucket { morning, afternoon, night, wild };

    // Minutes of evidence per observed day in one hour that give it full depth.
    static constexpr double depthMinutesPerDay = 40.0;
    // The total evidence minutes below which no map is drawn.
    static constexpr int minimumMapMinutes = 180;

    // The macOS bundle identifiers whose time never counts as focus, in
    // their stored order (exact comparison).
    static const QList<QString>& ignoredBundleIDList();
    static const QSet<QString>& ignoredBundleIDs();
    // The same kinds of application as this desktop names them (the
    // window's class): messaging, music and video players, system settings,
    // file managers, the lock screen. Lower case; compared case-insensitively.
    static const QSet<QString>& ignoredApplicationNames();
    // Whether an entry's application is skipped: its identifier is in
    // `ignoring`, or matches one of `ignoringNames` in any letter case.
    static bool isIgnored(const QString& bundleId, const QSet<QString>& ignoring,
                          const QSet<QString>& ignoringNames);

    // Stretches of the day-log timeline: each entry lasts until the next one
    // (the last until `until`); ignored applications and stretches shorter
    // than `minMinutes` give nothing; longer ones count up to `capMinutes`,
    // at full quality from `fullQualityMinutes`.
    static QList<FocusEvidence> evidence(const QList<DayLogTimelineEntry>& fromTimeline, const QDateTime& until,
                                         const QSet<QString>& ignoring, double minMinutes, double capMinutes,
                                         double fullQualityMinutes,
                                         const QSet<QString>& ignoringNames = ignoredApplicationNames());
    // Sessions of at least five whole minutes, weighted by interruptions.
    static QList<FocusEvidence> evidence(const QList<FocusSession>& fromSessions);

    // The parts of one stretch that fall into each clock hour (at most 48).
    static QList<HourSlice> hourSlices(const FocusEvidence& of, const QTimeZone& calendar);

    // The hourly focus map, sorted by hour; empty below `minimumMinutes`.
    static QList<FocusWindow> focusWindows(const QList<FocusEvidence>& from, const QTimeZone& calendar,
                                           int minimumMinutes);
    // The `count` best-scoring windows with enough minutes, sorted by hour.
    static QList<FocusWindow> topWindows(const QList<FocusWindow>& in, int count, qint64 minMinutes);
    // The next good window after the hour of `after`, else the first good one
    // (tomorrow's).
    static std::optional<FocusWindow> nextWindow(const QList<FocusWindow>& in, const QDateTime& after,
                                                 const QTimeZone& calendar, double minScore, qint64 minMinutes);
    static std::optional<FocusBucket> dominantBucket(const QList<FocusWindow>& in, qint64 minMinutes);
    // One sentence naming the best hours, in the app's language.
    static QString summary(const QList<FocusWindow>& of, qint64 minMinutes);
    // "9am" / "오전 9시", "noon" / "정오", "midnight" / "자정".
    static QString hourText(int hour);
    // Consecutive hours grouped into (first, last) runs, ascending.
    static QList<std::pair<int, int>> hourRuns(QList<int> hours);
};

QString toRaw(ChronotypeProfile::FocusBucket bucket);
template <>
std::optional<ChronotypeProfile::FocusBucket> fromRaw<ChronotypeProfile::FocusBucket>(const QString& raw);
template <>
QList<ChronotypeProfile::FocusBucket> allCases<ChronotypeProfile::FocusBucket>();
// The bucket's bilingual label in the app's language.
QString label(ChronotypeProfile::FocusBucket bucket);

} // namespace ovik
