#pragma once

#include "Intelligence/ForcedTool.h"
#include "Store/Schema.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QJsonObject;
class QRandomGenerator;

namespace ovik {

class ModelContext;

// What a node of the memory graph stands for, in sector order.
enum class NodeKind { user, preference, project, fact, insight, session };
QString toRaw(NodeKind kind);
std::optional<NodeKind> nodeKindFromRaw(const QString& raw);
// The bilingual plural caption of a kind, in the current language.
QString nodeKindLabel(NodeKind kind);
inline constexpr NodeKind allNodeKinds[] = {NodeKind::user,    NodeKind::preference, NodeKind::project,
                                            NodeKind::fact,    NodeKind::insight,    NodeKind::session};

// The failures of a weave request.
class WeaveError : public GeneratorError {
public:
    static WeaveError api(int status, const QString& bodyText);
    static WeaveError noToolUse();

private:
    using GeneratorError::GeneratorError;
};

// The model behind the memory brain screen: the user's memories and
// summarised recordings as a graph of nodes joined by shared-word and woven
// edges, a small force simulation that moves them, pulses that run along
// edges, and the screen's selection and kind filter. GUI thread only.
class BrainEngine : public QObject {
    Q_OBJECT

public:
    struct Node {
        QString id;
        QString label;
        NodeKind kind = NodeKind::fact;
        double weight = 0.45;
        QPointF position;
        QPointF velocity;
        QDateTime createdAt;
        QString source;
        bool seeded = false;
        int group = 0;
        double degree = 0;
    };
    struct Edge {
        QString id;
        QString a;
        QString b;
        double strength = 0;
        bool isInsight = false;
        std::optional<QString> insightText;
    };
    struct Firing {
        QString edgeId;
        double start = 0;
        double duration = 0;
    };
    struct WeaveResult {
        QString aId;
        QString bId;
        QString insight;
        double strength = 0;
    };

    static constexpr int nodeCap = 150;
    static constexpr int weaveNoteCap = 40;
    static constexpr double stepSeconds = 1.0 / 60.0;
    static constexpr double restAlpha = 0.012;

    explicit BrainEngine(QObject* parent = nullptr);
    ~BrainEngine() override;

    // ---- state ---------------------------------------------------------------
    const QList<Node>& nodes() const { return m_nodes; }
    const QList<Edge>& edges() const { return m_edges; }
    const std::optional<QString>& selectedNode() const { return m_selectedNode; }
    void setSelectedNode(const std::optional<QString>& id);
    bool isWeaving() const { return m_isWeaving; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QList<Firing>& firings() const { return m_firings; }
    double nextFireAt() const { return m_nextFireAt; }
    int groupCount() const { return m_groupCount; }
    const QHash<QString, QString>& nodeText() const { return m_nodeText; }
    const QHash<QString, PersistentIdentifier>& identifiers() const { return m_identifiers; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    const QSet<NodeKind>& hiddenKinds() const { return m_hiddenKinds; }
    void setHiddenKinds(const QSet<NodeKind>& kinds);
    void clearLastError() { setLastError(std::nullopt); }
    QUrl endpoint() const { return m_endpoint; }
    double simTime() const { return m_simTime; }

    // Tests and benchmarks: the graph as given, and the generator of the
    // firings' picks and times (default: the system's).
    void setGraph(QList<Node> nodes, QList<Edge> edges, int groupCount);
    void setRandom(QRandomGenerator* random) { m_random = random; }
    void setEndpoint(const QUrl& endpoint) { m_endpoint = endpoint; }

    // ---- the graph -----------------------------------------------------------
    // Rebuilds the graph from the stored memories and summarised recordings;
    // nodes already on the canvas keep their place. A failed fetch reads as
    // nothing stored.
    void rebuild(ModelContext& context);
    std::optional<Node> node(const QString& id) const;
    QList<Edge> edgesTouching(const QString& id) const;
    // Whether the node's text or label holds the query, ignoring case and
    // diacritics; an empty query matches every node.
    bool matches(const QString& nodeId, const QString& query) const;
    // Deletes the stored memory behind a memory node, clears the selection
    // and rebuilds; nothing for any other id.
    void forget(const QString& nodeId, ModelContext& context);

    static QSet<QString> words(const QString& text);
    static QList<Edge> buildEdges(const QList<Node>& nodes, const QHash<QString, QString>& texts);
    // The text folded for search: decomposed, marks dropped, case folded.
    static QString folded(const QString& text);
    // The provisional point of a new node, in the square from 150 to 650.
    static QPointF provisionalPosition(const QString& id);

    // ---- physics ---------------------------------------------------------------
    void step(double width, double height);
    void seedPositions(double width, double height);
    void advanceFirings();

    // ---- weaving ---------------------------------------------------------------
    // One weave pass; its outcome shows in the edges, the weights,
    // isWeaving and lastError. Never throws.
    QCoro::Task<> weave(ModelContext* context);
    static QCoro::Task<QList<WeaveResult>> requestWeave(QList<Node> notes, QHash<QString, QString> texts,
                                                        QString apiKey, QString model, QUrl endpoint);
    static QJsonObject weaveBody(const QList<Node>& notes, const QHash<QString, QString>& texts, const QString& model);
    static QString promptLine(const Node& node, const QHash<QString, QString>& texts);
    // The results of a successful reply's body: the insights of its first
    // tool call, those without both ids or an insight text left out. Throws
    // JsonDecodingError for a body that is not JSON and WeaveError when the
    // reply holds no list of insight objects.
    static QList<WeaveResult> weaveResults(const QByteArray& body);
    static std::optional<WeaveResult> parseInsight(const QJsonObject& object);
    void bumpWeight(const QString& nodeId);
    // Applies a weave's results to the graph and inserts the insight
    // memories; returns how many were applied.
    int applyWeave(const QList<WeaveResult>& results, ModelContext* context);

signals:
    // The nodes, edges, weights, degrees or positions changed.
    void graphChanged();
    void selectedNodeChanged();
    void isWeavingChanged();
    void lastErrorChanged();
    void hiddenKindsChanged();
    void alphaChanged();
    void groupCountChanged();

private:
    static QCoro::Task<> weaveTask(QPointer<BrainEngine> self, QPointer<ModelContext> context);
    void setWeaving(bool weaving);
    void setLastError(const std::optional<QString>& error);
    double uniform(double low, double high);

    QList<Node> m_nodes;
    QList<Edge> m_edges;
    std::optional<QString> m_selectedNode;
    bool m_isWeaving = false;
    std::optional<QString> m_lastError;
    QList<Firing> m_firings;
    double m_nextFireAt = 1.5;
    int m_groupCount = 1;
    QHash<QString, QString> m_nodeText;
    QHash<QString, PersistentIdentifier> m_identifiers;
    double m_alpha = 1.0;
    QSet<NodeKind> m_hiddenKinds;
    QUrl m_endpoint;
    double m_simTime = 0;
    QRandomGenerator* m_random = nullptr;
};

} // namespace ovik
