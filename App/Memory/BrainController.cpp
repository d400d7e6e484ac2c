/*
 * Turns the engine's memory graph into drawable frames and relays user input back to it. The timer
 * feeds monotonic time to tick, which steps the physics with the stored canvas size. refreshFrame
 * then reads the resulting positions, selection, hidden kinds and search text through
 * BrainFrame::build, and publishes the result as a variant map. Taps, filters and searches change
 * the engine or the query and refresh the frame themselves, so they show even while the timer is
 * stopped. The engine holds the graph and selection, and its signals are forwarded so that
 * property bindings re-read them.
 */
#include "App/Memory/BrainController.h"

#include "App/AppServices.h"
#include "App/Memory/BrainEngine.h"
#include "Core/DateText.h"
#include "Core/OvikLanguageResolver.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

// The same violet thoughtColor gives insight nodes (155, 123, 255), so a change to one needs a
// change to the other to keep insight edges and nodes matched.
const QColor insightViolet = QColor::fromRgbF(155.0 / 255.0, 123.0 / 255.0, 1.0);

// The explicit seed 0 keeps the value independent of the random seed QHash uses, so an id keeps
// its phase and bend from frame to frame. The result may be negative; callers take the remainder
// before the absolute value, because the most negative 64-bit number has no positive counterpart.
qint64 signedHash(const QString& text)
{
    return qint64(quint64(qHash(text, size_t(0))));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The resting radius before the degree term: 13 for a weight of 0 or less, 22 from weight 1 up,
// and 17.5 for 0.5. Captions and hit tests use it, and the weight term in build's radius must stay
// equal to it.
double baseRadius(double weight)
{
    return weight <= 0 ? 13.0 : 13.0 + 9.0 * std::min(weight, 1.0);
}

// Counts from its own first call, because the static timer starts there. Only differences between
// two readings mean anything, which is all tick uses, and a change of the system time does not
// disturb them.
double steadySeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QVariantMap pointMap(QPointF p)
{
    return {{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

} // namespace

QColor thoughtColor(NodeKind kind)
{
    switch (kind) {
    case NodeKind::user:
        return QColor(255, 197, 49);
    case NodeKind::preference:
        return QColor(255, 111, 168);
    case NodeKind::project:
        return QColor(76, 141, 255);
    case NodeKind::fact:
        return QColor(61, 194, 111);
    case NodeKind::insight:
        return QColor(155, 123, 255);
    case NodeKind::session:
        return QColor(255, 122, 26);
    }
    // Reached only by a value outside the enumerators. With no default label above, compilers can
    // still warn when a new kind has no colour.
    return QColor(255, 197, 49);
}

// ---- the frame ----------------------------------------------------------------

double BrainFrame::phase(const QString& id)
{
    // Yields 0 to 6.27, just under a full turn of sine. A hash of -1000 leaves the remainder -372,
    // hence a phase of 3.72.
    return double(std::llabs(signedHash(id) % 628)) / 100.0;
}

// Shifts the midpoint at right angles to the edge by up to 9% of its length, to a side chosen by
// the id. From (0,0) to (100,0) with a remainder of 750, q is 0.75, the bend 4.5 and the control
// point (50, 4.5). Swapping a and b flips the side, so edges and their pulses must pass the ends
// in the same order.
QPointF BrainFrame::edgeControl(const QString& id, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // The floor of 1 avoids a division by zero when both ends share a position; the control point
    // then falls on that position.
    const double length = std::max(std::sqrt(dx * dx + dy * dy), 1.0);
    const double q = double(std::llabs(signedHash(id) % 1000)) / 1000.0;
    const double bend = length * 0.18 * (q - 0.5);
    return {(a.x() + b.x()) / 2 - dy / length * bend, (a.y() + b.y()) / 2 + dx / length * bend};
}

QList<QString> BrainFrame::labelIds(const BrainEngine& engine)
{
    QList<BrainEngine::Node> sorted = engine.nodes();
    // Stable, so nodes of equal degree keep the engine's order and the six captions don't swap
    // between frames over a tie.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BrainEngine::Node& a, const BrainEngine::Node& b) { return a.degree > b.degree; });
    QList<QString> ids;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, sorted.size()); ++i)
        ids.append(sorted.at(i).id);
    // Ids may repeat here, since the selection lies on each of its own edges and may also be among
    // the six. build turns the list into a set, so repeats do no harm.
    if (const std::optional<QString>& sel = engine.selectedNode()) {
        ids.append(*sel);
        for (const BrainEngine::Edge& edge : engine.edgesTouching(*sel)) {
            ids.append(edge.a);
            ids.append(edge.b);
        }
    }
    return ids;
}

QString BrainFrame::caption(const QString& label)
{
    // Size counts UTF-16 units: a label of 22 is kept whole, while one of 23 becomes its first 22
    // and the ellipsis.
    return label.size() > 22 ? label.left(22) + QStringLiteral("…") : label;
}

// Works from two clocks: t drives breathing, blinking, glow and dashes, while pulses follow the
// engine's simulation time and so advance only when the physics does. The engine is only read.
BrainFrame BrainFrame::build(const BrainEngine& engine, const QString& searchQuery, double t)
{
    BrainFrame frame;
    QHash<QString, QPointF> positions;
    QHash<QString, NodeKind> kinds;
    for (const BrainEngine::Node& node : engine.nodes()) {
        positions.insert(node.id, node.position);
        kinds.insert(node.id, node.kind);
    }
    // A query of blanks counts as none, so it doesn't dim the graph.
    const bool hasQuery = !searchQuery.trimmed().isEmpty();
    const QSet<NodeKind>& hidden = engine.hiddenKinds();
    const std::optional<QString>& sel = engine.selectedNode();
    QSet<QString> neighbours;
    if (sel) {
        for (const BrainEngine::Edge& edge : engine.edgesTouching(*sel)) {
            neighbours.insert(edge.a);
            neighbours.insert(edge.b);
        }
    }
    const QList<QString> labelledList = labelIds(engine);
    const QSet<QString> labelled(labelledList.begin(), labelledList.end());

    for (const BrainEngine::Edge& edge : engine.edges()) {
        // An edge needs both ends present and visible; otherwise it would be drawn towards a node
        // that isn't there.
        if (!positions.contains(edge.a) || !positions.contains(edge.b))
            continue;
        const NodeKind ka = kinds.value(edge.a);
        const NodeKind kb = kinds.value(edge.b);
        if (hidden.contains(ka) || hidden.contains(kb))
            continue;
        // A query takes precedence over the selection. With a query, an edge stays bright if
        // either end matches; without one, only the edges of the selected node do; with neither,
        // nothing is dimmed.
        bool dimmed = false;
        if (hasQuery)
            dimmed = !(engine.matches(edge.a, searchQuery) || engine.matches(edge.b, searchQuery));
        else if (sel)
            dimmed = edge.a != *sel && edge.b != *sel;
        EdgeDraw draw;
        draw.id = edge.id;
        draw.a = positions.value(edge.a);
        draw.b = positions.value(edge.b);
        draw.control = edgeControl(edge.id, draw.a, draw.b);
        draw.opacity = dimmed ? 0.12 : 1.0;
        draw.insight = edge.isInsight;
        if (edge.isInsight) {
            // g swings between 0.2 and 1.0, so the glow runs from 0.07 to 0.35. The phase from the
            // edge id keeps insight edges from pulsing in unison.
            const double g = 0.6 + 0.4 * std::sin(1.4 * t + phase(edge.id));
            draw.glow = 0.35 * g;
            draw.colorA = draw.colorB = insightViolet;
            draw.width = 2;
            draw.strokeOpacity = 0.9;
            draw.dashOffset = -18 * t;
        } else {
            // Clamping keeps out-of-range strengths inside the drawn limits: opacity 0.35 to 0.8,
            // width 1.2 to 3. A strength of 0.5 gives 0.575 and 2.1.
            const double s = std::clamp(edge.strength, 0.0, 1.0);
            draw.colorA = withAlpha(thoughtColor(ka), 0.55);
            draw.colorB = withAlpha(thoughtColor(kb), 0.55);
            draw.strokeOpacity = 0.35 + 0.45 * s;
            draw.width = 1.2 + 1.8 * s;
        }
        frame.edges.append(draw);
    }

    for (const BrainEngine::Node& node : engine.nodes()) {
        if (hidden.contains(node.kind))
            continue;
        bool match = true;
        bool dimmed = false;
        if (hasQuery) {
            match = engine.matches(node.id, searchQuery);
            dimmed = !match;
        } else {
            // The selected node and its direct neighbours stay bright. With no selection the
            // expression is false and no node is dimmed.
            dimmed = sel && node.id != *sel && !neighbours.contains(node.id);
        }
        const bool selected = sel && *sel == node.id;
        const double phi = phase(node.id);
        const double breathe = 1 + 0.035 * std::sin(1.3 * t + phi);
        const double w = std::clamp(node.weight, 0.0, 1.0);
        // Breathing changes the size by 3.5% either way. With degree 1 and weight 0.5 the resting
        // radius is 8 + 4.5 + 13 = 25.5, and selection enlarges it to about 30.1.
        const double radius = breathe * (8 * node.degree + 9 * w + 13) * (selected ? 1.18 : 1.0);
        NodeDraw draw;
        draw.id = node.id;
        draw.kind = toRaw(node.kind);
        draw.center = node.position;
        draw.radius = radius;
        draw.phase = phi;
        draw.color = thoughtColor(node.kind);
        draw.opacity = dimmed ? 0.28 : 1.0;
        // Selection wins over kind, so a selected insight node gets the steady 0.35 rather than
        // the halo that swings between 0.08 and 0.28.
        if (selected)
            draw.halo = 0.35;
        else if (node.kind == NodeKind::insight)
            draw.halo = 0.18 + 0.1 * std::sin(2 * t + phi);
        draw.selected = selected;
        draw.happy = selected || node.kind == NodeKind::insight;
        // Eyes close for the last 0.15 s of each 4.2 s cycle. Three times the phase spreads the
        // nodes over the cycle so they don't blink together.
        const bool blinking = std::fmod(t + 3 * phi, 4.2) > 4.05;
        draw.eyeHeight = blinking ? 1.2 : std::max(0.2 * radius, 2.4);
        // Matches gain a caption on top of the usual labelled nodes, which keep theirs even when
        // the query dims them.
        if ((hasQuery && match) || labelled.contains(node.id)) {
            draw.caption = caption(node.label);
            // Built from the resting radius, without breathing or the selection's enlargement, so
            // the caption doesn't bob with the node or jump when it is tapped.
            draw.captionY = node.position.y() + 8 * node.degree + baseRadius(node.weight) + 6;
        }
        frame.nodes.append(draw);
    }

    for (const BrainEngine::Firing& firing : engine.firings()) {
        const BrainEngine::Edge* edge = nullptr;
        for (const BrainEngine::Edge& e : engine.edges()) {
            if (e.id == firing.edgeId) {
                edge = &e;
                break;
            }
        }
        // A firing whose edge or end nodes are not in the graph draws nothing.
        if (!edge || !positions.contains(edge->a) || !positions.contains(edge->b))
            continue;
        const QPointF pa = positions.value(edge->a);
        const QPointF pb = positions.value(edge->b);
        // Progress from 0 to 1, clamped so a firing outside its time span rests at one end of the
        // edge.
        const double p = std::clamp((engine.simTime() - firing.start) / firing.duration, 0.0, 1.0);
        // Eases in and out: progress 0.25 maps to 0.125, 0.5 to 0.5 and 0.75 to 0.875, so the
        // pulse is fastest halfway.
        const double e = p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
        // The same id and end order as the edge's own control point; the quadratic Bézier below
        // therefore runs from a to b exactly along the drawn curve.
        const QPointF c = edgeControl(edge->id, pa, pb);
        const QPointF q = (1 - e) * (1 - e) * pa + 2 * (1 - e) * e * c + e * e * pb;
        // The sine makes the pulse fade in from 0, peak mid-curve and fade out at b. It carries
        // the colour of the end it leaves.
        frame.pulses.append({q, std::sin(M_PI * e), thoughtColor(kinds.value(edge->a))});
    }
    return frame;
}

// The keys are plain strings shared with the code that draws the frame, so the compiler won't
// catch a renamed one. A missing caption becomes an empty string.
QVariantMap BrainFrame::toVariant() const
{
    QVariantList edgeList;
    for (const EdgeDraw& e : edges) {
        edgeList.append(QVariantMap{
            {QStringLiteral("a"), pointMap(e.a)},
            {QStringLiteral("c"), pointMap(e.control)},
            {QStringLiteral("b"), pointMap(e.b)},
            {QStringLiteral("colorA"), e.colorA},
            {QStringLiteral("colorB"), e.colorB},
            {QStringLiteral("opacity"), e.opacity},
            {QStringLiteral("insight"), e.insight},
            {QStringLiteral("glow"), e.glow},
            {QStringLiteral("width"), e.width},
            {QStringLiteral("strokeOpacity"), e.strokeOpacity},
            {QStringLiteral("dashOffset"), e.dashOffset},
        });
    }
    QVariantList nodeList;
    for (const NodeDraw& n : nodes) {
        nodeList.append(QVariantMap{
            {QStringLiteral("id"), n.id},
            {QStringLiteral("kind"), n.kind},
            {QStringLiteral("x"), n.center.x()},
            {QStringLiteral("y"), n.center.y()},
            {QStringLiteral("r"), n.radius},
            {QStringLiteral("phase"), n.phase},
            {QStringLiteral("color"), n.color},
            {QStringLiteral("opacity"), n.opacity},
            {QStringLiteral("halo"), n.halo},
            {QStringLiteral("selected"), n.selected},
            {QStringLiteral("happy"), n.happy},
            {QStringLiteral("eyeHeight"), n.eyeHeight},
            {QStringLiteral("caption"), n.caption.value_or(QString())},
            {QStringLiteral("captionY"), n.captionY},
        });
    }
    QVariantList pulseList;
    for (const PulseDraw& p : pulses) {
        pulseList.append(QVariantMap{{QStringLiteral("x"), p.point.x()},
                                     {QStringLiteral("y"), p.point.y()},
                                     {QStringLiteral("i"), p.intensity},
                                     {QStringLiteral("color"), p.color}});
    }
    return {{QStringLiteral("edges"), edgeList}, {QStringLiteral("nodes"), nodeList}, {QStringLiteral("pulses"), pulseList}};
}

// ---- the controller ------------------------------------------------------------

BrainController::BrainController(QObject* parent)
    : QObject(parent), m_engine(std::make_unique<BrainEngine>()), m_clock(steadySeconds), m_timer(new QTimer(this))
{
    // Only sets the period; ticking begins with setActive(true).
    m_timer->setInterval(tickIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &BrainController::onTimer);
    // A changed graph can also alter the selected node's text and links, so detail has to be read
    // again along with the counts and chips.
    connect(m_engine.get(), &BrainEngine::graphChanged, this, [this] {
        emit graphChanged();
        emit selectionChanged();
    });
    // Chips carry a hidden flag and notify through graphChanged, so a filter change has to raise
    // that signal too.
    connect(m_engine.get(), &BrainEngine::hiddenKindsChanged, this, &BrainController::graphChanged);
    connect(m_engine.get(), &BrainEngine::selectedNodeChanged, this, &BrainController::selectionChanged);
    connect(m_engine.get(), &BrainEngine::isWeavingChanged, this, &BrainController::weavingChanged);
    connect(m_engine.get(), &BrainEngine::lastErrorChanged, this, &BrainController::onLastErrorChanged);
}

// Defined here because the header only forward-declares BrainEngine, and unique_ptr needs the
// complete type to delete it.
BrainController::~BrainController() = default;

void BrainController::setContext(ModelContext* context)
{
    m_context = context;
}

// The context that was set wins. As m_context is a QPointer, it turns null when that object is
// destroyed, and the hub's container takes over again. Null when there is no container either, so
// callers must check.
ModelContext* BrainController::context() const
{
    if (m_context)
        return m_context;
    AppServices& hub = AppServices::shared();
    return hub.container() ? hub.container()->mainContext() : nullptr;
}

void BrainController::setCanvasSize(double width, double height)
{
    // Only stored: the next physics step picks it up, and until the first call the engine is
    // stepped with 0 by 0.
    m_width = width;
    m_height = height;
}

void BrainController::setSearchQuery(const QString& query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    refreshFrame();
}

void BrainController::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        m_timer->start();
    } else {
        m_timer->stop();
        // Forgetting the last time makes the first tick after resuming only record the clock, so
        // the time spent hidden isn't simulated.
        m_lastTick.reset();
    }
    emit activeChanged();
}

