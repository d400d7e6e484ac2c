// The main window's default and minimum sizes on the screens people have.
#include "App/Look/MainWindowSize.h"
#include "App/Look/MainWindowPlacement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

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

// The window with its frame inside the available area and below the
// notch's bars: a title bar of 21 and borders of 1 and 4, as openbox draws
// them, and a notch reaching 60 down.
struct Placement {
    const char* name;
    QRect available;
    QMargins frame;
    int topLimit;
    std::optional<QRect> wanted;
    QRect client;
    QSize minimum;
};

class MainWindowFits : public ::testing::TestWithParam<Placement> {};

TEST_P(MainWindowFits, FrameIncludedInsideTheArea)
{
    const Placement& p = GetParam();
    const MainWindowSize::Fit fit = MainWindowSize::fit(p.available, p.frame, p.topLimit, p.wanted);
    EXPECT_EQ(fit.client, p.client);
    EXPECT_EQ(fit.minimum, p.minimum);
    EXPECT_TRUE(p.available.contains(fit.client.marginsAdded(p.frame)));
    EXPECT_GE(fit.client.width(), fit.minimum.width());
    EXPECT_GE(fit.client.height(), fit.minimum.height());
}

const QMargins openbox(1, 21, 1, 4);

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowFits,
    ::testing::Values(
        // 768 high: below the notch, 708 for the window, 683 of it the client.
        Placement{"laptop", QRect(0, 0, 1366, 768), openbox, 60, std::nullopt, QRect(32, 81, 1302, 683),
                  QSize(1142, 640)},
        // No frame, no notch: today's default, centred.
        Placement{"bare", QRect(0, 0, 1366, 768), QMargins(), 0, std::nullopt, QRect(32, 0, 1302, 768),
                  QSize(1142, 640)},
        Placement{"full HD", QRect(0, 0, 1920, 1080), openbox, 60, std::nullopt, QRect(288, 168, 1344, 820),
                  QSize(1142, 640)},
        Placement{"large", QRect(0, 0, 2560, 1440), openbox, 60, std::nullopt, QRect(384, 254, 1792, 1008),
                  QSize(1142, 640)},
        // As small as the minimum: the notch's band is given up, and the
        // frame takes its share of the minimum.
        Placement{"minimum", QRect(0, 0, 1142, 640), openbox, 60, std::nullopt, QRect(1, 21, 1140, 615),
                  QSize(1140, 615)},
        // A restored place keeps its size and place where it fits ...
        Placement{"restored", QRect(0, 0, 1366, 768), openbox, 60, QRect(30, 120, 1180, 640),
                  QRect(30, 120, 1180, 640), QSize(1142, 640)},
        // ... comes back from another monitor or a larger screen ...
        Placement{"off screen", QRect(0, 0, 1366, 768), openbox, 60, QRect(3000, 2000, 4000, 3000),
                  QRect(1, 81, 1364, 683), QSize(1142, 640)},
        // ... out from under the notch and the top edge ...
        Placement{"under the notch", QRect(0, 0, 1366, 768), openbox, 60, QRect(-500, 0, 1200, 650),
                  QRect(1, 81, 1200, 650), QSize(1142, 640)},
        // ... and to the minimum when stored smaller.
        Placement{"too small", QRect(0, 27, 1920, 1053), openbox, 60, QRect(100, 100, 300, 200),
                  QRect(100, 100, 1142, 640), QSize(1142, 640)}),
    [](const ::testing::TestParamInfo<Placement>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(MainWindowPlacementSetting, ReadsWhatItWrites)
{
    const QRect rect(-40, 27, 1200, 700);
    EXPECT_EQ(MainWindowPlacement::format(rect), QStringLiteral("-40,27,1200,700"));
    EXPECT_EQ(MainWindowPlacement::parse(MainWindowPlacement::format(rect)), rect);
    for (const char* broken : {"", "1,2,3", "a,b,c,d", "0,0,0,700", "0,0,800,-1", "1,2,3,4,5"})
        EXPECT_FALSE(MainWindowPlacement::parse(QString::fromLatin1(broken))) << broken;
}

// Another window (the connectors window, 560 x 760) on a 768-high screen
// under a title bar: shrunk to what the frame leaves, kept where it fits.
TEST(MainWindowKeepInside, ShrinksAndMovesOnlyAsFarAsNeeded)
{
    const QRect screen(0, 0, 1366, 768);
    EXPECT_EQ(MainWindowSize::keepInside(screen, openbox, QRect(1, 21, 560, 760)), QRect(1, 21, 560, 743));
    EXPECT_EQ(MainWindowSize::keepInside(screen, openbox, QRect(400, 100, 560, 500)), QRect(400, 100, 560, 500));
    EXPECT_EQ(MainWindowSize::keepInside(screen, openbox, QRect(1200, 400, 560, 500)), QRect(805, 264, 560, 500));
    EXPECT_EQ(MainWindowSize::keepInside(QRect(), openbox, QRect(5, 5, 10, 10)), QRect(5, 5, 10, 10));
}

// A window that opens centred (the SOLM report, 560 x 560): in the middle
// of the available area with its frame, below a panel, shrunk on a screen
// too low for it; without a screen it stays as it is.
TEST(MainWindowCentred, CentredWithItsFrameAndShrunkOnlyToFit)
{
    const QRect laptop(0, 0, 1366, 768);
    EXPECT_EQ(MainWindowSize::centredIn(laptop, openbox, QRect(0, 0, 560, 560)), QRect(403, 112, 560, 560));
    EXPECT_EQ(MainWindowSize::centredIn(laptop, QMargins(), QRect(0, 0, 560, 560)), QRect(403, 104, 560, 560));
    EXPECT_EQ(MainWindowSize::centredIn(QRect(0, 30, 1366, 738), openbox, QRect(5, 5, 560, 560)),
              QRect(403, 127, 560, 560));
    EXPECT_EQ(MainWindowSize::centredIn(laptop, openbox, QRect(0, 0, 560, 800)), QRect(403, 21, 560, 743));
    EXPECT_EQ(MainWindowSize::centredIn(QRect(), openbox, QRect(5, 5, 10, 10)), QRect(5, 5, 10, 10));
}
