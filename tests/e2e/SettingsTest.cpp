// The settings window in the running program: the sidebar's Settings
// button opens the sheet, a key typed into its keyboard-navigable form is
// kept in the key ring only, and the transcription engine picked there
// decides whether the final pass goes to the cloud service. Its daily
// digest runs at once from "Run it now", the storage screen's "Clean now"
// removes the audio past its retention, and the morning brief switched on
// there is posted to the desktop's notification server at its hour.
#include "Clipboard.h"
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "FakeContentsApi.h"
#include "FakeNotificationServer.h"
#include "Speech.h"

#include "Core/CaptureTypes.h"
#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <iostream>


namespace ovik::e2e {
namespace {

constexpr quint32 kTab = 0xff09;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kSpace = 0x20;
constexpr quint32 kShift = 0xffe1;
constexpr quint32 kControl = 0xffe3;
constexpr quint32 kBackSpace = 0xff08;

const QByteArray kTranscript = R"({"language":"en","segments":[
    {"text":"Let's ship the release on Friday.","start":0,"end":4,"speaker":"A"}]})";

// The summarizer's answer: the notes as a tool call.
QByteArray notesReply()
{
    const QJsonObject input{
        {"title", "Release planning"},
        {"tldr", "The release ships on Friday."},
        {"decisions", QJsonArray{"Ship on Friday"}},
        {"actionItems", QJsonArray{}},
    };
    const QJsonObject reply{
        {"id", "msg_1"},
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"}, {"name", "record_meeting_notes"},
                                           {"input", input}}}},
        {"usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 50}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A launch in one language that types `key` into a field that refuses it
// with `line`.
struct RefusedKey {
    OvikLanguageChoice language;
    const char* name;
    QByteArray key;
    QString line;
};

class Settings : public OvikE2eTest {
protected:
    std::optional<XDisplay::Window> mainWindow()
    {
        std::optional<XDisplay::Window> found;
        waitFor(
            [&] {
                for (const XDisplay::Window& w : display().windowsOf(pid()))
                    if (w.title == QLatin1String("OVIK"))
                        found = w;
                return found.has_value();
            },
            kWaitTimeoutMs);
        return found;
    }

    // Opens the sheet with the sidebar's Settings button, the last element
    // at the bottom of the 240-point sidebar.
    ::testing::AssertionResult openSettings()
    {
        const std::optional<XDisplay::Window> main = mainWindow();
        if (!main)
            return ::testing::AssertionFailure() << "no home window";
        if (waitForWindow("^OVIK$").isNull())
            return ::testing::AssertionFailure() << "the home window is not drawn";
        const QRegularExpression opened(QStringLiteral("^settings: opened$"));
        const qsizetype before = traceLines().filter(opened).size();
        // A click while the sheet is still open only closes it (it lands
        // outside the sheet); the next one opens a fresh form.
        // The keys that follow go to the home window, whatever other window
        // of the program took the focus last.
        display().focus(*main);
        for (int attempt = 0; attempt < 2; ++attempt) {
            display().click(main->x + 120, main->y + main->height - 16 - 19);
            if (waitFor([&] { return traceLines().filter(opened).size() > before; }, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the settings sheet did not open";
    }

    QStringList focusLines() const
    {
        static const QRegularExpression focus(QStringLiteral("^settings: focus "));
        return traceLines().filter(focus);
    }

    // Presses Tab (Shift+Tab when `backwards`) until the sheet reports the
    // control named `name` focused. The focus goes round the sheet's
    // controls, so a late report is met again on the next round.
    ::testing::AssertionResult tabTo(const QString& name, bool backwards = false)
    {
        const QString wanted = QStringLiteral("settings: focus ") + name;
        for (int i = 0; i < 240; ++i) {
            const qsizetype before = focusLines().size();
            if (backwards)
                display().chord({kShift}, kTab);
            else
                display().tap(kTab);
            waitFor([&] { return focusLines().size() > before; }, 2000);
            const QStringList lines = focusLines();
            if (lines.size() > before && lines.constLast() == wanted)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the focus never reached " << name.toStdString();
    }

    // The control the sheet last reported focused.
    QString focused() const
    {
        const QStringList lines = focusLines();
        return lines.isEmpty() ? QString() : lines.constLast().mid(int(qstrlen("settings: focus ")));
    }

    // Presses Tab until the focus comes back to the first control it
    // reached, and returns the names of the controls it went through.
    QStringList tabRound()
    {
        QStringList reached;
        for (int i = 0; i < 300; ++i) {
            const qsizetype before = focusLines().size();
            display().tap(kTab);
            if (!waitFor([&] { return focusLines().size() > before; }, 2000))
                continue;  // a control without a name
            const QString name = focused();
            if (!reached.isEmpty() && name == reached.first())
                break;
            reached.append(name);
        }
        return reached;
    }

    // A launch whose settings sheet opens with the keyboard in the control
    // named `name`.
    ::testing::AssertionResult startAt(const QString& name)
    {
        if (auto started = start(); !started)
            return started;
        if (auto opened = openSettings(); !opened)
            return opened;
        return tabTo(name);
    }

    // Tabs to the control and presses it with the space bar.
    ::testing::AssertionResult press(const QString& name, bool backwards = false)
    {
        if (auto reached = tabTo(name, backwards); !reached)
            return reached;
        display().tap(kSpace);
        return ::testing::AssertionSuccess();
    }

    void type(const QByteArray& text)
    {
        for (const char c : text)
            display().tap(quint32(uchar(c)));
    }

    // A meeting of the microphone alone, mailed and exported nowhere, with
    // a fake OpenAI (the transcript) and a fake Anthropic (the notes).
    std::pair<test::FakeHttpServer&, test::FakeHttpServer&> meetingServices()
    {
        settings().setBool("includeSystemAudio", false);
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
        test::FakeHttpServer& openAI = fakeService("openAIHost");
        openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kTranscript); });
        test::FakeHttpServer& anthropic = fakeService("anthropicHost");
        anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(notesReply()); });
        return {openAI, anthropic};
    }

    // A fake Composio that links no account.
    test::FakeHttpServer& composioWithNoAccounts()
    {
        test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
        composio.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(R"({"items":[]})"); });
        return composio;
    }

    int recordingsDone(const QString& account = QStringLiteral("default"))
    {
        StoreFile store(storePath(account));
        return store.isOpen()
                   ? store.value("SELECT count(*) FROM RecordingSession WHERE qualityPassPending = 0 "
                                 "AND stateRaw IN ('ready', 'failed')")
                         .toInt()
                   : 0;
    }

    ::testing::AssertionResult recordAndStop(int expectedDone, const QString& account = QStringLiteral("default"))
    {
        if (handOver({"ovik://record"}).exitCode != 0)
            return ::testing::AssertionFailure() << "record link refused";
        if (auto started = waitForTrace("^record started, channels: ", 60000); !started)
            return started;
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        if (!test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech)
            || !test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")))
            return ::testing::AssertionFailure() << "no speech played";
        if (handOver({"ovik://stop"}).exitCode != 0)
            return ::testing::AssertionFailure() << "stop link refused";
        if (!waitFor([&] { return recordingsDone(account) == expectedDone; }, 180000))
            return ::testing::AssertionFailure() << "the final pass did not end";
        return ::testing::AssertionSuccess();
    }
};

// A ready meeting with a note and a final transcript line; with audio when
// `audioFile` (below the sessions folder) is given.
void addMeeting(ModelContext& context, const QString& title, const QString& folder, const QDateTime& createdAt,
                const QString& summary, const QString& audioFile = {})
{
    auto* session = new RecordingSession(title, SessionSource::macMeeting, folder, createdAt);
    session->setState(SessionState::ready);
    session->setDuration(1500);
    context.insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("We keep the roadmap."), 0, 4,
                                                CaptureChannel::microphone, std::nullopt, true));
    auto* note = new SessionNote(QStringLiteral("- roadmap"));
    note->setSummaryMarkdown(summary);
    session->setNote(note);
    if (!audioFile.isEmpty())
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, audioFile, 1));
    context.save();
}

} // namespace

// Settings › Switch account: the account this launch runs with needs no
// restart, so choosing it says it is in use and offers no "Restart now";
// another account asks for the restart, and choosing the running one again
// takes that back.
TEST_F(Settings, ChoosingTheAccountInUseAsksForNoRestart)
{
    setLanguage(OvikLanguageChoice::english);
    const QString work = addAccount(QStringLiteral("Work"));
    ASSERT_TRUE(switchTo(QStringLiteral("default")));
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());

    const auto choose = [&](const QString& id) -> ::testing::AssertionResult {
        if (auto opened = clickItemNamed("switchAccountButton"); !opened)
            return opened;
        return clickItemNamed("accountItem_" + id);
    };
    ASSERT_TRUE(choose(QStringLiteral("default")));
    EXPECT_TRUE(waitForText("accountNotice", "This is the account in use.")) << probe().describe().toStdString();
    EXPECT_TRUE(waitForItemGone("restartNowButton"));
    keepScreenshot(waitForWindow("^OVIK$"), "account-in-use");

    ASSERT_TRUE(choose(work));
    EXPECT_TRUE(waitForText("accountNotice", "Switching accounts takes effect after you restart OVIK."));
    EXPECT_TRUE(waitForItem("restartNowButton"));

    ASSERT_TRUE(choose(QStringLiteral("default")));
    EXPECT_TRUE(waitForText("accountNotice", "This is the account in use."));
    EXPECT_TRUE(waitForItemGone("restartNowButton"));
    EXPECT_TRUE(stop());
    EXPECT_EQ(settings().string("currentAccountId").value_or(QStringLiteral("default")), "default");
}

// Settings › "Add account…" writes the account the next start opens; until
// then the running program stays the account it opened: the key fields
// say so and show and save that account's keys, and the next meeting is
// stored in its library with its keys on the upload and the notes request,
// none of the new account's (which its key-ring items hold by then). After
// a restart the new account is the one used, keys and store.
TEST_F(Settings, AnAccountAddedWithoutARestartLeavesTheRunningAccountsKeysInUse)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    auto [openAI, anthropic] = meetingServices();
    const QByteArray meOpenAI = "sk-proj-me-1a2b3c";
    const QByteArray meAnthropic = "sk-ant-api03-me-4d5e";
    const QByteArray meTyped = "sk-proj-me-typed-77";
    const QByteArray workOpenAI = "sk-proj-work-9z8y7x6w5v";
    const QByteArray workAnthropic = "sk-ant-api03-work-u4t3s2r1";
    ASSERT_TRUE(storeKeyRingSecret("openAI", QString::fromLatin1(meOpenAI)));
    ASSERT_TRUE(storeKeyRingSecret("anthropic", QString::fromLatin1(meAnthropic)));
    ASSERT_TRUE(start());

    // Settings › Switch account › Add account… "Work".
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(clickItemNamed("switchAccountButton"));
    ASSERT_TRUE(clickItemNamed("addAccountItem"));
    ASSERT_TRUE(waitForItem("newAccountName"));
    display().typeText("Work");
    ASSERT_TRUE(clickItemNamed("addAccountConfirm"));
    EXPECT_TRUE(waitForText("accountNotice", "Switching accounts takes effect after you restart OVIK."));
    QString work;
    ASSERT_TRUE(waitFor([&] {
        QFile registry(home().home() + "/.ovik/accounts.json");
        if (!registry.open(QIODevice::ReadOnly))
            return false;
        for (const QJsonValue& account : QJsonDocument::fromJson(registry.readAll()).array())
            if (account.toObject().value("displayName").toString() == "Work")
                work = account.toObject().value("id").toString();
        return !work.isEmpty();
    }, kWaitTimeoutMs)) << "no account Work in the registry";
    ASSERT_EQ(settings().string("currentAccountId"), work) << "not the account of the next start";
    ASSERT_TRUE(storeKeyRingSecret(work + ".openAI", QString::fromLatin1(workOpenAI)));
    ASSERT_TRUE(storeKeyRingSecret(work + ".anthropic", QString::fromLatin1(workAnthropic)));

    // The form opened again: the account in use and, with the keyboard in
    // the OpenAI field (which brings the keys into the sheet's view), its
    // keys.
    ASSERT_TRUE(openSettings());
    EXPECT_TRUE(waitForText("accountName", "Me"));
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
    EXPECT_TRUE(waitForText("keysAccount", "Keys of the account in use, “Me”.")) << probe().describe().toStdString();
    const auto dots = [&](const char* field) {
        const std::optional<test::ProbeItem> item = waitForItem(field);
        return item ? item->text.size() : -1;
    };
    EXPECT_TRUE(waitFor([&] { return dots("openAIKeyField") == meOpenAI.size(); }, kWaitTimeoutMs))
        << "the OpenAI field shows " << dots("openAIKeyField") << " dots";
    EXPECT_EQ(dots("anthropicKeyField"), meAnthropic.size());
    keepScreenshot(waitForWindow("^OVIK$"), "keys-of-the-running-account");
    // A key typed there is the running account's. The field is emptied
    // first (a select-all the busy server took late is tried again).
    bool emptied = false;
    for (int attempt = 0; attempt < 3 && !emptied; ++attempt) {
        display().chord({kControl}, 'a');
        display().tap(kBackSpace);
        emptied = waitFor([&] { return dots("openAIKeyField") == 0; }, 5000);
    }
    ASSERT_TRUE(emptied) << "the OpenAI field could not be emptied";
    type(meTyped);
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_EQ(keyRingSecret("openAI"), QString::fromLatin1(meTyped));
    EXPECT_EQ(keyRingSecret(work + ".openAI"), QString::fromLatin1(workOpenAI));

    // The next meeting: the running account's library and keys.
    const int uploadsBefore = openAI.requestCount();
    const int notesBefore = anthropic.requestCount();
    ASSERT_TRUE(recordAndStop(1));
    EXPECT_GT(openAI.requestCount(), uploadsBefore) << "no upload";
    EXPECT_GT(anthropic.requestCount(), notesBefore) << "no notes request";
    EXPECT_EQ(requestsCarrying(openAI, meTyped), openAI.requestCount() - uploadsBefore);
    EXPECT_EQ(requestsCarrying(anthropic, meAnthropic), anthropic.requestCount() - notesBefore);
    for (const QByteArray& key : {workOpenAI, workAnthropic}) {
        EXPECT_EQ(requestsCarrying(openAI, key), 0) << key.constData();
        EXPECT_EQ(requestsCarrying(anthropic, key), 0) << key.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(storePath(work))) << "the new account's store was opened";
    ASSERT_TRUE(stop());

    // After the restart: the new account, its store and its keys.
    const int uploadsBeforeWork = openAI.requestCount();
    const int notesBeforeWork = anthropic.requestCount();
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] started for account " + QRegularExpression::escape(work) + ", store "
                           + QRegularExpression::escape(storePath(work)) + "$"));
    ASSERT_TRUE(recordAndStop(1, work));
    EXPECT_GT(openAI.requestCount(), uploadsBeforeWork);
    EXPECT_GT(anthropic.requestCount(), notesBeforeWork);
    EXPECT_EQ(requestsCarrying(openAI, workOpenAI), openAI.requestCount() - uploadsBeforeWork);
    EXPECT_EQ(requestsCarrying(anthropic, workAnthropic), anthropic.requestCount() - notesBeforeWork);
    EXPECT_EQ(recordingsDone(), 1) << "the first account's library changed";
    EXPECT_TRUE(stop());
}

