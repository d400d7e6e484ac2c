// The start-up import of the hand-edited key files into the key store.
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/Sha256.h"

#include <QFile>
#include <QFileInfo>

namespace ovik {

namespace {

void store(const QString& key, ApiKeyKind kind, const QString& accountId)
{
    const QByteArray name = toRaw(kind).toLatin1();
    try {
        KeychainStore::save(key, kind, accountId);
        qInfo("[OvikVoice] key import: %s stored", name.constData());
    } catch (const KeychainError& error) {
        qWarning("[OvikVoice] key import: %s failed: %s", name.constData(), qPrintable(error.description()));
    }
}

bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// The file's key as a key of `kind` is kept (trimmed); anything else is
// refused with its line, and absent.
std::optional<QString> acceptable(const std::optional<QString>& value, ApiKeyKind kind)
{
    if (!present(value))
        return std::nullopt;
    const KeyVerdict verdict = ApiKeyRule::check(*value, kind);
    if (verdict.accepted())
        return verdict.key.isEmpty() ? std::nullopt : std::optional<QString>(verdict.key);
    qWarning("[OvikVoice] key import: %s refused: %s", qPrintable(toRaw(kind)),
             qPrintable(ApiKeyRule::refusal(verdict, KeyPlace::keyFile)));
    return std::nullopt;
}

} // namespace

// Copies the keys of voice-keys.json (and the Composio key of
// connections.json) into the current account's key-store items. A file
// whose digest was already imported into this account only fills in keys
// the account cannot read at all, so keys the user replaced on the settings
// screen are not overwritten by an unchanged file.
void OvikConfig::importVoiceKeys()
{
    // A connections.json that is there but does not decode would otherwise
    // drop the Composio key without a word.
    const QString connectionsPath = connectionsURL(AccountStore::currentAccountId());
    if (!connectionsPath.isEmpty() && QFile::exists(connectionsPath)
        && !loadConnections(AccountStore::currentAccountId()))
        qWarning("[OvikVoice] key import: connections.json unreadable at %s", qPrintable(connectionsPath));

    // No key file is the usual case (the keys are typed in the program):
    // nothing to import and nothing to tell.
    const QString path = voiceKeysPath();
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    std::optional<VoiceKeys> keys;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        keys = VoiceKeys::decode(bytes);
    }
    if (!keys) {
        qWarning("[OvikVoice] key import: voice-keys.json unreadable at %s", qPrintable(path));
        return;
    }
    const QString digest = sha256Hex(bytes);
    const QString accountId = AccountStore::currentAccountId();
    const QString hashKey = QString::fromLatin1(importedHashKey);
    const bool unchanged = AccountDefaults::string(hashKey) == digest;

    const std::optional<QString> openAI = acceptable(keys->openAI, ApiKeyKind::openAI);
    if (openAI && !(unchanged && KeychainStore::read(ApiKeyKind::openAI, accountId)))
        store(*openAI, ApiKeyKind::openAI, accountId);
    const std::optional<QString> anthropic = acceptable(keys->anthropic, ApiKeyKind::anthropic);
    if (anthropic && !(unchanged && OvikCloud::anthropicKey()))
        store(*anthropic, ApiKeyKind::anthropic, accountId);
    if (const auto connections = loadConnections(accountId)) {
        const std::optional<QString> composio = acceptable(connections->composioApiKey, ApiKeyKind::composio);
        if (composio && !OvikCloud::composioKey())
            store(*composio, ApiKeyKind::composio, accountId);
    }
    AccountDefaults::setString(digest, hashKey);
}

} // namespace ovik
