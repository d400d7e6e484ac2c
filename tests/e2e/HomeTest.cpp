// The home window in the running program: it is the main window's content,
// its record button records into the library, the floating orb floats above
// every window without taking the focus and stops the recording, and the
// guided tour walks the orb along the sidebar.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Speech.h"

#include <QDir>
#include <QFile>
#include <QRegion>
#include <QRegularExpression>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The X connection of the checks below, with the names of atoms.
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
    // The values of a 32-bit property.
    QList<uint32_t> words(uint32_t window, xcb_atom_t name)
    {
        QList<uint32_t> values;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return values;
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            values.append(data[i]);
        return values;
    }
    uint32_t focus()
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return reply ? reply->focus : 0;
    }

    xcb_connection_t* c;
};

class Home : public OvikE2eTest {
protected:
    std::optional<XDisplay::Window> window(const QString& title)
    {
        for (const XDisplay::Window& w : display().windowsOf(pid()))
            if (w.title == title)
                return w;
        return std::nullopt;
    }
    std::optional<XDisplay::Window> waitForWindowNamed(const QString& title,
                                                       const std::function<bool(const XDisplay::Window&)>& accept = {})
    {
        std::optional<XDisplay::Window> found;
        waitFor(
            [&] {
                found = window(title);
                return found && (!accept || accept(*found));
            },
            kWaitTimeoutMs);
        return found && (!accept || accept(*found)) ? found : std::nullopt;
    }
};

} // namespace

// The scripted path: the stage's record button records into the library's
// record screen, the orb's stop control ends it, and the saved recording's
// page opens at the head of the list.
TEST_F(Home, TheStageRecordsAndTheOrbStops)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    settings().setBool("includeSystemAudio", false);
    ASSERT_TRUE(start());
    // The right rail folded: the picture positions below are those of the
    // content column without it.
    {
        const std::optional<test::ProbeItem> railToggle = waitForItem("rightRailToggle");
        ASSERT_TRUE(railToggle) << "no right-rail toggle";
        clickItem(*railToggle);
        ASSERT_TRUE(waitForItemGone("companionTodoRail"));
    }

    // The home window's stage with its record button, by name.
    ASSERT_TRUE(expectOnScreen({"homeSidebar", "companionStage", "heroFace", "recordButton", "recordButtonText"}));
    const std::optional<test::ProbeItem> recordButton = waitForItem("recordButton", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(recordButton);
    EXPECT_EQ(probe().item("recordButtonText")->text, "Start recording");
    const QImage homeWindow = waitForWindow("^OVIK$");
    ASSERT_FALSE(homeWindow.isNull()) << "no home window";
    keepScreenshot(homeWindow, "home-window");
    const std::optional<XDisplay::Window> main = window("OVIK");
    ASSERT_TRUE(main);

    // The orb: above every window on every desktop, never asking for input.
    const std::optional<XDisplay::Window> orb = waitForWindowNamed("OVIK Orb");
    ASSERT_TRUE(orb) << "no floating orb";
    EXPECT_EQ(orb->width, 220);
    EXPECT_EQ(orb->height, 130);
    EXPECT_EQ(QPoint(orb->x, orb->y), QPoint(1440 - 220 - 16, 900 - 130 - 16));
    X x;
    QByteArrayList states;
    EXPECT_TRUE(waitFor(
        [&] {
            states.clear();
            for (uint32_t atom : x.words(orb->id, x.atom("_NET_WM_STATE")))
                states << x.atomName(atom);
            return states.contains("_NET_WM_STATE_ABOVE") && states.contains("_NET_WM_STATE_STICKY");
        },
        kWaitTimeoutMs))
        << states.join(' ').constData();
    const QList<uint32_t> hints = x.words(orb->id, XCB_ATOM_WM_HINTS);
    ASSERT_GE(hints.size(), 2);
    EXPECT_TRUE(hints[0] & 1u);
    EXPECT_EQ(hints[1], 0u) << "the orb asks for keyboard input";
    const QImage rest = display().grab(*orb);
    keepScreenshot(rest, "orb-at-rest");

    clickItem(*recordButton);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    // The library's record screen: its status row and stop button.
    ASSERT_TRUE(waitForTrace("^home: section library$"));
    ASSERT_TRUE(expectOnScreen({"companionLibraryView", "recordingLayout", "statusBar", "elapsedLabel", "stopButton"}));
    keepScreenshot(waitForWindow("^OVIK$"), "library-recording");

    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(test::makeSpeechWav("good morning everyone the budget review starts now", speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));

    // Hover the orb's face: its controls slide out, the record control now
    // the stop control.
    const uint32_t focusBefore = x.focus();
    const std::optional<test::ProbeItem> face = waitForItem("orbFace", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(face) << "no face on the orb";
    display().movePointer(int(face->screenRect.center().x()), int(face->screenRect.center().y()));
    const std::optional<test::ProbeItem> stopControl = waitForItem("orbRecordButton", kWaitTimeoutMs, "OVIK Orb");
    keepScreenshot(display().grab(*orb), "orb-hovered");
    ASSERT_TRUE(stopControl) << "no controls on the hovered orb";
    EXPECT_EQ(stopControl->accessibleName, "Stop recording");
    clickItem(*stopControl);
    EXPECT_EQ(x.focus(), focusBefore) << "clicking the orb moved the focus";

    // The saved recording heads the list and its page is open.
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT count(*) FROM RecordingSession").toInt() == 1;
        },
        90000))
        << "no recording saved";
    ASSERT_TRUE(waitForTrace("^library: page ", 90000)) << "the saved recording's page did not open";
    ASSERT_TRUE(waitForItemGone("recordingLayout")) << "the record screen stayed";
    const QImage page = waitForWindow("^OVIK$");
    keepScreenshot(page, "saved-recording-page");
    EXPECT_TRUE(stop());
}

