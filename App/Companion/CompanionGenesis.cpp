/*
 * Turns a profile and a salt into a companion by hashing their text to a 32-bit seed for
 * Mulberry32, whose outputs pick the rarity, skin and names in a fixed order. The archetype and
 * voice line come straight from the answers, through tables indexed by enum value. Each draw moves
 * the generator's state, so changing a raw name, a table or the order of draws can give another
 * companion for the same answers. The conversions at the end use the same name tables as the seed
 * text.
 */
#include "App/Companion/CompanionGenesis.h"

#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SkinPalette.h"

#include <cmath>

namespace ovik {

namespace CompanionGenesis {

namespace {

// Casts the index of the exact, case-sensitive match to the enum, so a table must list its names
// in enumerator order, starting at 0. Unknown text gives nullopt.
template <typename E, std::size_t N>
std::optional<E> lookup(const char* const (&names)[N], const QString& raw)
{
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// Only the array's length N is used; the values come out in declaration order.
template <typename E, std::size_t N>
QList<E> cases(const char* const (&)[N])
{
    QList<E> all;
    for (std::size_t i = 0; i < N; ++i)
        all.append(E(i));
    return all;
}

constexpr const char* kPace[] = {"careful", "steady", "swift"};
constexpr const char* kTone[] = {"formal", "warm", "plain"};
constexpr const char* kFocus[] = {"meetings", "flow", "memory", "day"};
constexpr const char* kRarity[] = {"common", "rare", "epic", "legendary"};

struct Archetype {
    const char* title;
    const char* traits[3];
};

// By pace (rows) and tone (columns).
constexpr Archetype kArchetypes[3][3] = {
    {{"집사형 가디언", {"차분함", "꼼꼼함", "기록광"}},
     {"사서형 단짝", {"다정함", "신중함", "수집벽"}},
     {"관측자형 파수꾼", {"과묵함", "정확함", "인내심"}}},
    {{"비서실장형", {"정돈됨", "균형감", "보고 정신"}},
     {"길잡이형 동료", {"싹싹함", "정리력", "눈치 백단"}},
     {"정찰병형 실무가", {"간결함", "판단력", "실행력"}}},
    {{"의전형 해결사", {"기민함", "예의 바름", "추진력"}},
     {"탐험가형 친구", {"호기심", "명랑함", "돌파력"}},
     {"번개형 해결사", {"속도", "단호함", "집중력"}}},
};

constexpr const char* kVoiceLines[] = {
    "다녀왔습니다. 자리를 비우신 동안 세 건을 마무리해 두었습니다.",
    "다녀왔어요! 급한 세 건은 제가 처리해뒀고, 나머지는 골라두기만 했어요.",
    "복귀 보고. 3건 처리 완료, 1건은 판단 대기.",
};

// Name parts in drawing order; adding, removing or moving an entry changes the names drawn for
// existing seeds.
constexpr const char* kFirst[] = {"아", "루", "코", "모", "노", "비", "포", "미", "오", "제", "토", "무"};
constexpr const char* kSecond[] = {"루", "비", "코", "미", "무", "니", "타", "로", "키", "디", "보", "리"};
constexpr const char* kThird[] = {"", "", "", "", "니", "리", "토", "미"};

// r must be 1 to 31, as a shift by 32 would be undefined; the one caller passes 13.
quint32 rotl(quint32 x, int r)
{
    return (x << r) | (x >> (32 - r));
}

} // namespace

quint32 Mulberry32::next()
{
    // The step is odd, so the state, wrapping at 2^32, passes through all its values before
    // repeating.
    m_state += 0x6d2b79f5u;
    quint32 t = m_state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return t ^ (t >> 14);
}

double Mulberry32::nextFraction()
{
    // Scaling by 2^-32 is exact in a double, and the largest output, 2^32 - 1, still lands below
    // 1.
    return double(next()) * std::ldexp(1.0, -32);
}

int Mulberry32::draw(int n)
{
    // With n = 12, a fraction of 0.5 gives 6 and the highest gives 11. n must be at least 1, since
    // 0 would also return index 0.
    return int(std::floor(double(n) * nextFraction()));
}

QString seedText(const Profile& profile, qint64 salt)
{
    // Built from raw names, not translated titles, so the seed does not depend on the language.
    // Swift, plain, day and salt 2 give "swift|plain|day|2".
    return toRaw(profile.pace) + QLatin1Char('|') + toRaw(profile.tone) + QLatin1Char('|') + toRaw(profile.focus)
        + QLatin1Char('|') + QString::number(salt);
}

quint32 seedHash(const QString& text)
{
    // The length goes in first, then each code unit by xor, multiply and rotate, so the order of
    // characters matters. Unsigned overflow wraps, which the result relies on.
    quint32 h = quint32(text.size()) ^ 0x6a09e667u;
    for (const QChar c : text) {
        h ^= quint32(c.unicode());
        h *= 0xcc9e2d51u;
        h = rotl(h, 13);
    }
    // The closing shifts bring high bits down, since a multiplication only carries upwards.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

Spec generate(const Profile& profile, qint64 salt)
{
    Spec spec;
    spec.seed = seedHash(seedText(profile, salt));
    Mulberry32 random(spec.seed);

    const double x = random.nextFraction() * 100.0;
    // The bands are 2, 10, 28 and 60 percent wide: 1.9 is legendary, 2 is epic, 12 is rare and 40
    // is common.
    spec.rarity = x < 2 ? Rarity::legendary : x < 12 ? Rarity::epic : x < 40 ? Rarity::rare : Rarity::common;

    const QList<SkinPalette>& palettes = SkinPalette::all();
    spec.skinId = palettes.at(random.draw(int(palettes.size()))).id;

    // No draw here: swift and warm give row 2, column 1, "탐험가형 친구". The focus affects a companion
    // only through the seed.
    const Archetype& archetype = kArchetypes[int(profile.pace)][int(profile.tone)];
    spec.archetype = QString::fromUtf8(archetype.title);
    for (const char* trait : archetype.traits)
        spec.traits.append(QString::fromUtf8(trait));

    // A repeated name is dropped but its three draws are spent, so the loop may run more than four
    // times.
    while (spec.nameCandidates.size() < 4) {
        // Separate statements fix the order of the three draws; within one expression the operands
        // of + could be evaluated in either order.
        const QString first = QString::fromUtf8(kFirst[random.draw(int(std::size(kFirst)))]);
        const QString second = QString::fromUtf8(kSecond[random.draw(int(std::size(kSecond)))]);
        const QString third = QString::fromUtf8(kThird[random.draw(int(std::size(kThird)))]);
        const QString name = first + second + third;
        if (!spec.nameCandidates.contains(name))
            spec.nameCandidates.append(name);
    }

    spec.voiceLine = QString::fromUtf8(kVoiceLines[int(profile.tone)]);
    return spec;
}

QString title(Focus focus)
{
    switch (focus) {
    case Focus::meetings:
        return OvikLanguageResolver::pick(QStringLiteral("회의를 대신 기억해줘"), QStringLiteral("Remember my meetings for me"));
    case Focus::flow:
        return OvikLanguageResolver::pick(QStringLiteral("내 몰입을 지켜줘"), QStringLiteral("Guard my focus"));
    case Focus::memory:
        return OvikLanguageResolver::pick(QStringLiteral("나에 대해 알아가줘"), QStringLiteral("Get to know me"));
    case Focus::day:
        return OvikLanguageResolver::pick(QStringLiteral("내 하루를 정리해줘"), QStringLiteral("Make sense of my day"));
    }
    return {};
}

QString greeting(const Profile& profile, const QString& name, const QString& owner)
{
    QString who = owner.trimmed();
    if (who.isEmpty())
        who = OvikLanguageResolver::pick(QStringLiteral("당신"), QStringLiteral("you"));
    QString korean;
    QString english;
    switch (profile.tone) {
    case Tone::formal:
        korean = QStringLiteral("처음 뵙겠습니다, %1. 저는 %2입니다. 이제 %1의 SOLM은 제가 지킵니다.");
        english = QStringLiteral("A pleasure to meet you, %1. I'm %2. Your SOLM is mine to guard now.");
        break;
    case Tone::warm:
        korean = QStringLiteral("안녕하세요, %1! 저는 %3. 앞으로 몰입은 제가 지켜드릴게요.");
        english = QStringLiteral("Hi %1! I'm %2. From here on, I'll guard your focus.");
        break;
    case Tone::plain:
        korean = QStringLiteral("%2입니다. %1의 SOLM, 지금부터 제가 지킵니다.");
        english = QStringLiteral("%2. Your SOLM — I've got it from here.");
        break;
    }
    // Substituted by hand, so that a "%" in a name is never read as a marker;
    // %3 is the name with 이에요/예요.
    const QString nameIs = koreanWithParticle(name, QStringLiteral("이에요"));
    const auto fill = [&](QString text) {
        QString out;
        // For "Hi %1!" with the owner "you", three characters are copied, "you" is inserted, the
        // digit is skipped and "!" is copied.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // At the last character the marker is a null QChar, outside 1 to 3, so a final "%" is
            // copied as it is.
            const QChar marker = i + 1 < text.size() ? text[i + 1] : QChar();
            if (text[i] == QLatin1Char('%') && marker >= QLatin1Char('1') && marker <= QLatin1Char('3')) {
                out += marker == QLatin1Char('1') ? who : marker == QLatin1Char('2') ? name : nameIs;
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    return OvikLanguageResolver::pick(fill(korean), fill(english));
}

} // namespace CompanionGenesis

// The value is used directly as the index, so it must be one of the enumerators.
QString toRaw(CompanionGenesis::Pace value) { return QString::fromLatin1(CompanionGenesis::kPace[int(value)]); }
QString toRaw(CompanionGenesis::Tone value) { return QString::fromLatin1(CompanionGenesis::kTone[int(value)]); }
QString toRaw(CompanionGenesis::Focus value) { return QString::fromLatin1(CompanionGenesis::kFocus[int(value)]); }
QString toRaw(CompanionGenesis::Rarity value) { return QString::fromLatin1(CompanionGenesis::kRarity[int(value)]); }

// Reads from the table that toRaw writes from, so a raw name converts back to its value.
template <>
std::optional<CompanionGenesis::Pace> fromRaw<CompanionGenesis::Pace>(const QString& raw)
{
    return CompanionGenesis::lookup<CompanionGenesis::Pace>(CompanionGenesis::kPace, raw);
}
template <>
std::optional<CompanionGenesis::Tone> fromRaw<CompanionGenesis::Tone>(const QString& raw)
{
    return CompanionGenesis::lookup<CompanionGenesis::Tone>(CompanionGenesis::kTone, raw);
}
template <>
std::optional<CompanionGenesis::Focus> fromRaw<CompanionGenesis::Focus>(const QString& raw)
{
    return CompanionGenesis::lookup<CompanionGenesis::Focus>(CompanionGenesis::kFocus, raw);
}
template <>
std::optional<CompanionGenesis::Rarity> fromRaw<CompanionGenesis::Rarity>(const QString& raw)
{
    return CompanionGenesis::lookup<CompanionGenesis::Rarity>(CompanionGenesis::kRarity, raw);
}
template <>
QList<CompanionGenesis::Pace> allCases<CompanionGenesis::Pace>()
{
    return CompanionGenesis::cases<CompanionGenesis::Pace>(CompanionGenesis::kPace);
}
template <>
QList<CompanionGenesis::Tone> allCases<CompanionGenesis::Tone>()
{
    return CompanionGenesis::cases<CompanionGenesis::Tone>(CompanionGenesis::kTone);
}
template <>
QList<CompanionGenesis::Focus> allCases<CompanionGenesis::Focus>()
{
    return CompanionGenesis::cases<CompanionGenesis::Focus>(CompanionGenesis::kFocus);
}
template <>
QList<CompanionGenesis::Rarity> allCases<CompanionGenesis::Rarity>()
{
    return CompanionGenesis::cases<CompanionGenesis::Rarity>(CompanionGenesis::kRarity);
}

} // namespace ovik
