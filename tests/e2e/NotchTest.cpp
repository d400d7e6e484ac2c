// The notch in the running program: the panel at the top centre of the
// screen (above the other windows on every desktop, off the task bar, shaped
// so that only what it draws takes the pointer), the dashboard self-test, the
// meeting prompt for a meeting client's recording, the screenshot plan saved
// into the store, and the notch chat hiding the main window until it closes.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "FakeContentsApi.h"
#include "FakeNotificationServer.h"
#include "X11TestWindows.h"
#include "Speech.h"

#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/ChatLogEntry.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The test screen is 1440 wide: the 980-wide panel starts at 230.
constexpr int kPanelX = (1440 - 980) / 2;

// A second X client reading the panel's properties and input shape.
struct X {
    X() : c(xcb_connect(nullptr, nullptr)) {}
    ~X() { xcb_disconnect(c); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    QByteArray atomName(xcb_atom_t atom)
    {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
        return reply ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                     : QByteArray();
    }
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QList<uint32_t> words(uint32_t window, xcb_atom_t name)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_ANY, 0, 64), nullptr), &std::free);
        QList<uint32_t> out;
        if (!reply || reply->format != 32)
            return out;
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            out.append(values[i]);
        return out;
    }
    QByteArrayList states(uint32_t window)
    {
        QByteArrayList names;
        for (uint32_t a : words(window, atom("_NET_WM_STATE")))
            names << atomName(a);
        return names;
    }
    // Whether the window asks for keyboard input (WM_HINTS).
    std::optional<bool> input(uint32_t window)
    {
        const QList<uint32_t> hints = words(window, XCB_ATOM_WM_HINTS);
        if (hints.size() < 2 || !(hints[0] & 1u))
            return std::nullopt;
        return hints[1] != 0;
    }
    // The window that has the keyboard focus.
    uint32_t focused()
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return reply ? reply->focus : 0;
    }
    // Asks the window to close, as a window manager does on Alt+F4
    // (WM_DELETE_WINDOW through WM_PROTOCOLS).
    void askToClose(uint32_t window)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(c);
    }
    // The bounding rectangle of the window's input shape.
    QRect inputShape(uint32_t window)
    {
        std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr),
            &std::free);
        QRect bounds;
        if (!reply)
            return bounds;
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            bounds |= QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        return bounds;
    }

    xcb_connection_t* c;
};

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

QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// This device's check-in in the relay repository, as another device reads
// it; empty when there is none.
QJsonObject heartbeat(const test::FakeContentsApi& api)
{
    const std::optional<QByteArray> bytes = api.file(QStringLiteral("devices/mac.json"));
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

// The focus sessions of every day file in the vitals folder.
QList<QJsonObject> focusSessions(const QString& vitalsFolder)
{
    QList<QJsonObject> sessions;
    QDirIterator it(vitalsFolder, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QJsonValue& session : QJsonDocument::fromJson(file.readAll()).object().value("focusSessions").toArray())
            sessions << session.toObject();
    }
    return sessions;
}

// Pixels of `image` inside `area` that are (nearly) black.
int blackIn(const QImage& image, const QRect& area)
{
    return pixelsNear(image.copy(area), qRgb(0, 0, 0), 8);
}

class Notch : public OvikE2eTest {
protected:
    // English, the notch shown, the cloud engine with a kept key for
    // `locale`, no mail or vault at the end of a pass, and timed tries far
    // apart.
    void arrangeCloudPass(const char* locale)
    {
        setLanguage(OvikLanguageChoice::english);
        withNotch();
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setString("transcribeLocale", locale);
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
        settings().setString("passRetryDelays", "600,600,600");
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-notch-7a0b")));
    }
    std::optional<XDisplay::Window> window(const QString& title)
    {
        for (const XDisplay::Window& w : display().windowsOf(pid()))
            if (w.title == title)
                return w;
        return std::nullopt;
    }
    std::optional<XDisplay::Window> waitForWindowNamed(const QString& title)
    {
        std::optional<XDisplay::Window> found;
        waitFor([&] { return (found = window(title)).has_value(); }, kWaitTimeoutMs);
        return found;
    }
    bool waitForShape(uint32_t id, const QRect& bounds)
    {
        return waitFor([&] { return x.inputShape(id) == bounds; }, kWaitTimeoutMs);
    }

    // The open dashboard, by its named parts: its top row with the Record
    // button and the SOLM toggle, the to-do column and the usage meter.
    ::testing::AssertionResult dashboardShown()
    {
        return expectOnScreen({"notchDashboard", "dashboardTopRow", "dashboardRecord", "solmToggle", "todoColumn",
                               "aiUsageMeter"},
                              kWaitTimeoutMs, "OVIK Notch");
    }

    // Clicks the open dashboard's SOLM toggle, found by its name.
    ::testing::AssertionResult clickSolmToggle()
    {
        if (::testing::AssertionResult shown = dashboardShown(); !shown)
            return shown;
        return clickItemNamed("solmToggle", "OVIK Notch");
    }

