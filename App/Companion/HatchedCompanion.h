#pragma once

#include "App/Companion/CompanionGenesis.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovik {

// The account's hatched companion, stored as compact JSON under the account's
// "hatchedCompanion" setting. Readers that need its name use "OVIK" when none
// is stored.
struct HatchedCompanion {
    static constexpr const char* storageKey = "hatchedCompanion";

    QString name;
    QString archetype;
    QStringList traits;
    CompanionGenesis::Rarity rarity = CompanionGenesis::Rarity::common;
    QString skinId;
    quint32 seed = 0;
    CompanionGenesis::Profile profile;
    QDateTime hatchedAt;

    friend bool operator==(const HatchedCompanion&, const HatchedCompanion&) = default;

    QJsonObject toJson() const;
    // Absent when a key is missing, a value has the wrong type, or an
    // enumeration holds an unknown raw value.
    static std::optional<HatchedCompanion> fromJson(const QJsonObject& object);

    static std::optional<HatchedCompanion> loadSaved();
    void save() const;

    // The stored companion's name, else "OVIK".
    static QString savedNameOrDefault();
};

// The profile's JSON form: {"pace", "tone", "focus"}, each its raw value.
QJsonObject profileToJson(const CompanionGenesis::Profile& profile);
std::optional<CompanionGenesis::Profile> profileFromJson(const QJsonValue& value);

} // namespace ovik
