/*
 * Builds a graph from stored memories and summarised recordings, animates it with a small force
 * simulation, and asks a language model for further links between notes. rebuild turns the store
 * into nodes, joins them by shared words and sets alpha back to 1; step then moves the nodes while
 * alpha decays, and once it is low only the clock and the edge pulses go on. weave sends a capped
 * set of notes out, checks the reply and hands it to applyWeave, which changes edges and weights
 * and stores each accepted insight as a new memory. Node ids tie it together: edges, texts, store
 * identifiers and the model's answers all refer to nodes by id.
 */
#include "App/Memory/BrainEngine.h"
#include "Core/PromptData.h"

#include "App/Memory/GraphRepulsion.h"

#include "App/Companion/CompanionProgress.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovik {

namespace {

// Words too common to link two notes. words() lower-cases its input before the lookup and compares
// whole tokens, so an entry here must be lower case to have an effect.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words{
        QStringLiteral("this"),     QStringLiteral("that"),     QStringLiteral("these"),   QStringLiteral("those"),
        QStringLiteral("with"),     QStringLiteral("from"),     QStringLiteral("have"),    QStringLiteral("has"),
        QStringLiteral("had"),      QStringLiteral("were"),     QStringLiteral("been"),    QStringLiteral("being"),
        QStringLiteral("would"),    QStringLiteral("could"),    QStringLiteral("should"),  QStringLiteral("their"),
        QStringLiteral("there"),    QStringLiteral("which"),    QStringLiteral("about"),   QStringLiteral("into"),
        QStringLiteral("only"),     QStringLiteral("some"),     QStringLiteral("more"),    QStringLiteral("than"),
        QStringLiteral("then"),     QStringLiteral("them"),     QStringLiteral("such"),    QStringLiteral("doing"),
        QStringLiteral("does"),     QStringLiteral("done"),     QStringLiteral("your"),    QStringLiteral("what"),
        QStringLiteral("when"),     QStringLiteral("where"),    QStringLiteral("will"),    QStringLiteral("just"),
        QStringLiteral("very"),     QStringLiteral("also"),     QStringLiteral("they"),    QStringLiteral("because"),
        QStringLiteral("after"),    QStringLiteral("before"),   QStringLiteral("while"),   QStringLiteral("during"),
        QStringLiteral("between"),  QStringLiteral("through"),  QStringLiteral("without"), QStringLiteral("within"),
        QStringLiteral("other"),    QStringLiteral("another"),  QStringLiteral("every"),   QStringLiteral("each"),
        QStringLiteral("much"),     QStringLiteral("many"),     QStringLiteral("most"),    QStringLiteral("least"),
        QStringLiteral("over"),     QStringLiteral("under"),    QStringLiteral("again"),   QStringLiteral("still"),
        QStringLiteral("even"),     QStringLiteral("like"),     QStringLiteral("make"),    QStringLiteral("made"),
        QStringLiteral("take"),     QStringLiteral("took"),     QStringLiteral("come"),    QStringLiteral("came"),
        QStringLiteral("going"),    QStringLiteral("gone"),     QStringLiteral("really"),  QStringLiteral("actually"),
        QStringLiteral("probably"), QStringLiteral("here"),     QStringLiteral("well"),    QStringLiteral("want"),
        QStringLiteral("need"),     QStringLiteral("know"),     QStringLiteral("think"),   QStringLiteral("thing"),
        QStringLiteral("things"),
    };
    return words;
}

// Both starting positions of a node, provisional and seeded, come out of this mixing, so a change
// to either constant moves where new nodes appear.
constexpr quint64 fmixMultiplier1 = 0xff51afd7ed558ccdULL;
constexpr quint64 fmixMultiplier2 = 0xc4ceb9fe1a85ec53ULL;

// MurmurHash3's 64-bit finaliser; `tweak` is XORed in after its first step.
quint64 fmix64(quint64 h, quint64 tweak = 0)
{
    h ^= h >> 33;
    // A second tweak draws another value from the same hash: callers use tweak 0 for one
    // coordinate and a non-zero tweak for the other, so the two do not move in step.
    h ^= tweak;
    h *= fmixMultiplier1;
    h ^= h >> 33;
    h *= fmixMultiplier2;
    h ^= h >> 33;
    return h;
}

// The seed is fixed at 0 instead of Qt's per-process hash seed, so an id does not get a new
// starting place merely because the program was restarted.
quint64 stringHash(const QString& id)
{
    return quint64(qHash(id, size_t(0)));
}

// Maps a hash to [0, 1) in steps of one millionth: 2750000 leaves the remainder 750000 and gives
// 0.75. The result never reaches 1, which keeps the ranges built on it half-open.
double fraction(quint64 value)
{
    return double(value % 1000000ULL) / 1000000.0;
}

// Relies on the declaration order of NodeKind, which seedPositions turns into a sector of the
// circle. Reordering the enum moves the sectors.
int kindIndex(NodeKind kind)
{
    return int(kind);
}

// Common form of a memory and a recording while rebuild sorts and caps them together. text is what
// gets compared, searched and sent to the model, label is the short caption, and source decides
// the group.
struct Candidate {
    QString id;
    QString label;
    QString text;
    NodeKind kind;
    QDateTime createdAt;
    QString source;
};

} // namespace

