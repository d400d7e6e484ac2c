/*
 * Keeps a map of deleted recordings in the settings, from folder name to time of delete. Both
 * writers change the map inside the settings' update callback, starting from the values handed to
 * it, so they build on what is stored then and not on an earlier copy. Readers and writers alike
 * treat a value of another type as no map at all.
 */
#include "Store/SessionDeletions.h"

#include "Core/CanonicalJson.h"

#include <QVariantMap>

namespace ovik::SessionDeletions {

namespace {

QVariantMap storedMap(const UserDefaults::Values& values)
{
    const std::optional<QVariant> stored = values.value(QLatin1String(key));
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return {};
    return stored->toMap();
}

} // namespace

void note(UserDefaults defaults, const QString& directoryName, const QDateTime& at)
{
    if (directoryName.isEmpty())
        return;
    defaults.update({QLatin1String(key)}, [&](UserDefaults::Values& values) {
        QVariantMap map = storedMap(values);
        // The first delete's time wins; returning here leaves the stored values untouched.
        if (map.contains(directoryName))
            return;
        map.insert(directoryName, CanonicalJson::iso8601(at));
        values.insert(QLatin1String(key), QVariant(map));
    });
}

QHash<QString, QDateTime> all(const UserDefaults& defaults)
{
    QHash<QString, QDateTime> deletions;
    const std::optional<QVariant> stored = defaults.object(QLatin1String(key));
    if (!stored || stored->typeId() != QMetaType::QVariantMap)
        return deletions;
    const QVariantMap map = stored->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<QDateTime> at =
            it.value().typeId() == QMetaType::QString ? CanonicalJson::parseIso8601(it.value().toString()) : std::nullopt;
        // One unreadable entry is skipped without losing the others.
        if (at)
            deletions.insert(it.key(), *at);
    }
    return deletions;
}

void forget(UserDefaults defaults, const QSet<QString>& names)
{
    if (names.isEmpty())
        return;
    defaults.update({QLatin1String(key)}, [&](UserDefaults::Values& values) {
        QVariantMap map = storedMap(values);
        bool changed = false;
        // The removal stands left of the || so that it runs for every name, even after one was
        // found.
        for (const QString& name : names)
            changed = map.remove(name) > 0 || changed;
        // Without a match nothing is inserted, so a missing map is not created empty.
        if (changed)
            values.insert(QLatin1String(key), QVariant(map));
    });
}

} // namespace ovik::SessionDeletions