// A user who finished onboarding meets the tour: the orb grows beside the
// sidebar and speaks; Skip ends it for good and the orb goes back to rest.
TEST_F(Home, TheTourWalksTheOrbAndSkipEndsIt)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("macOnboarded", true);
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> touring =
        waitForWindowNamed("OVIK Orb", [](const XDisplay::Window& w) { return w.width == 620 && w.height == 210; });
    ASSERT_TRUE(touring) << "the orb did not grow into the tour panel";
    // The bubble speaks: its title, its text and its buttons, by name.
    EXPECT_TRUE(expectOnScreen({"tourBubble", "tourTitle", "tourBody", "tourSkip", "tourNext"}));
    keepScreenshot(display().grab(*touring), "orb-touring");

    // Next: the orb travels to the home row, at the sidebar's right edge.
    const std::optional<XDisplay::Window> main = window("OVIK");
    ASSERT_TRUE(main);
    EXPECT_TRUE(waitForTrace("^tour: step 1 of 7$"));
    // The greeting points at no row: the panel stands in the middle of the
    // screen (1440 × 900), its lower edge on the middle line.
    const std::optional<XDisplay::Window> shown = waitForWindowNamed(
        "OVIK Orb", [](const XDisplay::Window& w) { return w.x == 720 - 310 && w.y == 450 - 210 && w.width == 620; });
    ASSERT_TRUE(shown) << "the panel did not reach the middle of the screen";
    const std::optional<test::ProbeItem> skip = waitForItem("tourSkip", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(skip) << "no Skip in the bubble";
    clickItem(*skip);
    const std::optional<XDisplay::Window> rest =
        waitForWindowNamed("OVIK Orb", [](const XDisplay::Window& w) { return w.width == 220 && w.height == 130; });
    EXPECT_TRUE(rest) << "the orb did not go back to rest";
    EXPECT_TRUE(waitForTrace("^tour: finished$"));
    ASSERT_TRUE(stop());
    EXPECT_EQ(settings().boolean("companionTourDone"), true);
    EXPECT_EQ(QPoint(rest->x, rest->y), QPoint(1440 - 220 - 16, 900 - 130 - 16)) << "not back at its resting place";
}

