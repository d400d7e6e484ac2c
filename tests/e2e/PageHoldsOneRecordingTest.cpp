// The meeting page in the running program shows one recording at a time and
// keeps nothing of the one shown before: its player plays the recording's
// own file (heard at the sound server's sink) with its own length and
// position, and the results of "Send now" and "Pull attendees" stay with the
// recording they were asked for — answers that come after the user moved on
// show on no other page. The minutes e-mail sheet says what its send did and
// sends one e-mail per address; the texts of a recording too short to
// transcribe, and of one whose pass made no summary, say what happened, on
// the page and in its chat alike.
#include "Harness.h"
#include "Speech.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "MonitorListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kLoudFolder = QStringLiteral("A1F0C3D2-5B6E-4C7F-8091-A2B3C4D5E6F7");
const QString kQuietFolder = QStringLiteral("B2E1D4C3-6C7F-4D80-9102-B3C4D5E6F7A8");
const QString kLoudTitle = QStringLiteral("Launch review");
const QString kQuietTitle = QStringLiteral("Quiet standup");
const QString kSendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
const QString kCalendarPath = QStringLiteral("/api/v3/tools/execute/GOOGLECALENDAR_EVENTS_LIST");

// `seconds` of a loud tone, as a mono WAV file.
bool writeTone(const QString& path, int seconds)
{
    return QProcess::execute(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                              QStringLiteral("1"), path, QStringLiteral("synth"), QString::number(seconds),
                              QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                              QStringLiteral("0.5")})
        == 0;
}

// One finished recording with a transcript, notes with a summary and one
// channel file at `audio` (below its folder).
RecordingSession* addMeeting(ModelContext* context, const QString& title, const QString& folder,
                             const QDateTime& created, double seconds, const QString& speaker)
{
    auto* session = new RecordingSession(title, SessionSource::macMeeting, folder, created);
    session->setState(SessionState::ready);
    session->setDuration(seconds);
    session->setTranscriptSource(QStringLiteral("localFree:en-US"));
    context->insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("Let's start with the numbers."), 0.5, 2,
                                                CaptureChannel::systemAudio, speaker, true));
    auto* note = new SessionNote(QString());
    note->setSummaryMarkdown(QStringLiteral("The ") + title + QStringLiteral(" went through the plan."));
    session->setNote(note);
    session->appendToAudioAssets(
        new AudioAsset(CaptureChannel::microphone, folder + QStringLiteral("/microphone.wav"), seconds));
    return session;
}

class PageHoldsOneRecording : public OvikE2eTest {
protected:
    // When the first meeting began: two hours ago, to the minute.
    QDateTime loudStart() const
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC).addSecs(-2 * 3600);
    }

    // Two meetings in the store before the start: "Launch review" with five
    // seconds of a loud tone, listed first, and "Quiet standup" with nine
    // seconds of silence.
    ::testing::AssertionResult seedTwoMeetings()
    {
        const QString loud = sessionsDirectory() + QLatin1Char('/') + kLoudFolder;
        const QString quiet = sessionsDirectory() + QLatin1Char('/') + kQuietFolder;
        if (!QDir().mkpath(loud) || !QDir().mkpath(quiet))
            return ::testing::AssertionFailure() << "no recording folders";
        if (!writeTone(loud + QStringLiteral("/microphone.wav"), 5))
            return ::testing::AssertionFailure() << "sox made no tone";
        if (!test::makeSilenceWav(quiet + QStringLiteral("/microphone.wav"), 9))
            return ::testing::AssertionFailure() << "no silent file";
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        // Recent, so that the storage janitor keeps their audio.
        addMeeting(context, kLoudTitle, kLoudFolder, loudStart(), 5, QStringLiteral("Ana"));
        addMeeting(context, kQuietTitle, kQuietFolder, loudStart().addSecs(-26 * 3600), 9, QStringLiteral("Ben"));
        context->save();
        return ::testing::AssertionSuccess();
    }

    // Gmail and Google Calendar linked in the connector service (a fake one).
    test::FakeHttpServer& linkComposio()
    {
        test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
        writeHomeFile(".ovik/connections.json",
                      R"({"userId":"e2e-user","composioApiKey":"ck_e2e",)"
                      R"("connectedAccounts":{"GMAIL":"ca_mail","GOOGLECALENDAR":"ca_cal"}})");
        return composio;
    }

    // The library, with the first row's page open.
    ::testing::AssertionResult openFirstMeeting()
    {
        if (waitForWindow("^OVIK$").isNull())
            return ::testing::AssertionFailure() << "no main window";
        if (handOver({}).exitCode != 0)
            return ::testing::AssertionFailure() << "the window was not brought forward";
        if (const ::testing::AssertionResult opened = openHomeSection(QStringLiteral("library")); !opened)
            return opened;
        if (const ::testing::AssertionResult tabbed = tabIntoTheRecordingsList(); !tabbed)
            return tabbed;
        display().tap(XK_Down);
        return onThePageOf(kLoudTitle);
    }

    ::testing::AssertionResult onThePageOf(const QString& title)
    {
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> heading = seen.item("pageTitle");
                return heading && heading->text == title;
            },
            "the page of " + title);
    }

    // Clicks the list's row of `title` once it stands still; its page opens.
    ::testing::AssertionResult selectRow(const QString& title)
    {
        if (auto clicked = clickRowOf(title); !clicked)
            return clicked;
        return onThePageOf(title);
    }

    // The text the named chip shows now; empty when it is not on screen.
    static QString chipTitle(const test::ScreenProbe& seen, const QString& chip)
    {
        const std::optional<test::ProbeItem> item = seen.item(chip);
        if (!item)
            return {};
        const std::optional<test::ProbeItem> title = seen.itemInside(*item, "chipTitle");
        return title ? title->text : QString();
    }

    // The page shows nothing of a send or a lookup: the chip offers "Send
    // now", the calendar button its label, and no line says how either went.
    ::testing::AssertionResult showsNoResults(const QString& title)
    {
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> heading = seen.item("pageTitle");
                const std::optional<test::ProbeItem> pull = seen.item("pullAttendeesButton");
                return heading && heading->text == title && chipTitle(seen, "quickSendChip") == "Send now"
                       && pull && pull->enabled && pull->text == "Pull attendees from your calendar"
                       && !seen.item("actionProblemText") && !seen.item("calendarError")
                       && !seen.item("suggestionSection") && !seen.item("fetchSpinner");
            },
            title + " without another recording's results");
    }

    // The requests of `server` to `path`.
    static int requestsTo(const test::FakeHttpServer& server, const QString& path)
    {
        int count = 0;
        for (const test::HttpRequest& request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // The recordings whose minutes the program marked as mailed (read from
    // its settings file, as it writes them at once).
    QStringList mailed() const
    {
        const std::optional<QVariant> marks = settings().object(QStringLiteral("summaryEmailedSessionUIDs"));
        return marks ? marks->toStringList() : QStringList();
    }

    static QString text(const test::ScreenProbe& seen, const QString& name)
    {
        const std::optional<test::ProbeItem> item = seen.item(name);
        return item ? item->text : QString();
    }
};

} // namespace

