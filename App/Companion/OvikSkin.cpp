/*
 * Turns the catalogue's palettes into skins with Qt colours and switches the worn one. The choice
 * lives in the settings as an id: wear() writes it and posts a notification, and current() builds
 * a skin from the palette read back. OvikSkins listens for that notification, raises its tick and
 * emits changed(), so QML bindings fetch the worn skin again. Wearing by id from a view takes the
 * same path.
 */
#include "App/Companion/OvikSkin.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionRandom.h"
#include "Core/UserDefaults.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace ovik {

namespace {

QColor color(const SkinPalette::RGB& rgb)
{
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b), 1.0f);
}

} // namespace

OvikSkin OvikSkin::fromPalette(const SkinPalette& palette)
{
    // Filled by position: hi, mid, lo and fin share one type, so a swapped pair would still
    // compile.
    return OvikSkin{palette.id, palette.name, palette.flavor, color(palette.hi), color(palette.mid),
                    color(palette.lo), color(palette.fin)};
}

const QList<OvikSkin>& OvikSkin::all()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QList<OvikSkin> skins = [] {
        QList<OvikSkin> list;
        for (const SkinPalette& palette : SkinPalette::all())
            list.append(fromPalette(palette));
        return list;
    }();
    return skins;
}

OvikSkin OvikSkin::current()
{
    return fromPalette(SkinPalette::current());
}

std::optional<OvikSkin> OvikSkin::withId(const QString& id)
{
    for (const OvikSkin& skin : all())
        if (skin.id == id)
            return skin;
    return std::nullopt;
}

void OvikSkin::wear() const
{
    const auto group = UserDefaults::appGroup();
    UserDefaults defaults = group ? *group : UserDefaults::standard();
    // The id is stored before the notification goes out, because listeners answer it by reading
    // current() again.
    defaults.setString(SkinPalette::storageKey(), id);
    AppServices::shared().postNotification(changedNotification());
}

OvikSkin OvikSkin::wearRandom(const QStringList& choices, CompanionRandom& random)
{
    const QString worn = SkinPalette::current().id;
    QList<OvikSkin> candidates;
    // Looping over the catalogue drops unknown ids and keeps a repeated id from raising a skin's
    // chance. With B worn and choices B, C, C, the one candidate is C.
    for (const OvikSkin& skin : all())
        if (skin.id != worn && choices.contains(skin.id))
            candidates.append(skin);
    const OvikSkin pick = candidates.isEmpty() ? current() : candidates.at(random.oneOf(int(candidates.size())));
    pick.wear();
    return pick;
}

QVariantMap OvikSkin::toVariant() const
{
    return {{QStringLiteral("id"), id},   {QStringLiteral("name"), name}, {QStringLiteral("flavor"), flavor},
            {QStringLiteral("hi"), hi},   {QStringLiteral("mid"), mid},   {QStringLiteral("lo"), lo},
            {QStringLiteral("fin"), fin}};
}

OvikSkins& OvikSkins::shared()
{
    static OvikSkins* skins = new OvikSkins(nullptr);  // lives until the process ends
    return *skins;
}

OvikSkins* OvikSkins::create(QQmlEngine*, QJSEngine*)
{
    OvikSkins* skins = &shared();
    // Without this the QML engine would own the shared object and delete it along with itself.
    QJSEngine::setObjectOwnership(skins, QJSEngine::CppOwnership);
    return skins;
}

OvikSkins::OvikSkins(QObject* parent) : QObject(parent)
{
    connect(&AppServices::shared(), &AppServices::notificationPosted, this, [this](const QString& name) {
        if (name == OvikSkin::changedNotification()) {
            ++m_tick;
            emit changed();
        }
    });
}

QVariantList OvikSkins::all() const
{
    QVariantList list;
    for (const OvikSkin& skin : OvikSkin::all())
        list.append(skin.toVariant());
    return list;
}

void OvikSkins::wear(const QString& skinId)
{
    if (const auto skin = OvikSkin::withId(skinId))
        skin->wear();
}

QVariantMap OvikSkins::skin(const QString& skinId) const
{
    const auto skin = OvikSkin::withId(skinId);
    return skin ? skin->toVariant() : QVariantMap();
}

} // namespace ovik