namespace {

// The points of a rectangle just inside each corner.
QList<QPoint> cornersOf(const QRect& r, int inset = 1)
{
    return {r.topLeft() + QPoint(inset, inset), r.topRight() + QPoint(-inset, inset),
            r.bottomLeft() + QPoint(inset, -inset), r.bottomRight() + QPoint(-inset, -inset)};
}

// Which of `points` the region covers (empty when none).
QString covered(const QRegion& region, const QList<QPoint>& points)
{
    QStringList hits;
    for (const QPoint& p : points)
        if (region.contains(p))
            hits << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return hits.join(' ');
}

} // namespace

// The test X server runs no compositor (and no window manager), so it
// paints a window's clear pixels black. The tour's panel, the orb at rest with its
// controls and the notch each show only what they draw: their X bounding
// shapes, read from outside, cut the face's square down to its body, the
// bubble's corners and the space around its tail, the controls' and the
// resting notch's capsule ends; the notch's wider hover area still takes
// the pointer.
TEST_F(Home, WithoutACompositorTheOrbTheTourAndTheNotchShowOnlyWhatTheyDraw)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("macOnboarded", true);
    withNotch();
    // With a key there is no missing-key notice: the notch rests.
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-shapes"})");
    ASSERT_FALSE(display().compositorRunning()) << "the test desktop runs a compositor";
    ASSERT_TRUE(start());

    // The tour's panel: the face and the bubble with its tail.
    const std::optional<XDisplay::Window> touring = waitForWindowNamed(
        "OVIK Orb", [](const XDisplay::Window& w) { return w.x == 720 - 310 && w.y == 450 - 210 && w.width == 620; });
    ASSERT_TRUE(touring) << "no tour panel in the middle of the screen";
    std::optional<test::ProbeItem> bubble = waitForItem("tourBubble", kWaitTimeoutMs, "OVIK Orb");
    std::optional<test::ProbeItem> face = waitForItem("orbFace", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(bubble && face) << probe().describe().toStdString();
    const QRect bubbleRect = bubble->rect.toRect();
    QRegion shown;
    ASSERT_TRUE(waitFor(
        [&] {
            shown = display().boundingShape(touring->id);
            return shown.contains(bubbleRect.center()) && !shown.contains(bubbleRect.topLeft() + QPoint(1, 1));
        },
        kWaitTimeoutMs))
        << "the tour panel is not cut to its bubble: " << shown.boundingRect().width() << "x"
        << shown.boundingRect().height() << " in " << shown.rectCount() << " rectangles";
    EXPECT_EQ(covered(shown, cornersOf(bubbleRect)), "") << "the bubble's rounded corners show";
    // The tail, pointing left at the face, shows; the panel's height beside
    // it does not.
    EXPECT_TRUE(shown.contains(QPoint(bubbleRect.left() - 4, bubbleRect.center().y())));
    EXPECT_EQ(covered(shown, {QPoint(bubbleRect.left() - 6, bubbleRect.top() + 4),
                              QPoint(bubbleRect.left() - 6, bubbleRect.bottom() - 4)}),
              "")
        << "a bar beside the tail shows";
    const QRect faceRect = face->rect.toRect();
    EXPECT_TRUE(shown.contains(faceRect.center()));
    EXPECT_EQ(covered(shown, cornersOf(faceRect, 3)), "") << "the face's square shows";
    EXPECT_EQ(covered(shown, {QPoint(touring->width - 2, 2), QPoint(1, touring->height - 2)}), "");
    keepScreenshot(display().grabScreen(QRect(touring->x - 20, touring->y - 20, touring->width + 40, touring->height + 40)),
                   "tour-without-compositor");

    // Skip: the orb rests, its face cut to the body, horn and fins.
    const std::optional<test::ProbeItem> skip = waitForItem("tourSkip", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(skip);
    clickItem(*skip);
    const std::optional<XDisplay::Window> orb =
        waitForWindowNamed("OVIK Orb", [](const XDisplay::Window& w) { return w.width == 220 && w.height == 130; });
    ASSERT_TRUE(orb) << "the orb did not go back to rest";
    face = waitForItem("orbFace", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(face);
    const QRect restingFace = face->rect.toRect();
    ASSERT_TRUE(waitFor(
        [&] {
            shown = display().boundingShape(orb->id);
            return shown.contains(restingFace.center()) && shown.boundingRect().width() < restingFace.width();
        },
        kWaitTimeoutMs))
        << "the orb is not cut to its face: " << shown.boundingRect().width() << " wide";
    EXPECT_EQ(covered(shown, cornersOf(restingFace, 3)), "") << "the face's square shows";
    EXPECT_EQ(covered(shown, {QPoint(restingFace.left() + 3, restingFace.center().y()),
                              QPoint(restingFace.center().x(), restingFace.bottom() - 3)}),
              "")
        << "a disc around the face shows";
    keepScreenshot(display().grabScreen(QRect(orb->x - 20, orb->y - 20, orb->width + 40, orb->height + 40)),
                   "orb-without-compositor");

    // Hovered, the controls slide out as a capsule.
    display().movePointer(orb->x + restingFace.center().x(), orb->y + restingFace.center().y());
    const std::optional<test::ProbeItem> controls = waitForItem("orbControls", kWaitTimeoutMs, "OVIK Orb");
    ASSERT_TRUE(controls) << "no controls on the hovered orb";
    const QRect controlsRect = controls->rect.toRect();
    ASSERT_TRUE(waitFor([&] { return (shown = display().boundingShape(orb->id)).contains(controlsRect.center()); },
                        kWaitTimeoutMs))
        << "the controls do not show";
    EXPECT_EQ(covered(shown, cornersOf(controlsRect)), "") << "the controls' capsule has square ends";
    keepScreenshot(display().grabScreen(QRect(orb->x - 20, orb->y - 20, orb->width + 40, orb->height + 40)),
                   "orb-hovered-without-compositor");
    display().movePointer(10, 890);

    // The resting notch: a 150 x 30 capsule hanging from the top of the
    // 980-wide panel; its hover area (290 x 44) still takes the pointer.
    const std::optional<XDisplay::Window> panel = waitForWindowNamed("OVIK Notch");
    ASSERT_TRUE(panel) << "no notch panel";
    const QRect capsule(415, 0, 150, 30);
    ASSERT_TRUE(waitFor([&] { return (shown = display().boundingShape(panel->id)).boundingRect() == capsule; },
                        kWaitTimeoutMs))
        << "the notch shows " << shown.boundingRect().x() << "," << shown.boundingRect().y() << " "
        << shown.boundingRect().width() << "x" << shown.boundingRect().height();
    EXPECT_TRUE(shown.contains(capsule.center()));
    EXPECT_EQ(covered(shown, cornersOf(capsule)), "") << "the capsule's ends are square";
    EXPECT_EQ(display().inputShape(panel->id).boundingRect(), QRect(345, 0, 290, 44));
    keepScreenshot(display().grabScreen(QRect(panel->x + 380, 0, 220, 60)), "notch-without-compositor");
    EXPECT_TRUE(stop());
}

// The test display's OpenGL is Mesa's software rasteriser, as on a machine
// without a GPU: the windows draw with Qt Quick's software renderer, and the
// home window, the orb and the notch all still come up drawn. A scene graph
// named in the environment is the user's choice and stands.
TEST_F(Home, OnSoftwareOpenGLTheWindowsDrawWithTheSoftwareRenderer)
{
    setLanguage(OvikLanguageChoice::english);
    withNotch();
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(OpenGL is the software rasteriser llvmpipe"));
    EXPECT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "recordButton"})) << "no home window with its record button";
    const QImage homeWindow = waitForWindow("^OVIK$");
    EXPECT_FALSE(homeWindow.isNull());
    keepScreenshot(homeWindow, "home-window-software");
    EXPECT_TRUE(waitForWindowNamed("OVIK Orb")) << "no floating orb";
    EXPECT_TRUE(waitForWindowNamed("OVIK Notch")) << "no notch panel";
    ASSERT_TRUE(stop());

    setEnvironment("QSG_RHI_BACKEND", "opengl");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: as set in the environment$"));
    EXPECT_FALSE(waitForWindow("^OVIK$").isNull());
    EXPECT_TRUE(stop());
}

