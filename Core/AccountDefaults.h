#pragma once

#include "Core/UserDefaults.h"

#include <QString>

#include <optional>

namespace ovik {

// Settings that belong to one account. They live in the same settings domain
// as the global ones: the default account (and the empty id) under the bare
// key, every other account under "acct." + id + "." + key. The accessors scope
// the key with the current account id read from the same store
// (`AccountStore::currentAccountId(defaults)`), which touches no file.
class AccountDefaults {
public:
    AccountDefaults() = delete;

    static QString scopedKey(const QString& key, const QString& accountId);
    // Scoped for `AccountStore::currentAccountId()` (bootstraps the registry).
    static QString scopedKey(const QString& key);

    static std::optional<QString> string(const QString& key, const UserDefaults& defaults = UserDefaults::standard());
    // An absent value removes the scoped key.
    static bool setString(const std::optional<QString>& value, const QString& key,
                          UserDefaults defaults = UserDefaults::standard());

    static std::optional<bool> boolean(const QString& key, const UserDefaults& defaults = UserDefaults::standard());
    static bool setBool(bool value, const QString& key, UserDefaults defaults = UserDefaults::standard());

    static std::optional<qint64> integer(const QString& key, const UserDefaults& defaults = UserDefaults::standard());
    static bool setInteger(qint64 value, const QString& key, UserDefaults defaults = UserDefaults::standard());

    static std::optional<double> doubleValue(const QString& key, const UserDefaults& defaults = UserDefaults::standard());
    static bool setDouble(double value, const QString& key, UserDefaults defaults = UserDefaults::standard());

    static bool remove(const QString& key, UserDefaults defaults = UserDefaults::standard());

private:
    static QString scoped(const QString& key, const UserDefaults& defaults);
};

} // namespace ovik
