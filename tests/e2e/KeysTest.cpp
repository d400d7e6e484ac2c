// Keys typed at the desktop reach the running program.
#include "Harness.h"
#include "XDisplay.h"


using namespace ovik;
using namespace ovik::e2e;

namespace {

constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Shift_L = 0xffe1;
constexpr quint32 XK_j = 0x006a;

using Keys = OvikE2eTest;

} // namespace

TEST_F(Keys, ShiftControlJOpensTheChatWindow)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    EXPECT_TRUE(waitForWindow("^OVIK Chat$", {}, 300).isNull()) << "the chat window is open before the keys";

    // A second start brings the main window forward and gives it the keyboard.
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(display().isConnected());
    display().chord({XK_Control_L, XK_Shift_L}, XK_j);
    // The chat window with its view and its input field, by name.
    ASSERT_TRUE(waitForItem("chatWindowView", kWaitTimeoutMs, "OVIK Chat")) << "the chat window did not open";
    EXPECT_TRUE(expectOnScreen({"chatWindowView", "chatInput"}));
    const QImage chat = waitForWindow("^OVIK Chat$");
    ASSERT_FALSE(chat.isNull());
    keepScreenshot(chat, "chat-window");
    EXPECT_EQ(chat.size(), QSize(520, 680));
    EXPECT_TRUE(stop());
}
