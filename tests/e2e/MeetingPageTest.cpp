// A meeting's page in the running program: it is headed by the recording's
// title on one line, cut with an ellipsis where it is long, at 1366 x 768
// and at the main window's minimum size, in Korean and in English; and the
// page of a first meeting, opened before its notes existed, follows them as
// they arrive: Share's "Save as Markdown…" and "E-mail…" turn on without the
// page being opened again, while the notification and the summary e-mail
// carry the title the notes gave it, as other programs read them; its
// row's "Copy transcript" turns on as its transcript comes.
#include "Clipboard.h"
#include "Harness.h"
#include "Speech.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include "FakeNotificationServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <X11/keysym.h>

#include <algorithm>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kEnglishTitle = QString("Quarterly planning ").repeated(16).left(300);
const QString kKoreanTitle = QString::fromUtf8("분기계획회의").repeated(20);
const QString kBrokenTitle = QStringLiteral("First line\n# Second line: not a heading\n---\nfoo: bar");
const QString kMarkupTitle = QStringLiteral("R&D <launch> review");

// A page's title as its heading shows it, and whether it is cut on every
// screen (no value: it depends on the page's width).
struct Heading {
    QString shown;
    std::optional<bool> cut;
};

class MeetingPage : public OvikE2eTest {
protected:
    // Four finished recordings, one of each title, an hour apart.
    void seedTitles()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        const QDateTime first = QDateTime::currentDateTime().addDays(-1);
        const QStringList titles{kEnglishTitle, kKoreanTitle, kBrokenTitle, kMarkupTitle};
        for (qsizetype i = 0; i < titles.size(); ++i) {
            auto* session = new RecordingSession(titles[i], SessionSource::macMeeting,
                                                 QStringLiteral("5E1D0000-0000-4000-8000-00000000000%1").arg(i),
                                                 first.addSecs(3600 * i));
            session->setState(SessionState::ready);
            session->setDuration(600);
            context->insert(session);
        }
        context->save();
    }

    // Each recording's page, reached with Down from the library's list, is
    // headed by its title on one line inside the page: cut with an
    // ellipsis where it is longer than the page is wide, whole otherwise.
    void headedByTitle(const QSize& screen, const QString& sizeName, bool framed)
    {
        ASSERT_TRUE(withScreen(screen));
        if (framed) {
            ASSERT_TRUE(withFramedWindows());
        }
        seedTitles();
        const QHash<QString, Heading> headings{
            {kEnglishTitle, {kEnglishTitle, true}},
            {kKoreanTitle, {kKoreanTitle, true}},
            {kBrokenTitle, {QStringLiteral("First line # Second line: not a heading --- foo: bar"), std::nullopt}},
            {kMarkupTitle, {kMarkupTitle, false}},
        };
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            setLanguage(language);
            ASSERT_TRUE(start());
            ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
            ASSERT_EQ(handOver({}).exitCode, 0);
            ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
            QSet<QString> seen;
            ASSERT_TRUE(tabIntoTheRecordingsList());
            for (int row = 0; row < headings.size(); ++row) {
                display().tap(XK_Down);
                std::optional<test::ProbeItem> title;
                std::optional<test::ProbeItem> page;
                test::ScreenProbe shown;
                ASSERT_TRUE(waitForScreen(
                    [&](const test::ScreenProbe& probe) {
                        shown = probe;
                        title = probe.item("pageTitle");
                        page = probe.item("sessionDetailView");
                        if (!title || !page)
                            return false;
                        for (const Heading& h : headings)
                            if (h.shown == title->text && !seen.contains(h.shown))
                                return true;
                        return false;
                    },
                    QStringLiteral("the page of list row %1").arg(row + 1)));
                seen.insert(title->text);
                const auto heading = std::find_if(headings.cbegin(), headings.cend(),
                                                  [&](const Heading& h) { return h.shown == title->text; });
                SCOPED_TRACE(title->text.left(40).toStdString());
                const test::ProbeWindow* window = shown.windowOf(*title);
                ASSERT_TRUE(window);
                EXPECT_TRUE(shown.insideWindow(*title));
                EXPECT_FALSE(test::liesOutside(*title, *window));
                EXPECT_FALSE(test::textCut(*title, *window)) << "the title is cut without an ellipsis";
                EXPECT_EQ(title->elide, "right");
                if (heading->cut) {
                    EXPECT_EQ(title->truncated, *heading->cut);
                }
                // One line, inside the page beside the list.
                EXPECT_LT(title->rect.height(), 2.0 * title->fontPx);
                EXPECT_GE(title->screenRect.left() + 1, page->screenRect.left());
                EXPECT_LE(title->screenRect.right(), page->screenRect.right() + 1);
                if (const std::optional<XDisplay::Window> main = mainWindow())
                    keepScreenshot(display().grab(*main),
                                   QStringLiteral("%1-%2-title-%3").arg(sizeName, lang).arg(row + 1));
            }
            EXPECT_EQ(seen.size(), headings.size());
            ASSERT_TRUE(stop());
        }
    }

    std::optional<XDisplay::Window> mainWindow()
    {
        for (const XDisplay::Window& window : display().windowsOf(pid()))
            if (window.title == QLatin1String("OVIK"))
                return window;
        return std::nullopt;
    }
};