// ---- kinds and errors --------------------------------------------------------

QString toRaw(NodeKind kind)
{
    // These strings are compared with the kind read from stored memories and also appear in the
    // prompt. If one is renamed, memories stored under the old string read as plain facts, since
    // rebuild falls back to that kind.
    switch (kind) {
    case NodeKind::user:
        return QStringLiteral("user");
    case NodeKind::preference:
        return QStringLiteral("preference");
    case NodeKind::project:
        return QStringLiteral("project");
    case NodeKind::fact:
        return QStringLiteral("fact");
    case NodeKind::insight:
        return QStringLiteral("insight");
    case NodeKind::session:
        return QStringLiteral("session");
    }
    return QStringLiteral("fact");
}

std::optional<NodeKind> nodeKindFromRaw(const QString& raw)
{
    // Exact, case-sensitive match against toRaw, so the two directions cannot drift apart. A new
    // kind has to be listed in allNodeKinds as well, or its string is not recognised here.
    for (NodeKind kind : allNodeKinds)
        if (toRaw(kind) == raw)
            return kind;
    return std::nullopt;
}

QString nodeKindLabel(NodeKind kind)
{
    switch (kind) {
    case NodeKind::user:
        return OvikLanguageResolver::pick(QStringLiteral("나에 대해"), QStringLiteral("About me"));
    case NodeKind::preference:
        return OvikLanguageResolver::pick(QStringLiteral("취향"), QStringLiteral("Preferences"));
    case NodeKind::project:
        return OvikLanguageResolver::pick(QStringLiteral("프로젝트"), QStringLiteral("Projects"));
    case NodeKind::fact:
        return OvikLanguageResolver::pick(QStringLiteral("사실"), QStringLiteral("Facts"));
    case NodeKind::insight:
        return OvikLanguageResolver::pick(QStringLiteral("인사이트"), QStringLiteral("Insights"));
    case NodeKind::session:
        return OvikLanguageResolver::pick(QStringLiteral("회의"), QStringLiteral("Meetings"));
    }
    return {};
}

// Keeps the status and the body text as separate values besides the message. requestWeave passes
// status 0 when the reply carries none, which then reads as "HTTP 0".
WeaveError WeaveError::api(int status, const QString& bodyText)
{
    return WeaveError(QStringLiteral("BrainEngine.WeaveError"), Case::api,
                      QStringLiteral("Weaving failed (HTTP ") + QString::number(status) + QStringLiteral("): ")
                          + bodyText,
                      status, bodyText);
}

// Covers each way a successful reply can have the wrong shape: no tool call with an object as
// input, no insights array, or an array element that is not an object.
WeaveError WeaveError::noToolUse()
{
    return WeaveError(QStringLiteral("BrainEngine.WeaveError"), Case::noToolUse,
                      QStringLiteral("Couldn't parse OVIK's response"));
}

// ---- the engine ----------------------------------------------------------------

BrainEngine::BrainEngine(QObject* parent) : QObject(parent), m_endpoint(OvikCloud::anthropicMessagesURL()) {}

BrainEngine::~BrainEngine() = default;

void BrainEngine::setSelectedNode(const std::optional<QString>& id)
{
    if (m_selectedNode == id)
        return;
    m_selectedNode = id;
    emit selectedNodeChanged();
}

// Alpha is the heat of the simulation: it scales the forces and the speed limit in step. Setting
// it to 1 wakes a resting graph, as rebuild and seedPositions do.
void BrainEngine::setAlpha(double alpha)
{
    if (m_alpha == alpha)
        return;
    m_alpha = alpha;
    emit alphaChanged();
}

void BrainEngine::setHiddenKinds(const QSet<NodeKind>& kinds)
{
    if (m_hiddenKinds == kinds)
        return;
    m_hiddenKinds = kinds;
    emit hiddenKindsChanged();
}

void BrainEngine::setWeaving(bool weaving)
{
    if (m_isWeaving == weaving)
        return;
    m_isWeaving = weaving;
    emit isWeavingChanged();
}

// Unlike the other setters this one emits even when the value is unchanged, so the same failure
// twice in a row is announced twice.
void BrainEngine::setLastError(const std::optional<QString>& error)
{
    m_lastError = error;
    emit lastErrorChanged();
}

// Replaces nodes and edges as given, without computing edges or degrees. The texts and store
// identifiers stay those of the last rebuild, so matches and forget still look there.
void BrainEngine::setGraph(QList<Node> nodes, QList<Edge> edges, int groupCount)
{
    m_nodes = std::move(nodes);
    m_edges = std::move(edges);
    // A group count below 1 is raised to 1, the value at which step leaves out the pull towards
    // group homes.
    m_groupCount = std::max(groupCount, 1);
    emit graphChanged();
}

// Draws from [low, high), since generateDouble stays below 1. The generator set through setRandom
// is borrowed, not owned, and must outlive its use here.
double BrainEngine::uniform(double low, double high)
{
    QRandomGenerator* random = m_random ? m_random : QRandomGenerator::global();
    return low + random->generateDouble() * (high - low);
}