    // The notch's prompt (a meeting or a screenshot) with its primary
    // button, titled `primaryTitle`, at the right of the prompt.
    std::optional<test::ProbeItem> promptPrimary(const QString& primaryTitle)
    {
        std::optional<test::ProbeItem> primary;
        const ::testing::AssertionResult shown = waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
                const std::optional<test::ProbeItem> prompt = notch ? seen.item("notchPrompt", notch->index) : std::nullopt;
                if (!prompt || !seen.itemInside(*prompt, "promptTitle") || !seen.itemInside(*prompt, "promptLater"))
                    return false;
                primary = seen.itemInside(*prompt, "promptPrimary");
                return primary && seen.itemInside(*primary, "pillTitle", primaryTitle) && seen.insideWindow(*primary);
            },
            "the notch's prompt with its " + primaryTitle);
        if (!shown) {
            ADD_FAILURE() << shown.message();
            return std::nullopt;
        }
        return primary;
    }

    // A recording in the default transcription language (Korean) on the
    // on-device engine, which cannot transcribe it, as the notch of a screen
    // of `size` shows it in `language`: the label that says so is cut to fit,
    // the stop button lies whole inside what the panel's input shape takes,
    // and a click at the button's right edge stops the recording.
    // A recording stopped at the notch, whose pass then fails (the
    // transcription service failing): the notch promises the summary in the
    // interface language, then takes the promise back, naming the
    // recording, once the pass has failed.
    void aFailedPassTakesThePromiseBack(OvikLanguageChoice language)
    {
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
            GTEST_SKIP() << "PulseAudio test service not running";
        const bool korean = language == OvikLanguageChoice::korean;
        setLanguage(language);
        withNotch();
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setString("transcribeLocale", korean ? "ko-KR" : "en-US");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), QStringLiteral("sk-e2e-notch-5f1e0c")));
        test::FakeHttpServer& openAI = fakeService("openAIHost");
        openAI.setFallback([](const test::HttpRequest&) {
            return test::HttpReply::json(R"({"error":{"message":"The server is overloaded or not ready yet."}})", 503);
        });
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForWindowNamed("OVIK Notch")) << "no notch panel";
        ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
        ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
        ASSERT_TRUE(clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")));

        const QString wrappingUp = korean ? QStringLiteral("마무리하는 중이에요 — 요약이 준비되면 알려 드릴게요")
                                          : QStringLiteral("Wrapping up — I'll let you know when the summary's ready");
        EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(wrappingUp) + "$"));
        ASSERT_TRUE(waitForTrace("^final pass failed for ", 120000));
        const QString title = StoreFile(storePath()).value("SELECT title FROM RecordingSession").toString();
        ASSERT_FALSE(title.isEmpty());
        const QString failed = korean ? QStringLiteral("요약을 만들지 못했어요: ") + title
                                            + QStringLiteral(" — 녹음은 저장됐고, 이유는 회의 화면에 있어요")
                                      : QStringLiteral("Couldn't make the summary: ") + title
                                            + QStringLiteral(" — the recording is saved, and its page says why");
        EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(failed) + "$"));
        EXPECT_TRUE(waitForText(QStringLiteral("noticeText"), failed, 8000, QStringLiteral("OVIK Notch")));
        if (const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch"))
            keepScreenshot(display().grab(*panel), QStringLiteral("notch-pass-failed-%1").arg(korean ? "ko" : "en"));
        EXPECT_TRUE(stop());
    }

    void stopButtonStaysInside(OvikLanguageChoice language, const QSize& size)
    {
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SOURCE"))
            GTEST_SKIP() << "PulseAudio test service not running";
        ASSERT_TRUE(withScreen(size));
        setLanguage(language);
        withNotch();
        writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
        ASSERT_TRUE(start());
        const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
        ASSERT_TRUE(panel) << "no notch panel";
        EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));

        // The recording surface hangs from the top centre of the panel.
        QRect shape;
        ASSERT_TRUE(waitFor(
            [&] {
                shape = display().inputShape(panel->id).boundingRect();
                return shape.size() == QSize(470, 52);
            },
            kWaitTimeoutMs))
            << "input shape " << shape.width() << " x " << shape.height();
        const QRect shapeOnScreen = shape.translated(panel->x, panel->y);

        const QString label = language == OvikLanguageChoice::english
                                  ? QStringLiteral("Recording · Korean can't be transcribed here")
                                  : QStringLiteral("녹음 중 · 한국어는 여기서 전사 못 해요");
        std::optional<test::ProbeItem> stopButton;
        std::optional<test::ProbeItem> labelItem;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
                if (!notch)
                    return false;
                stopButton = seen.item("stopButton", notch->index);
                labelItem = seen.itemWithText("recordingLabel", label, notch->index);
                return stopButton && labelItem && seen.item("recordingTimer", notch->index);
            },
            "the notch's recording surface with its label, timer and stop button"));
        keepScreenshot(display().grab(*panel),
                       QStringLiteral("notch-recording-%1-%2").arg(language == OvikLanguageChoice::english ? "en" : "ko")
                           .arg(size.width()));

        // The label's whole text stays its text and what a screen reader
        // says; what does not fit is cut with an ellipsis.
        EXPECT_EQ(labelItem->text.toStdString(), label.toStdString());
        EXPECT_EQ(labelItem->accessibleName.toStdString(), label.toStdString());
        EXPECT_EQ(labelItem->elide.toStdString(), "right");
        EXPECT_LE(labelItem->screenRect.right(), stopButton->screenRect.left());
        const QRectF button = stopButton->screenRect;
        EXPECT_TRUE(QRectF(shapeOnScreen).contains(button))
            << "stop button x " << button.left() << "–" << button.right() << ", the shape ends at " << shapeOnScreen.right() + 1;

        // A click at the button's right edge stops the recording.
        display().click(int(std::floor(button.right())) - 2, int(button.center().y()));
        EXPECT_TRUE(waitForTrace("^record: no transcription for ko-KR with localFree, "))
            << "the click at the stop button's right edge did not stop the recording";
        EXPECT_TRUE(stop());
    }

    X x;
};

} // namespace

// The dashboard self-test opens the dashboard in the panel at the top centre
// of the screen; the panel floats above the other windows on every desktop,
// stays off the task bar and never asks for the keyboard.
TEST_F(Notch, DashboardSelfTestShowsTheDashboard)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    // With a key there is no missing-key notice, and the notch is idle
    // when the self-test asks for the dashboard.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());

    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    EXPECT_EQ(QRect(panel->x, panel->y, panel->width, panel->height), QRect(kPanelX, 0, 980, 680));
    QByteArrayList states;
    EXPECT_TRUE(waitFor(
        [&] {
            states = x.states(panel->id);
            return states.contains("_NET_WM_STATE_ABOVE") && states.contains("_NET_WM_STATE_STICKY")
                && states.contains("_NET_WM_STATE_SKIP_TASKBAR");
        },
        kWaitTimeoutMs))
        << states.join(' ').constData();
    EXPECT_EQ(x.input(panel->id), std::optional<bool>(false));

    // What takes the pointer: the dashboard (920 × 500) and the area that
    // keeps it open (960 × 545), nothing else of the panel.
    EXPECT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "input shape " << x.inputShape(panel->id).width();

    ASSERT_TRUE(dashboardShown());
    // The dashboard's black panel is drawn.
    QImage picture;
    const bool shown = waitFor(
        [&] {
            picture = display().grab(*panel);
            return !picture.isNull() && blackIn(picture, QRect(40, 0, 900, 490)) > 250000;
        },
        kWaitTimeoutMs);
    keepScreenshot(picture, "notch-dashboard");
    EXPECT_TRUE(shown) << "the dashboard's black panel is not drawn";
    EXPECT_TRUE(stop());
}

