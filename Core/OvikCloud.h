#pragma once

#include "Core/KeychainStore.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace ovik {

class UserDefaults;

// Decides, for the current account, which credential the Anthropic and
// Composio calls send and where: the account's own key against the public
// service, or, with only an invite code, the hosted proxy of the same API.
// Also accepts, checks, keeps and forgets the invite code, which lives in
// the key store like a key.
//
// Hosts are settings ("anthropicHost", "composioHost", "ovikCloudHost": an
// origin such as "https://api.anthropic.com"), defaulting to the real
// services; the paths are fixed. A host must be https, or http on the
// loopback interface; anything else is ignored in favour of the default.
// Everything is resolved afresh on every call and is safe from any thread.
class OvikCloud {
public:
    OvikCloud() = delete;

    static constexpr const char* anthropicHostKey = "anthropicHost";
    static constexpr const char* composioHostKey = "composioHost";
    static constexpr const char* cloudHostKey = "ovikCloudHost";
    static constexpr const char* defaultAnthropicHost = "https://api.anthropic.com";
    static constexpr const char* defaultComposioHost = "https://backend.composio.dev";
    static constexpr const char* defaultCloudHost = "https://quillmere.com";

    // Per-account settings and the key-store item of the invite code.
    static constexpr const char* inviteTokenKey = "ovikInviteToken";
    static constexpr const char* composioUserIdKey = "composioUserId";

    static QUrl cloudBaseURL();          // <cloud host>/api/ovik/cloud
    static QUrl anthropicPublicURL();    // <anthropic host>/v1/messages
    static QString composioPublicBase(); // <composio host>/api/v3
    static QUrl cloudMessagesURL();      // <cloud base>/messages
    static QString cloudComposioBase();  // <cloud base>/composio

    // The current account's invite code, trimmed; absent when none.
    static std::optional<QString> inviteToken();
    // The lower-cased e-mail address of a text shaped like an invite code.
    static std::optional<QString> inviteEmail(const QString& code);
    static std::optional<QString> currentInviteEmail();
    // Keeps a well-shaped code for the current account, sets the account's
    // Composio user id from it and returns its e-mail address; absent (and
    // nothing changed) for any other text, and also when the key store
    // cannot keep the code (logged). Never throws.
    static std::optional<QString> redeemInviteToken(const QString& text);
    // Forgets the code; the Composio user id stays.
    static void clearInviteToken();

    // "ovik-b-" and the first 5 bytes of SHA-256 of the lower-cased address.
    static QString composioUserId(const QString& email);

    // The own non-empty key of the current account, else the invite code.
    static std::optional<QString> credential(ApiKeyKind kind);
    static std::optional<QString> anthropicKey();
    static std::optional<QString> composioKey();

    static QUrl anthropicMessagesURL();
    static QString composioBaseURL();
    // The Composio base a credential goes to: the hosted proxy's for an
    // invite code, the public one for a key.
    static QString composioBaseFor(const QString& credential);
    // Whether `url` lies below the hosted proxy's base.
    static bool isHostedProxy(const QUrl& url);
    static QUrl composioBase();
    static std::optional<QString> composioUserId();
    static bool usesCloudForAnthropic();

    // The origin kept in the setting `key` when it is an https origin, or
    // http on the loopback interface; `fallback` otherwise. Other clients
    // whose host is a setting (the relay's GitHub API) use the same rule.
    static QString host(const char* key, const char* fallback);
    static QString host(const UserDefaults& defaults, const char* key, const char* fallback);
};

} // namespace ovik