TEST_F(Settings, TheSidebarButtonOpensTheSheetAndATypedKeyGoesToTheKeyRingOnly)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setBool("includeSystemAudio", false);
    settings().setBool("autoEmailSummary", false);
    settings().setBool("autoObsidianExport", false);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-set1"})");
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kTranscript); });
    test::FakeHttpServer& anthropic = fakeService("anthropicHost");
    anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(notesReply()); });
    ASSERT_TRUE(start());

    ASSERT_TRUE(openSettings());
    const QImage sheet = waitForWindow("^OVIK$");
    keepScreenshot(sheet, "settings-sheet");

    // The OpenAI key, typed and saved with Return.
    const QByteArray canary = "sk-e2e-canary-5c1f0d";
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
    type(canary);
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(canary));
    EXPECT_EQ(filesContaining(canary), QStringList()) << "the key was written in the clear";
    EXPECT_FALSE(processLog().contains(QString::fromLatin1(canary)));

    // The cloud engine, picked from the keyboard.
    ASSERT_TRUE(tabTo(QStringLiteral("engineCloud")));
    display().tap(kSpace);
    ASSERT_TRUE(waitFor([&] { return settings().string("transcriptionEngine") == QStringLiteral("cloudDiarized"); },
                        kWaitTimeoutMs));
    keepScreenshot(waitForWindow("^OVIK$"), "settings-cloud-engine");

    ASSERT_TRUE(recordAndStop(1));
    const int cloudRequests = openAI.requestCount();
    EXPECT_GT(cloudRequests, 0) << "the final pass did not go to the cloud service";
    EXPECT_EQ(openAI.lastRequest().header("authorization"), QByteArray("Bearer ") + canary);

    // Back on the device, in the sheet opened again: the next pass sends
    // nothing there.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("engineLocal")));
    display().tap(kSpace);
    ASSERT_TRUE(waitFor([&] { return settings().string("transcriptionEngine") == QStringLiteral("localFree"); },
                        kWaitTimeoutMs));
    ASSERT_TRUE(recordAndStop(2));
    EXPECT_EQ(openAI.requestCount(), cloudRequests);
    EXPECT_EQ(filesContaining(canary), QStringList());
    EXPECT_TRUE(stop());
}

// Whether a model request carries a picture: an image part in any message
// (Anthropic's "image", OpenAI's "image_url" or "input_image").
bool carriesAPicture(const QByteArray& body)
{
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value("messages").toArray();
    for (const QJsonValue& message : messages)
        for (const QJsonValue& part : message.toObject().value("content").toArray()) {
            const QString type = part.toObject().value("type").toString();
            if (type == "image" || type == "image_url" || type == "input_image")
                return true;
        }
    return false;
}

int picturesIn(const QList<test::HttpRequest>& requests)
{
    int count = 0;
    for (const test::HttpRequest& request : requests)
        count += carriesAPicture(request.body) ? 1 : 0;
    return count;
}

// The program's own pictures of the screen wait for the user's yes. A new
// user's recording of a call sends the model no picture (the roster watch
// skips its read) and Settings › Permissions shows Screen Recording as not
// allowed; after "Allow" there, the next recording's roster read sends the
// picture and the row shows it allowed.
TEST_F(Settings, ScreenPicturesWaitForTheAllowPressedInPermissions)
{
    setLanguage(OvikLanguageChoice::english);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-consent"})");
    test::FakeHttpServer& anthropic = fakeService("anthropicHost");
    anthropic.setFallback([](const test::HttpRequest& request) {
        if (request.body.contains("record_meeting_roster"))
            return test::HttpReply::json(
                R"({"content":[{"type":"tool_use","name":"record_meeting_roster","input":)"
                R"({"isVideoCall":true,"participants":["Alice","Bob"],"activeSpeaker":"Alice"}}]})");
        return test::HttpReply::json(notesReply());
    });
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(kTranscript); });
    ASSERT_TRUE(start());

    // The screen row, by its named parts: the state and the one button.
    const auto screenRow = [&](const QString& state, const QString& button) {
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> row = seen.item("permissionRow_screenRecording");
                return row && seen.itemInside(*row, "permissionState", state).has_value()
                       && seen.itemInside(*row, button).has_value();
            },
            QStringLiteral("the Screen Recording row: ") + state + QStringLiteral(", ") + button);
    };
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("screenCaptureAllowButton")));  // scrolls the section into view
    ASSERT_TRUE(screenRow(QStringLiteral("Not allowed"), QStringLiteral("screenCaptureAllowButton")));
    EXPECT_FALSE(settings().boolean("screenCaptureAllowed").has_value());

    // A recording with the other side's audio: the watch's first read comes
    // 25 s after the start, and takes no picture.
    const QRegularExpression started(QStringLiteral("^record started, channels: .*systemAudio"));
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace(started.pattern(), 60000));
    ASSERT_TRUE(waitForTrace("^roster: skipped, screen capture not allowed$", 120000));
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    // Saved (a Korean recording then waits with its audio for a transcript).
    const auto saved = [this] {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT count(*) FROM RecordingSession").toInt() : 0;
    };
    ASSERT_TRUE(waitFor([&] { return saved() == 1; }, 180000)) << "the first recording was not saved";
    EXPECT_EQ(picturesIn(anthropic.requests()), 0) << "a picture reached the model before the press";
    EXPECT_EQ(picturesIn(openAI.requests()), 0);
    EXPECT_TRUE(QDir(home().tempDir()).entryList({QStringLiteral("ovik-*.png")}, QDir::Files).isEmpty());

    // "Allow", reached from the keyboard, is kept as a setting.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(press(QStringLiteral("screenCaptureAllowButton")));
    ASSERT_TRUE(waitFor([&] { return settings().boolean("screenCaptureAllowed") == true; }, kWaitTimeoutMs));
    ASSERT_TRUE(screenRow(QStringLiteral("Allowed"), QStringLiteral("screenCaptureTurnOffButton")));
    keepScreenshot(waitForWindow("^OVIK$"), "permissions-screen-allowed");
    ASSERT_TRUE(waitForTrace("^permission: screen capture allowed$"));

    // The next recording reads the roster from a picture of the screen.
    const qsizetype startsBefore = traceLines().filter(started).size();
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return traceLines().filter(started).size() > startsBefore; }, 60000));
    ASSERT_TRUE(waitForTrace("^roster: Alice, Bob active=Alice$", 120000));
    EXPECT_GE(picturesIn(anthropic.requests()), 1) << "no picture after the press";
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return saved() == 2; }, 180000)) << "the second recording was not saved";
    EXPECT_TRUE(stop());
}

// The permissions section in Korean, from the keyboard: Screen Recording
// starts not allowed with "허용"; pressed, it is allowed with "허용 끄기",
// which takes the yes back. No Mac steps (dragging, "+") are offered.
TEST_F(Settings, ThePermissionsSectionAllowsAndTakesBackTheScreenInKorean)
{
    setLanguage(OvikLanguageChoice::korean);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    const auto screenRow = [&](const QString& state, const QString& button, const QString& label) {
        return waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<test::ProbeItem> row = seen.item("permissionRow_screenRecording");
                return row && seen.itemInside(*row, "permissionState", state).has_value()
                       && seen.itemInside(*row, button).has_value() && seen.itemInside(*row, QString(), label).has_value();
            },
            QStringLiteral("the Screen Recording row: ") + state + QStringLiteral(", ") + button);
    };
    ASSERT_TRUE(tabTo(QStringLiteral("screenCaptureAllowButton")));  // scrolls the section into view
    ASSERT_TRUE(screenRow(QStringLiteral("허용 안 됨"), QStringLiteral("screenCaptureAllowButton"), QStringLiteral("허용")));
    keepScreenshot(waitForWindow("^OVIK$"), "permissions-korean-not-allowed");
    const test::ScreenProbe seen = probe();
    for (const test::ProbeItem& item : seen.items)
        EXPECT_FALSE(item.text.contains(QStringLiteral("끌어다")) || item.text.contains(QStringLiteral("+ 를")))
            << item.text.toStdString();
    display().tap(kSpace);
    ASSERT_TRUE(waitFor([&] { return settings().boolean("screenCaptureAllowed") == true; }, kWaitTimeoutMs));
    ASSERT_TRUE(screenRow(QStringLiteral("허용됨"), QStringLiteral("screenCaptureTurnOffButton"), QStringLiteral("허용 끄기")));
    keepScreenshot(waitForWindow("^OVIK$"), "permissions-korean-allowed");
    ASSERT_TRUE(press(QStringLiteral("screenCaptureTurnOffButton")));
    ASSERT_TRUE(waitFor([&] { return settings().boolean("screenCaptureAllowed") == false; }, kWaitTimeoutMs));
    ASSERT_TRUE(screenRow(QStringLiteral("허용 안 됨"), QStringLiteral("screenCaptureAllowButton"), QStringLiteral("허용")));
    EXPECT_TRUE(waitForTrace("^permission: screen capture turned off$"));
    keepScreenshot(waitForWindow("^OVIK$"), "permissions-korean-turned-off");
    EXPECT_TRUE(stop());
}

// Settings › Sync from the keyboard, in Korean and in English: a
// repository not written as owner/name shows the line under the field and
// is not kept; one written so and left by Return or by Tab is kept in the
// settings file and the line is gone.
TEST_F(Settings, TheSyncSectionKeepsARepositoryWrittenAsOwnerAndName)
{
    fakeService("githubHost");
    const auto kept = [&] { return settings().string("relayRepo"); };
    struct Entry {
        QByteArray typed;
        quint32 leaveBy;
        std::optional<QString> kept;  // absent: refused, the line shows
    };
    const Entry entries[] = {
        {"ovik-relay", kTab, std::nullopt},
        {"owner/relay", kReturn, QStringLiteral("owner/relay")},
        {"team/ovik-relay", kTab, QStringLiteral("team/ovik-relay")},
        {"team/ovik relay", kReturn, std::nullopt},
    };
    const std::pair<OvikLanguageChoice, QString> launches[] = {
        {OvikLanguageChoice::korean, QString::fromUtf8("소유자/이름 형식으로 적어 주세요")},
        {OvikLanguageChoice::english, QStringLiteral("Write it as owner/name")},
    };
    for (const auto& [language, problem] : launches) {
        SCOPED_TRACE(problem.toStdString());
        setLanguage(language);
        settings().setString("relayRepo", std::nullopt);
        ASSERT_TRUE(start());
        ASSERT_TRUE(openSettings());
        ASSERT_TRUE(tabTo(QStringLiteral("repoField")));
        for (const Entry& entry : entries) {
            SCOPED_TRACE(entry.typed.toStdString());
            if (focused() != QLatin1String("repoField")) {
                ASSERT_TRUE(tabTo(QStringLiteral("repoField"), true));
            }
            display().chord({0xffe3}, 'a');  // Control+A: what the field holds is replaced
            type(entry.typed);
            display().tap(entry.leaveBy);
            if (entry.kept) {
                EXPECT_TRUE(waitFor([&] { return kept() == entry.kept; }, kWaitTimeoutMs))
                    << kept().value_or("(none)").toStdString();
                EXPECT_TRUE(waitForItemGone("repoProblem"));
            } else {
                EXPECT_TRUE(waitForText("repoProblem", problem));
            }
        }
        keepScreenshot(waitForWindow("^OVIK$"), language == OvikLanguageChoice::korean ? QStringLiteral("sync-refused-korean")
                                                                                     : QStringLiteral("sync-refused-english"));
        EXPECT_TRUE(stop());
        // The last, refused, entry left the one kept before it.
        EXPECT_EQ(kept(), QStringLiteral("team/ovik-relay"));
    }
}

// Once round every section of the settings form and round the full
// connectors screen, from the keyboard, each text field left by Tab as it
// was: the values stay, and the sheet writes no QML warning (the fixture
// fails the case on one).
TEST_F(Settings, TabbingRoundEverySectionAndTheConnectorsScreenLeavesEachFieldAsItWas)
{
    setLanguage(OvikLanguageChoice::english);
    fakeService("githubHost");
    fakeService(OvikCloud::composioHostKey);
    test::FakeHttpServer& membase = fakeService("membaseEndpoint");
    const std::vector<std::pair<const char*, QString>> values = {
        {"relayRepo", QStringLiteral("owner/ovik-relay")},
        {"ownerName", QStringLiteral("Kim")},
        {"slackMentionHandles", QStringLiteral("@kim")},
        {"slackSelfNames", QStringLiteral("kim")},
        {"membaseEndpoint", membase.baseUrl()},
    };
    for (const auto& [key, value] : values)
        settings().setString(QString::fromLatin1(key), value);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());

    const QStringList form = tabRound();
    for (const char* field : {"ownerNameField", "openAIKeyField", "anthropicKeyField", "composioKeyField",
                              "composioUserField", "repoField", "tokenField", "slackHandlesField",
                              "slackSelfNamesField", "allConnectorsLink"})
        EXPECT_TRUE(form.contains(QLatin1String(field))) << field << " not reached in: " << form.join(' ').toStdString();

    ASSERT_TRUE(press(QStringLiteral("allConnectorsLink")));
    ASSERT_TRUE(waitForItem("connectorsView"));
    ASSERT_TRUE(waitForItemGone("settingsForm"));  // the push has ended: Tab goes round this screen alone
    const QStringList screen = tabRound();
    std::cout << "form: " << form.join(' ').toStdString() << std::endl
              << "connectors: " << screen.join(' ').toStdString() << std::endl;
    EXPECT_TRUE(screen.contains(QStringLiteral("membaseEndpointField"))) << screen.join(' ').toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "connectors-after-tab-round");
    EXPECT_TRUE(stop());
    for (const auto& [key, value] : values)
        EXPECT_EQ(settings().string(QString::fromLatin1(key)), value) << key;
}

} // namespace ovik::e2e

namespace ovik::e2e {

// "Run it now" under the daily digest: the day's meeting goes into the vault
// with the daily note, whose insight the fake model wrote, although the
// nightly digest is switched off.
TEST_F(Settings, RunItNowWritesTodaysDigestIntoTheVault)
{
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + QStringLiteral("/Vault");
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString(QStringLiteral("obsidianVaultPath"), vault);
    settings().setBool(QStringLiteral("nightlyObsidianDigest"), false);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-runnow"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QJsonObject insight{{"headline", "A focused day"},
                              {"insights", QJsonArray{"The roadmap and the budget point the same way"}},
                              {"openLoops", QJsonArray{}},
                              {"tomorrow", QJsonArray{"Send the budget"}}};
    anthropic.on("POST", "/v1/messages", test::HttpReply::json(anthropicToolUse("t", insight)));
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        addMeeting(*container->mainContext(), QStringLiteral("Roadmap review"),
                   QStringLiteral("3F0C7A52-9B1E-4D6A-8C2F-5E7D9A1B3C4D"),
                   QDateTime(QDate::currentDate(), QTime(0, 0, 1)), QStringLiteral("The roadmap holds for the quarter."));
    }
    ASSERT_TRUE(start());

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString daily = vault + QStringLiteral("/OVIK/Daily/") + today + QStringLiteral(".md");
    ASSERT_TRUE(openSettings());
    EXPECT_FALSE(QFile::exists(daily)) << "the switched-off digest ran by itself";
    EXPECT_EQ(anthropic.requestCount(), 0);

    ASSERT_TRUE(press(QStringLiteral("nightlyDigestRunNow")));
    ASSERT_TRUE(waitForTrace(QStringLiteral("^nightly digest: run now$")));
    ASSERT_TRUE(waitForTrace(QStringLiteral("^nightly digest: Saved the ") + today
                             + QStringLiteral(" digest to Obsidian — 1 meeting\\.$")));
    QFile file(daily);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString note = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(note.startsWith(QStringLiteral("---\ndate: ") + today + QStringLiteral("\nsource: ovik\ntype: daily\n---\n")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("**A focused day**"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("The roadmap holds for the quarter."))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("- [[") + today + QStringLiteral(" roadmap-review]]"))) << note.toStdString();
    EXPECT_TRUE(QFile::exists(vault + QStringLiteral("/OVIK/") + today + QStringLiteral(" roadmap-review.md")));
    EXPECT_EQ(anthropic.requestCount(), 1);
    EXPECT_TRUE(anthropic.lastRequest().body.contains("The roadmap holds for the quarter."));
    keepScreenshot(waitForWindow(QStringLiteral("^OVIK$")), QStringLiteral("digest-run-now"));
    EXPECT_TRUE(stop());
    // A manual run leaves the automatic one's day alone.
    EXPECT_FALSE(settings().string(QStringLiteral("nightlyDigestLastDay")).has_value());
}

