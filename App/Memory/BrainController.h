#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ovik {

class BrainEngine;
class ModelContext;
enum class NodeKind;

// The colour of a kind of thought.
QColor thoughtColor(NodeKind kind);

// One frame of the memory graph as the canvas draws it, computed from the
// engine, the search text and the clock.
struct BrainFrame {
    struct EdgeDraw {
        QString id;
        QPointF a, control, b;
        QColor colorA, colorB;
        double opacity = 1;   // 0.12 when dimmed
        bool insight = false;
        double glow = 0;       // insight edges: 0.35 × g
        double width = 1.2;    // ordinary edges
        double strokeOpacity = 1;
        double dashOffset = 0; // insight edges: −18 t
    };
    struct NodeDraw {
        QString id;
        QString kind;
        QPointF center;
        double radius = 0;
        double phase = 0;
        QColor color;
        double opacity = 1;    // 0.28 when dimmed
        double halo = 0;       // halo layer opacity, 0 for none
        bool selected = false;
        bool happy = false;
        double eyeHeight = 0;
        std::optional<QString> caption;
        double captionY = 0;
    };
    struct PulseDraw {
        QPointF point;
        double intensity = 0;
        QColor color;
    };
    QList<EdgeDraw> edges;
    QList<NodeDraw> nodes;
    QList<PulseDraw> pulses;

    // `t` is the frame's clock in seconds (since 1 January 2001).
    static BrainFrame build(const BrainEngine& engine, const QString& searchQuery, double t);
    // The bowed control point of an edge between two points.
    static QPointF edgeControl(const QString& id, QPointF a, QPointF b);
    // The phase of a text: |hash mod 628| / 100.
    static double phase(const QString& id);
    // The ids that carry a caption: the six of highest degree, and the
    // selection with its neighbours.
    static QList<QString> labelIds(const BrainEngine& engine);
    // A caption of at most 22 characters and "…".
    static QString caption(const QString& label);
    QVariantMap toVariant() const;
};

// The memory brain screen's controller: owns the engine, runs its physics
// from a 33 ms timer while the screen is visible, answers taps and the
// header's controls, and hands the canvas each frame. GUI thread only.
class BrainController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool hasNodes READ hasNodes NOTIFY graphChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY graphChanged)
    Q_PROPERTY(QString linkCountText READ linkCountText NOTIFY graphChanged)
    Q_PROPERTY(bool isWeaving READ isWeaving NOTIFY weavingChanged)
    Q_PROPERTY(QString weaveLabel READ weaveLabel NOTIFY weavingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString selectedNode READ selectedNode NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)

public:
    static constexpr double minZoom = 0.5;
    static constexpr double maxZoom = 2.5;
    static constexpr int tickIntervalMs = 33;
    static constexpr double errorSeconds = 4;

    explicit BrainController(QObject* parent = nullptr);
    ~BrainController() override;

    BrainEngine& engine() const { return *m_engine; }
    // The store (default: the hub's main context).
    void setContext(ModelContext* context);
    ModelContext* context() const;
    // The monotonic clock of the ticks, in seconds (default: a steady clock).
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    // The canvas size the physics steps with.
    Q_INVOKABLE void setCanvasSize(double width, double height);

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool hasNodes() const;
    QVariantList chips() const;
    QString linkCountText() const;
    bool isWeaving() const;
    QString weaveLabel() const;
    QString lastError() const;
    QString selectedNode() const;
    QVariantMap detail() const;
    QVariantMap frame() const { return m_frame; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    Q_INVOKABLE static double clampZoom(double zoom);

    // One animation tick at `now` (monotonic seconds): records the time and
    // steps the physics 0 to 3 times; returns the number of steps.
    int tick(double now);
    // The source label of a node's source text.
    static QString sourceLabel(const QString& source);

    Q_INVOKABLE void appear();
    Q_INVOKABLE void relayout();
    Q_INVOKABLE void weave();
    Q_INVOKABLE void toggleKind(const QString& kind);
    Q_INVOKABLE void tapAt(double x, double y);
    Q_INVOKABLE void selectNode(const QString& id);
    Q_INVOKABLE void closeDetail();
    Q_INVOKABLE void forgetSelected();
    Q_INVOKABLE void refreshFrame();

signals:
    void searchQueryChanged();
    void activeChanged();
    void graphChanged();
    void weavingChanged();
    void lastErrorChanged();
    void selectionChanged();
    void frameChanged();
    void zoomChanged();

private:
    void onTimer();
    void onLastErrorChanged();

    std::unique_ptr<BrainEngine> m_engine;
    QPointer<ModelContext> m_context;
    std::function<double()> m_clock;
    QTimer* m_timer = nullptr;
    std::optional<double> m_lastTick;
    QString m_searchQuery;
    bool m_active = false;
    double m_width = 0;
    double m_height = 0;
    double m_zoom = 1.0;
    QVariantMap m_frame;
};

} // namespace ovik
