// The memory brain screen's controller: ticks, taps, chips, the detail
// panel's data and the frame the canvas draws.
#include "App/Memory/BrainController.h"

#include "App/Memory/BrainEngine.h"
#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

using Node = BrainEngine::Node;
using Edge = BrainEngine::Edge;

// Builds a thought whose label equals its id, so tests can compare either. The tests count on the
// given position still holding after setGraph(). The default weight and degree give a resting
// radius of 13 + 9 × 0.45 = 17.05.
Node node(const QString& id, QPointF position, NodeKind kind = NodeKind::fact, double weight = 0.45, double degree = 0)
{
    Node n;
    n.id = id;
    n.label = id;
    n.kind = kind;
    n.weight = weight;
    n.degree = degree;
    n.position = position;
    n.seeded = true;
    return n;
}

class BrainControllerTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        controller.setCanvasSize(800, 600);
    }
    // The controller's own engine, so a graph or selection set here is what the controller works
    // on.
    BrainEngine& engine() { return controller.engine(); }
    BrainController controller;
};

TEST_F(BrainControllerTest, TickCountsFromTheInjectedClock)
{
    engine().setGraph({node("a", {300, 300})}, {}, 1);
    struct Case {
        double at;
        int steps;
    };
    // First frame records only; then 1/60 s, 0.025 s, 0.04 s, 0.1 s and a
    // step backwards.
    const QList<Case> cases{{10.0, 0},        {10.0 + 1.0 / 60, 1}, {10.0 + 1.0 / 60 + 0.025, 2},
                            {10.0 + 1.0 / 60 + 0.065, 2}, {10.0 + 1.0 / 60 + 0.165, 3}, {9.0, 0}, {9.0 + 1.0 / 60, 1}};
    // The counts match rounding the elapsed time × 60 and stopping at 3: 0.025 s gives 1.5, so 2
    // steps; 0.04 s gives 2.4, so 2; 0.1 s gives 6, cut to 3. The step back to 9.0 runs nothing
    // but becomes the new starting point, so the next frame counts 1 again.
    double simTime = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(controller.tick(c.at), c.steps) << c.at;
        // Simulated time grows by 1/60 s for each step, not by the time that passed, so a long
        // pause does not make it jump.
        simTime += c.steps / 60.0;
        EXPECT_NEAR(engine().simTime(), simTime, 1e-9);
    }
}

TEST_F(BrainControllerTest, ZoomIsClamped)
{
    EXPECT_EQ(BrainController::clampZoom(4), 2.5);
    EXPECT_EQ(BrainController::clampZoom(0.1), 0.5);
    controller.setZoom(1.7);
    EXPECT_EQ(controller.zoom(), 1.7);
}

TEST_F(BrainControllerTest, TapSelectsTheNearestVisibleNode)
{
    // Hit radius of weight 0.45, degree 0: 13 + 4.05 + 14 = 31.05.
    engine().setGraph({node("a", {100, 100}), node("b", {200, 100}), node("c", {400, 400}, NodeKind::project)}, {}, 1);
    // 50 from both thoughts, outside the radius of 31.05. The later taps at 30 and 31 fall inside
    // it.
    controller.tapAt(150, 100);
    EXPECT_EQ(controller.selectedNode(), "");
    controller.tapAt(130, 100);
    EXPECT_EQ(controller.selectedNode(), "a");
    controller.tapAt(100 + 31, 100);
    EXPECT_EQ(controller.selectedNode(), "a");
    controller.tapAt(170, 100);
    EXPECT_EQ(controller.selectedNode(), "b");
    // Equal distances: the earlier node wins.
    engine().setGraph({node("a", {100, 100}), node("b", {140, 100})}, {}, 1);
    // 20 from both, so a later thought must be strictly nearer to take the tap.
    controller.tapAt(120, 100);
    EXPECT_EQ(controller.selectedNode(), "a");
    // A hidden kind is never hit, and a miss clears the selection.
    engine().setGraph({node("c", {400, 400}, NodeKind::project)}, {}, 1);
    // The tap below lands exactly on the thought, so only its hidden kind can make it miss.
    controller.toggleKind("project");
    controller.tapAt(400, 400);
    EXPECT_EQ(controller.selectedNode(), "");
}