// Each service's key typed into the other's field and saved: on a 1366 x 768
// desktop with frames and the main window at its minimum size, in Korean and
// then in English, both fields say whose key it is, the lines wrap inside
// the keys section and cover no control, and the key ring gets neither key.
TEST_F(Settings, KeysOfTheOtherServiceAreRefusedInBothFieldsAtTheWindowsMinimumSize)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        QString openAIRefusal;
        QString anthropicRefusal;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::korean, "korean",
         QString::fromUtf8("이건 Anthropic 키(sk-ant-…)예요. OpenAI 키로 저장하지 않았어요 — 아래 Anthropic API 키 칸에 "
                           "넣어 주세요."),
         QString::fromUtf8("이건 OpenAI 키(sk-…)예요. Anthropic 키로 저장하지 않았어요 — 위 OpenAI API 키 칸에 넣어 "
                           "주세요.")},
        {OvikLanguageChoice::english, "english",
         QStringLiteral("That's an Anthropic key (sk-ant-…), so it wasn't saved as the OpenAI key — put it in the "
                        "Anthropic API Key field below."),
         QStringLiteral("That's an OpenAI key (sk-…), so it wasn't saved as the Anthropic key — put it in the OpenAI "
                        "API Key field above.")},
    };
    const QByteArray anthropicKey = "sk-ant-e2e-swap-3d81c0";
    const QByteArray openAIKey = "sk-proj-e2e-swap-9a04f7";
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(start());
        ASSERT_TRUE(openSettings());
        {
            const test::ScreenProbe seen = probe();
            const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
            ASSERT_TRUE(main);
            EXPECT_EQ(main->geometry.size(), minimum);
            EXPECT_EQ(main->minimum, minimum) << "the window is not at its minimum size";
        }
        ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
        type(anthropicKey);
        ASSERT_TRUE(tabTo(QStringLiteral("anthropicKeyField")));
        type(openAIKey);
        display().tap(kReturn);
        ASSERT_TRUE(waitForText("openAIKeyRefusal", launch.openAIRefusal)) << probe().describe().toStdString();
        ASSERT_TRUE(waitForText("anthropicKeyRefusal", launch.anthropicRefusal)) << probe().describe().toStdString();
        ASSERT_TRUE(expectOnScreen({"openAIKeyField", "openAIKeyRefusal", "anthropicKeyField", "anthropicKeyRefusal"}));
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        for (const char* name : {"openAIKeyRefusal", "anthropicKeyRefusal"}) {
            const std::optional<test::ProbeItem> line = seen.item(name);
            ASSERT_TRUE(line);
            EXPECT_FALSE(line->truncated) << name;
            const std::optional<test::ProbeItem> field = seen.item(name == QLatin1String("openAIKeyRefusal")
                                                                       ? "openAIKeyField" : "anthropicKeyField");
            ASSERT_TRUE(field);
            // Below its field, no wider than it.
            EXPECT_GE(line->rect.top(), field->rect.bottom() - 1) << name;
            EXPECT_LE(line->rect.right(), field->rect.right() + 1) << name;
        }
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("refusals-minimum-") + launch.name);
        EXPECT_TRUE(stop());
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
        EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
        EXPECT_EQ(filesContaining(anthropicKey), QStringList());
        EXPECT_EQ(filesContaining(openAIKey), QStringList());
    }
}

// Each key field saves on its own: an invite code typed into the OpenAI
// field is refused there (it is no key, and the line says where a code
// goes) while the Anthropic key typed beside it is saved and said to be, in
// Korean and in English at the window's minimum size. The key ring never
// holds the code, and the next meeting's notes go to Anthropic with the
// saved key alone.
TEST_F(Settings, AnInviteCodeInTheOpenAIFieldIsRefusedWhileTheAnthropicKeyBesideItIsSaved)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
    settings().setString("transcribeLocale", "en-US");
    auto [openAI, anthropic] = meetingServices();
    const QByteArray invite = "jane.doe@example.com.1766140000.e2einvitetoken9b3e70c1";
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        QByteArray anthropicKey;
        QString refusal;
        QString saved;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::korean, "korean", "sk-ant-e2e-beside-ko-41d2",
         QString::fromUtf8("이건 초대 코드예요, 키가 아니에요. 저장하지 않았어요 — 초대 코드는 첫 실행 안내의 Brain 카드에 "
                           "넣어야 해요."),
         QString::fromUtf8("Anthropic 키를 저장했어요 ✓")},
        {OvikLanguageChoice::english, "english", "sk-ant-e2e-beside-en-7c90",
         QStringLiteral("That's an invite code, not a key, so it wasn't saved — an invite code goes in the Brain card "
                        "of the first-run story."),
         QStringLiteral("Anthropic key saved ✓")},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(start());
        ASSERT_TRUE(openSettings());
        ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
        display().typeText(invite);
        ASSERT_TRUE(tabTo(QStringLiteral("anthropicKeyField")));
        display().chord({0xffe3}, 'a');  // Control+A: the key saved at the launch before
        type(launch.anthropicKey);
        display().tap(kReturn);
        ASSERT_TRUE(waitForText("openAIKeyRefusal", launch.refusal)) << probe().describe().toStdString();
        ASSERT_TRUE(waitForText("anthropicKeySaved", launch.saved)) << probe().describe().toStdString();
        EXPECT_TRUE(waitForTrace("^settings: openAI key not saved, an invite code in the OpenAI field$"));
        EXPECT_TRUE(waitForTrace("^settings: anthropic key saved$"));
        ASSERT_TRUE(expectOnScreen({"openAIKeyField", "openAIKeyRefusal", "anthropicKeyField", "anthropicKeySaved"}));
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        const std::optional<test::ProbeItem> line = seen.item("openAIKeyRefusal");
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->truncated);
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("invite-refused-") + launch.name);
        const std::optional<QByteArray> openAIKept = keyRingBytes(QStringLiteral("openAI"));
        const std::optional<QByteArray> anthropicKept = keyRingBytes(QStringLiteral("anthropic"));
        std::cout << launch.name << ": key ring openAI " << asOdC(openAIKept).toStdString() << "; anthropic "
                  << asOdC(anthropicKept).toStdString() << std::endl;
        EXPECT_EQ(openAIKept, std::nullopt) << "the invite code was kept as the OpenAI key";
        EXPECT_EQ(anthropicKept, launch.anthropicKey);
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(invite), QStringList());
    }

    // A meeting: its notes go to Anthropic with the key saved last, and the
    // code goes nowhere.
    ASSERT_TRUE(start());
    ASSERT_TRUE(recordAndStop(1));
    EXPECT_GT(anthropic.requestCount(), 0);
    for (const test::HttpRequest& request : anthropic.requests())
        EXPECT_EQ(request.header("x-api-key"), launches[1].anthropicKey) << request.path.toStdString();
    int carryingTheCode = 0;
    for (const test::FakeHttpServer* server : {&openAI, &anthropic})
        for (const test::HttpRequest& request : server->requests())
            for (const auto& header : request.headers)
                carryingTheCode += header.second.contains("e2einvitetoken") || header.second.contains("jane.doe") ? 1 : 0;
    std::cout << "OpenAI requests " << openAI.requestCount() << ", Anthropic requests " << anthropic.requestCount()
              << " (x-api-key " << anthropic.lastRequest().header("x-api-key").toStdString()
              << "), headers carrying the code " << carryingTheCode << std::endl;
    EXPECT_EQ(openAI.requestCount(), 0) << "no OpenAI key, yet OpenAI was asked";
    EXPECT_EQ(carryingTheCode, 0);
    EXPECT_TRUE(stop());
}

// A key pasted with its line end (through the clipboard) and one typed with
// blanks around it are kept without them, byte for byte, and the requests
// of the next meeting carry them so.
TEST_F(Settings, APastedKeyLosesItsLineEndAndATypedKeyItsBlanksBeforeTheyAreKept)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    auto [openAI, anthropic] = meetingServices();
    const QByteArray pasted = "sk-ant-e2e-pasted-2b8f61";
    const QByteArray typed = "sk-proj-e2e-typed-c04d9e";
    ASSERT_TRUE(start());
    ASSERT_TRUE(setClipboardText(pasted + "\n"));
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("anthropicKeyField")));
    display().chord({0xffe3}, 'v');  // Control+V
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField"), true));
    type("  " + typed + "  ");
    display().tap(kReturn);
    // Each field on its own: the pasted one as it was left, this one by Return.
    ASSERT_TRUE(waitForTrace("^settings: anthropic key saved$"));
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_FALSE(probe().item("openAIKeyRefusal"));
    EXPECT_FALSE(probe().item("anthropicKeyRefusal"));
    const std::optional<QByteArray> openAIKept = keyRingBytes(QStringLiteral("openAI"));
    const std::optional<QByteArray> anthropicKept = keyRingBytes(QStringLiteral("anthropic"));
    std::cout << "key ring openAI: " << asOdC(openAIKept).toStdString() << std::endl
              << "key ring anthropic: " << asOdC(anthropicKept).toStdString() << std::endl;
    EXPECT_EQ(openAIKept, typed);
    EXPECT_EQ(anthropicKept, pasted);
    display().tap(0xff1b);  // Escape
    ASSERT_TRUE(waitForItemGone("settingsView"));

    ASSERT_TRUE(recordAndStop(1));
    EXPECT_GT(openAI.requestCount(), 0);
    EXPECT_GT(anthropic.requestCount(), 0);
    for (const test::HttpRequest& request : openAI.requests())
        EXPECT_EQ(request.header("authorization"), "Bearer " + typed) << request.path.toStdString();
    for (const test::HttpRequest& request : anthropic.requests())
        EXPECT_EQ(request.header("x-api-key"), pasted) << request.path.toStdString();
    std::cout << "OpenAI requests " << openAI.requestCount() << " with authorization \""
              << openAI.lastRequest().header("authorization").toStdString() << "\"; Anthropic requests "
              << anthropic.requestCount() << " with x-api-key \"" << anthropic.lastRequest().header("x-api-key").toStdString()
              << "\"" << std::endl;
    EXPECT_FALSE(processLog().contains(QStringLiteral("couldn't reach")));
    EXPECT_TRUE(stop());
}

// Each screen that the sheet's links open is headed by its own name, in
// both languages; back on the form, the sheet is "Settings" again.
TEST_F(Settings, EveryScreenALinkOpensIsHeadedByItsOwnName)
{
    const struct {
        OvikLanguageChoice language;
        const char* settings;
        QList<std::pair<const char*, const char*>> screens;  // link, title
    } languages[] = {
        {OvikLanguageChoice::english, "Settings",
         {{"connectorsLink", "Connectors"}, {"skinsLink", "Skins"}, {"brainLink", "Memory Brain"},
          {"storageLink", "Storage"}}},
        {OvikLanguageChoice::korean, "설정",
         {{"connectorsLink", "커넥터"}, {"skinsLink", "스킨"}, {"brainLink", "메모리 브레인"},
          {"storageLink", "저장 공간"}}},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.settings);
        setLanguage(language.language);
        ASSERT_TRUE(start());
        ASSERT_TRUE(openSettings());
        // Where each link rests once the sheet stands still: after Back the
        // form slides in again, and the stack takes no click until it is
        // there (on a busy machine two looks can agree halfway).
        QHash<QString, QRectF> resting;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                QHash<QString, QRectF> now;
                for (const auto& [link, title] : language.screens)
                    if (const std::optional<test::ProbeItem> item = seen.item(QString::fromLatin1(link)))
                        now.insert(QString::fromLatin1(link), item->screenRect);
                const bool still = now.size() == language.screens.size() && now == resting;
                resting = now;
                return still;
            },
            "the links standing still"));
        for (const auto& [link, title] : language.screens) {
            SCOPED_TRACE(link);
            const QString name = QString::fromLatin1(link);
            ASSERT_TRUE(waitForScreen(
                [&](const test::ScreenProbe& seen) {
                    const std::optional<test::ProbeItem> item = seen.item(name);
                    return item && item->screenRect == resting.value(name);
                },
                "the link back where it rests"));
            ASSERT_TRUE(clickItemNamed(name));
            ASSERT_TRUE(waitForScreen(
                [](const test::ScreenProbe& seen) { return seen.item(QStringLiteral("settingsBack")).has_value(); },
                "the screen pushed"));
            const std::optional<test::ProbeItem> heading = waitForItem(QStringLiteral("settingsTitle"));
            ASSERT_TRUE(heading);
            EXPECT_EQ(heading->text.toStdString(), std::string(title));
            ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsBack")));
            ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsBack")));
            EXPECT_TRUE(waitForText(QStringLiteral("settingsTitle"), QString::fromUtf8(language.settings)));
        }
        ASSERT_TRUE(stop());
    }
}

