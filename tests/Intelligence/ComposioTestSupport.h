#pragma once

#include "AwaitTask.h"
#include "IntelligenceTestSupport.h"
#include "MemorySecretBackend.h"

#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace ovik::test {

// A temporary home whose Composio and hosted-proxy hosts are one fake
// server, with the key store in memory and English texts.
class ComposioTest : public TempHomeTest {
protected:
    static constexpr const char* inviteCode = "kim@example.com.1234567890.abcdefghijklmnopqrstuvwxyz";

    void SetUp() override
    {
        TempHomeTest::SetUp();
        installSecretBackend(std::make_shared<MemorySecretBackend>());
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
