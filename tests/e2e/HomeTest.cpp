// The home window in the running program: it is the main window's content,
// its record button records into the library, the floating orb floats above
// every window without taking the focus and stops the recording, and the
// guided tour walks the orb along the sidebar.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Speech.h"

#include <QColor>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The idle record controls' coral, and the recorder's stop button.
const QRgb kCoral = QColor::fromRgbF(0.95f, 0.26f, 0.21f).rgb();
// The worn skin's middle tone (ember): the tour's buttons.
const QRgb kEmberMid = QColor(0xF7, 0x5B, 0x2B).rgb();
// The speech bubble's fill (nearly opaque over whatever is behind).
const QRgb kBubbleFill = QColor::fromRgbF(0.08f, 0.09f, 0.15f).rgb();

// The bounding box of the pixels near `colour` inside `area`.
QRect boxOf(const QImage& image, QRgb colour, const QRect& area, int tolerance = 10)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    const QRect within = area.intersected(rgb.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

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

    // The home window, its record button in coral.
    const QImage homeWindow = waitForWindow("^OVIK$", [](const QImage& p) { return pixelsNear(p, kCoral, 10) > 800; });
    ASSERT_FALSE(homeWindow.isNull()) << "no home window with its record button";
    keepScreenshot(homeWindow, "home-window");
    const std::optional<XDisplay::Window> main = window("OVIK");
    ASSERT_TRUE(main);
    const QPoint record = centreOf(homeWindow, kCoral, QRect(241, 0, homeWindow.width() - 241, homeWindow.height()));
    ASSERT_GE(record.x(), 0);

    // The orb: above every window on every desktop, never asking for input.
    const std::optional<XDisplay::Window> orb = waitForWindowNamed("OVIK Orb");
    ASSERT_TRUE(orb) << "no floating orb";
    EXPECT_EQ(orb->width, 220);
    EXPECT_EQ(orb->height, 130);
    EXPECT_EQ(QPoint(orb->x, orb->y), QPoint(1440 - 220 - 16, 60));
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

    display().click(main->x + record.x(), main->y + record.y());
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    // The library's record screen, with its stop button.
    ASSERT_TRUE(waitForTrace("^home: section library$"));
    const QImage recording = waitForWindow("^OVIK$", [](const QImage& p) {
        return pixelsNear(p.copy(542, 0, p.width() - 542, 200), kCoral, 10) > 300;
    });
    ASSERT_FALSE(recording.isNull()) << "the library does not show the record screen";
    keepScreenshot(recording, "library-recording");

    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(test::makeSpeechWav("good morning everyone the budget review starts now", speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));

    // Hover the orb's face: its controls slide out, the stop control in coral.
    const uint32_t focusBefore = x.focus();
    display().movePointer(orb->x + 220 - 22 - 46, orb->y + 65);
    QImage hovered;
    QPoint stopAt(-1, -1);
    const bool controls = waitFor(
        [&] {
            hovered = display().grab(*orb);
            stopAt = centreOf(hovered, kCoral, QRect(0, 0, 120, 130), 16);
            return stopAt.x() >= 0;
        },
        kWaitTimeoutMs);
    keepScreenshot(hovered, "orb-hovered");
    ASSERT_TRUE(controls) << "no stop control on the orb";
    display().click(orb->x + stopAt.x(), orb->y + stopAt.y());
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
    const QImage page = waitForWindow("^OVIK$", [](const QImage& p) {
        return pixelsNear(p.copy(542, 0, p.width() - 542, 200), kCoral, 10) < 50;
    });
    ASSERT_FALSE(page.isNull()) << "the record screen stayed";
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
    QImage bubble;
    const bool spoke = waitFor(
        [&] {
            bubble = display().grab(*touring);
            return pixelsNear(bubble, qRgb(255, 255, 255), 8) > 200;
        },
        kWaitTimeoutMs);
    keepScreenshot(bubble, "orb-touring");
    ASSERT_TRUE(spoke) << "no speech bubble";

    // Next: the orb travels to the home row, at the sidebar's right edge.
    const std::optional<XDisplay::Window> main = window("OVIK");
    ASSERT_TRUE(main);
    EXPECT_TRUE(waitForTrace("^tour: step 1 of 7$"));
    // The greeting points at no row: the panel stands in the middle of the
    // screen (1440 × 900), its lower edge on the middle line. Skip sits just
    // left of Next, the capsule in the skin's middle tone at the bubble's
    // lower right.
    const std::optional<XDisplay::Window> shown = waitForWindowNamed(
        "OVIK Orb", [](const XDisplay::Window& w) { return w.x == 720 - 310 && w.y == 450 - 210 && w.width == 620; });
    ASSERT_TRUE(shown) << "the panel did not reach the middle of the screen";
    // Only inside the bubble: what lies outside the orb's shape is the home
    // window behind it.
    const QImage now = display().grab(*shown);
    const QRect inside = boxOf(now.copy(600, 0, 1, now.height()), kBubbleFill, QRect(0, 0, 1, now.height()), 4);
    ASSERT_TRUE(inside.isValid()) << "no bubble";
    // (The bubble's outline, in the same tone, runs along its edge.)
    const QRect next = boxOf(now, kEmberMid, QRect(400, inside.top() + 4, 200, inside.height() - 8));
    ASSERT_TRUE(next.isValid()) << "no Next button";
    display().click(shown->x + next.left() - 8 - 14, shown->y + next.center().y());
    const std::optional<XDisplay::Window> rest =
        waitForWindowNamed("OVIK Orb", [](const XDisplay::Window& w) { return w.width == 220 && w.height == 130; });
    EXPECT_TRUE(rest) << "the orb did not go back to rest";
    EXPECT_TRUE(waitForTrace("^tour: finished$"));
    ASSERT_TRUE(stop());
    EXPECT_EQ(settings().boolean("companionTourDone"), true);
    EXPECT_EQ(QPoint(rest->x, rest->y), QPoint(1440 - 220 - 16, 60)) << "not back at its resting place";
}
