/*
 * Draws the egg, the drifting motes and the confetti burst of the hatching story. The shapes come
 * from free functions that compute them from size and time alone, with sines of the element's
 * index in place of random numbers, so equal inputs give the same picture and no particle is
 * remembered between frames. The three painters hold just the values set from outside: a setter
 * that sees a change emits `changed` and requests a repaint, and `paint` then asks those functions
 * for the geometry. Nothing here runs a clock, so motion depends on a caller feeding in new times.
 */
#include "App/Onboarding/HatchStage.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovik {

namespace HatchStage {

namespace {

// Maps a sine or cosine from -1..1 to 0..1, so callers can scale it to a range: `half(s) * 3 + 2`
// lies between 2 and 5.
double half(double v)
{
    return v * 0.5 + 0.5;
}

} // namespace

// Four curves run clockwise from the top and meet with vertical or horizontal tangents, so the
// outline has no corners. It is widest at 62% of the height, which makes the lower part the fuller
// one.
QPainterPath eggPath(const QRectF& r)
{
    const qreal x0 = r.left(), y0 = r.top(), w = r.width(), h = r.height();
    const qreal x1 = r.right(), y1 = r.bottom(), mx = r.center().x();
    QPainterPath path;
    path.moveTo(mx, y0);
    path.cubicTo(QPointF(x0 + 0.86 * w, y0), QPointF(x1, y0 + 0.30 * h), QPointF(x1, y0 + 0.62 * h));
    path.cubicTo(QPointF(x1, y0 + 0.95 * h), QPointF(x0 + 0.78 * w, y1), QPointF(mx, y1));
    path.cubicTo(QPointF(x0 + 0.22 * w, y1), QPointF(x0, y0 + 0.95 * h), QPointF(x0, y0 + 0.62 * h));
    path.cubicTo(QPointF(x0, y0 + 0.30 * h), QPointF(x0 + 0.14 * w, y0), QPointF(mx, y0));
    path.closeSubpath();
    return path;
}

QList<Dot> speckles(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    QList<Dot> dots;
    for (int i = 0; i < 14; ++i) {
        const double t = 7.31 * i;
        // Keeps the dot's top-left corner between 15% and 85% of the width; for i = 0 the sine is
        // 0 and x is 0.5 w.
        const double x = half(std::sin(t)) * 0.7 * w + 0.15 * w;
        const double y = half(std::cos(1.3 * t)) * 0.7 * h + 0.15 * h;
        const double d = half(std::sin(2 * t)) * 3 + 2;
        dots.append(Dot{QPointF(x, y), d, 0.35});
    }
    return dots;
}

// Points are fractions of the size. The first line is the main crack; the two short ones start at
// its second and third points, so moving either of those means moving the branch too.
QList<QList<QPointF>> crack(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    const auto p = [w, h](double x, double y) { return QPointF(x * w, y * h); };
    return {
        {p(0.52, 0.18), p(0.44, 0.34), p(0.58, 0.46), p(0.47, 0.62)},
        {p(0.44, 0.34), p(0.28, 0.40)},
        {p(0.58, 0.46), p(0.74, 0.50)},
    };
}

// Each mote climbs at 6 to 16 units per second and wraps around.
QList<Dot> motes(double T, const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    QList<Dot> dots;
    for (int i = 0; i < 42; ++i) {
        const double t = 12.9898 * i;
        const double x = half(std::sin(t)) * w;
        const double speed = half(std::cos(1.7 * t)) * 10 + 6;
        // The cycle is 40 longer than the height, so a mote jumps from 20 above the top edge to 20
        // below the bottom one, out of sight with its diameter of at most 3.4.
        double rise = std::fmod(speed * T + 37 * t, h + 40);
        // `fmod` keeps the sign of its dividend, so a negative T would otherwise put the mote
        // below its starting point.
        if (rise < 0)
            rise += h + 40;
        const double y = h - rise + 20;
        const double d = half(std::sin(3.1 * t)) * 2.2 + 1.2;
        const double opacity = half(std::sin(t + 0.8 * T)) * 0.25 + 0.1;
        dots.append(Dot{QPointF(x, y), d, opacity});
    }
    return dots;
}

// `e` is the seconds since the burst; outside 0 up to `confettiSeconds` the list is empty.
QList<ConfettiPiece> confetti(double e, const QSizeF& size)
{
    QList<ConfettiPiece> pieces;
    if (e >= confettiSeconds || e < 0)
        return pieces;
    const double w = size.width(), h = size.height();
    const double fall = 520 * e * e;
    // Fades linearly, giving 0.5 at e = 1.2; the floor keeps later times from yielding a negative
    // opacity.
    const double a = std::max(1 - e / 2.4, 0.0);
    for (int c = 0; c < 110; ++c) {
        // Successive multiples of the golden ratio's fraction spread the directions evenly around
        // the circle without a visible pattern.
        const double d = 0.6180339887 * c;
        const double phi = (d - std::floor(d)) * 2 * std::numbers::pi;
        const double speed = half(std::sin(9 * d)) * 380 + 260;
        // For c = 0 the angle is 0 and the speed 450, so after one second the piece is 247.5 right
        // of the middle.
        const double x = 0.5 * w + std::cos(phi) * speed * e * 0.55;
        const double y = 0.28 * h + std::sin(phi) * speed * e * 0.35 + fall;
        const double s = half(std::cos(5 * d)) * 6 + 6;
        pieces.append(ConfettiPiece{QPointF(x, y), s, s / 2, 10 * d + 6 * e, c % 3, a});
    }
    return pieces;
}

// A `max` of zero or less counts as 1, which avoids dividing by zero. With 30 of 120 and a width
// of 200 the result is 50.
double levelFill(int xp, int max, double width)
{
    return width * double(xp) / double(std::max(max, 1));
}

// Seconds since the start of 2001 in UTC, negative before it. Subtracting as integers first keeps
// the milliseconds exact.
double referenceSeconds(qint64 unixMs)
{
    static const qint64 reference =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return double(unixMs - reference) / 1000.0;
}

} // namespace HatchStage