QPointF BrainEngine::provisionalPosition(const QString& id)
{
    // The canvas size is not known during a rebuild, so the node gets this stand-by place until
    // seedPositions runs with real dimensions. The tweak on y matters: without it x and y would be
    // equal and all new nodes would lie on one diagonal.
    const quint64 h = stringHash(id);
    return {fraction(fmix64(h)) * 500 + 150, fraction(fmix64(h, 0x5bd1e995ULL)) * 500 + 150};
}

// Splits the lower-cased text at anything that is not a letter or digit and keeps distinct tokens
// of at least four UTF-16 units that are not stop words. "The budget, the Budget plan" gives
// budget and plan.
QSet<QString> BrainEngine::words(const QString& text)
{
    QSet<QString> out;
    const QString lower = text.toLower();
    QString token;
    const auto flush = [&] {
        if (token.size() >= 4 && !stopWords().contains(token))
            out.insert(token);
        token.clear();
    };
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        // Characters outside the basic plane take two QChars. They are classified as one code
        // point and appended as a pair, because either half alone does not count as a letter and
        // would split the token.
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(code)) {
                token += c;
                token += lower.at(i + 1);
            } else {
                flush();
            }
            ++i;
            continue;
        }
        if (c.isLetterOrNumber())
            token += c;
        else
            flush();
    }
    // The loop flushes only at a separator, so a token that runs to the end of the text needs this
    // last call.
    flush();
    return out;
}

// Links nodes by the overlap of their word sets. All pairs are scored first, then edges are taken
// from strongest to weakest while both ends have fewer than three, so a node spends its few links
// on its best matches.
QList<BrainEngine::Edge> BrainEngine::buildEdges(const QList<Node>& nodes, const QHash<QString, QString>& texts)
{
    QList<Edge> edges;
    if (nodes.size() < 2)
        return edges;
    std::vector<QSet<QString>> sets;
    sets.reserve(size_t(nodes.size()));
    for (const Node& node : nodes) {
        const auto found = texts.constFind(node.id);
        // A node without an entry in texts is compared by its label instead. sets keeps the order
        // of nodes, so one index serves both.
        sets.push_back(words(found != texts.constEnd() ? *found : node.label));
    }
    struct Pair {
        int i;
        int j;
        double strength;
    };
    std::vector<Pair> pairs;
    const int n = int(nodes.size());
    for (int i = 0; i < n; ++i) {
        if (sets[size_t(i)].isEmpty())
            continue;
        for (int j = i + 1; j < n; ++j) {
            const QSet<QString>& a = sets[size_t(i)];
            const QSet<QString>& b = sets[size_t(j)];
            if (b.isEmpty())
                continue;
            // Walking the smaller set and probing the larger gives the same count with fewer
            // lookups, which adds up because this runs for every pair.
            const QSet<QString>& small = a.size() <= b.size() ? a : b;
            const QSet<QString>& large = a.size() <= b.size() ? b : a;
            qsizetype shared = 0;
            for (const QString& word : small)
                if (large.contains(word))
                    ++shared;
            if (shared == 0)
                continue;
            const qsizetype unionSize = std::max<qsizetype>(a.size() + b.size() - shared, 1);
            const double jaccard = double(shared) / double(unionSize);
            // Overlap is shared words over the union. Sets of 4 and 5 words sharing one give 1/8 =
            // 0.125, kept with strength 0.3125; two sets of 5 sharing one give 1/9 = 0.111,
            // dropped. From an overlap of 0.4 the strength is capped at 1.
            if (jaccard >= 0.12)
                pairs.push_back({i, j, std::min(jaccard * 2.5, 1.0)});
        }
    }
    // The stable sort leaves equally strong pairs in node order, so the same input gives the same
    // edges even where the limit of three decides who is left out.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.strength > y.strength; });
    std::vector<int> counts(size_t(n), 0);
    for (const Pair& pair : pairs) {
        if (counts[size_t(pair.i)] >= 3 || counts[size_t(pair.j)] >= 3)
            continue;
        ++counts[size_t(pair.i)];
        ++counts[size_t(pair.j)];
        const Node& a = nodes.at(pair.i);
        const Node& b = nodes.at(pair.j);
        edges.append({a.id + QLatin1Char('~') + b.id, a.id, b.id, pair.strength, false, std::nullopt});
    }
    return edges;
}