// A new user (no Gmail, no calendar linked) plays the first meeting, presses
// "Send now" and "Pull attendees" on it, then opens the second: it shows its
// own length from the first frame and the position at 0:00, A's sound stops,
// its own file plays (silence at the sink while its position moves), and no
// "Failed", "No Gmail connector" or calendar line shows on it. Back on the
// first, its player and its calendar lookup start afresh, while its chip
// still says how its send went.
TEST_F(PageHoldsOneRecording, TheSecondRecordingShowsAndPlaysOnlyItsOwn)
{
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(seedTwoMeetings());
    test::MonitorListener sink;
    ASSERT_TRUE(sink.isRunning()) << "no PulseAudio to listen to";
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());
    EXPECT_TRUE(waitForText("totalTime", "0:05"));
    ASSERT_TRUE(sink.waitForSilence(0.5, 0.005, 20000)) << "the sink is not quiet before play";

    // The first meeting plays: its tone reaches the sink and its position moves.
    ASSERT_TRUE(clickItemNamed("playButton", "OVIK"));
    ASSERT_TRUE(sink.waitForSound(0.5, 0.02, 20000)) << "the first meeting's tone was not heard";
    EXPECT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return text(seen, "currentTime") != "0:00"; },
                              "the first meeting's position moving"));

    // Its results: no Gmail connector, no calendar.
    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));
    ASSERT_TRUE(waitForText("actionProblemText", "No Gmail connector"));
    EXPECT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return chipTitle(seen, "quickSendChip") == "Failed"; },
                              "Send now showing Failed"));
    ASSERT_TRUE(clickItemNamed("pullAttendeesButton", "OVIK"));
    ASSERT_TRUE(waitForText("calendarError", "Pulling attendees from your calendar needs a Composio key"));
    keepScreenshot(waitForWindow("^OVIK$"), "first-meeting-played-sent-pulled");

    // The second meeting: its own length, at its start, and nothing of the first.
    ASSERT_TRUE(selectRow(kQuietTitle));
    const test::ScreenProbe opened = probe();
    EXPECT_EQ(text(opened, "totalTime").toStdString(), "0:09") << "the first look at the second page";
    EXPECT_EQ(text(opened, "currentTime").toStdString(), "0:00");
    EXPECT_TRUE(showsNoResults(kQuietTitle));
    EXPECT_TRUE(sink.waitForSilence(0.5, 0.005, 10000)) << "the first meeting's tone goes on under the second page";
    keepScreenshot(waitForWindow("^OVIK$"), "second-meeting-opened");

    // Its play plays its own silent file: the position moves, the sink stays quiet.
    ASSERT_TRUE(clickItemNamed("playButton", "OVIK"));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const QString at = text(seen, "currentTime");
            return at == "0:02" || at == "0:03" || at == "0:04";
        },
        "the second meeting's position moving"));
    EXPECT_LT(sink.recentPeak(1.5), 0.005) << "the second page played sound: the first meeting's";
    EXPECT_EQ(text(probe(), "totalTime").toStdString(), "0:09");

    // Back on the first: afresh as well, but for the answer of its own send.
    ASSERT_TRUE(selectRow(kLoudTitle));
    EXPECT_EQ(text(probe(), "currentTime").toStdString(), "0:00");
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> pull = seen.item("pullAttendeesButton");
            return chipTitle(seen, "quickSendChip") == "Failed"
                   && text(seen, "actionProblemText").startsWith("No Gmail connector") && pull && pull->enabled
                   && pull->text == "Pull attendees from your calendar" && !seen.item("calendarError");
        },
        "the first meeting with its send's answer and no calendar line"));
    EXPECT_TRUE(waitForText("totalTime", "0:05"));
    EXPECT_TRUE(sink.waitForSilence(0.5, 0.005, 10000)) << "the second meeting's player went on";
    EXPECT_TRUE(stop());
}

