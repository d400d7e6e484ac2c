/*
 * Converts a hatched companion to and from JSON and keeps it in the account's settings. save()
 * goes through toJson() and the canonical encoder to a string; loadSaved() parses that string and
 * hands the object to fromJson(). Reading is all or nothing: one unusable value makes the whole
 * result absent, so callers never get a half-filled companion.
 */
#include "App/Companion/HatchedCompanion.h"

#include "Core/AccountDefaults.h"
#include "Core/CanonicalJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace ovik {

namespace {

// The type check comes first because toString() turns a non-string into an empty string, which
// would hide the wrong type from fromRaw().
template <typename E>
std::optional<E> rawValue(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRaw<E>(value.toString());
}

} // namespace

QJsonObject profileToJson(const CompanionGenesis::Profile& profile)
{
    return QJsonObject{{QStringLiteral("pace"), toRaw(profile.pace)},
                       {QStringLiteral("tone"), toRaw(profile.tone)},
                       {QStringLiteral("focus"), toRaw(profile.focus)}};
}

// Reverses profileToJson(). All three parts must be known raw values; no default stands in for a
// bad one.
std::optional<CompanionGenesis::Profile> profileFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto pace = rawValue<CompanionGenesis::Pace>(object.value(QStringLiteral("pace")));
    const auto tone = rawValue<CompanionGenesis::Tone>(object.value(QStringLiteral("tone")));
    const auto focus = rawValue<CompanionGenesis::Focus>(object.value(QStringLiteral("focus")));
    if (!pace || !tone || !focus)
        return std::nullopt;
    return CompanionGenesis::Profile{*pace, *tone, *focus};
}

QJsonObject HatchedCompanion::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("archetype"), archetype);
    object.insert(QStringLiteral("traits"), QJsonArray::fromStringList(traits));
    object.insert(QStringLiteral("rarity"), toRaw(rarity));
    object.insert(QStringLiteral("skinId"), skinId);
    // Widened to a signed 64-bit integer so that seeds above 2147483647 stay positive in JSON.
    object.insert(QStringLiteral("seed"), qint64(seed));
    object.insert(QStringLiteral("profile"), profileToJson(profile));
    // fromJson() must read the date in this same form, or the saved moment would shift or be
    // refused.
    object.insert(QStringLiteral("hatchedAt"), CanonicalJson::date(hatchedAt, CanonicalJson::DateForm::ReferenceSeconds));
    return object;
}

std::optional<HatchedCompanion> HatchedCompanion::fromJson(const QJsonObject& object)
{
    HatchedCompanion c;
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue archetype = object.value(QStringLiteral("archetype"));
    const QJsonValue traits = object.value(QStringLiteral("traits"));
    const QJsonValue skinId = object.value(QStringLiteral("skinId"));
    const QJsonValue seed = object.value(QStringLiteral("seed"));
    // A missing key yields an undefined value, which fails these type tests just as a wrong type
    // does. Empty strings and an empty trait list pass.
    if (!name.isString() || !archetype.isString() || !traits.isArray() || !skinId.isString() || !seed.isDouble())
        return std::nullopt;
    c.name = name.toString();
    c.archetype = archetype.toString();
    c.skinId = skinId.toString();
    for (const QJsonValue& trait : traits.toArray()) {
        if (!trait.isString())
            return std::nullopt;
        c.traits.append(trait.toString());
    }
    const double seedValue = seed.toDouble();
    // Checked before the cast, since converting a double outside the range of quint32 is
    // undefined. 4294967295 passes; -1, 1.5 and 4294967296 are refused.
    if (seedValue < 0 || seedValue > 4294967295.0 || seedValue != std::floor(seedValue))
        return std::nullopt;
    c.seed = quint32(seedValue);
    const auto rarity = rawValue<CompanionGenesis::Rarity>(object.value(QStringLiteral("rarity")));
    const auto profile = profileFromJson(object.value(QStringLiteral("profile")));
    const auto hatchedAt = CanonicalJson::readDate(object.value(QStringLiteral("hatchedAt")),
                                                   CanonicalJson::DateForm::ReferenceSeconds);
    if (!rarity || !profile || !hatchedAt)
        return std::nullopt;
    c.rarity = *rarity;
    c.profile = *profile;
    c.hatchedAt = *hatchedAt;
    return c;
}

// No stored text, malformed JSON, a top-level value that is not an object and a refused field all
// give the same absent result.
std::optional<HatchedCompanion> HatchedCompanion::loadSaved()
{
    const auto text = AccountDefaults::string(QString::fromLatin1(storageKey));
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

void HatchedCompanion::save() const
{
    QByteArray json;
    try {
        json = CanonicalJson::encode(toJson(), CanonicalJson::Layout::Compact);
    } catch (const JsonEncodingError&) {
        // Encoding comes before the write, so a companion that cannot be encoded leaves the
        // previously stored one in place, and the caller gets no notice.
        return;
    }
    AccountDefaults::setString(QString::fromUtf8(json), QString::fromLatin1(storageKey));
}

// Falls back whenever loadSaved() is absent, which includes unreadable data. A stored empty name
// is returned as it is.
QString HatchedCompanion::savedNameOrDefault()
{
    const auto saved = loadSaved();
    return saved ? saved->name : QStringLiteral("OVIK");
}

} // namespace ovik