void BrainEngine::rebuild(ModelContext& context)
{
    QList<MemoryFact*> facts;
    QList<RecordingSession*> sessions;
    try {
        facts = context.fetch(FetchDescriptor<MemoryFact>());
    } catch (const std::exception&) {
    }
    try {
        sessions = context.fetch(FetchDescriptor<RecordingSession>());
    } catch (const std::exception&) {
    }

    QList<Candidate> candidates;
    QHash<QString, PersistentIdentifier> identifiers;
    // Store identifiers are recorded for memories only. forget looks its node up there, which is
    // why it does nothing for a recording.
    for (MemoryFact* fact : std::as_const(facts)) {
        const PersistentIdentifier pid = fact->persistentModelID();
        // A memory not saved yet has no row: its object stands in, so ids
        // stay unique.
        const QString id = QStringLiteral("fact-")
            + (pid.isValid() ? pid.toString() : QStringLiteral("new-%1").arg(quintptr(fact), 0, 16));
        const QString text = fact->text();
        candidates.append({id, text.left(40), text, nodeKindFromRaw(fact->kindRaw()).value_or(NodeKind::fact),
                           fact->createdAt(), fact->sourceRaw()});
        identifiers.insert(id, pid);
    }
    // Recordings enter the graph only with a non-empty summary. Their compared text starts with
    // the title, so title words count towards edges and search as well.
    m_identifiers = identifiers;
    for (RecordingSession* session : std::as_const(sessions)) {
        SessionNote* note = session->note();
        if (!note)
            continue;
        const std::optional<QString> summary = note->summaryMarkdown();
        if (!summary || summary->isEmpty())
            continue;
        const PersistentIdentifier pid = session->persistentModelID();
        const QString id = QStringLiteral("session-")
            + (pid.isValid() ? pid.toString() : QStringLiteral("new-%1").arg(quintptr(session), 0, 16));
        candidates.append({id, session->title(), session->title() + QStringLiteral(". ") + *summary,
                           NodeKind::session, session->createdAt(), QStringLiteral("session")});
    }
    // Newest first, so the cap below drops the oldest entries. This order also numbers the groups,
    // fills m_nodes and thereby decides which notes a weave sends.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.createdAt > b.createdAt; });
    if (candidates.size() > nodeCap)
        candidates.resize(nodeCap);

    m_nodeText.clear();
    QHash<QString, int> groups;
    for (const Candidate& c : std::as_const(candidates)) {
        m_nodeText.insert(c.id, c.text);
        // Groups are numbered from 0 in order of first appearance. Only candidates that survived
        // the cap count, so a source whose entries were all cut off gets no group.
        if (!groups.contains(c.source))
            groups.insert(c.source, int(groups.size()));
    }
    const int groupCount = std::max(int(groups.size()), 1);
    if (groupCount != m_groupCount) {
        m_groupCount = groupCount;
        emit groupCountChanged();
    }

    // Remembers place and velocity by id before m_nodes is replaced, so that surviving nodes carry
    // on moving from where they are instead of jumping.
    QHash<QString, std::pair<QPointF, QPointF>> motion;
    for (const Node& node : std::as_const(m_nodes))
        motion.insert(node.id, {node.position, node.velocity});

    QList<Node> nodes;
    nodes.reserve(candidates.size());
    for (const Candidate& c : std::as_const(candidates)) {
        Node node;
        node.id = c.id;
        node.label = c.label;
        node.kind = c.kind;
        // Weights start afresh on each rebuild, so what bumpWeight added since the last one is not
        // carried over.
        node.weight = c.kind == NodeKind::session ? 0.6 : c.kind == NodeKind::insight ? 0.75 : 0.45;
        node.createdAt = c.createdAt;
        node.source = c.source;
        node.group = groups.value(c.source);
        const auto old = motion.constFind(c.id);
        if (old != motion.constEnd()) {
            node.position = old->first;
            node.velocity = old->second;
            // A seeded node is skipped by seedPositions; this is what keeps it in place at the
            // next step.
            node.seeded = true;
        } else {
            node.position = provisionalPosition(c.id);
            node.seeded = false;
        }
        nodes.append(node);
    }
    m_nodes = nodes;
    setAlpha(1.0);
    // Edges are derived from the texts alone, so woven edges do not carry over. Their insights
    // come back as nodes of their own if the store returns them as memories.
    m_edges = buildEdges(m_nodes, m_nodeText);

    QHash<QString, int> counts;
    for (const Edge& edge : std::as_const(m_edges)) {
        ++counts[edge.a];
        ++counts[edge.b];
    }
    // Degrees are relative to the best connected node: with a maximum of 3 edges, a node with 2
    // gets 0.67. Starting the divisor at 1 avoids dividing by zero when there are no edges.
    int divisor = 1;
    for (int count : std::as_const(counts))
        divisor = std::max(divisor, count);
    for (Node& node : m_nodes)
        node.degree = double(counts.value(node.id)) / double(divisor);
    emit graphChanged();
}

std::optional<BrainEngine::Node> BrainEngine::node(const QString& id) const
{
    for (const Node& n : m_nodes)
        if (n.id == id)
            return n;
    return std::nullopt;
}

QList<BrainEngine::Edge> BrainEngine::edgesTouching(const QString& id) const
{
    QList<Edge> out;
    for (const Edge& edge : m_edges)
        if (edge.a == id || edge.b == id)
            out.append(edge);
    return out;
}

// matches passes both the text and the query through here; folding only one side would lose
// matches. "Café" becomes "cafe".
QString BrainEngine::folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        char32_t code = c.unicode();
        int width = 1;
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            width = 2;
        }
        const QChar::Category category = QChar::category(code);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            kept += decomposed.mid(i, width);
        // Skips the low half of a surrogate pair that was already handled together with its high
        // half.
        i += width - 1;
    }
    return kept.toCaseFolded();
}

