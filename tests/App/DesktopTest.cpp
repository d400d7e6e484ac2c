// The hub's desktop-facing parts with real processes and the private Xvfb
// server of the test run: the chat hotkey from synthesised key events, and
// the relaunch hand-over between two instances of the program.
#include "App/AppServices.h"
#include "App/Shared/Relaunch.h"
#include "App/Life/SingleInstance.h"

#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ovik;
using ovik::test::waitUntil;

namespace {

constexpr quint32 XK_Super_R = 0xffec;
constexpr quint32 XK_Alt_L = 0xffe9;

// Types through XTest, as a user at the keyboard would.
class Keyboard {
public:
    Keyboard()
        : m_conn(xcb_connect(nullptr, nullptr))
        , m_syms(xcb_key_symbols_alloc(m_conn))
    {
    }
    ~Keyboard()
    {
        xcb_key_symbols_free(m_syms);
        xcb_disconnect(m_conn);
    }
    bool ok() const { return xcb_connection_has_error(m_conn) == 0; }
    void tap(quint32 keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(m_conn, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_conn, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

private:
    xcb_connection_t* m_conn;
    xcb_key_symbols_t* m_syms;
};

class DesktopTest : public ovik::test::TempHomeTest {};

} // namespace

TEST_F(DesktopTest, DoubleTapOfTheChosenKeyReachesTheHub)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the Xvfb test service";
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.ok());

    AppServices hub(nullptr);
    hub.setEnvironmentReader([](const char*) { return std::nullopt; });
    hub.setSummarizerKeyCheck([] { return true; });
    int triggers = 0;
    bool booted = false;
    QObject::connect(&hub, &AppServices::chatHotkeyTriggered, [&] { ++triggers; });
    QObject::connect(&hub, &AppServices::bootstrapDone, [&] { booted = true; });
    hub.start(nullptr);
    ASSERT_TRUE(waitUntil([&] { return booted; }));

    keyboard.tap(XK_Super_R);
    keyboard.tap(XK_Super_R);
    EXPECT_TRUE(waitUntil([&] { return triggers == 1; }, 3000));

    // The setting is read at every key: left Option from now on.
    UserDefaults::standard().setString(QStringLiteral("chatHotkey"), QStringLiteral("leftOption"));
    keyboard.tap(XK_Super_R);
    keyboard.tap(XK_Super_R);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(triggers, 1);
    keyboard.tap(XK_Alt_L);
    keyboard.tap(XK_Alt_L);
    EXPECT_TRUE(waitUntil([&] { return triggers == 2; }, 3000));
}

TEST_F(DesktopTest, RelaunchedInstanceWaitsForTheOldOneAndThenTakesOver)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString socket = SingleInstance::defaultSocketPath();

    // A whole program starts here: on a busy machine, or built with the
    // sanitizers, that takes far longer than on an idle one.
    QProcess oldInstance;
    oldInstance.setProcessEnvironment(env);
    oldInstance.start(QStringLiteral(OVIK_EXECUTABLE), {});
    ASSERT_TRUE(waitUntil([&] { return SingleInstance::sendToRunning({"activate"}, socket, 200); }, 90000))
        << oldInstance.readAllStandardError().toStdString();

    QProcess newInstance;
    newInstance.setProcessEnvironment(env);
    newInstance.start(QStringLiteral(OVIK_EXECUTABLE), relaunchArguments(oldInstance.processId()));
    ASSERT_TRUE(newInstance.waitForStarted());
    waitUntil([] { return false; }, 700);
    EXPECT_EQ(newInstance.state(), QProcess::Running) << "it waits instead of handing over and ending";

    oldInstance.terminate();
    ASSERT_TRUE(waitUntil([&] { return oldInstance.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return SingleInstance::sendToRunning({"activate"}, socket, 200); }, 90000))
        << "the new instance took over";
    EXPECT_EQ(newInstance.state(), QProcess::Running);

    newInstance.terminate();
    EXPECT_TRUE(waitUntil([&] { return newInstance.state() == QProcess::NotRunning; }, 10000));
}

TEST(LaunchArguments, UrlsAndTheProcessToWaitFor)
{
    const LaunchOptions options = parseLaunchArguments(
        {"ovik", "--wait-for-pid", "4242", "ovik://record", "--style", "fusion", "https://x", "ovik:stop"});
    EXPECT_EQ(options.waitForPid, 4242);
    EXPECT_EQ(options.urls, (QStringList{"ovik://record", "ovik:stop"}));
    EXPECT_FALSE(parseLaunchArguments({"ovik", "--wait-for-pid", "x"}).waitForPid);
    EXPECT_FALSE(parseLaunchArguments({"ovik", "--wait-for-pid"}).waitForPid);
    EXPECT_EQ(relaunchArguments(77), (QStringList{"--wait-for-pid", "77"}));
}