// Answers that come after the user moved on: a quick send and a calendar
// lookup of the first meeting, held at the connector service until the
// second meeting's page is open, show nothing there; back on the first
// meeting while its send is under way, the chip says so and takes no second
// press, and exactly one e-mail went out.
TEST_F(PageHoldsOneRecording, LateAnswersLandOnTheirOwnRecordingOrNowhere)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("summaryEmailRecipient", "lee@example.com");
    ASSERT_TRUE(seedTwoMeetings());
    test::FakeHttpServer& composio = linkComposio();
    test::HttpReply sent = test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})");
    sent.held = true;
    composio.on("POST", kSendPath, sent);
    // An event over the first meeting, with one attendee.
    const QJsonObject event{
        {"id", "e1"},
        {"summary", "Launch review call"},
        {"start", QJsonObject{{"dateTime", loudStart().addSecs(-300).toString(Qt::ISODate)}}},
        {"end", QJsonObject{{"dateTime", loudStart().addSecs(1800).toString(Qt::ISODate)}}},
        {"attendees", QJsonArray{QJsonObject{{"email", "ana@example.com"}, {"displayName", "Ana"}}}}};
    test::HttpReply events = test::HttpReply::json(
        QJsonDocument(QJsonObject{{"successful", true}, {"data", QJsonObject{{"items", QJsonArray{event}}}}})
            .toJson(QJsonDocument::Compact));
    events.held = true;
    composio.on("POST", kCalendarPath, events);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());

    // The lookup first, then the send: both wait at the service.
    ASSERT_TRUE(clickItemNamed("pullAttendeesButton", "OVIK"));
    ASSERT_TRUE(waitFor([&] { return requestsTo(composio, kCalendarPath) == 1; }, kWaitTimeoutMs));
    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));
    ASSERT_TRUE(waitFor([&] { return requestsTo(composio, kSendPath) == 1; }, kWaitTimeoutMs));
    EXPECT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return chipTitle(seen, "quickSendChip") == "Sending…"; },
                              "the chip sending"));

    // The second meeting knows nothing of them.
    ASSERT_TRUE(selectRow(kQuietTitle));
    EXPECT_TRUE(showsNoResults(kQuietTitle));

    // Back on the first, its send is still under way: one press, one e-mail.
    ASSERT_TRUE(selectRow(kLoudTitle));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> chip = seen.item("quickSendChip");
            return chip && !chip->enabled && chipTitle(seen, "quickSendChip") == "Sending…";
        },
        "the first meeting's chip still sending, and off"));
    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));

    // The answers come while the second meeting is shown: they show nowhere.
    ASSERT_TRUE(selectRow(kQuietTitle));
    EXPECT_EQ(composio.releaseHeld(), 2);
    ASSERT_TRUE(waitFor([&] { return mailed().contains(kLoudFolder); }, kWaitTimeoutMs))
        << "the program did not take the send's answer";
    EXPECT_TRUE(showsNoResults(kQuietTitle));
    keepScreenshot(waitForWindow("^OVIK$"), "second-meeting-after-late-answers");
    EXPECT_FALSE(mailed().contains(kQuietFolder));
    EXPECT_EQ(requestsTo(composio, kSendPath), 1) << "a second e-mail went out";
    EXPECT_EQ(requestsTo(composio, kCalendarPath), 1);
    EXPECT_TRUE(stop());
}

// "Send now" on the first meeting with Gmail linked nowhere at the
// connector service (found as the mail goes out), the second meeting opened
// at once: the answer comes while the second is shown and shows nothing
// there; back on the first, its chip says "Failed" and the line under it
// that no Gmail is connected, until the next press. No e-mail went out.
TEST_F(PageHoldsOneRecording, ASendNowThatFailsWhileAnotherRecordingIsShownIsToldBackOnItsOwn)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("summaryEmailRecipient", "lee@example.com");
    ASSERT_TRUE(seedTwoMeetings());
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    writeHomeFile(".ovik/connections.json", R"({"userId":"e2e-user","composioApiKey":"ck_e2e"})");
    settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
    test::HttpReply none = test::HttpReply::json(R"({"items":[]})");
    none.held = true;
    composio.on("GET", QStringLiteral("/api/v3/connected_accounts"), none);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());

    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));
    ASSERT_TRUE(waitFor([&] { return composio.heldCount() == 1; }, kWaitTimeoutMs))
        << "the Gmail account was not looked up";
    ASSERT_TRUE(selectRow(kQuietTitle));
    EXPECT_EQ(composio.releaseHeld(), 1);
    ASSERT_TRUE(waitForTrace(QStringLiteral("^library: quick send of ") + kLoudFolder + QStringLiteral(" failed$")));
    EXPECT_TRUE(showsNoResults(kQuietTitle));

    ASSERT_TRUE(selectRow(kLoudTitle));
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return chipTitle(seen, "quickSendChip") == "Failed"
                   && text(seen, "actionProblemText")
                          == "No Gmail connector — connect Gmail in Settings › Connectors.";
        },
        "the first meeting's chip saying Failed, and why"))
        << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "send-now-failed-while-away");
    EXPECT_EQ(requestsTo(composio, kSendPath), 0) << "an e-mail went out without a Gmail account";
    EXPECT_FALSE(mailed().contains(kLoudFolder));
    EXPECT_TRUE(stop());
}

