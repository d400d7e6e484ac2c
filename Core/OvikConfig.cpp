/*
 * Finds the hand-written key files under the home folder and turns their JSON into values. A load
 * builds the path, reads the whole file and decodes it, and a failure at any of these steps gives
 * an absent result rather than an exception. Decoding is all or nothing: one value of the wrong
 * type discards the whole document. Only the creation of a folder reports failure by throwing.
 */
#include "Core/OvikConfig.h"

#include "Core/AccountStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovik {

namespace {

// A file that is missing and one that cannot be opened look the same to the caller. An empty file
// does yield bytes, which parseObject() then refuses as invalid JSON.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Valid JSON is not enough: a top-level array is refused too.
std::optional<QJsonObject> parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A key that may be missing or null; any other type makes the document
// undecodable (reported through `ok`).
std::optional<QString> optionalString(const QJsonObject& object, const char* key, bool* ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        *ok = false;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<OvikConfig::VoiceKeys> OvikConfig::VoiceKeys::decode(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    // optionalString() only ever sets this to false, so one test after all the reads covers every
    // key. An empty object decodes to keys that are both absent, while {"openAI": 5} gives no
    // result at all.
    bool ok = true;
    VoiceKeys keys;
    keys.openAI = optionalString(*object, "openAI", &ok);
    keys.anthropic = optionalString(*object, "anthropic", &ok);
    if (!ok)
        return std::nullopt;
    return keys;
}

std::optional<OvikConfig::Connections> OvikConfig::Connections::decode(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    // The one required key. An empty string passes, as only the type is checked.
    const QJsonValue userId = object->value(QStringLiteral("userId"));
    if (!userId.isString())
        return std::nullopt;
    bool ok = true;
    Connections connections;
    connections.userId = userId.toString();
    connections.composioApiKey = optionalString(*object, "composioApiKey", &ok);
    const QJsonValue accounts = object->value(QStringLiteral("connectedAccounts"));
    // Missing and null leave the map absent, whereas {} gives a map that is present but empty;
    // operator== tells the two apart. Toolkit names are kept as written, with no change of case.
    if (accounts.isObject()) {
        QMap<QString, QString> map;
        const QJsonObject entries = accounts.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // A single entry that is not a string rejects the document, so a caller never gets a
            // partly filled map.
            if (!it.value().isString())
                return std::nullopt;
            map.insert(it.key(), it.value().toString());
        }
        connections.connectedAccounts = map;
    } else if (!accounts.isUndefined() && !accounts.isNull()) {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return connections;
}

QString OvikConfig::homeDirectory()
{
    // The user's own home folder: this program runs unconfined, so $HOME
    // (falling back to the user database) is the real one.
    return QDir::homePath();
}

QString OvikConfig::directory()
{
    return homeDirectory() + QStringLiteral("/.ovik");
}

QString OvikConfig::voiceKeysPath()
{
    return directory() + QStringLiteral("/voice-keys.json");
}

std::optional<OvikConfig::VoiceKeys> OvikConfig::loadVoiceKeys()
{
    const auto bytes = readFile(voiceKeysPath());
    return bytes ? VoiceKeys::decode(*bytes) : std::nullopt;
}

// The id becomes a folder name, so it is checked before it is joined into the path. The default
// account is tested first because its file has no folder of its own. Callers must test for the
// empty result before using it as a path.
QString OvikConfig::connectionsURL(const QString& accountId)
{
    if (AccountStore::isDefaultAccount(accountId))
        return directory() + QStringLiteral("/connections.json");
    if (!AccountStore::isValidAccountId(accountId))
        return QString();
    return directory() + QStringLiteral("/accounts/") + accountId + QStringLiteral("/connections.json");
}

void OvikConfig::ensureConnectionsFolder(const QString& accountId)
{
    const QString path = connectionsURL(accountId);
    if (path.isEmpty())
        throw OvikConfigError(OvikConfigError::invalidAccountId, QStringLiteral("not an account id"));
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() also creates missing parents and succeeds when the folder already exists, so
    // repeated calls do no harm.
    if (!QDir().mkpath(folder))
        throw OvikConfigError(OvikConfigError::folderNotCreated, QStringLiteral("cannot create %1").arg(folder));
}

std::optional<OvikConfig::Connections> OvikConfig::loadConnections()
{
    return loadConnections(AccountStore::currentAccountId());
}

// Absent covers an invalid id, an unreadable file and a malformed document alike; the caller
// cannot tell which it was.
std::optional<OvikConfig::Connections> OvikConfig::loadConnections(const QString& accountId)
{
    const QString path = connectionsURL(accountId);
    if (path.isEmpty())
        return std::nullopt;
    const auto bytes = readFile(path);
    return bytes ? Connections::decode(*bytes) : std::nullopt;
}

} // namespace ovik
