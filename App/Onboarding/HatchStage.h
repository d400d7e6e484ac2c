#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace ovik {

// The geometry of the first-run story's decorations, as pure functions of
// their index, size and time, so that every frame is computed afresh and
// nothing accumulates.
namespace HatchStage {

// A round dot: the square of side `d` whose top-left corner is `topLeft`.
struct Dot {
    QPointF topLeft;
    qreal d = 0;
    qreal opacity = 1;
};

// One confetti piece: a rounded rectangle of `width` × `height` centred on
// `centre`, turned by `angle` radians; colour 0 white, 1 tint, 2 secondary.
struct ConfettiPiece {
    QPointF centre;
    qreal width = 0;
    qreal height = 0;
    qreal angle = 0;
    int colour = 0;
    qreal opacity = 1;
};

// The egg outline in `rect`: four cubic curves, widest at 62 % of the
// height, narrower at the top.
QPainterPath eggPath(const QRectF& rect);
// The 14 speckles of an egg of `size`.
QList<Dot> speckles(const QSizeF& size);
// The crack's three strokes, each a polyline.
QList<QList<QPointF>> crack(const QSizeF& size);
// The 42 rising motes of the night backdrop at `seconds` since 2001-01-01.
QList<Dot> motes(double seconds, const QSizeF& size);
// The burst `elapsed` seconds after its start: 110 pieces, none from 2.6 s.
QList<ConfettiPiece> confetti(double elapsed, const QSizeF& size);
constexpr double confettiSeconds = 2.6;
// The filled width of a level bar: `width` × xp / max(max, 1), not clamped.
double levelFill(int xp, int max, double width);

// Seconds since 2001-01-01 00:00 UTC of a Unix time in milliseconds.
double referenceSeconds(qint64 unixMs);

} // namespace HatchStage

// The egg of the hatching story, painted: its body with the two gradients,
// the speckles and, while cracking or bursting, the crack added on top
// (additive blending). The shadows, the flash and the motion are the view's.
class HatchEggPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
    // "" (resting), "compress", "crack" or "burst".
    Q_PROPERTY(QString phase READ phase WRITE setPhase NOTIFY changed)

public:
    explicit HatchEggPainter(QQuickItem* parent = nullptr);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    QString phase() const { return m_phase; }
    void setPhase(const QString& phase);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor m_tint = QColor::fromRgbF(1.0f, 0.478f, 0.102f);
    QString m_phase;
};

// The night backdrop's rising motes at one moment.
class NightMotesPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)
    // Seconds since 2001-01-01.
    Q_PROPERTY(double seconds READ seconds WRITE setSeconds NOTIFY changed)

public:
    explicit NightMotesPainter(QQuickItem* parent = nullptr);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);
    double seconds() const { return m_seconds; }
    void setSeconds(double seconds);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor m_accent;
    double m_seconds = 0;
};

// A confetti burst `elapsed` seconds after its start.
class ConfettiPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary WRITE setSecondary NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    // Whether the burst at `elapsed` draws anything.
    Q_PROPERTY(bool drawing READ drawing NOTIFY changed)

public:
    explicit ConfettiPainter(QQuickItem* parent = nullptr);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    QColor secondary() const { return m_secondary; }
    void setSecondary(const QColor& secondary);
    double elapsed() const { return m_elapsed; }
    void setElapsed(double elapsed);
    bool drawing() const { return m_elapsed >= 0 && m_elapsed < HatchStage::confettiSeconds; }
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor m_tint;
    QColor m_secondary;
    double m_elapsed = 0;
};

// The stage's formulas for the views and their tests.
class HatchStageMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit HatchStageMath(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static double levelFill(int xp, int max, double width) { return HatchStage::levelFill(xp, max, width); }
    Q_INVOKABLE static double referenceSeconds(double unixMs) { return HatchStage::referenceSeconds(qint64(unixMs)); }
    // Pieces of the burst drawn at `elapsed` (110 or 0).
    Q_INVOKABLE static int confettiCount(double elapsed) { return int(HatchStage::confetti(elapsed, {100, 100}).size()); }
};

} // namespace ovik
