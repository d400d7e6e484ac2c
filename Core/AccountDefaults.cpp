/*
 * Keeps the settings of different accounts apart by rewriting the key before each call to the
 * settings store. The readers, the writers and remove() pass their key through scoped(), so a
 * value is found again only while the same account is current. Values and results pass through
 * unchanged.
 */
#include "Core/AccountDefaults.h"

#include "Core/AccountStore.h"

namespace ovik {

QString AccountDefaults::scopedKey(const QString& key, const QString& accountId)
{
    // For the account "0a1b2c3d" the key "theme" becomes "acct.0a1b2c3d.theme"; for "default" it
    // stays "theme".
    if (AccountStore::isDefaultAccount(accountId))
        return key;
    return QStringLiteral("acct.") + accountId + QLatin1Char('.') + key;
}

QString AccountDefaults::scopedKey(const QString& key)
{
    return scopedKey(key, AccountStore::currentAccountId());
}

// Hands `defaults` on so that the account is looked up for the same store the value is in. Unlike
// scopedKey(key), this never creates the account registry.
QString AccountDefaults::scoped(const QString& key, const UserDefaults& defaults)
{
    return scopedKey(key, AccountStore::currentAccountId(defaults));
}

std::optional<QString> AccountDefaults::string(const QString& key, const UserDefaults& defaults)
{
    return defaults.string(scoped(key, defaults));
}

bool AccountDefaults::setString(const std::optional<QString>& value, const QString& key, UserDefaults defaults)
{
    return defaults.setString(scoped(key, defaults), value);
}

std::optional<bool> AccountDefaults::boolean(const QString& key, const UserDefaults& defaults)
{
    return defaults.boolean(scoped(key, defaults));
}

bool AccountDefaults::setBool(bool value, const QString& key, UserDefaults defaults)
{
    return defaults.setBool(scoped(key, defaults), value);
}

std::optional<qint64> AccountDefaults::integer(const QString& key, const UserDefaults& defaults)
{
    return defaults.integer(scoped(key, defaults));
}

bool AccountDefaults::setInteger(qint64 value, const QString& key, UserDefaults defaults)
{
    return defaults.setInteger(scoped(key, defaults), value);
}

std::optional<double> AccountDefaults::doubleValue(const QString& key, const UserDefaults& defaults)
{
    return defaults.doubleValue(scoped(key, defaults));
}

bool AccountDefaults::setDouble(double value, const QString& key, UserDefaults defaults)
{
    return defaults.setDouble(scoped(key, defaults), value);
}

bool AccountDefaults::remove(const QString& key, UserDefaults defaults)
{
    return defaults.remove(scoped(key, defaults));
}

} // namespace ovik
