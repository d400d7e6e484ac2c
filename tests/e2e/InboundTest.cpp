// Inbound mail in the running program: with keys in the key ring, a saved
// Gmail connection and fake Composio and Anthropic hosts, the first tick of
// the relay loop harvests the inbox into the store file as a proposal and
// triaged to-dos, and sends nothing on the user's behalf; drafted replies
// wait in the to-do column of the notch's dashboard until the user approves
// or skips them; the morning briefing runs at its hour and shows on the
// dashboard; a proposal is answered from the bell.
#include "Harness.h"
#include "XDisplay.h"
#include "Wait.h"

#include "Core/OvikCloud.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

using namespace ovik;
using namespace ovik::e2e;

namespace {

QString forced(const test::HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object().value("tool_choice").toObject().value("name").toString();
}

// Whether a text's colour, as the screen probe reports it (#aarrggbb), is
// `expected` within a few steps per channel.
bool coloured(const test::ProbeItem& text, QRgb expected)
{
    const QColor c(text.color);
    return c.isValid() && std::abs(c.red() - qRed(expected)) <= 3 && std::abs(c.green() - qGreen(expected)) <= 3
           && std::abs(c.blue() - qBlue(expected)) <= 3;
}

// The reply rows of the notch's dashboard, in its to-do column, top first.
QList<test::ProbeItem> notchReplyRows(const test::ScreenProbe& seen)
{
    QList<test::ProbeItem> rows;
    const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
    const std::optional<test::ProbeItem> column = notch ? seen.item("todoColumn", notch->index) : std::nullopt;
    if (!column)
        return rows;
    for (const test::ProbeItem& row : seen.itemsNamed("replyApprovalRow", notch->index))
        if (seen.liesInside(row, *column) && seen.insideWindow(row))
            rows.append(row);
    std::sort(rows.begin(), rows.end(), [](const test::ProbeItem& a, const test::ProbeItem& b) { return a.rect.y() < b.rect.y(); });
    return rows;
}

// The second mail and what the model makes of it.
struct InboxMail {
    QString sender = QStringLiteral("Do Haeun <haeun@example.com>");
    QString subject = QStringLiteral("IR Day");
    QString text = QStringLiteral("Your pitch is on 2025-09-21 at 10:20 in Hall B.");
    QString summary = QString::fromUtf8("Do Haeun — IR Day");
    QString taskTitle = QStringLiteral("Prepare the IR Day pitch");
};

// The inbox of the harvest cases: keys, a saved Gmail connection (the one
// account Composio lists), and fake Composio and Anthropic hosts. Two unread mails: a newsletter, and a mail
// with a date that the extraction turns into a calendar proposal and the
// triage into a to-do.
class Inbound : public OvikE2eTest {
protected:
    struct Fakes {
        test::FakeHttpServer& composio;
        test::FakeHttpServer& anthropic;
    };

    Fakes fakeTheInbox(const InboxMail& mail = InboxMail())
    {
        settings().setString("composioUserId", "u-e2e");
        writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-inbound"})");
        writeHomeFile(".ovik/connections.json",
                      R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_gmail"}})");