bool BrainController::hasNodes() const
{
    return !m_engine->nodes().isEmpty();
}

// Counts hidden nodes as well, so a filtered-out kind keeps its chip and can be switched back on.
// Kinds without nodes get no chip.
QVariantList BrainController::chips() const
{
    QVariantList list;
    for (NodeKind kind : allNodeKinds) {
        int count = 0;
        for (const BrainEngine::Node& node : m_engine->nodes())
            if (node.kind == kind)
                ++count;
        if (count == 0)
            continue;
        list.append(QVariantMap{{QStringLiteral("kind"), toRaw(kind)},
                                {QStringLiteral("text"), nodeKindLabel(kind) + QLatin1Char(' ') + QString::number(count)},
                                {QStringLiteral("hidden"), m_engine->hiddenKinds().contains(kind)},
                                {QStringLiteral("color"), thoughtColor(kind)}});
    }
    return list;
}

QString BrainController::linkCountText() const
{
    const QString n = QString::number(m_engine->edges().size());
    return OvikLanguageResolver::pick(QStringLiteral("연결 ") + n, n + QStringLiteral(" links"));
}

bool BrainController::isWeaving() const
{
    return m_engine->isWeaving();
}

QString BrainController::weaveLabel() const
{
    return m_engine->isWeaving() ? OvikLanguageResolver::pick(QStringLiteral("엮는 중…"), QStringLiteral("Weaving…"))
                                 : OvikLanguageResolver::pick(QStringLiteral("인사이트 엮기"), QStringLiteral("Weave insights"));
}