// The minutes e-mail sheet of a meeting whose "Send now" failed (no summary
// address is set): an address typed and Send pressed twice (and Return)
// while the send is under way send one e-mail; then the sheet says where it
// went, its Send says "Sent" and sends nothing more, and the page no longer
// says "Failed".
TEST_F(PageHoldsOneRecording, TheMinutesSheetSaysWhatItSentAndSendsOnce)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(seedTwoMeetings());
    test::FakeHttpServer& composio = linkComposio();
    test::HttpReply sent = test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})");
    sent.held = true;
    composio.on("POST", kSendPath, sent);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());
    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));
    ASSERT_TRUE(waitForText("actionProblemText", "No summary recipient set"));

    ASSERT_TRUE(clickItemNamed("sendToChip", "OVIK"));
    ASSERT_TRUE(expectOnScreen({"emailMinutesSheet", "noParticipants", "extraEmails", "sendButton"}));
    ASSERT_TRUE(clickItemNamed("extraEmails"));
    display().typeText("ana@example.com");
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> send = seen.item("sendButton");
            return send && send->enabled;
        },
        "Send on with an address typed"));
    ASSERT_TRUE(clickItemNamed("sendButton"));
    ASSERT_TRUE(waitFor([&] { return requestsTo(composio, kSendPath) == 1; }, kWaitTimeoutMs));
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> send = seen.item("sendButton");
            return send && !send->enabled;
        },
        "Send off while it sends"));
    ASSERT_TRUE(clickItemNamed("sendButton"));
    ASSERT_TRUE(clickItemNamed("extraEmails"));
    display().tap(XK_Return);

    EXPECT_EQ(composio.releaseHeld(), 1);
    const std::optional<test::ProbeItem> told = waitForText("resultSummary", "Sent to ana@example.com.");
    EXPECT_TRUE(told) << probe().describe().toStdString();
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> send = seen.item("sendButton");
            return send && !send->enabled && send->text == "Sent" && !seen.item("actionProblemText")
                   && chipTitle(seen, "quickSendChip") == "Send now";
        },
        "Send saying Sent, and the page no longer saying Failed"));
    keepScreenshot(waitForWindow("^OVIK$"), "minutes-sheet-sent");
    ASSERT_TRUE(clickItemNamed("sendButton"));
    ASSERT_TRUE(clickItemNamed("extraEmails"));
    display().tap(XK_Return);
    ASSERT_TRUE(waitFor([&] { return mailed().contains(kLoudFolder); }, kWaitTimeoutMs));
    EXPECT_EQ(requestsTo(composio, kSendPath), 1) << "one press, one e-mail";
    const QJsonObject arguments =
        QJsonDocument::fromJson(composio.lastRequest().body).object()["arguments"].toObject();
    EXPECT_EQ(arguments["recipient_email"].toString(), "ana@example.com");
    ASSERT_TRUE(clickItemNamed("closeButton"));
    EXPECT_TRUE(waitForItemGone("emailMinutesSheet"));
    EXPECT_TRUE(stop());
}

namespace {

// A way the connector service can refuse the mail, and what the sheet's
// line of the address then says of it (empty: any reason).
struct Refusal {
    const char* what;
    test::HttpReply reply;
    const char* told;
};

test::HttpReply cutOff()
{
    test::HttpReply reply;
    reply.drop = true;
    return reply;
}

} // namespace

