// The main window's default and minimum sizes on the screens people have.
#include "App/Look/MainWindowSize.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

struct Screen {
    QRect available;
    QSize minimum;
    QSize preferred;
};

class MainWindowSizes : public ::testing::TestWithParam<Screen> {};

TEST_P(MainWindowSizes, FitTheAvailableArea)
{
    const Screen& s = GetParam();
    const QSize minimum = MainWindowSize::minimumFor(s.available);
    const QSize preferred = MainWindowSize::defaultFor(s.available);
    EXPECT_EQ(minimum, s.minimum);
    EXPECT_EQ(preferred, s.preferred);
    // Never larger than the area, never smaller than the minimum.
    EXPECT_LE(preferred.width(), s.available.width());
    EXPECT_LE(preferred.height(), s.available.height());
    EXPECT_GE(preferred.width(), minimum.width());
    EXPECT_GE(preferred.height(), minimum.height());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowSizes,
    ::testing::Values(
        // Three columns at their comfortable widths (240 + 760 + 300 and two dividers).
        Screen{QRect(0, 0, 1440, 900), QSize(1142, 640), QSize(1302, 820)},
        // A panel at the top takes its share of the height.
        Screen{QRect(0, 27, 1366, 741), QSize(1142, 640), QSize(1302, 741)},
        // Large screens: seven tenths of the area.
        Screen{QRect(0, 0, 2560, 1440), QSize(1142, 640), QSize(1792, 1008)},
        // A second monitor to the right.
        Screen{QRect(1920, 0, 1920, 1080), QSize(1142, 640), QSize(1344, 820)},
        // Smaller than the three columns: everything clamps to the area.
        Screen{QRect(0, 0, 1024, 600), QSize(1024, 600), QSize(1024, 600)}));

TEST(MainWindowSizeUnknownScreen, TakesALaptopScreen)
{
    EXPECT_EQ(MainWindowSize::defaultFor(QRect()), QSize(1302, 768));
}

} // namespace
