// API keys reach the desktop's key ring in the running program, for every
// account, and nothing is kept when the desktop has no key ring.
#include "Harness.h"

#include "Core/OvikCloud.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QByteArray kKeys = R"({"openAI":"sk-e2e-openai-7f3a","anthropic":"sk-ant-e2e-91c2"})";

// The start page, by its named parts: the sidebar, the toolbar with its
// new-recording button, and the companion's stage.
const QStringList kStartPage{"homeSidebar", "homeToolbar", "newRecordingButton", "companionStage"};

using KeyRing = OvikE2eTest;

} // namespace

TEST_F(KeyRing, KeyFileReachesTheKeyRingAtTheFirstLaunch)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", kKeys);
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] key import: openAI stored$"));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] key import: anthropic stored$"));
    EXPECT_FALSE(processLog().contains("failed")) << processLog().toStdString();
    EXPECT_EQ(keyRingSecret("openAI"), "sk-e2e-openai-7f3a");
    EXPECT_EQ(keyRingSecret("anthropic"), "sk-ant-e2e-91c2");

    // Keys are kept, so the start page has no notice at all.
    ASSERT_TRUE(expectOnScreen(kStartPage, kWaitTimeoutMs, "OVIK"));
    keepScreenshot(waitForWindow("^OVIK$"), "start-page");
    EXPECT_TRUE(waitForItemGone("noticeBanner"));
    EXPECT_TRUE(waitForItemGone("errorBanner"));
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.quickCheck(), "ok");
    EXPECT_EQ(store.value("SELECT value FROM _meta WHERE key='version'").toString(), "1.0.0");
}

TEST_F(KeyRing, AnotherAccountGetsItsOwnItemsAfterSwitching)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", kKeys);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForLog("openAI stored$"));
    ASSERT_TRUE(stop());

    const QString id = addAccount("Work");
    ASSERT_TRUE(switchTo(id));
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] started for account " + QRegularExpression::escape(id) + ", store "
                           + QRegularExpression::escape(storePath(id)) + "$"));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] key import: openAI stored$"));
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] key import: anthropic stored$"));
    EXPECT_EQ(keyRingSecret(id + ".openAI"), "sk-e2e-openai-7f3a");
    EXPECT_EQ(keyRingSecret(id + ".anthropic"), "sk-ant-e2e-91c2");
    EXPECT_EQ(keyRingSecret("openAI"), "sk-e2e-openai-7f3a") << "the default account keeps its own item";
    ASSERT_TRUE(stop());
    EXPECT_TRUE(QFileInfo::exists(storePath(id)));
}

TEST_F(KeyRing, WithoutASecretServiceNothingIsKeptAndItIsSaidOnce)
{
    withoutKeyRing();
    setLanguage(OvikLanguageChoice::korean);
    const QString keyFile = writeHomeFile(".ovik/voice-keys.json", kKeys);
    ASSERT_TRUE(start());

    const QStringList lines = processLog().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter("Secret Service").size(), 1) << processLog().toStdString();
    EXPECT_TRUE(lines.filter("Secret Service").value(0).startsWith(
        "[OvikVoice] no Secret Service on the session bus, so no API keys are kept in this launch: "));
    EXPECT_TRUE(lines.filter("key import").isEmpty()) << "no failure line for every key";

    // The start page says so (the key file still serves the default account,
    // so the notice about missing keys stays away).
    EXPECT_TRUE(expectOnScreen(kStartPage + QStringList{"noticeBanner"}, kWaitTimeoutMs, "OVIK"))
        << "no notice on the start page";
    keepScreenshot(waitForWindow("^OVIK$"), "start-page");
    ASSERT_TRUE(stop());

    EXPECT_EQ(filesContaining("sk-e2e-openai-7f3a"), QStringList{keyFile}) << "a key was written in the clear";
    EXPECT_EQ(filesContaining("sk-ant-e2e-91c2"), QStringList{keyFile});
}

// The key kept for an account other than the default one (which has no key
// file to fall back on) is what the program sends: the network self-test's
// request to the Anthropic service carries it.
TEST_F(KeyRing, KeptKeyIsSentByTheRunningProgram)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", kKeys);
    ASSERT_TRUE(switchTo(addAccount("Studio")));
    test::FakeHttpServer& service = fakeService(OvikCloud::anthropicHostKey);
    service.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(R"({"ok":true})"); });
    settings().setString("netTestPageURL", service.baseUrl() + "/");
    settings().setString("netTestEchoURL", service.baseUrl() + "/echo");
    setEnvironment("OVIK_NETTEST", "1");

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^nettest POST-small-anthropic: OK 200"));
    const test::HttpRequest request = service.lastRequest();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-e2e-91c2");
    EXPECT_TRUE(stop());
}
