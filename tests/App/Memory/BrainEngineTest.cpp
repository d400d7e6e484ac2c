// The memory graph: rebuild from the store, edges, search, forget, physics
// and firings.
#include "App/Memory/BrainEngine.h"
#include "App/Memory/GraphRepulsion.h"

#include "Core/OvikLanguageResolver.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"

#include "TempHome.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace ovik;

namespace {

using Node = BrainEngine::Node;
using Edge = BrainEngine::Edge;

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()).addSecs(qint64(minutes) * 60);
}

Node makeNode(const QString& id, QPointF position, double degree = 0, NodeKind kind = NodeKind::fact)
{
    Node node;
    node.id = id;
    node.label = id;
    node.kind = kind;
    node.position = position;
    node.seeded = true;
    node.degree = degree;
    return node;
}

class BrainEngineTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        container = ModelContainer::open(home().dataHome() + "/brain.store");
        ASSERT_TRUE(container);
    }
    void TearDown() override
    {
        container.reset();
        TempHomeTest::TearDown();
    }
    ModelContext& context() { return *container->mainContext(); }

    MemoryFact* fact(const QString& text, int minute, const QString& kind = "fact", const QString& source = "chat")
    {
        return context().insert(new MemoryFact(text, kind, source, at(minute)));
    }
    RecordingSession* recording(const QString& title, int minute, std::optional<QString> summary)
    {
        auto* session = context().insert(new RecordingSession(title, SessionSource::macMeeting,
                                                              QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                              at(minute)));
        if (summary) {
            auto* note = context().insert(new SessionNote(QString()));
            note->setSummaryMarkdown(*summary);
            session->setNote(note);
        }
        return session;
    }

    std::unique_ptr<ModelContainer> container;
    BrainEngine engine;
};

TEST_F(BrainEngineTest, EmptyStoreGivesAnEmptyGraph)
{
    engine.rebuild(context());
    EXPECT_TRUE(engine.nodes().isEmpty());
    EXPECT_TRUE(engine.edges().isEmpty());
    EXPECT_EQ(engine.groupCount(), 1);
    EXPECT_EQ(engine.alpha(), 1.0);
}

TEST_F(BrainEngineTest, RebuildKeepsTheNewestHundredFiftyAndEveryIdentifier)
{
    for (int i = 0; i < 200; ++i)
        fact(QStringLiteral("memory number %1").arg(i), i);
    context().save();
    engine.rebuild(context());
    ASSERT_EQ(engine.nodes().size(), 150);
    EXPECT_EQ(engine.nodeText().size(), 150);
    EXPECT_EQ(engine.identifiers().size(), 200);
    EXPECT_EQ(engine.nodes().first().label, "memory number 199");
    EXPECT_EQ(engine.nodes().last().label, "memory number 50");
    QSet<QString> ids;
    for (const Node& node : engine.nodes()) {
        ids.insert(node.id);
        EXPECT_TRUE(node.id.startsWith("fact-"));
        const QPointF p = node.position;
        EXPECT_TRUE(p.x() >= 150 && p.x() <= 650 && p.y() >= 150 && p.y() <= 650) << node.id.toStdString();
        EXPECT_FALSE(node.seeded);
    }
    EXPECT_EQ(ids.size(), 150);
    QHash<QString, int> counts;
    for (const Edge& edge : engine.edges()) {
        ++counts[edge.a];
        ++counts[edge.b];
    }
    for (int count : counts)
        EXPECT_LE(count, 3);
}