// A meeting client starting to record brings the meeting prompt (610 × 60
// at the top centre); "Transcribe" opens the participants window.
// The dashboard's chat column opens at the newest of the stored turns: with
// forty turns, long answers among them, the newest question shows whole in
// the list, and the oldest shown is scrolled away.
TEST_F(Notch, TheDashboardsChatOpensAtItsNewestTurn)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        ModelContext* context = container->mainContext();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 1; i <= 40; ++i) {
            const bool user = i % 2 == 0;
            const QString text = user ? QStringLiteral("question %1").arg(i, 2, 10, QLatin1Char('0'))
                                      : QStringLiteral("answer %1\n\n- one point of it\n- another point of it\n- a third "
                                                       "point, long enough to wrap onto a second line of the bubble")
                                            .arg(i, 2, 10, QLatin1Char('0'));
            context->insert(new ChatLogEntry(user ? QStringLiteral("user") : QStringLiteral("assistant"), text,
                                             QStringLiteral("seeded"), std::nullopt, std::nullopt, start.addSecs(i)));
        }
        context->save();
    }
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    ASSERT_TRUE(dashboardShown());
    ASSERT_TRUE(expectOnScreen({"chatLogColumn", "turnList"}, kWaitTimeoutMs, "OVIK Notch"));
    const auto newestShown = [](const test::ScreenProbe& seen) {
        const std::optional<test::ProbeItem> list = seen.item("turnList");
        if (!list)
            return false;
        for (const test::ProbeItem& item : seen.itemsNamed("turnText"))
            if (item.text == QLatin1String("question 40"))
                return item.visibleRect().height() >= item.rect.height() - 1
                       && list->screenRect.adjusted(-1, -1, 1, 1).contains(item.screenRect);
        return false;
    };
    ASSERT_TRUE(waitForScreen(newestShown, "the newest turn shown whole in the dashboard's chat"))
        << probe().describe().toStdString();
    // It stays there: the turns have taken their heights by now.
    const test::ScreenProbe seen = probe();
    EXPECT_TRUE(newestShown(seen));
    for (const test::ProbeItem& item : seen.itemsNamed("turnText"))
        if (item.text == QLatin1String("question 02"))
            EXPECT_LT(item.visibleRect().height(), 1) << "the oldest turn shown is still in view";
    keepScreenshot(display().grab(*panel), "notch-dashboard-chat-newest");
    EXPECT_TRUE(stop());
}

TEST_F(Notch, MeetingPromptTranscribeOpensTheParticipantsWindow)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SOURCE"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    // With a key there is no missing-key notice in the way of the prompt.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const uint32_t zoom = windows.create({QRect(40, 300, 300, 200), 0x2d8cff, QByteArray("Zoom Meeting"),
                                          QByteArray("zoom\0zoom\0", 10), std::nullopt, true});
    windows.setClientLists({zoom});
    windows.sync();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^meeting detector watching, \\d+ recording already$"));
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);

    RecordingClient client(QStringLiteral("us.zoom.Zoom"));
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(waitForTrace("^meeting detected: Zoom in Zoom$"));
    EXPECT_TRUE(waitForShape(panel->id, QRect(185, 0, 610, 60))) << "input shape " << x.inputShape(panel->id).width();

    // The prompt with its "Transcribe" button at the right.
    const std::optional<test::ProbeItem> transcribe = promptPrimary("Transcribe");
    ASSERT_TRUE(transcribe) << "no Transcribe button";
    EXPECT_GT(transcribe->rect.center().x(), 600);
    // The prompt's black shape is drawn.
    QImage picture;
    EXPECT_TRUE(waitFor(
        [&] {
            picture = display().grab(*panel);
            return !picture.isNull() && blackIn(picture, QRect(185, 0, 610, 60)) > 15000;
        },
        kWaitTimeoutMs));
    keepScreenshot(picture, "notch-meeting-prompt");

    clickItem(*transcribe);
    EXPECT_TRUE(waitForWindowNamed("Participants")) << "no participants window";
    EXPECT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44)));
    EXPECT_TRUE(stop());
}

// The image self-test reads the picture with the fake Anthropic service and
// saves the plan as a "📸 " recording.
TEST_F(Notch, ImageSelfTestSavesTheScreenshotPlan)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QJsonObject input{{"title", "Invoice"},
                            {"insightMarkdown", "**Due** Friday"},
                            {"offerLine", "I found 1 to-do"},
                            {"actionItems", QJsonArray{QJsonObject{{"text", "Pay invoice"}}}}};
    anthropic.on("POST", "/v1/messages",
                 test::HttpReply::json(QJsonDocument(QJsonObject{
                     {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"name", "record_capture_plan"},
                                                        {"input", input}}}},
                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}}).toJson(QJsonDocument::Compact)));
    setEnvironment("OVIK_SELFTEST_IMAGE", writeHomeFile("Pictures/Screenshot.png", pngOf({2400, 1200})));
    ASSERT_TRUE(start());

    ASSERT_TRUE(waitForTrace("^acceptScreenshot Screenshot.png$"));
    ASSERT_TRUE(waitForTrace("^vision returned: Invoice$"));
    ASSERT_TRUE(anthropic.waitForRequests(1, kWaitTimeoutMs));
    const QJsonObject body = QJsonDocument::fromJson(anthropic.requests().first().body).object();
    EXPECT_EQ(body.value("model").toString(), "claude-sonnet-5");
    EXPECT_EQ(anthropic.requests().first().header("x-api-key"), "sk-ant-e2e-notch");
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT title FROM RecordingSession WHERE sourceRaw = 'screenshot'").toString()
                == QStringLiteral("📸 Invoice");
        },
        kWaitTimeoutMs))
        << "no screenshot recording in the store";
    EXPECT_TRUE(stop());
}