// An Anthropic or an OpenAI key typed into the Composio key field is
// refused there with its line, in Korean and in English at 1366 x 768, and
// neither kept nor sent. "Save and refresh" lies inside the
// sheet, so a press on it never lands outside and closes the sheet.
TEST_F(Settings, ALanguageModelKeyInTheComposioFieldIsRefusedAndNeverKept)
{
    const QSize screen(1366, 768);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& composio = composioWithNoAccounts();
    const RefusedKey launches[] = {
        {OvikLanguageChoice::korean, "korean", "sk-ant-api03-e2e-comp-7d1e",
         QString::fromUtf8("이건 Anthropic 키(sk-ant-…)예요. Composio 키로 저장하지 않았어요 — Anthropic 키는 설정 › API "
                           "키에 넣어 주세요.")},
        {OvikLanguageChoice::english, "english", "sk-proj-e2e-comp-40b2",
         QStringLiteral("That's an OpenAI key (sk-…), so it wasn't saved as the Composio key — an OpenAI key goes in "
                        "Settings › API Keys.")},
    };
    for (const RefusedKey& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QStringLiteral("composioKeyField")));
        type(launch.key);
        ASSERT_TRUE(tabTo(QStringLiteral("composioUserField")));
        type("e2e-user");
        display().tap(kReturn);
        ASSERT_TRUE(waitForText("composioKeyRefusal", launch.line)) << probe().describe().toStdString();
        EXPECT_TRUE(waitForTrace(QStringLiteral("^settings: composio key not saved, an %1 key in the Composio field$")
                                     .arg(launch.key.startsWith("sk-ant-") ? "Anthropic" : "OpenAI")));
        ASSERT_TRUE(expectOnScreen({"composioKeyField", "composioKeyRefusal", "composioUserField", "composioSaveButton"}));
        const test::ScreenProbe seen = probe();
        const std::optional<test::ProbeItem> sheet = seen.item("settingsView");
        const std::optional<test::ProbeItem> button = seen.item("composioSaveButton");
        const std::optional<test::ProbeItem> field = seen.item("composioKeyField");
        const std::optional<test::ProbeItem> line = seen.item("composioKeyRefusal");
        ASSERT_TRUE(sheet && button && field && line);
        std::cout << launch.name << ": sheet " << sheet->screenRect.top() << ".." << sheet->screenRect.bottom()
                  << ", button " << button->screenRect.top() << ".." << button->screenRect.bottom() << " (shown "
                  << button->visibleRect().height() << " of " << button->rect.height() << ")" << std::endl;
        EXPECT_TRUE(sheet->screenRect.contains(button->screenRect)) << seen.describe().toStdString();
        EXPECT_GE(button->visibleRect().height(), button->rect.height() - 0.5) << "the button is cut";
        EXPECT_GE(line->rect.top(), field->rect.bottom() - 1);
        EXPECT_FALSE(line->truncated);
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("composio-refused-") + launch.name);
        EXPECT_EQ(keyRingSecret(QStringLiteral("composio")), std::nullopt);
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(launch.key), QStringList());
    }

    EXPECT_EQ(requestsCarrying(composio, "sk-"), 0);
}

// At 1366 x 768, the form scrolled with the wheel until the Composio key
// field shows at the sheet's bottom edge: a click in the field brings
// "Save and refresh" below it fully into the sheet, so a press on it lands
// on it and not outside the sheet (which would close it, the typed key
// lost).
TEST_F(Settings, AClickInTheComposioKeyFieldBringsItsSaveButtonFullyIntoTheSheet)
{
    const QSize screen(1366, 768);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    const std::optional<test::ProbeItem> form = waitForItem("settingsForm");
    ASSERT_TRUE(form);
    const QPoint middle = form->screenRect.center().toPoint();
    const auto fullyShown = [](const std::optional<test::ProbeItem>& item) {
        return item && item->visibleRect().height() >= item->rect.height() - 0.5;
    };
    ASSERT_TRUE(waitFor([&] {
        if (fullyShown(probe().item("composioKeyField")))
            return true;
        display().wheel(middle.x(), middle.y(), 1);
        pause(150);
        return false;
    }, kWaitTimeoutMs));
    std::optional<test::ProbeItem> button = probe().item("composioSaveButton");
    std::cout << "scrolled: button " << (button ? button->visibleRect().height() : 0.0) << " of 26 shown" << std::endl;
    ASSERT_TRUE(clickItemNamed(QStringLiteral("composioKeyField")));
    display().typeText("ak_e2e_typed_3b7a");
    ASSERT_TRUE(waitForScreen([&](const test::ScreenProbe& seen) { return fullyShown(seen.item("composioSaveButton")); },
                              QStringLiteral("Save and refresh shown whole")));
    const test::ScreenProbe seen = probe();
    const std::optional<test::ProbeItem> sheet = seen.item("settingsView");
    button = seen.item("composioSaveButton");
    ASSERT_TRUE(sheet && button);
    std::cout << "clicked: sheet " << sheet->screenRect.top() << ".." << sheet->screenRect.bottom() << ", button "
              << button->screenRect.top() << ".." << button->screenRect.bottom() << std::endl;
    EXPECT_TRUE(sheet->screenRect.contains(button->screenRect)) << seen.describe().toStdString();
    keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("composio-save-in-sheet"));
    EXPECT_TRUE(stop());
}

// Return in either Composio field saves them, as "Save and refresh" does:
// the key goes to the key ring and to Composio, the user id to the settings.
TEST_F(Settings, ReturnInEitherComposioFieldSavesTheKeyAndTheUserId)
{
    setLanguage(OvikLanguageChoice::english);
    test::FakeHttpServer& composio = composioWithNoAccounts();
    const QByteArray own = "ak_e2e_composio_51c0";
    ASSERT_TRUE(startAt(QStringLiteral("composioUserField")));
    type("e2e-user");
    ASSERT_TRUE(tabTo(QStringLiteral("composioKeyField"), true));
    display().typeText(own);
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("composio")) == QString::fromLatin1(own); },
                        kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return requestsCarrying(composio, own) > 0; }, kWaitTimeoutMs));
    EXPECT_EQ(settings().string(OvikCloud::composioUserIdKey), QStringLiteral("e2e-user"));
    EXPECT_TRUE(stop());
    std::cout << "Composio requests " << composio.requestCount() << ", with the Composio key "
              << requestsCarrying(composio, own) << ", with an OpenAI or Anthropic key "
              << requestsCarrying(composio, "sk-") << std::endl;
    EXPECT_EQ(requestsCarrying(composio, "sk-"), 0);
}

// A kept key that breaks the rule (an Anthropic key kept as the OpenAI key,
// an OpenAI key kept as the Composio key and as the GitHub token) is told
// under its field as what it is: kept, not used, replaced by a new key. It
// stays in the key ring and Composio never gets it.
TEST_F(Settings, AKeptKeyThatBreaksTheRuleIsToldAsKeptButNotUsedAndIsNeverSent)
{
    test::FakeHttpServer& composio = composioWithNoAccounts();
    settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
    const QString keptOpenAI = QStringLiteral("sk-ant-api03-e2e-kept-6a1f");
    const QString keptComposio = QStringLiteral("sk-proj-e2e-kept-c3d0");
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), keptOpenAI));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("composio"), keptComposio));
    const QString keptToken = QStringLiteral("sk-proj-e2e-kept-token-5e");
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), keptToken));
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        QString openAI;
        QString composio;
        QString notSent;
        QString token;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::english, "english",
         QStringLiteral("The kept OpenAI key is an Anthropic key (sk-ant-…), so it's kept but not used — a new key "
                        "saved here replaces it."),
         QStringLiteral("The kept Composio key is an OpenAI key (sk-…), so it's kept but not used — a new key saved "
                        "here replaces it."),
         QStringLiteral("nothing was sent to Composio"),
         QStringLiteral("The kept GitHub token is an OpenAI key (sk-…), so it's kept but not used — a new token saved "
                        "here replaces it.")},
        {OvikLanguageChoice::korean, "korean",
         QString::fromUtf8("저장된 OpenAI 키는 Anthropic 키(sk-ant-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 "
                           "바뀌어요."),
         QString::fromUtf8("저장된 Composio 키는 OpenAI 키(sk-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 "
                           "바뀌어요."),
         QString::fromUtf8("Composio에 보내지 않았어요"),
         QString::fromUtf8("저장된 GitHub 토큰은 OpenAI 키(sk-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 토큰을 저장하면 "
                           "바뀌어요.")},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QStringLiteral("openAIKeyField")));
        ASSERT_TRUE(waitForText("openAIKeyRefusal", launch.openAI)) << probe().describe().toStdString();
        ASSERT_TRUE(tabTo(QStringLiteral("composioKeyField")));
        ASSERT_TRUE(waitForText("composioKeyRefusal", launch.composio)) << probe().describe().toStdString();
        // The connectors' refresh as the section shows says nothing went.
        ASSERT_TRUE(tabTo(QStringLiteral("allConnectorsLink")));
        ASSERT_TRUE(waitForText("sectionFooter", launch.notSent)) << probe().describe().toStdString();
        ASSERT_TRUE(tabTo(QStringLiteral("tokenField")));
        ASSERT_TRUE(waitForText("tokenProblem", launch.token)) << probe().describe().toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("kept-unused-") + launch.name);
        EXPECT_TRUE(stop());
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), keptOpenAI);
        EXPECT_EQ(keyRingSecret(QStringLiteral("composio")), keptComposio);
        EXPECT_EQ(keyRingSecret(QStringLiteral("github")), keptToken);
    }
    EXPECT_EQ(requestsCarrying(composio, keptComposio.toUtf8()), 0);
    EXPECT_EQ(composio.requestCount(), 0);
}

// Emptying a key field and pressing Return removes that key from the key
// ring, and the line under the field says so, not "Saved ✓".
TEST_F(Settings, EmptyingAKeyFieldRemovesTheKeyAndSaysSo)
{
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-proj-e2e-gone-81a2")));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("anthropic"), QStringLiteral("sk-ant-e2e-gone-0c4b")));
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        const char* field;
        const char* account;
        const char* line;
        QString label;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::english, "english", "openAIKeyField", "openAI", "openAIKeyRemoved",
         QStringLiteral("OpenAI key removed ✓")},
        {OvikLanguageChoice::korean, "korean", "anthropicKeyField", "anthropic", "anthropicKeyRemoved",
         QString::fromUtf8("Anthropic 키를 지웠어요 ✓")},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QString::fromLatin1(launch.field)));
        display().chord({0xffe3}, 'a');  // Control+A
        display().tap(0xff08);           // BackSpace
        display().tap(kReturn);
        ASSERT_TRUE(waitForText(QString::fromLatin1(launch.line), launch.label)) << probe().describe().toStdString();
        EXPECT_FALSE(probe().item(launch.field == QByteArray("openAIKeyField") ? "anthropicKeyRemoved"
                                                                                : "openAIKeyRemoved"));
        EXPECT_TRUE(waitForTrace(QStringLiteral("^settings: %1 key removed$").arg(launch.account)));
        EXPECT_EQ(keyRingSecret(QString::fromLatin1(launch.account)), std::nullopt);
        EXPECT_TRUE(stop());
    }
}

// Return in one key field saves that field alone. The Anthropic field,
// emptied and left with Tab, says its key is not removed yet; a new OpenAI
// key saved with Return in its own field is kept and its line says so, the
// Anthropic key stays in the key ring and its field keeps saying it is not
// removed (nothing says it was). Return in the emptied field then removes
// its key.
TEST_F(Settings, ReturnInOneKeyFieldLeavesTheOtherFieldsKeyInTheKeyRing)
{
    setLanguage(OvikLanguageChoice::korean);
    const QString anthropicKey = QStringLiteral("sk-ant-e2e-stays-6b1d");
    const QByteArray openAIKey = "sk-proj-e2e-returned-8e52";
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-proj-e2e-before-27c0")));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("anthropic"), anthropicKey));
    ASSERT_TRUE(startAt(QStringLiteral("anthropicKeyField")));
    display().chord({0xffe3}, 'a');  // Control+A
    display().tap(0xff08);           // BackSpace
    display().tap(kTab);
    EXPECT_TRUE(waitForTrace("^settings: anthropic field left empty, key kept$"));
    ASSERT_TRUE(waitForText(QStringLiteral("anthropicKeyNotRemoved"), QString::fromUtf8("아직 지우지 않았어요")))
        << probe().describe().toStdString();

    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField"), true));
    display().chord({0xffe3}, 'a');
    type(openAIKey);
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_TRUE(waitForText(QStringLiteral("openAIKeySaved"), QString::fromUtf8("OpenAI 키를 저장했어요 ✓")))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("openAI")) == QString::fromLatin1(openAIKey); },
                        kWaitTimeoutMs));
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), anthropicKey) << "Return in the OpenAI field removed it";
    EXPECT_FALSE(traceLines().contains(QStringLiteral("settings: anthropic key removed")));
    EXPECT_TRUE(expectOnScreen({"openAIKeyField", "openAIKeySaved", "anthropicKeyField", "anthropicKeyNotRemoved"}));
    EXPECT_FALSE(probe().item("anthropicKeyRemoved"));
    EXPECT_EQ(probe().item("saveKeysButton").value_or(test::ProbeItem()).text, QString::fromUtf8("키 저장"))
        << "the button spoke for a press of its own";
    keepScreenshot(waitForWindow("^OVIK$"), "return-saves-its-own-field");

    // Return in the emptied field removes its own key, and says so there.
    ASSERT_TRUE(tabTo(QStringLiteral("anthropicKeyField")));
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: anthropic key removed$"));
    EXPECT_TRUE(waitForText(QStringLiteral("anthropicKeyRemoved"), QString::fromUtf8("Anthropic 키를 지웠어요 ✓")));
    EXPECT_TRUE(waitForItemGone(QStringLiteral("anthropicKeyNotRemoved")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(openAIKey));
    EXPECT_TRUE(stop());
    EXPECT_EQ(filesContaining(openAIKey), QStringList()) << "the key was written in the clear";
}

// A working Composio key lists Gmail and Google Calendar as connected; a
// key saved after it that Composio refuses reaches nothing, and the list
// says so: every row offers "Connect", none says "Connected".
TEST_F(Settings, AfterComposioRefusesANewKeyNoAppShowsAsConnected)
{
    setLanguage(OvikLanguageChoice::english);
    const QByteArray working = "ak_e2e_working_41c9";
    const QByteArray refused = "ak_e2e_refused_93d0";
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("composio"), QString::fromLatin1(working)));
    settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([working](const test::HttpRequest& request) {
        if (request.header("x-api-key") != working)
            return test::HttpReply::json(R"({"error":{"message":"Invalid API key"}})", 401);
        return test::HttpReply::json(R"({"items":[{"id":"ca_mail","status":"ACTIVE","toolkit":{"slug":"gmail"}},)"
                                     R"({"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})");
    });
    const auto connected = [](const test::ScreenProbe& seen, const char* slug) -> std::optional<bool> {
        const std::optional<test::ProbeItem> row = seen.item(QStringLiteral("connectorRow_") + QLatin1String(slug));
        if (!row)
            return std::nullopt;
        const bool says = seen.itemInside(*row, QString(), QStringLiteral("Connected")).has_value();
        const bool offers = seen.itemInside(*row, QStringLiteral("connectButton")).has_value();
        if (says == offers)
            return std::nullopt;
        return says;
    };
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("composioKeyField")));
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            return connected(seen, "GMAIL") == true && connected(seen, "GOOGLECALENDAR") == true
                   && connected(seen, "GOOGLEDRIVE") == false;
        },
        QStringLiteral("Gmail and Google Calendar connected with the working key")))
        << probe().describe().toStdString();

    display().typeText(refused);
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("composio")) == QString::fromLatin1(refused); },
                        kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return requestsCarrying(composio, refused) > 0; }, kWaitTimeoutMs));
    EXPECT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            return connected(seen, "GMAIL") == false && connected(seen, "GOOGLECALENDAR") == false
                   && connected(seen, "GOOGLEDRIVE") == false;
        },
        QStringLiteral("no app connected with the refused key")))
        << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "composio-refused-nothing-connected");
    // The section's footer, below the list, says why.
    ASSERT_TRUE(tabTo(QStringLiteral("allConnectorsLink")));
    const std::optional<test::ProbeItem> footer =
        waitForText(QStringLiteral("sectionFooter"), QStringLiteral("The Composio key isn't accepted"));
    EXPECT_TRUE(footer) << probe().describe().toStdString();
    EXPECT_TRUE(stop());
}

