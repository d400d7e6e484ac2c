// Text from outside in the running program shows as itself: titles, names,
// assignees, to-dos and calendar events holding tags are drawn as plain
// text in the library's rows, the meeting page, the to-do rail and the
// notch's celebration, and an <img> among them makes the program fetch
// nothing (a local server that answers every request with a picture counts
// what reaches it).
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/MeetingNotes.h"
#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/keysym.h>

#include <iostream>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kScript = QStringLiteral("<script>alert(1)</script>");
const QString kBold = QStringLiteral("<b>Bold</b> <i>notch</i>");
const QString kMarkup = QStringLiteral("R&D <launch> review");
const QString kSpeaker = QStringLiteral("Bob <b>Ana</b> & Co");

// `text` as an SQL string literal.
QString sqlText(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString describe(const test::ProbeItem& item)
{
    return QStringLiteral("%1 \"%2\" (%3)").arg(item.objectName, item.text, item.format);
}

class OutsideText : public OvikE2eTest {
protected:
    static QString picture(const test::FakeHttpServer& server, const QString& name)
    {
        return QStringLiteral("<img src=\"%1/%2.png\">").arg(server.baseUrl(), name);
    }

    // Every request the picture server got, one line each.
    static QString requestsOf(const test::FakeHttpServer& server)
    {
        QStringList lines;
        for (const test::HttpRequest& request : server.requests())
            lines << QString::fromLatin1(request.method + ' ' + request.target);
        return lines.join(QLatin1Char('\n'));
    }

    // The items named `objectName` (inside `within`, when given) whose text
    // is one of `texts`, by text; each text once.
    static QHash<QString, test::ProbeItem> itemsShowing(const test::ScreenProbe& seen, const QString& objectName,
                                                        const QStringList& texts,
                                                        const std::optional<test::ProbeItem>& within = std::nullopt)
    {
        QHash<QString, test::ProbeItem> found;
        for (const test::ProbeItem& item : seen.itemsNamed(objectName))
            if (texts.contains(item.text) && (!within || seen.liesInside(item, *within)))
                found.insert(item.text, item);
        return found;
    }
};

// Finished recordings, one per title, an hour apart up to `newest`; the
// newest (the library's first row) holds a turn of `speaker` and an action
// item of `assignee`.
void seedRecordings(const QString& storePath, const QStringList& titles, const QString& speaker,
                    const QString& assignee, const QDateTime& newest)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* session = new RecordingSession(titles[i], SessionSource::macMeeting,
                                             QStringLiteral("7A3B0000-0000-4000-8000-00000000000%1").arg(i),
                                             newest.addSecs(-3600 * (titles.size() - 1 - i)));
        session->setState(SessionState::ready);
        session->setDuration(900);
        context->insert(session);
        if (i != titles.size() - 1)
            continue;
        session->appendToSegments(new StoredSegment(QStringLiteral("Let's go over the budget."), 2, 8,
                                                    CaptureChannel::systemAudio, speaker, true));
        auto* note = new SessionNote(QString());
        MeetingNotes::ActionItem item;
        item.text = QStringLiteral("Send the figures");
        item.assigneeName = assignee;
        note->setActionItemsJSON(QJsonDocument(QJsonArray{item.toJson()}).toJson(QJsonDocument::Compact));
        session->setNote(note);
    }
    context->save();
}

} // namespace