// Minutes the connector service refuses are not marked as mailed. The
// sheet of a meeting whose "Send now" failed (no summary address) sends to
// a typed address while the service answers with a tool error, then an
// HTTP error, then a connection closed without an answer: each time the
// sheet says it wasn't sent and why, the page keeps its "Failed" line and
// the settings hold no mark of the meeting. Once the service takes the
// mail, the same Send sends it: the sheet says where it went, the page's
// line goes, the meeting is marked, and exactly one e-mail more reached the
// service.
TEST_F(PageHoldsOneRecording, MinutesTheServiceRefusesAreNotMarkedAsMailed)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(seedTwoMeetings());
    test::FakeHttpServer& composio = linkComposio();
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());
    ASSERT_TRUE(clickItemNamed("quickSendChip", "OVIK"));
    ASSERT_TRUE(waitForText("actionProblemText", "No summary recipient set"));
    ASSERT_TRUE(clickItemNamed("sendToChip", "OVIK"));
    ASSERT_TRUE(expectOnScreen({"emailMinutesSheet", "extraEmails", "sendButton"}));
    ASSERT_TRUE(clickItemNamed("extraEmails"));
    display().typeText("ana@example.com");

    const Refusal refusals[] = {
        {"a tool error", test::HttpReply::json(R"({"successful":false,"error":"Recipient address rejected"})"),
         "Recipient address rejected"},
        {"an HTTP error", test::HttpReply::json(R"({"error":"unavailable"})", 503), "HTTP 503"},
        {"a connection cut", cutOff(), ""},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        composio.on("POST", kSendPath, refusal.reply);
        const int before = requestsTo(composio, kSendPath);
        ASSERT_TRUE(waitForScreen(
            [](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> send = seen.item("sendButton");
                return send && send->enabled && send->text == "Send";
            },
            "Send on, offering to send"));
        ASSERT_TRUE(clickItemNamed("sendButton"));
        ASSERT_TRUE(waitFor([&] { return requestsTo(composio, kSendPath) > before; }, kWaitTimeoutMs))
            << "the mail did not reach the service";
        const QString told = QString::fromUtf8(refusal.told);
        EXPECT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> summary = seen.item("resultSummary");
                const QList<test::ProbeItem> lines = seen.itemsNamed("resultLine");
                return summary && summary->text == "It wasn't sent — see why below." && lines.size() == 1
                       && seen.itemInside(lines.first(), QString(), "ana@example.com")
                       && (told.isEmpty() || seen.itemInside(lines.first(), QString(), told))
                       && seen.item("actionProblemText");
            },
            "the sheet saying the mail wasn't sent, and why, and the page still saying Send now failed"));
        EXPECT_FALSE(mailed().contains(kLoudFolder)) << "marked as mailed after " << refusal.what;
    }
    keepScreenshot(waitForWindow("^OVIK$"), "minutes-sheet-refused");

    // The service takes it: one e-mail, and the meeting is marked.
    composio.on("POST", kSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
    const int before = requestsTo(composio, kSendPath);
    ASSERT_TRUE(clickItemNamed("sendButton"));
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const std::optional<test::ProbeItem> summary = seen.item("resultSummary");
            const std::optional<test::ProbeItem> send = seen.item("sendButton");
            return summary && summary->text == "Sent to ana@example.com." && send && send->text == "Sent"
                   && !seen.item("actionProblemText") && chipTitle(seen, "quickSendChip") == "Send now";
        },
        "the sheet saying where the mail went, and the page no longer saying Failed"));
    ASSERT_TRUE(waitFor([&] { return mailed().contains(kLoudFolder); }, kWaitTimeoutMs))
        << "the accepted mail left no mark";
    EXPECT_EQ(requestsTo(composio, kSendPath), before + 1) << "one accepted send, one e-mail";
    EXPECT_FALSE(mailed().contains(kQuietFolder));
    keepScreenshot(waitForWindow("^OVIK$"), "minutes-sheet-accepted");
    EXPECT_TRUE(stop());
}

namespace {

struct Said {
    OvikLanguageChoice language;
    const char* name;
    const char* page;
    const char* chat;
};

} // namespace

// A recording of a second or so, made with the links: its pass finds too
// little to transcribe, and the page says just that — right above the
// player, which plays the file — in either language, and so does its chat.
TEST_F(PageHoldsOneRecording, ARecordingOfASecondIsToldItIsTooShortToTranscribe)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    settings().setBool("includeSystemAudio", false);
    settings().setString("transcriptionEngine", "localFree");
    settings().setString("transcribeLocale", "en-US");
    const Said languages[] = {
        {OvikLanguageChoice::english, "en", "This recording is too short to transcribe.",
         "This recording is too short to transcribe, so there's no transcript or notes"},
        {OvikLanguageChoice::korean, "ko", "녹음이 너무 짧아서 전사할 수 없어요.",
         "녹음이 너무 짧아서 전사도 회의록도 없어요."},
    };
    QStringList before;
    for (const Said& said : languages) {
        SCOPED_TRACE(said.name);
        setLanguage(said.language);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);

        // The pass ends with what it found stored on the new recording.
        QString folder;
        QString stored;
        ASSERT_TRUE(waitFor(
            [&] {
                StoreFile store(storePath());
                const QString others = before.isEmpty() ? QStringLiteral("''") : "'" + before.join("','") + "'";
                const QList<QVariantList> rows = store.rows(
                    "SELECT directoryName, processingError FROM RecordingSession WHERE directoryName NOT IN (" + others
                    + ") AND processingError IS NOT NULL");
                if (rows.size() != 1)
                    return false;
                folder = rows[0][0].toString();
                stored = rows[0][1].toString();
                return true;
            },
            120000))
            << "the recording's pass stored no outcome";
        before << folder;
        const QString file = sessionsDirectory() + QLatin1Char('/') + folder + QStringLiteral("/microphone.m4a");
        ASSERT_LE(QFileInfo(file).size(), 4096) << "the recording came out too long for this case";
        EXPECT_EQ(stored.toStdString(), said.page);

        ASSERT_TRUE(waitForTrace("^library: page " + QRegularExpression::escape(folder) + "$", 60000));
        EXPECT_TRUE(waitForText("errorText", QString::fromUtf8(said.page), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        EXPECT_TRUE(expectOnScreen({"player", "playButton", "totalTime", "errorBanner"}, kWaitTimeoutMs, "OVIK"));
        EXPECT_FALSE(probe().item("noAudioNotice")) << "the bar says no audio was captured";
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("too-short-") + QString::fromLatin1(said.name));
        ASSERT_TRUE(openMeetingChatOnThePage(folder));
        EXPECT_TRUE(waitForText("emptyDescription", QString::fromUtf8(said.chat)))
            << probe().describe().toStdString();
        EXPECT_TRUE(stop());
    }
}

