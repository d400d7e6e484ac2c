#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace ovik {

// Raised when a folder for the key files cannot be made.
class OvikConfigError : public OvikError {
public:
    enum Code { folderNotCreated = 1, invalidAccountId = 2 };
    OvikConfigError(Code code, const QString& message)
        : OvikError(QStringLiteral("OvikConfigError"), code, message) {}
};

// The key files a user may write by hand into the hidden folder .ovik of the
// home folder: voice-keys.json (shared by every account) and connections.json
// (one per account). They are read afresh on every call and never written.
class OvikConfig {
public:
    OvikConfig() = delete;

    struct VoiceKeys {
        std::optional<QString> openAI;
        std::optional<QString> anthropic;
        bool operator==(const VoiceKeys&) const = default;
        // Absent when the bytes are not a JSON object of the expected types.
        static std::optional<VoiceKeys> decode(const QByteArray& json);
    };

    struct Connections {
        QString userId;
        std::optional<QString> composioApiKey;
        // Connected-account ids by upper-case toolkit name ("GMAIL").
        std::optional<QMap<QString, QString>> connectedAccounts;
        bool operator==(const Connections&) const = default;
        // Absent without "userId" or with a value of the wrong type.
        static std::optional<Connections> decode(const QByteArray& json);
    };

    static QString homeDirectory();
    static QString directory();
    static QString voiceKeysPath();

    static std::optional<VoiceKeys> loadVoiceKeys();

    // The account's connections.json: directly in .ovik for the default
    // account, in .ovik/accounts/<id>/ for any other. Empty for an id that is
    // not a valid account id: such an id is never made into a path.
    static QString connectionsURL(const QString& accountId);
    // Creates the folder of the account's connections.json. Throws
    // OvikConfigError when it cannot.
    static void ensureConnectionsFolder(const QString& accountId);
    // The current account's connections.json.
    static std::optional<Connections> loadConnections();
    static std::optional<Connections> loadConnections(const QString& accountId);

    // Copies the keys of the key files into the key store for the current
    // account, once per changed voice-keys.json (see KeyImport.cpp).
    static void importVoiceKeys();

    static constexpr const char* importedHashKey = "importedVoiceKeysHash";
};

} // namespace ovik