// The titles in the library's rows and as to-dos in the rail, the speaker
// in the meeting page's chips, the assignee of an action item, and the
// calendar event the page pulls (its title and an attendee's name): each
// shows its text exactly as it is, drawn as plain text; the pictures that
// the title, the assignee, the event and the attendee name are never
// fetched.
TEST_F(OutsideText, TitlesNamesAndEventsShowAsThemselvesAndFetchNothing)
{
    // A common laptop screen, with a window manager's frames.
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& pictures = pictureServer();
    const QString budget = QStringLiteral("Budget %1 review").arg(picture(pictures, "title"));
    const QString assignee = QStringLiteral("Ana %1").arg(picture(pictures, "assignee"));
    const QString event = QStringLiteral("Design %1 sync with the whole product team").arg(picture(pictures, "event"));
    const QString attendee = QStringLiteral("Mina %1").arg(picture(pictures, "attendee"));
    const QStringList titles{kScript, kBold, kMarkup, budget};
    const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    seedRecordings(storePath(), titles, kSpeaker, assignee, newest);
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    QByteArray todos;
    for (qsizetype i = 0; i < titles.size(); ++i)
        todos += QStringLiteral("INSERT INTO TodoTask(uid, title, detail, stateRaw, actionKindRaw, autonomyRationale, "
                                "sourceRaw) VALUES (X'0000000000000000000000000000010%1', %2, '', 'open', 'manual', "
                                "'Yours.', 'user');")
                     .arg(i)
                     .arg(sqlText(titles[i]))
                     .toUtf8();
    ASSERT_TRUE(execute(storePath(), todos));

    // The calendar holds the meeting's event.
    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"GOOGLECALENDAR":"ca_cal"}})");
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    const QJsonObject calendarEvent{
        {"id", "ev1"},
        {"summary", event},
        {"start", QJsonObject{{"dateTime", newest.addSecs(-300).toString(Qt::ISODate)}}},
        {"end", QJsonObject{{"dateTime", newest.addSecs(1800).toString(Qt::ISODate)}}},
        {"attendees", QJsonArray{QJsonObject{{"email", "mina@example.com"}, {"displayName", attendee}}}}};
    composio.on("POST", "/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST",
                test::HttpReply::json(QJsonDocument(QJsonObject{{"successful", true},
                                                                {"data", QJsonObject{{"items", QJsonArray{calendarEvent}}}}})
                                          .toJson(QJsonDocument::Compact)));

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";

    // The rail lists the four to-dos, each as it was written.
    QHash<QString, test::ProbeItem> rail;
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> lists = seen.item("companionTodoRail");
            rail = itemsShowing(seen, "titleLabel", titles, lists);
            return rail.size() == titles.size();
        },
        "the four to-dos in the rail"));
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(rail.contains(title));
        EXPECT_EQ(rail[title].format, "plain");
        std::cout << "to-do rail: " << describe(rail[title]).toStdString() << "\n";
    }

    // The library's rows.
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    QHash<QString, test::ProbeItem> rows;
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            rows = itemsShowing(seen, "rowTitle", titles);
            return rows.size() == titles.size();
        },
        "the four titles in the library"));
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(rows.contains(title));
        EXPECT_EQ(rows[title].format, "plain");
        std::cout << "library row: " << describe(rows[title]).toStdString() << "\n";
    }
    keepScreenshot(waitForWindow("^OVIK$"), "outside-text-library");

    // The newest meeting's page: its title, the speaker's chip, the assignee.
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    std::optional<test::ProbeItem> pageTitle = waitForText("pageTitle", budget, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(pageTitle) << probe().describe().toStdString();
    EXPECT_EQ(pageTitle->text, budget);
    EXPECT_EQ(pageTitle->format, "plain");
    std::optional<test::ProbeItem> chip = waitForText("chipName", kSpeaker, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(chip) << probe().describe().toStdString();
    EXPECT_EQ(chip->text, kSpeaker);
    EXPECT_EQ(chip->format, "plain");
    std::cout << "chips: " << describe(*chip).toStdString() << "\n";
    std::optional<test::ProbeItem> group = waitForText("groupName", assignee, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(group) << probe().describe().toStdString();
    EXPECT_EQ(group->text, assignee);
    EXPECT_EQ(group->format, "plain");
    // Shown as itself the name is long: it gives way inside its card.

    // The event the calendar holds for it, and its attendee.
    ASSERT_TRUE(clickItemNamed("pullAttendeesButton", "OVIK"));
    std::optional<test::ProbeItem> eventTitle = waitForText("suggestedEventTitle", event, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(eventTitle) << "the calendar's event did not show:\n" << probe().describe().toStdString();
    EXPECT_EQ(eventTitle->format, "plain");
    std::optional<test::ProbeItem> attendeeLabel = waitForText("attendeeLabel", attendee, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(attendeeLabel) << probe().describe().toStdString();
    EXPECT_EQ(attendeeLabel->text, attendee);
    EXPECT_EQ(attendeeLabel->format, "plain");
    // Shown as themselves the names are long: each gives way inside its card.
    // (A window's number holds within one probe only: the window is found
    // in the look that finds the texts.)
    const test::ScreenProbe page = probe();
    const test::ProbeWindow* main = page.windowTitled(QStringLiteral("OVIK"));
    ASSERT_TRUE(main);
    for (const QString& name : {QStringLiteral("groupName"), QStringLiteral("pageTitle"), QStringLiteral("chipName"),
                                QStringLiteral("suggestedEventTitle")})
        for (const test::ProbeItem& item : page.itemsNamed(name, main->index))
            EXPECT_FALSE(test::textCut(item, *main)) << describe(item).toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "outside-text-page");
    ASSERT_TRUE(stop());

    EXPECT_EQ(pictures.requestCount(), 0) << requestsOf(pictures).toStdString();
    std::cout << "picture requests: " << pictures.requestCount() << "\n";
}

// A name from a chat comes back in the notch's celebration of the reply sent
// to it: shown as it is, drawn as plain text, its picture never fetched.
TEST_F(OutsideText, TheNotchCelebratesANameAsItIs)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    test::FakeHttpServer& pictures = pictureServer();
    const QString budget = QStringLiteral("Budget %1 review").arg(picture(pictures, "title"));
    const QStringList names{kScript, kBold, kMarkup, budget};
    ASSERT_TRUE(start());
    ASSERT_TRUE(stop());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray replies;
    for (qsizetype i = 0; i < names.size(); ++i)
        replies += QStringLiteral("INSERT INTO ReplyProposal(uid, sourceRaw, channel, threadTs, author, original, draft, "
                                  "subject, stateRaw, createdAt) VALUES (X'0000000000000000000000000000020%1', 'slack', "
                                  "'C0E2E', '1700000000.00010%1', %2, 'Can you look at it?', 'Yes.', NULL, 'proposed', %3);")
                       .arg(i)
                       .arg(sqlText(names[i]))
                       .arg(now - (i + 1) * 60 * 1000)
                       .toUtf8();
    ASSERT_TRUE(execute(storePath(), replies));
    settings().setString("composioUserId", "u-e2e");
    writeHomeFile(".ovik/connections.json",
                  R"({"userId":"u-e2e","composioApiKey":"ck_e2e","connectedAccounts":{"SLACK":"ca_slack"}})");
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"successful":true,"data":{},"error":null})");
    });

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The reply to `name`, approved from the home window's rail.
        std::optional<test::ProbeItem> approve;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* main = seen.windowTitled("OVIK");
                if (!main)
                    return false;
                for (const test::ProbeItem& row : seen.itemsNamed("replyApprovalRow", main->index))
                    if (seen.itemInside(row, "replyTitle", QStringLiteral("Reply to %1?").arg(name))) {
                        approve = seen.itemInside(row, "approveButton");
                        return approve && approve->enabled && seen.insideWindow(*approve);
                    }
                return false;
            },
            QStringLiteral("the reply to %1 in the rail").arg(name)));
        clickItem(*approve);
        const QString said = QStringLiteral("Replied to ") + name;
        std::optional<test::ProbeItem> celebration = waitForText("celebrateText", said, kWaitTimeoutMs, "OVIK Notch");
        ASSERT_TRUE(celebration) << "no celebration:\n" << probe().describe().toStdString();
        EXPECT_EQ(celebration->text, QString::fromUtf8("Done — ") + said);
        EXPECT_EQ(celebration->format, "plain");
        std::cout << "notch: " << describe(*celebration).toStdString() << "\n";
        for (const XDisplay::Window& window : display().windowsOf(pid()))
            if (window.title == QLatin1String("OVIK Notch"))
                keepScreenshot(display().grab(window), QStringLiteral("celebration-%1").arg(names.indexOf(name)));
    }
    ASSERT_TRUE(stop());
    EXPECT_EQ(composio.requestCount(), names.size());
    EXPECT_EQ(pictures.requestCount(), 0) << requestsOf(pictures).toStdString();
    std::cout << "picture requests: " << pictures.requestCount() << "\n";
}

