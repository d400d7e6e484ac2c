// The connectors screen in the running program: the URL command opens it,
// its sync pulls the linked accounts from a fake Composio server into the
// store file, and neither the key nor a token reaches the trace log. What it
// shows as connected is what the meeting page's "Send now" and its calendar
// entries use: the account the connections file names, else the one Composio
// lists; with none linked, both say it is not connected.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/MeetingNotes.h"
#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

const QString kListing = QStringLiteral("/api/v3/connected_accounts");
const QString kSendMail = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
const QString kCreateEvent = QStringLiteral("/api/v3/tools/execute/GOOGLECALENDAR_CREATE_EVENT");
const QByteArray kMailAndCalendar = R"({"items":[
  {"id":"ca_mail_listed","status":"ACTIVE","toolkit":{"slug":"gmail"}},
  {"id":"ca_cal_listed","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}},
  {"id":"ca_slack_started","status":"INITIATED","toolkit":{"slug":"slack"}}]})";
const QByteArray kNothingLinked = R"({"items":[
  {"id":"ca_mail_expired","status":"EXPIRED","toolkit":{"slug":"gmail"}}]})";
const QString kScreenKey = QStringLiteral("ak_e2e_screen_5f2c");

int requestsTo(const test::FakeHttpServer& server, const QString& path)
{
    int count = 0;
    for (const test::HttpRequest& request : server.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

QList<QJsonObject> bodiesTo(const test::FakeHttpServer& server, const QString& path)
{
    QList<QJsonObject> bodies;
    for (const test::HttpRequest& request : server.requests())
        if (request.path == path)
            bodies << QJsonDocument::fromJson(request.body).object();
    return bodies;
}

// Composio set up as the Settings connectors section leaves it: the key in
// the key ring and the user id in the settings; no connections file. A fake
// Composio lists `accounts`, takes mail and makes events.
class LinkedAtComposio : public OvikE2eTest {
protected:
    test::FakeHttpServer& arrange(const QByteArray& accounts)
    {
        setLanguage(OvikLanguageChoice::english);
        test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
        composio.on("GET", kListing, test::HttpReply::json(accounts));
        composio.on("POST", kSendMail, test::HttpReply::json(R"({"successful":true,"data":{"id":"msg_1"}})"));
        composio.on("POST", kCreateEvent, test::HttpReply::json(R"({"successful":true,"data":{"id":"ev_e2e"}})"));
        EXPECT_TRUE(storeKeyRingSecret(QStringLiteral("composio"), kScreenKey));
        settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
        settings().setString(QStringLiteral("summaryEmailRecipient"), QStringLiteral("me@example.com"));
        seedMeeting();
        return composio;
    }

    // A finished meeting with a summary and one action item of the user's,
    // due on a day; no transcript, so its page is short.
    void seedMeeting()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        auto* session = new RecordingSession(QStringLiteral("Launch review"), SessionSource::macMeeting,
                                             QStringLiteral("3C1F7A20-5B4D-4E6F-8A9B-0C1D2E3F4A5B"),
                                             QDateTime(QDate(2025, 9, 22), QTime(10, 0), Qt::LocalTime));
        session->setState(SessionState::ready);
        context->insert(session);
        auto* note = new SessionNote(QString());
        note->setSummaryMarkdown(QStringLiteral("We ship the beta next week."));
        MeetingNotes::ActionItem mine;
        mine.text = QStringLiteral("Send the release notes");
        mine.assigneeName = QStringLiteral("Me");
        mine.due = QDateTime(QDate(2025, 9, 26), QTime(0, 0), Qt::LocalTime);
        note->setActionItemsJSON(QJsonDocument(QJsonArray{mine.toJson()}).toJson(QJsonDocument::Compact));
        session->setNote(note);
        context->save();
    }

    // The connectors screen's rows of Gmail and Google Calendar both say
    // `status` (starting with it); the picture is kept as `shot`.
    ::testing::AssertionResult screenSays(const QString& status, const QString& shot)
    {
        if (handOver({"ovik://connectors"}).exitCode != 0)
            return ::testing::AssertionFailure() << "ovik://connectors failed";
        const ::testing::AssertionResult shown = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const char* row : {"connectorRow_GMAIL", "connectorRow_GOOGLECALENDAR"}) {
                    const std::optional<test::ProbeItem> item = seen.item(QString::fromLatin1(row));
                    const std::optional<test::ProbeItem> line = item ? seen.itemInside(*item, "statusLine") : std::nullopt;
                    if (!line || !line->text.startsWith(status))
                        return false;
                }
                return true;
            },
            QStringLiteral("Gmail and Google Calendar saying ") + status);
        keepScreenshot(waitForWindow("^Connectors$"), shot);
        return shown;
    }

    // The meeting's page in the library of the main window.
    void openTheMeeting()
    {
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(waitForItem("quickSendChip")) << probe().describe().toStdString();
    }

    // "Send now", and the chip's title once it has one of `titles`.
    QString sendNow(const QStringList& titles)
    {
        if (!clickItemNamed("quickSendChip"))
            return {};
        QString shown;
        waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> chip = seen.item("quickSendChip");
                for (const QString& title : titles)
                    if (chip && seen.itemInside(*chip, "chipTitle", title))
                        shown = title;
                return !shown.isEmpty();
            },
            "the chip showing " + titles.join(" or "));
        return shown;
    }

    // "Add all" in the user's group of the action items card.
    ::testing::AssertionResult addAll()
    {
        std::optional<test::ProbeItem> button;
        const ::testing::AssertionResult found = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                button.reset();
                for (const test::ProbeItem& group : seen.itemsNamed("actionGroup")) {
                    const std::optional<test::ProbeItem> banner = seen.itemInside(group, "addAllBanner");
                    button = banner ? seen.itemInside(*banner, "addAllButton", "Add all") : std::nullopt;
                    if (button && button->enabled && seen.insideWindow(*button))
                        return true;
                }
                return false;
            },
            "Add all");
        if (!found)
            return found;
        clickItem(*button);
        return ::testing::AssertionSuccess();
    }
};