// A recording whose pass heard no speech keeps the transcript made while
// recording and gets no summary: its page says none was made, and its chat
// says the same instead of promising one.
TEST_F(PageHoldsOneRecording, TheChatOfARecordingWithNoSummaryMadeSaysNoneWasMade)
{
    const Said languages[] = {
        {OvikLanguageChoice::english, "en",
         "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
         "below. No summary was made.",
         "I know the whole transcript; no summary, decisions or action items were made for this meeting."},
        {OvikLanguageChoice::korean, "ko",
         "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 그대로 있고, "
         "요약은 만들지 않았어요.",
         "전사 전체를 알고 있어요. 이 회의의 요약·결정사항·액션아이템은 만들어지지 않았어요."},
    };
    const QString folder = QStringLiteral("C3F2E5D4-7D80-4E91-A213-C4D5E6F7A8B9");
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        auto* session = new RecordingSession(QStringLiteral("Hallway chat"), SessionSource::voiceMemo, folder,
                                             QDateTime::currentDateTime().addSecs(-600));
        session->setState(SessionState::ready);
        session->setDuration(40);
        session->setTranscriptSource(QStringLiteral("live:en-US"));
        context->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("so about the hallway"), 1, 3,
                                                    CaptureChannel::microphone, std::nullopt, false));
        context->save();
    }
    for (const Said& said : languages) {
        SCOPED_TRACE(said.name);
        ASSERT_TRUE(execute(storePath(), "UPDATE RecordingSession SET processingError = '"
                                             + QByteArray(said.page).replace("'", "''") + "', qualityPassPending = 0;"));
        setLanguage(said.language);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(waitForText("errorText", QString::fromUtf8(said.page), kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        ASSERT_TRUE(openMeetingChatOnThePage(folder));
        const std::optional<test::ProbeItem> chat = waitForText("emptyDescription", QString::fromUtf8(said.chat));
        EXPECT_TRUE(chat) << probe().describe().toStdString();
        if (chat) {
            EXPECT_FALSE(chat->text.contains("yet")) << chat->text.toStdString();
            EXPECT_FALSE(chat->text.contains(QString::fromUtf8("아직"))) << chat->text.toStdString();
        }
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("no-summary-chat-") + QString::fromLatin1(said.name));
        EXPECT_TRUE(stop());
    }
}

// The chat about one meeting and its minutes e-mail sheet belong to it: a
// recording started and stopped with the links while either is open opens
// the saved recording's page without them.
TEST_F(PageHoldsOneRecording, TheSheetsOfOneMeetingCloseWhenAnotherRecordingOpens)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("includeSystemAudio", false);
    ASSERT_TRUE(seedTwoMeetings());
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());
    const struct {
        const char* name;
        const char* sheet;
    } sheets[] = {{"chat", "meetingChatSheet"}, {"e-mail", "emailMinutesSheet"}};
    int pages = 0;
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.name);
        if (QLatin1String(s.sheet) == QLatin1String("meetingChatSheet")) {
            ASSERT_TRUE(openMeetingChatOnThePage(kLoudFolder));
            EXPECT_TRUE(waitForText("sheetMeetingTitle", kLoudTitle));
        } else {
            ASSERT_TRUE(selectRow(kLoudTitle));
            ASSERT_TRUE(clickItemNamed("sendToChip", "OVIK"));
        }
        ASSERT_TRUE(expectOnScreen({s.sheet}));
        const qsizetype opened = traceLines().filter(QRegularExpression("^library: page ")).size();
        ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
        ASSERT_TRUE(waitFor(
            [&] { return traceLines().filter(QRegularExpression("^library: page ")).size() > opened; }, 90000))
            << "the saved recording's page did not open";
        ++pages;
        EXPECT_TRUE(waitForScreen(
            [](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> heading = seen.item("pageTitle");
                return heading && heading->text.startsWith("Recording");
            },
            "the saved recording's page"));
        EXPECT_TRUE(waitForItemGone(s.sheet)) << "the sheet of the meeting shown before stays open";
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("saved-recording-after-%1").arg(s.name));
    }
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(stop());
}

namespace {

const QString kUnheardFolder = QStringLiteral("C3F2E5D4-7D80-4E91-A213-C4D5E6F7A8B9");
const QString kUnheardTitle = QStringLiteral("Unheard call");
const QString kTranscriptionPath = QStringLiteral("/v1/audio/transcriptions");

// What OpenAI answers a key it does not know.
const QByteArray kKeyRefused =
    R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error","code":"invalid_api_key"}})";

// Where the keyboard might have been left by a click, and what a key typed
// later would have pressed again: each control of the table below is clicked
// once, then a blank, a Return and a line with blanks are typed into the home
// window, and Settings is clicked.
class PressLeavesNoKeyboard : public PageHoldsOneRecording {
protected:
    struct Row {
        const char* what;
        // Opens the page the control is on.
        std::function<::testing::AssertionResult()> reach;
        const char* control;
        // Waits until the one press has done its work (and closes the popup
        // it opened).
        std::function<::testing::AssertionResult()> done;
        // What the press reaches outside: the requests a fake received, the
        // forms of Settings made.
        std::function<int()> count;
        // How much the one press adds to it (at least), and how much the
        // click on Settings afterwards adds.
        int perPress;
        int bySettings;
    };

