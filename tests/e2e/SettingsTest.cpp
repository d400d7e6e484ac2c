// The settings window in the running program: the sidebar's Settings
// button opens the sheet, a key typed into its keyboard-navigable form is
// kept in the key ring only, and the transcription engine picked there
// decides whether the final pass goes to the cloud service. Its daily
// digest runs at once from "Run it now", the storage screen's "Clean now"
// removes the audio past its retention, and the morning brief switched on
// there is posted to the desktop's notification server at its hour.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>


namespace ovik::e2e {
namespace {

constexpr quint32 kTab = 0xff09;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kSpace = 0x20;
constexpr quint32 kShift = 0xffe1;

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

    int recordingsDone()
    {
        StoreFile store(storePath());
        return store.isOpen()
                   ? store.value("SELECT count(*) FROM RecordingSession WHERE qualityPassPending = 0 "
                                 "AND stateRaw IN ('ready', 'failed')")
                         .toInt()
                   : 0;
    }

    ::testing::AssertionResult recordAndStop(int expectedDone)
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
        if (!waitFor([&] { return recordingsDone() == expectedDone; }, 180000))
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
    ASSERT_TRUE(waitForTrace("^settings: keys saved$"));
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
