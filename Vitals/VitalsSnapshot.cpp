/*
 * Carries one snapshot between programs through a small JSON file. Writing turns the struct into
 * an object, encodes it and swaps the file in; reading runs the same path backwards and checks
 * each field on the way. Both directions must use the same keys, and failures on either side end
 * quietly.
 */
#include "Vitals/VitalsSnapshot.h"

#include "Vitals/VitalsJson.h"

#include "Core/CanonicalJson.h"
#include "Core/SharedInbox.h"

#include <QFile>
#include <QSaveFile>

namespace ovik {

using namespace vitals;

// Tests presence, not value: a sleepMinutes of 0 still counts as data, while stress or
// weeklyAbsorbed alone does not.
bool VitalsSnapshot::hasData() const
{
    return ringScore || sleepMinutes || weeklySolmMinutes;
}

QJsonObject VitalsSnapshot::toJson() const
{
    QJsonObject o{{"updatedAt", isoDate(updatedAt)}, {"isLive", isLive}, {"label", label}};
    vitals::putOptional(o, "ringScore", ringScore);
    jsonfields::putOptional(o, "nextWindowLabel", nextWindowLabel);
    vitals::putOptional(o, "sleepMinutes", sleepMinutes);
    vitals::putOptional(o, "stress", stress);
    vitals::putOptional(o, "weeklySolmMinutes", weeklySolmMinutes);
    vitals::putOptional(o, "weeklyAbsorbed", weeklyAbsorbed);
    return o;
}

std::optional<VitalsSnapshot> VitalsSnapshot::fromJson(const QJsonObject& o)
{
    // One flag is shared by all the field readers and looked at only at the end, so a partly
    // filled snapshot is never returned.
    bool ok = true;
    VitalsSnapshot s;
    s.updatedAt = requiredIsoDate(o, "updatedAt", ok);
    s.ringScore = optionalInteger(o, "ringScore", ok);
    s.isLive = jsonfields::requiredBool(o, "isLive", ok);
    s.label = jsonfields::requiredString(o, "label", ok);
    s.nextWindowLabel = jsonfields::optionalString(o, "nextWindowLabel", ok);
    s.sleepMinutes = optionalInteger(o, "sleepMinutes", ok);
    s.stress = optionalInteger(o, "stress", ok);
    s.weeklySolmMinutes = optionalInteger(o, "weeklySolmMinutes", ok);
    s.weeklyAbsorbed = optionalInteger(o, "weeklyAbsorbed", ok);
    return ok ? std::optional(s) : std::nullopt;
}

std::optional<QString> VitalsSnapshotStore::fileURL()
{
    const auto container = SharedInbox::containerURL();
    if (!container)
        return std::nullopt;
    return *container + QLatin1Char('/') + QLatin1String(fileName);
}

void VitalsSnapshotStore::write(const VitalsSnapshot& snapshot)
{
    const auto path = fileURL();
    if (!path)
        return;
    // Encoding comes before the file is opened, so a snapshot that cannot be encoded leaves the
    // previous file as it was.
    QByteArray bytes;
    try {
        bytes = CanonicalJson::encode(snapshot.toJson(), CanonicalJson::Layout::Compact);
    } catch (const JsonEncodingError&) {
        return;
    }
    // QSaveFile writes to a temporary file and renames it over the target on commit(), so a reader
    // sees the old content or the new, not a mixture.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

std::optional<VitalsSnapshot> VitalsSnapshotStore::read()
{
    const auto path = fileURL();
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto object = CanonicalJson::parseObject(file.readAll());
    if (!object)
        return std::nullopt;
    return VitalsSnapshot::fromJson(*object);
}

} // namespace ovik