        test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
        // Gmail is the one account linked: no calendar is connected.
        composio.on("GET", "/api/v3/connected_accounts",
                    test::HttpReply::json(R"({"items":[{"id":"ca_gmail","status":"ACTIVE","toolkit":{"slug":"gmail"}}]})"));
        const QJsonArray messages{
            QJsonObject{{"sender", "News <news@example.com>"}, {"subject", "Weekly"}, {"messageText", "Deals!"}},
            QJsonObject{{"sender", mail.sender}, {"subject", mail.subject}, {"messageText", mail.text}}};
        composio.on("POST", "/api/v3/tools/execute/GMAIL_FETCH_EMAILS",
                    test::HttpReply::json(QJsonDocument(QJsonObject{{"successful", true},
                                                                    {"data", QJsonObject{{"messages", messages}}}})
                                              .toJson(QJsonDocument::Compact)));
        test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
        anthropic.setFallback([mail](const test::HttpRequest& request) {
            const QString tool = forced(request);
            if (tool == QLatin1String("propose_actions"))
                return test::HttpReply::json(anthropicToolUse(tool, QJsonObject{{"items", QJsonArray{QJsonObject{
                    {"index", 1}, {"summary", mail.summary},
                    {"calendar", QJsonObject{{"title", "IR Day pitch"}, {"start", "2025-09-21T10:20"}}},
                    {"calendarQuestion", "Add the IR Day pitch to your calendar?"}, {"deadline", QJsonValue()},
                    {"deadlineQuestion", ""}}}}}));
            if (tool == QLatin1String("triage_inbox"))
                return test::HttpReply::json(anthropicToolUse(tool, QJsonObject{{"items", QJsonArray{
                    QJsonObject{{"index", 0}, {"actionable", false}, {"taskTitle", ""}, {"taskDetail", ""},
                                {"wantsReply", false}, {"replyDraft", ""}},
                    QJsonObject{{"index", 1}, {"actionable", true}, {"taskTitle", mail.taskTitle},
                                {"taskDetail", "Hall B"}, {"wantsReply", true}, {"replyDraft", "Will do."}}}}}));
            return test::HttpReply::json(anthropicToolUse(QStringLiteral("classify_task"),
                                                 QJsonObject{{"actionKind", "manual"}, {"urgency", "soon"},
                                                             {"rationale", "Yours to prepare."}}));
        });
        return {composio, anthropic};
    }

    // The notch panel's window.
    std::optional<XDisplay::Window> notchPanel()
    {
        std::optional<XDisplay::Window> panel;
        waitFor([&] {
            for (const XDisplay::Window& w : display().windowsOf(pid()))
                if (w.title == "OVIK Notch")
                    panel = w;
            return panel.has_value();
        }, kWaitTimeoutMs);
        return panel;
    }

    // Opens the notch's dashboard with a click on the resting notch (again
    // now and then, while a notice still holds it) and returns its picture
    // once it shows, by name, and `accept` holds for what is on screen; null
    // when it does not in time.
    QImage openDashboard(const XDisplay::Window& panel, const std::function<bool(const test::ScreenProbe&)>& accept)
    {
        QElapsedTimer sinceClick;
        const bool shown = waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
                if (!notch)
                    return false;
                if (const std::optional<test::ProbeItem> dashboard = seen.item("notchDashboard", notch->index);
                    dashboard && seen.insideWindow(*dashboard))
                    return accept(seen);
                tapTheRestingNotch(seen, notch->index, sinceClick);
                return false;
            },
            60000);
        const QImage picture = display().grab(panel);
        keepScreenshot(picture, "dashboard");
        return shown ? picture : QImage();
    }
};

} // namespace

TEST_F(Inbound, TheFirstTickHarvestsTheInboxIntoTheStore)
{
    setLanguage(OvikLanguageChoice::english);
    const Fakes fakes = fakeTheInbox();
    test::FakeHttpServer& composio = fakes.composio;
    test::FakeHttpServer& anthropic = fakes.anthropic;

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
    // right with its question and its "Yes", and the bell in the toolbar
    // wears a badge counting it.
    const XDisplay::Window main = display().windowsOf(pid()).first();
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const test::ProbeWindow* home = seen.windowTitled("OVIK");
            const std::optional<test::ProbeItem> toast = home ? seen.item("proposalToast", home->index) : std::nullopt;
            if (!toast || !seen.insideWindow(*toast) || toast->rect.center().x() < home->geometry.width() / 2.0)
                return false;
            const std::optional<test::ProbeItem> yes = seen.itemInside(*toast, "yesButton");
            return seen.itemInside(*toast, "question", "Add the IR Day pitch to your calendar?") && yes
                   && seen.itemInside(*yes, "yesLabel", "Yes") && seen.itemInside(*toast, "toastCloseButton");
        },
        "the proposal's toast with its Yes"));
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const test::ProbeWindow* home = seen.windowTitled("OVIK");
            const std::optional<test::ProbeItem> toolbar = home ? seen.item("homeToolbar", home->index) : std::nullopt;
            const std::optional<test::ProbeItem> bell = toolbar ? seen.itemInside(*toolbar, "bellButton") : std::nullopt;
            const std::optional<test::ProbeItem> badge = bell ? seen.itemInside(*bell, "bellBadgeText") : std::nullopt;
            return badge && badge->text == "1" && seen.insideWindow(*badge);
        },
        "the bell's badge counting one proposal"));
    keepScreenshot(display().grab(main), "proposal-toast");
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

