/*
 * Remembers, per service, a digest of the last key that was refused, so the same key can be
 * recognised later. A different key simply fails the comparison in isRefused, and remembering it
 * replaces the former digest. Separately, AutomaticTries objects mark a stretch of work as
 * automatic for as long as they live.
 */
#include "App/Recording/RefusedKeys.h"

#include "Core/AccountDefaults.h"

#include <QCryptographicHash>

namespace ovik::RefusedKeys {

namespace {

// A count rather than a flag, so overlapping scopes work: with two alive, the end of one leaves 1
// and duringAutomaticTries still holds.
int g_automatic = 0;

// Per-account settings; an unknown service has none.
std::optional<QString> settingOf(const QString& service)
{
    if (service == QLatin1String("OpenAI"))
        return QStringLiteral("refusedOpenAIKeyDigest");
    if (service == QLatin1String("Anthropic"))
        return QStringLiteral("refusedAnthropicKeyDigest");
    return std::nullopt;
}

// Enough of SHA-256 to tell one key from another, and nothing to read the
// key back from.
QString digest(const QString& key)
{
    // 16 bytes become 32 hex characters. Changing the length or the hash would stop digests
    // already stored from matching.
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

} // namespace

std::optional<QString> SentKeys::of(const QString& service) const
{
    if (service == QLatin1String("OpenAI"))
        return openAI;
    if (service == QLatin1String("Anthropic"))
        return anthropic;
    return std::nullopt;
}

void remember(const QString& service, const std::optional<QString>& key)
{
    const std::optional<QString> setting = settingOf(service);
    if (!setting || !key || key->isEmpty())
        return;
    AccountDefaults::setString(digest(*key), *setting);
}

bool isRefused(const QString& service, const std::optional<QString>& key)
{
    const std::optional<QString> setting = settingOf(service);
    if (!setting || !key || key->isEmpty())
        return false;
    const std::optional<QString> kept = AccountDefaults::string(*setting);
    return kept && *kept == digest(*key);
}

void answered(const QString& service, const std::optional<QString>& key)
{
    // An answer clears the mark only when it came for the remembered key; one for another key
    // leaves it. A true isRefused also means the setting exists, so it can be dereferenced.
    if (isRefused(service, key))
        AccountDefaults::remove(*settingOf(service));
}

void forgetAll()
{
    // A new service has to be added here as well as in settingOf and SentKeys::of.
    for (const char* service : {"OpenAI", "Anthropic"})
        if (const std::optional<QString> setting = settingOf(QString::fromLatin1(service));
            setting && AccountDefaults::string(*setting))
            AccountDefaults::remove(*setting);
}

AutomaticTries::AutomaticTries()
{
    ++g_automatic;
}

AutomaticTries::~AutomaticTries()
{
    --g_automatic;
}

bool duringAutomaticTries()
{
    return g_automatic > 0;
}

} // namespace ovik::RefusedKeys
