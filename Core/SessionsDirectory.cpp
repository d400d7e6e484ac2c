#include "Core/SessionsDirectory.h"

#include "Core/AccountStore.h"
#include "Core/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace ovik {

QString sessionsDirectory(const QString& accountId)
{
    QDir base(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (AccountStore::isDefaultAccount(accountId))
        return base.filePath(QStringLiteral("OvikVoiceBeta/sessions"));
    return base.filePath(QStringLiteral("OvikVoiceBeta/accounts/") + accountId + QStringLiteral("/sessions"));
}

QString sessionsDirectory()
{
    // The current id as stored; an id that could not name a folder reads as
    // the default account.
    return sessionsDirectory(AccountStore::currentAccountId(UserDefaults::standard()));
}

} // namespace ovik