// Two drafted replies in the store, as the chat assistant's e-mail and the
// Slack triage leave them: the to-do column of the notch's dashboard shows
// both; "Approve & send" on
// the e-mail sends it through the (fake) Composio Gmail tool, "Skip" on the
// Slack reply sends nothing, and the store keeps both outcomes.
TEST_F(Inbound, ReplyRowsInTheDashboardsTodoColumnApproveAndSkip)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray mailAt = QByteArray::number(now - 60 * 1000);
    const QByteArray slackAt = QByteArray::number(now - 120 * 1000);
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO ReplyProposal(uid, sourceRaw, channel, threadTs, author, original, draft, subject, "
                        "stateRaw, createdAt) VALUES "
                        "(X'6f1c2a9e4b3d4c8e9a7b1c2d3e4f5a6b', 'gmail', 'haeun@example.com', '', 'haeun@example.com', "
                        "'From the chat: IR Day', 'See you at the IR Day & bring slides.', 'IR Day', 'proposed', "
                            + mailAt + "), "
                        "(X'00000000000000000000000000000001', 'slack', 'C0E2E', '1700000000.000100', 'Mina', "
                        "'Can you review the deck?', 'Sure, this afternoon.', NULL, 'proposed', " + slackAt + ")"));

    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_gmail","SLACK":"ca_slack"}})");
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"successful":true,"data":{},"error":null})");
    });

    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = notchPanel();
    ASSERT_TRUE(panel) << "no notch panel";
    // The dashboard's to-do column lists both rows, each with its "Approve
    // & send"; the e-mail (newer) on top.
    std::optional<test::ProbeItem> approve;
    QImage picture = openDashboard(*panel, [&](const test::ScreenProbe& seen) {
        const QList<test::ProbeItem> rows = notchReplyRows(seen);
        if (rows.size() != 2 || !seen.itemInside(rows[0], "replyTitle", "Email haeun@example.com?")
            || !seen.itemInside(rows[1], "replyTitle", "Reply to Mina?"))
            return false;
        approve = seen.itemInside(rows[0], "approveButton");
        return approve && approve->enabled && seen.itemInside(rows[1], "approveButton");
    });
    ASSERT_FALSE(picture.isNull()) << "no two reply rows in the dashboard's to-do column:\n" << probe().describe().toStdString();
    keepScreenshot(picture, "reply-rows");
    clickItem(*approve);
    ASSERT_TRUE(composio.waitForRequests(1, kWaitTimeoutMs)) << "nothing was sent";
    EXPECT_TRUE(waitForTrace("^inbound: celebration Emailed haeun@example\\.com$"));
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.value("SELECT stateRaw FROM ReplyProposal WHERE sourceRaw = 'gmail'").toString() == "sent";
    }, kWaitTimeoutMs));

    // The notch celebrates the send (which closes the dashboard); opened
    // again, the column holds the Slack row alone, its "Skip" left of its
    // approve button.
    picture = openDashboard(*panel, [&](const test::ScreenProbe& seen) { return notchReplyRows(seen).size() == 1; });
    ASSERT_FALSE(picture.isNull()) << "the sent row stayed";
    // The sent row leaves the column (its button dims first): once one
    // reply row is left in the notch, its "Skip" is pressed by name (the
    // home window's rail lists the same row).
    std::optional<test::ProbeItem> skip;
    ASSERT_TRUE(waitFor([&] {
        const test::ScreenProbe seen = probe();
        const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
        QList<test::ProbeItem> skips;
        for (const test::ProbeItem& item : seen.items)
            if (notch && item.objectName == "skipButton" && seen.windowOf(item) == notch)
                skips << item;
        skip = skips.size() == 1 ? std::optional<test::ProbeItem>(skips.first()) : std::nullopt;
        return skip.has_value();
    }, kWaitTimeoutMs)) << "the sent row stayed:\n" << probe().describe().toStdString();
    keepScreenshot(display().grab(*panel), "reply-row-left");
    clickItem(*skip);
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.value("SELECT stateRaw FROM ReplyProposal WHERE sourceRaw = 'slack'").toString() == "skipped";
    }, kWaitTimeoutMs)) << "the skip did not reach the store";
    EXPECT_TRUE(waitForItemGone("replyApprovalRow")) << "the skipped row stayed";
    ASSERT_TRUE(stop());

    // One request went out: the e-mail, as HTML, from the Gmail account.
    ASSERT_EQ(composio.requestCount(), 1);
    const test::HttpRequest sent = composio.requests().first();
    EXPECT_EQ(sent.path, "/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    EXPECT_EQ(sent.header("x-api-key"), "ck_e2e");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value("connected_account_id"), "ca_gmail");
    const QJsonObject arguments = body.value("arguments").toObject();
    EXPECT_EQ(arguments.value("recipient_email"), "haeun@example.com");
    EXPECT_EQ(arguments.value("subject"), "IR Day");
    EXPECT_TRUE(arguments.value("body").toString().contains("See you at the IR Day &amp; bring slides."))
        << arguments.value("body").toString().toStdString();

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows =
        store.rows("SELECT sourceRaw, stateRaw, sentAt IS NOT NULL FROM ReplyProposal ORDER BY sourceRaw");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QVariantList{"gmail", "sent", 1}));
    EXPECT_EQ(rows[1], (QVariantList{"slack", "skipped", 0}));
}