QString BrainController::lastError() const
{
    return m_engine->lastError().value_or(QString());
}

QString BrainController::selectedNode() const
{
    return m_engine->selectedNode().value_or(QString());
}

// Known sources are named in the current language, chosen anew on each call; an unknown one is
// returned unchanged.
QString BrainController::sourceLabel(const QString& source)
{
    static const QList<std::tuple<const char*, const char*, const char*>> table{
        {"chat", "대화", "Chat"},           {"meeting", "회의", "Meeting"},      {"brain", "브레인", "Brain"},
        {"manual", "직접 입력", "Manual"},  {"membase", "Membase", "Membase"}, {"obsidian", "Obsidian", "Obsidian"},
        {"session", "회의록", "Meeting note"},
    };
    for (const auto& [raw, korean, english] : table)
        if (source == QLatin1String(raw))
            return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
    return source;
}

QVariantMap BrainController::detail() const
{
    const std::optional<QString>& sel = m_engine->selectedNode();
    if (!sel)
        return {};
    // The selected id may have no node in the graph, in which case the detail is empty, as with no
    // selection.
    const std::optional<BrainEngine::Node> node = m_engine->node(*sel);
    if (!node)
        return {};
    QString text = m_engine->nodeText().value(node->id);
    if (text.isEmpty())
        text = node->label;
    const QList<BrainEngine::Edge> edges = m_engine->edgesTouching(node->id);
    QStringList insights;
    for (const BrainEngine::Edge& edge : edges)
        if (edge.isInsight && edge.insightText)
            insights.append(*edge.insightText);
    QVariantList linked;
    // Lists at most eight links, while the heading counts all edges: with 11 edges it says 11
    // above no more than eight rows. An edge whose other node is absent is skipped without a later
    // one taking its place.
    for (qsizetype i = 0; i < std::min<qsizetype>(8, edges.size()); ++i) {
        const BrainEngine::Edge& edge = edges.at(i);
        const QString other = edge.a == node->id ? edge.b : edge.a;
        const std::optional<BrainEngine::Node> otherNode = m_engine->node(other);
        if (!otherNode)
            continue;
        linked.append(QVariantMap{{QStringLiteral("id"), otherNode->id},
                                  {QStringLiteral("label"), otherNode->label},
                                  {QStringLiteral("kind"), toRaw(otherNode->kind)}});
    }
    const QString count = QString::number(edges.size());
    return {
        {QStringLiteral("id"), node->id},
        {QStringLiteral("kind"), toRaw(node->kind)},
        {QStringLiteral("kindLabel"), nodeKindLabel(node->kind)},
        {QStringLiteral("color"), thoughtColor(node->kind)},
        {QStringLiteral("date"), DateText::shortDayWithYear(node->createdAt.toLocalTime().date())},
        {QStringLiteral("text"), text},
        {QStringLiteral("sourceLine"),
         node->source.isEmpty() ? QString()
                                : OvikLanguageResolver::pick(QStringLiteral("출처: "), QStringLiteral("Source: "))
                 + sourceLabel(node->source)},
        {QStringLiteral("insights"), insights},
        {QStringLiteral("linkedHeading"),
         edges.isEmpty() ? QString()
                         : OvikLanguageResolver::pick(QStringLiteral("연결된 생각 ") + count,
                                                      count + QStringLiteral(" linked thoughts"))},
        {QStringLiteral("linked"), linked},
        {QStringLiteral("canForget"), node->kind != NodeKind::session},
    };
}

