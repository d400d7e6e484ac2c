/*
 * Pins down the stored form of a day's vitals and the values worked out from it. fullDay builds in
 * code the record that day-full.json holds, so writing is checked byte for byte and reading by
 * comparing whole records; the two must change together. The decoding tests alter one place of
 * that JSON at a time through edited and see whether the day can still be read. Equality,
 * non-finite numbers, derived values and error texts are checked on records built in the tests.
 */
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsError.h"

#include "Core/CanonicalJson.h"

#include "VitalsTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

using namespace ovik;
using namespace ovik::test;

namespace {

// The record of tests/data/Vitals/day-full.json: every field present.
DailyVitals fullDay()
{
    // Fields not set below, such as device, keep what emptyDay gives them, and those too must
    // agree with the data file.
    DailyVitals d = emptyDay();
    d.updatedAt = utc(2025, 3, 9, 12, 15, 30);
    VitalsMetrics& m = d.metrics;
    m.restingHeartRate = 57.9;
    m.walkingHeartRateAverage = 96.3;
    // The two readings average 50.25, which is the 50ms of the second driver text.
    m.hrv = {{utc(2025, 3, 8, 21, 10), 48.5}, {utc(2025, 3, 8, 22, 40), 52}};
    m.respiratoryRate = 14.2;
    // The 412 minutes asleep are the sum of the stages, 70 + 102 + 240, and match the 6h 52m in
    // the first driver text.
    m.sleep = SleepSummary{utc(2025, 3, 8, 15, 5), utc(2025, 3, 8, 22, 27), 440, 412, 70, 102, 240, 18, 2};
    m.activeEnergyKcal = 412.5;
    m.basalEnergyKcal = 1630;
    m.dietaryEnergyKcal = 1980;
    m.proteinGrams = 95.5;
    m.carbsGrams = 210.25;
    m.fatGrams = 61;
    m.steps = 8420;
    m.exerciseMinutes = 35;
    m.standHours = 9;
    m.mindfulMinutes = 10;
    d.scores = VitalsScores{72, 33, 81, 71,
                            {QString::fromUtf8("Slept 6h 52m — just about on target"),
                             QString::fromUtf8("HRV 50ms — right in your usual range")}};
    // The first meal lacks macros and note and is already written to health; the second has every
    // field and is not. Together they cover absent and present optionals, and DerivedValues counts
    // on exactly one unwritten meal.
    d.meals = {
        MealEntry{uuid("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"), utc(2025, 3, 8, 23, 5), "Oatmeal", 420,
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, "iphone"},
        MealEntry{uuid("6F1C2B3A-0D4E-4F5A-9B8C-7D6E5F4A3B2C"), utc(2025, 3, 9, 3, 30), QString::fromUtf8("비빔밥"),
                  612.5, 24, 88, 17.25, QString::fromUtf8("반 공기/소스 적게"), false, "chat"},
    };
    d.focusWindows = {{9, 1.0, 124}, {14, 0.625, 61}};
    d.deepMeasures = {{utc(2025, 3, 9, 1, 30), 120, 63.4, 58, 74, 55.1, 41.2, 78}};
    d.focusSessions = {session("C0FFEE00-1234-4567-89AB-CDEF01234567", utc(2025, 3, 9, 0, 55), 75 * 60, 1, 3)};
    return d;
}

// Parses the file anew for each call, so an edit made for one case cannot reach the next.
QJsonObject fullJson()
{
    return QJsonDocument::fromJson(vitalsData("day-full.json")).object();
}

// Applies `edit` to the object at `path` (keys, or array indexes as numbers
// in text) of the full day.
QJsonObject edited(const QStringList& path, const std::function<void(QJsonObject&)>& edit)
{
    // A std::function, because the lambda calls itself through the captured reference and could
    // not do so while its own type was still being deduced.
    std::function<QJsonValue(const QJsonValue&, qsizetype)> walk = [&](const QJsonValue& value, qsizetype i) {
        // The path is used up, so this value is the one to edit. An empty path arrives here at
        // once and edits the day itself.
        if (i == path.size()) {
            QJsonObject o = value.toObject();
            edit(o);
            return QJsonValue(o);
        }
        if (value.isArray()) {
            QJsonArray a = value.toArray();
            // The index must exist in the list, and text that is not a number reads as 0.
            const int index = path[i].toInt();
            a[index] = walk(a[index], i + 1);
            return QJsonValue(a);
        }
        QJsonObject o = value.toObject();
        // Qt's JSON values are copies, so each level has to store the changed child in its own
        // object and return that; otherwise the edit would be lost on the way up.
        o[path[i]] = walk(o[path[i]], i + 1);
        return QJsonValue(o);
    };
    return walk(fullJson(), 0).toObject();
}

} // namespace

