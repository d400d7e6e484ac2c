#pragma once

#include "AwaitTask.h"
#include "IntelligenceTestSupport.h"

#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"
#include "Core/UserDefaults.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace ovik::test {

// Secrets kept in memory for the length of one test.
class ComposioMemorySecrets : public SecretBackend {
public:
    Lookup find(const QString& service, const QString& account) override
    {
        const auto it = items.constFind(service + '/' + account);
        return it == items.cend() ? Lookup{} : Lookup{SecretStatus::success, *it};
    }
    int store(const QString& service, const QString& account, const QByteArray& data) override
    {
        items.insert(service + '/' + account, data);
        return SecretStatus::success;
    }
    int remove(const QString& service, const QString& account) override
    {
        return items.remove(service + '/' + account) ? SecretStatus::success : SecretStatus::itemNotFound;
    }
    QString statusMessage(int) const override { return {}; }
    QHash<QString, QByteArray> items;
};

// A temporary home whose Composio and hosted-proxy hosts are one fake
// server, with the key store in memory and English texts.
class ComposioTest : public TempHomeTest {
protected:
    static constexpr const char* inviteCode = "kim@example.com.1234567890.abcdefghijklmnopqrstuvwxyz";

    void SetUp() override
    {
        TempHomeTest::SetUp();
        installSecretBackend(std::make_shared<ComposioMemorySecrets>());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl()));
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::cloudHostKey, server.baseUrl()));
    }
    void TearDown() override
    {
        installSecretBackend(nullptr);
        TempHomeTest::TearDown();
    }

    // The account's own Composio key and user id.
    void ownKey(const QString& key = QStringLiteral("ck_own"), const QString& userId = QStringLiteral("user-1"))
    {
        KeychainStore::save(key, ApiKeyKind::composio);
        UserDefaults::standard().setString(OvikCloud::composioUserIdKey, userId);
    }
    // Only an invite code (which also sets the user id).
    void inviteOnly() { ASSERT_TRUE(OvikCloud::redeemInviteToken(QString::fromLatin1(inviteCode))); }

    void writeConnections(const QJsonObject& connections)
    {
        home().writeFile(QStringLiteral(".ovik/connections.json"), QJsonDocument(connections).toJson());
    }

    FakeHttpServer server;
};

} // namespace ovik::test