void BrainController::setZoom(double zoom)
{
    // Clamped before the comparison, so pushing on past a limit raises no signal: at 2.5, a
    // request for 3 is again 2.5.
    const double clamped = clampZoom(zoom);
    if (m_zoom == clamped)
        return;
    m_zoom = clamped;
    emit zoomChanged();
}

double BrainController::clampZoom(double zoom)
{
    return std::clamp(zoom, minZoom, maxZoom);
}

// The first call after a start or reset only records the time, and a clock that stands still or
// runs back gives no steps either.
int BrainController::tick(double now)
{
    int steps = 0;
    if (m_lastTick) {
        const double elapsed = now - *m_lastTick;
        if (elapsed > 0) {
            // Halves round up; the small allowance keeps a half that the
            // clock's arithmetic put a hair below it (0.025 s) a half.
            steps = int(std::lround(elapsed / BrainEngine::stepSeconds + 1e-9));
            // Any forward movement earns at least one step, and a stall at most three: 0.3 of a
            // step becomes 1, 2.5 become 3, and 10 also 3. Time beyond that is dropped, since now
            // becomes the new reference, so the physics slows down instead of catching up.
            steps = std::clamp(steps, 1, 3);
            for (int i = 0; i < steps; ++i)
                m_engine->step(m_width, m_height);
        }
    }
    m_lastTick = now;
    return steps;
}

