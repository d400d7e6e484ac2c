// The layout checks the end-to-end cases run over the program's screen
// self-test: each case is a small window of probe lines and the faults a
// user would see in it.
#include "ScreenLayout.h"

#include <gtest/gtest.h>

using namespace ovik::test;

namespace {

// A 400 x 300 window at (100, 50) followed by `items`.
QByteArray window(const QByteArray& items)
{
    return R"({"kind":"window","window":0,"title":"OVIK","geometry":[100,50,400,300],"minimum":[200,100],)"
           R"("screenGeometry":[0,0,1440,900],"available":[0,0,1440,900]})"
           "\n"
        + items;
}

struct Case {
    const char* what;
    QByteArray items;
    QStringList expected;  // the start of each fault, in order
};

class LayoutFaults : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutFaults, FindsWhatAUserWouldSee)
{
    const ScreenProbe probe = ScreenProbe::fromJsonLines(window(GetParam().items));
    ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
    const QStringList faults = layoutFaults(probe);
    ASSERT_EQ(faults.size(), GetParam().expected.size()) << faults.join('\n').toStdString();
    for (qsizetype i = 0; i < faults.size(); ++i)
        EXPECT_TRUE(faults[i].contains(GetParam().expected[i])) << faults[i].toStdString();
}

const QByteArray kButtonA = R"({"kind":"item","window":0,"id":1,"name":"a","role":"button","interactive":true,)";
const QByteArray kButtonB = R"({"kind":"item","window":0,"id":2,"name":"b","role":"button","interactive":true,)";

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutFaults,
    ::testing::Values(
        Case{"buttons side by side", kButtonA + R"("rect":[10,10,100,30]})" "\n" + kButtonB + R"("rect":[120,10,100,30]})", {}},
        Case{"buttons touching within the tolerance", kButtonA + R"("rect":[10,10,100,30]})" "\n" + kButtonB + R"("rect":[108,10,100,30]})", {}},
        Case{"one button under another", kButtonA + R"("rect":[10,10,100,30]})" "\n" + kButtonB + R"("rect":[60,20,100,30]})", {"controls overlap: a", }},
        Case{"a button inside another control",
             kButtonA + R"("rect":[10,10,200,100]})" "\n" + kButtonB + R"("ancestors":[1],"rect":[20,20,50,30]})", {}},
        Case{"a button in a popup over the page",
             kButtonA + R"("rect":[10,10,200,100]})" "\n" + kButtonB + R"("layer":"sheet","rect":[20,20,50,30]})", {}},
        Case{"a button scrolled out of its list overlaps nothing",
             kButtonA + R"("rect":[10,10,200,30]})" "\n" + kButtonB + R"("rect":[10,20,200,30],"view":[0,45,400,200]})", {}},
        Case{"a button past the right edge",
             kButtonA + R"("rect":[350,10,100,30]})", {"outside the window: a"}},
        Case{"a button past the edge but clipped by its panel",
             kButtonA + R"("rect":[350,10,100,30],"view":[0,0,400,300]})", {}},
        Case{"a plain item past the edge (a decoration)",
             R"({"kind":"item","window":0,"id":1,"name":"glow","role":"item","rect":[-20,-20,440,340]})", {}},
        Case{"a text box wider than the window whose letters fit",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Hi","elide":"none","rect":[0,0,600,20],"painted":[0,0,30,20]})", {}},
        Case{"a text running past the window's edge",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Stop recording","elide":"none","rect":[300,0,80,20],"painted":[300,0,140,20]})",
             {"outside the window", "text cut without an elision mark"}},
        Case{"a text cut by its clipping card",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Long title","elide":"none","rect":[10,10,200,20],"painted":[10,10,200,20],"frame":[0,0,120,300]})",
             {"text cut without an elision mark"}},
        Case{"an elided text that fits its card",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Long title","elide":"right","truncated":true,"rect":[10,10,100,20],"painted":[10,10,100,20],"frame":[0,0,120,300]})",
             {}},
        Case{"a text dropping lines with no mark",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"one two three","elide":"none","truncated":true,"rect":[10,10,100,20],"painted":[10,10,100,20]})",
             {"text cut without an elision mark"}},
        Case{"a text half scrolled out of a scrolling sheet that clips it too",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Language","elide":"none","rect":[10,290,100,20],"painted":[10,290,100,20],"view":[0,0,400,300],"frame":[0,0,400,300],"scroll":[0,0,400,300]})",
             {}},
        Case{"a text cut by a card inside a scrolling sheet",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Language","elide":"none","rect":[10,10,200,20],"painted":[10,10,200,20],"frame":[0,0,120,300],"scroll":[0,0,400,300]})",
             {"text cut without an elision mark"}},
        Case{"a text half scrolled out of a list",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"row","elide":"none","rect":[10,190,100,20],"painted":[10,190,100,20],"view":[0,0,400,200]})",
             {}}));

