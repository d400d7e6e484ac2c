// Handing the keyboard focus between windows on the private Xvfb server of
// the test run (no window manager runs there: the focus is set directly).
#include "Platform/Desktop/X11WindowState.h"

#include "X11TestWindows.h"

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::X11TestWindows;

TEST(X11WindowStateTest, GivesTheKeyboardFocusAndReadsItBack)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    const uint32_t first = x.create({QRect(10, 10, 100, 80), 0xff0000, QByteArray("First"), {}, {}, true});
    const uint32_t second = x.create({QRect(150, 10, 100, 80), 0x00ff00, QByteArray("Second"), {}, {}, true});
    x.sync();

    for (const uint32_t window : {first, second, first}) {
        ASSERT_TRUE(X11WindowState::giveFocus(window));
        EXPECT_EQ(X11WindowState::focusedWindow(), std::optional<uint32_t>(window));
    }
    // A window that goes away takes the focus with it: none is named.
    x.destroy(first);
    x.sync();
    EXPECT_EQ(X11WindowState::focusedWindow(), std::nullopt);
}

TEST(X11WindowStateTest, NoDisplayNoFocus)
{
    EXPECT_FALSE(X11WindowState::giveFocus(1, ":4711"));
    EXPECT_EQ(X11WindowState::focusedWindow(":4711"), std::nullopt);
}