// On a machine too busy to load the OpenGL driver in time (the probe of the
// renderer stalls here), the windows draw with the software renderer rather
// than with OpenGL, which may be a software rasteriser. A probe that answers
// has its answer kept for this display, and a later start chooses by it at
// once, without waiting for the probe.
TEST_F(Home, ARendererProbeWithoutAnAnswerInTimeLeavesTheSoftwareRenderer)
{
    setLanguage(OvikLanguageChoice::english);
    const QString kept = home().home() + "/.cache/ovik/opengl-renderer.json";
    setEnvironment("OVIK_RENDERER_PROBE_STALL", "1");
    setEnvironment("OVIK_RENDERER_PROBE_WAIT_MS", "2000");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(the OpenGL renderer was not known within 2 s\\)$"));
    EXPECT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "recordButton"})) << "no home window with its record button";
    ASSERT_TRUE(stop());
    EXPECT_FALSE(QFile::exists(kept)) << "a probe that never answered left an answer behind";

    // The probe answers, waited for as long as it takes: Xvfb's OpenGL is
    // llvmpipe, and that is kept.
    setEnvironment("OVIK_RENDERER_PROBE_STALL", "");
    setEnvironment("OVIK_RENDERER_PROBE_WAIT_MS", "600000");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(OpenGL is the software rasteriser llvmpipe"
                           "(?!.*as probed at an earlier start).*\\)$"));
    ASSERT_TRUE(stop());
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly)) << "no answer kept";
    EXPECT_TRUE(keptFile.readAll().contains("llvmpipe"));

    // The probe stalls again and would be waited for far longer than a
    // start may take: the kept answer decides at once.
    setEnvironment("OVIK_RENDERER_PROBE_STALL", "1");
    setEnvironment("OVIK_RENDERER_PROBE_WAIT_MS", "3600000");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(OpenGL is the software rasteriser llvmpipe.*, as "
                           "probed at an earlier start on this display\\)$"));
    EXPECT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "recordButton"})) << "no home window with its record button";
    EXPECT_TRUE(stop());
}

