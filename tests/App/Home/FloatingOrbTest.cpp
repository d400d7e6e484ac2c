// The floating orb's geometry (in Qt's top-left coordinates, and the same
// places measured from the bottom of the screen), its saved origin, the tour
// moves, hiding, and the bootstrap's orb step.
#include "HomeTestSupport.h"

#include "App/Home/FloatingCompanionController.h"
#include "App/Home/OrbGeometry.h"
#include "Core/OvikLanguageResolver.h"
#include "Platform/Desktop/ScreenGeometry.h"

#include <QRegion>
#include <QVariantMap>
#include <QWindow>

using namespace ovik;
using namespace ovik::test;

namespace {

const QRectF kScreen(0, 0, 1440, 875);

FloatingCompanionController::Screens fixedScreens(QRectF frame = kScreen)
{
    return {[frame] { return std::optional<QRectF>(frame); }, [frame] { return QList<QRectF>{frame}; }};
}

using Orb = HomeTest;

} // namespace

TEST(OrbGeometry, TheExamplesInBothCorners)
{
    // The default corner: 16 in from the right and up from the bottom.
    const QPointF origin = OrbGeometry::defaultOrigin(kScreen);
    EXPECT_EQ(origin, QPointF(1204, 729));
    EXPECT_EQ(ScreenGeometry::flippedOrigin(origin, 130, 875), QPointF(1204, 16));
    EXPECT_EQ(OrbGeometry::defaultOrigin(std::nullopt), QPointF(0, 0));

    // Beside a row: 6 to its right, middles level.
    const QRectF row(0, 339, 220, 36);
    EXPECT_EQ(ScreenGeometry::flipped(row, 875), QRectF(0, 500, 220, 36));
    const QPointF tour = OrbGeometry::tourOrigin(row, kScreen, origin);
    EXPECT_EQ(tour, QPointF(226, 252));
    EXPECT_EQ(ScreenGeometry::flippedOrigin(tour, 210, 875), QPointF(226, 413));

    // No row: centred, its lower edge on the middle line.
    EXPECT_EQ(OrbGeometry::tourOrigin(std::nullopt, kScreen, origin), QPointF(410, 227.5));
    EXPECT_EQ(OrbGeometry::tourOrigin(std::nullopt, std::nullopt, origin), origin);

    // Kept 8 inside; on a small screen the right and top limits win.
    EXPECT_EQ(OrbGeometry::tourOrigin(QRectF(1300, 860, 100, 10), kScreen, origin), QPointF(812, 657));
    EXPECT_EQ(OrbGeometry::tourOrigin(QRectF(-50, -100, 10, 10), kScreen, origin), QPointF(8, 8));
    EXPECT_EQ(OrbGeometry::tourOrigin(QRectF(300, 100, 10, 10), QRectF(0, 0, 400, 150), origin), QPointF(-228, 8));
}

