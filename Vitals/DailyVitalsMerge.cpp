/*
 * Joins two copies of one day's record and boils a record down to a text that can be compared. The
 * merge picks a primary copy for metrics and scores, unites meals, sessions and measures by key,
 * takes the focus windows whole from one side, and sorts each list by time. The fingerprint sorts
 * its own copies of those lists and puts many figures into coarse buckets, so a drift inside a
 * bucket leaves the text alone. Neither changes the record it is called on.
 */
#include "Vitals/DailyVitals.h"

#include "Vitals/VitalsNumbers.h"

#include "Core/CanonicalJson.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovik {

using vitals::saturated;
using vitals::truncated;

// --- merge ------------------------------------------------------------------------

namespace {

// Items collected by key in the order met; `replace` decides whether a later
// item with a known key takes the earlier one's place.
template <typename T, typename Key, typename Replace>
QList<T> collect(const QList<T>& first, const QList<T>& second, Key key, Replace replace)
{
    // Starts empty and runs over both lists, so duplicates inside one list collapse too, not only
    // those across the two. A replacement takes over the position of the item first met; the
    // callers sort afterwards. The linear search asks nothing of the key but ==.
    QList<T> items;
    for (const QList<T>* list : {&first, &second}) {
        for (const T& item : *list) {
            const auto found = std::find_if(items.begin(), items.end(), [&](const T& t) { return key(t) == key(item); });
            if (found == items.end())
                items.append(item);
            else if (replace(*found, item))
                *found = item;
        }
    }
    return items;
}

qint64 observedMinutes(const QList<FocusWindow>& windows)
{
    // Saturates: a day file from another device can carry any count.
    qint64 sum = 0;
    for (const FocusWindow& w : windows) {
        // The sign of the addend tells which end was passed, since only a negative count can push
        // the sum below the minimum. The wrapped value left in sum is not read again.
        if (__builtin_add_overflow(sum, w.minutesObserved, &sum))
            return w.minutesObserved < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return sum;
}

} // namespace

DailyVitals DailyVitals::merged(const DailyVitals& incoming) const
{
    const DailyVitals& stored = *this;
    // Records of different days have nothing to unite, so the incoming one is dropped whole.
    if (stored.day != incoming.day)
        return stored;
    // On equal timestamps the stored copy counts as the newer one.
    const bool storedIsNewer = stored.updatedAt >= incoming.updatedAt;
    const int storedCount = stored.metrics.filledCount();
    const int incomingCount = incoming.metrics.filledCount();
    // The fuller copy leads and age only breaks a tie. With 5 filled metrics stored and 8
    // incoming, incoming is primary even if stored is newer; at 8 against 8 the newer copy leads.
    const bool storedIsPrimary = storedCount != incomingCount ? storedCount > incomingCount : storedIsNewer;
    const DailyVitals& primary = storedIsPrimary ? stored : incoming;
    const DailyVitals& secondary = storedIsPrimary ? incoming : stored;

    DailyVitals result;
    result.day = stored.day;
    // Metrics come from one copy and are not mixed field by field, unlike the scores, where the
    // secondary copy is consulted as well.
    result.metrics = primary.metrics;
    result.scores = primary.scores.filling(secondary.scores);

    // On a clash the stored meal stays unless only the incoming one has been
    // saved to the health store.
    result.meals = collect(
        stored.meals, incoming.meals, [](const MealEntry& m) { return m.id; },
        [](const MealEntry& taken, const MealEntry& later) { return !taken.writtenToHealth && later.writtenToHealth; });
    // The sort is stable, so meals with the same time stay in the order collect gave them, stored
    // ones ahead of newly added ones.
    std::stable_sort(result.meals.begin(), result.meals.end(),
                     [](const MealEntry& a, const MealEntry& b) { return a.at < b.at; });

    // On a clash the incoming session and measure win.
    result.focusSessions = collect(
        stored.focusSessions, incoming.focusSessions, [](const FocusSession& s) { return s.id; },
        [](const FocusSession&, const FocusSession&) { return true; });
    std::stable_sort(result.focusSessions.begin(), result.focusSessions.end(),
                     [](const FocusSession& a, const FocusSession& b) { return a.startedAt < b.startedAt; });
    // Measures are matched by their start instant in milliseconds, so two starts 1 ms apart remain
    // two measures.
    result.deepMeasures = collect(
        stored.deepMeasures, incoming.deepMeasures, [](const DeepMeasure& m) { return m.startedAt.toMSecsSinceEpoch(); },
        [](const DeepMeasure&, const DeepMeasure&) { return true; });
    std::stable_sort(result.deepMeasures.begin(), result.deepMeasures.end(),
                     [](const DeepMeasure& a, const DeepMeasure& b) { return a.startedAt < b.startedAt; });

    // The focus map is not united: the copy that observed more minutes wins.
    result.focusWindows = observedMinutes(incoming.focusWindows) > observedMinutes(stored.focusWindows)
        ? incoming.focusWindows
        : stored.focusWindows;
    std::stable_sort(result.focusWindows.begin(), result.focusWindows.end(),
                     [](const FocusWindow& a, const FocusWindow& b) { return a.hour < b.hour; });

    // Time and device follow age alone, not the choice of primary, and share one test so that the
    // pair stays together. A fuller incoming copy can thus supply the metrics while a newer stored
    // copy supplies the time and device.
    result.updatedAt = storedIsNewer ? stored.updatedAt : incoming.updatedAt;
    result.device = storedIsNewer ? stored.device : incoming.device;
    return result;
}

// --- fingerprint ------------------------------------------------------------------

qint64 DailyVitals::fingerprintBucket(const std::optional<double>& value, double step)
{
    // The negated comparisons also catch NaN, for which `> 0` is false. Absent, zero and negative
    // values share bucket 0 with positive values below one step.
    if (!value || !(*value > 0) || !(step > 0))
        return 0;
    // With a step of 500, 1240 gives floor(2.48) = 2 and 1499 still gives 2; bucket 3 starts at
    // 1500.
    return saturated(std::floor(*value / step));
}

// The update time and device stay out, so copies that differ only in those give the same text.
// Labels, steps and the order of parts belong to the format: changing one makes new fingerprints
// differ from earlier ones of the same record.
QString DailyVitals::contentFingerprint() const
{
    const auto n = [](qint64 v) { return QString::number(v); };
    // -1 keeps an absent value apart from a real 0, a difference the bucketed figures do not show.
    const auto orMinusOne = [&](const std::optional<qint64>& v) { return n(v.value_or(-1)); };
    const auto asReal = [](const std::optional<qint64>& v) {
        return v ? std::optional<double>(double(*v)) : std::nullopt;
    };

    QStringList parts;
    parts << day;
    // Scores go in unbucketed: a readiness of 72 with the other three absent reads
    // r72/s-1/z-1/l-1.
    parts << QStringLiteral("r") + orMinusOne(scores.readiness) + QStringLiteral("/s") + orMinusOne(scores.stress)
            + QStringLiteral("/z") + orMinusOne(scores.sleep) + QStringLiteral("/l") + orMinusOne(scores.liveFocus);
    parts << QStringList(scores.drivers).join(QLatin1Char('|'));
    // The one part that is left out when its data is absent; the others are written even when they
    // hold nothing.
    if (const auto& s = metrics.sleep)
        parts << QStringLiteral("sleep") + n(s->asleepMinutes) + QLatin1Char('/') + n(s->deepMinutes)
                + QLatin1Char('/') + n(s->remMinutes) + QLatin1Char('/') + n(s->awakeMinutes) + QLatin1Char('/')
                + n(s->awakenings);
    parts << QStringLiteral("hrv") + n(fingerprintBucket(metrics.hrvMean(), 1));
    parts << QStringLiteral("rhr") + n(fingerprintBucket(metrics.restingHeartRate, 1));
    parts << QStringLiteral("whr") + n(fingerprintBucket(metrics.walkingHeartRateAverage, 1));
    parts << QStringLiteral("rr") + n(fingerprintBucket(metrics.respiratoryRate, 1));
    // 420 and 449 kcal both give active8, and 450 gives active9.
    parts << QStringLiteral("active") + n(fingerprintBucket(metrics.activeEnergyKcal, 50));
    parts << QStringLiteral("basal") + n(fingerprintBucket(metrics.basalEnergyKcal, 100));
    parts << QStringLiteral("diet") + n(fingerprintBucket(metrics.dietaryEnergyKcal, 50));
    parts << QStringLiteral("steps") + n(fingerprintBucket(asReal(metrics.steps), 500));
    parts << QStringLiteral("ex") + n(fingerprintBucket(asReal(metrics.exerciseMinutes), 5));
    parts << QStringLiteral("stand") + orMinusOne(metrics.standHours) + QStringLiteral("/mind")
            + orMinusOne(metrics.mindfulMinutes);

    // Sorts a copy because the method is const. Ordering by id text makes the part independent of
    // the order in which the meals are held.
    QList<MealEntry> sortedMeals = meals;
    std::stable_sort(sortedMeals.begin(), sortedMeals.end(), [](const MealEntry& a, const MealEntry& b) {
        return CanonicalJson::uuidText(a.id) < CanonicalJson::uuidText(b.id);
    });
    QString mealsPart = QStringLiteral("meals");
    for (const MealEntry& m : sortedMeals)
        mealsPart += CanonicalJson::uuidText(m.id).left(8) + n(truncated(m.calories))
            + (m.writtenToHealth ? QLatin1Char('H') : QLatin1Char('-'));
    parts << mealsPart;

    QList<FocusWindow> sortedWindows = focusWindows;
    std::stable_sort(sortedWindows.begin(), sortedWindows.end(),
                     [](const FocusWindow& a, const FocusWindow& b) { return a.hour < b.hour; });
    QStringList windowTexts;
    for (const FocusWindow& w : sortedWindows)
        windowTexts << n(w.hour) + QLatin1Char(':') + n(truncated(w.score * 100.0)) + QLatin1Char(':')
                + n(w.minutesObserved);
    parts << QStringLiteral("windows") + windowTexts.join(QLatin1Char(','));

    QList<DeepMeasure> sortedMeasures = deepMeasures;
    std::stable_sort(sortedMeasures.begin(), sortedMeasures.end(),
                     [](const DeepMeasure& a, const DeepMeasure& b) { return a.startedAt < b.startedAt; });
    QStringList measureTexts;
    // Integer division drops the milliseconds, so 1700000000123 is written as 1700000000, coarser
    // than the key the merge uses.
    for (const DeepMeasure& m : sortedMeasures)
        measureTexts << n(m.startedAt.toMSecsSinceEpoch() / 1000) + QLatin1Char(':') + n(m.focusDepth);
    parts << QStringLiteral("measures") + measureTexts.join(QLatin1Char(','));

    QList<FocusSession> sortedSessions = focusSessions;
    std::stable_sort(sortedSessions.begin(), sortedSessions.end(),
                     [](const FocusSession& a, const FocusSession& b) { return a.startedAt < b.startedAt; });
    QStringList sessionTexts;
    for (const FocusSession& s : sortedSessions)
        sessionTexts << CanonicalJson::uuidText(s.id).left(8) + QLatin1Char(':') + n(s.minutes()) + QLatin1Char(':')
                + n(s.interruptedCount);
    parts << QStringLiteral("sessions") + sessionTexts.join(QLatin1Char(','));

    return parts.join(QLatin1Char(';'));
}

} // namespace ovik
