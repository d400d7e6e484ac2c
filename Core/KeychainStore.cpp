/*
 * Keeps API keys and other named secrets per account in the installed secret backend, and logs
 * failed lookups to a trace file. Reads of a key go through lookup(), fall back to the key files
 * for the default account, and are trimmed last; writes go through store(), which throws
 * KeychainError unless the backend reports success. attribute() builds the item name for reads,
 * writes and removals alike, so the three must keep sharing it. One mutex guards the service
 * override, another the trace file.
 */
#include "Core/KeychainStore.h"

#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/LogTrim.h"
#include "Core/OvikConfig.h"
#include "Core/SecretBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace ovik {

namespace {

QMutex& serviceMutex()
{
    // Being local to the function, the mutex is built on first use, so it is ready even for calls
    // made during static initialisation.
    static QMutex mutex;
    return mutex;
}

QMutex& traceFileMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString>& serviceOverride()
{
    // Callers must hold serviceMutex() while they use the returned reference.
    static std::optional<QString> value;
    return value;
}

} // namespace

QString toRaw(ApiKeyKind kind)
{
    // These strings are the item names in the backend as well as the input of fromRaw(); changing
    // one would leave keys already stored under the old name unfound.
    switch (kind) {
    case ApiKeyKind::openAI:
        return QStringLiteral("openAI");
    case ApiKeyKind::anthropic:
        return QStringLiteral("anthropic");
    case ApiKeyKind::github:
        return QStringLiteral("github");
    case ApiKeyKind::composio:
        return QStringLiteral("composio");
    }
    return QString();
}

template <>
std::optional<ApiKeyKind> fromRaw<ApiKeyKind>(const QString& raw)
{
    // The match is exact, including case: "openAI" is found, "OpenAI" is not.
    for (ApiKeyKind kind : allCases<ApiKeyKind>())
        if (toRaw(kind) == raw)
            return kind;
    return std::nullopt;
}

template <>
QList<ApiKeyKind> allCases<ApiKeyKind>()
{
    // A kind left out of this list could not be parsed by fromRaw().
    return {ApiKeyKind::openAI, ApiKeyKind::anthropic, ApiKeyKind::github, ApiKeyKind::composio};
}

KeychainError KeychainError::makeEncodingFailed()
{
    return KeychainError(encodingFailed, 0, QStringLiteral("Could not encode the API key as UTF-8."));
}

KeychainError KeychainError::makeUnexpectedStatus(int status, const QString& platformMessage)
{
    // Without a message from the backend the number stands in: status -5 gives "Keychain operation
    // failed: OSStatus -5".
    const QString detail = platformMessage.isEmpty() ? QStringLiteral("OSStatus %1").arg(status) : platformMessage;
    return KeychainError(unexpectedStatus, status, QStringLiteral("Keychain operation failed: ") + detail);
}

QString KeychainStore::service()
{
    QMutexLocker lock(&serviceMutex());
    return serviceOverride().value_or(QString::fromLatin1(defaultService));
}

void KeychainStore::setServiceForTesting(const std::optional<QString>& value)
{
    QMutexLocker lock(&serviceMutex());
    serviceOverride() = value;
}

QString KeychainStore::attribute(const QString& name, const QString& accountId)
{
    // The default account uses the bare name; another account's id goes in front, so "openAI" for
    // account "a1" becomes "a1.openAI".
    if (AccountStore::isDefaultAccount(accountId))
        return name;
    return accountId + QLatin1Char('.') + name;
}

QString KeychainStore::accountAttribute(ApiKeyKind kind, const QString& accountId)
{
    return attribute(toRaw(kind), accountId);
}

std::optional<QString> KeychainStore::lookup(const QString& name, const QString& accountId, bool traceMissing)
{
    const auto backend = installedSecretBackend();
    SecretBackend::Lookup found;
    // With no backend installed this status remains, so the lookup counts as a failure rather than
    // a missing item and is traced even when traceMissing is false.
    found.status = SecretStatus::notAvailable;
    if (backend)
        found = backend->find(service(), attribute(name, accountId));
    if (found.status == SecretStatus::success) {
        // A lone byte FF, for example, decodes to the replacement character and encodes back as
        // three bytes, so the comparison fails and the item is treated as unreadable.
        const QString text = QString::fromUtf8(found.data);
        // Bytes that are not UTF-8 do not survive the round trip.
        if (text.toUtf8() == found.data)
            return text;
    }
    // Undecodable data reaches this point too and is logged with the success status. The line
    // holds the item name and status, not the secret.
    if (traceMissing || found.status != SecretStatus::itemNotFound)
        trace(QStringLiteral("get %1 status=%2").arg(name).arg(found.status));
    return std::nullopt;
}