TEST(OrbGeometry, TheContextMenuOpensInsideTheVisibleFrame)
{
    // The orb rests in the top-right corner: a press there must not put the
    // 240 × 120 menu past the screen's right edge.
    const QSizeF menu(240, 120);
    const struct {
        const char* name;
        QPointF at;
        std::optional<QRectF> frame;
        QPointF origin;
    } cases[] = {
        {"room to the right and below", {400, 300}, kScreen, {400, 300}},
        {"at the right edge: opens to the left", {1380, 120}, kScreen, {1140, 120}},
        {"at the bottom: opens above", {400, 840}, kScreen, {400, 720}},
        {"in the bottom-right corner", {1430, 870}, kScreen, {1190, 750}},
        {"a frame that starts below a top bar", {700, 10}, QRectF(0, 28, 1440, 847), {700, 28}},
        {"a frame narrower than the menu", {100, 50}, QRectF(0, 0, 200, 875), {0, 50}},
        {"no screen", {1430, 870}, std::nullopt, {1430, 870}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrbGeometry::menuOrigin(c.at, menu, c.frame), c.origin) << c.name;
}

TEST(OrbGeometry, SavedOriginOnlyWhereTheOrbCanBeSeen)
{
    const QList<QRectF> screens{kScreen};
    EXPECT_EQ(OrbGeometry::initialOrigin(QString("{300, 200}"), kScreen, screens), QPointF(300, 200));
    EXPECT_EQ(OrbGeometry::initialOrigin(QString("{-100.5, 12}"), kScreen, screens), QPointF(-100.5, 12));
    // The panel's centre off every screen: the default corner.
    EXPECT_EQ(OrbGeometry::initialOrigin(QString("{3000, 200}"), kScreen, screens), QPointF(1204, 729));
    EXPECT_EQ(OrbGeometry::initialOrigin(QString("{-111, 10}"), kScreen, screens), QPointF(1204, 729));
    // A damaged text reads as (0, 0), which is on screen.
    EXPECT_EQ(OrbGeometry::initialOrigin(QString("garbage"), kScreen, screens), QPointF(0, 0));
    EXPECT_EQ(OrbGeometry::initialOrigin(std::nullopt, kScreen, screens), QPointF(1204, 729));

    EXPECT_EQ(ScreenGeometry::pointToString(QPointF(1204, 60)), "{1204, 60}");
    EXPECT_EQ(ScreenGeometry::pointToString(QPointF(10.5, -3)), "{10.5, -3}");
    EXPECT_EQ(ScreenGeometry::pointFromString("{10.5, -3}"), QPointF(10.5, -3));
    EXPECT_EQ(ScreenGeometry::pointFromString("{7}"), QPointF(7, 0));
}

TEST_F(Orb, MovesAtRestAreSavedAndTourMovesAreNot)
{
    ManualClock clock;
    UserDefaults::standard().setString(FloatingCompanionController::frameKey, QString("{5000, 5000}"));
    FloatingCompanionController orb(hub, fixedScreens());
    orb.setAnimated(false);
    EXPECT_EQ(orb.origin(), QPointF(1204, 729)) << "an origin off every screen";

    QWindow window;
    orb.attachWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.geometry(), QRect(1204, 729, 220, 130));

    window.setPosition(300, 200);
    ASSERT_TRUE(waitUntil([&] {
        return UserDefaults::standard().string(FloatingCompanionController::frameKey) == QString("{300, 200}");
    }));

    // The tour: the panel grows and travels, nothing is saved, it cannot be
    // dragged; then it comes back to exactly where it was.
    tour.start(companionTourSteps("OVIK"), {}, {}, {});
    orb.moveForTour(QRectF(0, 339, 220, 36));
    EXPECT_TRUE(orb.touring());
    EXPECT_FALSE(orb.draggable());
    EXPECT_EQ(window.geometry(), QRect(226, 252, 620, 210));
    orb.moveForTour(std::nullopt);
    EXPECT_EQ(window.geometry(), QRect(410, 228, 620, 210));
    EXPECT_EQ(orb.restingOrigin(), QPointF(300, 200));
    orb.dragBy(50, 50);
    EXPECT_EQ(window.position(), QPoint(410, 228)) << "dragged during the tour";
    QCoreApplication::processEvents();
    EXPECT_EQ(UserDefaults::standard().string(FloatingCompanionController::frameKey), QString("{300, 200}"));

    tour.finish();
    EXPECT_FALSE(orb.touring());
    EXPECT_EQ(window.geometry(), QRect(300, 200, 220, 130));
    EXPECT_EQ(UserDefaults::standard().string(FloatingCompanionController::frameKey), QString("{300, 200}"));
    orb.dragBy(10, -20);
    EXPECT_EQ(window.position(), QPoint(310, 180));
}

TEST_F(Orb, HideDropsTheOrbAndTheTourCallbacksFallSilent)
{
    installHomeFeature(hub);
    hub.setFloatingCompanion(true);
    auto* orb = qobject_cast<FloatingCompanionController*>(hub.floating());
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(UserDefaults::standard().boolean(AppServices::floatingCompanionKey), true);
    hub.setFloatingCompanion(true);
    EXPECT_EQ(hub.floating(), orb) << "an existing orb stays";

    orb->hide();
    ASSERT_TRUE(waitUntil([&] { return hub.floating() == nullptr; }));
    EXPECT_EQ(UserDefaults::standard().boolean(AppServices::floatingCompanionKey), false);
    ManualClock clock;
    tour.start(companionTourSteps("OVIK"), {}, {}, {});
    clock.advance(1);
    tour.finish();  // the callbacks of the gone controller do nothing
}

TEST_F(Orb, TheBootstrapBringsUpTheOrbUnlessSwitchedOff)
{
    installHomeFeature(hub);
    struct Case {
        std::optional<QVariant> stored;
        bool shown;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(QString("banana")), true},
        {QVariant(3), true},
    };
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "absent");
        hub.setFloatingCompanion(false);
        if (c.stored)
            UserDefaults::standard().setObject(AppServices::floatingCompanionKey, *c.stored);
        else
            UserDefaults::standard().remove(AppServices::floatingCompanionKey);
        if (!started) {
            bool done = false;
            // Ends with this block: later bootstraps below must not write to `done`.
            QObject watcher;
            QObject::connect(&hub, &AppServices::bootstrapDone, &watcher, [&] { done = true; });
            hub.start(container.get());
            ASSERT_TRUE(waitUntil([&] { return done; }));
            started = true;
        } else {
            hub.bootstrap();
        }
        EXPECT_EQ(hub.floating() != nullptr, c.shown);
    }
}