bool BrainEngine::matches(const QString& nodeId, const QString& query) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    const std::optional<Node> found = node(nodeId);
    // An unknown id leaves just the joining space, which no non-empty trimmed query of ordinary
    // text finds. The space also keeps a query from matching across the end of the text and the
    // start of the label.
    const QString haystack = m_nodeText.value(nodeId) + QLatin1Char(' ') + (found ? found->label : QString());
    return folded(haystack).contains(folded(trimmed));
}

void BrainEngine::forget(const QString& nodeId, ModelContext& context)
{
    const auto found = m_identifiers.constFind(nodeId);
    if (found == m_identifiers.constEnd())
        return;
    // The object is looked up anew by its identifier, and a null result ends the call with
    // selection and graph untouched. The iterator must not be used after rebuild, which replaces
    // m_identifiers.
    MemoryFact* fact = context.model<MemoryFact>(*found);
    if (!fact)
        return;
    context.remove(fact);
    try {
        context.save();
    } catch (const std::exception&) {
    }
    setSelectedNode(std::nullopt);
    rebuild(context);
}

// ---- physics ---------------------------------------------------------------------

void BrainEngine::seedPositions(double width, double height)
{
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    const double placing = std::min(width, height) * 0.38;
    bool placed = false;
    for (Node& node : m_nodes) {
        if (node.seeded)
            continue;
        const quint64 h = stringHash(node.id);
        const double q = kindIndex(node.kind);
        // Six sectors of 60 degrees, with a spread of 0.9 radians centred on each. A project has
        // index 2 and lands within 0.45 radians of 120 degrees; as a sector is about 1.05 radians
        // wide, neighbouring kinds start with a gap between them.
        const double angle = fraction(fmix64(h)) * 0.9 + q / 6.0 * 2.0 * M_PI - 0.45;
        // The radius stays between a quarter and the whole of the placing distance, so nodes do
        // not start piled up at the centre. On an 800 by 600 canvas that is 57 to 228 units.
        const double r = fraction(fmix64(h, 0x9e37ULL)) * 0.75 + 0.25;
        node.position = QPointF(cx + r * placing * std::cos(angle), cy + r * placing * std::sin(angle));
        node.seeded = true;
        placed = true;
    }
    if (placed)
        setAlpha(1.0);
}

void BrainEngine::advanceFirings()
{
    // Without edges nothing may be drawn from the pool, so the due time simply stands; once edges
    // exist, the next call starts a pulse at once.
    if (m_simTime >= m_nextFireAt && !m_edges.isEmpty()) {
        QList<int> pool;
        pool.reserve(m_edges.size() * 2);
        for (int i = 0; i < m_edges.size(); ++i)
            pool.append(i);
        // Woven edges enter the pool a second time and so are twice as likely to be picked. With
        // three plain edges and one woven, the woven one has 2 chances in 5.
        for (int i = 0; i < m_edges.size(); ++i)
            if (m_edges.at(i).isInsight)
                pool.append(i);
        QRandomGenerator* random = m_random ? m_random : QRandomGenerator::global();
        const int pick = pool.at(int(random->bounded(quint32(pool.size()))));
        m_firings.append({m_edges.at(pick).id, m_simTime, uniform(0.7, 1.1)});
        // The gap of at least 1.2 seconds is longer than the longest pulse of 1.1, so one pulse
        // has expired by the time the next begins. A firing holds only the edge id and can outlast
        // its edge if a rebuild comes in between.
        m_nextFireAt = m_simTime + uniform(1.2, 2.8);
    }
    m_firings.removeIf([this](const Firing& f) { return m_simTime - f.start > f.duration; });
}

