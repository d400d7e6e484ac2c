#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace ovik {

// One sample of the frontmost application.
struct DayLogTimelineEntry {
    QDateTime timestamp;
    QString bundleId;
    QString appName;

    // {"timestamp": seconds since 2001 (with fraction), "bundleId", "appName"};
    // all three required when reading.
    QJsonObject toJson() const;
    static std::optional<DayLogTimelineEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const DayLogTimelineEntry&, const DayLogTimelineEntry&) = default;
};

// One application's total for a day.
struct DayLogAppSummary {
    QString bundleId;
    QString appName;  // of the application's latest entry
    double seconds = 0;
    QDateTime lastActiveAt;

    const QString& id() const { return bundleId; }
    // Nearest whole minute (halves away from zero), at least 1.
    int minutes() const;

    friend bool operator==(const DayLogAppSummary&, const DayLogAppSummary&) = default;
};

class DayLogTimeline {
public:
    DayLogTimeline() = delete;

    // Each entry lasts until the next one (the last until `now`), clamped to
    // 0..1800 seconds, and is credited to its application; longest first,
    // equal times by name.
    static QList<DayLogAppSummary> appSummaries(QList<DayLogTimelineEntry> entries, const QDateTime& now);
    // "HH:mm App -> HH:mm App" of the earliest `limit` entries, times in
    // `clock` (the device's zone); "타임라인 없음" without entries.
    static QString compactText(QList<DayLogTimelineEntry> entries, qsizetype limit,
                               const QTimeZone& clock = QTimeZone::systemTimeZone());
    // The timeline with `entry` added, unless its last entry is of the same application.
    static QList<DayLogTimelineEntry> appending(const DayLogTimelineEntry& entry, QList<DayLogTimelineEntry> timeline);
};

class DayLogSnapshotSampler {
public:
    DayLogSnapshotSampler() = delete;

    // `count` items spread evenly over `items`, first and last included, in
    // order; all items when count is not between 1 and n − 1.
    template <typename T>
    static QList<T> evenlySpaced(const QList<T>& items, qsizetype count)
    {
        const qsizetype n = items.size();
        if (count <= 0 || count >= n)
            return items;
        if (count == 1)
            return {items.first()};
        QList<T> picked;
        picked.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const double index = std::round(double(i) * double(n - 1) / double(count - 1));
            picked.append(items.at(qsizetype(index)));
        }
        return picked;
    }
};

class DayDigestGuard {
public:
    DayDigestGuard() = delete;

    // Due when enabled, not yet made today (by `lastDigestDay`), and the hour
    // of `now` in `calendar` has reached `hour`.
    static bool isDue(const QDateTime& now, bool enabled, int hour, const std::optional<QString>& lastDigestDay,
                      const QTimeZone& calendar = QTimeZone::systemTimeZone());
    // "yyyy-MM-dd" of `date` in `calendar` (0 for a missing component).
    static QString dayKey(const QDateTime& date, const QTimeZone& calendar = QTimeZone::systemTimeZone());
};

} // namespace ovik
