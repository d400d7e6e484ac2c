/*
 * Backs the sync settings form: the repository name goes to the user defaults, the token to the
 * key store under the current account. A token passes ApiKeyRule before it is saved, and refusals
 * and store exceptions become text in m_lastError. The token itself is not held in a member;
 * hasToken asks the key store on each call.
 */
#include "App/Relay/RelaySettings.h"

#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Store/GitHubRelay.h"

#include <QRegularExpression>

namespace ovik {

RelaySettings::RelaySettings(QObject* parent)
    : QObject(parent)
{
    // Set directly, not through setLastError: nothing can be connected to this object's signals
    // yet.
    if (const std::optional<QString> kept = KeychainStore::read(ApiKeyKind::github, AccountStore::currentAccountId()))
        m_lastError = ApiKeyRule::refusal(ApiKeyRule::check(*kept, ApiKeyKind::github), KeyPlace::kept);
}

QString RelaySettings::repo() const
{
    return UserDefaults::standard().stringOr(QString::fromLatin1(GitHubRelay::repoKey), QString());
}

void RelaySettings::setRepo(const QString& repo)
{
    const QString trimmed = repo.trimmed();
    if (trimmed == this->repo())
        return;
    // Empty text is passed as nullopt, and repo() reads the missing setting back as an empty
    // string.
    UserDefaults::standard().setString(QString::fromLatin1(GitHubRelay::repoKey),
                                       trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    emit repoChanged();
}

bool RelaySettings::hasToken() const
{
    const std::optional<QString> token = KeychainStore::read(ApiKeyKind::github, AccountStore::currentAccountId());
    return token && !token->isEmpty();
}

bool RelaySettings::saveToken(const QString& token)
{
    const KeyVerdict verdict = ApiKeyRule::check(token, ApiKeyKind::github);
    if (!verdict.accepted()) {
        // A refused text leaves an earlier token in place, so tokenChanged is not emitted.
        setLastError(ApiKeyRule::refusal(verdict, KeyPlace::settings));
        return false;
    }
    if (verdict.key.isEmpty()) {
        removeToken();
        return true;
    }
    bool kept = false;
    try {
        KeychainStore::save(verdict.key, ApiKeyKind::github, AccountStore::currentAccountId());
        setLastError(QString());
        kept = true;
    } catch (const std::exception& error) {
        setLastError(UserFacingError::message(error));
    }
    // Emitted after a failed save too, so bindings on hasToken ask the store again.
    emit tokenChanged();
    return kept;
}

void RelaySettings::removeToken()
{
    try {
        KeychainStore::remove(ApiKeyKind::github, AccountStore::currentAccountId());
        setLastError(QString());
    } catch (const std::exception& error) {
        setLastError(UserFacingError::message(error));
    }
    emit tokenChanged();
}

QString RelaySettings::accountName() const
{
    return AccountStore::currentAccount().displayName;
}

bool RelaySettings::isToken(const QString& token)
{
    const KeyVerdict verdict = ApiKeyRule::check(token, ApiKeyKind::github);
    return verdict.accepted() && !verdict.key.isEmpty();
}

bool RelaySettings::isValidRepo(const QString& repo)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$"));
    const QString trimmed = repo.trimmed();
    // The pattern allows dots, so "owner/.." matches it. Parts that are just "." or ".." are
    // refused here, while "owner/.github" passes.
    return pattern.match(trimmed).hasMatch() && !trimmed.split(QLatin1Char('/')).contains(QStringLiteral(".."))
           && !trimmed.split(QLatin1Char('/')).contains(QStringLiteral("."));
}

void RelaySettings::setLastError(const QString& text)
{
    // The same error twice in a row emits one signal.
    if (text == m_lastError)
        return;
    m_lastError = text;
    emit lastErrorChanged();
}

} // namespace ovik
