// Handing the keyboard focus between windows, and shaping them, on the
// private Xvfb server of the test run (no window manager runs there: the
// focus is set directly).
#include "Platform/Desktop/X11WindowState.h"

#include "X11TestWindows.h"

#include <QRegion>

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

namespace {

QRegion regionOf(const QList<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}

} // namespace

// The input shape and what the window shows are set apart: a rounded
// outline cut as bands of rectangles shows, a wider hot area takes the
// pointer; without a bounding shape the whole window shows again.
TEST(X11WindowStateTest, SetsTheInputAndTheBoundingShapeApart)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    const uint32_t window = x.create({QRect(20, 20, 200, 100), 0x202020, QByteArray("Shaped"), {}, {}, true});
    x.sync();

    const QList<QRect> input{QRect(0, 0, 200, 60)};
    const QList<QRect> outline{QRect(10, 0, 180, 40), QRect(12, 40, 176, 2), QRect(16, 42, 168, 2)};
    ASSERT_TRUE(X11WindowState::setInputShape(window, input, outline));
    EXPECT_EQ(regionOf(X11WindowState::inputShape(window)), regionOf(input));
    EXPECT_EQ(regionOf(X11WindowState::boundingShape(window)), regionOf(outline));

    ASSERT_TRUE(X11WindowState::setInputShape(window, input, std::nullopt));
    EXPECT_EQ(regionOf(X11WindowState::inputShape(window)), regionOf(input));
    EXPECT_EQ(regionOf(X11WindowState::boundingShape(window)), QRegion(0, 0, 200, 100));
}

// A compositing manager is known by the owner of _NET_WM_CM_S0.
TEST(X11WindowStateTest, ACompositorIsTheOwnerOfTheScreensSelection)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    EXPECT_FALSE(X11WindowState::compositorRunning());
    const uint32_t manager = x.create({QRect(0, 0, 1, 1), 0, QByteArray("Compositor"), {}, {}, false});
    x.setSelectionOwner("_NET_WM_CM_S0", manager);
    EXPECT_TRUE(X11WindowState::compositorRunning());
    x.setSelectionOwner("_NET_WM_CM_S0", 0);
    EXPECT_FALSE(X11WindowState::compositorRunning());
    EXPECT_FALSE(X11WindowState::compositorRunning(":4711"));
}
