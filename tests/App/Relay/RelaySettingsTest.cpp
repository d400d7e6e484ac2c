// The Sync section's token: only a GitHub token is kept, and a kept one that
// breaks the key rule is told as kept but unused.
#include "App/Relay/RelaySettings.h"

#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SecretBackend.h"

#include "MemorySecretBackend.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

class RelaySettingsTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        installSecretBackend(secrets);
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        installSecretBackend(nullptr);
        TempHomeTest::TearDown();
    }
    std::shared_ptr<test::MemorySecretBackend> secrets = std::make_shared<test::MemorySecretBackend>();
};

TEST_F(RelaySettingsTest, OnlyAGitHubTokenIsKept)
{
    struct Case {
        const char* typed;
        bool kept;
        const char* line;  // the start of the line under the field, when refused
    };
    const Case cases[] = {
        {"sk-ant-api03-Ab12", false, "That's an Anthropic key (sk-ant-…), so it wasn't saved as the GitHub token"},
        {"sk-proj-Ab12", false, "That's an OpenAI key (sk-…), so it wasn't saved as the GitHub token"},
        {"ghp_Ab 12", false, "This token has a blank or a line break inside it"},
        {"  ghp_Ab12\n", true, ""},
        {"github_pat_11AB_cd", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        KeychainStore::save(QStringLiteral("ghp_before"), ApiKeyKind::github);
        RelaySettings settings;
        EXPECT_EQ(settings.saveToken(QString::fromUtf8(c.typed)), c.kept);
        if (c.kept)
            EXPECT_TRUE(settings.lastError().isEmpty()) << settings.lastError().toStdString();
        else
            EXPECT_TRUE(settings.lastError().startsWith(QString::fromUtf8(c.line))) << settings.lastError().toStdString();
        EXPECT_EQ(KeychainStore::readItem(QStringLiteral("github"), QStringLiteral("default")),
                  c.kept ? ApiKeyRule::trimmed(QString::fromUtf8(c.typed)) : QStringLiteral("ghp_before"));
    }
}

TEST_F(RelaySettingsTest, AKeptTokenThatBreaksTheRuleIsToldAsKeptButNotUsed)
{
    KeychainStore::save(QStringLiteral("sk-ant-api03-left"), ApiKeyKind::github);
    RelaySettings settings;
    EXPECT_EQ(settings.lastError(), QStringLiteral("The kept GitHub token is an Anthropic key (sk-ant-…), so it's kept "
                                                   "but not used — a new token saved here replaces it."));
    EXPECT_TRUE(settings.saveToken(QStringLiteral("ghp_new")));
    EXPECT_TRUE(settings.lastError().isEmpty());
    EXPECT_TRUE(RelaySettings().lastError().isEmpty());
}

} // namespace