// The renderer probe is a second start of the program that loads the
// OpenGL driver: a start that goes by an answer kept for this display does
// not run it beside its own start-up, only later, to refresh that answer.
TEST_F(Home, AStartByAKeptRendererAnswerProbesOnlyAfterItsStartUp)
{
    setLanguage(OvikLanguageChoice::english);
    const QString kept = home().home() + "/.cache/ovik/opengl-renderer.json";
    // The children of the current launch that probe the renderer.
    const auto probes = [this] {
        int found = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            entry.toLongLong(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray fields = stat.readAll();
            const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
            if (after.value(1).toLongLong() == pid() && cmdline.readAll().contains("--print-opengl-renderer"))
                ++found;
        }
        return found;
    };

    // No answer kept: the probe runs at the start, and its answer is kept.
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(OpenGL is the software rasteriser llvmpipe"
                           "(?!.*as probed at an earlier start).*\\)$"));
    ASSERT_TRUE(stop());
    ASSERT_TRUE(QFile::exists(kept)) << "no answer kept";

    // The probe would never answer (it stays until the program ends): with
    // the answer kept, none runs while the start-up goes on...
    setEnvironment("OVIK_RENDERER_PROBE_STALL", "1");
    setEnvironment("OVIK_RENDERER_PROBE_REFRESH_MS", "600000");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForLog("^\\[OvikVoice\\] rendering: software \\(OpenGL is the software rasteriser llvmpipe.*, as "
                           "probed at an earlier start on this display\\)$"));
    EXPECT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "recordButton"})) << "no home window with its record button";
    EXPECT_EQ(probes(), 0) << "the probe ran beside the start-up";
    ASSERT_TRUE(stop());

    // ...and it runs once that is over, to refresh the answer.
    setEnvironment("OVIK_RENDERER_PROBE_REFRESH_MS", "2000");
    ASSERT_TRUE(start());
    EXPECT_TRUE(expectOnScreen({"homeSidebar", "homeToolbar", "recordButton"})) << "no home window with its record button";
    EXPECT_TRUE(waitFor([&] { return probes() > 0; }, kWaitTimeoutMs)) << "no probe refreshed the kept answer";
    EXPECT_EQ(probes(), 1);
    EXPECT_TRUE(stop());
}

