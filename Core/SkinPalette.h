#pragma once

#include <QList>
#include <QString>

namespace ovik {

// One of the six colour skins of the companion character. Plain numbers
// only; callers turn them into colours.
struct SkinPalette {
    struct RGB {
        double r = 0;
        double g = 0;
        double b = 0;
        // 0xRRGGBB; each byte / 255, bits above 23 ignored.
        static RGB fromHex(quint32 hex);
        friend bool operator==(const RGB&, const RGB&) = default;
    };

    QString id;
    QString name;
    QString flavor;
    RGB hi;
    RGB mid;
    RGB lo;
    RGB fin;

    friend bool operator==(const SkinPalette&, const SkinPalette&) = default;

    // The catalogue, in its fixed order: ember, tide, blossom, moss, aurum, wisp.
    static const QList<SkinPalette>& all();
    static QString storageKey() { return QStringLiteral("ovikSkin"); }
    // The worn skin: the app group's setting "ovikSkin" (the program's own
    // settings when the group's cannot be opened), read afresh; ember when
    // absent or unknown.
    static SkinPalette current();
};

} // namespace ovik