// An Anthropic or an OpenAI key typed into the Sync section's GitHub token
// field is refused there with its line and never kept; the token saved
// after it is what the relay's requests carry.
TEST_F(Settings, ALanguageModelKeyInTheGitHubTokenFieldIsRefusedAndNeverSent)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const RefusedKey launches[] = {
        {OvikLanguageChoice::english, "english", "sk-ant-api03-e2e-gh-2f90",
         QStringLiteral("That's an Anthropic key (sk-ant-…), so it wasn't saved as the GitHub token — an Anthropic key "
                        "goes in Settings › API Keys.")},
        {OvikLanguageChoice::korean, "korean", "sk-proj-e2e-gh-b71c",
         QString::fromUtf8("이건 OpenAI 키(sk-…)예요. GitHub 토큰으로 저장하지 않았어요 — OpenAI 키는 설정 › API 키에 넣어 "
                           "주세요.")},
    };
    for (const RefusedKey& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QStringLiteral("tokenField")));
        type(launch.key);
        ASSERT_TRUE(press(QStringLiteral("saveTokenButton")));
        ASSERT_TRUE(waitForText("tokenProblem", launch.line)) << probe().describe().toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("token-refused-") + launch.name);
        EXPECT_EQ(keyRingSecret(QStringLiteral("github")), std::nullopt);
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(launch.key), QStringList());
    }

    // The token itself is kept (Return saves it, as "Save" does), and the
    // relay's requests carry it alone.
    ASSERT_TRUE(startAt(QStringLiteral("tokenField")));
    type(api.token().toUtf8());
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("github")) == api.token(); }, kWaitTimeoutMs));
    EXPECT_TRUE(stop());
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return api.file(QStringLiteral("devices/mac.json")).has_value(); }, kStartTimeoutMs * 2));
    EXPECT_TRUE(stop());
    EXPECT_GT(requestsCarrying(github, api.token().toUtf8()), 0);
    EXPECT_EQ(requestsCarrying(github, "sk-"), 0);
}

// A GitHub token typed into the OpenAI or the Anthropic field is refused
// there with its line, in Korean and in English, on a 1366 x 768 desktop
// with frames and the main window at its minimum size, and kept nowhere:
// the meeting recorded meanwhile waits for an OpenAI key and nothing
// reaches either service. The real keys typed after it are kept, and the
// waiting meeting goes to OpenAI and to Anthropic with them alone.
TEST_F(Settings, AGitHubTokenInEitherLanguageModelsKeyFieldIsRefusedAndNeverSent)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    auto [openAI, anthropic] = meetingServices();
    struct Launch {
        OvikLanguageChoice language;
        const char* name;
        QByteArray openAIField;
        QByteArray anthropicField;
        QString openAIRefusal;
        QString anthropicRefusal;
    };
    const Launch launches[] = {
        {OvikLanguageChoice::korean, "korean", "ghp_e2eTokenForOpenAI9f3c2a71d0b4", "github_pat_11E2E0Anthropic_7c5d",
         QString::fromUtf8("이건 GitHub 토큰(ghp_…)이에요. OpenAI 키로 저장하지 않았어요 — GitHub 토큰은 설정 › 동기화에 넣어 "
                           "주세요."),
         QString::fromUtf8("이건 GitHub 토큰(ghp_…)이에요. Anthropic 키로 저장하지 않았어요 — GitHub 토큰은 설정 › 동기화에 "
                           "넣어 주세요.")},
        {OvikLanguageChoice::english, "english", "github_pat_11E2E0OpenAI_41ab", "ghp_e2eTokenForAnthropic6b18e2",
         QStringLiteral("That's a GitHub token (ghp_…), so it wasn't saved as the OpenAI key — a GitHub token goes in "
                        "Settings › Sync."),
         QStringLiteral("That's a GitHub token (ghp_…), so it wasn't saved as the Anthropic key — a GitHub token goes "
                        "in Settings › Sync.")},
    };
    const auto waiting = [&] {
        StoreFile store(storePath());
        return store.isOpen() && store.value("SELECT count(*) FROM RecordingSession WHERE qualityPassPending = 1 "
                                             "AND stateRaw = 'ready'").toInt() == 1;
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QStringLiteral("openAIKeyField")));
        display().typeText(launch.openAIField);
        ASSERT_TRUE(tabTo(QStringLiteral("anthropicKeyField")));
        display().typeText(launch.anthropicField);
        display().tap(kReturn);
        ASSERT_TRUE(waitForText("openAIKeyRefusal", launch.openAIRefusal)) << probe().describe().toStdString();
        ASSERT_TRUE(waitForText("anthropicKeyRefusal", launch.anthropicRefusal)) << probe().describe().toStdString();
        EXPECT_TRUE(waitForTrace("^settings: openAI key not saved, a GitHub token in the OpenAI field$"));
        EXPECT_TRUE(waitForTrace("^settings: anthropic key not saved, a GitHub token in the Anthropic field$"));
        {
            const test::ScreenProbe seen = probe();
            EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
            const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
            ASSERT_TRUE(main);
            EXPECT_EQ(main->geometry.size(), minimum);
            for (const auto& [name, fieldName] : {std::pair{"openAIKeyRefusal", "openAIKeyField"},
                                                  std::pair{"anthropicKeyRefusal", "anthropicKeyField"}}) {
                const std::optional<test::ProbeItem> line = seen.item(name);
                const std::optional<test::ProbeItem> field = seen.item(fieldName);
                ASSERT_TRUE(line && field) << name;
                EXPECT_FALSE(line->truncated) << name;
                EXPECT_GE(line->rect.top(), field->rect.bottom() - 1) << name;
                EXPECT_LE(line->rect.right(), field->rect.right() + 1) << name;
            }
        }
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("github-token-refused-") + launch.name);
        EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
        EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), std::nullopt);
        if (launch.language == OvikLanguageChoice::korean) {
            // A meeting while no key is kept: it waits with its audio.
            display().tap(0xff1b);  // Escape
            ASSERT_TRUE(waitForItemGone("settingsView"));
            ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
            ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
            const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
            ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
            ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
            ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
            ASSERT_TRUE(waitFor(waiting, 90000)) << "the meeting does not wait for its key";
        }
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(launch.openAIField), QStringList());
        EXPECT_EQ(filesContaining(launch.anthropicField), QStringList());
    }
    std::cout << "while refused: OpenAI requests " << openAI.requestCount() << ", Anthropic requests "
              << anthropic.requestCount() << std::endl;
    EXPECT_EQ(openAI.requestCount(), 0);
    EXPECT_EQ(anthropic.requestCount(), 0);

    // The real keys: kept, and the waiting meeting goes with them alone.
    // The Anthropic key first: each saved key runs the waiting meeting at
    // once, and with the OpenAI key alone its notes would go to OpenAI
    // before the Anthropic key is typed.
    const QByteArray openAIKey = "sk-proj-e2e-real-after-token-3a9d";
    const QByteArray anthropicKey = "sk-ant-api03-e2e-real-after-token-c6e1";
    ASSERT_TRUE(startAt(QStringLiteral("anthropicKeyField")));
    display().typeText(anthropicKey);
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField"), true));
    // The Anthropic key as its field was left, the OpenAI key by Return.
    ASSERT_TRUE(waitForTrace("^settings: anthropic key saved$"));
    display().typeText(openAIKey);
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: openAI key saved$"));
    EXPECT_FALSE(probe().item("openAIKeyRefusal"));
    EXPECT_FALSE(probe().item("anthropicKeyRefusal"));
    ASSERT_TRUE(waitFor([&] { return recordingsDone() == 1; }, 180000)) << "the waiting meeting was not transcribed";
    EXPECT_TRUE(stop());
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(openAIKey));
    EXPECT_EQ(keyRingSecret(QStringLiteral("anthropic")), QString::fromLatin1(anthropicKey));
    std::cout << "with the keys: OpenAI requests " << openAI.requestCount() << " (authorization \""
              << openAI.lastRequest().header("authorization").toStdString() << "\"), Anthropic requests "
              << anthropic.requestCount() << " (x-api-key \"" << anthropic.lastRequest().header("x-api-key").toStdString()
              << "\")" << std::endl;
    EXPECT_GT(openAI.requestCount(), 0);
    EXPECT_GT(anthropic.requestCount(), 0);
    for (const test::HttpRequest& request : openAI.requests())
        EXPECT_EQ(request.header("authorization"), "Bearer " + openAIKey) << request.path.toStdString();
    for (const test::HttpRequest& request : anthropic.requests())
        EXPECT_EQ(request.header("x-api-key"), anthropicKey) << request.path.toStdString();
    for (const test::FakeHttpServer* server : {&openAI, &anthropic}) {
        EXPECT_EQ(requestsCarrying(*server, "ghp_"), 0);
        EXPECT_EQ(requestsCarrying(*server, "github_pat_"), 0);
    }
}

// A Composio key or an invite code typed into the Sync section's token
// field is refused there with its line, in English and in Korean, and kept
// nowhere: "Sync now" stays off and GitHub is never asked. A GitHub token
// saved after them is kept, and the relay's requests carry it alone.
TEST_F(Settings, AComposioKeyOrAnInviteCodeInTheSyncTokenFieldIsRefusedAndNeverReachesGitHub)
{
    const QSize screen(1366, 768);
    const QSize minimum(1142, 640);
    ASSERT_TRUE(withScreen(screen));
    ASSERT_TRUE(withFramedWindows());
    settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github, QStringLiteral("owner/relay"), QStringLiteral("ghp_e2eRelayToken0c7b41f2a9d3"));
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    const RefusedKey launches[] = {
        {OvikLanguageChoice::english, "english", "ak_e2eComposioForSync5d20",
         QStringLiteral("That's a Composio key (ak_…), so it wasn't saved as the GitHub token — a Composio key goes in "
                        "Settings › Connectors.")},
        {OvikLanguageChoice::korean, "korean", "jane.doe@example.com.1766140000.e2einvitetokensync8f3a",
         QString::fromUtf8("이건 초대 코드예요, 토큰이 아니에요. 저장하지 않았어요 — 초대 코드는 첫 실행 안내의 Brain 카드에 넣어야 "
                           "해요.")},
    };
    for (const RefusedKey& launch : launches) {
        SCOPED_TRACE(launch.name);
        setLanguage(launch.language);
        ASSERT_TRUE(startAt(QStringLiteral("tokenField")));
        display().typeText(launch.key);
        ASSERT_TRUE(press(QStringLiteral("saveTokenButton")));
        ASSERT_TRUE(waitForText("tokenProblem", launch.line)) << probe().describe().toStdString();
        const test::ScreenProbe seen = probe();
        EXPECT_EQ(test::layoutFaults(seen), QStringList()) << seen.describe().toStdString();
        const std::optional<test::ProbeItem> line = seen.item("tokenProblem");
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->truncated);
        const std::optional<test::ProbeItem> syncNow = seen.item("syncNowButton");
        ASSERT_TRUE(syncNow);
        EXPECT_FALSE(syncNow->enabled) << "Sync now is on without a token";
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), screen)), QStringLiteral("sync-token-refused-") + launch.name);
        EXPECT_EQ(keyRingSecret(QStringLiteral("github")), std::nullopt);
        EXPECT_TRUE(stop());
        EXPECT_EQ(filesContaining(launch.key), QStringList());
    }
    std::cout << "while refused: GitHub requests " << github.requestCount() << std::endl;
    EXPECT_EQ(github.requestCount(), 0);

    // The token itself is kept (Return saves it, as "Save" does), and
    // "Sync now" sends it alone.
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(startAt(QStringLiteral("tokenField")));
    display().typeText(api.token().toUtf8());
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("github")) == api.token(); }, kWaitTimeoutMs));
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<test::ProbeItem> button = probe().item("syncNowButton");
            return button && button->enabled;
        },
        kWaitTimeoutMs));
    ASSERT_TRUE(press(QStringLiteral("syncNowButton")));
    ASSERT_TRUE(waitFor([&] { return api.file(QStringLiteral("devices/mac.json")).has_value(); }, kStartTimeoutMs * 2));
    EXPECT_TRUE(stop());
    std::cout << "with the token: GitHub requests " << github.requestCount() << ", carrying it "
              << requestsCarrying(github, api.token().toUtf8()) << std::endl;
    EXPECT_EQ(requestsCarrying(github, api.token().toUtf8()), github.requestCount());
    EXPECT_EQ(requestsCarrying(github, "ak_e2e"), 0);
    EXPECT_EQ(requestsCarrying(github, "e2einvitetoken"), 0);
}

// An invite code typed into the Composio key field is taken, as the field
// promises, and goes to the hosted proxy alone: Composio's own host never
// sees the code or the address in it. A GitHub token typed there before is
// refused with its line and kept nowhere.
TEST_F(Settings, AnInviteCodeInTheComposioFieldGoesToTheHostedProxyOnly)
{
    test::FakeHttpServer& composio = composioWithNoAccounts();
    test::FakeHttpServer& cloud = fakeService(OvikCloud::cloudHostKey);
    cloud.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(R"({"items":[]})"); });

    const QByteArray token = "ghp_e2eTokenForComposio2e61a9c0";
    setLanguage(OvikLanguageChoice::korean);
    ASSERT_TRUE(startAt(QStringLiteral("composioKeyField")));
    display().typeText(token);
    ASSERT_TRUE(tabTo(QStringLiteral("composioUserField")));
    display().typeText("e2e-user");
    display().tap(kReturn);
    ASSERT_TRUE(waitForText("composioKeyRefusal",
                            QString::fromUtf8("이건 GitHub 토큰(ghp_…)이에요. Composio 키로 저장하지 않았어요 — GitHub 토큰은 "
                                              "설정 › 동기화에 넣어 주세요.")))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitForTrace("^settings: composio key not saved, a GitHub token in the Composio field$"));
    keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("composio-github-token-refused"));
    EXPECT_EQ(keyRingSecret(QStringLiteral("composio")), std::nullopt);
    EXPECT_TRUE(stop());
    EXPECT_EQ(filesContaining(token), QStringList());

    const QByteArray invite = "jane.doe@example.com.1766140000.e2einvitetokencomposio41d7";
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(startAt(QStringLiteral("composioKeyField")));
    display().typeText(invite);
    ASSERT_TRUE(tabTo(QStringLiteral("composioUserField")));
    display().chord({0xffe3}, 'a');  // Control+A: the user id typed at the launch before
    display().typeText("e2e-user");
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("composio")) == QString::fromLatin1(invite); },
                        kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return requestsCarrying(cloud, invite) > 0; }, kWaitTimeoutMs))
        << "the Connectors section did not ask the hosted proxy";
    EXPECT_FALSE(probe().item("composioKeyRefusal"));
    keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("composio-invite-taken"));
    EXPECT_TRUE(stop());
    for (const test::HttpRequest& request : cloud.requests())
        EXPECT_TRUE(request.path.startsWith(QStringLiteral("/api/ovik/cloud/composio/"))) << request.path.toStdString();
    std::cout << "hosted proxy requests " << cloud.requestCount() << " (" << cloud.lastRequest().path.toStdString()
              << "), Composio requests " << composio.requestCount() << std::endl;
    EXPECT_EQ(composio.requestCount(), 0) << "the invite code went to Composio's own host";
    EXPECT_EQ(requestsCarrying(composio, "jane.doe"), 0);
    EXPECT_EQ(requestsCarrying(cloud, "ghp_"), 0);
}