TEST_F(BrainControllerTest, ChipsAndLinkCount)
{
    engine().setGraph({node("a", {}, NodeKind::fact), node("b", {}, NodeKind::fact), node("s", {}, NodeKind::session),
                       node("u", {}, NodeKind::user)},
                      {Edge{"a~b", "a", "b", 1, false, std::nullopt}, Edge{"a~s", "a", "s", 1, false, std::nullopt},
                       Edge{"b~s", "b", "s", 1, false, std::nullopt}},
                      1);
    controller.toggleKind("session");
    const QVariantList chips = controller.chips();
    // Three chips for four thoughts: one for each kind present, in an order of their own, as the
    // user kind comes first although it was added last.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].toMap()["text"], "About me 1");
    EXPECT_EQ(chips[1].toMap()["text"], "Facts 2");
    EXPECT_EQ(chips[2].toMap()["text"], "Meetings 1");
    // A hidden kind keeps its chip and its count, which leaves something to tap to show it again.
    EXPECT_TRUE(chips[2].toMap()["hidden"].toBool());
    // Two of the three links touch the hidden meeting and are still counted.
    EXPECT_EQ(controller.linkCountText(), "3 links");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The texts are made on each call, so a change of language shows without setting the graph
    // again.
    EXPECT_EQ(controller.linkCountText(), "연결 3");
    EXPECT_EQ(controller.chips()[1].toMap()["text"], "사실 2");
}

TEST_F(BrainControllerTest, DetailOfTheSelectedNode)
{
    QList<Node> nodes{node("hub", {}, NodeKind::fact)};
    QList<Edge> edges;
    for (int i = 0; i < 12; ++i) {
        nodes.append(node(QStringLiteral("n%1").arg(i), {}));
        edges.append(Edge{QStringLiteral("hub~n%1").arg(i), "hub", QStringLiteral("n%1").arg(i), 0.5, i == 2,
                          i == 2 ? std::optional<QString>("Woven.") : std::nullopt});
    }
    // A link to a thought that is not in the graph, with the hub at its other end this time. The
    // heading counts it, 12 + 1 = 13, so links count in both directions.
    edges.append(Edge{"hub~gone", "gone", "hub", 0.5, false, std::nullopt});
    nodes.append(node("meeting", {}, NodeKind::session));
    nodes[0].source = QStringLiteral("gmail");
    engine().setGraph(nodes, edges, 1);
    controller.selectNode("hub");
    QVariantMap detail = controller.detail();
    EXPECT_EQ(detail["linkedHeading"], "13 linked thoughts");
    // The list stops at 8 while the heading gives the full number.
    EXPECT_EQ(detail["linked"].toList().size(), 8);
    EXPECT_EQ(detail["insights"].toStringList(), QStringList{"Woven."});
    EXPECT_EQ(detail["text"], "hub");  // no full text: the label
    EXPECT_EQ(detail["sourceLine"], "Source: gmail");
    EXPECT_TRUE(detail["canForget"].toBool());
    controller.selectNode("meeting");
    detail = controller.detail();
    // A meeting cannot be forgotten from here, unlike the fact above. Without links or a source,
    // the heading and the source line are empty texts.
    EXPECT_FALSE(detail["canForget"].toBool());
    EXPECT_EQ(detail["linkedHeading"], "");
    EXPECT_EQ(detail["sourceLine"], "");

    // Some sources have a wording of their own, while gmail above came through unchanged.
    EXPECT_EQ(BrainController::sourceLabel("session"), "Meeting note");
    EXPECT_EQ(BrainController::sourceLabel("Chat"), "Chat");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(BrainController::sourceLabel("chat"), "대화");
}