// The chat self-test opens the notch chat: the main window is hidden while
// it is open and comes back when the chat panel's close button is clicked.
TEST_F(Notch, ChatSelfTestHidesTheMainWindowUntilTheChatCloses)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    withoutKeyRing();  // no key: the chat says so and sends nothing
    setEnvironment("OVIK_SELFTEST_CHAT", writeHomeFile("shot.jpg", QByteArray("\xff\xd8\xff\xe0 not really a jpeg")));
    ASSERT_TRUE(start());

    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(waitFor([&] { return !window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the main window stays mapped";
    EXPECT_TRUE(waitForShape(panel->id, QRect(170, 0, 640, 520)))
        << x.inputShape(panel->id).x() << "," << x.inputShape(panel->id).y() << " " << x.inputShape(panel->id).width()
        << "x" << x.inputShape(panel->id).height();
    EXPECT_TRUE(waitFor([&] { return x.input(panel->id) == std::optional<bool>(true); }, kWaitTimeoutMs))
        << "the chat panel does not take the keyboard";
    // The chat panel, by its named parts: its messages, its input and its
    // close button at the top right.
    ASSERT_TRUE(expectOnScreen({"notchChatPanel", "chatPanel", "messageList", "chatInput", "panelCloseButton"},
                               kWaitTimeoutMs, "OVIK Notch"));
    const std::optional<test::ProbeItem> closeButton = waitForItem("panelCloseButton", kWaitTimeoutMs, "OVIK Notch");
    ASSERT_TRUE(closeButton);
    EXPECT_GT(closeButton->rect.center().x(), 170 + 640 / 2) << "the close button is not at the right";
    keepScreenshot(display().grab(*panel), "notch-chat");
    clickItem(*closeButton);
    EXPECT_TRUE(waitFor([&] { return window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the main window did not come back";
    EXPECT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44)))
        << x.inputShape(panel->id).x() << "," << x.inputShape(panel->id).y() << " " << x.inputShape(panel->id).width()
        << "x" << x.inputShape(panel->id).height();
    keepScreenshot(display().grab(*panel), "notch-after-chat");
    EXPECT_EQ(x.input(panel->id), std::optional<bool>(false));
    EXPECT_TRUE(stop());
}

// The chat self-test opens the notch chat with the keyboard on the panel:
// Escape closes it and the main window comes back.
TEST_F(Notch, EscapeClosesTheNotchChat)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    withoutKeyRing();  // no key: the chat says so and sends nothing
    setEnvironment("OVIK_SELFTEST_CHAT", writeHomeFile("shot.jpg", QByteArray("\xff\xd8\xff\xe0 not really a jpeg")));
    ASSERT_TRUE(start());

    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitFor([&] { return !window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the chat did not open";
    ASSERT_TRUE(waitForShape(panel->id, QRect(170, 0, 640, 520)));
    ASSERT_TRUE(waitFor([&] { return x.focused() == panel->id; }, kWaitTimeoutMs))
        << "the chat panel does not have the keyboard";

    display().tap(0xff1b);  // Escape
    EXPECT_TRUE(waitFor([&] { return window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the main window did not come back";
    EXPECT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44))) << "the notch is not back at rest";
    EXPECT_EQ(x.input(panel->id), std::optional<bool>(false));
    EXPECT_TRUE(stop());
}

// The window manager closing the chat panel (Alt+F4) ends the chat as its
// close button does: the main window comes back and the notch stays, at rest.
TEST_F(Notch, TheWindowManagerClosingTheChatKeepsTheNotch)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    withoutKeyRing();
    setEnvironment("OVIK_SELFTEST_CHAT", writeHomeFile("shot.jpg", QByteArray("\xff\xd8\xff\xe0 not really a jpeg")));
    ASSERT_TRUE(start());

    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitFor([&] { return !window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the chat did not open";
    ASSERT_TRUE(waitForShape(panel->id, QRect(170, 0, 640, 520)));

    x.askToClose(panel->id);
    EXPECT_TRUE(waitFor([&] { return window("OVIK").has_value(); }, kWaitTimeoutMs)) << "the main window did not come back";
    EXPECT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44))) << "the notch is not back at rest";
    EXPECT_TRUE(window("OVIK Notch").has_value()) << "the notch panel is gone";

    // And it still opens: the dashboard self-test is long gone, but a
    // pointer resting on the notch opens the dashboard.
    display().movePointer(panel->x + 490, panel->y + 20);
    EXPECT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the notch no longer opens";
    EXPECT_TRUE(stop());
}

// The dashboard's task field takes typing once clicked (the panel takes the
// keyboard), Return adds the task to the store, and the panel gives the
// keyboard back when the dashboard closes.
TEST_F(Notch, TheDashboardsTaskFieldTakesTyping)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    // The new task's classification gets an error: the task stays as typed.
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([](const test::HttpRequest&) { return test::HttpReply::json("{}", 500); });
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());

    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the dashboard is not open";
    EXPECT_EQ(x.input(panel->id), std::optional<bool>(false));

    // The field at the top of the dashboard's task column.
    ASSERT_TRUE(dashboardShown());
    std::optional<test::ProbeItem> field;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
            const std::optional<test::ProbeItem> column = notch ? seen.item("todoColumn", notch->index) : std::nullopt;
            field = column ? seen.itemInside(*column, "addField") : std::nullopt;
            return field && field->enabled && seen.insideWindow(*field);
        },
        "the task field in the dashboard's to-do column"));
    keepScreenshot(display().grab(*panel), "notch-dashboard-task-field");

    clickItem(*field);
    ASSERT_TRUE(waitFor([&] { return x.focused() == panel->id; }, kWaitTimeoutMs))
        << "the panel did not take the keyboard";
    EXPECT_EQ(x.input(panel->id), std::optional<bool>(true));
    for (const char key : QByteArray("buy milk"))
        display().tap(quint32(key));
    display().tap(0xff0d);  // Return
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT title FROM TodoTask WHERE sourceRaw = 'user'").toString() == QStringLiteral("buy milk");
        },
        kWaitTimeoutMs))
        << "no task \"buy milk\" in the store";

    // The pointer leaves: the dashboard closes and the keyboard goes back.
    display().movePointer(panel->x + 490, 700);
    EXPECT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44))) << "the dashboard did not close";
    EXPECT_TRUE(waitFor([&] { return x.input(panel->id) == std::optional<bool>(false); }, kWaitTimeoutMs))
        << "the panel keeps asking for the keyboard";
    EXPECT_TRUE(stop());
}

// The resting notch shows its two eyes (the cream-to-peach domes) in the
// black bar.
TEST_F(Notch, TheRestingNotchDrawsItsEyes)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44)));

    // The resting notch, by its named parts: the idle surface with its two
    // eyes.
    ASSERT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
            if (!notch || !seen.item("idleSurface", notch->index) || !seen.item("idleEyes", notch->index))
                return false;
            int eyes = 0;
            for (const test::ProbeItem& eye : seen.itemsNamed("idleEye", notch->index))
                eyes += seen.insideWindow(eye) ? 1 : 0;
            return eyes == 2;
        },
        "the resting notch with its two eyes"));

    // The eyes are drawn: the cream-to-peach domes in the black bar.
    const QRect bar(345, 0, 290, 44);
    QImage picture;
    int eyePixels = 0;
    const bool drawn = waitFor(
        [&] {
            picture = display().grab(*panel);
            if (picture.isNull())
                return false;
            const QImage barPicture = picture.copy(bar);
            eyePixels = pixelsNear(barPicture, qRgb(255, 246, 236), 20) + pixelsNear(barPicture, qRgb(255, 227, 201), 20);
            return blackIn(picture, bar) > 1500 && eyePixels > 60;
        },
        kWaitTimeoutMs);
    keepScreenshot(picture, "notch-resting-eyes");
    EXPECT_TRUE(drawn) << "eye pixels in the resting notch: " << eyePixels;
    EXPECT_TRUE(stop());
}