// The morning briefing at its hour: the program's first tick past
// "morningBriefHour" composes the day's briefing from the (fake) calendar
// and the store's open to-dos, remembers the day, announces it at the notch
// and draws it on the dashboard's briefing card, opened from the resting
// notch by a click.
TEST_F(Inbound, TheMorningBriefingRunsAtItsHourAndShowsOnTheDashboard)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    ASSERT_TRUE(execute(storePath(),
                        "INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, sourceRaw) "
                        "VALUES (X'6f1c2a9e4b3d4c8e9a7b1c2d3e4f5a6b', 'Send the board minutes', '', 'open', 'manual', "
                        "'Yours to send.', 'user')"));

    // Any hour of the test run is past hour 0.
    settings().setString("morningBriefHour", "0");
    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-brief"})");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GOOGLECALENDAR":"ca_cal"}})");
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST",
                test::HttpReply::json(R"({"successful":true,"data":{"items":[)"
                                      R"({"summary":"Design review","start":{"dateTime":"2026-12-17T15:00:00Z"}}]}})"));
    composio.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(R"({"successful":true,"data":{}})"); });
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest& request) {
        if (forced(request) != QLatin1String("daily_briefing"))
            return test::HttpReply::json("{}", 404);
        return test::HttpReply::json(anthropicToolUse("daily_briefing", QJsonObject{
            {"today", QJsonArray{"Prepare the design review", "Send the board minutes"}},
            {"asks", QJsonArray{"Ask Mina for the deck"}},
            {"done", QJsonArray{"Booked the venue"}}}));
    });

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^inbound: notice ☀️ 아침 브리핑 준비됐어요 — 대시보드에서 확인$"));

    // The request: the calendar's event and the open to-do as facts.
    test::HttpRequest briefing;
    for (const test::HttpRequest& request : anthropic.requests())
        if (forced(request) == QLatin1String("daily_briefing"))
            briefing = request;
    EXPECT_EQ(briefing.header("x-api-key"), "sk-ant-e2e-brief");
    EXPECT_TRUE(briefing.body.contains("CALENDAR: Design review at 2026-12-17T15:00:00Z")) << briefing.body.constData();
    EXPECT_TRUE(briefing.body.contains("OPEN TASK [manual]: Send the board minutes")) << briefing.body.constData();
    bool askedCalendar = false;
    for (const test::HttpRequest& request : composio.requests())
        if (request.path.endsWith("/GOOGLECALENDAR_EVENTS_LIST")) {
            askedCalendar = true;
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("connected_account_id"), "ca_cal");
        }
    EXPECT_TRUE(askedCalendar);

    // Once the announcement is over the notch rests; a click on it opens the
    // dashboard, whose briefing card (its left column) lists the briefing's
    // items under "Do" in the skin's tone, "Ask" in blue and "Done" in green.
    const std::optional<XDisplay::Window> panel = notchPanel();
    ASSERT_TRUE(panel) << "no notch panel";
    const QList<std::tuple<QString, QString, QRgb, QString>> sections{
        {"section_today", "Do", QColor(0xF7, 0x5B, 0x2B).rgb(), "Prepare the design review"},
        {"section_asks", "Ask", QColor("#007aff").rgb(), "Ask Mina for the deck"},
        {"section_done", "Done", QColor("#34c759").rgb(), "Booked the venue"}};
    const QImage picture = openDashboard(*panel, [&](const test::ScreenProbe& seen) {
        const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
        const std::optional<test::ProbeItem> card = seen.item("briefingCard", notch->index);
        if (!card || !seen.insideWindow(*card) || card->rect.center().x() > notch->geometry.width() / 2.0)
            return false;
        for (const auto& [name, title, colour, item] : sections) {
            const std::optional<test::ProbeItem> section = seen.itemInside(*card, name);
            const std::optional<test::ProbeItem> heading = section ? seen.itemInside(*section, "sectionTitle", title) : std::nullopt;
            if (!heading || !coloured(*heading, colour) || !seen.itemInside(*section, "briefingItem", item))
                return false;
        }
        return seen.itemInside(*card, "briefingItem", "Send the board minutes").has_value();
    });
    ASSERT_FALSE(picture.isNull()) << "the dashboard's briefing card does not show the briefing:\n"
                                   << probe().describe().toStdString();
    keepScreenshot(picture, "notch-briefing");
    ASSERT_TRUE(stop());
    // The day is remembered: the next launch today makes no second one.
    EXPECT_EQ(settings().string("lastAutoBriefDay"), QDate::currentDate().toString("yyyy-MM-dd"));
}

