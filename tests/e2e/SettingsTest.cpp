// The settings window in the running program: the sidebar's Settings
// button opens the sheet, a key typed into its keyboard-navigable form is
// kept in the key ring only, and the transcription engine picked there
// decides whether the final pass goes to the cloud service.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Speech.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>


namespace ovik::e2e {
namespace {

constexpr quint32 kTab = 0xff09;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kSpace = 0x20;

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
        for (int attempt = 0; attempt < 2; ++attempt) {
            display().click(main->x + 120, main->y + main->height - 16 - 19);
            if (waitFor([&] { return traceLines().filter(opened).size() > before; }, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the settings sheet did not open";
    }

    // Presses Tab until the form reports the field focused.
    ::testing::AssertionResult tabTo(const QString& field)
    {
        const QString pattern = QStringLiteral("^settings: focus ") + field + QLatin1Char('$');
        const int before = traceLines().filter(QRegularExpression(pattern)).size();
        for (int i = 0; i < 60; ++i) {
            display().tap(kTab);
            if (waitFor([&] { return traceLines().filter(QRegularExpression(pattern)).size() > before; }, 700))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the focus never reached " << field.toStdString();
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
    ASSERT_TRUE(tabTo(QStringLiteral("openAIKey")));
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

} // namespace ovik::e2e