TEST(ScreenProbeWindows, AWindowTallerThanItsScreenIsAFault)
{
    const ScreenProbe probe = ScreenProbe::fromJsonLines(
        R"({"kind":"window","window":0,"title":"OVIK Chat","geometry":[0,0,520,680],"available":[0,0,1142,640]})"
        "\n"
        R"({"kind":"window","window":1,"title":"OVIK","geometry":[0,0,1142,640],"available":[0,0,1142,640]})");
    const QStringList faults = layoutFaults(probe);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains("OVIK Chat")) << faults[0].toStdString();
}

TEST(ScreenProbeLines, ReadsWindowsItemsAndBadLines)
{
    const ScreenProbe probe = ScreenProbe::fromJsonLines(
        window(R"({"kind":"item","window":0,"id":3,"name":"stopButton","type":"Button","role":"button",)"
               R"("interactive":true,"rect":[10,20,30,40],"screen":[110,70,30,40],"text":"Stop","tab":true})"));
    ASSERT_TRUE(probe.error.isEmpty());
    ASSERT_EQ(probe.windows.size(), 1);
    EXPECT_EQ(probe.windows[0].geometry, QRect(100, 50, 400, 300));
    const std::optional<ProbeItem> stop = probe.item("stopButton");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->screenRect, QRectF(110, 70, 30, 40));
    EXPECT_EQ(stop->text, "Stop");
    EXPECT_TRUE(stop->activeFocusOnTab);
    EXPECT_FALSE(probe.item("stopButton", 1));
    EXPECT_FALSE(probe.item("missing"));

    EXPECT_FALSE(ScreenProbe::fromJsonLines("{\"kind\":\"window\"\n").error.isEmpty());
}

TEST(ScreenProbeLines, FindsItemsInsideOthersAndInsideTheWindow)
{
    const ScreenProbe probe = ScreenProbe::fromJsonLines(window(
        R"({"kind":"item","window":0,"id":1,"name":"card","role":"item","rect":[10,10,200,100]})"
        "\n"
        R"({"kind":"item","window":0,"id":2,"ancestors":[1],"name":"yesLabel","role":"text","text":"Yes","rect":[20,20,40,20]})"
        "\n"
        R"({"kind":"item","window":0,"id":3,"name":"yesLabel","role":"text","text":"No","rect":[20,200,40,20]})"
        "\n"
        R"({"kind":"item","window":0,"id":4,"name":"edge","role":"text","text":"cut","rect":[380,20,40,20]})"));
    ASSERT_TRUE(probe.error.isEmpty());
    const std::optional<ProbeItem> card = probe.item("card");
    ASSERT_TRUE(card);
    EXPECT_EQ(probe.itemsNamed("yesLabel").size(), 2);
    EXPECT_EQ(probe.itemInside(*card, "yesLabel").value_or(ProbeItem()).id, 2);
    EXPECT_FALSE(probe.itemInside(*card, "yesLabel", "No"));
    EXPECT_EQ(probe.itemWithText("yesLabel", "No").value_or(ProbeItem()).id, 3);
    EXPECT_EQ(probe.itemInside(*card, QString(), "Yes").value_or(ProbeItem()).id, 2);
    EXPECT_FALSE(probe.itemInside(*card, QString(), "cut"));
    EXPECT_TRUE(probe.insideWindow(*card));
    EXPECT_FALSE(probe.insideWindow(*probe.item("edge")));
}

} // namespace