// "Clean now" on the storage screen: the audio of the meeting past the
// thirty days' retention goes, file and rows; the young meeting's audio,
// and every meeting with its transcript and notes, stay.
TEST_F(Settings, CleanNowRemovesOnlyTheAudioPastItsRetention)
{
    setLanguage(OvikLanguageChoice::english);
    // The automatic clean-up has just run, so only the button cleans.
    settings().setObject(QStringLiteral("storageJanitorLastRun"), QDateTime::currentDateTimeUtc());
    const QString sessions = sessionsDirectory(QStringLiteral("default"));
    const QString oldAudio = sessions + QStringLiteral("/OldReview/mic.m4a");
    const QString youngAudio = sessions + QStringLiteral("/YoungReview/mic.m4a");
    for (const QString& path : {oldAudio, youngAudio}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40000, 'a'));
    }
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        addMeeting(*container->mainContext(), QStringLiteral("Old review"), QStringLiteral("OldReview"),
                   now.addDays(-60), QStringLiteral("Old summary."), QStringLiteral("OldReview/mic.m4a"));
        addMeeting(*container->mainContext(), QStringLiteral("Young review"), QStringLiteral("YoungReview"),
                   now.addDays(-2), QStringLiteral("Young summary."), QStringLiteral("YoungReview/mic.m4a"));
    }
    const auto assets = [&](const QString& title) {
        StoreFile store(storePath());
        return store.value(QStringLiteral("SELECT count(*) FROM AudioAsset a JOIN RecordingSession s "
                                          "ON a._owner = s.id WHERE s.title = '%1'").arg(title)).toInt();
    };
    ASSERT_EQ(assets(QStringLiteral("Old review")), 1);
    ASSERT_TRUE(start());

    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(press(QStringLiteral("storageLink")));
    ASSERT_TRUE(press(QStringLiteral("cleanNowButton")));
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(oldAudio); }, kWaitTimeoutMs)) << "the old audio is still there";
    EXPECT_TRUE(waitFor([&] { return assets(QStringLiteral("Old review")) == 0; }, kWaitTimeoutMs));
    keepScreenshot(waitForWindow(QStringLiteral("^OVIK$")), QStringLiteral("storage-cleaned"));
    EXPECT_TRUE(stop());

    EXPECT_FALSE(QFileInfo::exists(QFileInfo(oldAudio).absolutePath())) << "the emptied folder stayed";
    EXPECT_TRUE(QFile::exists(youngAudio));
    EXPECT_EQ(assets(QStringLiteral("Young review")), 1);
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_EQ(store.value(QStringLiteral("SELECT count(*) FROM RecordingSession")).toInt(), 2);
    EXPECT_EQ(store.value(QStringLiteral("SELECT count(*) FROM StoredSegment")).toInt(), 2);
    EXPECT_EQ(store.value(QStringLiteral("SELECT count(*) FROM SessionNote WHERE summaryMarkdown = 'Old summary.'")).toInt(), 1);
}

// The morning brief, switched on in the sheet while a notification server
// answers, is posted to it when its hour comes (OVIK_SELFTEST_MORNINGBRIEF
// sets the brief's clock half a minute before the hour at each schedule).
TEST_F(Settings, TheMorningBriefSwitchedOnIsPostedAtItsHour)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setBool(QStringLiteral("morningBriefEnabled"), false);
    settings().setInteger(QStringLiteral("morningBriefHour"), 8);
    // The inbox briefing of the same hour has run today already.
    settings().setString(QStringLiteral("lastAutoBriefDay"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    setEnvironment(QStringLiteral("OVIK_SELFTEST_MORNINGBRIEF"), QStringLiteral("1"));
    ASSERT_TRUE(start());
    test::FakeNotificationServer* notifications = notificationServer();
    ASSERT_NE(notifications, nullptr);

    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(press(QStringLiteral("morningBriefSwitch")));
    ASSERT_TRUE(waitFor([&] { return settings().string(QStringLiteral("morningBriefEnabled")) == QStringLiteral("true"); },
                        kWaitTimeoutMs));
    EXPECT_TRUE(waitForTrace(QStringLiteral("^morning brief: next at \\d{4}-\\d\\d-\\d\\d 08:00$")));
    EXPECT_EQ(notifications->received().size(), 0) << "posted before its hour";
    // The minute's check after the hour.
    ASSERT_TRUE(notifications->waitForNotifications(1, 150000)) << "no morning brief";
    const test::FakeNotificationServer::Notification brief = notifications->received().first();
    EXPECT_EQ(brief.summary, QStringLiteral("OVIK today"));
    EXPECT_EQ(brief.body, QStringLiteral("Shall we look at last night?"));
    EXPECT_TRUE(waitForTrace(QStringLiteral("^morning brief: posted$")));
    EXPECT_TRUE(stop());
    EXPECT_EQ(notifications->received().size(), 1);
}

} // namespace ovik::e2e

namespace ovik::e2e {

// An OpenAI key typed into the sheet and never pressed with Return or
// "Save keys" is kept however its field or the sheet is left: by Tab, by
// "Done", by Escape, by a click outside the sheet. A key the rule refuses
// holds the sheet on "Done", on a click outside and on Escape (its line says
// why, the keyboard stays in it); emptied, the field lets the sheet close and the
// kept key stays. A GitHub token typed into the Sync section is kept by
// "Done" too. The next meeting's cloud pass sends the key typed last.
TEST_F(Settings, AKeyTypedInTheSheetIsKeptHoweverTheFieldOrTheSheetIsLeft)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    auto [openAI, anthropic] = meetingServices();
    // The notes' key, so that the meeting's pass ends with notes.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notes-4c1a"})");
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> main = mainWindow();
    ASSERT_TRUE(main);
    struct Way {
        const char* name;
        QByteArray key;
    };
    const Way ways[] = {
        {"tab", "sk-proj-e2e-tabbed-0a41"},
        {"done", "sk-proj-e2e-done-5e2c"},
        {"escape", "sk-proj-e2e-escape-9b70"},
        {"click outside", "sk-proj-e2e-outside-3d18"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(openSettings());
        ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
        display().chord({0xffe3}, 'a');  // Control+A: the key kept before
        type(way.key);
        const QString name = QString::fromLatin1(way.name);
        if (name == QLatin1String("tab"))
            display().tap(kTab);
        else if (name == QLatin1String("done"))
            ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
        else if (name == QLatin1String("escape"))
            display().tap(0xff1b);
        else
            display().click(main->x + 30, main->y + main->height / 2);
        EXPECT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("openAI")) == QString::fromLatin1(way.key); },
                            kWaitTimeoutMs))
            << asOdC(keyRingBytes(QStringLiteral("openAI"))).toStdString();
        if (name == QLatin1String("tab")) {
            EXPECT_TRUE(waitForText(QStringLiteral("openAIKeySaved"), QStringLiteral("OpenAI key saved ✓")));
            ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
        }
        ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsView")));
        EXPECT_EQ(filesContaining(way.key), QStringList()) << "the key was written in the clear";
    }
    const QByteArray last = ways[3].key;

    // The other service's key: "Done" keeps the sheet open and says why.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
    display().chord({0xffe3}, 'a');
    type("sk-ant-e2e-held-61f2");
    // A click on another field of the sheet is no click outside: the
    // keyboard goes there.
    ASSERT_TRUE(clickItemNamed(QStringLiteral("ownerNameField")));
    EXPECT_TRUE(waitForScreen([&](const test::ScreenProbe& seen) {
        const std::optional<test::ProbeItem> focused = focusedIn(seen, QStringLiteral("OVIK"));
        return seen.item("settingsView") && focused && focused->objectName == QLatin1String("ownerNameField");
    }, QStringLiteral("the keyboard in the name field")));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    EXPECT_TRUE(waitForTrace("^settings: kept open, openAIKeyField holds a key that was not saved$"));
    EXPECT_TRUE(waitForText(QStringLiteral("openAIKeyRefusal"), QStringLiteral("That's an Anthropic key (sk-ant-…)")))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitForScreen([&](const test::ScreenProbe& seen) {
        const std::optional<test::ProbeItem> focused = focusedIn(seen, QStringLiteral("OVIK"));
        return seen.item("settingsView") && focused && focused->objectName == QLatin1String("openAIKeyField");
    }, QStringLiteral("the sheet open with the keyboard in the OpenAI field")));
    keepScreenshot(waitForWindow("^OVIK$"), "sheet-held-by-a-refused-key");
    // Told once, the next close goes (Escape here), and keeps nothing.
    display().tap(0xff1b);
    ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsView"))) << "Escape after the refusal kept the sheet";
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(last));
    // A click outside the sheet over other refused text is held the same
    // way, once.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
    display().chord({0xffe3}, 'a');
    type("sk-ant-e2e-held-7a03");
    display().click(main->x + 30, main->y + main->height / 2);
    EXPECT_FALSE(waitForItemGone(QStringLiteral("settingsView"), 3000)) << "a click outside closed the sheet at once";
    EXPECT_TRUE(waitForText(QStringLiteral("openAIKeyRefusal"), QStringLiteral("That's an Anthropic key (sk-ant-…)")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(last));
    // Emptied, the field lets the sheet go and removes nothing.
    display().chord({0xffe3}, 'a');
    display().tap(0xff08);  // BackSpace
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsView")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), QString::fromLatin1(last));

    // The Sync section's GitHub token, typed and closed with "Done".
    const QByteArray token = "ghp_e2eDoneToken4c81";
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("tokenField")));
    display().typeText(token);
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsView")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("github")), QString::fromLatin1(token));

    if (!qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK")) {
        ASSERT_TRUE(recordAndStop(1));
        EXPECT_GT(openAI.requestCount(), 0);
        for (const test::HttpRequest& request : openAI.requests())
            EXPECT_EQ(request.header("authorization"), "Bearer " + last) << request.path.toStdString();
        std::cout << "OpenAI requests " << openAI.requestCount() << ", the last with authorization \""
                  << openAI.lastRequest().header("authorization").toStdString() << "\"" << std::endl;
    } else {
        std::cout << "no PulseAudio test service: the meeting was not recorded" << std::endl;
    }
    EXPECT_TRUE(stop());
}

// A kept Composio key that passes the key rule but that Composio refuses
// (mistyped, revoked) is changed and removed where the section's error
// points: the key field is there with the kept key, a new key saved with
// Return (the kept user id stays) is the one Composio gets, and "Remove
// key", once confirmed (Escape in its question keeps the key), takes it out
// of the key ring, after which nothing goes to Composio.
TEST_F(Settings, AKeptComposioKeyThatComposioRefusesIsChangedAndRemovedUnderConnectors)
{
    setLanguage(OvikLanguageChoice::english);
    const QByteArray revoked = "ak_e2e_revoked_7c21";
    const QByteArray fresh = "ak_e2e_fresh_0d5e";
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("composio"), QString::fromLatin1(revoked)));
    settings().setString(OvikCloud::composioUserIdKey, QStringLiteral("e2e-user"));
    test::FakeHttpServer& composio = fakeService(OvikCloud::composioHostKey);
    composio.setFallback([revoked](const test::HttpRequest& request) {
        if (request.header("x-api-key") == revoked)
            return test::HttpReply::json(R"({"error":{"message":"Invalid API key"}})", 401);
        return test::HttpReply::json(R"({"items":[]})");
    });
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    // The section's footer tells Composio's refusal and where to look.
    ASSERT_TRUE(tabTo(QStringLiteral("allConnectorsLink")));
    const std::optional<test::ProbeItem> footer =
        waitForText(QStringLiteral("sectionFooter"), QStringLiteral("Couldn't load connectors"));
    ASSERT_TRUE(footer) << probe().describe().toStdString();
    std::cout << "footer: " << footer->text.toStdString() << std::endl;
    ASSERT_TRUE(tabTo(QStringLiteral("composioKeyField"), true));
    EXPECT_TRUE(expectOnScreen({"composioKeyField", "composioUserField", "composioSaveButton", "composioRemoveButton",
                                "composioKeptLine"}));
    EXPECT_GT(requestsCarrying(composio, revoked), 0);
    keepScreenshot(waitForWindow("^OVIK$"), "composio-kept-key-refused");

    display().typeText(fresh);
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return keyRingSecret(QStringLiteral("composio")) == QString::fromLatin1(fresh); },
                        kWaitTimeoutMs));
    ASSERT_TRUE(waitFor([&] { return requestsCarrying(composio, fresh) > 0; }, kWaitTimeoutMs));
    EXPECT_EQ(settings().string(OvikCloud::composioUserIdKey), QStringLiteral("e2e-user"));

    // "Remove key" asks first; Escape there keeps the key.
    ASSERT_TRUE(press(QStringLiteral("composioRemoveButton")));
    ASSERT_TRUE(waitForItem(QStringLiteral("composioRemoveConfirm")));
    {
        const test::ScreenProbe seen = probe();
        const std::optional<test::ProbeItem> focused = focusedIn(seen, QStringLiteral("OVIK"));
        EXPECT_TRUE(focused && focused->objectName == QLatin1String("composioRemoveCancel")) << seen.describe().toStdString();
    }
    keepScreenshot(waitForWindow("^OVIK$"), "composio-remove-asks");
    display().tap(0xff1b);
    ASSERT_TRUE(waitForItemGone(QStringLiteral("composioRemoveConfirm")));
    EXPECT_TRUE(waitForItem(QStringLiteral("settingsView")));
    EXPECT_EQ(keyRingSecret(QStringLiteral("composio")), QString::fromLatin1(fresh));
    ASSERT_TRUE(press(QStringLiteral("composioRemoveButton")));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("composioRemoveConfirm")));
    ASSERT_TRUE(waitForTrace("^settings: composio key removed$"));
    EXPECT_EQ(keyRingSecret(QStringLiteral("composio")), std::nullopt);
    EXPECT_TRUE(waitForItem(QStringLiteral("composioMissing")));
    EXPECT_TRUE(waitForItemGone(QStringLiteral("composioRemoveButton")));
    const int sent = composio.requestCount();
    keepScreenshot(waitForWindow("^OVIK$"), "composio-key-removed");
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("composioKeyField")));
    EXPECT_TRUE(waitForItem(QStringLiteral("composioMissing")));
    EXPECT_FALSE(probe().item("composioRemoveButton"));
    EXPECT_TRUE(stop());
    EXPECT_EQ(composio.requestCount(), sent) << "a request went to Composio without a key";
}

