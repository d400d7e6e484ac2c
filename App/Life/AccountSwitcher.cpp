/*
 * Copies the stored accounts into the fields that the chip shows, and makes both ways of changing
 * account end in the same two steps: store the new current account, then relaunch. reload() runs
 * in the constructor, so the fields are filled before the first read. Neither switch calls
 * reload(), so the fields keep the old account up to the relaunch.
 */
#include "App/Life/AccountSwitcher.h"

#include "App/Shared/MacPermissionCoach.h"
#include "Core/AccountStore.h"
#include "Core/OvikLanguageResolver.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace ovik {

AccountSwitcher::AccountSwitcher(QObject* parent)
    : QObject(parent)
{
    reload();
}

QString AccountSwitcher::firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() gives -1 when it finds no boundary; one UTF-16 unit is then taken, so
    // non-empty text never gives an empty result. An emoji stored as a surrogate pair has its
    // boundary at 2, and both units are kept.
    return text.left(end > 0 ? end : 1);
}

void AccountSwitcher::reload()
{
    const QList<OvikAccount> accounts = AccountStore::allAccounts();
    const OvikAccount current = AccountStore::currentAccount();
    m_currentId = current.id;
    m_currentName = current.displayName;
    // Counts the whole list, current account included, which is why showsLogInAs() compares with 2
    // and not 1.
    m_accountCount = accounts.size();
    m_others.clear();
    for (const OvikAccount& account : accounts) {
        if (account.id == current.id)
            continue;
        m_others.append(QVariantMap{{QStringLiteral("id"), account.id},
                                    {QStringLiteral("displayName"), account.displayName}});
    }
    emit changed();
}

void AccountSwitcher::switchTo(const QString& accountId)
{
    AccountStore::switchTo(accountId);  // an id no longer listed changes nothing
    relaunch();
}

void AccountSwitcher::logOutAndStartFresh()
{
    OvikAccount fresh;
    try {
        fresh = AccountStore::addAccount(OvikLanguageResolver::pick(QStringLiteral("새 친구"),
                                                                    QStringLiteral("New friend")),
                                         std::nullopt);
    } catch (const std::exception& error) {
        // The registry could not be written: stay in this account rather
        // than relaunch into an account that does not exist.
        qWarning("[OvikVoice] accounts: could not create a new account: %s", error.what());
        return;
    }
    AccountStore::switchTo(fresh.id);
    relaunch();
}

void AccountSwitcher::relaunch()
{
    if (m_relaunch)
        m_relaunch();
    else
        MacPermissionCoach::shared().relaunch();
}

} // namespace ovik
