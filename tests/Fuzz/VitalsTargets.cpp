// A day of vitals as the relay and the day files carry it, and the ring
// snapshot the app group's programs share.
#include "Targets.h"

#include "Core/CanonicalJson.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsPrompt.h"
#include "Vitals/VitalsScoring.h"
#include "Vitals/VitalsSnapshot.h"

#include <QTimeZone>

namespace ovik::fuzz {

void checkVitalsDay(const QByteArray& input)
{
    const auto day = DailyVitals::decode(input);
    if (!day)
        return;
    // A day that was read can be written again and reads back the same.
    QByteArray encoded;
    try {
        encoded = day->encoded();
    } catch (const JsonEncodingError& e) {
        throw Broken(QStringLiteral("a decoded day cannot be encoded: %1").arg(QString::fromUtf8(e.what())));
    }
    const auto again = DailyVitals::decode(encoded);
    expect(again && *again == *day, "a decoded day reads back otherwise once encoded");
    day->contentFingerprint();

    // Merged with itself and with a copy that has lost its measures: the
    // result is a day that can be written.
    DailyVitals bare = *day;
    bare.metrics = VitalsMetrics();
    bare.updatedAt = day->updatedAt.addSecs(1);
    for (const DailyVitals& merged : {day->merged(*day), day->merged(bare), bare.merged(*day)}) {
        try {
            merged.encoded();
        } catch (const JsonEncodingError& e) {
            throw Broken(QStringLiteral("a merged day cannot be encoded: %1").arg(QString::fromUtf8(e.what())));
        }
        merged.contentFingerprint();
    }

    // What the scores and the prompts make of it.
    const QDateTime now = day->updatedAt;
    const std::optional<DeepMeasure> measure =
        day->deepMeasures.isEmpty() ? std::nullopt : std::optional(day->deepMeasures.first());
    VitalsScoring::scores(day->metrics, {day->metrics, bare.metrics}, measure, now,
                          VitalsScoring::sleepTargetMinutes, 3600);
    VitalsPrompt::chatContext(day, day->focusWindows, now, QTimeZone::utc());
    VitalsPrompt::coachHistory({*day, bare}, day->focusWindows, QTimeZone::utc());
}

void checkVitalsSnapshot(const QByteArray& input)
{
    const auto object = CanonicalJson::parseObject(input);
    const auto snapshot = object ? VitalsSnapshot::fromJson(*object) : std::nullopt;
    if (!snapshot)
        return;
    snapshot->hasData();
    // What was read is written again as the app writes it, and reads back
    // the same.
    QByteArray encoded;
    try {
        encoded = CanonicalJson::encode(snapshot->toJson(), CanonicalJson::Layout::Compact);
    } catch (const JsonEncodingError& e) {
        throw Broken(QStringLiteral("a decoded snapshot cannot be encoded: %1").arg(QString::fromUtf8(e.what())));
    }
    const auto again = CanonicalJson::parseObject(encoded);
    expect(again && VitalsSnapshot::fromJson(*again) == snapshot, "a decoded snapshot reads back otherwise once encoded");
}

} // namespace ovik::fuzz
