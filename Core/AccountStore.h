#pragma once

#include "Core/OvikError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace ovik {

class UserDefaults;

// One local account. The default account has the id "default"; every other
// id is 8 lower-case hexadecimal characters or "acct" and decimal seconds.
struct OvikAccount {
    QString id;
    QString displayName;
    std::optional<QString> email;
    QDateTime createdAt; // UTC

    bool operator==(const OvikAccount& other) const = default;

    // JSON object with "id", "displayName", "createdAt" (seconds since
    // 1 January 2001 UTC) and, when present, "email".
    QJsonObject toJson() const;
    // Absent when a required key is missing or a value has the wrong type.
    static std::optional<OvikAccount> fromJson(const QJsonValue& value);
};

// Raised when the account registry cannot be written.
class AccountStoreError : public OvikError {
public:
    enum Code { registryWriteFailed = 1 };
    AccountStoreError(Code code, const QString& message)
        : OvikError(QStringLiteral("AccountStoreError"), code, message) {}
};

// The account registry: accounts.json in the .ovik folder of the home folder,
// and the current account's id in the standard settings. Nothing is cached:
// every call reads the file afresh, and every write replaces it atomically.
//
// The program runs as one account from start to end: it fixes that account
// as it starts (`fixRunningAccount`), before it opens the account's store,
// and from then on the current account of the process (its store, keys,
// per-account settings, folders, relay and connector credentials) is that
// one. `switchTo` (the account menu, "Add account") only writes the setting
// the next start reads. A process that fixed no account (a test, a tool)
// reads the setting afresh on every call.
//
// Account ids become folder names, so only ids of the shapes this registry
// makes (and "default") are ever used: `currentAccountId` reads any other
// stored text as "default", and `switchTo` refuses it.
class AccountStore {
public:
    AccountStore() = delete;

    static constexpr const char* currentAccountKey = "currentAccountId";
    static constexpr const char* defaultAccountId = "default";

    // <home>/.ovik and the registry file in it.
    static QString configDirectory();
    static QString registryPath(const QString& configDir);

    static bool isDefaultAccount(const QString& id);
    // True for "default" and for ids of the shapes `makeAccountId` gives.
    static bool isValidAccountId(const QString& id);

    // The running account once it is fixed; before that (or in a process
    // that fixes none) bootstraps the registry and returns the current id of
    // the standard settings.
    static QString currentAccountId();
    // The running account for the program's own settings once it is fixed;
    // otherwise (and for any other settings domain) the "currentAccountId"
    // of `defaults`, "default" when absent, empty or not a valid account id.
    // Touches no file.
    static QString currentAccountId(const UserDefaults& defaults);

    // Fixes the account this process runs as to the current id of the
    // standard settings (bootstrapping the registry) and returns it; once
    // fixed, later calls return the same id whatever the setting says now.
    static QString fixRunningAccount();
    // The account fixed for this process; none before `fixRunningAccount`.
    static std::optional<QString> runningAccountId();
    // The account the next start opens: the setting read afresh, which a
    // switch writes at once.
    static QString nextStartAccountId();
    // Forgets the fixed account, so that a test can start the program's
    // start-up again in one process.
    static void resetRunningAccountForTesting();

    static QList<OvikAccount> allAccounts();
    static QList<OvikAccount> allAccounts(const QString& configDir, const UserDefaults& defaults);

    static OvikAccount currentAccount();
    static OvikAccount currentAccount(const QString& configDir, const UserDefaults& defaults);

    // Appends a new account and writes the registry; does not switch to it.
    // Throws AccountStoreError when the registry cannot be written.
    static OvikAccount addAccount(const QString& displayName, const std::optional<QString>& email);
    static OvikAccount addAccount(const QString& displayName, const std::optional<QString>& email,
                                  const QString& configDir, UserDefaults defaults);

    // Makes `id` current when an account with exactly that id is in the
    // registry; otherwise does nothing. Returns whether it switched.
    static bool switchTo(const QString& id);
    static bool switchTo(const QString& id, const QString& configDir, UserDefaults defaults);

    // The default account built from the plain "ownerName" and
    // "summaryEmailRecipient" settings of `defaults`.
    static OvikAccount makeDefaultAccount(const UserDefaults& defaults);

    // Writes the whole registry (pretty-printed, sorted keys) atomically.
    // Returns false, after logging, when it could not be written.
    static bool writeAccounts(const QList<OvikAccount>& accounts, const QString& path);

    // A fresh id not in `existing`: up to ten tries of the first 8 hex
    // characters of a random UUID, then "acct" + Unix seconds. `uuidSource`
    // replaces the random UUID text (for tests).
    static QString makeAccountId(const QSet<QString>& existing,
                                 const std::function<QString()>& uuidSource = {});
};

} // namespace ovik
