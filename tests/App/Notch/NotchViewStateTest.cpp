// The notch's sizes and areas as tables, with and without a notch: every
// surface's frame, the panel and its place on the screen, the hover and drop
// areas, what takes the pointer, the surface derivation with a recording,
// and hover opening and closing the dashboard.
#include "NotchTestSupport.h"

#include "App/Notch/NotchViewState.h"
#include "App/Notch/NotchWindowController.h"

#include <QSignalSpy>

namespace ovik::test {
namespace {

using Surface = NotchViewState::Surface;
using Phase = NotchViewState::Phase;

const NotchGeometry none = NotchGeometry::fallback();
const NotchGeometry notch200 = NotchGeometry::withNotch(200, 32);

TEST(NotchGeometry, FrameSizeOfEverySurfaceWithAndWithoutANotch)
{
    struct Row {
        Surface surface;
        QSizeF withoutNotch;  // W = 180, H = 0
        QSizeF withNotch;     // W = 200, H = 32
    };
    const QList<Row> rows{
        {Surface::meetingPrompt, {610, 60}, {630, 92}},
        {Surface::screenshotPrompt, {610, 60}, {630, 92}},
        {Surface::planReady, {610, 60}, {630, 92}},
        {Surface::notice, {510, 54}, {530, 86}},
        {Surface::celebrate, {510, 54}, {530, 86}},
        {Surface::readingCapture, {510, 54}, {530, 86}},
        {Surface::idle, {150, 30}, {288, 32}},
        {Surface::menu, {430, 52}, {450, 84}},
        {Surface::recording, {470, 52}, {500, 32}},
        {Surface::stopping, {470, 52}, {500, 32}},
        {Surface::chat, {640, 520}, {640, 520}},
        {Surface::dropTarget, {400, 150}, {420, 182}},
        {Surface::dashboard, {920, 500}, {940, 500}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NotchViewState::frameSize(row.surface, none), row.withoutNotch) << NotchViewState::nameOf(row.surface).toStdString();
        EXPECT_EQ(NotchViewState::frameSize(row.surface, notch200), row.withNotch) << NotchViewState::nameOf(row.surface).toStdString();
        const bool collapsedKind = row.surface == Surface::idle || row.surface == Surface::recording || row.surface == Surface::stopping;
        EXPECT_FALSE(NotchViewState::isCollapsed(row.surface, none));
        EXPECT_EQ(NotchViewState::isCollapsed(row.surface, notch200), collapsedKind);
    }
}

// A window placed below this line is covered by none of the bars the notch
// shows on its own (the tallest is a prompt, 60 high); the dashboard and the
// chat, which open only under the pointer, reach further.
TEST(NotchGeometry, BarClearanceIsTheLowestBar)
{
    const NotchGeometry none = NotchGeometry::fallback();
    EXPECT_EQ(NotchViewState::barClearance(none), 60);
    EXPECT_GE(NotchViewState::barClearance(none),
              int(NotchViewState::frameSize(NotchViewState::Surface::recording, none).height()));
    EXPECT_LT(NotchViewState::barClearance(none),
              int(NotchViewState::frameSize(NotchViewState::Surface::dashboard, none).height()));
    EXPECT_EQ(NotchViewState::barClearance(NotchGeometry::withNotch(200, 32)), 92);
}

TEST(NotchGeometry, PanelSizeAndPlaceOnTheScreen)
{
    struct Row {
        NotchGeometry geometry;
        QRectF screen;
        QRect frame;
    };
    const QList<Row> rows{
        {none, {0, 0, 1920, 1080}, {470, 0, 980, 680}},
        {notch200, {0, 0, 1920, 1080}, {460, 0, 1000, 680}},
        {NotchGeometry::withNotch(150, 32), {0, 0, 1920, 1080}, {480, 0, 960, 680}},
        // A second screen to the right of and below the first.
        {none, {1920, 200, 1280, 1024}, {1920 + 150, 200, 980, 680}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NotchWindowController::panelFrame(row.screen, row.geometry), row.frame) << row.frame.x();
}

TEST(NotchGeometry, HoverAndDropAreasHangFromTheTopCentre)
{
    const double panel = 1000;  // notch200's panel width
    EXPECT_EQ(NotchViewState::collapsedHotArea(notch200, panel), QRectF(352, 0, 296, 34));
    EXPECT_EQ(NotchViewState::collapsedHotArea(none, 980), QRectF(395, 0, 190, 40));
    EXPECT_EQ(NotchViewState::dashboardArea(notch200, panel), QRectF(10, 0, 980, 577));
    EXPECT_EQ(NotchViewState::dropArea(notch200, panel), QRectF(270, 0, 460, 222));
    EXPECT_EQ(NotchViewState::dropArea(none, 980), QRectF(270, 0, 440, 190));
    // The drag catch area: the hot area widened by 50 each side, with a
    // deeper middle.
    const QRegion dragCatch = NotchViewState::dragCatchArea(none, 980);
    EXPECT_TRUE(dragCatch.contains(QPoint(346, 10)));
    EXPECT_FALSE(dragCatch.contains(QPoint(344, 10)));
    EXPECT_TRUE(dragCatch.contains(QPoint(490, 43)));
    EXPECT_FALSE(dragCatch.contains(QPoint(490, 45)));
}

TEST(NotchGeometry, InputRegionIsWhatTheSurfaceDrawsPlusItsAreas)
{
    struct Row {
        Surface surface;
        QRect bounds;  // of the region, on a 980-wide panel without a notch
    };
    const QList<Row> rows{
        {Surface::meetingPrompt, {185, 0, 610, 60}},
        {Surface::notice, {235, 0, 510, 54}},
        {Surface::idle, {345, 0, 290, 44}},
        {Surface::chat, {170, 0, 640, 520}},
        {Surface::dashboard, {10, 0, 960, 545}},
        {Surface::dropTarget, {270, 0, 440, 190}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NotchViewState::inputRegion(row.surface, none, 980).boundingRect(), row.bounds)
            << NotchViewState::nameOf(row.surface).toStdString();
    // The transparent rest of the panel is not part of it.
    EXPECT_FALSE(NotchViewState::inputRegion(Surface::meetingPrompt, none, 980).contains(QPoint(100, 300)));
}

// What the panel shows without a compositor: the outline alone, its rounded
// corners cut away, none of the hover and drop areas around it.
TEST(NotchGeometry, OutlineRegionIsTheDrawnShapeWithItsCornersCut)
{
    struct Row {
        Surface surface;
        QRect frame;              // on a 980-wide panel without a notch
        QList<QPoint> cut;        // outside the outline although inside its frame
        QList<QPoint> kept;
    };
    const QList<Row> rows{
        // The resting capsule, 150 x 30: round at both ends.
        {Surface::idle, {415, 0, 150, 30}, {{415, 0}, {415, 29}, {564, 0}, {564, 29}}, {{490, 0}, {417, 15}, {562, 15}}},
        // A flat top and bottom corners rounded by 14.
        {Surface::meetingPrompt,
         {185, 0, 610, 60},
         {{185, 59}, {794, 59}, {187, 57}},
         {{185, 0}, {794, 0}, {185, 45}, {490, 59}}},
        {Surface::dashboard, {30, 0, 920, 500}, {{30, 499}, {949, 499}}, {{30, 0}, {949, 0}, {490, 499}}},
    };
    for (const Row& row : rows) {
        const QRegion outline = NotchViewState::outlineRegion(row.surface, none, 980);
        const std::string name = NotchViewState::nameOf(row.surface).toStdString();
        EXPECT_EQ(outline.boundingRect(), row.frame) << name;
        for (const QPoint& p : row.cut)
            EXPECT_FALSE(outline.contains(p)) << name << " " << p.x() << "," << p.y();
        for (const QPoint& p : row.kept)
            EXPECT_TRUE(outline.contains(p)) << name << " " << p.x() << "," << p.y();
        // What shows also takes the pointer.
        EXPECT_TRUE(NotchViewState::inputRegion(row.surface, none, 980).contains(outline.boundingRect())) << name;
    }
    EXPECT_FALSE(NotchViewState::outlineRegion(Surface::idle, none, 980).contains(QPoint(490, 40)));
}

TEST_F(NotchTest, SurfaceFollowsTheModeUnlessARecordingRuns)
{
    NotchViewState state(*agent, notch200);
    struct Row {
        Mode mode;
        Phase phase;
        Surface surface;
    };
    const QList<Row> rows{
        {Mode::of(Kind::chat), Phase::recording, Surface::recording},
        {Mode::of(Kind::dashboard), Phase::recording, Surface::recording},
        {Mode::meetingPrompt("Zoom"), Phase::stopping, Surface::stopping},
        {Mode::meetingPrompt("Zoom"), Phase::idle, Surface::meetingPrompt},
        {Mode::of(Kind::chat), Phase::idle, Surface::chat},
        {Mode::of(Kind::menu), Phase::idle, Surface::menu},
    };
    for (const Row& row : rows) {
        agent->setMode(row.mode);
        state.setPhase(row.phase);
        EXPECT_EQ(state.surface(), row.surface) << NotchViewState::nameOf(row.surface).toStdString();
        EXPECT_EQ(state.earWidth(), row.surface == Surface::recording || row.surface == Surface::stopping ? 150 : 44);
    }
    // A change of notice text is a change of surface; the same text is not.
    state.setPhase(Phase::idle);
    agent->setMode(Mode::notice("a"));
    QSignalSpy changed(&state, &NotchViewState::surfaceChanged);
    agent->setMode(Mode::notice("b"));
    agent->setMode(Mode::notice("b"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.surfaceText(), "b");
}

TEST_F(NotchTest, HoverOpensAndKeepsTheDashboard)
{
    NotchViewState state(*agent, notch200);  // panel 1000 wide
    // Outside the hot area nothing opens; inside it does.
    state.handleHover(340, 10);
    EXPECT_EQ(agent->kind(), Kind::idle);
    state.handleHover(500, 33);
    EXPECT_EQ(agent->kind(), Kind::dashboard);
    // Inside the dashboard area it stays; outside it closes 0.35 s later
    // unless the pointer comes back.
    state.handleHover(20, 500);
    clock->advance(1);
    EXPECT_EQ(agent->kind(), Kind::dashboard);
    state.handleHover(5, 500);
    clock->advance(0.2);
    state.handleHover(500, 300);
    clock->advance(1);
    EXPECT_EQ(agent->kind(), Kind::dashboard);
    state.pointerLeft();
    clock->advance(0.35);
    EXPECT_EQ(agent->kind(), Kind::idle);
    // Over the notch while something else shows, nothing opens.
    agent->setMode(Mode::notice("n"));
    state.handleHover(500, 10);
    EXPECT_EQ(agent->kind(), Kind::notice);
}

} // namespace
} // namespace ovik::test
