// The layout checks the end-to-end cases run over the program's screen
// self-test: each case is a small window of probe lines and the faults a
// user would see in it.
#include "ScreenLayout.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace ovik::test;

namespace {

// A 400 x 300 window at (100, 50) followed by `items`.
QByteArray window(const QByteArray& items)
{
    // Item lines follow the header after one line break, so a case with several items must put
    // "\n" between them itself. An item's "rect" counts from the window's corner: with the window
    // at (100, 50), a rect at (10, 20) lies at (110, 70) on the screen.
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

// Carries no state of its own, so each case builds its probe afresh from its own lines.
class LayoutFaults : public ::testing::TestWithParam<Case> {};

// Number, order and wording of the faults are all checked. The wording is matched as a piece found
// anywhere in the fault, so an expected string need not be the whole message.
TEST_P(LayoutFaults, FindsWhatAUserWouldSee)
{
    // A mistyped JSON line has to stop the case here. Otherwise a probe that read nothing could
    // report no faults, and the cases that expect none would pass without testing anything.
    const ScreenProbe probe = ScreenProbe::fromJsonLines(window(GetParam().items));
    ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
    const QStringList faults = layoutFaults(probe);
    // Has to be an ASSERT: it leaves the test when the counts differ, and the loop below indexes
    // both lists with the same i.
    ASSERT_EQ(faults.size(), GetParam().expected.size()) << faults.join('\n').toStdString();
    for (qsizetype i = 0; i < faults.size(); ++i)
        EXPECT_TRUE(faults[i].contains(GetParam().expected[i])) << faults[i].toStdString();
}

// Left open after the last comma on purpose: each case appends its "rect" and further keys and
// closes the brace. The ids are fixed at 1 and 2, so "ancestors":[1] on the second button places
// it inside the first.
const QByteArray kButtonA = R"({"kind":"item","window":0,"id":1,"name":"a","role":"button","interactive":true,)";
const QByteArray kButtonB = R"({"kind":"item","window":0,"id":2,"name":"b","role":"button","interactive":true,)";

// Texts are judged by "painted", where the letters are, not by their box: "Stop recording" starts
// at 300 and paints 140 px, so it ends at 440, past the window's 400 and past its own 80 px box,
// which gives two faults. Buttons may overlap slightly: one ends at 110 and the next starts at 108
// without a fault, while a start at 60 is one. In the list that scrolls down, the text ends at 390
// and the frame at 350; scrolling vertically cannot reveal those 40 px, so it counts as cut.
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
        Case{"a button over a line of text",
             kButtonA + R"("rect":[10,40,100,30]})" "\n" R"({"kind":"item","window":0,"id":2,"role":"text","text":"Sit still","elide":"none","rect":[10,60,300,20],"painted":[10,60,120,20]})",
             {"a control covers a text: a"}},
        Case{"a button's own label",
             kButtonA + R"("rect":[10,40,100,30]})" "\n" R"({"kind":"item","window":0,"id":2,"ancestors":[1],"role":"text","text":"1 min","elide":"none","rect":[20,45,60,20],"painted":[20,45,60,20]})",
             {}},
        Case{"a button beside a text box whose letters end before it",
             kButtonA + R"("rect":[200,40,100,30]})" "\n" R"({"kind":"item","window":0,"id":2,"role":"text","text":"Sit still","elide":"none","rect":[10,40,300,20],"painted":[10,40,120,20]})",
             {}},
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
        Case{"a text running past the right edge of a list that scrolls down",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"Video call","elide":"none","rect":[300,10,90,20],"painted":[300,10,90,20],"view":[0,0,350,200],"frame":[0,-10000000,350,20000000],"scroll":[-10000000,0,20000000,200]})",
             {"text cut without an elision mark"}},
        Case{"a text half scrolled out of a list",
             R"({"kind":"item","window":0,"id":1,"role":"text","text":"row","elide":"none","rect":[10,190,100,20],"painted":[10,190,100,20],"view":[0,0,400,200]})",
             {}}));