// A click on the panel's transparent part reaches the window below it.
TEST_F(Notch, ClickOnTheTransparentPanelReachesTheWindowBelow)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44)));

    // A window of another program right under the panel: the panel is
    // restacked just above it.
    test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const uint32_t below = windows.create({QRect(kPanelX + 20, 300, 200, 200), 0x808080, QByteArray("Below"),
                                           QByteArray("below\0below\0", 12), std::nullopt, true});
    windows.sync();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(c, below, XCB_CW_EVENT_MASK, &mask);
    const uint32_t aboveIt[] = {below, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, panel->id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, aboveIt);
    xcb_flush(c);
    // Without the input shape this click would land on the panel.
    display().click(kPanelX + 120, 400);
    bool pressed = false;
    waitFor(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                pressed = pressed || (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                std::free(event);
            }
            return pressed;
        },
        10000);
    xcb_disconnect(c);
    EXPECT_TRUE(pressed) << "the click did not reach the window below the panel";
    EXPECT_TRUE(stop());
}

// A screenshot saved into the screenshots folder while the program runs: the
// day log's watcher reports it and the notch offers to read it, in the
// prompt's shape at the top centre.
TEST_F(Notch, ANewScreenshotBringsTheScreenshotPrompt)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    // With a key there is no missing-key notice in the way of the prompt.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    const QString folder = home().home() + "/Shots";
    writeHomeFile("Shots/before.png", "\x89PNG old");
    settings().setString("screenshotFolder", folder);
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";

    writeHomeFile("Shots/Screenshot.png", "\x89PNG new");
    EXPECT_TRUE(waitForTrace("^screenshot: Screenshot\\.png$"));
    EXPECT_TRUE(waitForTrace("^notch: screenshot offered Screenshot\\.png$"));
    EXPECT_TRUE(waitForShape(panel->id, QRect(185, 0, 610, 60))) << "input shape " << x.inputShape(panel->id).width();
    // The prompt at the top centre with its "Read it".
    const std::optional<test::ProbeItem> readIt = promptPrimary("Read it");
    EXPECT_TRUE(readIt) << "the screenshot prompt is not shown";
    if (readIt) {
        EXPECT_GE(readIt->rect.left(), 185);
        EXPECT_LE(readIt->rect.right(), 185 + 610);
    }
    keepScreenshot(display().grab(*panel), "notch-screenshot-prompt");
    EXPECT_TRUE(stop());
}

// The dashboard's SOLM toggle starts a focus period in the running program:
// the notch announces it, the desktop's notification server is asked to hold
// notifications back (the inhibition of a desktop other than GNOME), and the
// device's check-in in the relay tells the other devices since when. The
// toggle, now blue, ends the period: the inhibition is lifted, the check-in
// cleared, the period kept as a "solm" focus session of the day, and the
// SOLM Report window opens.
TEST_F(Notch, TheDashboardsSolmToggleRunsAFocusPeriod)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    setEnvironment("XDG_CURRENT_DESKTOP", "KDE");
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());
    test::FakeNotificationServer* notifications = notificationServer();
    ASSERT_TRUE(notifications);
    notifications->setOffersInhibit(true);
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    constexpr int relayTimeoutMs = kStartTimeoutMs * 2;
    ASSERT_TRUE(waitFor([&] { return !heartbeat(api).isEmpty(); }, relayTimeoutMs))
        << api.commitMessages().join(", ").toStdString();
    EXPECT_FALSE(heartbeat(api).contains("solmStartedAt"));

    // The dashboard's top row: the "Record" button, then the SOLM toggle,
    // which reads "SOLM" before the period.
    ASSERT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the dashboard is not open";
    ASSERT_TRUE(dashboardShown());
    const std::optional<test::ProbeItem> record = waitForItem("dashboardRecord", kWaitTimeoutMs, "OVIK Notch");
    std::optional<test::ProbeItem> toggle = waitForItem("solmToggle", kWaitTimeoutMs, "OVIK Notch");
    ASSERT_TRUE(record && toggle);
    EXPECT_GT(toggle->rect.left(), record->rect.right()) << "the SOLM toggle is not right of Record";
    ASSERT_TRUE(waitForText("solmLabel", "SOLM", kWaitTimeoutMs, "OVIK Notch"));
    EXPECT_FALSE(waitForText("solmLabel", "End SOLM", 0, "OVIK Notch")) << "the period runs before the click";
    keepScreenshot(display().grab(*panel), "notch-dashboard-before-solm");

    const QDateTime clickedAt = QDateTime::currentDateTimeUtc();
    clickItem(*toggle);
    EXPECT_TRUE(waitForTrace(QStringLiteral("^notch: notice 🌙 SOLM on — I'm guarding your focus$")));
    EXPECT_TRUE(waitFor([&] { return notifications->inhibitions().size() == 1; }, kWaitTimeoutMs))
        << notifications->inhibitCalls().join(", ").toStdString();
    EXPECT_EQ(notifications->inhibitions().values(), QStringList{"SOLM focus"});
    ASSERT_TRUE(waitFor([&] { return heartbeat(api).contains("solmStartedAt"); }, relayTimeoutMs))
        << QJsonDocument(heartbeat(api)).toJson().toStdString();
    const QString heartbeatStart = heartbeat(api).value("solmStartedAt").toString();
    const QDateTime solmStartedAt = QDateTime::fromString(heartbeatStart, Qt::ISODateWithMs);
    ASSERT_TRUE(solmStartedAt.isValid()) << heartbeatStart.toStdString();
    EXPECT_LE(std::abs(solmStartedAt.secsTo(clickedAt)), 60);

    // Back at rest, the pointer on the notch opens the dashboard again, with
    // the toggle blue.
    ASSERT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44))) << "the notch does not come back to rest";
    display().movePointer(panel->x + 490, panel->y + 20);
    ASSERT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the dashboard does not open under the pointer";
    // The toggle now ends the period, and is drawn in blue.
    ASSERT_TRUE(dashboardShown());
    ASSERT_TRUE(waitForText("solmLabel", "End SOLM", kWaitTimeoutMs, "OVIK Notch"))
        << "the SOLM toggle does not show the running period";
    toggle = waitForItem("solmToggle", kWaitTimeoutMs, "OVIK Notch");
    ASSERT_TRUE(toggle);
    const QRgb solmBlue = QColor::fromRgbF(0.13f, 0.55f, 0.95f).rgb();
    QImage picture;
    EXPECT_TRUE(waitFor(
        [&] {
            picture = display().grab(*panel);
            return pixelsNear(picture.copy(toggle->visibleRect().toAlignedRect()), solmBlue, 12) > 200;
        },
        kWaitTimeoutMs))
        << "the SOLM toggle is not blue during the period";
    keepScreenshot(picture, "notch-dashboard-in-solm");

    clickItem(*toggle);
    EXPECT_TRUE(waitForTrace(QStringLiteral("^notch: notice SOLM off — here's what happened$")));
    EXPECT_TRUE(waitFor([&] { return notifications->inhibitions().isEmpty(); }, kWaitTimeoutMs));
    EXPECT_EQ(notifications->inhibitCalls(), (QStringList{"inhibit 1", "uninhibit 1"}));
    EXPECT_TRUE(waitForWindowNamed("SOLM Report")) << "no SOLM Report window";
    QList<QJsonObject> sessions;
    EXPECT_TRUE(waitFor(
        [&] {
            sessions = focusSessions(home().dataHome() + QStringLiteral("/OvikVoice/vitals"));
            return !sessions.isEmpty();
        },
        kWaitTimeoutMs))
        << "no focus session in the vitals day files";
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].value("source").toString(), "solm");
    EXPECT_EQ(sessions[0].value("startedAt").toString(), heartbeatStart);
    EXPECT_TRUE(waitFor([&] { return !heartbeat(api).contains("solmStartedAt"); }, relayTimeoutMs))
        << QJsonDocument(heartbeat(api)).toJson().toStdString();
    EXPECT_TRUE(stop());
}

