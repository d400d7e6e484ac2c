/*
 * Works out, on each call, which credential the current account uses and which base address goes
 * with it. The account's own key in the key store is looked up first, the invite code second, and
 * the credential and address lookups follow that same order so that their answers fit together.
 * The addresses are fixed paths appended to an origin that a setting may replace. Redeeming a code
 * writes the key store before the per-account settings, and later lookups read both.
 */
#include "Core/OvikCloud.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/Sha256.h"
#include "Core/UserDefaults.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ovik {

namespace {

// Counts user-perceived characters, so a letter with a combining mark counts once. The finder
// starts at position 0 and returns -1 past the end: "abc" gives 1, 2, 3, -1 and so 3, and an empty
// text gives 0.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isLoopback(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Treats a stored empty text like an absent one, so that callers fall through to their next
// source.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

QString inviteAccountId()
{
    return AccountStore::currentAccountId();
}

} // namespace

QString OvikCloud::host(const char* key, const char* fallback)
{
    return host(UserDefaults::standard(), key, fallback);
}

// The result must not end in a slash, because callers append paths that begin with one. The
// fallback is returned as it stands, without the checks below, so a caller has to pass a bare
// origin.
QString OvikCloud::host(const UserDefaults& defaults, const char* key, const char* fallback)
{
    const auto configured = defaults.string(QString::fromLatin1(key));
    if (!configured || configured->trimmed().isEmpty())
        return QString::fromLatin1(fallback);
    const QUrl url(configured->trimmed(), QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    const bool local = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    // A lone "/" is accepted because it is dropped on return; a longer path would be lost
    // silently, so it rejects the setting instead.
    const bool bare = url.path().isEmpty() || url.path() == QLatin1String("/");
    if (!url.isValid() || url.host().isEmpty() || !(secure || local) || !bare || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        qWarning("[OvikVoice] ignoring the setting %s: not an https origin", key);
        return QString::fromLatin1(fallback);
    }
    // Scheme, host and port remain: http on localhost with port 8080 and path "/" comes back
    // without the slash.
    return url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
}

QUrl OvikCloud::cloudBaseURL()
{
    return QUrl(host(cloudHostKey, defaultCloudHost) + QStringLiteral("/api/ovik/cloud"));
}

QUrl OvikCloud::anthropicPublicURL()
{
    return QUrl(host(anthropicHostKey, defaultAnthropicHost) + QStringLiteral("/v1/messages"));
}

QString OvikCloud::composioPublicBase()
{
    return host(composioHostKey, defaultComposioHost) + QStringLiteral("/api/v3");
}

QUrl OvikCloud::cloudMessagesURL()
{
    return QUrl(cloudBaseURL().toString() + QStringLiteral("/messages"));
}

QString OvikCloud::cloudComposioBase()
{
    return cloudBaseURL().toString() + QStringLiteral("/composio");
}

// A read that can also write: a code found only in the settings is moved to the key store on the
// way. An item in the key store decides the answer even when it is blank, and the settings are
// then not consulted.
std::optional<QString> OvikCloud::inviteToken()
{
    // Taken once, so that the read and the later save address the same account.
    const QString id = inviteAccountId();
    const QString name = QString::fromLatin1(inviteTokenKey);
    if (const auto stored = KeychainStore::readItem(name, id)) {
        const QString trimmed = stored->trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    }
    // Older versions kept the code in the settings: move it into the key
    // store, and drop the setting once it is safely there.
    const auto legacy = AccountDefaults::string(name);
    if (!legacy)
        return std::nullopt;
    const QString trimmed = legacy->trimmed();
    if (trimmed.isEmpty()) {
        AccountDefaults::remove(name);
        return std::nullopt;
    }
    // The setting is removed only after the save has returned. If the save throws, the setting
    // stays, the code is still returned, and the next call tries the move again.
    try {
        KeychainStore::saveItem(trimmed, name, id);
        AccountDefaults::remove(name);
    } catch (const KeychainError& error) {
        qWarning("[OvikVoice] invite code not moved to the key store: %s", qPrintable(error.description()));
    }
    return trimmed;
}

std::optional<QString> OvikCloud::inviteEmail(const QString& code)
{
    const QStringList parts = code.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype n = parts.size();
    if (n < 3)
        return std::nullopt;
    const QString email = parts.mid(0, n - 2).join(QLatin1Char('.'));
    if (!email.contains(QLatin1Char('@')))
        return std::nullopt;
    // The pattern comes before the conversion because toLongLong() also accepts surrounding
    // whitespace. The conversion then refuses digits that overflow 64 bits.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    if (!integer.match(parts[n - 2]).hasMatch())
        return std::nullopt;
    parts[n - 2].toLongLong(&ok);
    if (!ok || graphemeCount(parts[n - 1]) < 20)
        return std::nullopt;
    return email.toLower();
}

std::optional<QString> OvikCloud::currentInviteEmail()
{
    const auto token = inviteToken();
    return token ? inviteEmail(*token) : std::nullopt;
}

// The key store is written first because it is the step that can fail; the settings change only
// once the code is kept.
std::optional<QString> OvikCloud::redeemInviteToken(const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto email = inviteEmail(trimmed);
    if (!email)
        return std::nullopt;
    const QString name = QString::fromLatin1(inviteTokenKey);
    try {
        KeychainStore::saveItem(trimmed, name, inviteAccountId());
    } catch (const KeychainError& error) {
        // Not kept is not accepted: the caller reports it like a code of the
        // wrong shape, and nothing has changed.
        qWarning("[OvikVoice] invite code not kept: %s", qPrintable(error.description()));
        return std::nullopt;
    }
    // A code left in the settings would come back through inviteToken() once the key-store item is
    // gone.
    AccountDefaults::remove(name);
    AccountDefaults::setString(composioUserId(*email), QString::fromLatin1(composioUserIdKey));
    return email;
}

// Both places are cleared. With only the key-store item removed, the next inviteToken() would find
// the setting and move it back.
void OvikCloud::clearInviteToken()
{
    const QString name = QString::fromLatin1(inviteTokenKey);
    KeychainStore::removeItem(name, inviteAccountId());
    AccountDefaults::remove(name);
}

// Lower-casing first gives one id for any capitalisation of an address. Five bytes become ten hex
// digits, so an id is 17 characters long.
QString OvikCloud::composioUserId(const QString& email)
{
    const QByteArray digest = sha256(email.toLower().toUtf8());
    return QStringLiteral("ovik-b-") + QString::fromLatin1(digest.left(5).toHex());
}

std::optional<QString> OvikCloud::credential(ApiKeyKind kind)
{
    if (const auto own = nonEmpty(KeychainStore::read(kind, AccountStore::currentAccountId())))
        return own;
    return inviteToken();
}

std::optional<QString> OvikCloud::anthropicKey()
{
    return credential(ApiKeyKind::anthropic);
}

std::optional<QString> OvikCloud::composioKey()
{
    return credential(ApiKeyKind::composio);
}

// Must test the sources in the same order as credential(), or a key would be sent to the address
// meant for the other kind.
QUrl OvikCloud::anthropicMessagesURL()
{
    if (nonEmpty(KeychainStore::read(ApiKeyKind::anthropic, AccountStore::currentAccountId())))
        return anthropicPublicURL();
    if (inviteToken())
        return cloudMessagesURL();
    return anthropicPublicURL();
}

QString OvikCloud::composioBaseURL()
{
    // The Composio field takes an invite code as well: kept there, it goes
    // where an invite code is used, the hosted proxy, never to Composio's
    // own host.
    if (const auto own = nonEmpty(KeychainStore::read(ApiKeyKind::composio, AccountStore::currentAccountId())))
        return composioBaseFor(*own);
    if (inviteToken())
        return cloudComposioBase();
    return composioPublicBase();
}

QString OvikCloud::composioBaseFor(const QString& credential)
{
    return ApiKeyRule::isInviteCode(credential) ? cloudComposioBase() : composioPublicBase();
}

// The base path must match whole or be followed by "/", so ".../cloud/messages" matches and
// ".../cloudy" does not. Ports are compared as written: port() gives -1 when none is named, which
// differs from an explicit 443.
bool OvikCloud::isHostedProxy(const QUrl& url)
{
    const QUrl base = cloudBaseURL();
    if (url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port()
        || !url.userInfo().isEmpty())
        return false;
    const QString path = url.path();
    return path == base.path() || path.startsWith(base.path() + QLatin1Char('/'));
}

QUrl OvikCloud::composioBase()
{
    return QUrl(composioBaseURL());
}

// The stored id wins over one derived from the invite code, so it still answers after the code has
// been cleared.
std::optional<QString> OvikCloud::composioUserId()
{
    if (const auto stored = nonEmpty(AccountDefaults::string(QString::fromLatin1(composioUserIdKey))))
        return stored;
    if (const auto email = currentInviteEmail())
        return composioUserId(*email);
    return std::nullopt;
}

bool OvikCloud::usesCloudForAnthropic()
{
    const bool ownStored = KeychainStore::read(ApiKeyKind::anthropic, AccountStore::currentAccountId()).has_value();
    return !ownStored && inviteToken().has_value();
}

} // namespace ovik
