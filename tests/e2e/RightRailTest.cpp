// The home window's right rail in the running program: it stands beside the
// content from the first start, lists the open to-dos and the drafted
// replies waiting for approval, approves one from there, and the toolbar's
// toggle folds it away and brings it back, the content column taking the
// room in between.
#include "Harness.h"
#include "Wait.h"

#include "Core/OvikCloud.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using RightRail = OvikE2eTest;

} // namespace

// A to-do that needs the user and an e-mail reply drafted for approval:
// the rail, 300 wide at the window's right edge and beside (not over) the
// content, shows both; "Approve & send" in the rail sends the reply through
// the (fake) Composio Gmail tool; the toggle folds the rail and the content
// widens, and a second press brings the rail back.
TEST_F(RightRail, ApprovesAWaitingReplyAndFoldsAndComesBack)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const QByteArray at = QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 60 * 1000);
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, sourceRaw) "
                        "VALUES (X'00000000000000000000000000000002', 'Book the venue', '', 'open', 'manual', "
                        "'Yours to choose.', 'user');"
                        "INSERT INTO ReplyProposal(uid, sourceRaw, channel, threadTs, author, original, draft, subject, "
                        "stateRaw, createdAt) VALUES "
                        "(X'6f1c2a9e4b3d4c8e9a7b1c2d3e4f5a6b', 'gmail', 'haeun@example.com', '', 'haeun@example.com', "
                        "'Are we still on for Friday?', 'Yes, Friday at ten.', 'Friday', 'proposed', " + at + ")"));
    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_gmail"}})");
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"successful":true,"data":{},"error":null})");
    });

    ASSERT_TRUE(start());
    ASSERT_TRUE(expectOnScreen({"companionTodoRail", "rightRailToggle", "todoTaskRow", "replyApprovalRow",
                                "approveButton", "sectionContent"}));
    test::ScreenProbe shown = probe();
    const std::optional<test::ProbeItem> rail = shown.item("companionTodoRail");
    const std::optional<test::ProbeItem> content = shown.item("sectionContent");
    ASSERT_TRUE(rail && content) << shown.describe().toStdString();
    const test::ProbeWindow* window = shown.windowOf(*rail);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rail->rect.width(), 300);
    EXPECT_NEAR(rail->rect.right(), window->geometry.width(), 1.0) << "the rail is not at the window's right edge";
    EXPECT_LE(content->rect.right(), rail->rect.left()) << "the rail lies over the content";
    const qreal narrowed = content->rect.width();
    EXPECT_EQ(shown.item("titleLabel")->text, "Book the venue");
    EXPECT_EQ(shown.item("replyTitle")->text, "Email haeun@example.com?");

    // Approve & send, from the rail.
    clickItem(*shown.item("approveButton"));
    ASSERT_TRUE(composio.waitForRequests(1, kWaitTimeoutMs)) << "nothing was sent";
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.value("SELECT stateRaw FROM ReplyProposal").toString() == "sent";
    }, kWaitTimeoutMs));
    EXPECT_TRUE(waitForItemGone("replyApprovalRow"));
    EXPECT_TRUE(expectOnScreen({"noReplies"}));

    // The toggle folds the rail; the content takes the room back.
    clickItem(*probe().item("rightRailToggle"));
    ASSERT_TRUE(waitForTrace("^home: right rail folded$"));
    ASSERT_TRUE(waitForItemGone("companionTodoRail"));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<test::ProbeItem> wide = probe().item("sectionContent");
        return wide && wide->rect.width() >= narrowed + 300;
    }, kWaitTimeoutMs)) << "the content did not widen";

    // And brings it back.
    clickItem(*probe().item("rightRailToggle"));
    ASSERT_TRUE(waitForTrace("^home: right rail shown$"));
    ASSERT_TRUE(expectOnScreen({"companionTodoRail", "noReplies", "todoTaskRow"}));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<test::ProbeItem> back = probe().item("companionTodoRail");
        return back && back->rect.width() == 300;
    }, kWaitTimeoutMs));
    ASSERT_TRUE(stop());

    // One request: the approved e-mail, to the address it answers.
    ASSERT_EQ(composio.requestCount(), 1);
    const test::HttpRequest sent = composio.requests().first();
    EXPECT_EQ(sent.path, "/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    const QJsonObject arguments = QJsonDocument::fromJson(sent.body).object().value("arguments").toObject();
    EXPECT_EQ(arguments.value("recipient_email"), "haeun@example.com");
}