TEST_F(BrainControllerTest, FrameDimsCaptionsAndPulses)
{
    QList<Node> nodes{node("a", {100, 100}, NodeKind::fact, 0.45, 1.0), node("b", {300, 100}),
                      node("c", {500, 100}, NodeKind::project), node("d", {700, 100}, NodeKind::insight)};
    // This label has 22 characters and is shown whole. The next has 23, so it is cut to its first
    // 22 and an ellipsis is added.
    nodes[1].label = QStringLiteral("exactly twenty-two ch.");
    nodes[2].label = QStringLiteral("twenty-three characters");
    engine().setGraph(nodes,
                      {Edge{"a~b", "a", "b", 0.5, false, std::nullopt}, Edge{"c~d", "c", "d", 0.5, true, QStringLiteral("x")},
                       Edge{"a~gone", "a", "gone", 0.5, false, std::nullopt}},
                      1);

    // No search, no selection: nothing dimmed, the six of highest degree
    // captioned (all four here).
    BrainFrame frame = BrainFrame::build(engine(), "  ", 0);
    // The link to the missing thought is not drawn, as it has no second end. The search of two
    // blanks passed to build() counts as no search.
    ASSERT_EQ(frame.edges.size(), 2);
    ASSERT_EQ(frame.nodes.size(), 4);
    for (const BrainFrame::NodeDraw& n : frame.nodes)
        EXPECT_EQ(n.opacity, 1.0);
    EXPECT_EQ(frame.nodes[1].caption, "exactly twenty-two ch.");
    EXPECT_EQ(frame.nodes[2].caption, "twenty-three character…");
    // Caption under the resting radius: 8 × degree + 13 + 9 × weight + 6.
    EXPECT_DOUBLE_EQ(frame.nodes[0].captionY, 100 + 8 + 13 + 9 * 0.45 + 6);
    EXPECT_GT(frame.nodes[3].halo, 0);
    EXPECT_TRUE(frame.nodes[3].happy);

    // A search: a link between a match and a non-match stays bright; the
    // non-match is dimmed to 0.28.
    frame = BrainFrame::build(engine(), "exactly", 0);
    // Only the second thought matches. Its link to the first stays bright, but the first thought
    // itself is dimmed: a search does not light up neighbours, unlike the selection below.
    EXPECT_EQ(frame.edges[0].opacity, 1.0);
    EXPECT_EQ(frame.edges[1].opacity, 0.12);
    EXPECT_EQ(frame.nodes[0].opacity, 0.28);
    EXPECT_EQ(frame.nodes[1].opacity, 1.0);

    // A selection: its neighbours stay bright, it is 18 % larger.
    engine().setSelectedNode(QStringLiteral("a"));
    frame = BrainFrame::build(engine(), QString(), 0);
    EXPECT_EQ(frame.nodes[1].opacity, 1.0);
    EXPECT_EQ(frame.nodes[2].opacity, 0.28);
    EXPECT_EQ(frame.edges[1].opacity, 0.12);
    EXPECT_TRUE(frame.nodes[0].selected);
    EXPECT_EQ(frame.nodes[0].halo, 0.35);
    // The breathing swings the radius by up to 3.5 %, with a phase taken from the id. At rest the
    // radius is 8 + 4.05 + 13 = 25.05, and 25.05 × 1.18 = 29.559 when selected.
    const double breathe = 1 + 0.035 * std::sin(BrainFrame::phase("a"));
    EXPECT_NEAR(frame.nodes[0].radius, breathe * (8 + 9 * 0.45 + 13) * 1.18, 1e-9);

    // Hiding a kind removes its thoughts and their links.
    engine().setSelectedNode(std::nullopt);
    engine().setHiddenKinds({NodeKind::project});
    frame = BrainFrame::build(engine(), QString(), 0);
    EXPECT_EQ(frame.nodes.size(), 3);
    EXPECT_EQ(frame.edges.size(), 1);
}

TEST_F(BrainControllerTest, PulsePointFollowsTheEasedCurve)
{
    engine().setGraph({node("a", {100, 100}), node("b", {300, 100})}, {Edge{"a~b", "a", "b", 1, false, std::nullopt}}, 1);
    // It also keeps both thoughts where they were put, and the curve worked out below relies on
    // those positions.
    engine().setAlpha(0);  // at rest: steps only advance time and firings
    while (engine().firings().isEmpty())
        engine().step(800, 600);
    // Kept as a copy, because the steps that follow may change the engine's list.
    const BrainEngine::Firing firing = engine().firings().first();
    // Half-way through its duration the pulse is at the curve's midpoint.
    while (engine().simTime() - firing.start < firing.duration / 2)
        engine().step(800, 600);
    const BrainFrame frame = BrainFrame::build(engine(), QString(), 0);
    ASSERT_EQ(frame.pulses.size(), 1);
    // The loop can stop up to one step past the middle, so the real progress is worked out again
    // instead of assuming 0.5.
    const double p = (engine().simTime() - firing.start) / firing.duration;
    // Slow at both ends: progress 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
    const double e = p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
    const QPointF c = BrainFrame::edgeControl("a~b", {100, 100}, {300, 100});
    // A quadratic Bézier curve from one thought to the other. At e = 0.5 the ends weigh a quarter
    // each and the control point a half.
    const QPointF q = (1 - e) * (1 - e) * QPointF(100, 100) + 2 * (1 - e) * e * c + e * e * QPointF(300, 100);
    EXPECT_NEAR(frame.pulses[0].point.x(), q.x(), 1e-9);
    EXPECT_NEAR(frame.pulses[0].point.y(), q.y(), 1e-9);
    // The glow is 0 at both ends of the link and 1 in the middle.
    EXPECT_NEAR(frame.pulses[0].intensity, std::sin(M_PI * e), 1e-9);
    // The bow is at most 0.09 of the edge's length off the straight line.
    EXPECT_LE(std::abs(c.y() - 100), 0.09 * 200 + 1e-9);
}

} // namespace
