// The window list and screen pictures against the private Xvfb server of
// the test run, with real windows made by a second client.
#include "Platform/Desktop/X11Screen.h"

#include "X11TestWindows.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::X11TestWindows;

namespace {

// Keeps the order of the list, so a position in the result can be read as a stacking position.
QList<uint32_t> ids(const QList<X11Screen::Window>& windows)
{
    QList<uint32_t> out;
    for (const X11Screen::Window& w : windows)
        out.append(w.id);
    return out;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged. It is
// null for an id that is not listed, so the cases check the ids before they read through it.
const X11Screen::Window* find(const QList<X11Screen::Window>& windows, uint32_t id)
{
    for (const X11Screen::Window& w : windows)
        if (w.id == id)
            return &w;
    return nullptr;
}

} // namespace

TEST(X11ScreenTest, AnswersOnlyForALiveDisplay)
{
    EXPECT_TRUE(X11Screen::displayAnswers());
    // No server runs under this display number; the failure shows as false, an empty list or an
    // empty optional.
    EXPECT_FALSE(X11Screen::displayAnswers(":4711"));
    EXPECT_TRUE(X11Screen::onScreenWindows(":4711").isEmpty());
    EXPECT_FALSE(X11Screen::grabScreen(":4711").has_value());
}

TEST(X11ScreenTest, ListsViewableWindowsFrontToBackWithNamesAndBounds)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    // A new window is stacked above its earlier siblings, so the order of creation sets the
    // expected order. The last value tells whether the window is mapped.
    const uint32_t back = x.create({QRect(40, 50, 300, 200), 0xff0000, QByteArray("Back window"), {}, {}, true});
    const uint32_t front = x.create({QRect(60, 70, 320, 240), 0x00ff00, QByteArray("화상 회의"), {}, {}, true});
    const uint32_t unnamed = x.create({QRect(10, 10, 100, 100), 0x0000ff, std::nullopt, {}, {}, true});
    const uint32_t hidden = x.create({QRect(10, 10, 100, 100), 0x0000ff, QByteArray("Hidden"), {}, {}, false});

    // No window manager: the root's children in stacking order.
    QList<X11Screen::Window> list = X11Screen::onScreenWindows();
    QList<uint32_t> order = ids(list);
    ASSERT_TRUE(order.contains(back) && order.contains(front) && order.contains(unnamed));
    EXPECT_FALSE(order.contains(hidden));
    // The list runs front to back, so a smaller index is nearer the viewer. indexOf gives -1 for a
    // missing id, which would pass as smaller; the check above rules that out.
    EXPECT_LT(order.indexOf(unnamed), order.indexOf(front));
    EXPECT_LT(order.indexOf(front), order.indexOf(back));
    EXPECT_EQ(find(list, front)->name, QStringLiteral("화상 회의"));
    EXPECT_EQ(find(list, front)->bounds, QRect(60, 70, 320, 240));
    EXPECT_EQ(find(list, front)->layer, 0);
    EXPECT_EQ(find(list, unnamed)->name, std::nullopt);

    x.raise(back);
    // Asked again, because the list taken before the raise is a snapshot.
    order = ids(X11Screen::onScreenWindows());
    EXPECT_LT(order.indexOf(back), order.indexOf(front));
}

TEST(X11ScreenTest, FollowsTheWindowManagersStackingListAndLayers)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    const uint32_t a = x.create({QRect(0, 0, 200, 200), 0x111111, QByteArray("A"), {}, {}, true});
    const uint32_t b = x.create({QRect(0, 0, 200, 200), 0x222222, QByteArray("B"), {}, {}, true});
    const uint32_t dock = x.create({QRect(0, 0, 1440, 30), 0x333333, QByteArray("Panel"), {},
                                    QByteArray("_NET_WM_WINDOW_TYPE_DOCK"), true});
    const uint32_t desktop = x.create({QRect(0, 0, 1440, 900), 0x444444, QByteArray("Desktop"), {},
                                       QByteArray("_NET_WM_WINDOW_TYPE_DESKTOP"), true});
    // The list says B is at the bottom and A at the top, whatever the server's own order.
    x.setClientLists({desktop, b, a, dock});
    const QList<X11Screen::Window> list = X11Screen::onScreenWindows();
    // The stacking list runs bottom to top, so {desktop, b, a, dock} comes back reversed, and the
    // desktop window is left out.
    EXPECT_EQ(ids(list), (QList<uint32_t>{dock, a, b}));
    // The window of type dock reports a higher layer than the ordinary window's 0.
    EXPECT_EQ(find(list, dock)->layer, 20);
    EXPECT_EQ(find(list, a)->layer, 0);
}

TEST(X11ScreenTest, ReadsTheClassNamesOfClientWindows)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    // The class property holds two names, each ended by a NUL. The length is given because the
    // text would otherwise stop at the first NUL: "zoom\0" twice makes 10 bytes, "Navigator\0" and
    // "firefox\0" make 18.
    x.create({QRect(0, 0, 50, 50), 0, QByteArray("Zoom"), QByteArray("zoom\0zoom\0", 10), {}, false});
    x.create({QRect(0, 0, 50, 50), 0, QByteArray("Browser"), QByteArray("Navigator\0firefox\0", 18), {}, true});
    const QList<QString> names = X11Screen::clientClassNames();
    EXPECT_TRUE(names.contains(QStringLiteral("zoom")));  // an unmapped client still runs
    EXPECT_TRUE(names.contains(QStringLiteral("Navigator")));
    EXPECT_TRUE(names.contains(QStringLiteral("firefox")));
    // Both names of that window are zoom, yet the result holds it once.
    EXPECT_EQ(names.count(QStringLiteral("zoom")), 1);
}

TEST(X11ScreenTest, GrabsTheScreenAndAWindowsAreaWithWhatCoversIt)
{
    X11TestWindows x;
    ASSERT_TRUE(x.ok());
    const uint32_t red = x.create({QRect(100, 100, 200, 150), 0xff0000, QByteArray("Red"), {}, {}, true});
    // A blue window covers the right half of the red one.
    x.create({QRect(200, 100, 100, 150), 0x0000ff, QByteArray("Blue"), {}, {}, true});

    const std::optional<QImage> screen = X11Screen::grabScreen();
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->size(), QSize(1440, 900));
    // The red window spans x 100 to 299 and the blue one starts at 200, so x 150 is still red.
    EXPECT_EQ(QColor(screen->pixel(150, 150)), QColor(Qt::red));

    const std::optional<QImage> area = X11Screen::grabWindowArea(red);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->size(), QSize(200, 150));
    EXPECT_EQ(QColor(area->pixel(10, 10)), QColor(Qt::red));
    // Positions count from the window's own corner: x 150 here is x 250 on the screen, where blue
    // lies on top. The picture shows what is visible, not the red window's own content.
    EXPECT_EQ(QColor(area->pixel(150, 10)), QColor(Qt::blue));

    // Partly off screen: only the visible part.
    const uint32_t edge = x.create({QRect(1400, 850, 100, 100), 0x00ff00, QByteArray("Edge"), {}, {}, true});
    const std::optional<QImage> clipped = X11Screen::grabWindowArea(edge);
    ASSERT_TRUE(clipped.has_value());
    // The screen is 1440 by 900, so a window at 1400, 850 has 40 columns and 50 rows left on it.
    EXPECT_EQ(clipped->size(), QSize(40, 50));
    // An id that belongs to no window gives an empty optional.
    EXPECT_FALSE(X11Screen::grabWindowArea(0x7fffffff).has_value());
}
