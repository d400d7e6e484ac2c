// Keys typed at the desktop reach the running program.
#include "Harness.h"
#include "XDisplay.h"

#include <QColor>

using namespace ovik;
using namespace ovik::e2e;

namespace {

constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Shift_L = 0xffe1;
constexpr quint32 XK_j = 0x006a;
const QRgb kChatBackground = QColor::fromRgbF(0.03f, 0.05f, 0.09f).rgb();  // the chat view's background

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
    // The chat view paints its own near-black background over the window's.
    const QImage chat = waitForWindow("^OVIK Chat$", [](const QImage& p) {
        return pixelsNear(p, kChatBackground, 4) > p.width() * p.height() / 2;
    });
    ASSERT_FALSE(chat.isNull()) << "the chat window did not open";
    keepScreenshot(chat, "chat-window");
    EXPECT_EQ(chat.size(), QSize(520, 680));
    EXPECT_TRUE(stop());
}