    // A finished recording with audio and no transcript, whose pass has not
    // run: its page offers "Retry now".
    static void addUnheardMeeting(ModelContext* context, const QDateTime& created)
    {
        auto* session = new RecordingSession(kUnheardTitle, SessionSource::macMeeting, kUnheardFolder, created);
        session->setState(SessionState::ready);
        session->setDuration(6);
        session->setQualityPassPending(false);
        context->insert(session);
        session->appendToAudioAssets(
            new AudioAsset(CaptureChannel::microphone, kUnheardFolder + QStringLiteral("/microphone.wav"), 6));
    }

    ::testing::AssertionResult seedMeetings()
    {
        const QString loud = sessionsDirectory() + QLatin1Char('/') + kLoudFolder;
        const QString unheard = sessionsDirectory() + QLatin1Char('/') + kUnheardFolder;
        if (!QDir().mkpath(loud) || !QDir().mkpath(unheard))
            return ::testing::AssertionFailure() << "no recording folders";
        if (!writeTone(loud + QStringLiteral("/microphone.wav"), 5)
            || !writeTone(unheard + QStringLiteral("/microphone.wav"), 6))
            return ::testing::AssertionFailure() << "sox made no tone";
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        addMeeting(context, kLoudTitle, kLoudFolder, loudStart(), 5, QStringLiteral("Ana"));
        addUnheardMeeting(context, loudStart().addSecs(-26 * 3600));
        context->save();
        return ::testing::AssertionSuccess();
    }

    int settingsForms() const
    {
        static const QRegularExpression opened(QStringLiteral("^settings: opened$"));
        return int(traceLines().filter(opened).size());
    }

    // A blank, a Return and a line with blanks, typed where the keyboard is.
    void typeIntoTheHomeWindow()
    {
        display().tap(XK_space);
        display().tap(XK_Return);
        for (const char c : QByteArray("hello there"))
            display().tap(c == ' ' ? XK_space : quint32(c));
        display().tap(XK_Return);
        display().sync();
    }

    // One click on Settings shows the sheet (nothing else lies over the
    // window or takes the click), with no popup of the table's controls
    // beside it; Escape closes it.
    ::testing::AssertionResult settingsShowsItsSheet()
    {
        if (::testing::AssertionResult clicked = clickItemNamed("settingsButton", "OVIK"); !clicked)
            return clicked;
        if (::testing::AssertionResult shown = expectOnScreen({"settingsSheet", "settingsView"}, kWaitTimeoutMs, "OVIK");
            !shown)
            return shown;
        const test::ScreenProbe seen = probe();
        for (const char* popup : {"accountMenu", "emailMinutesSheet", "emailPopup"})
            if (seen.item(popup))
                return ::testing::AssertionFailure() << popup << " shows beside the sheet";
        display().tap(XK_Escape);
        return waitForItemGone("settingsSheet");
    }
};

} // namespace

