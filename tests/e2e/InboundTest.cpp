// Inbound mail in the running program: with keys in the key ring, a saved
// Gmail connection and fake Composio and Anthropic hosts, the first tick of
// the relay loop harvests the inbox into the store file as a proposal and
// triaged to-dos, and sends nothing on the user's behalf.
#include "Harness.h"
#include "XDisplay.h"
#include "Wait.h"

#include "Core/OvikCloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::e2e;

namespace {

QByteArray toolUse(const QString& name, const QJsonObject& input)
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                        {"name", name}, {"input", input}}}},
                                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}})
        .toJson(QJsonDocument::Compact);
}

QString forced(const test::HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object().value("tool_choice").toObject().value("name").toString();
}

using Inbound = OvikE2eTest;

} // namespace

TEST_F(Inbound, TheFirstTickHarvestsTheInboxIntoTheStore)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-inbound"})");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_gmail"}})");

    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS",
                test::HttpReply::json(R"({"successful":true,"data":{"messages":[)"
                                      R"({"sender":"News <news@example.com>","subject":"Weekly","messageText":"Deals!"},)"
                                      R"({"sender":"Do Haeun <haeun@example.com>","subject":"IR Day",)"
                                      R"("messageText":"Your pitch is on 2025-09-21 at 10:20 in Hall B."}]}})"));
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest& request) {
        const QString tool = forced(request);
        if (tool == QLatin1String("propose_actions"))
            return test::HttpReply::json(toolUse(tool, QJsonObject{{"items", QJsonArray{QJsonObject{
                {"index", 1}, {"summary", "Do Haeun — IR Day"},
                {"calendar", QJsonObject{{"title", "IR Day pitch"}, {"start", "2025-09-21T10:20"}}},
                {"calendarQuestion", "Add the IR Day pitch to your calendar?"}, {"deadline", QJsonValue()},
                {"deadlineQuestion", ""}}}}}));
        if (tool == QLatin1String("triage_inbox"))
            return test::HttpReply::json(toolUse(tool, QJsonObject{{"items", QJsonArray{
                QJsonObject{{"index", 0}, {"actionable", false}, {"taskTitle", ""}, {"taskDetail", ""},
                            {"wantsReply", false}, {"replyDraft", ""}},
                QJsonObject{{"index", 1}, {"actionable", true}, {"taskTitle", "Prepare the IR Day pitch"},
                            {"taskDetail", "Hall B"}, {"wantsReply", true}, {"replyDraft", "Will do."}}}}}));
        return test::HttpReply::json(toolUse(QStringLiteral("classify_task"),
                                             QJsonObject{{"actionKind", "manual"}, {"urgency", "soon"},
                                                         {"rationale", "Yours to prepare."}}));
    });

    ASSERT_TRUE(start());
    const auto requestsFor = [&](const QString& tool) {
        int n = 0;
        for (const test::HttpRequest& request : anthropic.requests())
            n += forced(request) == tool ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return requestsFor("triage_inbox") == 1 && requestsFor("classify_task") == 1; },
                        kWaitTimeoutMs));
    // Let the store settle before looking at the file.
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.isOpen()
                   && store.value("SELECT count(*) FROM TodoTask WHERE autonomyRationale = 'Yours to prepare.'").toInt() == 1;
        },
        kWaitTimeoutMs));
    // The home window shows the proposal: the toast slides in at the top
    // right with its blue "Yes", and the bell wears its orange badge.
    const XDisplay::Window main = display().windowsOf(pid()).first();
    QImage home;
    EXPECT_TRUE(waitFor([&] {
        home = display().grab(main);
        const QRect topRight(home.width() - 420, 0, 420, 220);
        return pixelsNear(home.copy(topRight), 0x4c8dff, 10) > 600;
    }, kWaitTimeoutMs)) << "no proposal toast";
    EXPECT_GT(pixelsNear(home.copy(QRect(home.width() - 200, 0, 30, 20)), qRgb(255, 122, 26), 60), 6)
        << "no badge on the bell";
    keepScreenshot(home, "proposal-toast");
    // The notch's announcement of the new proposal, as the trace keeps it.
    EXPECT_TRUE(waitForTrace("^inbound: notice 📬 1 proposals to review — answer from the bell, top right$"));
    ASSERT_TRUE(stop());

    EXPECT_EQ(requestsFor("propose_actions"), 1);
    EXPECT_EQ(settings().object("harvestSeen").value_or(QVariant()).toStringList().size(), 2);
    const test::HttpRequest fetch = composio.requests().first();
    EXPECT_EQ(fetch.header("x-api-key"), "ck_e2e");
    EXPECT_EQ(QJsonDocument::fromJson(fetch.body).object().value("connected_account_id"), "ca_gmail");
    // Nothing went out in the user's name: the program only read (the mail,
    // and the account list the morning briefing looks its calendar up in).
    for (const test::HttpRequest& request : composio.requests()) {
        EXPECT_FALSE(request.path.contains("SEND")) << request.path.toStdString();
        EXPECT_FALSE(request.path.contains("CREATE")) << request.path.toStdString();
    }

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> proposals =
        store.rows("SELECT kindRaw, sourceRaw, stateRaw, question FROM ActionProposal");
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals.first(), (QVariantList{"calendar", "gmail", "proposed", "Add the IR Day pitch to your calendar?"}));
    const QList<QVariantList> tasks = store.rows("SELECT title, sourceRaw, stateRaw, actionKindRaw FROM TodoTask");
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first(), (QVariantList{"Prepare the IR Day pitch", "gmail", "open", "manual"}));
    // A mail never gets a reply draft from the triage.
    EXPECT_EQ(store.value("SELECT count(*) FROM ReplyProposal").toInt(), 0);
}