// ---- the notes arriving on an open page ------------------------------------

const QByteArray kTranscript = R"({"language":"ko","segments":[
    {"text":"금요일에 출시해요.","start":0,"end":2,"speaker":"A"}]})";
const QString kComposioSendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");

bool isTranscription(const test::HttpRequest& request)
{
    return request.path == QLatin1String("/v1/audio/transcriptions");
}

// The notes OpenAI writes (its key is the only one), titled `title`, with
// one action item for `assignee`.
QByteArray notesTitled(const QString& title, const QString& assignee = QStringLiteral("Ana"))
{
    const QJsonObject notes{{"title", title},
                            {"tldr", QString::fromUtf8("금요일에 출시해요.")},
                            {"sections", QJsonArray{}},
                            {"decisions", QJsonArray{}},
                            {"actionItems", QJsonArray{QJsonObject{{"text", "Send the plan"}, {"assigneeName", assignee}}}},
                            {"openQuestions", QJsonArray{}},
                            {"enhancedNotesMarkdown", QJsonValue::Null}};
    const QJsonObject reply{
        {"output_text", QString::fromUtf8(QJsonDocument(notes).toJson(QJsonDocument::Compact))}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class MeetingPageNotes : public MeetingPage {
protected:
    void SetUp() override
    {
        MeetingPage::SetUp();
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
            GTEST_SKIP() << "PulseAudio test service not running";
    }

    // From the library of the running program, a recording started and
    // stopped by links, with `words` said into the microphone.
    ::testing::AssertionResult recordFromTheLibrary(const QString& words)
    {
        if (waitForWindow("^OVIK$").isNull())
            return ::testing::AssertionFailure() << "no home window";
        if (const ::testing::AssertionResult opened = openHomeSection(QStringLiteral("library")); !opened)
            return opened;
        if (handOver({"ovik://record"}).exitCode != 0)
            return ::testing::AssertionFailure() << "ovik://record was refused";
        if (const ::testing::AssertionResult started = waitForTrace("^record started, channels: ", 60000); !started)
            return started;
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        if (!test::makeSpeechWav(words, speech) || !test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")))
            return ::testing::AssertionFailure() << "the speech was not played into the microphone";
        if (handOver({"ovik://stop"}).exitCode != 0)
            return ::testing::AssertionFailure() << "ovik://stop was refused";
        return ::testing::AssertionSuccess();
    }

    // A first meeting in Korean with the cloud engine and an OpenAI key,
    // whose transcription is held back while its page is open: Share's
    // save and e-mail wait for content, then follow the notes (titled
    // `title`) as they arrive. The notification server reads markup or
    // not; the summary e-mail goes through Gmail.
    void notesArriveOnTheOpenPage(const QString& title, bool markup, const QString& body, const QString& subject)
    {
        setLanguage(OvikLanguageChoice::english);
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setString("transcribeLocale", "ko-KR");
        settings().setBool("autoObsidianExport", false);
        settings().setString("summaryEmailRecipient", "lee@example.com");
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-meeting-page")));
        test::FakeHttpServer& openAI = fakeService("openAIHost");
        const QByteArray notes = notesTitled(title);
        openAI.setFallback([notes](const test::HttpRequest& request) {
            if (!isTranscription(request))
                return test::HttpReply::json(notes);
            test::HttpReply held = test::HttpReply::json(kTranscript);
            held.held = true;
            return held;
        });
        test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
        composio.on("POST", kComposioSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
        writeHomeFile(".ovik/connections.json",
                      R"({"userId":"e2e-user","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_e2e"}})");

        ASSERT_TRUE(start());
        test::FakeNotificationServer* notifications = notificationServer();
        ASSERT_TRUE(notifications);
        if (markup)
            notifications->setCapabilities({"body", "body-markup", "actions"});
        ASSERT_TRUE(recordFromTheLibrary(QStringLiteral("let us ship the release on friday")));

        // The saved recording's page opens while its transcription is held.
        ASSERT_TRUE(waitForTrace("^library: page ", 90000)) << "the saved recording's page did not open";
        ASSERT_TRUE(waitFor([&] { return openAI.heldCount() > 0; }, 180000)) << "no transcription was asked for";
        const QString opened = traceLines().filter(QRegularExpression("^library: page ")).last();

        // Nothing to share yet: Save and E-mail wait.
        ASSERT_TRUE(clickItemNamed("shareChip", "OVIK"));
        std::optional<test::ProbeItem> save = waitForItem("shareSave");
        std::optional<test::ProbeItem> email = waitForItem("shareEmail");
        ASSERT_TRUE(save && email) << probe().describe().toStdString();
        EXPECT_FALSE(save->enabled);
        EXPECT_FALSE(email->enabled);
        keepScreenshot(waitForWindow("^OVIK$"), "share-before-notes");
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("shareSave"));

        // The transcript comes, then the notes: the page takes their title.
        EXPECT_EQ(openAI.releaseHeld(), 1);
        ASSERT_TRUE(waitForText("pageTitle", title.left(10), 180000, "OVIK"))
            << "the notes did not reach the open page:\n" << probe().describe().toStdString();
        ASSERT_TRUE(clickItemNamed("shareChip", "OVIK"));
        ASSERT_TRUE(waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                save = seen.item("shareSave");
                email = seen.item("shareEmail");
                return save && email && save->enabled && email->enabled;
            },
            kWaitTimeoutMs))
            << "Share's Save and E-mail stayed off with the notes on the page:\n" << probe().describe().toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), "share-after-notes");
        ASSERT_TRUE(clickItemNamed("shareEmail"));
        EXPECT_TRUE(waitForText("actionProblemText", "No mail program is set up."))
            << "E-mail… did nothing:\n" << probe().describe().toStdString();
        // All on the page opened at the stop: it was never opened again.
        EXPECT_EQ(traceLines().filter(QRegularExpression("^library: page ")).size(), 1) << opened.toStdString();

        // The desktop was told, and the summary went out, with the title.
        ASSERT_TRUE(notifications->waitForNotifications(1, kWaitTimeoutMs));
        const test::FakeNotificationServer::Notification shown = notifications->received().last();
        EXPECT_EQ(shown.body, body);
        EXPECT_EQ(shown.appIcon, "ovik");
        ASSERT_TRUE(waitFor([&] { return composio.requestCount() > 0; }, kWaitTimeoutMs));
        const QString sent = QJsonDocument::fromJson(composio.lastRequest().body)
                                 .object()["arguments"].toObject()["subject"].toString();
        EXPECT_EQ(sent, subject);
        EXPECT_TRUE(stop());
    }
};

} // namespace

