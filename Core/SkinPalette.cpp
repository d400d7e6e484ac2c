/*
 * Holds the fixed list of skins and picks the worn one. current() reads the stored id on each
 * call, preferring the app group's settings to the program's own, and looks it up in the list
 * all() builds on first use.
 */
#include "Core/SkinPalette.h"

#include "Core/UserDefaults.h"

namespace ovik {

SkinPalette::RGB SkinPalette::RGB::fromHex(quint32 hex)
{
    // Shifts each byte down and scales it to 0..1: 0xFF9D6B gives r = 255/255 = 1.0, g = 157/255 ≈
    // 0.616, b = 107/255 ≈ 0.420.
    return RGB{double((hex >> 16) & 0xFF) / 255.0, double((hex >> 8) & 0xFF) / 255.0, double(hex & 0xFF) / 255.0};
}

const QList<SkinPalette>& SkinPalette::all()
{
    // Built once; a function-local static is initialised exactly once even
    // when first used from several threads.
    static const QList<SkinPalette> catalogue = [] {
        auto skin = [](const char* id, const char* name, const char* flavor, quint32 hi, quint32 mid, quint32 lo) {
            // `fin` has no argument of its own: it takes the same colour as `lo`.
            return SkinPalette{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(flavor),
                               RGB::fromHex(hi), RGB::fromHex(mid), RGB::fromHex(lo), RGB::fromHex(lo)};
        };
        return QList<SkinPalette>{
            skin("ember", "Ember", "The original flame.", 0xFF9D6B, 0xF75B2B, 0xE2331A),
            skin("tide", "Tide", "Deep-water calm.", 0x7DA9F5, 0x477EE9, 0x2F5FC4),
            skin("blossom", "Blossom", "Sharp and sweet.", 0xFF7D9C, 0xFB2D54, 0xD11840),
            skin("moss", "Moss", "Grows on you.", 0x6FE0A2, 0x34C771, 0x1F9E54),
            skin("aurum", "Aurum", "Money never blinks.", 0xFFD37A, 0xF0A72B, 0xC97F0E),
            skin("wisp", "Wisp", "A ghost of the deep night.", 0x9FF5F0, 0x2ED3DE, 0x0E7C8C),
        };
    }();
    return catalogue;
}

SkinPalette SkinPalette::current()
{
    const auto group = UserDefaults::appGroup();
    const UserDefaults defaults = group ? *group : UserDefaults::standard();
    const QString id = defaults.stringOr(storageKey(), QStringLiteral("ember"));
    for (const SkinPalette& palette : all()) {
        if (palette.id == id)
            return palette;
    }
    // An id outside the catalogue ends here, so ember must stay the first entry to remain the
    // default.
    return all().first();
}

} // namespace ovik
