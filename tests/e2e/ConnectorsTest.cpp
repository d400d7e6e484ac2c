// The connectors screen in the running program: the URL command opens it,
// its sync pulls the linked accounts from a fake Composio server into the
// store file, and neither the key nor a token reaches the trace log.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"

#include <QImage>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Connectors = OvikE2eTest;

const QByteArray kAccounts = R"({"items":[
  {"id":"ca_gmail_e2e","status":"ACTIVE","toolkit":{"slug":"gmail"}},
  {"id":"ca_slack_e2e","status":"ACTIVE","toolkit":{"slug":"slack"}}]})";
const QByteArray kMail = R"({"successful":true,"data":{"messages":[
  {"subject":"Contract draft","sender":"Ana","messageText":"Please sign by Friday"},
  {"subject":"Lunch","sender":"Bo","preview":{"body":"Noodles at noon?"}}]}})";
const QByteArray kSlack = R"({"successful":true,"data":{"messages":{"matches":[
  {"text":"can you review the deck?","username":"alpha","channel":{"name":"design"}}]}}})";

TEST_F(Connectors, SyncContextFillsTheStoreFromTheLinkedAccounts)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.on("GET", "/api/v3/connected_accounts", test::HttpReply::json(kAccounts));
    composio.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS", test::HttpReply::json(kMail));
    composio.on("POST", "/api/v3/tools/execute/SLACK_SEARCH_MESSAGES", test::HttpReply::json(kSlack));
    writeHomeFile(".ovik/voice-keys.json", R"({"openAI":"sk-e2e-openai"})");
    writeHomeFile(".ovik/connections.json", R"({"userId":"e2e-user","composioApiKey":"ck_e2e_canary"})");
    settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
    settings().setString(QStringLiteral("ownerName"), QStringLiteral("Kim"));

    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    EXPECT_TRUE(waitForTrace("^url: connectors$"));
    const QImage screen = waitForWindow("^Connectors$");
    ASSERT_FALSE(screen.isNull());
    // The screen refreshes its accounts as it opens.
    ASSERT_TRUE(composio.waitForRequests(1, kWaitTimeoutMs));
    EXPECT_EQ(composio.requests().first().path, "/api/v3/connected_accounts");
    EXPECT_EQ(composio.requests().first().header("x-api-key"), "ck_e2e_canary");

    // The sync button holds the focus: Space syncs.
    ASSERT_TRUE(waitFor([&] {
        display().tap(XK_space);
        return waitForTrace("^connectors: sync stored 3 facts$", 3000);
    }, kWaitTimeoutMs));
    keepScreenshot(waitForWindow("^Connectors$"), "connectors-after-sync");
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> facts =
        store.rows("SELECT text, sourceRaw, kindRaw FROM MemoryFact ORDER BY text");
    ASSERT_EQ(facts.size(), 3);
    EXPECT_EQ(facts[0][0].toString(), "[Gmail] Contract draft — Ana — Please sign by Friday");
    EXPECT_EQ(facts[1][0].toString(), "[Gmail] Lunch — Bo — Noodles at noon?");
    EXPECT_EQ(facts[2][0].toString(), "[Slack] #design — alpha — can you review the deck?");
    EXPECT_EQ(facts[2][1].toString(), "slack");
    EXPECT_EQ(facts[0][2].toString(), "fact");
    for (const QString& line : traceLines())
        EXPECT_FALSE(line.contains("ck_e2e_canary")) << line.toStdString();
}

// The membase card in the English interface, with no server address set:
// "Import memory" answers in English that no address is set.
TEST_F(Connectors, MembaseWithoutAnAddressAnswersInTheInterfaceLanguage)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
    ASSERT_FALSE(waitForWindow("^Connectors$").isNull());
    // The card is at the end of the screen: the wheel brings it into view,
    // and a press of "Import memory" once it rests there answers.
    const auto answered = [](const test::ScreenProbe& seen) {
        const std::optional<test::ProbeItem> card = seen.item("membaseRow");
        return card && seen.itemInside(*card, "cardResult", "No membase server address is set");
    };
    std::optional<QRectF> last;
    EXPECT_TRUE(waitFor(
        [&] {
            const test::ScreenProbe seen = probe();
            if (answered(seen))
                return true;
            const std::optional<test::ProbeItem> import = seen.item("membaseImportButton");
            const std::optional<test::ProbeItem> view = seen.item("connectorsView");
            if (import && seen.insideWindow(*import) && last == import->screenRect)
                clickItem(*import);
            else if (view)
                display().wheel(int(view->screenRect.center().x()), int(view->screenRect.center().y()), 5);
            last = import ? std::optional<QRectF>(import->screenRect) : std::nullopt;
            return false;
        },
        kWaitTimeoutMs))
        << "no English answer on the membase card:\n" << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^Connectors$"), "membase-without-address");
    EXPECT_TRUE(stop());
}

} // namespace