void KeychainStore::store(const QString& secret, const QString& name, const QString& accountId)
{
    // A lone surrogate would be replaced during the UTF-8 conversion and a different secret
    // stored, so it is refused before the backend is touched.
    if (!secret.isValidUtf16())
        throw KeychainError::makeEncodingFailed();
    const auto backend = installedSecretBackend();
    const int status = backend ? backend->store(service(), attribute(name, accountId), secret.toUtf8())
                               : SecretStatus::notAvailable;
    if (status != SecretStatus::success)
        throw KeychainError::makeUnexpectedStatus(status, backend ? backend->statusMessage(status) : QString());
}

std::optional<QString> KeychainStore::read(ApiKeyKind kind, const QString& accountId)
{
    // A key is never the blanks around it, wherever it was kept from (an
    // earlier version kept a paste with its line end, a key file may hold
    // blanks around a key).
    std::optional<QString> key = lookup(toRaw(kind), accountId, true);
    // The fallback applies after any failed lookup, not just a missing item, so a backend error
    // can also lead to the key from the file.
    if (!key)
        key = fileFallback(kind, accountId);
    if (key)
        *key = ApiKeyRule::trimmed(*key);
    return key;
}

std::optional<QString> KeychainStore::read(ApiKeyKind kind)
{
    return read(kind, AccountStore::currentAccountId());
}

std::optional<ApiKeyKind> KeychainStore::belongsElsewhere(const QString& key, ApiKeyKind kind)
{
    // A key whose issuer is not recognised gives nullopt, the same as one that fits; only a
    // recognised issuer of another kind is returned.
    const std::optional<ApiKeyKind> issuer = ApiKeyRule::issuerOf(key);
    if (issuer && *issuer != kind)
        return issuer;
    return std::nullopt;
}

void KeychainStore::save(const QString& key, ApiKeyKind kind, const QString& accountId)
{
    store(key, toRaw(kind), accountId);
}

void KeychainStore::save(const QString& key, ApiKeyKind kind)
{
    save(key, kind, AccountStore::currentAccountId());
}

void KeychainStore::remove(ApiKeyKind kind)
{
    remove(kind, AccountStore::currentAccountId());
}

void KeychainStore::remove(ApiKeyKind kind, const QString& accountId)
{
    // Only the backend item goes. For the default account a later read() can still return a key
    // from the key files.
    removeItem(toRaw(kind), accountId);
}

std::optional<QString> KeychainStore::fileFallback(ApiKeyKind kind, const QString& accountId)
{
    if (!AccountStore::isDefaultAccount(accountId))
        return std::nullopt;
    std::optional<QString> value;
    switch (kind) {
    case ApiKeyKind::openAI:
        if (const auto keys = OvikConfig::loadVoiceKeys())
            value = keys->openAI;
        break;
    case ApiKeyKind::anthropic:
        if (const auto keys = OvikConfig::loadVoiceKeys())
            value = keys->anthropic;
        break;
    case ApiKeyKind::github:
        break;
    case ApiKeyKind::composio:
        // The current account's file; for the default account the one in
        // .ovik itself.
        if (const auto connections = OvikConfig::loadConnections())
            value = connections->composioApiKey;
        break;
    }
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> KeychainStore::readItem(const QString& name, const QString& accountId)
{
    // Unlike read(), this neither trims nor consults the key files, and an item that is simply
    // missing leaves no trace line.
    return lookup(name, accountId, false);
}

void KeychainStore::saveItem(const QString& secret, const QString& name, const QString& accountId)
{
    store(secret, name, accountId);
}

void KeychainStore::removeItem(const QString& name, const QString& accountId)
{
    if (const auto backend = installedSecretBackend())
        backend->remove(service(), attribute(name, accountId));
}

QString KeychainStore::tracePath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty())
        return QString();
    return support + QStringLiteral("/OvikVoice/keychain-trace.log");
}

void KeychainStore::trace(const QString& message)
{
    const QString path = tracePath();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Seconds with a fraction: 1700000000123 ms becomes 1700000000.123. The shortest exact form
    // below keeps those digits, where the default six would print 1.7e+09.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The line is complete before the file lock is taken, so the mutex inside service() is not
    // held together with it.
    const QByteArray line = (QString::number(now, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" [")
                             + service() + QStringLiteral("] ") + message + QLatin1Char('\n'))
                                .toUtf8();
    QMutexLocker lock(&traceFileMutex());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line); // one write at the end of the file
}

bool KeychainStore::trimTrace(qint64 threshold, qint64 keep)
{
    const QString path = tracePath();
    // Sharing the mutex with trace() keeps this process from appending a line while the file is
    // being trimmed.
    QMutexLocker lock(&traceFileMutex());
    return trimFileTail(path, threshold, keep);
}

} // namespace ovik