TEST_F(MeetingPage, TheTitleHeadsThePageOnOneLineOnA1366x768Screen) { headedByTitle(QSize(1366, 768), "1366x768", true); }
TEST_F(MeetingPage, TheTitleHeadsThePageOnOneLineAtTheMinimumSize) { headedByTitle(QSize(1142, 640), "minimum", false); }

// Notes whose title and action item's assignee name pictures on a local
// server: the notch's celebration, the page's title, the assignee's group
// and the library's row show them exactly as they came, drawn as plain
// text, and nothing is fetched.
TEST_F(MeetingPageNotes, ATitleAndAnAssigneeFromTheNotesShowAsThemselvesAndFetchNothing)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& pictures = pictureServer();
    const auto picture = [&](const char* name) {
        return QStringLiteral("<img src=\"%1/%2.png\">").arg(pictures.baseUrl(), QString::fromLatin1(name));
    };
    const QString title = QStringLiteral("Budget %1 review").arg(picture("title"));
    const QString assignee = QStringLiteral("Ana %1").arg(picture("assignee"));
    withNotch();
    settings().setString("transcriptionEngine", "cloudDiarized");
    settings().setString("transcribeLocale", "ko-KR");
    settings().setBool("autoObsidianExport", false);
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-meeting-page")));
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    const QByteArray notes = notesTitled(title, assignee);
    openAI.setFallback([notes](const test::HttpRequest& request) {
        return test::HttpReply::json(isTranscription(request) ? kTranscript : notes);
    });

    ASSERT_TRUE(start());
    ASSERT_TRUE(recordFromTheLibrary(QStringLiteral("let us look at the budget")));

    // The notch celebrates the notes by their title.
    const QString ready = QString::fromUtf8("Notes ready — ") + title;
    const std::optional<test::ProbeItem> celebration = waitForText("celebrateText", ready, 180000, "OVIK Notch");
    ASSERT_TRUE(celebration) << "no celebration of the notes:\n" << probe().describe().toStdString();
    EXPECT_EQ(celebration->text, QString::fromUtf8("Done — ") + ready);
    EXPECT_EQ(celebration->format, "plain");
    // The saved recording's page takes the notes' title and action item.
    const std::optional<test::ProbeItem> heading = waitForText("pageTitle", title, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(heading) << "the notes did not reach the page:\n" << probe().describe().toStdString();
    EXPECT_EQ(heading->text, title);
    EXPECT_EQ(heading->format, "plain");
    const std::optional<test::ProbeItem> group = waitForText("groupName", assignee, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(group) << probe().describe().toStdString();
    EXPECT_EQ(group->text, assignee);
    EXPECT_EQ(group->format, "plain");
    const std::optional<test::ProbeItem> row = waitForText("rowTitle", title, kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(row) << probe().describe().toStdString();
    EXPECT_EQ(row->text, title);
    EXPECT_EQ(row->format, "plain");
    keepScreenshot(waitForWindow("^OVIK$"), "notes-with-pictures");
    ASSERT_TRUE(stop());
    QStringList fetched;
    for (const test::HttpRequest& request : pictures.requests())
        fetched << QString::fromLatin1(request.method + ' ' + request.target);
    EXPECT_TRUE(fetched.isEmpty()) << fetched.join('\n').toStdString();
}

TEST_F(MeetingPageNotes, ShareFollowsNotesThatArriveOnTheOpenPageForAServerReadingMarkup) { notesArriveOnTheOpenPage(kMarkupTitle, true, QStringLiteral("R&amp;D &lt;launch&gt; review — summary + 1 action"), QStringLiteral("📝 R&D <launch> review")); }
TEST_F(MeetingPageNotes, ShareFollowsNotesThatArriveOnTheOpenPageForAPlainTextServer) { notesArriveOnTheOpenPage(kBrokenTitle, false, QStringLiteral("First line # Second line: not a heading --- foo: bar — summary + 1 action"), QStringLiteral("📝 First line # Second line: not a heading --- foo: bar")); }

// A first meeting whose transcription is held back while the library shows
// its row: the row's menu offers "Copy transcript" once the transcript has
// come, as the page's chip does, and copies it as it was said.
TEST_F(MeetingPageNotes, TheRowsCopyTranscriptTurnsOnAsTheTranscriptComes)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcriptionEngine", "cloudDiarized");
    settings().setString("transcribeLocale", "ko-KR");
    settings().setBool("autoObsidianExport", false);
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-meeting-page")));
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    const QByteArray notes = notesTitled(kMarkupTitle);
    openAI.setFallback([notes](const test::HttpRequest& request) {
        if (!isTranscription(request))
            return test::HttpReply::json(notes);
        test::HttpReply held = test::HttpReply::json(kTranscript);
        held.held = true;
        return held;
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(recordFromTheLibrary(QStringLiteral("let us ship the release on friday")));
    ASSERT_TRUE(waitForTrace("^library: page ", 90000)) << "the saved recording's page did not open";
    ASSERT_TRUE(waitFor([&] { return openAI.heldCount() > 0; }, 180000)) << "no transcription was asked for";


    // The recording's row selected, its menu opened with the Menu key; its
    // "Copy transcript" item.
    const auto copyTranscriptItem = [this]() -> std::optional<test::ProbeItem> {
        // The row, once it stands still.
        std::optional<test::ProbeItem> row;
        waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> before = row;
                const QList<test::ProbeItem> rows = seen.itemsNamed("sessionRow");
                row = rows.size() == 1 && seen.insideWindow(rows.first()) ? std::optional(rows.first()) : std::nullopt;
                return row && before && before->screenRect == row->screenRect;
            },
            "the recording's row");
        if (!row)
            return std::nullopt;
        clickItem(*row);
        if (!waitForScreen(
                [](const test::ScreenProbe& seen) {
                    const std::optional<test::ProbeItem> r = seen.item("sessionRow");
                    return r && seen.itemInside(*r, "selectedRowMark");
                },
                "the row selected"))
            return std::nullopt;
        // The click leaves the keyboard where it was: the menu key reaches
        // the row once Tab has put the keyboard in the list.
        if (!tabIntoTheRecordingsList())
            return std::nullopt;
        display().tap(XK_Menu);
        return waitForItem("copyTranscriptItem");
    };

    // No transcript yet: nothing to copy.
    std::optional<test::ProbeItem> item = copyTranscriptItem();
    ASSERT_TRUE(item) << probe().describe().toStdString();
    EXPECT_EQ(item->text, "Copy transcript");
    EXPECT_FALSE(item->enabled);
    display().tap(XK_Escape);
    ASSERT_TRUE(waitForItemGone("rowMenu"));

    // The transcript comes (and the notes after it): the page's chip is on,
    // and so is the row's item.
    EXPECT_EQ(openAI.releaseHeld(), 1);
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> chip = seen.item("copyTranscriptChip");
            return chip && chip->enabled;
        },
        "the page's Copy transcript on", 180000));
    item = copyTranscriptItem();
    ASSERT_TRUE(item) << probe().describe().toStdString();
    EXPECT_TRUE(item->enabled) << "the row's Copy transcript stayed off with the transcript on the page";
    ASSERT_TRUE(clickWhenStill("copyTranscriptItem"));
    std::optional<QString> copied;
    EXPECT_TRUE(waitFor(
        [&] {
            copied = clipboardText();
            return copied && copied->startsWith("# ") && copied->endsWith(QString::fromUtf8("**: 금요일에 출시해요."));
        },
        kWaitTimeoutMs))
        << copied.value_or("(nothing)").toStdString();
    EXPECT_FALSE(copied.value_or(QString()).contains('\\')) << copied.value_or(QString()).toStdString();
    EXPECT_TRUE(stop());
}