// The dashboard's AI usage meter reads the week's figures from the files in
// the home: the Codex sign-in and session logs, and the program's own usage
// ledger (a record older than seven days left out). Codex signed in is
// marked blue, Claude with its key orange, OpenAI without a key grey.
TEST_F(Notch, TheDashboardsUsageMeterShowsTheWeeksTokens)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    setEnvironment("OPENAI_API_KEY", "");
    writeHomeFile(".codex/auth.json", R"({"tokens":{}})");
    writeHomeFile(".codex/sessions/2026/12/01/rollout-a.jsonl",
                  "{\"type\":\"turn\",\"usage\":{\"input_tokens\":9000,\"output_tokens\":3400}}\n"
                  "not json\n"
                  "{\"type\":\"turn\",\"payload\":{\"usage\":{\"total_tokens\":600}}}\n");
    writeHomeFile(".codex/sessions/.archive/rollout-b.jsonl",
                  "{\"usage\":{\"total_tokens\":500000}}\n");  // hidden: not counted
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto record = [](const char* provider, const QDateTime& at, int input, int output) {
        return QJsonDocument(QJsonObject{{"provider", provider},
                                         {"model", "m"},
                                         {"source", "chat"},
                                         {"timestamp", at.toString(Qt::ISODate)},
                                         {"inputTokens", input},
                                         {"outputTokens", output}})
                   .toJson(QJsonDocument::Compact)
            + '\n';
    };
    writeHomeFile(".local/share/OVIK/ai-usage.jsonl",
                  record("anthropic", now.addDays(-10), 90000, 10000) + record("anthropic", now.addSecs(-3600), 1500, 400)
                      + record("anthropic", now.addSecs(-60), 80, 20));
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());

    EXPECT_TRUE(waitForTrace(QStringLiteral("^notch: ai usage Codex \\(auth\\): 13\\.0k tok / 7d; "
                                            "Claude \\(API key\\): 2\\.0k tok / 7d; "
                                            "OpenAI \\(no key\\): no OVIK log / 7d$")));
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    // The meter is the dashboard's bottom row: a pill per provider, by name,
    // each with its dot.
    ASSERT_TRUE(dashboardShown());
    QHash<QString, test::ProbeItem> dots;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            const test::ProbeWindow* notch = seen.windowTitled("OVIK Notch");
            const std::optional<test::ProbeItem> meter = notch ? seen.item("aiUsageMeter", notch->index) : std::nullopt;
            if (!meter)
                return false;
            dots.clear();
            for (const test::ProbeItem& pill : seen.itemsNamed("usagePill", notch->index)) {
                const std::optional<test::ProbeItem> name = seen.itemInside(pill, "usageName");
                const std::optional<test::ProbeItem> dot = seen.itemInside(pill, "usageDot");
                if (seen.liesInside(pill, *meter) && name && dot && seen.insideWindow(*dot))
                    dots.insert(name->text, *dot);
            }
            return dots.contains("Codex") && dots.contains("Claude") && dots.contains("OpenAI");
        },
        "the usage meter's pills for Codex, Claude and OpenAI"));
    // Each dot is drawn in its provider's colour: Codex signed in blue,
    // Claude with its key orange, OpenAI without a key not in its green.
    const QRgb codexBlue = QColor::fromRgbF(0.13f, 0.55f, 0.95f).rgb();
    const QRgb claudeOrange = qRgb(255, 149, 0);
    const QRgb openAIGreen = qRgb(52, 199, 89);
    const auto dotArea = [&](const QString& name) { return dots.value(name).visibleRect().toAlignedRect().adjusted(-1, -1, 1, 1); };
    QImage picture;
    const bool drawn = waitFor(
        [&] {
            picture = display().grab(*panel);
            return pixelsNear(picture.copy(dotArea("Codex")), codexBlue, 30) >= 8
                && pixelsNear(picture.copy(dotArea("Claude")), claudeOrange, 30) >= 8;
        },
        kWaitTimeoutMs);
    keepScreenshot(picture, "notch-usage-meter");
    EXPECT_TRUE(drawn) << "the meter's dots are not drawn in their colours";
    EXPECT_EQ(pixelsNear(picture.copy(dotArea("OpenAI")), openAIGreen, 30), 0);
    EXPECT_TRUE(stop());
}

// On GNOME the period switches the desktop's notification banners off with
// `gsettings` while it runs and on again at its end (a stand-in `gsettings`
// on the program's PATH writes down how it was called).
TEST_F(Notch, OnGnomeTheSolmPeriodTurnsTheBannersOffAndOn)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-notch"})");
    const QString calls = home().home() + "/gsettings-calls.txt";
    const QString tool =
        writeHomeFile("bin/gsettings", QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    setEnvironment("PATH", home().home() + "/bin:" + qEnvironmentVariable("PATH"));
    setEnvironment("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    const auto called = [&] {
        QFile file(calls);
        // Only the notification switch's changes: the program reads other
        // settings too, and reads this one before it changes it.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                    .split('\n', Qt::SkipEmptyParts)
                                                    .filter(QStringLiteral("set org.gnome.desktop.notifications "))
                                              : QStringList();
    };

    ASSERT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the dashboard is not open";
    ASSERT_TRUE(clickSolmToggle());
    EXPECT_TRUE(waitFor([&] { return called().size() == 1; }, kWaitTimeoutMs)) << called().join(" | ").toStdString();
    EXPECT_EQ(called(), QStringList{"set org.gnome.desktop.notifications show-banners false"});

    ASSERT_TRUE(waitForShape(panel->id, QRect(345, 0, 290, 44))) << "the notch does not come back to rest";
    display().movePointer(panel->x + 490, panel->y + 20);
    ASSERT_TRUE(waitForShape(panel->id, QRect(10, 0, 960, 545))) << "the dashboard does not open under the pointer";
    ASSERT_TRUE(clickSolmToggle());
    EXPECT_TRUE(waitFor([&] { return called().size() == 2; }, kWaitTimeoutMs)) << called().join(" | ").toStdString();
    EXPECT_EQ(called(), (QStringList{"set org.gnome.desktop.notifications show-banners false",
                                     "set org.gnome.desktop.notifications show-banners true"}));
    EXPECT_TRUE(waitForWindowNamed("SOLM Report")) << "no SOLM Report window";
    EXPECT_TRUE(stop());
}