// Advances the simulation by one fixed tick of a sixtieth of a second. It seeds new nodes, gathers
// forces, cools alpha and only then moves the nodes; a canvas of 1 unit or less in either
// direction does nothing, not even advance the clock.
void BrainEngine::step(double width, double height)
{
    if (m_nodes.isEmpty() || width <= 1 || height <= 1)
        return;
    seedPositions(width, height);
    // Seeding comes first because it can set alpha back to 1 and so wake a resting graph for its
    // new nodes. From 1, alpha falls below the rest limit after 244 steps, about four simulated
    // seconds; from then on only pulses run.
    if (m_alpha < restAlpha) {
        m_simTime += stepSeconds;
        advanceFirings();
        return;
    }
    const qsizetype n = m_nodes.size();
    const double m = std::min(width, height);
    // k is the radius the graph should fill, and it scales repulsion, group homes and containment
    // together. On a canvas whose shorter side is 600 it is 252.
    const double k = std::max(0.42 * m, 40.0);
    const double cx = width * 0.5;
    const double cy = height * 0.5;

    const size_t count = static_cast<size_t>(n);
    // Springs and pulls read this copy of the positions and add to fx and fy. Nodes move only in
    // the last loop, so no node reacts to a neighbour that has already moved in the same step.
    std::vector<double> xs(count), ys(count), fx(count, 0.0), fy(count, 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        xs[size_t(i)] = m_nodes.at(i).position.x();
        ys[size_t(i)] = m_nodes.at(i).position.y();
    }

    // Repulsion between every pair.
    if (n != 1) {
        // Repulsion weakens as nodes are added so that a large graph still fits. With k at 252 the
        // cap of 24000 holds up to 31 nodes, and 150 nodes give about 5027. Counting at least 8
        // nodes keeps tiny graphs from flying apart on a small canvas.
        const double repulsion = std::min(0.047123889803846894 * k * k * k / double(std::max<qsizetype>(n, 8)), 24000.0);
        addRepulsion(count, xs.data(), ys.data(), fx.data(), fy.data(), repulsion);
    }

    // Springs along the edges.
    QHash<QString, int> index;
    index.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        index.insert(m_nodes.at(i).id, int(i));
    for (const Edge& edge : std::as_const(m_edges)) {
        const auto ia = index.constFind(edge.a);
        const auto ib = index.constFind(edge.b);
        // An edge may name a node that is not in the list, for example one passed to setGraph; it
        // exerts no force.
        if (ia == index.constEnd() || ib == index.constEnd())
            continue;
        const size_t a = size_t(*ia);
        const size_t b = size_t(*ib);
        const double dx = xs[b] - xs[a];
        const double dy = ys[b] - ys[a];
        double dist = std::sqrt(dx * dx + dy * dy);
        // Guards the division below. Two nodes on the same spot have dx and dy of 0, so the spring
        // gives them no push and separating them is left to the other forces.
        if (dist <= 1)
            dist = 1;
        const double s = std::clamp(edge.strength, 0.0, 1.0);
        // Stronger links rest shorter: strength 0 at 130 units, 0.5 at 85, 1 at 40. At strength
        // 0.5 and a distance of 135, f is 1 and draws each end inwards by 1; below the rest length
        // f is negative and pushes the ends apart.
        const double rest = std::max(130.0 - 90.0 * s, 30.0);
        const double f = (dist - rest) * 0.02;
        fx[a] += dx / dist * f;
        fy[a] += dy / dist * f;
        fx[b] -= dx / dist * f;
        fy[b] -= dy / dist * f;
    }

    // Centring, grouping and containment.
    for (qsizetype i = 0; i < n; ++i) {
        const Node& node = m_nodes.at(i);
        const size_t u = size_t(i);
        // Well connected nodes are drawn to the middle harder: the factor is 0.009 at degree 0 and
        // 0.0225 at degree 1.
        const double c = (node.degree * 0.9 + 0.6) * 0.015;
        fx[u] += (cx - xs[u]) * c;
        fy[u] += (cy - ys[u]) * c;
        // Each group has a home point on a circle of 0.45 k around the centre, turned by a fixed
        // angle from one group number to the next. The pull of 0.004 is weaker than even the
        // smallest centring factor, so groups lean apart without breaking up the graph.
        if (m_groupCount > 1) {
            const double theta = node.group * 2.399963;
            const double hx = cx + std::cos(theta) * k * 0.45;
            const double hy = cy + std::sin(theta) * k * 0.45;
            fx[u] += (hx - xs[u]) * 0.004;
            fy[u] += (hy - ys[u]) * 0.004;
        }
        const double ox = xs[u] - cx;
        const double oy = ys[u] - cy;
        const double D = std::sqrt(ox * ox + oy * oy);
        // Outside the radius k a node is pulled back in proportion to how far it has strayed: with
        // k at 252 and a distance of 352 the inward force is 6. It is a soft wall, so nodes can
        // pass it for a while.
        if (D > k) {
            const double g = (D - k) * 0.06 / std::max(D, 1.0);
            fx[u] -= ox * g;
            fy[u] -= oy * g;
        }
    }

    m_simTime += stepSeconds;
    advanceFirings();
    m_alpha *= 0.982;
    emit alphaChanged();
    // The speed limit falls with alpha but not below a twentieth of its base. With a shorter side
    // of 600 the base is 28, so the limit sinks from about 27.5 in the first step towards 1.4.
    const double vmax = std::clamp(0.4 * m, 4.0, 28.0) * std::max(m_alpha, 0.05);
    for (qsizetype i = 0; i < n; ++i) {
        Node& node = m_nodes[i];
        const size_t u = size_t(i);
        // The old velocity is damped together with the new force, so motion dies out as alpha
        // falls.
        double vx = (fx[u] * m_alpha + node.velocity.x()) * 0.82;
        double vy = (fy[u] * m_alpha + node.velocity.y()) * 0.82;
        const double length = std::sqrt(vx * vx + vy * vy);
        if (length > vmax) {
            vx *= vmax / length;
            vy *= vmax / length;
        }
        node.position += QPointF(vx, vy);
        // The limited velocity is stored, not the raw one; otherwise excess speed would build up
        // and hold the node at the limit long after the force had gone.
        node.velocity = QPointF(vx, vy);
    }
}

// ---- weaving -------------------------------------------------------------------------

QString BrainEngine::promptLine(const Node& node, const QHash<QString, QString>& texts)
{
    // The id is written out in full because the model must return it unchanged: applyWeave drops a
    // result whose id is not in the graph. The text is cut to 200 characters to bound the prompt.
    const auto found = texts.constFind(node.id);
    const QString text = found != texts.constEnd() ? *found : node.label;
    return QStringLiteral("- id: ") + node.id + QStringLiteral(" [") + toRaw(node.kind) + QStringLiteral("] ")
        + llm::leadingCharacters(text, 200);
}

