#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One calendar day of body and focus data, as this Mac and the user's other
// devices exchange it. Measures come from the phone and the watch; this Mac
// adds meals, focus sessions and the hourly focus map.
//
// JSON form (day files and relay files alike): one object per type, keys
// exactly the field names. Required fields are always written (lists as
// arrays, empty or not); absent optionals are left out, never null. Reading
// is strict: a required key that is missing, null or of the wrong kind, a
// date not of the form 2025-03-04T08:15:00Z (or with a numeric offset), or an
// identifier that is not UUID text makes the whole record unreadable. Unknown
// keys are ignored. Dates are written in UTC to the whole second; UUIDs in
// upper case.
//
// Equality compares every field: reals numerically, dates as instants
// (fractions included), texts under canonical equivalence.
namespace ovik {

// One heart-rate-variability reading.
struct HRVReading {
    QDateTime at;
    double sdnn = 0;  // milliseconds

    QJsonObject toJson() const;
    static std::optional<HRVReading> fromJson(const QJsonObject& object);
    friend bool operator==(const HRVReading&, const HRVReading&) = default;
};

// Last night's sleep; every count is minutes except `awakenings`.
struct SleepSummary {
    std::optional<QDateTime> bedtime;
    std::optional<QDateTime> wakeTime;
    qint64 inBedMinutes = 0;
    qint64 asleepMinutes = 0;
    qint64 deepMinutes = 0;
    qint64 remMinutes = 0;
    qint64 coreMinutes = 0;
    qint64 awakeMinutes = 0;
    qint64 awakenings = 0;

    // The time asleep as a duration text in the app's language.
    QString asleepText() const;
    // Whether deep, REM and core sleep were told apart.
    bool hasStages() const;

    QJsonObject toJson() const;
    static std::optional<SleepSummary> fromJson(const QJsonObject& object);
    friend bool operator==(const SleepSummary&, const SleepSummary&) = default;
};

// The day's measures. An absent measure was not measured or not received.
struct VitalsMetrics {
    std::optional<double> restingHeartRate;         // beats per minute
    std::optional<double> walkingHeartRateAverage;  // beats per minute
    QList<HRVReading> hrv;
    std::optional<double> respiratoryRate;  // breaths per minute
    std::optional<SleepSummary> sleep;
    std::optional<double> activeEnergyKcal;
    std::optional<double> basalEnergyKcal;
    std::optional<double> dietaryEnergyKcal;
    std::optional<double> proteinGrams;
    std::optional<double> carbsGrams;
    std::optional<double> fatGrams;
    std::optional<qint64> steps;
    std::optional<qint64> exerciseMinutes;
    std::optional<qint64> standHours;
    std::optional<qint64> mindfulMinutes;

    // How many of the twelve measures are present (the three macronutrients
    // do not count; `hrv` counts when it holds a reading).
    int filledCount() const;
    bool isEmpty() const { return filledCount() == 0; }
    // The mean SDNN of the readings.
    std::optional<double> hrvMean() const;
    // The reading with the latest time; the first of equal ones.
    std::optional<HRVReading> latestHRV() const;
    // Active plus basal energy, a missing one counting 0; absent when both are.
    std::optional<double> totalEnergyKcal() const;

    QJsonObject toJson() const;
    static std::optional<VitalsMetrics> fromJson(const QJsonObject& object);
    friend bool operator==(const VitalsMetrics&, const VitalsMetrics&) = default;
};

// The day's scores (0-100, absent when not scored) and their reasons.
struct VitalsScores {
    std::optional<qint64> readiness;
    std::optional<qint64> stress;
    std::optional<qint64> sleep;
    std::optional<qint64> liveFocus;
    QList<QString> drivers;

    // No score present; the drivers are not looked at.
    bool isEmpty() const;
    // Each score from this value when present, else from `other`; the
    // drivers from this value when there are any, else from `other`.
    VitalsScores filling(const VitalsScores& other) const;

    QJsonObject toJson() const;
    static std::optional<VitalsScores> fromJson(const QJsonObject& object);
    friend bool operator==(const VitalsScores&, const VitalsScores&);
};

// The focus score of one clock hour.
struct FocusWindow {
    qint64 hour = 0;  // 0-23, the hour the window starts
    double score = 0;  // 0-1, relative to the best hour
    qint64 minutesObserved = 0;