// The stop button of the recording notch stays whole inside the notch's
// shape, whatever the label says, in both languages, at 1366 wide and wider.
TEST_F(Notch, TheRecordingNotchKeepsItsStopButtonInsideAt1366InEnglish) { stopButtonStaysInside(OvikLanguageChoice::english, {1366, 768}); }
TEST_F(Notch, TheRecordingNotchKeepsItsStopButtonInsideAt1366InKorean) { stopButtonStaysInside(OvikLanguageChoice::korean, {1366, 768}); }
TEST_F(Notch, TheRecordingNotchKeepsItsStopButtonInsideAt1920InEnglish) { stopButtonStaysInside(OvikLanguageChoice::english, {1920, 1080}); }
TEST_F(Notch, TheRecordingNotchKeepsItsStopButtonInsideAt1920InKorean) { stopButtonStaysInside(OvikLanguageChoice::korean, {1920, 1080}); }

// The notch's promise at Stop is in the interface language, and is taken
// back once the recording's pass has failed.
TEST_F(Notch, AFailedPassTakesBackTheSummaryPromisedAtStopInKorean) { aFailedPassTakesThePromiseBack(OvikLanguageChoice::korean); }
TEST_F(Notch, AFailedPassTakesBackTheSummaryPromisedAtStopInEnglish) { aFailedPassTakesThePromiseBack(OvikLanguageChoice::english); }

namespace {

const QString NotchWrappingUp = QStringLiteral("Wrapping up — I'll let you know when the summary's ready");
const QByteArray kNotchTranscript = R"({"language":"ko","segments":[
    {"text":"금요일에 배포해요.","start":0,"end":2,"speaker":"A"}]})";
const QByteArray kNotchUnavailable = R"({"error":{"message":"The server is overloaded or not ready yet."}})";
const QByteArray kNotchOverloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";

// The "sessionUID" of each notification the fake server received, with its
// title, in order ("<uid> <title>").
QStringList notificationsReceived(const test::FakeNotificationServer& server)
{
    QStringList out;
    for (const test::FakeNotificationServer::Notification& n : server.received())
        out << n.hints.value(QStringLiteral("sessionUID")).toString() + QLatin1Char(' ') + n.summary;
    return out;
}

QString failedNotice(const QString& title)
{
    return QStringLiteral("Couldn't make the summary: ") + title
           + QStringLiteral(" — the recording is saved, and its page says why");
}

} // namespace

// English, both keys, a recording found unsaved at launch whose notes
// failed. A recording stopped at the notch promises its summary; while its
// upload waits, the other recording's notes are made by "Retry now". They do
// not take the promise back: when the stopped recording's pass then fails,
// the notch says so, naming it.
TEST_F(Notch, AnotherRecordingsNotesLeaveTheWrappingUpPromiseInPlace)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    settings().setString("transcriptionEngine", "cloudDiarized");
    settings().setString("transcribeLocale", "ko-KR");
    settings().setBool("autoEmailSummary", false);
    settings().setBool("autoObsidianExport", false);
    settings().setString("passRetryDelays", "600,600,600");
    writeHomeFile(".ovik/voice-keys.json", R"({"openAI":"sk-e2e-notch-2c9d","anthropic":"sk-ant-e2e-notch-2c9d"})");
    bool notesAnswer = false;
    bool uploadsFail = false;
    bool holdUploads = false;
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([&notesAnswer](const test::HttpRequest&) {
        if (!notesAnswer)
            return test::HttpReply::json(kNotchOverloaded, 529);
        const QJsonObject input{{"title", "Release planning"},
                                {"tldr", "The release ships on Friday."},
                                {"decisions", QJsonArray{}},
                                {"actionItems", QJsonArray{}}};
        return test::HttpReply::json(anthropicToolUse("record_meeting_notes", input));
    });
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([&](const test::HttpRequest& request) {
        if (request.path != QLatin1String("/v1/audio/transcriptions"))
            return test::HttpReply::json(kNotchUnavailable, 500);
        if (!uploadsFail)
            return test::HttpReply::json(kNotchTranscript);
        test::HttpReply reply = test::HttpReply::json(kNotchUnavailable, 503);
        reply.held = holdUploads;
        return reply;
    });
    const auto uploads = [&] {
        int count = 0;
        for (const test::HttpRequest& request : openAI.requests())
            count += request.path == QLatin1String("/v1/audio/transcriptions") ? 1 : 0;
        return count;
    };
    // The other recording: a folder found without its store row.
    const QString other = QStringLiteral("REC-NOTCH-OTHER");
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
    {
        const QString file = sessionsDirectory() + QLatin1Char('/') + other + QStringLiteral("/microphone.m4a");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(QFile::copy(speech, file));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(QDateTime(QDate::currentDate(), QTime(0, 0, 1)), QFileDevice::FileModificationTime));
    }

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForWindowNamed("OVIK Notch")) << "no notch panel";
    test::FakeNotificationServer* bubbles = notificationServer();
    ASSERT_TRUE(bubbles);
    const auto rowOf = [&](const QString& where) {
        StoreFile store(storePath());
        const QList<QVariantList> rows =
            store.rows("SELECT directoryName, title FROM RecordingSession WHERE " + where);
        return rows.size() == 1 ? rows[0] : QVariantList();
    };
    ASSERT_TRUE(waitFor(
        [&] {
            return !rowOf("directoryName = '" + other + "' AND qualityPassPending = 1 AND processingError IS NOT NULL")
                        .isEmpty();
        },
        180000))
        << "the other recording's notes did not fail";

    // The recording stopped at the notch; its upload waits at the service.
    uploadsFail = true;
    holdUploads = true;
    const int uploadedBefore = uploads();
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(NotchWrappingUp) + "$"));
    ASSERT_TRUE(waitFor([&] { return uploads() > uploadedBefore; }, 120000)) << "the stopped recording sent nothing";
    QVariantList stopped;
    ASSERT_TRUE(waitFor([&] { return !(stopped = rowOf("directoryName <> '" + other + "'")).isEmpty(); }, 60000));
    const QString folder = stopped[0].toString();
    const QString title = stopped[1].toString();

    // The other recording's notes, made by "Retry now" on its page.
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    // Both rows may carry the same default title: the other one is the
    // older, the second row.
    std::optional<test::ProbeItem> otherRow;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            QList<test::ProbeItem> rows = seen.itemsNamed("sessionRow");
            std::sort(rows.begin(), rows.end(), [](const test::ProbeItem& a, const test::ProbeItem& b) {
                return a.screenRect.top() < b.screenRect.top();
            });
            if (rows.size() != 2)
                return false;
            otherRow = rows[1];
            return true;
        },
        "the library's two rows"));
    clickItem(*otherRow);
    notesAnswer = true;
    ASSERT_TRUE(clickItemNamed(QStringLiteral("errorRetryButton")));
    ASSERT_TRUE(waitFor([&] { return notificationsReceived(*bubbles).contains(other + " ✅ Notes ready"); }, 120000))
        << notificationsReceived(*bubbles).join(" | ").toStdString();

    // Then the stopped recording's pass fails: the notch says so.
    holdUploads = false;
    openAI.releaseHeld();
    ASSERT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(folder) + " ", 120000));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(failedNotice(title)) + "$"));
    EXPECT_TRUE(waitForText(QStringLiteral("noticeText"), failedNotice(title), 8000, QStringLiteral("OVIK Notch")));
    if (const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch"))
        keepScreenshot(display().grab(*panel), QStringLiteral("notch-own-pass-failed"));
    EXPECT_TRUE(stop());
}