// Colours as WCAG 2 measures them: a layer's alpha blends it over what lies
// under it, and the ratio compares relative luminances.
struct ColourCase {
    const char* what;
    QStringList layers;  // bottom first
    // What name() gives for the flattened colour: six digits without alpha, since the result is
    // opaque.
    const char* flattened;
    // Must be a colour that parse() accepts, because the test dereferences the result without
    // checking it.
    const char* against;  // compared with this opaque colour
    // Runs from 1, equal colours, to 21, black and white, and is compared to within 0.01.
    double ratio;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

// The ratio is asked for both ways round, since it must not depend on which colour is the text and
// which the background.
TEST_P(Colours, CompositeAndCompare)
{
    const ColourCase& c = GetParam();
    // The layers are blended from the first to the last over black, which is why an empty list and
    // a fully transparent layer both come out as #000000.
    const Rgba flat = flatten(c.layers);
    EXPECT_EQ(flat.name(), QString::fromLatin1(c.flattened));
    // The ratio is taken from the blended channels before they are rounded for name(). Two half
    // layers of white give about 191.75 of 255 and a ratio of 11.51; the rounded #c0c0c0 would
    // give 11.54 and miss the tolerance.
    EXPECT_NEAR(contrastRatio(flat, *Rgba::parse(QString::fromLatin1(c.against))), c.ratio, 0.01);
    EXPECT_NEAR(contrastRatio(*Rgba::parse(QString::fromLatin1(c.against)), flat), c.ratio, 0.01);
}

// The 40 % white case by hand: alpha 0x66 is 102 / 255 = 0.4, so red becomes 16 + 0.4 * (255 - 16)
// = 111.6, rounded to 112 or 0x70, and blue becomes 20 + 0.4 * (255 - 20) = 114 or 0x72. That is
// the expected #707072.
INSTANTIATE_TEST_SUITE_P(
    Cases, Colours,
    ::testing::Values(
        ColourCase{"white on black", {"#ffffffff"}, "#ffffff", "#000000", 21.0},
        ColourCase{"a colour against itself", {"#ff101014"}, "#101014", "#101014", 1.0},
        ColourCase{"the lightest grey that passes on white", {"#ff767676"}, "#767676", "#ffffff", 4.54},
        ColourCase{"nothing at all is black", {}, "#000000", "#ffffff", 21.0},
        ColourCase{"a see-through window lies on black", {"#00101014"}, "#000000", "#000000", 1.0},
        ColourCase{"40 % white on the theme's background", {"#ff101014", "#66ffffff"}, "#707072", "#101014", 3.82},
        ColourCase{"an opaque layer hides what is under it", {"#ffffffff", "#ff101014"}, "#101014", "#ffffff", 18.98},
        ColourCase{"two half layers", {"#ff000000", "#80ffffff", "#80ffffff"}, "#c0c0c0", "#000000", 11.51}));

TEST(ColourLayers, ParseNamesAndRejectsWhatIsNoColour)
{
    const std::optional<Rgba> c = Rgba::parse("#80ff0000");
    ASSERT_TRUE(c);
    // Eight digits are read with alpha first, so 0x80 is the alpha, 128 of 255, and the ff after
    // it is full red.
    EXPECT_NEAR(c->a, 128 / 255.0, 1e-9);
    EXPECT_EQ(c->r, 1.0);
    EXPECT_EQ(c->name(), "#80ff0000");
    // Six digits mean an opaque colour, and name() leaves the alpha out again, so both forms
    // survive a round trip.
    EXPECT_EQ(Rgba::parse("#123456")->name(), "#123456");
    // Only the # forms are read; a colour word gives no value, as do a wrong number of digits and
    // digits that are not hexadecimal.
    EXPECT_FALSE(Rgba::parse("red"));
    EXPECT_FALSE(Rgba::parse("#12345"));
    EXPECT_FALSE(Rgba::parse("#zzzzzz"));
    EXPECT_FALSE(Rgba::parse(""));
}

// Texts of a probe and whether a user could read them: normal text needs
// 4.5 : 1, large text (24 px, or 19 px bold) 3 : 1; disabled controls and
// texts out of sight are not judged.
struct ContrastCase {
    const char* what;
    QByteArray item;
    // True stands for exactly one fault, false for none.
    bool fault;
};

class Contrast : public ::testing::TestWithParam<ContrastCase> {};

// The probe holds a single item, so any fault reported can only be about that item.
TEST_P(Contrast, JudgesEachVisibleText)
{
    const ScreenProbe probe = ScreenProbe::fromJsonLines(window(GetParam().item));
    ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
    const QStringList faults = contrastFaults(probe);
    // An EXPECT lets the test go on when the count is wrong, so the block below has to check for
    // an empty list before it reads faults[0].
    EXPECT_EQ(faults.size(), GetParam().fault ? 1 : 0) << faults.join('\n').toStdString();
    if (GetParam().fault && !faults.isEmpty()) {
        // The fault names the item, its text and its colours.
        EXPECT_TRUE(faults[0].contains("caption")) << faults[0].toStdString();
        EXPECT_TRUE(faults[0].contains("\"Yesterday\"")) << faults[0].toStdString();
        EXPECT_TRUE(faults[0].contains(" on #")) << faults[0].toStdString();
    }
}

// Open at the end like the button constants, for each case to add its colours and close. Cases
// that write their item in full repeat the name "caption" and the text "Yesterday", because the
// test looks for both in the fault.
const QByteArray kCaption = R"({"kind":"item","window":0,"id":1,"name":"caption","role":"text","text":"Yesterday","rect":[10,10,100,20],)";

// White at 40 % on #101014 has a ratio of 3.82, between the two limits, so size and weight alone
// decide: a fault at 12 px and at 19 px regular, none at 24 px or 19 px bold. Opacity fades the
// colour further: white at 0.35 drops to about 3.2. The background is flattened too, so white on
// the nearly white card fails although the window below is dark. The text scrolled away spans 10
// to 30 while its view starts at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Contrast,
    ::testing::Values(
        ContrastCase{"white on the background", kCaption + R"("color":"#ffffffff","fontPx":12,"background":["#ff101014"]})", false},
        ContrastCase{"40 % white on the background", kCaption + R"("color":"#66ffffff","fontPx":12,"background":["#ff101014"]})", true},
        ContrastCase{"40 % white at 24 px is large", kCaption + R"("color":"#66ffffff","fontPx":24,"background":["#ff101014"]})", false},
        ContrastCase{"40 % white at 19 px bold is large", kCaption + R"("color":"#66ffffff","fontPx":19,"bold":true,"background":["#ff101014"]})", false},
        ContrastCase{"40 % white at 19 px regular is not", kCaption + R"("color":"#66ffffff","fontPx":19,"background":["#ff101014"]})", true},
        ContrastCase{"white faded by its parents' opacity", kCaption + R"("color":"#ffffffff","opacity":0.35,"fontPx":12,"background":["#ff101014"]})", true},
        ContrastCase{"white on a light card over the dark window", kCaption + R"("color":"#ffffffff","fontPx":12,"background":["#ff101014","#e6ffffff"]})", true},
        ContrastCase{"dark text on the same card", kCaption + R"("color":"#ff101014","fontPx":12,"background":["#ff101014","#e6ffffff"]})", false},
        ContrastCase{"a disabled control's faint text", kCaption + R"("color":"#66ffffff","enabled":false,"fontPx":12,"background":["#ff101014"]})", false},
        ContrastCase{"a faint field text", R"({"kind":"item","window":0,"id":1,"name":"caption","role":"input","interactive":true,"text":"Yesterday","rect":[10,10,100,20],"color":"#4dffffff","fontPx":14,"background":["#ff1a1a21"]})", true},
        ContrastCase{"a faint note declared part of a drawing", kCaption + R"("color":"#66ffffff","fontPx":12,"decorative":true,"background":["#ff101014"]})", false},
        ContrastCase{"a faint text scrolled out of sight", kCaption + R"("color":"#66ffffff","fontPx":12,"background":["#ff101014"],"view":[0,100,400,100]})", false},
        ContrastCase{"a faint button box (no letters of its own)", R"({"kind":"item","window":0,"id":1,"name":"caption","role":"button","text":"Yesterday","rect":[10,10,100,20],"color":"#66ffffff","background":["#ff101014"]})", false}));

TEST(ScreenProbeWindows, AWindowTallerThanItsScreenIsAFault)
{
    // The first window is 680 high where 640 are available. The second fills its available area
    // exactly, which is allowed, so one fault is expected and not two.
    const ScreenProbe probe = ScreenProbe::fromJsonLines(
        R"({"kind":"window","window":0,"title":"OVIK Chat","geometry":[0,0,520,680],"available":[0,0,1142,640]})"
        "\n"
        R"({"kind":"window","window":1,"title":"OVIK","geometry":[0,0,1142,640],"available":[0,0,1142,640]})");
    const QStringList faults = layoutFaults(probe);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    // The longer title tells the windows apart: "OVIK" alone would match a fault about either.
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
    // The lookup by name returns an optional, empty when nothing matches, so it is asserted before
    // its fields are read.
    const std::optional<ProbeItem> stop = probe.item("stopButton");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->screenRect, QRectF(110, 70, 30, 40));
    EXPECT_EQ(stop->text, "Stop");
    EXPECT_TRUE(stop->activeFocusOnTab);
    EXPECT_FALSE(probe.item("stopButton", 1));
    EXPECT_FALSE(probe.item("missing"));

    // The object is never closed, and such a line must set the error instead of being skipped
    // silently.
    EXPECT_FALSE(ScreenProbe::fromJsonLines("{\"kind\":\"window\"\n").error.isEmpty());
}

TEST(ScreenProbeLines, FindsItemsInsideOthersAndInsideTheWindow)
{
    // Two labels share a name, but only id 2 has the card among its ancestors; id 3 lies below the
    // card, at 200 where the card ends at 110.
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
    // value_or() turns a failed lookup into a default item, so a miss is reported as a wrong id
    // instead of reading an empty optional.
    EXPECT_EQ(probe.itemInside(*card, "yesLabel").value_or(ProbeItem()).id, 2);
    EXPECT_FALSE(probe.itemInside(*card, "yesLabel", "No"));
    EXPECT_EQ(probe.itemWithText("yesLabel", "No").value_or(ProbeItem()).id, 3);
    // Without a name the text alone selects the item, still only among those inside the card.
    EXPECT_EQ(probe.itemInside(*card, QString(), "Yes").value_or(ProbeItem()).id, 2);
    EXPECT_FALSE(probe.itemInside(*card, QString(), "cut"));
    EXPECT_TRUE(probe.insideWindow(*card));
    // The item starts at 380 and is 40 wide, so it ends at 420, beyond the window's width of 400.
    // Reaching out in part is enough to fail.
    EXPECT_FALSE(probe.insideWindow(*probe.item("edge")));
}

// Item numbers hold within one probe: a later probe of the same screen,
// where an item came before the card, numbers the card's label as the card
// was. An item of one probe asked of another fails the test loudly and
// finds nothing, even where the numbers would match.
TEST(ScreenProbeLines, AnItemOfAnotherProbeFailsLoudlyAndFindsNothing)
{
    const QByteArray card =
        R"({"kind":"item","window":0,"id":1,"name":"card","role":"item","rect":[10,10,200,100]})"
        "\n"
        R"({"kind":"item","window":0,"id":2,"ancestors":[1],"name":"yesLabel","role":"text","text":"Yes","rect":[20,20,40,20]})";
    const ScreenProbe before = ScreenProbe::fromJsonLines(window(card));
    // The notice and its text take ids 0 and 1, which moves the card from 1 to 2 and its label
    // from 2 to 3.
    const ScreenProbe after = ScreenProbe::fromJsonLines(window(
        R"({"kind":"item","window":0,"id":0,"name":"notice","role":"text","text":"Saved","rect":[10,0,100,10]})"
        "\n"
        R"({"kind":"item","window":0,"id":1,"ancestors":[0],"name":"noticeText","role":"text","text":"Yes","rect":[10,0,40,10]})"
        "\n"
        R"({"kind":"item","window":0,"id":2,"name":"card","role":"item","rect":[10,10,200,100]})"
        "\n"
        R"({"kind":"item","window":0,"id":3,"ancestors":[2],"name":"yesLabel","role":"text","text":"Yes","rect":[20,20,40,20]})"));
    ASSERT_TRUE(before.error.isEmpty() && after.error.isEmpty());
    // The number is what tells one probe from another, so two probes must not share it even when
    // they describe the same window.
    EXPECT_NE(before.number, after.number);
    const std::optional<ProbeItem> oldCard = before.item("card");
    const std::optional<ProbeItem> newCard = after.item("card");
    const std::optional<ProbeItem> newText = after.item("noticeText");
    ASSERT_TRUE(oldCard && newCard && newText);

    // Within one probe (and a copy of it) every lookup answers.
    const ScreenProbe copy = after;
    // A copy counts as the same probe, so an item taken from the original can be looked up in it.
    EXPECT_EQ(copy.itemInside(*newCard, "yesLabel").value_or(ProbeItem()).id, 3);
    EXPECT_TRUE(after.liesInside(*after.item("yesLabel"), *newCard));
    EXPECT_FALSE(after.liesInside(*newText, *newCard));
    // Compares addresses: the result points into the probe's own list of windows, so it must not
    // be used after the probe is gone.
    EXPECT_EQ(after.windowOf(*newCard), &after.windows.first());

    // Across probes: the old card's id 1 is the notice's text now.
    std::optional<ProbeItem> found = ProbeItem();
    // The macro catches the expected failure, and the test fails if none is raised or its message
    // lacks this piece. The result starts out as a filled item, so that the check below proves the
    // call returned nothing; the next two checks likewise start from true and from a valid
    // pointer.
    EXPECT_NONFATAL_FAILURE(found = after.itemInside(*oldCard, QString(), "Yes"), "comes from probe");
    EXPECT_FALSE(found) << "found " << found->objectName.toStdString() << " inside another probe's card";
    bool inside = true;
    EXPECT_NONFATAL_FAILURE(inside = after.liesInside(*newText, *oldCard), "numbered afresh by each probe");
    EXPECT_FALSE(inside);
    const ProbeWindow* shown = &after.windows.first();
    EXPECT_NONFATAL_FAILURE(shown = after.windowOf(*oldCard), "windowOf");
    EXPECT_EQ(shown, nullptr);
}

} // namespace