// Gmail and Google Calendar linked at Composio: the screen says
// "Connected ✓"; "Send now" sends one mail through the listed Gmail account
// and "Add all" puts the item's event into the listed Google Calendar, not
// into the program's own calendar file.
TEST_F(LinkedAtComposio, WhatTheScreenShowsConnectedSendNowAndTheCalendarUse)
{
    test::FakeHttpServer& composio = arrange(kMailAndCalendar);
    ASSERT_TRUE(start());
    ASSERT_TRUE(screenSays(QStringLiteral("Connected ✓"), "connectors-connected"));
    openTheMeeting();
    EXPECT_EQ(sendNow({"Sent", "Failed"}), "Sent") << probe().describe().toStdString();
    const QList<QJsonObject> mails = bodiesTo(composio, kSendMail);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("connected_account_id").toString(), "ca_mail_listed");
    EXPECT_EQ(mails[0].value("user_id").toString(), "e2e-user");
    EXPECT_EQ(mails[0].value("arguments").toObject().value("recipient_email").toString(), "me@example.com");
    EXPECT_EQ(mails[0].value("arguments").toObject().value("subject").toString(), "📝 Launch review");
    for (const test::HttpRequest& request : composio.requests())
        EXPECT_EQ(request.header("x-api-key"), kScreenKey.toLatin1()) << request.path.toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "send-now-sent");

    ASSERT_TRUE(addAll());
    ASSERT_TRUE(waitFor([&] { return requestsTo(composio, kCreateEvent) == 1; }, kWaitTimeoutMs))
        << "no event reached Composio";
    const QJsonObject event = bodiesTo(composio, kCreateEvent).first();
    EXPECT_EQ(event.value("connected_account_id").toString(), "ca_cal_listed");
    EXPECT_EQ(event.value("arguments").toObject().value("summary").toString(), "Send the release notes");
    StoreFile store(storePath());
    ASSERT_TRUE(waitFor(
        [&] {
            return store.value("SELECT COUNT(*) FROM SessionNote WHERE CAST(actionItemsJSON AS TEXT) LIKE '%ev_e2e%'")
                       .toInt()
                   == 1;
        },
        kWaitTimeoutMs))
        << "the item did not keep the event's id";
    EXPECT_FALSE(QFile::exists(home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics")));
    EXPECT_EQ(requestsTo(composio, kSendMail), 1);
    EXPECT_TRUE(stop());
}

// The connections file names a Gmail account: "Send now" uses it as it is,
// without asking Composio which account is linked.
TEST_F(LinkedAtComposio, TheAccountTheConnectionsFileNamesIsUsedFirst)
{
    test::FakeHttpServer& composio = arrange(kMailAndCalendar);
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"file-user","composioApiKey":"ak_e2e_file_91d0","connectedAccounts":{"GMAIL":"ca_mail_file"}})");
    ASSERT_TRUE(start());
    openTheMeeting();
    EXPECT_EQ(sendNow({"Sent", "Failed"}), "Sent") << probe().describe().toStdString();
    const QList<QJsonObject> mails = bodiesTo(composio, kSendMail);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("connected_account_id").toString(), "ca_mail_file");
    EXPECT_EQ(mails[0].value("user_id").toString(), "file-user");
    EXPECT_EQ(requestsTo(composio, kListing), 0);
    EXPECT_EQ(composio.lastRequest().header("x-api-key"), "ak_e2e_file_91d0");
    EXPECT_TRUE(stop());
}

// Nothing linked at Composio (an expired Gmail link only): the screen says
// "Not connected", and "Send now" says Gmail is not connected and sends
// nothing; "Add all" puts the event into the program's own calendar file.
TEST_F(LinkedAtComposio, WithNothingLinkedTheScreenAndSendNowSayNotConnected)
{
    test::FakeHttpServer& composio = arrange(kNothingLinked);
    ASSERT_TRUE(start());
    ASSERT_TRUE(screenSays(QStringLiteral("Not connected"), "connectors-not-connected"));
    openTheMeeting();
    EXPECT_EQ(sendNow({"Sent", "Failed"}), "Failed");
    EXPECT_TRUE(waitForText("actionProblemText", "No Gmail connector — connect Gmail in Settings › Connectors."))
        << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "send-now-not-connected");
    ASSERT_TRUE(addAll());
    const QString calendar = home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(calendar); }, kWaitTimeoutMs)) << "no event in the local calendar";
    EXPECT_EQ(requestsTo(composio, kSendMail), 0);
    EXPECT_EQ(requestsTo(composio, kCreateEvent), 0);
    // The chip's failure stays until the next press.
    EXPECT_TRUE(waitForText("actionProblemText", "No Gmail connector"));
    EXPECT_TRUE(stop());
}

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