void BrainController::onTimer()
{
    // An empty graph skips both the step and the frame, so an idle screen costs almost nothing.
    // The last tick time then grows old, but the cap in tick limits the first step afterwards.
    if (!hasNodes())
        return;
    tick(m_clock());
    refreshFrame();
}

void BrainController::refreshFrame()
{
    // Seconds since the start of 2001 in UTC, from the wall clock. Changing the system time shifts
    // the breathing and blinking but not the physics, which runs on m_clock.
    const double t = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    m_frame = BrainFrame::build(*m_engine, m_searchQuery, t).toVariant();
    emit frameChanged();
}

void BrainController::appear()
{
    // Without a store the graph stays as it is, and the frame is still rebuilt from it.
    if (ModelContext* store = context())
        m_engine->rebuild(*store);
    refreshFrame();
}

void BrainController::relayout()
{
    appear();
    // Checked after the rebuild, so it sees the alpha the rebuild left. It only raises the value:
    // an alpha already at 1 or above is kept.
    if (m_engine->alpha() < 1.0)
        m_engine->setAlpha(1.0);
}

void BrainController::weave()
{
    m_engine->weave(context());
}

void BrainController::toggleKind(const QString& raw)
{
    // An unknown kind name changes nothing. Otherwise an edited copy of the set goes back through
    // the engine's setter instead of being altered in place.
    const std::optional<NodeKind> kind = nodeKindFromRaw(raw);
    if (!kind)
        return;
    QSet<NodeKind> kinds = m_engine->hiddenKinds();
    if (kinds.contains(*kind))
        kinds.remove(*kind);
    else
        kinds.insert(*kind);
    m_engine->setHiddenKinds(kinds);
    refreshFrame();
}