// After the OpenAI field is emptied and saved while ~/.ovik/voice-keys.json
// still holds an OpenAI key, the transcription section says that the cloud
// engine runs and bills with the file's key (no "no OpenAI key" warning),
// and the next meeting's cloud pass indeed sends that key.
TEST_F(Settings, AfterTheOpenAIFieldIsEmptiedTheEngineSectionNamesTheKeyFilesKeyThePassSends)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    auto [openAI, anthropic] = meetingServices();
    const QByteArray fileKey = "sk-proj-e2e-file-9d24";
    writeHomeFile(".ovik/voice-keys.json", R"({"openAI":"sk-proj-e2e-file-9d24","anthropic":"sk-ant-e2e-notes-77b0"})");
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKeyField")));
    display().chord({0xffe3}, 'a');  // Control+A
    display().tap(0xff08);           // BackSpace
    display().tap(kReturn);
    ASSERT_TRUE(waitForTrace("^settings: openAI key removed$"));
    EXPECT_EQ(keyRingSecret(QStringLiteral("openAI")), std::nullopt);
    ASSERT_TRUE(tabTo(QStringLiteral("saveKeysButton")));
    EXPECT_TRUE(waitForText(QStringLiteral("keyFileKeepsKey"), QStringLiteral("still holds the OpenAI key")))
        << probe().describe().toStdString();
    ASSERT_TRUE(tabTo(QStringLiteral("engineCloud")));
    EXPECT_TRUE(waitForText(QStringLiteral("openAIKeySource"),
                            QStringLiteral("The cloud engine uses the OpenAI key in ~/.ovik/voice-keys.json, and the "
                                           "audio is billed to that key.")))
        << probe().describe().toStdString();
    EXPECT_FALSE(probe().item("openAIWarning")) << "the section says there is no OpenAI key";
    keepScreenshot(waitForWindow("^OVIK$"), "engine-with-the-key-files-key");
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    ASSERT_TRUE(waitForItemGone(QStringLiteral("settingsView")));
    if (!qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK")) {
        ASSERT_TRUE(recordAndStop(1));
        EXPECT_GT(openAI.requestCount(), 0);
        for (const test::HttpRequest& request : openAI.requests())
            EXPECT_EQ(request.header("authorization"), "Bearer " + fileKey) << request.path.toStdString();
        std::cout << "OpenAI requests " << openAI.requestCount() << ", the last with authorization \""
                  << openAI.lastRequest().header("authorization").toStdString() << "\"" << std::endl;
    } else {
        std::cout << "no PulseAudio test service: the meeting was not recorded" << std::endl;
    }
    EXPECT_TRUE(stop());
}

// A GitHub token kept as the OpenAI entry of ~/.ovik/voice-keys.json is never
// sent: with the cloud engine chosen, the transcription section says there
// is no OpenAI key, not that the cloud engine bills the audio to the file's
// key.
TEST_F(Settings, AGitHubTokenAsTheKeyFilesOpenAIEntryIsNoKeyTheEngineBills)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setString("transcriptionEngine", "cloudDiarized");
    writeHomeFile(".ovik/voice-keys.json",
                  R"({"openAI":"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78","anthropic":"sk-ant-e2e-notes-77b0"})");
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("engineCloud")));
    EXPECT_TRUE(waitForItem(QStringLiteral("openAIWarning"))) << probe().describe().toStdString();
    EXPECT_FALSE(probe().item("openAIKeySource")) << "the section bills the audio to a key no request carries";
    keepScreenshot(waitForWindow("^OVIK$"), "engine-with-a-github-token-in-the-key-file");
    EXPECT_TRUE(stop());
}

// One stray letter on the focused transcription-language picker (it picks
// by first letter) chooses Korean, a language the device cannot transcribe;
// the next letter chooses English again. The engine setting, never chosen,
// is written by neither, so the final pass stays on the device.
TEST_F(Settings, AStrayKeyOnTheLanguagePickerAndBackLeavesTheEngineUnwritten)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    ASSERT_FALSE(settings().object("transcriptionEngine")) << "transcription engine written beforehand";
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("localePicker")));
    // From English the letter goes round to the first Korean choice.
    display().tap('k');
    ASSERT_TRUE(waitFor([&] { return settings().string("transcribeLocale") == QStringLiteral("auto"); }, kWaitTimeoutMs))
        << settings().string("transcribeLocale").value_or(QString()).toStdString();
    EXPECT_EQ(settings().object("transcriptionEngine"), std::nullopt)
        << settings().string("transcriptionEngine").value_or(QString()).toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "stray-korean");
    display().tap('e');
    ASSERT_TRUE(waitFor([&] { return settings().string("transcribeLocale") == QStringLiteral("en-US"); }, kWaitTimeoutMs));
    EXPECT_TRUE(stop());
    EXPECT_EQ(settings().object("transcriptionEngine"), std::nullopt)
        << settings().string("transcriptionEngine").value_or(QString()).toStdString();
}

} // namespace ovik::e2e

namespace ovik::e2e {

namespace {

constexpr quint32 kDown = 0xff54;

// What the Korean interface says on this computer (on-device models: English
// only), without any key, for each transcription language and engine.
const char* const kKoreanOnDeviceLine =
    "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. 설정 › 내 정보 › 전사 언어를 영어로 "
    "바꾸거나 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나와요.";
const char* const kKoreanOnDevicePage =
    "이 컴퓨터에서는 한국어 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — 설정 › 내 정보 › 전사 언어를 "
    "영어로 바꾸거나 OpenAI 키를 넣고 클라우드 엔진을 고르면 바로 전사해요.";
const char* const kKoreanOnDeviceStart = "이 컴퓨터에서는 한국어를 전사할 수 없어요 — 오디오만 녹음해요";
const char* const kKoreanOnDeviceNotch = "녹음 중 · 한국어는 여기서 전사 못 해요";
const char* const kKoreanFooter =
    "녹음 중 실시간 전사는 이 컴퓨터에서 영어만 돼요 — 한국어 녹음은 끝난 뒤 클라우드 엔진이 전사해요(OpenAI 키 "
    "필요). 여기서 고르는 건 녹음이 끝난 뒤의 마무리 패스예요.";
const char* const kKoreanCloudLine =
    "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없고, 클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — 녹음은 그대로 "
    "돼요. 설정 › API 키에 OpenAI 키를 넣으면 전사가 나와요.";
const char* const kKoreanCloudPage =
    "클라우드 엔진은 OpenAI 키가 있어야 해서 아직 전사하지 못했어요. 오디오는 그대로 있어요 — 설정 › API 키에 OpenAI "
    "키를 넣으면 바로 전사해요.";
const char* const kKoreanCloudStart = "OpenAI 키가 없어서 전사하지 않아요 — 오디오만 녹음해요";
const char* const kKoreanCloudNotch = "녹음 중 · OpenAI 키가 없어 전사 없음";
const char* const kNothingComing = "녹음을 저장했어요 — 전사와 요약은 아직 없어요. 방법은 녹음 페이지에 있어요";
const char* const kEnglishCloudLine =
    "클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — 녹음이 끝나면 실시간 전사만 남아요. 설정 › API 키에 OpenAI 키를 "
    "넣거나 전사 엔진을 '기기에서 (무료)'로 바꾸세요.";
const char* const kEnglishCloudPage =
    "화자분리 전사를 켜뒀는데 OpenAI 키가 없어요. 설정에서 키를 넣거나, 전사 엔진을 '기기에서 (무료)'로 바꾸면 바로 "
    "처리돼요.";
const char* const kEnglishOnDeviceNote = "녹음이 끝나면 이 컴퓨터에서 전사해요 — 비용 0원, 네트워크 없이.";
const char* const kEnglishFooter =
    "녹음 중에는 언제나 기기에서 무료로 전사해요 — 와이파이가 없어도 글자는 남습니다. 여기서 고르는 건 녹음이 끝난 뒤의 "
    "마무리 패스예요.";
const char* const kSavedNoSummary =
    "녹음을 저장했어요 — 전사는 곧 나와요. 요약은 설정 › API 키에 Anthropic이나 OpenAI 키가 있어야 만들어요";

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

class TranscriptionStory : public Settings {
protected:
    QList<QVariantList> recordings()
    {
        StoreFile store(storePath());
        return store.rows("SELECT directoryName, stateRaw, qualityPassPending, processingError, "
                          "(SELECT count(*) FROM StoredSegment) FROM RecordingSession ORDER BY createdAt");
    }
    // A recording from the link, with English speech on the microphone,
    // its record screen's line checked; stopped by the notch's stop button
    // or by the link.
    ::testing::AssertionResult record(const QString& line, const QString& startNotice, const QString& notchLabel,
                                      bool notchStop, const QString& shot)
    {
        const qsizetype before = traceLines().filter(QRegularExpression("^record started, channels: ")).size();
        if (handOver({"ovik://record"}).exitCode != 0)
            return ::testing::AssertionFailure() << "record link refused";
        if (!waitFor([&] { return traceLines().filter(QRegularExpression("^record started, channels: ")).size() > before; },
                     60000))
            return ::testing::AssertionFailure() << "the recording did not start";
        // The notch, while it records, says the recorder's label for it.
        if (!startNotice.isEmpty()) {
            if (!waitForTrace("^notch: notice " + QRegularExpression::escape(startNotice) + "$"))
                return ::testing::AssertionFailure() << "the notch was not told " << startNotice.toStdString();
        }
        if (!notchLabel.isEmpty() && !waitForText(QStringLiteral("recordingLabel"), notchLabel, kWaitTimeoutMs, "OVIK Notch"))
            return ::testing::AssertionFailure() << "the notch does not say " << notchLabel.toStdString();
        keepScreenshot(waitForWindow("^OVIK Notch$"), shot + "-notch-recording");
        // With a recording's page open, the library offers the way back to
        // the record screen.
        if (waitForItem(QStringLiteral("liveRecordingBanner"), 5000))
            if (auto clicked = clickItemNamed(QStringLiteral("liveRecordingBanner")); !clicked)
                return clicked;
        if (line.isEmpty()) {
            if (waitForItem(QStringLiteral("liveNotice"), 3000))
                return ::testing::AssertionFailure() << "the record screen shows a line";
        } else if (!waitForText(QStringLiteral("liveNotice"), line)) {
            return ::testing::AssertionFailure() << "the record screen's line is not " << line.toStdString();
        }
        keepScreenshot(waitForWindow("^OVIK$"), shot + "-record-screen");
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        if (!test::makeSpeechWav(QStringLiteral("good morning everyone the budget review starts now"), speech)
            || !test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")))
            return ::testing::AssertionFailure() << "no speech played";
        if (notchStop) {
            if (auto clicked = clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")); !clicked)
                return clicked;
        } else if (handOver({"ovik://stop"}).exitCode != 0) {
            return ::testing::AssertionFailure() << "stop link refused";
        }
        return ::testing::AssertionSuccess();
    }
    // The saved recording's page: one explanation in the transcript's place,
    // no second one above it, no offer to re-transcribe, no library banner.
    ::testing::AssertionResult pageWaits(const QString& message, const QString& shot)
    {
        if (!waitForText(QStringLiteral("waitingMessage"), message, 60000))
            return ::testing::AssertionFailure() << "the page does not say " << message.toStdString();
        const test::ScreenProbe screen = probe();
        for (const char* name : {"errorBanner", "retryState", "retryButton", "bannerTitle", "rebuildButton"})
            for (const test::ProbeItem& item : screen.items)
                if (item.objectName == QLatin1String(name))
                    return ::testing::AssertionFailure() << name << " is on screen: " << item.text.toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), shot + "-page");
        return ::testing::AssertionSuccess();
    }
    // The settings sheet's line under the transcription language and the
    // transcription section's footer.
    ::testing::AssertionResult settingsSay(const QString& note, const QString& footer, const QString& shot)
    {
        // From the top of the form: the line under the transcription
        // language, then, turning the wheel, the transcription section's
        // footer further down.
        const std::optional<test::ProbeItem> form = waitForItem(QStringLiteral("settingsForm"));
        if (!form)
            return ::testing::AssertionFailure() << "no settings form";
        // The wheel turns over the form's right margin, never over a picker
        // (which the wheel would change).
        const QPoint middle(int(form->screenRect.right()) - 4, int(form->screenRect.center().y()));
        display().wheel(middle.x(), middle.y(), -30);
        if (!waitForText(QStringLiteral("transcriptionNote"), note))
            return ::testing::AssertionFailure() << "the settings do not say " << note.toStdString();
        keepScreenshot(waitForWindow("^OVIK$"), shot + "-settings");
        for (int turn = 0; turn < 16; ++turn) {
            if (waitForText(QStringLiteral("sectionFooter"), footer, 8000)) {
                keepScreenshot(waitForWindow("^OVIK$"), shot + "-settings-footer");
                return ::testing::AssertionSuccess();
            }
            display().wheel(middle.x(), middle.y(), 2);
        }
        return ::testing::AssertionFailure() << "the transcription footer is not " << footer.toStdString();
    }
};

} // namespace

// The first recordings of a new user, whose transcription settings are the
// defaults ("auto", which is Korean, and the on-device engine, which knows
// English only here) and who has no key, walked through the table of
// language and engine in the Korean interface: the record screen, the notch,
// the meeting page, the library's banner and the settings say the same thing
// each time, and a recording that waits is transcribed by itself once a
// language and engine that can do it are chosen.
TEST_F(TranscriptionStory, EveryScreenTellsTheSameStoryForEachLanguageAndEngine)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    withNotch();
    ASSERT_FALSE(settings().object("transcribeLocale")) << "transcription language written beforehand";
    ASSERT_FALSE(settings().object("transcriptionEngine")) << "transcription engine written beforehand";
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));

    // 1. Korean on the device: audio only, said once everywhere.
    ASSERT_TRUE(record(u(kKoreanOnDeviceLine), u(kKoreanOnDeviceStart), u(kKoreanOnDeviceNotch), true, "1-korean-on-device"));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(u(kNothingComing)) + "$"));
    EXPECT_TRUE(waitForText(QStringLiteral("noticeText"), u(kNothingComing), 8000, "OVIK Notch"));
    keepScreenshot(waitForWindow("^OVIK Notch$"), "1-korean-on-device-notch-stop");
    EXPECT_TRUE(traceLines().filter(QRegularExpression("^notch: notice (Wrapping up|마무리하는 중이에요)")).isEmpty());
    ASSERT_TRUE(waitFor([&] { const auto rows = recordings(); return rows.size() == 1 && rows[0][1].toString() == "ready"; }, 90000));
    EXPECT_EQ(recordings()[0][3].toString(), u(kKoreanOnDevicePage));
    EXPECT_TRUE(pageWaits(u(kKoreanOnDevicePage), "1-korean-on-device"));
    ASSERT_TRUE(openSettings());
    EXPECT_TRUE(settingsSay(u(kKoreanOnDeviceLine), u(kKoreanFooter), "1-korean-on-device"));

    // 2. The cloud engine without a key: the waiting recording says at once
    // that only a key helps (never the on-device engine, which cannot do
    // Korean), and so does the next recording.
    ASSERT_TRUE(tabTo(QStringLiteral("engineCloud")));
    display().tap(kSpace);
    ASSERT_TRUE(waitForTrace("^record: transcriptionEngine changed, waiting passes run again$"));
    ASSERT_TRUE(waitFor([&] { return recordings().value(0).value(3).toString() == u(kKoreanCloudPage); }, kWaitTimeoutMs))
        << recordings().value(0).value(3).toString().toStdString();
    EXPECT_TRUE(settingsSay(u(kKoreanCloudLine), u(kKoreanFooter), "2-korean-cloud-without-key"));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    EXPECT_TRUE(pageWaits(u(kKoreanCloudPage), "2-korean-cloud-without-key-first"));
    const qsizetype toldBefore =
        traceLines().filter(QRegularExpression("^notch: notice " + QRegularExpression::escape(u(kNothingComing)) + "$")).size();
    ASSERT_TRUE(record(u(kKoreanCloudLine), u(kKoreanCloudStart), u(kKoreanCloudNotch), false, "2-korean-cloud-without-key"));
    ASSERT_TRUE(waitFor([&] { const auto rows = recordings(); return rows.size() == 2 && rows[1][1].toString() == "ready"; }, 90000));
    EXPECT_EQ(recordings()[1][3].toString(), u(kKoreanCloudPage));
    EXPECT_TRUE(waitFor(
        [&] {
            return traceLines()
                       .filter(QRegularExpression("^notch: notice " + QRegularExpression::escape(u(kNothingComing)) + "$"))
                       .size()
                > toldBefore;
        },
        kWaitTimeoutMs))
        << "a stop by the link says at the notch that nothing is coming too";
    EXPECT_TRUE(pageWaits(u(kKoreanCloudPage), "2-korean-cloud-without-key"));

    // 3. English with the cloud engine and no key: the key or the on-device
    // engine; both waiting recordings say so.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(tabTo(QStringLiteral("localePicker")));
    display().tap(kSpace);
    display().tap(kDown);
    display().tap(kDown);
    display().tap(kReturn);
    ASSERT_TRUE(waitFor([&] { return settings().string("transcribeLocale") == QStringLiteral("en-US"); }, kWaitTimeoutMs));
    EXPECT_EQ(settings().string("transcriptionEngine"), QStringLiteral("cloudDiarized"));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto rows = recordings();
            return rows.size() == 2 && rows[0][3].toString() == u(kEnglishCloudPage)
                && rows[1][3].toString() == u(kEnglishCloudPage);
        },
        kWaitTimeoutMs));
    EXPECT_TRUE(settingsSay(u(kEnglishCloudLine), u(kEnglishFooter), "3-english-cloud-without-key"));

    // 4. English on the device: both waiting recordings are transcribed by
    // themselves, without a press; a new recording gets a live transcript,
    // and the notch promises no summary without a key for one.
    ASSERT_TRUE(tabTo(QStringLiteral("engineLocal")));
    display().tap(kSpace);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto rows = recordings();
            return rows.size() == 2 && rows[0][2].toInt() == 0 && rows[1][2].toInt() == 0;
        },
        180000))
        << "the waiting recordings were not transcribed";
    EXPECT_TRUE(settingsSay(u(kEnglishOnDeviceNote), u(kEnglishFooter), "4-english-on-device"));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("settingsDone")));
    EXPECT_FALSE(waitForItem(QStringLiteral("waitingMessage"), 3000)) << "the page still waits";
    EXPECT_TRUE(traceLines().filter(QRegularExpression("^library: rebuild all")).isEmpty());
    ASSERT_TRUE(record(QString(), QString(), u("듣고 있어요"), true, "4-english-on-device"));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(u(kSavedNoSummary)) + "$"));
    ASSERT_TRUE(waitFor([&] { const auto rows = recordings(); return rows.size() == 3 && rows[2][2].toInt() == 0; }, 180000));
    EXPECT_TRUE(recordings()[2][3].isNull()) << recordings()[2][3].toString().toStdString();
    EXPECT_TRUE(stop());
}

} // namespace ovik::e2e