TEST_F(VitalsTest, DayFileIsWrittenByteForByteAndReadBack)
{
    const DailyVitals day = fullDay();
    // Comparing bytes also fixes the order of keys and the way numbers and dates are written,
    // which comparing records could not show.
    EXPECT_EQ(day.encoded(), vitalsData("day-full.json"));
    const auto back = DailyVitals::decode(vitalsData("day-full.json"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, day);
}

TEST_F(VitalsTest, AbsentOptionalsAreLeftOut)
{
    DailyVitals day = emptyDay();
    MealEntry meal{uuid("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"), utc(2025, 3, 9, 8), "Toast", 250, {}, {}, {}, {},
                   false, "chat"};
    day.meals = {meal};
    const QJsonObject json = day.toJson();
    // Metrics without measures hold only the empty hrv list; scores only drivers.
    EXPECT_EQ(json["metrics"].toObject(), (QJsonObject{{"hrv", QJsonArray{}}}));
    EXPECT_EQ(json["scores"].toObject(), (QJsonObject{{"drivers", QJsonArray{}}}));
    const QJsonObject written = json["meals"].toArray()[0].toObject();
    // An absent optional leaves no key behind, not a key with null.
    for (const char* key : {"proteinGrams", "carbsGrams", "fatGrams", "note"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written["id"], "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    // Searches the whole text and so covers keys not named above. It works because no label or
    // other text of this day contains that word.
    EXPECT_FALSE(QString::fromUtf8(day.encoded()).contains("null"));
    // The empty hrv and drivers lists have to be written for this to succeed, since reading
    // refuses a day without those keys.
    EXPECT_EQ(DailyVitals::decode(day.encoded()), day);
}

TEST_F(VitalsTest, StrictDecoding)
{
    using Edit = std::function<void(QJsonObject&)>;
    struct Case {
        const char* name;
        QStringList path;
        Edit edit;
        bool readable;
    };
    // Changes nothing. Its row shows that the file passes through edited and is still readable, so
    // the refusals in the other rows come from their edits.
    const Edit remove = [](QJsonObject&) {};
    // A required key must be there, not null and of the right type, and lists count as required
    // even when empty; null in an optional key reads as absent. Dates need a zone and no fraction
    // of a second, but a numeric offset will do. Steps refuse 8420.5 yet accept 8420.0, which is
    // the same number as 8420.
    const QList<Case> cases{
        {"meal without loggedBy", {"meals", "0"}, [](QJsonObject& o) { o.remove("loggedBy"); }, false},
        {"meal without writtenToHealth", {"meals", "1"}, [](QJsonObject& o) { o.remove("writtenToHealth"); }, false},
        {"null required key", {}, [](QJsonObject& o) { o["device"] = QJsonValue::Null; }, false},
        {"null nested required key", {"metrics", "sleep"}, [](QJsonObject& o) { o["deepMinutes"] = QJsonValue::Null; }, false},
        {"missing list key", {}, [](QJsonObject& o) { o.remove("deepMeasures"); }, false},
        {"metrics without hrv", {"metrics"}, [](QJsonObject& o) { o.remove("hrv"); }, false},
        {"scores without drivers", {"scores"}, [](QJsonObject& o) { o.remove("drivers"); }, false},
        {"fractional-second date", {}, [](QJsonObject& o) { o["updatedAt"] = "2025-03-09T12:15:30.500Z"; }, false},
        {"date without zone", {"focusSessions", "0"}, [](QJsonObject& o) { o["endedAt"] = "2025-03-09T02:10:00"; }, false},
        {"date as a number", {"deepMeasures", "0"}, [](QJsonObject& o) { o["startedAt"] = 763000000; }, false},
        {"identifier not UUID text", {"focusSessions", "0"}, [](QJsonObject& o) { o["id"] = "C0FFEE00"; }, false},
        {"integer with a fraction", {"metrics"}, [](QJsonObject& o) { o["steps"] = 8420.5; }, false},
        {"text where a number belongs", {"focusWindows", "1"}, [](QJsonObject& o) { o["score"] = "0.6"; }, false},
        {"list element not an object", {}, [](QJsonObject& o) { o["meals"] = QJsonArray{1}; }, false},
        {"nothing changed", {}, remove, true},
        {"date with a numeric offset", {}, [](QJsonObject& o) { o["updatedAt"] = "2025-03-09T21:15:30+09:00"; }, true},
        {"lower-case UUID", {"focusSessions", "0"}, [](QJsonObject& o) { o["id"] = "c0ffee00-1234-4567-89ab-cdef01234567"; }, true},
        {"null optional key", {"metrics"}, [](QJsonObject& o) { o["steps"] = QJsonValue::Null; }, true},
        {"missing optional key", {"meals", "1"}, [](QJsonObject& o) { o.remove("note"); }, true},
        {"unknown keys", {"metrics"}, [](QJsonObject& o) { o["vo2Max"] = 41; o["hrvSource"] = "watch"; }, true},
        {"whole number written as a real", {"metrics"}, [](QJsonObject& o) { o["steps"] = 8420.0; }, true},
    };
    for (const Case& c : cases) {
        // One bad field anywhere refuses the whole day: a meal without loggedBy is not merely
        // skipped.
        const auto day = DailyVitals::fromJson(edited(c.path, c.edit));
        EXPECT_EQ(day.has_value(), c.readable) << c.name;
    }

    // What the readable edits read as.
    const auto offset = DailyVitals::fromJson(
        edited({}, [](QJsonObject& o) { o["updatedAt"] = "2025-03-09T21:15:30+09:00"; }));
    // 21:15:30 at +09:00 is the same moment as 12:15:30 UTC.
    EXPECT_EQ(offset->updatedAt, utc(2025, 3, 9, 12, 15, 30));
    const auto lower = DailyVitals::fromJson(edited({"focusSessions", "0"}, [](QJsonObject& o) {
        o["id"] = "c0ffee00-1234-4567-89ab-cdef01234567";
    }));
    // Identifiers compare by value, so letter case makes no difference; writing always brings this
    // one back to upper case.
    EXPECT_EQ(*lower, fullDay());
    EXPECT_TRUE(lower->encoded().contains("C0FFEE00-1234-4567-89AB-CDEF01234567"));
    const auto extra = DailyVitals::fromJson(edited({"metrics"}, [](QJsonObject& o) { o["vo2Max"] = 41; }));
    // The unknown key leaves no trace in the record, so it would be gone after the next write.
    EXPECT_EQ(*extra, fullDay());
    EXPECT_FALSE(DailyVitals::decode("not json"));
    // Valid JSON is not enough; the outermost value must be an object.
    EXPECT_FALSE(DailyVitals::decode("[]"));
}

TEST_F(VitalsTest, RereadDateLosesItsFraction)
{
    DailyVitals day = fullDay();
    day.updatedAt = utc(2025, 3, 9, 12, 15, 30, 750);
    const auto back = DailyVitals::decode(day.encoded());
    ASSERT_TRUE(back);
    // The fraction is cut, not rounded, as 30.750 would round to 31. It has to be left out of the
    // file because decoding refuses dates that carry one.
    EXPECT_EQ(back->updatedAt, utc(2025, 3, 9, 12, 15, 30));
    EXPECT_NE(*back, day);
}

TEST_F(VitalsTest, NonFiniteRealIsRefused)
{
    // JSON has no number for NaN or infinity, and Qt would put null in its place. For an optional
    // metric that would read back as never measured, so encoding throws instead.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        DailyVitals day = fullDay();
        day.metrics.respiratoryRate = bad;
        EXPECT_THROW(day.encoded(), JsonEncodingError);
        // Starts from an intact day again, so that the score inside a list is the only bad value
        // and must cause the second throw by itself.
        day = fullDay();
        day.focusWindows[0].score = bad;
        EXPECT_THROW(day.encoded(), JsonEncodingError);
    }
}

TEST_F(VitalsTest, EqualityComparesEveryFieldAndTextsUnderCanonicalEquivalence)
{
    const DailyVitals day = fullDay();
    DailyVitals decomposed = day;
    // "é" as one code point and as "e" with a combining accent.
    decomposed.meals[0].label = QString::fromUtf8("Caf\u00e9");
    DailyVitals composed = day;
    composed.meals[0].label = QString::fromUtf8("Cafe\u0301");
    // QString's own comparison works on code units and would call these labels different, so the
    // records' equality has to treat canonically equivalent text as equal.
    EXPECT_EQ(decomposed, composed);

    // Each check below starts from a new copy with a single change, so a field missing from the
    // comparison cannot hide behind another.
    DailyVitals other = day;
    other.device = "iphone";
    EXPECT_NE(other, day);
    other = day;
    // One millisecond is enough to differ, although the file keeps only whole seconds.
    other.updatedAt = day.updatedAt.addMSecs(1);
    EXPECT_NE(other, day);
    other = day;
    std::swap(other.focusWindows[0], other.focusWindows[1]);
    EXPECT_NE(other, day);  // order matters
    other = day;
    other.metrics.steps.reset();
    EXPECT_NE(other, day);
}

TEST_F(VitalsTest, DerivedValues)
{
    VitalsMetrics macros;
    macros.proteinGrams = 30;
    macros.carbsGrams = 80;
    macros.fatGrams = 12;
    // Macros do not count as measures, so a record with nothing else is still empty.
    EXPECT_EQ(macros.filledCount(), 0);
    EXPECT_TRUE(macros.isEmpty());
    // fullDay sets fifteen metrics; without the three macros twelve are left.
    EXPECT_EQ(fullDay().metrics.filledCount(), 12);
    VitalsMetrics emptyHrv;
    emptyHrv.steps = 10;
    // An empty hrv list is not a measure, so steps alone are counted.
    EXPECT_EQ(emptyHrv.filledCount(), 1);
    EXPECT_FALSE(emptyHrv.hrvMean());
    EXPECT_FALSE(emptyHrv.latestHRV());
    EXPECT_FALSE(emptyHrv.totalEnergyKcal());

    VitalsMetrics readings;
    readings.hrv = {{utc(2025, 3, 9, 8), 40}, {utc(2025, 3, 9, 9), 50}, {utc(2025, 3, 9, 9), 60}};
    EXPECT_DOUBLE_EQ(*readings.hrvMean(), 50);
    EXPECT_EQ(readings.latestHRV()->sdnn, 50);  // the first of the two 09:00 readings
    readings.basalEnergyKcal = 1500;
    // One part is enough for a total and the missing one adds nothing; only when both are absent,
    // as above, is there no total.
    EXPECT_EQ(readings.totalEnergyKcal(), 1500);
    readings.activeEnergyKcal = 300;
    EXPECT_EQ(readings.totalEnergyKcal(), 1800);

    VitalsScores driversOnly{{}, {}, {}, {}, {"A reason"}};
    // Drivers only explain scores, so without a score the record still counts as empty.
    EXPECT_TRUE(driversOnly.isEmpty());
    const VitalsScores mine{70, {}, {}, {}, {}};
    const VitalsScores theirs{50, 30, {}, {}, {"Theirs"}};
    // Values already present win and only gaps are filled: 70 stays, 30 is taken over, and the
    // drivers come from the other side because there were none.
    EXPECT_EQ(mine.filling(theirs), (VitalsScores{70, 30, {}, {}, {"Theirs"}}));

    struct WindowCase { qint64 hour; const char* label; };
    // The end hour wraps, so hour 23 ends at 00:00 and not at 24:00.
    for (const WindowCase& c : {WindowCase{0, "00:00–01:00"}, {9, "09:00–10:00"}, {23, "23:00–00:00"}})
        EXPECT_EQ((FocusWindow{c.hour, 1, 60}.label()), QString::fromUtf8(c.label));

    struct SessionCase { qint64 seconds; qint64 interrupted; qint64 minutes; double quality; };
    // Seconds are cut to whole minutes, 119 giving 1, and a negative length gives 0. Quality is 1
    // − 0.15 for each interruption, held between 0.2 and 1: ten would give −0.5 and read 0.2, and
    // −1 would give 1.15 and read 1.
    for (const SessionCase& c : {SessionCase{59, 0, 0, 1.0}, {119, 1, 1, 0.85}, {3600, 2, 60, 0.7},
                                 {-600, 10, 0, 0.2}, {600, -1, 10, 1.0}}) {
        const FocusSession s = session("C0FFEE00-1234-4567-89AB-CDEF01234567", utc(2025, 3, 9, 9), c.seconds, c.interrupted);
        EXPECT_EQ(s.minutes(), c.minutes) << c.seconds;
        EXPECT_NEAR(s.quality(), c.quality, 1e-12) << c.interrupted;
    }

    SleepSummary sleep{{}, {}, 480, 450, 0, 0, 0, 30, 1};
    // The 30 minutes awake do not count as a stage; a single minute of core sleep below does.
    EXPECT_FALSE(sleep.hasStages());
    EXPECT_EQ(sleep.asleepText(), "7h 30m");
    sleep.coreMinutes = 1;
    EXPECT_TRUE(sleep.hasStages());

    const DailyVitals day = fullDay();
    EXPECT_EQ(emptyDay().loggedCalories(), 0);
    // 420 + 612.5 from the two meals.
    EXPECT_DOUBLE_EQ(day.loggedCalories(), 1032.5);
    ASSERT_EQ(day.unwrittenMeals().size(), 1);
    EXPECT_EQ(day.unwrittenMeals()[0].label, QString::fromUtf8("비빔밥"));
}

TEST_F(VitalsTest, ErrorTextsInBothLanguages)
{
    using C = VitalsError::Case;
    struct Case { C kind; const char* korean; const char* english; };
    const Case cases[] = {
        {C::healthUnavailable, "이 기기에서는 Apple 건강 데이터를 쓸 수 없어요. 아이폰이나 애플워치에서 측정됩니다.",
         "Apple Health data isn't available on this device. Measuring happens on your iPhone or Apple Watch."},
        {C::notAuthorized, "건강 데이터 접근 권한이 필요해요. 설정 → 바이탈에서 허용해 주세요.",
         "OVIK needs access to your health data. Allow it in Settings → Vitals."},
        {C::nothingToWrite, "기록할 칼로리나 영양 정보가 없었어요.", "There were no calories or nutrition details to log."},
        {C::measurementTooShort, "측정 시간이 너무 짧아 심박을 충분히 모으지 못했어요. 30초 이상 유지해 주세요.",
         "That was too short to gather enough heartbeats. Hold it for at least 30 seconds."},
    };
    for (const Case& c : cases) {
        const auto [ko, en] = both([&] { return VitalsError(c.kind).errorDescription(); });
        EXPECT_EQ(ko, QString::fromUtf8(c.korean));
        EXPECT_EQ(en, QString::fromUtf8(c.english));
        // Called outside `both`, message() is expected to match the English text.
        EXPECT_EQ(VitalsError(c.kind).message(), en);
        EXPECT_EQ(VitalsError(c.kind).kind(), c.kind);
    }
}