// The user's own name and an account's name, typed with a picture tag, are
// shown as themselves by the stock controls that list them (the account
// chip's menu): the program starts, lists them and fetches nothing; no view
// ever lays them out as markup, so none asks for their pictures.
TEST_F(OutsideText, NamesWithAPictureTagInTheAccountMenuShowAsThemselves)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& pictures = pictureServer();
    const QString owner = QStringLiteral("%1 Dana").arg(picture(pictures, "owner"));
    const QString other = QStringLiteral("Work %1").arg(picture(pictures, "work"));
    settings().setString("ownerName", owner);
    addAccount(other);

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    std::optional<test::ProbeItem> current = waitForText("currentName", owner, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(current) << probe().describe().toStdString();
    EXPECT_EQ(current->format, "plain");
    // The long name gives way inside the sidebar; a short one is drawn whole.
    EXPECT_TRUE(current->drawn.endsWith(QStringLiteral("…"))) << describe(*current).toStdString();
    const test::ScreenProbe home = probe();
    const std::optional<test::ProbeItem> chip = home.item("chipButton");
    const std::optional<test::ProbeItem> sidebar = home.item("sidebarScroll");
    ASSERT_TRUE(chip && sidebar) << home.describe().toStdString();
    EXPECT_LE(chip->screenRect.right(), sidebar->screenRect.right() + 1) << describe(*chip).toStdString();
    ASSERT_TRUE(clickItemNamed("chipButton", "OVIK"));
    std::optional<test::ProbeItem> row = waitForText("currentAccountRow", owner, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(row) << probe().describe().toStdString();
    std::optional<test::ProbeItem> otherRow = waitForText("otherAccount", other, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(otherRow) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "outside-text-account-menu");
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("otherAccount"));
    ASSERT_TRUE(isRunning());
    ASSERT_TRUE(stop());

    EXPECT_EQ(pictures.requestCount(), 0) << requestsOf(pictures).toStdString();
    const QStringList asked = traceLines().filter(QStringLiteral("views: refused to load"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
}