// Builds the request for a weave. The reply format is enforced by a tool whose schema has to agree
// with parseInsight and weaveResults: the names insights, aId, bId, insight and strength are read
// back there.
QJsonObject BrainEngine::weaveBody(const QList<Node>& notes, const QHash<QString, QString>& texts,
                                   const QString& model)
{
    QStringList lines;
    for (const Node& node : notes)
        lines.append(promptLine(node, texts));
    // The notes are user text, so they go in a fenced block after a data notice, apart from the
    // instructions.
    const QString prompt =
        QStringLiteral("Below are notes from the user's memory and recorded sessions. Find non-obvious, meaningful "
                       "connections between DIFFERENT notes — a shared theme, a cause-and-effect, a recurring concern, a "
                       "plan that depends on another. Skip pairs that only share a generic word or are already "
                       "obviously related. Reference notes only by their id. ")
        + PromptData::dataNotice() + QStringLiteral("\n\nNotes:\n")
        + PromptData::fenced(QStringLiteral("notes"), lines.join(QLatin1Char('\n')));
    const auto property = [](const char* type, const char* description) {
        return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)},
                           {QStringLiteral("description"), QString::fromUtf8(description)}};
    };
    const QJsonObject item{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("aId"), QStringLiteral("bId"), QStringLiteral("insight"), QStringLiteral("strength")}},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("aId"), property("string", "id of the first note")},
             {QStringLiteral("bId"), property("string", "id of the second note, different from aId")},
             {QStringLiteral("insight"),
              property("string", "One sentence, in English, explaining the non-obvious connection between the two notes")},
             {QStringLiteral("strength"), property("number", "0-1, how meaningful/confident this connection is")},
         }},
    };
    const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("insights"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                  {QStringLiteral("description"),
                                   QStringLiteral("3-8 non-obvious, meaningful connections. Skip anything trivial or "
                                                  "already obvious from either note alone.")},
                                  {QStringLiteral("items"), item}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("insights")}},
    };
    const QJsonObject tool{
        {QStringLiteral("name"), QStringLiteral("weave_insights")},
        {QStringLiteral("description"),
         QStringLiteral("Find non-obvious, meaningful connections between the user's memories and session notes.")},
        {QStringLiteral("input_schema"), schema},
    };
    return llm::forcedToolBody(model, 1500, tool, QJsonArray{llm::textBlock(prompt)});
}

std::optional<BrainEngine::WeaveResult> BrainEngine::parseInsight(const QJsonObject& object)
{
    const QJsonValue a = object.value(QStringLiteral("aId"));
    const QJsonValue b = object.value(QStringLiteral("bId"));
    const QJsonValue insight = object.value(QStringLiteral("insight"));
    // Returning nothing makes weaveResults skip just this entry. Empty ids pass here and are
    // dropped later, when applyWeave finds no such node.
    if (!a.isString() || !b.isString() || !insight.isString() || insight.toString().isEmpty())
        return std::nullopt;
    const QJsonValue strength = object.value(QStringLiteral("strength"));
    // A strength that is missing or not a JSON number counts as 0 and does not cost the insight.
    // The string "0.8" therefore gives 0; numbers out of range are clamped in applyWeave.
    return WeaveResult{a.toString(), b.toString(), insight.toString(), strength.isDouble() ? strength.toDouble() : 0.0};
}

// Takes its arguments by value because a coroutine keeps them in its own frame: they must stay
// alive across the wait, even if the engine goes away or its graph is rebuilt.
QCoro::Task<QList<BrainEngine::WeaveResult>> BrainEngine::requestWeave(QList<Node> notes, QHash<QString, QString> texts,
                                                                      QString apiKey, QString model, QUrl endpoint)
{
    const QJsonObject body = weaveBody(notes, texts, model);
    const llm::HttpResult reply =
        co_await llm::post(llm::anthropicRequest(endpoint, apiKey, 60000), llm::compactJson(body));
    if (!reply.isSuccess())
        throw WeaveError::api(reply.status.value_or(0), llm::bodyExcerpt(reply.body, 200));
    co_return weaveResults(reply.body);
}

QList<BrainEngine::WeaveResult> BrainEngine::weaveResults(const QByteArray& body)
{
    const QJsonDocument document = llm::parseJsonReply(body);
    const std::optional<QJsonValue> input = llm::firstToolUseInput(document, true);
    if (!input || !input->isObject())
        throw WeaveError::noToolUse();
    const QJsonValue insights = input->toObject().value(QStringLiteral("insights"));
    if (!insights.isArray())
        throw WeaveError::noToolUse();
    QList<WeaveResult> results;
    for (const QJsonValue& element : insights.toArray()) {
        // An element that is not an object fails the whole reply, whereas an object with missing
        // fields is only left out. An empty array is a valid reply with no results.
        if (!element.isObject())
            throw WeaveError::noToolUse();
        if (std::optional<WeaveResult> result = parseInsight(element.toObject()))
            results.append(*result);
    }
    return results;
}