// Each control that sends, spends or opens a popup, clicked once: a blank,
// a Return and a line with blanks typed into the home window afterwards
// reach no fake again and open nothing, and the next click on Settings shows
// its sheet.
TEST_F(PressLeavesNoKeyboard, AKeyTypedAfterAClickPressesNothingThatWasClicked)
{
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    settings().setString("summaryEmailRecipient", "lee@example.com");
    settings().setBool("autoEmailSummary", false);
    settings().setString("transcriptionEngine", "cloudDiarized");
    settings().setString("transcribeLocale", "en-US");
    ASSERT_TRUE(seedMeetings());
    test::FakeHttpServer& composio = linkComposio();
    composio.on("POST", kSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
    composio.on("POST", kCalendarPath, test::HttpReply::json(R"({"successful":true,"data":{"items":[]}})"));
    // The wiki's model, and OpenAI refusing the kept key.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-press-4c1d"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(anthropicToolUse(
            QStringLiteral("write_user_wiki"), QJsonObject{{"markdown", QStringLiteral("# Lee\n\nRuns the launch.\n")}}));
    });
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-refused-77a0c1")));
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kKeyRefused, 401); });

    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_EQ(handOver({}).exitCode, 0);  // the home window has the keyboard

    const auto escapeFrom = [this](const char* popup) -> ::testing::AssertionResult {
        if (!waitForItem(popup, kWaitTimeoutMs, "OVIK"))
            return ::testing::AssertionFailure() << popup << " did not open";
        display().tap(XK_Escape);
        return waitForItemGone(popup);
    };
    const auto onFirstMeeting = [this]() -> ::testing::AssertionResult {
        if (const ::testing::AssertionResult opened = openHomeSection(QStringLiteral("library")); !opened)
            return opened;
        return selectRow(kLoudTitle);
    };
    const Row rows[] = {
        {"Wiki › Generate", [&] { return openHomeSection(QStringLiteral("wiki")); }, "wikiGenerateButton",
         [&] { return waitForText("wikiGenerateLabel", "Regenerate", kWaitTimeoutMs, "OVIK") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no page written"; },
         [&] { return requestsCarrying(anthropic, "write_user_wiki"); }, 1, 0},
        {"the account chip", [] { return ::testing::AssertionSuccess(); }, "chipButton",
         [&] { return escapeFrom("accountMenu"); }, [] { return 0; }, 0, 0},
        {"Send now", onFirstMeeting, "quickSendChip",
         [&] {
             return waitForScreen([](const test::ScreenProbe& seen) { return chipTitle(seen, "quickSendChip") == "Sent"; },
                                  "Send now showing Sent");
         },
         [&] { return requestsTo(composio, kSendPath); }, 1, 0},
        {"Pull attendees", onFirstMeeting, "pullAttendeesButton",
         [&] { return waitForItem("calendarError", kWaitTimeoutMs, "OVIK") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the lookup told nothing"; },
         [&] { return requestsTo(composio, kCalendarPath); }, 1, 0},
        {"Send to…", onFirstMeeting, "sendToChip", [&] { return escapeFrom("emailMinutesSheet"); },
         [&] { return requestsTo(composio, kSendPath); }, 0, 0},
        {"Retry now",
         [&]() -> ::testing::AssertionResult {
             if (const ::testing::AssertionResult opened = openHomeSection(QStringLiteral("library")); !opened)
                 return opened;
             return selectRow(kUnheardTitle);
         },
         "retryButton",
         [&] { return waitForItem("errorOpenKeysButton", kWaitTimeoutMs, "OVIK") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the refused key is not told"; },
         [&] { return requestsTo(openAI, kTranscriptionPath); }, 1, 0},
        {"Open Settings › API Keys", [] { return ::testing::AssertionSuccess(); }, "errorOpenKeysButton",
         [&]() -> ::testing::AssertionResult {
             if (!waitForTrace("^settings: focus openAIKeyField$"))
                 return ::testing::AssertionFailure() << "Settings did not open at the key";
             return escapeFrom("settingsSheet");
         },
         // The key sent again would be a transcription asked for again.
         [&] { return requestsTo(openAI, kTranscriptionPath) * 1000 + settingsForms(); }, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.reach());
        const int before = row.count();
        ASSERT_TRUE(clickItemNamed(row.control, "OVIK"));
        ASSERT_TRUE(row.done());
        const int pressed = row.count();
        if (row.perPress == 0)
            EXPECT_EQ(pressed, before);
        else
            EXPECT_GE(pressed, before + row.perPress) << "the press did not run";
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("pressed-%1").arg(row.control));
        typeIntoTheHomeWindow();
        EXPECT_TRUE(settingsShowsItsSheet());
        EXPECT_EQ(row.count(), pressed + row.bySettings) << "a key typed after the click pressed it again";
        for (const char* popup : {"accountMenu", "emailMinutesSheet", "settingsSheet", "logoutDialog"})
            EXPECT_FALSE(probe().item(popup)) << popup << " shows after the keys";
    }
    EXPECT_TRUE(stop());
}

// The same controls from the keyboard: Tab reaches each one and rings it,
// Space or Return presses it once, and a popup it opened gives the keyboard
// back to it, ringed, as Escape closes the popup.
TEST_F(PressLeavesNoKeyboard, TabReachesEachControlWithItsRingAndSpaceOrReturnPressesIt)
{
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::korean);
    settings().setString("summaryEmailRecipient", "lee@example.com");
    settings().setBool("autoEmailSummary", false);
    ASSERT_TRUE(seedMeetings());
    test::FakeHttpServer& composio = linkComposio();
    composio.on("POST", kSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
    composio.on("POST", kCalendarPath, test::HttpReply::json(R"({"successful":true,"data":{"items":[]}})"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(openFirstMeeting());

    const auto ringedOn = [this](const QString& name) {
        return waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> item = focusedIn(seen, QStringLiteral("OVIK"));
                return item && item->objectName == name && seen.itemInside(*item, "focusRing").has_value();
            },
            kWaitTimeoutMs);
    };
    const auto tabTo = [&](const QString& name) {
        for (int press = 0; press < 80; ++press) {
            display().tap(XK_Tab);
            display().sync();
            std::optional<test::ProbeItem> item;
            waitFor([&] {
                item = focusedIn(probe(), QStringLiteral("OVIK"));
                return item.has_value();
            }, 3000);
            if (item && item->objectName == name)
                return ringedOn(name);
        }
        return false;
    };
    const struct {
        const char* control;
        quint32 key;
        // The popup the press opens (Escape closes it), or none.
        const char* popup;
        std::function<int()> count;
    } rows[] = {
        {"quickSendChip", XK_space, nullptr, [&] { return requestsTo(composio, kSendPath); }},
        {"sendToChip", XK_Return, "emailMinutesSheet", [] { return 0; }},
        {"pullAttendeesButton", XK_Return, nullptr, [&] { return requestsTo(composio, kCalendarPath); }},
        {"chipButton", XK_Return, "accountMenu", [] { return 0; }},
        {"settingsButton", XK_space, "settingsSheet", [] { return 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        ASSERT_TRUE(tabTo(row.control)) << "Tab does not reach it with its ring";
        const int before = row.count();
        display().tap(row.key);
        if (row.popup) {
            ASSERT_TRUE(waitForItem(row.popup, kWaitTimeoutMs, "OVIK")) << "the key does not press it";
            display().tap(XK_Escape);
            ASSERT_TRUE(waitForItemGone(row.popup));
            EXPECT_TRUE(ringedOn(row.control)) << "the keyboard is not back on it";
        } else {
            EXPECT_TRUE(waitFor([&] { return row.count() == before + 1; }, kWaitTimeoutMs)) << "the key does not press it";
            EXPECT_TRUE(ringedOn(row.control));
        }
    }
    EXPECT_TRUE(stop());
}
