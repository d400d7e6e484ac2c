#pragma once

#include "Core/RawEnum.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ovik {

// Hatching a companion: three interview answers and a salt (0, then one more
// for every reroll) give a rarity, a skin, an archetype with its traits, four
// name candidates and a voice line — always the same for the same answers and
// salt, on every machine.
namespace CompanionGenesis {

enum class Pace { careful, steady, swift };
enum class Tone { formal, warm, plain };
enum class Focus { meetings, flow, memory, day };
enum class Rarity { common, rare, epic, legendary };

struct Profile {
    Pace pace = Pace::careful;
    Tone tone = Tone::formal;
    Focus focus = Focus::meetings;
    friend bool operator==(const Profile&, const Profile&) = default;
};

struct Spec {
    quint32 seed = 0;
    Rarity rarity = Rarity::common;
    QString skinId;
    QString archetype;
    QStringList traits;
    QStringList nameCandidates;
    QString voiceLine;
    friend bool operator==(const Spec&, const Spec&) = default;
};

// "careful|formal|meetings|0"
QString seedText(const Profile& profile, qint64 salt);
// Over the text's UTF-16 code units, in unsigned 32-bit arithmetic.
quint32 seedHash(const QString& text);
Spec generate(const Profile& profile, qint64 salt);

// The generator: Mulberry32 on a 32-bit state.
class Mulberry32 {
public:
    explicit Mulberry32(quint32 seed) : m_state(seed) {}
    quint32 next();
    // The next output as a fraction in [0, 1).
    double nextFraction();
    // An index into a list of n entries: floor(n × fraction).
    int draw(int n);

private:
    quint32 m_state;
};

// The interview's answer text of a focus, in the current language.
QString title(Focus focus);

// The companion's first words, in the current language; only the tone
// chooses the text. An owner that is empty after trimming is "당신" / "you".
QString greeting(const Profile& profile, const QString& name, const QString& owner);

} // namespace CompanionGenesis

QString toRaw(CompanionGenesis::Pace value);
QString toRaw(CompanionGenesis::Tone value);
QString toRaw(CompanionGenesis::Focus value);
QString toRaw(CompanionGenesis::Rarity value);
template <>
std::optional<CompanionGenesis::Pace> fromRaw<CompanionGenesis::Pace>(const QString& raw);
template <>
std::optional<CompanionGenesis::Tone> fromRaw<CompanionGenesis::Tone>(const QString& raw);
template <>
std::optional<CompanionGenesis::Focus> fromRaw<CompanionGenesis::Focus>(const QString& raw);
template <>
std::optional<CompanionGenesis::Rarity> fromRaw<CompanionGenesis::Rarity>(const QString& raw);
template <>
QList<CompanionGenesis::Pace> allCases<CompanionGenesis::Pace>();
template <>
QList<CompanionGenesis::Tone> allCases<CompanionGenesis::Tone>();
template <>
QList<CompanionGenesis::Focus> allCases<CompanionGenesis::Focus>();
template <>
QList<CompanionGenesis::Rarity> allCases<CompanionGenesis::Rarity>();

} // namespace ovik