// A proposal answered from the bell: once the toast of the harvested
// calendar proposal has gone, a click on the bell opens its list and "Yes"
// on the proposal's card puts the event into OVIK's calendar file; the store
// keeps the proposal as accepted and the bell has nothing left to ask.
TEST_F(Inbound, YesOnTheBellsProposalAddsTheEventToTheCalendar)
{
    setLanguage(OvikLanguageChoice::english);
    const Fakes fakes = fakeTheInbox();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.isOpen() && store.value("SELECT count(*) FROM ActionProposal WHERE stateRaw = 'proposed'").toInt() == 1;
    }, kWaitTimeoutMs)) << "no proposal";

    // The toast stands over the bell for a while; the bell is answered once
    // it has gone.
    const XDisplay::Window main = display().windowsOf(pid()).first();
    EXPECT_TRUE(waitForItem("proposalToast", kWaitTimeoutMs, "OVIK")) << "no toast";
    ASSERT_TRUE(waitForItemGone("proposalToast")) << "the toast stayed";
    ASSERT_TRUE(waitForText("bellBadgeText", "1", kWaitTimeoutMs, "OVIK")) << "no badged bell";

    // The bell's list: the proposal's card with its "Yes". (The toast may
    // still be fading out over the bell: the click is given again until the
    // list is open.)
    std::optional<test::ProbeItem> yes;
    QElapsedTimer sinceClick;
    const bool opened = waitFor([&] {
        const test::ScreenProbe seen = probe();
        const std::optional<test::ProbeItem> popover = seen.item("bellPopover");
        const std::optional<test::ProbeItem> card = popover ? seen.itemInside(*popover, "proposalCard") : std::nullopt;
        if (card && seen.itemInside(*card, "question", "Add the IR Day pitch to your calendar?")) {
            yes = seen.itemInside(*card, "yesButton");
            if (yes && seen.itemInside(*yes, "yesLabel", "Yes") && seen.insideWindow(*yes))
                return true;
        }
        const std::optional<test::ProbeItem> bell = seen.item("bellButton");
        if (bell && (!sinceClick.isValid() || sinceClick.elapsed() > 3000)) {
            clickItem(*bell);
            sinceClick.start();
        }
        return false;
    }, kWaitTimeoutMs);
    keepScreenshot(display().grab(main), "bell-list");
    ASSERT_TRUE(opened) << "the bell's list did not open:\n" << probe().describe().toStdString();
    clickItem(*yes);

    ASSERT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.value("SELECT stateRaw FROM ActionProposal").toString() == "accepted";
    }, kWaitTimeoutMs)) << "the proposal was not accepted";
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> popover = seen.item("bellPopover");
            return !popover || !seen.itemInside(*popover, "proposalCard");
        },
        "the bell's list without the answered card"))
        << "the card stayed in the bell's list";
    keepScreenshot(display().grab(main), "bell-answered");
    ASSERT_TRUE(stop());

    // The event is in OVIK's calendar file; nothing went to a connected
    // calendar.
    const QString calendar = home().dataHome() + "/OvikVoice/calendar.ics";
    QFile ics(calendar);
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    const QByteArray event = ics.readAll();
    EXPECT_TRUE(event.contains("SUMMARY:IR Day pitch")) << event.constData();
    for (const test::HttpRequest& request : fakes.composio.requests())
        EXPECT_FALSE(request.path.contains("CREATE")) << request.path.toStdString();

    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    const QList<QVariantList> rows = store.rows("SELECT kindRaw, stateRaw, resolvedAt IS NOT NULL FROM ActionProposal");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first(), (QVariantList{"calendar", "accepted", 1}));
}

