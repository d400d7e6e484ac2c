/*
 * Checks how voice keys and connections are decoded from JSON, and which file an account's
 * connections come from. The decode tests work on bytes alone. The others run in a temporary home,
 * where the current account decides which file loadConnections reads. Loading answers a missing or
 * unreadable file with nullopt, while ensureConnectionsFolder throws when it can't do its work.
 */
#include "Core/AccountStore.h"
#include "Core/OvikConfig.h"
#include "Core/UserDefaults.h"

#include "tests/support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

using ovik::OvikConfig;
using ovik::OvikConfigError;

namespace {
using OvikConfigTest = ovik::test::TempHomeTest;
using Keys = OvikConfig::VoiceKeys;
} // namespace

TEST(OvikConfigDecodeTest, VoiceKeys)
{
    // Keys lists openAI first, then anthropic. A missing field and null both give nullopt, an
    // empty string stays a value, and an unknown field such as note is ignored. One value of the
    // wrong type, like 42, refuses the whole document, and so does anything but a complete object.
    const std::pair<QByteArray, std::optional<Keys>> cases[] = {
        {R"({"anthropic":"sk-ant"})", Keys{std::nullopt, QStringLiteral("sk-ant")}},
        {R"({"openAI":null,"anthropic":"sk-ant"})", Keys{std::nullopt, QStringLiteral("sk-ant")}},
        {R"({"openAI":"sk-o","anthropic":"","note":7})", Keys{QStringLiteral("sk-o"), QString()}},
        {R"({})", Keys{}},
        {R"({"openAI":42})", std::nullopt},
        {R"(["sk"])", std::nullopt},
        {R"({"openAI":"sk")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(Keys::decode(json), expected) << json.toStdString();
}

TEST(OvikConfigDecodeTest, Connections)
{
    const auto full = OvikConfig::Connections::decode(
        R"({"userId":"u-1","composioApiKey":"ck","connectedAccounts":{"GMAIL":"ca_1","SLACK":"ca_2"},"x":[1]})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->userId, QStringLiteral("u-1"));
    EXPECT_EQ(full->composioApiKey, QStringLiteral("ck"));
    ASSERT_TRUE(full->connectedAccounts.has_value());
    EXPECT_EQ(full->connectedAccounts->value(QStringLiteral("SLACK")), QStringLiteral("ca_2"));

    const auto bare = OvikConfig::Connections::decode(R"({"userId":"u","composioApiKey":null,"connectedAccounts":null})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->composioApiKey, std::nullopt);
    EXPECT_EQ(bare->connectedAccounts, std::nullopt);

    // The first case fails because userId is the one required field. The others each hold a value
    // of the wrong type; a single number among the connected accounts is enough to refuse
    // everything.
    const QByteArray undecodable[] = {
        R"({"composioApiKey":"ck"})",
        R"({"userId":5})",
        R"({"userId":"u","composioApiKey":true})",
        R"({"userId":"u","connectedAccounts":{"GMAIL":1}})",
        R"({"userId":"u","connectedAccounts":["GMAIL"]})",
    };
    for (const QByteArray& json : undecodable)
        EXPECT_EQ(OvikConfig::Connections::decode(json), std::nullopt) << json.toStdString();
}

TEST_F(OvikConfigTest, ConnectionsLocationPerAccount)
{
    const QString ovik = home().home() + QStringLiteral("/.ovik");
    EXPECT_EQ(OvikConfig::directory(), ovik);
    EXPECT_EQ(OvikConfig::connectionsURL(QStringLiteral("default")), ovik + QStringLiteral("/connections.json"));
    // An empty id stands for the default account, not for a nameless folder under accounts.
    EXPECT_EQ(OvikConfig::connectionsURL(QString()), ovik + QStringLiteral("/connections.json"));
    EXPECT_EQ(OvikConfig::connectionsURL(QStringLiteral("3f9a0c1e")),
              ovik + QStringLiteral("/accounts/3f9a0c1e/connections.json"));
    // An id becomes a folder name, so text that could lead out of accounts is refused, and so is
    // the capital in Default. Callers of connectionsURL must check for an empty path, whereas
    // ensureConnectionsFolder throws.
    for (const QString& bad : {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("Default")}) {
        EXPECT_TRUE(OvikConfig::connectionsURL(bad).isEmpty()) << bad.toStdString();
        EXPECT_THROW(OvikConfig::ensureConnectionsFolder(bad), OvikConfigError);
    }
}

TEST_F(OvikConfigTest, OtherAccountReadsOnlyItsOwnConnections)
{
    // Written first, so that a wrong fallback to the default account's file would give
    // default-user below instead of nullopt.
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"default-user"})");
    const auto work = ovik::AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    ASSERT_TRUE(ovik::AccountStore::switchTo(work.id));
    EXPECT_EQ(OvikConfig::loadConnections(), std::nullopt);

    OvikConfig::ensureConnectionsFolder(work.id);
    EXPECT_TRUE(QDir(home().home() + QStringLiteral("/.ovik/accounts/") + work.id).exists());
    home().writeFile(QStringLiteral(".ovik/accounts/") + work.id + QStringLiteral("/connections.json"),
                     R"({"userId":"work-user"})");
    ASSERT_TRUE(OvikConfig::loadConnections().has_value());
    EXPECT_EQ(OvikConfig::loadConnections()->userId, QStringLiteral("work-user"));

    // Going back must read the first file again, so what was loaded for one account can't be kept
    // across a switch.
    ASSERT_TRUE(ovik::AccountStore::switchTo(QStringLiteral("default")));
    EXPECT_EQ(OvikConfig::loadConnections()->userId, QStringLiteral("default-user"));
}

TEST_F(OvikConfigTest, MissingOrUnreadableFilesReadAsAbsent)
{
    EXPECT_EQ(OvikConfig::loadVoiceKeys(), std::nullopt);
    EXPECT_EQ(OvikConfig::loadConnections(), std::nullopt);
    // A folder where the file should be.
    QDir().mkpath(home().home() + QStringLiteral("/.ovik/voice-keys.json"));
    EXPECT_EQ(OvikConfig::loadVoiceKeys(), std::nullopt);

    // HOME will point to this plain file. No folder can be made below a file, whatever rights the
    // user running the test has.
    home().writeFile(QStringLiteral("blocked"), "x");
    ovik::test::ScopedEnvironment blockedHome("HOME", QFile::encodeName(home().home() + QStringLiteral("/blocked")));
    EXPECT_THROW(OvikConfig::ensureConnectionsFolder(QStringLiteral("default")), OvikConfigError);
}
