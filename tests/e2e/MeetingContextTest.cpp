// The recorder's meeting context in the running program: the record screen
// in the home window's library, and the meeting detector watching the
// sound server's recording clients.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "X11TestWindows.h"

#include "Core/OvikCloud.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {


// A program recording from the test microphone under an application id, as
// a meeting client would; ended with the object.
class RecordingClient {
public:
    explicit RecordingClient(const QString& applicationId)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.id=") + applicationId);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("parecord"),
                        {QStringLiteral("--device=") + qEnvironmentVariable("OVIK_TEST_MIC_SOURCE"),
                         QStringLiteral("/dev/null")});
    }
    ~RecordingClient()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool started() { return m_process.waitForStarted(10000); }

private:
    QProcess m_process;
};

using MeetingContext = OvikE2eTest;

} // namespace

// Ctrl+N in the home window opens the library's record screen on a new
// recording, in either language.
TEST_F(MeetingContext, NewRecordingOpensTheRecordScreen)
{
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        SCOPED_TRACE(language == OvikLanguageChoice::english ? "english" : "korean");
        setLanguage(language);
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
        display().chord({XK_Control_L}, XK_n);
        ASSERT_TRUE(waitForTrace("^record started, channels: "));
        // The recording layout in the library's detail area, by its named
        // controls: the status row with the running clock and the stop button.
        ASSERT_TRUE(waitForTrace("^home: section library$"));
        ASSERT_TRUE(expectOnScreen({"companionLibraryView", "recordView", "recordingLayout", "statusBar",
                                    "recordingDot", "elapsedLabel", "stopButton", "liveTranscript"}));
        EXPECT_FALSE(probe().item("startButton")) << "the idle start button shows beside the recording";
        const std::optional<test::ProbeItem> stopButton = waitForItem("stopButton");
        ASSERT_TRUE(stopButton);
        EXPECT_EQ(stopButton->text, language == OvikLanguageChoice::english ? QString("Stop recording")
                                                                              : QString("녹음 종료"));
        EXPECT_TRUE(stopButton->enabled);
        const QImage page = waitForWindow("^OVIK$");
        ASSERT_FALSE(page.isNull());
        keepScreenshot(page, language == OvikLanguageChoice::english ? "record-screen-en" : "record-screen-ko");
        EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
        EXPECT_TRUE(waitFor(
            [this] {
                StoreFile store(storePath());
                return store.value("SELECT count(*) FROM RecordingSession").toInt() == 1;
            },
            90000));
        EXPECT_TRUE(stop());
        QFile::remove(storePath());
    }
}

TEST_F(MeetingContext, MeetingClientsStartingToRecordAreAnnouncedOneAfterAnother)
{
    setLanguage(OvikLanguageChoice::english);
    // A Zoom meeting window is open: the announcement names the meeting
    // application that runs.
    test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const uint32_t zoom = windows.create({QRect(40, 40, 300, 200), 0x2d8cff, QByteArray("Zoom Meeting"),
                                          QByteArray("zoom\0zoom\0", 10), std::nullopt, true});
    windows.setClientLists({zoom});
    windows.sync();

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^meeting detector watching, \\d+ recording already$"));

    // No notch shows the prompt yet: each announcement is let go at once,
    // so the next meeting client is announced too.
    RecordingClient first(QStringLiteral("us.zoom.Zoom"));
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(waitForTrace("^meeting detected: Zoom in Zoom, no prompt$"));
    RecordingClient second(QStringLiteral("com.microsoft.teams2"));
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(waitForTrace("^meeting detected: Teams in Zoom, no prompt$"));
    // A client that is no meeting application is never announced; one that
    // starts after it is.
    RecordingClient dictation(QStringLiteral("org.example.Dictation"));
    ASSERT_TRUE(dictation.started());
    RecordingClient third(QStringLiteral("app.zoom.Workplace"));
    ASSERT_TRUE(third.started());
    const auto announcements = [this] { return traceLines().filter(QStringLiteral("meeting detected")); };
    EXPECT_TRUE(waitFor([&] { return announcements().size() >= 3; }, kWaitTimeoutMs));
    const QStringList announced = announcements();
    EXPECT_EQ(announced, (QStringList{"meeting detected: Zoom in Zoom, no prompt",
                                      "meeting detected: Teams in Zoom, no prompt",
                                      "meeting detected: Zoom in Zoom, no prompt"}));
    EXPECT_TRUE(stop());
}