// A mail whose sender, subject and text name pictures on a local server,
// and a to-do the model titles with one: the proposal's toast shows the
// sender and the subject exactly as they came, the rail the to-do's title,
// each drawn as plain text, and nothing is fetched from the server.
TEST_F(Inbound, AMailsSenderAndSubjectShowAsThemselvesAndFetchNothing)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& pictures = pictureServer();
    const auto picture = [&](const char* name) {
        return QStringLiteral("<img src=\"%1/%2.png\">").arg(pictures.baseUrl(), QString::fromLatin1(name));
    };
    InboxMail mail;
    mail.sender = QStringLiteral("Do %1 Haeun <haeun@example.com>").arg(picture("sender"));
    mail.subject = QStringLiteral("IR %1 Day").arg(picture("subject"));
    mail.text = QStringLiteral("Your pitch %1 is on 2025-09-21 at 10:20 in Hall B.").arg(picture("snippet"));
    mail.summary = QString();  // the card heads with the mail's subject
    mail.taskTitle = QStringLiteral("Prepare the %1 pitch").arg(picture("task"));
    fakeTheInbox(mail);

    ASSERT_TRUE(start());
    std::optional<test::ProbeItem> source;
    std::optional<test::ProbeItem> headline;
    std::optional<test::ProbeItem> task;
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const test::ProbeWindow* home = seen.windowTitled("OVIK");
            const std::optional<test::ProbeItem> toast = home ? seen.item("proposalToast", home->index) : std::nullopt;
            source = toast ? seen.itemInside(*toast, "sourceLine") : std::nullopt;
            headline = toast ? seen.itemInside(*toast, "headline") : std::nullopt;
            const std::optional<test::ProbeItem> rail = home ? seen.item("companionTodoRail", home->index) : std::nullopt;
            task = rail ? seen.itemInside(*rail, "titleLabel", "Prepare the") : std::nullopt;
            return source && headline && task;
        },
        "the proposal's toast and the mail's to-do"));
    ASSERT_TRUE(source && headline && task);
    EXPECT_EQ(source->text, QString::fromUtf8("📧 ") + mail.sender);
    EXPECT_EQ(source->format, "plain");
    EXPECT_EQ(headline->text, mail.subject);
    EXPECT_EQ(headline->format, "plain");
    EXPECT_EQ(task->text, mail.taskTitle);
    EXPECT_EQ(task->format, "plain");
    keepScreenshot(display().grab(display().windowsOf(pid()).first()), "outside-mail");
    ASSERT_TRUE(stop());
    QStringList fetched;
    for (const test::HttpRequest& request : pictures.requests())
        fetched << QString::fromLatin1(request.method + ' ' + request.target);
    EXPECT_TRUE(fetched.isEmpty()) << fetched.join('\n').toStdString();
}
