#pragma once

#include "Core/SkinPalette.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class CompanionRandom;

// A skin of the companion in display form: the palette's id, name and
// flavour line and its four colours (sRGB, opaque).
struct OvikSkin {
    QString id;
    QString name;
    QString flavor;
    QColor hi;
    QColor mid;
    QColor lo;
    QColor fin;

    friend bool operator==(const OvikSkin&, const OvikSkin&) = default;

    static OvikSkin fromPalette(const SkinPalette& palette);
    // Every skin of the catalogue, in its order.
    static const QList<OvikSkin>& all();
    // The worn skin, read afresh.
    static OvikSkin current();
    // The catalogue's skin with this id, or nothing.
    static std::optional<OvikSkin> withId(const QString& id);

    static QString changedNotification() { return QStringLiteral("ovik.skinChanged"); }

    // Makes this skin the worn one: stores its id under "ovikSkin" in the
    // app group's settings (the program's own when the group's cannot be
    // opened) and posts "ovik.skinChanged".
    void wear() const;

    // Wears a random skin among `choices` (ids; the caller passes the skins
    // the user owns) other than the worn one and returns it. With no such
    // skin the worn skin stays (and is worn again).
    static OvikSkin wearRandom(const QStringList& choices, CompanionRandom& random);

    // {id, name, flavor, hi, mid, lo, fin} for the views.
    QVariantMap toVariant() const;
};

// The skins for the views: the worn one (following "ovik.skinChanged"), the
// catalogue, and wearing.
class OvikSkins : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap current READ current NOTIFY changed)
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    // Raised by one on every "ovik.skinChanged".
    Q_PROPERTY(int tick READ tick NOTIFY changed)

public:
    static OvikSkins& shared();
    static OvikSkins* create(QQmlEngine*, QJSEngine*);
    explicit OvikSkins(QObject* parent);

    QVariantMap current() const { return OvikSkin::current().toVariant(); }
    QVariantList all() const;
    int tick() const { return m_tick; }

    Q_INVOKABLE void wear(const QString& skinId);
    Q_INVOKABLE QVariantMap skin(const QString& skinId) const;

signals:
    void changed();

private:
    int m_tick = 0;
};

} // namespace ovik
