/*
 * Looks up the stored owner name, the account's value before the plain one, and turns it into a
 * form of address.
 */
#include "App/Shared/OwnerName.h"

#include "Core/AccountDefaults.h"
#include "Core/UserDefaults.h"

namespace ovik {

QString resolvedOwnerName()
{
    const QString key = QStringLiteral("ownerName");
    if (const auto scoped = AccountDefaults::string(key))
        return *scoped;
    if (const auto plain = UserDefaults::standard().string(key))
        return *plain;
    return QStringLiteral("Me");
}

QString ownerDisplayName()
{
    const QString name = resolvedOwnerName().trimmed();
    // Trimming comes first, so a name of blanks only counts as not given.
    if (name.isEmpty() || name == QLatin1String("Me"))
        return QStringLiteral("하랑님");
    // "지수" becomes "지수님", and "지수님" stays as it is.
    if (name.endsWith(QStringLiteral("님")))
        return name;
    return name + QStringLiteral("님");
}

} // namespace ovik