// The record screen records a meeting and saves it: the home window's new
// recording starts the recorder, the rough notes typed go with the recording,
// the roster of the meeting window is read while it runs, and the stop
// button saves it into the store.
TEST_F(MeetingContext, RecordScreenRecordsAMeetingAndSavesIt)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("transcribeLocale"), QStringLiteral("en-US"));
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-roster"})");
    // The user allowed the program's own screen pictures earlier (Settings ›
    // Permissions); without that yes the watch reads no roster.
    settings().setBool("screenCaptureAllowed", true);
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.on("POST", "/v1/messages",
                 test::HttpReply::json(R"({"content":[{"type":"tool_use","name":"report_roster","input":)"
                                       R"({"isVideoCall":true,"participants":["Alice","Bob"],"activeSpeaker":"Alice"}}]})"));
    // The meeting's window, in front of the others.
    test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const uint32_t zoom = windows.create({QRect(600, 300, 500, 350), 0x2d8cff, QByteArray("Zoom Meeting"),
                                          QByteArray("zoom\0zoom\0", 10), std::nullopt, true});
    windows.setClientLists({zoom});
    windows.sync();

    ASSERT_TRUE(start());
    // The right rail folded: the picture positions below are those of the
    // content column without it.
    {
        const std::optional<test::ProbeItem> railToggle = waitForItem("rightRailToggle");
        ASSERT_TRUE(railToggle) << "no right-rail toggle";
        clickItem(*railToggle);
        ASSERT_TRUE(waitForItemGone("companionTodoRail"));
    }
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    // The home window's new recording: the library's record screen.
    ASSERT_EQ(handOver({}).exitCode, 0);
    display().chord({XK_Control_L}, XK_n);
    ASSERT_TRUE(waitForTrace("^record started, channels: .*systemAudio"));

    // The recording layout, by its named controls.
    ASSERT_TRUE(waitForTrace("^home: section library$"));
    ASSERT_TRUE(expectOnScreen({"recordingLayout", "statusBar", "stopButton", "notesEditor"}));
    keepScreenshot(waitForWindow("^OVIK$"), "recording");
    // Rough notes, typed into the editor on the right.
    const std::optional<test::ProbeItem> notes = waitForItem("notesEditor");
    ASSERT_TRUE(notes);
    clickItem(*notes);
    for (const char c : QByteArray("budget"))
        display().tap(quint32(c));

    // The first roster read comes 25 s after the start.
    EXPECT_TRUE(waitForTrace("^roster: Alice, Bob active=Alice$", 120000));
    ASSERT_GE(anthropic.requestCount(), 1);
    EXPECT_TRUE(anthropic.requests().first().body.contains("media_type"));  // the meeting window's picture

    const std::optional<test::ProbeItem> stopButton = waitForItem("stopButton");
    ASSERT_TRUE(stopButton);
    clickItem(*stopButton);
    const auto saved = [this] {
        StoreFile store(storePath());
        return store.value("SELECT count(*) FROM RecordingSession").toInt() == 1
            && store.value("SELECT count(*) FROM SessionNote").toInt() == 1;
    };
    EXPECT_TRUE(waitFor(saved, 90000)) << "no recording saved";
    ASSERT_TRUE(stop());

    StoreFile store(storePath());
    const QList<QVariantList> rows = store.rows("SELECT sourceRaw, meetingApp FROM RecordingSession");
    ASSERT_EQ(rows.size(), 1) << store.error().toStdString();
    EXPECT_EQ(rows[0][0].toString(), "macMeeting");
    EXPECT_TRUE(rows[0][1].isNull()) << "the record screen names no meeting application";
    EXPECT_EQ(store.value("SELECT roughMarkdown FROM SessionNote").toString(), "budget");
}