// The orb's tooltips: what each control says, in both languages, and where
// the tooltip's own window opens (under the control, above it near the
// screen's bottom, never off the screen).
TEST(OrbTooltips, TextsFollowTheControlTheRecorderAndTheLanguage)
{
    struct Case {
        const char* control;
        bool busy;
        const char* english;
        const char* korean;
    };
    const Case cases[] = {
        {"face", false, "Talk to OVIK · drag to move", "OVIK와 대화 · 드래그해서 옮기기"},
        {"face", true, "Talk to OVIK · drag to move", "OVIK와 대화 · 드래그해서 옮기기"},
        {"record", false, "Start recording", "녹음 시작"},
        {"record", true, "Stop recording", "녹음 정지"},
        {"chat", false, "Open chat", "채팅 열기"},
        {"other", false, "", ""},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(FloatingCompanionController::tooltipText(c.control, c.busy), QString::fromUtf8(c.english)) << c.control;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(FloatingCompanionController::tooltipText(c.control, c.busy), QString::fromUtf8(c.korean)) << c.control;
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

TEST(OrbTooltips, TheTooltipOpensUnderItsControlInsideTheScreen)
{
    const QSizeF tip(120, 24);
    struct Case {
        QRectF anchor;
        QPointF origin;
    };
    const Case cases[] = {
        {QRectF(1300, 100, 30, 30), QPointF(1255, 136)},   // under, centred
        {QRectF(1300, 840, 30, 30), QPointF(1255, 810)},   // near the bottom: above
        {QRectF(1420, 100, 30, 30), QPointF(1320, 136)},   // kept from the right edge
        {QRectF(-10, 100, 30, 30), QPointF(0, 136)},       // and from the left
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrbGeometry::tooltipOrigin(c.anchor, tip, kScreen), c.origin) << c.anchor.x() << "," << c.anchor.y();
    EXPECT_EQ(OrbGeometry::tooltipOrigin(QRectF(1300, 840, 30, 30), tip, std::nullopt), QPointF(1255, 876));
}

// The orb's window shows the union of the shapes its view draws: an
// ellipse's corners, a rounded rectangle's corners and what lies beside a
// triangle's tip are cut away; an entry without a kind is a rectangle.
TEST(OrbShapes, TheRegionIsTheUnionOfTheDrawnShapes)
{
    const auto shape = [](const char* kind, double x, double y, double w, double h, double radius = 0) {
        return QVariantMap{{"kind", kind}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"radius", radius}};
    };
    struct Row {
        const char* name;
        QVariantList shapes;
        QList<QPoint> inside;
        QList<QPoint> outside;
    };
    const QList<Row> rows{
        {"disc", {shape("ellipse", 10, 10, 60, 60)}, {{40, 40}, {12, 40}, {40, 68}}, {{11, 11}, {68, 68}, {40, 72}}},
        {"capsule", {shape("rounded", 0, 0, 100, 36, 18)}, {{50, 0}, {1, 18}, {98, 18}}, {{0, 0}, {99, 35}, {2, 2}}},
        {"plain rectangle", {QVariantMap{{"x", 5}, {"y", 5}, {"width", 10}, {"height", 10}}}, {{5, 5}, {14, 14}},
         {{4, 5}, {15, 15}}},
        {"bubble with its tail",
         {shape("rounded", 20, 0, 200, 100, 18),
          QVariantMap{{"kind", "polygon"}, {"points", QVariantList{21, 40, 9, 50, 21, 60}}}},
         {{12, 50}, {20, 45}, {120, 50}, {21, 30}},
         {{10, 42}, {20, 1}, {219, 99}, {15, 80}}},
    };
    for (const Row& row : rows) {
        const QRegion region = FloatingCompanionController::regionOf(row.shapes);
        for (const QPoint& p : row.inside)
            EXPECT_TRUE(region.contains(p)) << row.name << " " << p.x() << "," << p.y();
        for (const QPoint& p : row.outside)
            EXPECT_FALSE(region.contains(p)) << row.name << " " << p.x() << "," << p.y();
    }
    EXPECT_TRUE(FloatingCompanionController::regionOf({}).isEmpty());
}