TEST_F(BrainEngineTest, NodesFromMemoriesAndSummarisedRecordings)
{
    fact(QString(100, QLatin1Char('x')), 1, "insight", "brain");
    fact("odd kind", 2, "whatever", "obsidian");
    recording("Weekly sync", 3, QStringLiteral("Plans"));
    recording("No summary", 4, QString());
    recording("No note", 5, std::nullopt);
    fact("chat one", 6, "preference", "chat");
    context().save();
    engine.rebuild(context());

    ASSERT_EQ(engine.nodes().size(), 4);
    const Node chat = engine.nodes().at(0);
    const Node session = engine.nodes().at(1);
    const Node odd = engine.nodes().at(2);
    const Node insight = engine.nodes().at(3);
    EXPECT_EQ(session.kind, NodeKind::session);
    EXPECT_TRUE(session.id.startsWith("session-"));
    EXPECT_EQ(session.label, "Weekly sync");
    EXPECT_EQ(engine.nodeText().value(session.id), "Weekly sync. Plans");
    EXPECT_EQ(session.weight, 0.6);
    EXPECT_EQ(insight.kind, NodeKind::insight);
    EXPECT_EQ(insight.weight, 0.75);
    EXPECT_EQ(insight.label.size(), 40);
    EXPECT_EQ(odd.kind, NodeKind::fact);
    EXPECT_EQ(odd.weight, 0.45);
    EXPECT_EQ(chat.kind, NodeKind::preference);
    // Sources chat, session, obsidian, brain in node order.
    EXPECT_EQ((QList<int>{chat.group, session.group, odd.group, insight.group}), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(engine.groupCount(), 4);
    EXPECT_EQ(engine.identifiers().size(), 3);
    EXPECT_FALSE(engine.identifiers().contains(session.id));
}

TEST_F(BrainEngineTest, WordsAndSimilarityEdges)
{
    EXPECT_EQ(BrainEngine::words("This garden, the GARDEN; 서울에서 커피 café2 and with"),
              (QSet<QString>{"garden", "서울에서", "café2"}));

    struct Case {
        const char* name;
        QString a;
        QString b;
        std::optional<double> strength;
    };
    const QList<Case> cases{
        {"shared 2 of 5, capped", "alpha beta gamma delta", "alpha beta omega", 1.0},
        {"only stop words and short words", "there would the cat", "there would the dog", std::nullopt},
        {"9 and 8 words sharing one", "shared aaaa bbbb cccc dddd eeee ffff gggg hhhh",
         "shared iiii jjjj kkkk llll mmmm nnnn oooo", std::nullopt},
        {"1 of 7", "shared aaaa bbbb cccc", "shared dddd eeee ffff", 2.5 / 7},
        {"empty text", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const QList<Node> nodes{makeNode("A", {}), makeNode("B", {})};
        const QList<Edge> edges = BrainEngine::buildEdges(nodes, {{"A", c.a}, {"B", c.b}});
        if (!c.strength) {
            EXPECT_TRUE(edges.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(edges.size(), 1) << c.name;
        EXPECT_NEAR(edges[0].strength, *c.strength, 1e-12) << c.name;
        EXPECT_EQ(edges[0].id, "A~B");
    }

    // A hub with five partners keeps its three strongest; the first and the
    // third node's edge is named first node first.
    QList<Node> nodes{makeNode("hub", {}), makeNode("p1", {}), makeNode("p2", {}), makeNode("p3", {}),
                      makeNode("p4", {}), makeNode("p5", {})};
    const QHash<QString, QString> texts{{"hub", "apple banana cherry durian elder figgy"},
                                        {"p1", "apple banana cherry"},
                                        {"p2", "apple banana"},
                                        {"p3", "apple banana zzzz"},
                                        {"p4", "apple yyyy"},
                                        {"p5", "apple xxxx wwww"}};
    const QList<Edge> edges = BrainEngine::buildEdges(nodes, texts);
    QStringList hubEdges;
    for (const Edge& edge : edges)
        if (edge.a == "hub")
            hubEdges.append(edge.id);
    EXPECT_EQ(hubEdges, (QStringList{"hub~p1", "hub~p2", "hub~p3"}));
    // p4 and p5, turned away by the full hub, still link to each other.
    bool turnedAwayLinked = false;
    for (const Edge& edge : edges)
        turnedAwayLinked = turnedAwayLinked || edge.id == "p4~p5";
    EXPECT_TRUE(turnedAwayLinked);
}

TEST_F(BrainEngineTest, DegreesAndCarriedPositions)
{
    // Three nodes with edges counts 3, 1 and 0 among four.
    fact("aaaa bbbb cccc", 1);
    fact("aaaa bbbb dddd", 2);
    fact("aaaa bbbb eeee", 3);
    fact("aaaa cccc zzzz", 4);
    fact("lonely words only", 5);
    context().save();
    engine.rebuild(context());
    double top = 0;
    for (const Node& node : engine.nodes())
        top = std::max(top, node.degree);
    EXPECT_EQ(top, 1.0);
    EXPECT_EQ(engine.nodes().first().degree, 0.0);  // "lonely words only"

    engine.step(800, 600);
    const QPointF placed = engine.nodes().at(1).position;
    engine.rebuild(context());
    EXPECT_EQ(engine.nodes().at(1).position, placed);
    EXPECT_TRUE(engine.nodes().at(1).seeded);
}

TEST_F(BrainEngineTest, UnsavedMemoriesStillGetTheirOwnNodes)
{
    fact("saved", 1);
    context().save();
    fact("pending one", 2);
    fact("pending two", 3);
    engine.rebuild(context());
    QSet<QString> ids;
    for (const Node& node : engine.nodes())
        ids.insert(node.id);
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(engine.nodeText().size(), 3);
}

TEST_F(BrainEngineTest, MatchesIgnoringCaseAndDiacritics)
{
    fact("Summer in Provence: été", 1);
    context().save();
    engine.rebuild(context());
    const QString id = engine.nodes().first().id;
    EXPECT_TRUE(engine.matches(id, "  \n"));
    EXPECT_TRUE(engine.matches(id, "ÉTÉ"));
    EXPECT_TRUE(engine.matches(id, "provence"));
    EXPECT_FALSE(engine.matches(id, "winter"));
    EXPECT_FALSE(engine.matches("fact-none", "summer"));
}

TEST_F(BrainEngineTest, ForgetDeletesExactlyThatMemory)
{
    fact("keep me", 1);
    fact("forget me", 2);
    recording("Meeting", 3, QStringLiteral("notes"));
    context().save();
    engine.rebuild(context());
    ASSERT_EQ(engine.nodes().size(), 3);
    const QString meeting = engine.nodes().at(0).id;
    const QString forgotten = engine.nodes().at(1).id;

    engine.setSelectedNode(meeting);
    engine.forget(meeting, context());
    engine.forget("fact-Model/999", context());
    EXPECT_EQ(engine.nodes().size(), 3);
    EXPECT_EQ(engine.selectedNode(), meeting);

    engine.forget(forgotten, context());
    EXPECT_FALSE(engine.selectedNode());
    ASSERT_EQ(engine.nodes().size(), 2);
    QStringList texts;
    for (MemoryFact* f : context().fetch(FetchDescriptor<MemoryFact>()))
        texts.append(f->text());
    EXPECT_EQ(texts, QStringList{"keep me"});
    EXPECT_FALSE(context().hasChanges());
}

// ---- physics ----------------------------------------------------------------

// The velocity a first step gives a node with force f: f × cooled alpha × 0.82.
double velocityFor(double force)
{
    return force * 0.982 * 0.82;
}

TEST_F(BrainEngineTest, ForcesOfOneStep)
{
    // A canvas of 1000 by 800: k = 336, the repulsion strength is capped at
    // 24000; centring on an unlinked node is 0.009 of its offset.
    const double cx = 500;
    const double cy = 400;
    {
        // 10 points apart, no edge: pushed as if 24 apart, scaled by 10 / 24.
        engine.setGraph({makeNode("a", {cx - 5, cy}), makeNode("b", {cx + 5, cy})}, {}, 1);
        engine.step(1000, 800);
        const double expected = -10.0 / 24.0 * 24000.0 / 576.0 + 5 * 0.009;
        EXPECT_NEAR(engine.nodes().at(0).velocity.x(), velocityFor(expected), 1e-9);
        EXPECT_NEAR(engine.nodes().at(1).velocity.x(), -velocityFor(expected), 1e-9);
        EXPECT_NEAR(engine.nodes().at(0).velocity.y(), 0, 1e-12);
    }
    struct Case {
        double strength;
        double pull;  // on a, towards b
    };
    for (const Case& c : {Case{1.0, 1.2}, Case{1.7, 1.2}, Case{-0.3, -0.6}}) {
        BrainEngine spring;
        spring.setGraph({makeNode("a", {cx - 50, cy}), makeNode("b", {cx + 50, cy})},
                        {Edge{"a~b", "a", "b", c.strength, false, std::nullopt}}, 1);
        spring.step(1000, 800);
        const double expected = -24000.0 / 10000.0 + c.pull + 50 * 0.009;
        EXPECT_NEAR(spring.nodes().at(0).velocity.x(), velocityFor(expected), 1e-9) << c.strength;
    }
    {
        // Far out: containment at distance 2k pulls back by 0.03 of the
        // offset; the speed limit is 28 × alpha.
        BrainEngine far;
        far.setGraph({makeNode("a", {cx + 2 * 336, cy})}, {}, 1);
        far.step(1000, 800);
        const double force = -672 * 0.009 - 672 * 0.03;
        const double v = std::max(velocityFor(force), -28 * 0.982);
        EXPECT_NEAR(far.nodes().at(0).velocity.x(), v, 1e-9);
    }
    {
        // Two groups: group 1's home is at the golden angle.
        BrainEngine grouped;
        Node n = makeNode("a", {cx, cy});
        n.group = 1;
        grouped.setGraph({n}, {}, 2);
        grouped.step(1000, 800);
        const double hx = std::cos(2.399963) * 336 * 0.45 * 0.004;
        const double hy = std::sin(2.399963) * 336 * 0.45 * 0.004;
        EXPECT_NEAR(grouped.nodes().at(0).velocity.x(), velocityFor(hx), 1e-9);
        EXPECT_NEAR(grouped.nodes().at(0).velocity.y(), velocityFor(hy), 1e-9);
    }
}

TEST_F(BrainEngineTest, NothingMovesWithoutNodesOrCanvas)
{
    engine.step(1000, 800);
    EXPECT_EQ(engine.simTime(), 0);
    engine.setGraph({makeNode("a", {10, 10})}, {}, 1);
    engine.step(1, 800);
    engine.step(800, 0.5);
    EXPECT_EQ(engine.simTime(), 0);
    EXPECT_EQ(engine.nodes().at(0).position, QPointF(10, 10));
}

TEST_F(BrainEngineTest, LinkedPairSettlesAndComesToRestAfter244Steps)
{
    engine.setGraph({makeNode("a", {150, 300}), makeNode("b", {650, 300})},
                    {Edge{"a~b", "a", "b", 1.0, false, std::nullopt}}, 1);
    const auto distance = [&] {
        const QPointF d = engine.nodes().at(1).position - engine.nodes().at(0).position;
        return std::hypot(d.x(), d.y());
    };
    for (int i = 0; i < 243; ++i)
        engine.step(800, 600);
    EXPECT_GE(engine.alpha(), BrainEngine::restAlpha);
    engine.step(800, 600);
    EXPECT_LT(engine.alpha(), BrainEngine::restAlpha);
    const double settled = distance();
    EXPECT_LT(settled, 200);
    EXPECT_GT(settled, 40);
    const QPointF a = engine.nodes().at(0).position;
    for (int i = 0; i < 100; ++i)
        engine.step(800, 600);
    EXPECT_EQ(engine.nodes().at(0).position, a);
    EXPECT_NEAR(engine.simTime(), 344.0 / 60.0, 1e-9);
}

TEST_F(BrainEngineTest, NewNodesArePlacedInTheirKindsSector)
{
    Node user = makeNode("u", {}, 0, NodeKind::user);
    user.seeded = false;
    Node session = makeNode("s", {}, 0, NodeKind::session);
    session.seeded = false;
    engine.setGraph({user, session}, {}, 1);
    engine.setAlpha(0.001);
    engine.seedPositions(1000, 800);
    EXPECT_EQ(engine.alpha(), 1.0);
    for (const Node& node : engine.nodes()) {
        EXPECT_TRUE(node.seeded);
        const QPointF offset = node.position - QPointF(500, 400);
        const double r = std::hypot(offset.x(), offset.y());
        EXPECT_GE(r, 0.25 * 304 - 1e-9);
        EXPECT_LE(r, 304 + 1e-9);
        const double sector = int(node.kind) / 6.0 * 2 * M_PI;
        double angle = std::atan2(offset.y(), offset.x()) - sector;
        angle = std::remainder(angle, 2 * M_PI);
        EXPECT_LE(std::abs(angle), 0.45 + 1e-9) << node.id.toStdString();
    }
}

TEST_F(BrainEngineTest, FiringsStartAtOneAndAHalfSecondsAndRepeat)
{
    QRandomGenerator random(42);
    engine.setRandom(&random);
    engine.setGraph({makeNode("a", {300, 300}), makeNode("b", {400, 300}), makeNode("c", {350, 400})},
                    {Edge{"a~b", "a", "b", 0.5, false, std::nullopt}, Edge{"b~c", "b", "c", 0.5, false, std::nullopt},
                     Edge{"ins", "a", "c", 0.5, true, QStringLiteral("why")}},
                    1);
    QList<double> starts;
    QHash<QString, int> picks;
    for (int i = 0; i < 60 * 600; ++i) {
        engine.step(800, 600);
        for (const BrainEngine::Firing& firing : engine.firings()) {
            EXPECT_LE(engine.simTime() - firing.start, firing.duration + 1e-9);
            EXPECT_GE(firing.duration, 0.7);
            EXPECT_LE(firing.duration, 1.1);
        }
        if (!engine.firings().isEmpty() && (starts.isEmpty() || engine.firings().last().start != starts.last())) {
            starts.append(engine.firings().last().start);
            ++picks[engine.firings().last().edgeId];
        }
    }
    ASSERT_GT(starts.size(), 100);
    EXPECT_NEAR(starts.first(), 1.5, 1.0 / 60 + 1e-9);
    EXPECT_GE(starts.first(), 1.5 - 1e-9);
    for (qsizetype i = 1; i < starts.size(); ++i) {
        const double gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, 1.2 - 1e-9);
        EXPECT_LE(gap, 2.8 + 1.0 / 60 + 1e-9);
    }
    // The insight edge is in the pool twice: about half of all picks.
    const double share = double(picks.value("ins")) / double(starts.size());
    EXPECT_GT(share, 0.35);
    EXPECT_LT(share, 0.65);
}

TEST_F(BrainEngineTest, NoEdgesNeverFire)
{
    engine.setGraph({makeNode("a", {300, 300})}, {}, 1);
    for (int i = 0; i < 600; ++i)
        engine.step(800, 600);
    EXPECT_TRUE(engine.firings().isEmpty());
    EXPECT_EQ(engine.nextFireAt(), 1.5);
}

TEST_F(BrainEngineTest, KindLabelsInBothLanguages)
{
    EXPECT_EQ(nodeKindLabel(NodeKind::session), "Meetings");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(nodeKindLabel(NodeKind::user), "나에 대해");
    EXPECT_EQ(toRaw(NodeKind::preference), "preference");
    EXPECT_FALSE(nodeKindFromRaw("Fact"));
}

} // namespace

// The four-at-a-time repulsion loop gives the plain loop's forces: sizes that
// leave a tail of one to three nodes, nodes closer than the 24-point floor,
// two on the same spot, and a node far away.
TEST(GraphRepulsion, VectorLoopMatchesThePlainLoop)
{
    QRandomGenerator random(2024);
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(6),
                                    std::size_t(7), std::size_t(64), std::size_t(301)}) {
        std::vector<double> xs(count), ys(count);
        for (std::size_t i = 0; i < count; ++i) {
            xs[i] = random.bounded(1000.0);
            ys[i] = random.bounded(800.0);
        }
        if (count >= 5) {
            xs[1] = xs[0] + 3;
            ys[1] = ys[0];
            xs[2] = xs[0];
            ys[2] = ys[0];
            xs[4] = 1e6;
        }
        std::vector<double> vfx(count, 1.0), vfy(count, -1.0), pfx(count, 1.0), pfy(count, -1.0);
        addRepulsion(count, xs.data(), ys.data(), vfx.data(), vfy.data(), 24000.0, true);
        addRepulsion(count, xs.data(), ys.data(), pfx.data(), pfy.data(), 24000.0, false);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_NEAR(vfx[i], pfx[i], 1e-12 * std::max(1.0, std::abs(pfx[i]))) << count << " nodes, node " << i;
            EXPECT_NEAR(vfy[i], pfy[i], 1e-12 * std::max(1.0, std::abs(pfy[i]))) << count << " nodes, node " << i;
        }
    }
}