    // "09:00–10:00" (an en dash; hour 23 gives 23:00–00:00).
    QString label() const;

    QJsonObject toJson() const;
    static std::optional<FocusWindow> fromJson(const QJsonObject& object);
    friend bool operator==(const FocusWindow&, const FocusWindow&) = default;
};

// One protected focus session.
struct FocusSession {
    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    QString source;  // "solm" for the sessions this Mac records
    qint64 handledCount = 0;      // interruptions absorbed without the user
    qint64 interruptedCount = 0;  // interruptions that needed the user

    // Whole minutes from start to end; 0 when below one.
    qint64 minutes() const;
    // The session's weight as focus evidence: 1 uninterrupted, 0.15 less per
    // interruption, never below 0.2.
    double quality() const;

    QJsonObject toJson() const;
    static std::optional<FocusSession> fromJson(const QJsonObject& object);
    friend bool operator==(const FocusSession&, const FocusSession&);
};

// One on-demand heart-rate measurement of focus depth.
struct DeepMeasure {
    QDateTime startedAt;
    qint64 seconds = 0;
    double meanHR = 0;
    double minHR = 0;
    double maxHR = 0;
    std::optional<double> hrvSDNN;         // milliseconds
    std::optional<double> beatIntervalSD;  // milliseconds
    qint64 focusDepth = 0;                 // 0-100

    QJsonObject toJson() const;
    static std::optional<DeepMeasure> fromJson(const QJsonObject& object);
    friend bool operator==(const DeepMeasure&, const DeepMeasure&) = default;
};

// One meal logged for the day.
struct MealEntry {
    QUuid id;
    QDateTime at;
    QString label;
    double calories = 0;
    std::optional<double> proteinGrams;
    std::optional<double> carbsGrams;
    std::optional<double> fatGrams;
    std::optional<QString> note;
    bool writtenToHealth = false;
    QString loggedBy;

    QJsonObject toJson() const;
    static std::optional<MealEntry> fromJson(const QJsonObject& object);
    friend bool operator==(const MealEntry&, const MealEntry&);
};

// One day, identified by its day key (yyyy-MM-dd).
struct DailyVitals {
    QString day;
    QDateTime updatedAt;
    QString device;  // "mac" for this Mac
    VitalsMetrics metrics;
    VitalsScores scores;
    QList<MealEntry> meals;
    QList<FocusWindow> focusWindows;
    QList<DeepMeasure> deepMeasures;
    QList<FocusSession> focusSessions;

    // The calories of all meals; 0 without meals.
    double loggedCalories() const;
    // The meals not yet saved to the phone's health store, in order.
    QList<MealEntry> unwrittenMeals() const;

    // This stored copy joined with a copy of the same day from another
    // device: the richer measures win, logged items are united. Handed a
    // copy of another day, it returns this copy unchanged.
    DailyVitals merged(const DailyVitals& incoming) const;
    // The day's content as one line of text that leaves out who wrote it and
    // when, with the measures coarsened into buckets. Its hash decides which
    // days are pushed to the relay, so its form must never change.
    QString contentFingerprint() const;
    // 0 for an absent, non-positive or not-a-number value or a step that is
    // not positive; else floor(value / step), saturating at the 64-bit limits.
    static qint64 fingerprintBucket(const std::optional<double>& value, double step);

    // Throws JsonEncodingError for a real that is not finite.
    QJsonObject toJson() const;
    static std::optional<DailyVitals> fromJson(const QJsonObject& object);
    // The file form: pretty-printed, keys sorted. Throws JsonEncodingError.
    QByteArray encoded() const;
    // Nothing unless the bytes are one valid record.
    static std::optional<DailyVitals> decode(const QByteArray& json);
    // As much of a record as reads, for a file that does not decode whole
    // (cut short, or with items that do not read): the text up to its last
    // complete value, every item that reads; the day is `day`, an unreadable
    // date the distant past (so any other copy counts as newer). Nothing
    // when not even an object can be read.
    static std::optional<DailyVitals> decodeReadable(const QByteArray& json, const QString& day);

    friend bool operator==(const DailyVitals&, const DailyVitals&);
};

} // namespace ovik