namespace ovik::e2e {

namespace {

constexpr quint32 kUpKey = 0xff52;
constexpr quint32 kDownKey = 0xff54;
constexpr quint32 kEscapeKey = 0xff1b;

// Whether a combo box's list shows: its rows' texts on screen.
bool aListShows(const test::ScreenProbe& seen)
{
    return !seen.itemsNamed(QStringLiteral("comboRowText")).isEmpty();
}

} // namespace

// A picker of the settings form used by the mouse gives the keyboard back
// as its list closes, however it closes: Escape, a click outside the list,
// a click on a choice. Up, Down, Space and Return typed after it change no
// setting (the settings file stays as it was) and open no list, also once
// another picker was used after it. A picker Tab reached still works by the
// keyboard.
TEST_F(Settings, APickerUsedByTheMouseLeavesNoKeyboardForStrayKeysToChangeItsSetting)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setBool("nightlyObsidianDigest", true);
    settings().setInteger("nightlyDigestHour", 22);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openSettings());
    const std::optional<test::ProbeItem> form = waitForItem(QStringLiteral("settingsForm"));
    ASSERT_TRUE(form) << "no settings form";
    const QString settingsFile = home().configHome() + QStringLiteral("/ovik/settings.conf");
    // The settings file less the marks that work of the program's own
    // (the storage janitor, the vault import, the to-do sweep) writes when
    // it runs, whatever the keys do.
    const auto settingsBytes = [&] {
        QFile file(settingsFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::string();
        static const QRegularExpression ownMarks(
            QStringLiteral("^(storageJanitorLastRun|obsidianLastAutoImportAt|todoTriageLastSweep)=.*\\n"),
            QRegularExpression::MultilineOption);
        return QString::fromUtf8(file.readAll()).remove(ownMarks).toStdString();
    };

    // The wheel turns over the form's right margin until the picker's box
    // stands still in view, whole; the picker and its box as they are then.
    // Out of view, the picker lies above the form's part in view when
    // `above`, else below it.
    const QPoint margin(int(form->screenRect.right()) - 4, int(form->screenRect.center().y()));
    const auto boxInView = [&](const QString& name, bool above, std::optional<test::ProbeItem>& picker,
                               std::optional<test::ProbeItem>& box) {
        std::optional<QRectF> last;
        return waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                picker = seen.item(name);
                box = picker ? seen.itemInside(*picker, QStringLiteral("pickerBox")) : std::nullopt;
                const std::optional<QRectF> before = std::exchange(last, std::nullopt);
                if (box && box->visibleRect() == box->rect && seen.insideWindow(*box)) {
                    last = box->screenRect;
                    return last == before;
                }
                const bool up = box ? box->screenRect.center().y() < form->screenRect.center().y() : above;
                display().wheel(margin.x(), margin.y(), up ? -1 : 1);
                return false;
            },
            kWaitTimeoutMs);
    };

    struct Picker {
        const char* name;
        const char* title;
        bool pickAnother;  // a click on a choice picks another one (the language stays English)
    };
    // From the top of the form down.
    const Picker pickers[] = {
        {"languagePicker", "Language", false},
        {"localePicker", "Transcription language", true},
        {"nightlyDigestHourPicker", "Digest time", true},
    };
    // (The list lies over its box: a click where the box is picks a choice.)
    const char* const closings[] = {"Escape", "a click outside the list", "a click on a choice"};
    for (const char* closing : closings) {
        for (const Picker& p : pickers) {
            SCOPED_TRACE(std::string(p.name) + ", closed by " + closing);
            std::optional<test::ProbeItem> picker, box;
            ASSERT_TRUE(boxInView(QString::fromLatin1(p.name), &p == &pickers[0], picker, box))
                << p.name << " did not come into view";
            clickItem(*box);
            ASSERT_TRUE(waitForScreen(aListShows, "the picker's list"));
            const QString closedBy = QString::fromLatin1(closing);
            if (closedBy == QLatin1String("Escape")) {
                display().tap(kEscapeKey);
            } else if (closedBy == QLatin1String("a click outside the list")) {
                // The picker's title, beside its box in the form.
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> shown = seen.item(QString::fromLatin1(p.name));
                const std::optional<test::ProbeItem> title =
                    shown ? seen.itemInside(*shown, QString(), QString::fromLatin1(p.title)) : std::nullopt;
                ASSERT_TRUE(title) << "no title " << p.title;
                clickItem(*title);
            } else if (closedBy == QLatin1String("a click on a choice")) {
                // The row below the current one (the one above for the
                // last), or the current one.
                const test::ScreenProbe seen = probe();
                const QList<test::ProbeItem> rows = seen.itemsNamed(QStringLiteral("comboRowText"));
                ASSERT_GE(rows.size(), 2) << seen.describe().toStdString();
                // The current choice: the one the box shows.
                const std::optional<test::ProbeItem> shown = seen.item(QString::fromLatin1(p.name));
                const std::optional<test::ProbeItem> inBox =
                    shown ? seen.itemInside(*shown, QStringLiteral("pickerBox")) : std::nullopt;
                QString showing;
                for (const test::ProbeItem& item : seen.items)
                    if (inBox && seen.liesInside(item, *inBox) && !item.text.isEmpty())
                        showing = item.text;
                qsizetype current = -1;
                for (qsizetype i = 0; i < rows.size(); ++i)
                    if (rows[i].text == showing)
                        current = i;
                ASSERT_GE(current, 0) << "no row shows the box's choice \"" << showing.toStdString() << "\"\n"
                                      << seen.describe().toStdString();
                clickItem(rows[!p.pickAnother ? current : current + 1 < rows.size() ? current + 1 : current - 1]);
            }
            ASSERT_TRUE(waitForScreen([](const test::ScreenProbe& seen) { return !aListShows(seen); },
                                      "the picker's list closed"));
            // A choice writes its setting as it is made: the file as it is
            // once the list has closed.
            const std::string before = settingsBytes();
            const test::ScreenProbe after = probe();
            const std::optional<test::ProbeItem> holder = focusedIn(after, QStringLiteral("OVIK"));
            EXPECT_FALSE(holder && holder->objectName == QLatin1String("pickerBox"))
                << "a picker holds the keyboard after the mouse used it";

            display().tap(kUpKey);
            display().tap(kDownKey);
            display().tap(kSpace);
            display().sync();
            EXPECT_FALSE(aListShows(probe())) << "Space opened a list";
            display().tap(kReturn);
            display().sync();
            const test::ScreenProbe seen = probe();
            EXPECT_FALSE(aListShows(seen)) << "a stray key left a list open";
            EXPECT_EQ(settingsBytes(), before) << "a stray key changed a setting";
            keepScreenshot(waitForWindow("^OVIK$"), QStringLiteral("%1-%2").arg(QString::fromLatin1(p.name),
                                                                                 QString(closedBy).replace(' ', '-')));
        }
    }
    EXPECT_EQ(settings().string(QString::fromLatin1(OvikLanguageResolver::storageKey)).value_or(QString()),
              QStringLiteral("english"));

    // By the keyboard, as the mouse left the pickers (the pointer still
    // where it last clicked): Tab reaches a picker, Space opens its list, Up
    // (Down from the first choice) moves to the next choice and Return picks
    // it; then Down and Up on the closed box pick the choices below and
    // above. After each pick the box shows the choice picked and the
    // settings file holds its value, and the picker keeps the keyboard. A
    // language picked makes the views again in it: the sheet is opened
    // again and the picker reached again before its box is looked at. The
    // other two pickers go once more in Korean, and first show what is
    // stored.
    const auto boxText = [](const test::ScreenProbe& seen, const QString& name) {
        const std::optional<test::ProbeItem> shown = seen.item(name);
        const std::optional<test::ProbeItem> inBox = shown ? seen.itemInside(*shown, QStringLiteral("pickerBox")) : std::nullopt;
        QString text;
        for (const test::ProbeItem& item : seen.items)
            if (inBox && seen.liesInside(item, *inBox) && !item.text.isEmpty())
                text = item.text;
        return text;
    };
    const auto stored = [&](const char* key) {
        return settings().object(QString::fromLatin1(key)).value_or(QVariant()).toString();
    };
    const auto viewsMade = [&] {
        static const QRegularExpression made(QStringLiteral("^onboarding: gate shows home$"));
        return traceLines().filter(made).size();
    };
    struct KeyboardPick {
        const char* name;
        const char* key;  // in the settings file
        QStringList values;  // of the choices, from the top
        bool remakes;  // a pick makes the views again
    };
    const KeyboardPick locale{"localePicker", "transcribeLocale", {"auto", "ko-KR", "en-US"}, false};
    const KeyboardPick hour{"nightlyDigestHourPicker", "nightlyDigestHour", {"18", "19", "20", "21", "22", "23"}, false};
    const KeyboardPick language{"languagePicker", OvikLanguageResolver::storageKey, {"system", "korean", "english"}, true};
    for (const KeyboardPick* p : {&locale, &hour, &language, &locale, &hour}) {
        const QString name = QString::fromLatin1(p->name);
        SCOPED_TRACE(std::string(p->name) + " by the keyboard, the form in "
                     + (stored(OvikLanguageResolver::storageKey) == QLatin1String("korean") ? "Korean" : "English"));
        ASSERT_TRUE(tabTo(name));
        const qsizetype at = p->values.indexOf(stored(p->key));
        ASSERT_GE(at, 0) << stored(p->key).toStdString();
        display().tap(kSpace);
        // The list as it stands once it has opened: its rows no longer move.
        QList<QRectF> rows;
        QStringList texts;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                QList<QRectF> now;
                texts.clear();
                for (const test::ProbeItem& row : seen.itemsNamed(QStringLiteral("comboRowText"))) {
                    now.append(row.screenRect);
                    texts.append(row.text);
                }
                const bool still = !now.isEmpty() && now == rows;
                rows = now;
                return still;
            },
            "the list opened by Space"));
        ASSERT_EQ(texts.size(), p->values.size()) << texts.join(", ").toStdString();
        EXPECT_EQ(boxText(probe(), name), texts[at]) << "the box shows another choice than the one stored";
        // Types `keys` and waits until the box shows choice `i` and the file
        // holds its value, both.
        const auto picks = [&](std::initializer_list<quint32> keys, qsizetype i) -> ::testing::AssertionResult {
            const qsizetype made = viewsMade();
            for (const quint32 key : keys)
                display().tap(key);
            if (!waitForScreen([](const test::ScreenProbe& seen) { return !aListShows(seen); }, "the list closed"))
                return ::testing::AssertionFailure() << "the list stayed open";
            if (p->remakes) {
                if (!waitFor([&] { return stored(p->key) == p->values[i] && viewsMade() > made; }, kWaitTimeoutMs))
                    return ::testing::AssertionFailure() << "the file holds \"" << stored(p->key).toStdString()
                                                         << "\" and the views were made again "
                                                         << viewsMade() - made << " times";
                if (!waitForItem(QStringLiteral("settingsForm"), 5000))
                    if (auto opened = openSettings(); !opened)
                        return opened;
                if (auto reached = tabTo(name); !reached)
                    return reached;
            }
            QString showing, holding;
            const bool both = waitFor(
                [&] {
                    showing = boxText(probe(), name);
                    holding = stored(p->key);
                    return showing == texts[i] && holding == p->values[i];
                },
                kWaitTimeoutMs);
            if (both)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "picked \"" << texts[i].toStdString() << "\" ("
                                                 << p->values[i].toStdString() << "); the box shows \""
                                                 << showing.toStdString() << "\", the file holds \""
                                                 << holding.toStdString() << "\"";
        };
        const qsizetype picked = at > 0 ? at - 1 : at + 1;
        EXPECT_TRUE(picks({at > 0 ? kUpKey : kDownKey, kReturn}, picked)) << "an arrow and Return on the list";
        const qsizetype other = picked + 1 < p->values.size() ? picked + 1 : picked - 1;
        EXPECT_TRUE(picks({other > picked ? kDownKey : kUpKey}, other)) << "an arrow on the closed box";
        EXPECT_TRUE(picks({other > picked ? kUpKey : kDownKey}, picked)) << "the other arrow on the closed box";
        const std::optional<test::ProbeItem> holder = focusedIn(probe(), QStringLiteral("OVIK"));
        EXPECT_TRUE(holder && holder->objectName == QLatin1String("pickerBox")) << "the picker lost the keyboard";
        EXPECT_EQ(focused(), name);
    }
    EXPECT_EQ(stored(OvikLanguageResolver::storageKey), QStringLiteral("korean"));
    EXPECT_TRUE(stop());
}

} // namespace ovik::e2e