// Picks the nearest visible node within reach; on an exact tie the earlier one stays. A tap that
// hits none clears the selection. The point is compared directly with node positions and m_zoom
// plays no part, so the caller must pass graph coordinates.
void BrainController::tapAt(double x, double y)
{
    std::optional<QString> winner;
    double best = 0;
    for (const BrainEngine::Node& node : m_engine->nodes()) {
        if (m_engine->hiddenKinds().contains(node.kind))
            continue;
        // The resting radius plus a margin of 14, so the target doesn't breathe with the drawing:
        // degree 1 and weight 0.5 give 8 + 17.5 + 14 = 39.5.
        const double hit = 8 * node.degree + baseRadius(node.weight) + 14;
        const double d = std::hypot(x - node.position.x(), y - node.position.y());
        if (d <= hit && (!winner || d < best)) {
            winner = node.id;
            best = d;
        }
    }
    m_engine->setSelectedNode(winner);
    refreshFrame();
}

void BrainController::selectNode(const QString& id)
{
    // An empty id means no selection, which is how closeDetail clears it. The id isn't checked
    // against the graph; detail copes with an unknown one.
    m_engine->setSelectedNode(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    refreshFrame();
}

void BrainController::closeDetail()
{
    selectNode(QString());
}

void BrainController::forgetSelected()
{
    // A copy rather than a reference, so the id handed to forget stays intact even if the engine's
    // selection changes during the call.
    const std::optional<QString> sel = m_engine->selectedNode();
    ModelContext* store = context();
    if (sel && store)
        m_engine->forget(*sel, *store);
    refreshFrame();
}

void BrainController::onLastErrorChanged()
{
    // Emitted before the early return, so clearing a message also reaches the view. Clearing
    // leaves no text, so that pass starts no timer.
    emit lastErrorChanged();
    const std::optional<QString> error = m_engine->lastError();
    if (!error)
        return;
    // Each message stays its own four seconds; a newer one is left alone.
    QTimer::singleShot(int(errorSeconds * 1000), this, [this, text = *error] {
        if (m_engine->lastError() == text) {
            // Written through the engine's own setter path.
            m_engine->clearLastError();
        }
    });
}

} // namespace ovik