// English: a recording stopped at the notch whose pass finds no speech ends
// the promise there and then, the notch saying so; a recording stopped
// elsewhere whose pass then fails is told by its notification alone.
TEST_F(Notch, APassFindingNoSpeechEndsTheWrappingUpPromise)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_NO_FATAL_FAILURE(arrangeCloudPass("ko-KR"));
    bool failing = false;
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([&failing](const test::HttpRequest&) {
        return failing ? test::HttpReply::json(kNotchUnavailable, 503)
                       : test::HttpReply::json(R"({"language":"ko","segments":[]})");
    });
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForWindowNamed("OVIK Notch")) << "no notch panel";
    test::FakeNotificationServer* bubbles = notificationServer();
    ASSERT_TRUE(bubbles);
    const auto newest = [&] {
        StoreFile store(storePath());
        const QList<QVariantList> rows =
            store.rows("SELECT directoryName, title FROM RecordingSession ORDER BY createdAt DESC LIMIT 1");
        return rows.isEmpty() ? QVariantList() : rows[0];
    };

    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(NotchWrappingUp) + "$"));
    QVariantList silent;
    ASSERT_TRUE(waitFor([&] { return !(silent = newest()).isEmpty(); }, 60000));
    const QString noSpeech = QStringLiteral("No speech to summarize: ") + silent[1].toString()
                             + QStringLiteral(" — the recording is saved, and its page says more");
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(noSpeech) + "$", 120000));
    EXPECT_TRUE(waitForText(QStringLiteral("noticeText"), noSpeech, 8000, QStringLiteral("OVIK Notch")));
    if (const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch"))
        keepScreenshot(display().grab(*panel), QStringLiteral("notch-no-speech"));

    // Stopped by a link, not at the notch: nothing was promised.
    failing = true;
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return traceLines().filter(QRegularExpression("^record started, channels: ")).size() == 2; },
                        60000));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    QString failed;
    ASSERT_TRUE(waitFor(
        [&] {
            const QVariantList row = newest();
            failed = row.isEmpty() || row[0].toString() == silent[0].toString() ? QString() : row[0].toString();
            return !failed.isEmpty();
        },
        60000));
    ASSERT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(failed) + " ", 120000));
    // Its notification comes after anything the notch is told.
    ASSERT_TRUE(waitFor(
        [&] {
            return notificationsReceived(*bubbles).contains(failed + " ⚠️ Recording saved, processing failed");
        },
        60000))
        << notificationsReceived(*bubbles).join(" | ").toStdString();
    EXPECT_TRUE(traceLines().filter(QStringLiteral("notch: notice Couldn't make the summary: ")).isEmpty())
        << traceLines().join('\n').toStdString();
    EXPECT_TRUE(stop());
}

// English: a recording stopped at the notch keeps the words the device
// heard while recording, and its final pass hears no speech. The notch says
// no summary was made and that the transcript made while recording is kept
// (not that there was no speech), and the page keeps those words with the
// same account of its notes.
TEST_F(Notch, APassHearingNothingAfterALiveTranscriptTellsWhatHappenedToTheNotes)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_NO_FATAL_FAILURE(arrangeCloudPass("en-US"));
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) { return test::HttpReply::json(R"({"language":"en","segments":[]})"); });
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday and review the budget"), speech));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForWindowNamed("OVIK Notch")) << "no notch panel";

    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    ASSERT_TRUE(clickItemNamed(QStringLiteral("stopButton"), QStringLiteral("OVIK Notch")));
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(NotchWrappingUp) + "$"));
    const QString kept = QStringLiteral("The high-quality pass found no speech, so the transcript your device made "
                                        "while recording was kept — it's below. No summary was made.");
    QList<QVariantList> rows;
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            rows = store.isOpen() ? store.rows("SELECT title, processingError, (SELECT COUNT(*) FROM StoredSegment) "
                                               "FROM RecordingSession")
                                  : QList<QVariantList>();
            return rows.size() == 1 && rows[0][1].toString() == kept;
        },
        120000))
        << (rows.isEmpty() ? std::string("no recording") : rows[0][1].toString().toStdString());
    ASSERT_GT(rows[0][2].toInt(), 0) << "the live transcript has no words";
    const QString told = QStringLiteral("No summary was made: ") + rows[0][0].toString()
                         + QStringLiteral(" — the final pass heard no speech; the transcript made while recording is "
                                          "kept on its page");
    EXPECT_TRUE(waitForTrace("^notch: notice " + QRegularExpression::escape(told) + "$", 60000))
        << traceLines().filter(QStringLiteral("notch: notice")).join('\n').toStdString();
    EXPECT_TRUE(traceLines().filter(QStringLiteral("notch: notice No speech to summarize")).isEmpty());
    if (const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch"))
        keepScreenshot(display().grab(*panel), QStringLiteral("notch-no-summary"));
    EXPECT_TRUE(stop());
}