// ---- the egg ------------------------------------------------------------------

HatchEggPainter::HatchEggPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void HatchEggPainter::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    emit changed();
    update();
}

void HatchEggPainter::setPhase(const QString& phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit changed();
    update();
}

void HatchEggPainter::paint(QPainter* painter)
{
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath egg = HatchStage::eggPath(r);

    QLinearGradient shell(r.topLeft(), r.bottomRight());
    shell.setColorAt(0, QColor::fromRgbF(0.98f, 0.95f, 0.90f));
    shell.setColorAt(0.5, QColor::fromRgbF(0.85f, 0.78f, 0.70f));
    shell.setColorAt(1, QColor::fromRgbF(0.55f, 0.45f, 0.38f));
    painter->fillPath(egg, shell);

    // The glow is strong up to the crack and dims from the burst on, while the crack lines below
    // stay for both `crack` and `burst`.
    const bool glowing = m_phase == QLatin1String("compress") || m_phase == QLatin1String("crack");
    QColor inner = m_tint;
    inner.setAlphaF(glowing ? 0.55f : 0.15f);
    QColor clear = m_tint;
    // The same colour at zero alpha, so just the opacity changes towards the rim.
    clear.setAlphaF(0);
    // Radius 10 to 120 from the centre.
    QRadialGradient glow(r.center(), 120);
    glow.setColorAt(0, inner);
    glow.setColorAt(10.0 / 120.0, inner);
    glow.setColorAt(1, clear);
    painter->fillPath(egg, glow);

    painter->save();
    // Speckles are placed within the bounding rectangle, so the clip holds them to the shell; the
    // restore lifts it again before the crack is drawn.
    painter->setClipPath(egg);
    QColor speck = m_tint;
    speck.setAlphaF(0.35f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(speck);
    for (const HatchStage::Dot& dot : HatchStage::speckles(r.size()))
        painter->drawEllipse(QRectF(dot.topLeft, QSizeF(dot.d, dot.d)));
    painter->restore();

    if (m_phase == QLatin1String("crack") || m_phase == QLatin1String("burst")) {
        // The crack lights the shell: added onto what is below.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Plus);
        QPainterPath path;
        for (const QList<QPointF>& piece : HatchStage::crack(r.size())) {
            // Starts a new subpath, so a branch is not joined to the end of the previous line.
            path.moveTo(piece.first());
            for (qsizetype i = 1; i < piece.size(); ++i)
                path.lineTo(piece.at(i));
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Qt::white, 2.2));
        painter->drawPath(path);
        // The wide tinted line can follow the white one because adding colour never darkens: the
        // core stays white and the tint shows as a halo around it.
        QColor line = m_tint;
        line.setAlphaF(0.8f);
        painter->setPen(QPen(line, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(path);
        painter->restore();
    }
}

// ---- the night motes ------------------------------------------------------------

NightMotesPainter::NightMotesPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void NightMotesPainter::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    emit changed();
    update();
}

void NightMotesPainter::setSeconds(double seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    emit changed();
    update();
}

void NightMotesPainter::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const HatchStage::Dot& dot : HatchStage::motes(m_seconds, QSizeF(width(), height()))) {
        QColor c = m_accent;
        c.setAlphaF(float(dot.opacity));
        painter->setBrush(c);
        painter->drawEllipse(QRectF(dot.topLeft, QSizeF(dot.d, dot.d)));
    }
}

// ---- the confetti --------------------------------------------------------------

ConfettiPainter::ConfettiPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ConfettiPainter::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    emit changed();
    update();
}

void ConfettiPainter::setSecondary(const QColor& secondary)
{
    if (secondary == m_secondary)
        return;
    m_secondary = secondary;
    emit changed();
    update();
}

void ConfettiPainter::setElapsed(double elapsed)
{
    if (elapsed == m_elapsed)
        return;
    // Compared before and after the change so that the step which ends the burst still repaints
    // once and clears the last pieces; further changes while idle cost no repaint.
    const bool was = drawing();
    m_elapsed = elapsed;
    emit changed();
    if (was || drawing())
        update();
}

void ConfettiPainter::paint(QPainter* painter)
{
    const QList<HatchStage::ConfettiPiece> pieces = HatchStage::confetti(m_elapsed, QSizeF(width(), height()));
    if (pieces.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const HatchStage::ConfettiPiece& piece : pieces) {
        QColor c = piece.colour == 0 ? QColor(Qt::white) : (piece.colour == 1 ? m_tint : m_secondary);
        // Multiplies rather than replaces, so a translucent tint stays so: alpha 0.5 at opacity
        // 0.5 gives 0.25.
        c.setAlphaF(c.alphaF() * float(piece.opacity));
        painter->save();
        // Moving the origin to the piece's centre before rotating makes it spin in place; the save
        // and restore keep these transforms from piling up across pieces.
        painter->translate(piece.centre);
        // The angle is in radians, while `rotate` takes degrees.
        painter->rotate(piece.angle * 180.0 / std::numbers::pi);
        painter->setBrush(c);
        painter->drawRoundedRect(QRectF(-piece.width / 2, -piece.height / 2, piece.width, piece.height), 1, 1);
        painter->restore();
    }
}

} // namespace ovik
