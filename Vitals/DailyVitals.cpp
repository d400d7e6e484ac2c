/*
 * Converts a day's vitals record and its parts to JSON and back, and derives small figures such as
 * means, totals and session weights. Writing starts at DailyVitals, whose toJson calls that of
 * each part before CanonicalJson turns the tree into bytes. Reading runs down the same tree: each
 * fromJson threads one success flag through its fields, and a failure in a part fails the day that
 * holds it. When that strict path gives nothing, decodeReadable repairs cut text and keeps the
 * items that still read. The key names in each toJson and fromJson pair must stay the same, or
 * stored days stop reading.
 */
#include "Vitals/DailyVitals.h"

#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsJson.h"
#include "Vitals/VitalsNumbers.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"

#include <QJsonArray>

#include <algorithm>

namespace ovik {

using namespace vitals;
using jsonfields::optionalDouble;
using jsonfields::optionalString;
using jsonfields::putOptional;
using jsonfields::requiredBool;
using jsonfields::requiredDouble;
using jsonfields::requiredString;
using jsonfields::requiredStringArray;
using jsonfields::requiredUuid;

// --- HRVReading ---------------------------------------------------------------

QJsonObject HRVReading::toJson() const
{
    return QJsonObject{{"at", isoDate(at)}, {"sdnn", sdnn}};
}

std::optional<HRVReading> HRVReading::fromJson(const QJsonObject& o)
{
    // The flag starts true, goes by reference into each read and is tested once at the end. One
    // bad field is therefore enough to discard the reading, and the half-filled r never leaves the
    // function. The other fromJson functions follow the same pattern.
    bool ok = true;
    HRVReading r;
    r.at = requiredIsoDate(o, "at", ok);
    r.sdnn = requiredDouble(o, "sdnn", ok);
    return ok ? std::optional(r) : std::nullopt;
}

// --- SleepSummary -------------------------------------------------------------

QString SleepSummary::asleepText() const
{
    return VitalsFormat::minutesText(asleepMinutes);
}

// One nonzero stage is enough: deep 0, REM 0, core 90 gives true, while a night known only by its
// asleepMinutes gives false. Adding the qint64 values directly could overflow, which is undefined
// for signed integers.
bool SleepSummary::hasStages() const
{
    // Summed in floating point: a relayed day may hold any 64-bit minutes.
    return double(deepMinutes) + double(remMinutes) + double(coreMinutes) > 0;
}

QJsonObject SleepSummary::toJson() const
{
    QJsonObject o{
        {"inBedMinutes", inBedMinutes}, {"asleepMinutes", asleepMinutes}, {"deepMinutes", deepMinutes},
        {"remMinutes", remMinutes},     {"coreMinutes", coreMinutes},     {"awakeMinutes", awakeMinutes},
        {"awakenings", awakenings},
    };
    // The two times are the optional part of a sleep record, so they are added after the fixed
    // counts, with isoDate as the converter that gives them the same text form as other dates.
    putOptional(o, "bedtime", bedtime, isoDate);
    putOptional(o, "wakeTime", wakeTime, isoDate);
    return o;
}

// A night without bedtime or wakeTime still reads, but all seven counts must be there. The counts
// are not checked against each other, so the stages need not add up to asleepMinutes.
std::optional<SleepSummary> SleepSummary::fromJson(const QJsonObject& o)
{
    bool ok = true;
    SleepSummary s;
    s.bedtime = optionalIsoDate(o, "bedtime", ok);
    s.wakeTime = optionalIsoDate(o, "wakeTime", ok);
    s.inBedMinutes = requiredInteger(o, "inBedMinutes", ok);
    s.asleepMinutes = requiredInteger(o, "asleepMinutes", ok);
    s.deepMinutes = requiredInteger(o, "deepMinutes", ok);
    s.remMinutes = requiredInteger(o, "remMinutes", ok);
    s.coreMinutes = requiredInteger(o, "coreMinutes", ok);
    s.awakeMinutes = requiredInteger(o, "awakeMinutes", ok);
    s.awakenings = requiredInteger(o, "awakenings", ok);
    return ok ? std::optional(s) : std::nullopt;
}

// --- VitalsMetrics ------------------------------------------------------------

int VitalsMetrics::filledCount() const
{
    // Each term adds 0 or 1. A new measure needs its own term here, because isEmpty() rests on
    // this count: a day holding only proteinGrams, for example, counts as empty.
    return int(restingHeartRate.has_value()) + int(walkingHeartRateAverage.has_value()) + int(!hrv.isEmpty())
        + int(respiratoryRate.has_value()) + int(sleep.has_value()) + int(activeEnergyKcal.has_value())
        + int(basalEnergyKcal.has_value()) + int(dietaryEnergyKcal.has_value()) + int(steps.has_value())
        + int(exerciseMinutes.has_value()) + int(standHours.has_value()) + int(mindfulMinutes.has_value());
}

std::optional<double> VitalsMetrics::hrvMean() const
{
    // Without this check an empty list would divide 0 by 0 and yield a not-a-number value instead
    // of an absent one. Readings of 40 and 60 give 50.
    if (hrv.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (const HRVReading& r : hrv)
        sum += r.sdnn;
    return sum / double(hrv.size());
}

std::optional<HRVReading> VitalsMetrics::latestHRV() const
{
    std::optional<HRVReading> latest;
    // The whole list is scanned because no order is assumed. The strict comparison is what keeps
    // the first of two readings with equal times; >= would pick the last.
    for (const HRVReading& r : hrv)
        if (!latest || r.at > latest->at)
            latest = r;
    return latest;
}

std::optional<double> VitalsMetrics::totalEnergyKcal() const
{
    // Tells "nothing measured" apart from a total of zero: 500 active with no basal gives 500,
    // both missing gives no value.
    if (!activeEnergyKcal && !basalEnergyKcal)
        return std::nullopt;
    return activeEnergyKcal.value_or(0) + basalEnergyKcal.value_or(0);
}

QJsonObject VitalsMetrics::toJson() const
{
    // Written even when there are no readings, since fromJson refuses metrics that lack this key.
    QJsonObject o{{"hrv", arrayOf(hrv)}};
    putOptional(o, "restingHeartRate", restingHeartRate);
    putOptional(o, "walkingHeartRateAverage", walkingHeartRateAverage);
    putOptional(o, "respiratoryRate", respiratoryRate);
    if (sleep)
        o.insert("sleep", sleep->toJson());
    putOptional(o, "activeEnergyKcal", activeEnergyKcal);
    putOptional(o, "basalEnergyKcal", basalEnergyKcal);
    putOptional(o, "dietaryEnergyKcal", dietaryEnergyKcal);
    putOptional(o, "proteinGrams", proteinGrams);
    putOptional(o, "carbsGrams", carbsGrams);
    putOptional(o, "fatGrams", fatGrams);
    // The qualified name selects the helper from vitals for the qint64 measures.
    vitals::putOptional(o, "steps", steps);
    vitals::putOptional(o, "exerciseMinutes", exerciseMinutes);
    vitals::putOptional(o, "standHours", standHours);
    vitals::putOptional(o, "mindfulMinutes", mindfulMinutes);
    return o;
}

std::optional<VitalsMetrics> VitalsMetrics::fromJson(const QJsonObject& o)
{
    bool ok = true;
    VitalsMetrics m;
    m.restingHeartRate = optionalDouble(o, "restingHeartRate", ok);
    m.walkingHeartRateAverage = optionalDouble(o, "walkingHeartRateAverage", ok);
    // The one key that metrics must have. An object with just an empty hrv array is valid and
    // reads as metrics with no measure present.
    m.hrv = requiredList<HRVReading>(o, "hrv", ok);
    m.respiratoryRate = optionalDouble(o, "respiratoryRate", ok);
    m.sleep = optionalObject<SleepSummary>(o, "sleep", ok);
    m.activeEnergyKcal = optionalDouble(o, "activeEnergyKcal", ok);
    m.basalEnergyKcal = optionalDouble(o, "basalEnergyKcal", ok);
    m.dietaryEnergyKcal = optionalDouble(o, "dietaryEnergyKcal", ok);
    m.proteinGrams = optionalDouble(o, "proteinGrams", ok);
    m.carbsGrams = optionalDouble(o, "carbsGrams", ok);
    m.fatGrams = optionalDouble(o, "fatGrams", ok);
    m.steps = optionalInteger(o, "steps", ok);
    m.exerciseMinutes = optionalInteger(o, "exerciseMinutes", ok);
    m.standHours = optionalInteger(o, "standHours", ok);
    m.mindfulMinutes = optionalInteger(o, "mindfulMinutes", ok);
    return ok ? std::optional(m) : std::nullopt;
}

// --- VitalsScores -------------------------------------------------------------

bool VitalsScores::isEmpty() const
{
    // Tests presence, not value, so a readiness of 0 counts as a score.
    return !readiness && !stress && !sleep && !liveFocus;
}

VitalsScores VitalsScores::filling(const VitalsScores& other) const
{
    VitalsScores s;
    // The choice is on presence too: a readiness of 0 here wins over 70 in the other value.
    s.readiness = readiness ? readiness : other.readiness;
    s.stress = stress ? stress : other.stress;
    s.sleep = sleep ? sleep : other.sleep;
    s.liveFocus = liveFocus ? liveFocus : other.liveFocus;
    // The drivers are taken as one list, never mixed, and independently of the scores. The result
    // can thus pair a score from one side with reasons from the other.
    s.drivers = drivers.isEmpty() ? other.drivers : drivers;
    return s;
}

QJsonObject VitalsScores::toJson() const
{
    QJsonArray texts;
    for (const QString& d : drivers)
        texts.append(d);
    QJsonObject o{{"drivers", texts}};
    vitals::putOptional(o, "readiness", readiness);
    vitals::putOptional(o, "stress", stress);
    vitals::putOptional(o, "sleep", sleep);
    vitals::putOptional(o, "liveFocus", liveFocus);
    return o;
}

std::optional<VitalsScores> VitalsScores::fromJson(const QJsonObject& o)
{
    bool ok = true;
    VitalsScores s;
    s.readiness = optionalInteger(o, "readiness", ok);
    s.stress = optionalInteger(o, "stress", ok);
    s.sleep = optionalInteger(o, "sleep", ok);
    s.liveFocus = optionalInteger(o, "liveFocus", ok);
    s.drivers = requiredStringArray(o, "drivers", ok);
    return ok ? std::optional(s) : std::nullopt;
}

// Written out because the drivers need sameTexts instead of plain string comparison. A field added
// to the struct must be added here by hand, or two values differing only in it will compare equal.
bool operator==(const VitalsScores& a, const VitalsScores& b)
{
    return a.readiness == b.readiness && a.stress == b.stress && a.sleep == b.sleep && a.liveFocus == b.liveFocus
        && sameTexts(a.drivers, b.drivers);
}

// --- FocusWindow --------------------------------------------------------------

QString FocusWindow::label() const
{
    return VitalsFormat::hourWindowText(hour);
}

QJsonObject FocusWindow::toJson() const
{
    return QJsonObject{{"hour", hour}, {"score", score}, {"minutesObserved", minutesObserved}};
}

std::optional<FocusWindow> FocusWindow::fromJson(const QJsonObject& o)
{
    bool ok = true;
    FocusWindow w;
    w.hour = requiredInteger(o, "hour", ok);
    w.score = requiredDouble(o, "score", ok);
    w.minutesObserved = requiredInteger(o, "minutesObserved", ok);
    return ok ? std::optional(w) : std::nullopt;
}

// --- FocusSession -------------------------------------------------------------

qint64 FocusSession::minutes() const
{
    // An end before the start gives a negative span, which the check below turns into 0. An
    // invalid date also ends at 0, because msecsTo returns 0 for it.
    const qint64 whole = wholeMinutes(startedAt.msecsTo(endedAt));
    return whole < 1 ? 0 : whole;
}

double FocusSession::quality() const
{
    // Also catches negative counts, which the formula would turn into a weight above 1.
    if (interruptedCount <= 0)
        return 1.0;
    // Three interruptions give 1 - 0.45 = 0.55 and five give 0.25. Six would give 0.1, so from
    // there on the floor of 0.2 applies.
    return std::max(1.0 - 0.15 * double(interruptedCount), 0.2);
}

QJsonObject FocusSession::toJson() const
{
    return QJsonObject{
        {"id", CanonicalJson::uuidText(id)}, {"startedAt", isoDate(startedAt)},
        {"endedAt", isoDate(endedAt)},       {"source", source},
        {"handledCount", handledCount},      {"interruptedCount", interruptedCount},
    };
}

// The two dates are not compared, so a session that ends before it starts still reads; minutes()
// then reports 0 for it.
std::optional<FocusSession> FocusSession::fromJson(const QJsonObject& o)
{
    bool ok = true;
    FocusSession s;
    s.id = requiredUuid(o, "id", ok);
    s.startedAt = requiredIsoDate(o, "startedAt", ok);
    s.endedAt = requiredIsoDate(o, "endedAt", ok);
    s.source = requiredString(o, "source", ok);
    s.handledCount = requiredInteger(o, "handledCount", ok);
    s.interruptedCount = requiredInteger(o, "interruptedCount", ok);
    return ok ? std::optional(s) : std::nullopt;
}

// Spelled out for the sake of source, which goes through sameText; a new field has to be added
// here as well.
bool operator==(const FocusSession& a, const FocusSession& b)
{
    return a.id == b.id && a.startedAt == b.startedAt && a.endedAt == b.endedAt && sameText(a.source, b.source)
        && a.handledCount == b.handledCount && a.interruptedCount == b.interruptedCount;
}

// --- DeepMeasure --------------------------------------------------------------

QJsonObject DeepMeasure::toJson() const
{
    QJsonObject o{
        {"startedAt", isoDate(startedAt)}, {"seconds", seconds}, {"meanHR", meanHR},
        {"minHR", minHR},                  {"maxHR", maxHR},     {"focusDepth", focusDepth},
    };
    putOptional(o, "hrvSDNN", hrvSDNN);
    putOptional(o, "beatIntervalSD", beatIntervalSD);
    return o;
}

// A measurement without hrvSDNN or beatIntervalSD still reads. The three heart rates, the length
// and the depth must all be present.
std::optional<DeepMeasure> DeepMeasure::fromJson(const QJsonObject& o)
{
    bool ok = true;
    DeepMeasure m;
    m.startedAt = requiredIsoDate(o, "startedAt", ok);
    m.seconds = requiredInteger(o, "seconds", ok);
    m.meanHR = requiredDouble(o, "meanHR", ok);
    m.minHR = requiredDouble(o, "minHR", ok);
    m.maxHR = requiredDouble(o, "maxHR", ok);
    m.hrvSDNN = optionalDouble(o, "hrvSDNN", ok);
    m.beatIntervalSD = optionalDouble(o, "beatIntervalSD", ok);
    m.focusDepth = requiredInteger(o, "focusDepth", ok);
    return ok ? std::optional(m) : std::nullopt;
}

// --- MealEntry ----------------------------------------------------------------

QJsonObject MealEntry::toJson() const
{
    QJsonObject o{
        {"id", CanonicalJson::uuidText(id)}, {"at", isoDate(at)},
        {"label", label},                    {"calories", calories},
        {"writtenToHealth", writtenToHealth}, {"loggedBy", loggedBy},
    };
    putOptional(o, "proteinGrams", proteinGrams);
    putOptional(o, "carbsGrams", carbsGrams);
    putOptional(o, "fatGrams", fatGrams);
    putOptional(o, "note", note);
    return o;
}

// The nutrients and the note may be missing, but writtenToHealth may not: a meal without that flag
// is refused rather than taken as unwritten.
std::optional<MealEntry> MealEntry::fromJson(const QJsonObject& o)
{
    bool ok = true;
    MealEntry m;
    m.id = requiredUuid(o, "id", ok);
    m.at = requiredIsoDate(o, "at", ok);
    m.label = requiredString(o, "label", ok);
    m.calories = requiredDouble(o, "calories", ok);
    m.proteinGrams = optionalDouble(o, "proteinGrams", ok);
    m.carbsGrams = optionalDouble(o, "carbsGrams", ok);
    m.fatGrams = optionalDouble(o, "fatGrams", ok);
    m.note = optionalString(o, "note", ok);
    m.writtenToHealth = requiredBool(o, "writtenToHealth", ok);
    m.loggedBy = requiredString(o, "loggedBy", ok);
    return ok ? std::optional(m) : std::nullopt;
}

// A defaulted comparison would compare the texts code unit by code unit, so a label with é as one
// character would differ from the same label with e plus a combining accent.
bool operator==(const MealEntry& a, const MealEntry& b)
{
    return a.id == b.id && a.at == b.at && sameText(a.label, b.label) && a.calories == b.calories
        && a.proteinGrams == b.proteinGrams && a.carbsGrams == b.carbsGrams && a.fatGrams == b.fatGrams
        && sameText(a.note, b.note) && a.writtenToHealth == b.writtenToHealth && sameText(a.loggedBy, b.loggedBy);
}

// --- DailyVitals --------------------------------------------------------------

double DailyVitals::loggedCalories() const
{
    // Adds up the meal log alone; metrics.dietaryEnergyKcal is a separate figure and plays no
    // part.
    double sum = 0;
    for (const MealEntry& m : meals)
        sum += m.calories;
    return sum;
}

QList<MealEntry> DailyVitals::unwrittenMeals() const
{
    // The result holds copies, so setting writtenToHealth on them leaves the day's own meals as
    // they were.
    QList<MealEntry> out;
    for (const MealEntry& m : meals)
        if (!m.writtenToHealth)
            out.append(m);
    return out;
}

QJsonObject DailyVitals::toJson() const
{
    return QJsonObject{
        {"day", day},
        {"updatedAt", isoDate(updatedAt)},
        {"device", device},
        {"metrics", metrics.toJson()},
        {"scores", scores.toJson()},
        {"meals", arrayOf(meals)},
        {"focusWindows", arrayOf(focusWindows)},
        {"deepMeasures", arrayOf(deepMeasures)},
        {"focusSessions", arrayOf(focusSessions)},
    };
}

std::optional<DailyVitals> DailyVitals::fromJson(const QJsonObject& o)
{
    bool ok = true;
    DailyVitals d;
    d.day = requiredString(o, "day", ok);
    d.updatedAt = requiredIsoDate(o, "updatedAt", ok);
    d.device = requiredString(o, "device", ok);
    // If the part does not read, d keeps its default here, but the failed flag makes the function
    // return nothing at the end.
    if (auto metrics = requiredObject<VitalsMetrics>(o, "metrics", ok))
        d.metrics = std::move(*metrics);
    if (auto scores = requiredObject<VitalsScores>(o, "scores", ok))
        d.scores = std::move(*scores);
    d.meals = requiredList<MealEntry>(o, "meals", ok);
    d.focusWindows = requiredList<FocusWindow>(o, "focusWindows", ok);
    d.deepMeasures = requiredList<DeepMeasure>(o, "deepMeasures", ok);
    d.focusSessions = requiredList<FocusSession>(o, "focusSessions", ok);
    return ok ? std::optional(d) : std::nullopt;
}

QByteArray DailyVitals::encoded() const
{
    return CanonicalJson::encode(toJson(), CanonicalJson::Layout::Pretty);
}

std::optional<DailyVitals> DailyVitals::decode(const QByteArray& json)
{
    // Text that is not a JSON object and an object with a bad field both end as an empty result,
    // so a caller cannot tell them apart.
    const auto object = CanonicalJson::parseObject(json);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

namespace {

// The object of a JSON text that may be cut short: the text up to the last
// value that ends inside the outermost object, with the open arrays and
// objects closed after it. Nothing when no such point reads.
std::optional<QJsonObject> parseCutShort(const QByteArray& json)
{
    // Text that is complete JSON can arrive here too, when only some of its fields failed the
    // strict reading. It then needs no cutting.
    if (auto whole = CanonicalJson::parseObject(json))
        return whole;
    struct Cut {
        // The number of bytes to keep, so the byte at this index is already left out.
        qsizetype end;
        // The containers open at the cut, outermost first; they are reversed before use.
        QByteArray closers;
    };
    QList<Cut> cuts;
    // Used as a stack, with the innermost container at the end.
    QByteArray open;  // the closers of the containers open at this point
    bool inString = false;
    // Scanning single bytes works for UTF-8, since the bytes of a multi-byte character are all
    // above the ASCII range and cannot pass for a quote, comma or bracket.
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            // Skips the escaped byte, so that \" does not end the string. Commas and brackets
            // inside strings must not become cuts or change the stack.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
            open.append('}');
            break;
        case '[':
            open.append(']');
            break;
        case '}':
        case ']':
            // A closer with nothing open means the text cannot be repaired by cutting its end, so
            // the search stops. Whether a closer matches the kind of its opener is not checked
            // here; parseObject rejects such text later.
            if (open.isEmpty())
                return std::nullopt;
            open.chop(1);
            // The cut includes the closer itself, hence i + 1. Closing the outermost container
            // adds no cut, as the complete text was tried first.
            if (!open.isEmpty())
                cuts.append({i + 1, open});
            break;
        // The cut leaves the comma out, because JSON allows none before a closer. A number at the
        // very end of the text, say 12 left from 1250, has neither a comma nor a closer after it
        // and is dropped rather than kept with a wrong value.
        case ',':
            // Everything before a comma is a complete member or element.
            if (!open.isEmpty())
                cuts.append({i, open});
            break;
        default:
            break;
        }
    }
    // From the longest cut back; a file of a few kilobytes has few of them.
    constexpr int kMostTries = 256;
    // Each try parses the text again from its start, so the limit bounds the work on a long text
    // that fails at every cut.
    int tries = 0;
    for (auto it = cuts.crbegin(); it != cuts.crend() && tries < kMostTries; ++it, ++tries) {
        // The innermost container must be closed first. For {"meals":[{"a":1},{"b" the last cut is
        // at the comma with closers "}]", which reversed completes the text to
        // {"meals":[{"a":1}]}.
        QByteArray closers = it->closers;
        std::reverse(closers.begin(), closers.end());
        if (auto object = CanonicalJson::parseObject(json.left(it->end) + closers))
            return object;
    }
    return std::nullopt;
}

// Every element of the array `key` that reads as T.
template <typename T>
QList<T> readableList(const QJsonObject& object, const char* key)
{
    QList<T> items;
    // A missing key or a value that is not an array gives an empty array, so the result is an
    // empty list. An element that fails is skipped alone and the others keep their order. A last
    // item that was cut short and closed early drops out here if it lacks a required field.
    for (const QJsonValue& element : object.value(QLatin1String(key)).toArray())
        if (element.isObject())
            if (auto item = T::fromJson(element.toObject()))
                items.append(*item);
    return items;
}

} // namespace

std::optional<DailyVitals> DailyVitals::decodeReadable(const QByteArray& json, const QString& day)
{
    // A record that reads whole is returned with the day written in it; the day argument is used
    // only for the recovered one below.
    if (auto whole = decode(json))
        return whole;
    const std::optional<QJsonObject> object = parseCutShort(json);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    DailyVitals d;
    d.day = day;
    bool ok = true;
    const QDateTime updatedAt = requiredIsoDate(o, "updatedAt", ok);
    d.updatedAt = ok ? updatedAt : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // Set back to true before the next field, so that an unreadable date does not also replace a
    // readable device with the default.
    ok = true;
    const QString device = requiredString(o, "device", ok);
    d.device = ok ? device : QStringLiteral("mac");
    // From here on the flag is not tested: metrics and scores either read as a whole or stay at
    // their defaults. One bad measure therefore loses all metrics, while the lists below lose just
    // the bad items.
    ok = true;
    if (auto metrics = requiredObject<VitalsMetrics>(o, "metrics", ok))
        d.metrics = std::move(*metrics);
    if (auto scores = requiredObject<VitalsScores>(o, "scores", ok))
        d.scores = std::move(*scores);
    d.meals = readableList<MealEntry>(o, "meals");
    d.focusWindows = readableList<FocusWindow>(o, "focusWindows");
    d.deepMeasures = readableList<DeepMeasure>(o, "deepMeasures");
    d.focusSessions = readableList<FocusSession>(o, "focusSessions");
    return d;
}

// The lists compare element by element, so the same meals in another order make the days unequal.
// Days with the same content but different updatedAt or device are unequal too.
bool operator==(const DailyVitals& a, const DailyVitals& b)
{
    return sameText(a.day, b.day) && a.updatedAt == b.updatedAt && sameText(a.device, b.device)
        && a.metrics == b.metrics && a.scores == b.scores && a.meals == b.meals && a.focusWindows == b.focusWindows
        && a.deepMeasures == b.deepMeasures && a.focusSessions == b.focusSessions;
}

} // namespace ovik