// The orb's right-click menu under a window manager: an outside click on
// the desktop, Escape and a second right-click on the orb each close it, and
// after each the keys go back where they went before it opened: the text
// typed next lands in the to-do rail's field and becomes a to-do.
TEST_F(Home, TheOrbMenuClosesAndGivesTheKeyboardBack)
{
    constexpr quint32 kEscape = 0xff1b;
    constexpr quint32 kReturn = 0xff0d;
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(withFramedWindows());
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> main = waitForWindowNamed("OVIK");
    const std::optional<XDisplay::Window> orb = waitForWindowNamed("OVIK Orb");
    ASSERT_TRUE(main && orb);
    const QRect mainFrame = display().frameGeometry(*main);
    // A point of the bare desktop: left of the home window, above the orb.
    ASSERT_GT(mainFrame.left(), 20) << "no bare desktop beside the home window";
    const QPoint desktop(mainFrame.left() / 2, orb->y / 2);
    ASSERT_TRUE(clickItemNamed("quickAddField", "OVIK"));

    struct Way {
        const char* name;
        std::function<void()> close;
    };
    // The menu opens above and left of the press, over part of the face:
    // the second right-click is on the face's lower right.
    const auto rightClickFace = [&](int offset) {
        const std::optional<test::ProbeItem> face = waitForItem("orbFace", kWaitTimeoutMs, "OVIK Orb");
        ASSERT_TRUE(face);
        display().click(int(face->screenRect.center().x()) + offset, int(face->screenRect.center().y()) + offset, 3);
    };
    const QList<Way> ways{
        {"a click on the desktop", [&] { display().click(desktop.x(), desktop.y()); }},
        {"Escape", [&] { display().tap(kEscape); }},
        {"a second right-click on the orb", [&] { rightClickFace(12); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        rightClickFace(0);
        ASSERT_TRUE(expectOnScreen({"menuOpenChat", "menuRecording", "menuHide"}));
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), QSize(1440, 900))), QString("orb-menu-") + way.name);
        way.close();
        ASSERT_TRUE(waitForItemGone("menuOpenChat")) << "the menu stayed open";
        const QByteArray title = QByteArray("Closed by ") + way.name;
        display().typeText(title);
        display().tap(kReturn);
        EXPECT_TRUE(waitFor(
            [&] {
                StoreFile store(storePath());
                return store.value("SELECT count(*) FROM TodoTask WHERE title = '" + QString::fromLatin1(title) + "'")
                           .toInt()
                    == 1;
            },
            kWaitTimeoutMs))
            << "the keys typed after the menu closed did not reach the to-do field";
    }
    EXPECT_TRUE(stop());
}
