// The X11 modifier monitor against the private Xvfb server of the test run,
// with key events synthesised through the XTest extension.
#include "Platform/X11ModifierKeyMonitor.h"

#include "TempHome.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QList>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ovik;

namespace {

// Keysyms name a symbol, not a physical key. XTest wants keycodes, so these values have to pass
// through keycode() before they are sent.
constexpr quint32 XK_Super_L = 0xffeb;
constexpr quint32 XK_Super_R = 0xffec;
constexpr quint32 XK_Alt_L = 0xffe9;
constexpr quint32 XK_Control_R = 0xffe4;
constexpr quint32 XK_a = 0x61;

// A second client that types through XTest.
class FakeKeyboard {
public:
    FakeKeyboard()
    {
        // Connects to the server named by DISPLAY. xcb_connect never returns null, even on
        // failure, so ok() asks for the connection's error state instead.
        m_conn = xcb_connect(nullptr, nullptr);
        m_syms = xcb_key_symbols_alloc(m_conn);
    }
    ~FakeKeyboard()
    {
        xcb_key_symbols_free(m_syms);
        xcb_disconnect(m_conn);
    }
    bool ok() const { return xcb_connection_has_error(m_conn) == 0; }

    // Gives 0 when no key of the server's keymap produces the keysym. X keycodes start at 8, so 0
    // cannot be a real key. The array from xcb belongs to the caller, and free() accepts the null
    // of the not-found case.
    xcb_keycode_t keycode(quint32 keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, keysym);
        xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void press(quint32 keysym) { send(XCB_KEY_PRESS, keysym); }
    void release(quint32 keysym) { send(XCB_KEY_RELEASE, keysym); }
    void tap(quint32 keysym)
    {
        press(keysym);
        release(keysym);
    }

private:
    void send(uint8_t type, quint32 keysym)
    {
        // For key events the time field is a delay, and XCB_CURRENT_TIME is 0, so the key acts at
        // once. The root window and the coordinates matter only for pointer motion.
        xcb_test_fake_input(m_conn, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_aux_sync();
    }
    // Asks for something that has a reply and waits for it. That flushes the buffered fake input,
    // and since the server handles one client's requests in order, the key has been processed when
    // this returns. The monitor may still get its event later, hence waitForEvents().
    void xcb_aux_sync()
    {
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }
    xcb_connection_t* m_conn = nullptr;
    xcb_key_symbols_t* m_syms = nullptr;
};

// The typing client stays connected for the whole suite: Xvfb resets itself
// when its last client leaves, and refuses connections while it does.
class X11ModifierKeyMonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_keyboard = new FakeKeyboard; }
    static void TearDownTestSuite()
    {
        delete s_keyboard;
        s_keyboard = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the Xvfb test service";
        ASSERT_TRUE(keyboard.ok());
        ASSERT_NE(keyboard.keycode(XK_Super_R), 0) << "the server's keymap has no right Super key";
        ASSERT_TRUE(monitor.start([this](const ModifierKeyEvent& e) { events.append(e); }));
    }

    // Returns as soon as at least `count` events are there, so a surplus event goes unnoticed
    // unless the test pauses and checks the size afterwards.
    bool waitForEvents(int count)
    {
        return ovik::test::waitUntil([&] { return events.size() >= count; }, 3000);
    }

    static inline FakeKeyboard* s_keyboard = nullptr;
    // Bound while the fixture object is constructed, which gtest does after SetUpTestSuite(), so
    // s_keyboard already points to the client.
    FakeKeyboard& keyboard = *s_keyboard;
    X11ModifierKeyMonitor monitor;
    QList<ModifierKeyEvent> events;
};

} // namespace

TEST_F(X11ModifierKeyMonitorTest, ReportsPressAndReleaseOfTheRightSuperKeyAsRightCommand)
{
    keyboard.tap(XK_Super_R);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[0].keyCode, ModifierKeyCode::rightCommand);
    EXPECT_EQ(events[0].modifierFlags, ModifierFlag::command);
    EXPECT_EQ(events[1].keyCode, ModifierKeyCode::rightCommand);
    EXPECT_EQ(events[1].modifierFlags, 0u);
    EXPECT_GT(events[0].timestamp, 0.0);
    EXPECT_GE(events[1].timestamp, events[0].timestamp);
}

TEST_F(X11ModifierKeyMonitorTest, FlagOfAPairStaysSetWhileTheOtherKeyIsHeld)
{
    // Left down, right down, right up, left up: four events. The third is a release that still
    // carries the command flag, so a flag cannot tell a press from a release by itself.
    keyboard.press(XK_Super_L);
    keyboard.tap(XK_Super_R);
    keyboard.release(XK_Super_L);
    ASSERT_TRUE(waitForEvents(4));
    const QList<std::pair<int, quint64>> expected = {
        {ModifierKeyCode::leftCommand, ModifierFlag::command},
        {ModifierKeyCode::rightCommand, ModifierFlag::command},
        {ModifierKeyCode::rightCommand, ModifierFlag::command},  // released, left still down
        {ModifierKeyCode::leftCommand, 0},
    };
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].keyCode, expected[i].first) << "event " << i;
        EXPECT_EQ(events[i].modifierFlags, expected[i].second) << "event " << i;
    }
}

TEST_F(X11ModifierKeyMonitorTest, IgnoresOrdinaryKeysAndCombinesFlagsOfDifferentModifiers)
{
    // Typed first, so that a wrongly reported ordinary key would take index 0 and shift each
    // expectation below.
    keyboard.tap(XK_a);
    keyboard.press(XK_Alt_L);
    keyboard.press(XK_Control_R);
    keyboard.release(XK_Control_R);
    keyboard.release(XK_Alt_L);
    ASSERT_TRUE(waitForEvents(4));
    ovik::test::waitUntil([] { return false; }, 200);  // nothing more arrives
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].keyCode, ModifierKeyCode::leftOption);
    EXPECT_EQ(events[0].modifierFlags, ModifierFlag::option);
    EXPECT_EQ(events[1].keyCode, ModifierKeyCode::rightControl);
    EXPECT_EQ(events[1].modifierFlags, ModifierFlag::option | ModifierFlag::control);
    EXPECT_EQ(events[2].modifierFlags, ModifierFlag::option);
    EXPECT_EQ(events[3].modifierFlags, 0u);
}

TEST_F(X11ModifierKeyMonitorTest, StopEndsDeliveryAndStartResumesIt)
{
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    // This tap is lost, not queued: after the restart only the two events of the later tap may
    // appear.
    keyboard.tap(XK_Super_R);
    ovik::test::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(events.isEmpty());

    ASSERT_TRUE(monitor.start([this](const ModifierKeyEvent& e) { events.append(e); }));
    ASSERT_TRUE(monitor.start([this](const ModifierKeyEvent& e) { events.append(e); }));  // replaces, no double delivery
    keyboard.tap(XK_Super_R);
    ASSERT_TRUE(waitForEvents(2));
    ovik::test::waitUntil([] { return false; }, 200);
    // With both handlers still active, the one tap would have given four events.
    EXPECT_EQ(events.size(), 2);
}

TEST(X11ModifierKeyMonitorStart, FailsWithoutAServer)
{
    // Takes the display by name and uses no fixture, so this test runs without Xvfb. It relies on
    // no server listening on that display.
    X11ModifierKeyMonitor monitor(":4093");
    EXPECT_FALSE(monitor.start([](const ModifierKeyEvent&) {}));
    EXPECT_FALSE(monitor.isRunning());
}