void BrainEngine::bumpWeight(const QString& nodeId)
{
    for (Node& node : m_nodes) {
        if (node.id == nodeId) {
            // Raises the weight in steps of a quarter up to 1: a plain memory goes from 0.45 to
            // 0.70, 0.95 and then 1.
            node.weight = std::min(node.weight + 0.25, 1.0);
            return;
        }
    }
}

QCoro::Task<> BrainEngine::weave(ModelContext* context)
{
    // Hands over to a static coroutine that holds guarded pointers, because a member coroutine
    // would go on using a bare this after the engine had been deleted.
    return weaveTask(this, context);
}

QCoro::Task<> BrainEngine::weaveTask(QPointer<BrainEngine> self, QPointer<ModelContext> context)
{
    // A call during a running pass returns without touching the error or the flag. The flag is set
    // before the first wait, so on the GUI thread no second pass can slip in between.
    if (!self || self->m_isWeaving)
        co_return;
    const std::optional<QString> key = OvikCloud::anthropicKey();
    if (!key || key->isEmpty()) {
        self->setLastError(QStringLiteral("Add an Anthropic key in Settings to weave insights."));
        co_return;
    }
    QList<Node> notes;
    for (const Node& node : std::as_const(self->m_nodes)) {
        // Insights are left out so that the model links the user's own notes and not its earlier
        // conclusions. After a rebuild the nodes are newest first, so the cap keeps the latest 40.
        if (node.kind == NodeKind::insight)
            continue;
        notes.append(node);
        if (notes.size() == weaveNoteCap)
            break;
    }
    // A connection needs two notes, so no request is sent for fewer.
    if (notes.size() < 2) {
        self->setLastError(QStringLiteral("Not enough memories yet to find connections."));
        co_return;
    }
    self->setWeaving(true);
    self->setLastError(std::nullopt);
    const QString model = UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
    QList<WeaveResult> results;
    std::optional<QString> failure;
    try {
        results = co_await requestWeave(notes, self->m_nodeText, *key, model, self->m_endpoint);
    } catch (const std::exception& error) {
        failure = UserFacingError::message(error);
    }
    // The engine may have been deleted during the wait, in which case the guarded pointer is null.
    // This check has to come before any further use of self, on the failure path too.
    if (!self)
        co_return;
    if (failure) {
        self->setLastError(failure);
        // On each way out the flag is cleared last, after the error or the new edges are in place,
        // so a listener to isWeavingChanged finds the outcome ready.
        self->setWeaving(false);
        co_return;
    }
    if (results.isEmpty()) {
        self->setLastError(QStringLiteral("No new connections found this time."));
        self->setWeaving(false);
        co_return;
    }
    // The guarded context is null if it was deleted during the wait; applyWeave then changes the
    // graph without storing anything.
    self->applyWeave(results, context);
    self->setWeaving(false);
}

int BrainEngine::applyWeave(const QList<WeaveResult>& results, ModelContext* context)
{
    // Ids are checked against the graph as it is now. It may have been rebuilt during the request,
    // and the model may name ids that were never sent.
    QSet<QString> ids;
    for (const Node& node : std::as_const(m_nodes))
        ids.insert(node.id);
    int applied = 0;
    for (const WeaveResult& result : results) {
        if (result.aId == result.bId || !ids.contains(result.aId) || !ids.contains(result.bId))
            continue;
        const double s = std::clamp(result.strength, 0.0, 1.0);
        bool found = false;
        for (Edge& edge : m_edges) {
            // Edges have no direction, so a pair matches either way round. An existing edge takes
            // the new insight text, but its strength can only rise: 0.6 stays 0.6 when the result
            // says 0.4.
            if ((edge.a == result.aId && edge.b == result.bId) || (edge.a == result.bId && edge.b == result.aId)) {
                edge.isInsight = true;
                edge.insightText = result.insight;
                edge.strength = std::max(edge.strength, s);
                found = true;
                break;
            }
        }
        if (!found) {
            // The random suffix sets the edge id apart from the plain "a~b" form of buildEdges and
            // from ids woven earlier for the same pair.
            const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
            m_edges.append({QStringLiteral("insight-") + result.aId + QLatin1Char('~') + result.bId + QLatin1Char('-')
                                + suffix,
                            result.aId, result.bId, s, true, result.insight});
        }
        bumpWeight(result.aId);
        bumpWeight(result.bId);
        // The kind string must equal toRaw of the insight kind for the memory to return as an
        // insight node. No node is added here; it appears with a later rebuild.
        if (context)
            context->insert(new MemoryFact(result.insight, QStringLiteral("insight"), QStringLiteral("brain"),
                                           QDateTime::currentDateTimeUtc()));
        CompanionProgress::shared().award(CompanionProgress::Event::insightWoven);
        ++applied;
    }
    // Saved once after the loop, so a batch of insights costs one write, and not at all when no
    // result was applied.
    if (context && applied > 0) {
        try {
            context->save();
        } catch (const std::exception& error) {
            // The woven edges stay on screen; the user learns that the
            // insight memories were not kept.
            setLastError(UserFacingError::message(error));
        }
    }
    // Announced once for the whole batch, after all edges and weights are final.
    emit graphChanged();
    return applied;
}

} // namespace ovik
