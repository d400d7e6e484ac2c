/*
 * Paints one piece of a face, picked by m_shape, into a textured item. The setters emit changed,
 * which the constructor ties to relayout() and update(), so a new value both resizes the item and
 * repaints it. pieceSize() gives the piece without its glow and margin() the room around it;
 * relayout() adds the two, and paint() centres the piece in the bounds the item has. Glows are
 * drawn into an image at device resolution, softened by blur() and laid down before the piece's
 * own fill. A new shape with proportions of its own needs a branch in both pieceSize() and
 * paint().
 */
#include "App/Companion/FaceLayer.h"

#include "App/Companion/FaceModel.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovik {

namespace {

// Glows are given as radii; a radius covers about two standard deviations.
double sigmaFor(double radius)
{
    return radius / 2.0;
}

// Points are fractions of the rectangle, mirrored about x = 0.5, so the shield stretches with r
// and stays symmetric.
QPainterPath shieldPath(const QRectF& r)
{
    const auto at = [&r](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    QPainterPath path;
    path.moveTo(at(0.5, 0.0));
    path.cubicTo(at(0.64, 0.09), at(0.82, 0.12), at(1.0, 0.12));
    path.lineTo(at(1.0, 0.46));
    path.cubicTo(at(1.0, 0.76), at(0.76, 0.93), at(0.5, 1.0));
    path.cubicTo(at(0.24, 0.93), at(0.0, 0.76), at(0.0, 0.46));
    path.lineTo(at(0.0, 0.12));
    path.cubicTo(at(0.18, 0.12), at(0.36, 0.09), at(0.5, 0.0));
    path.closeSubpath();
    return path;
}

// Four tips at the middles of the sides, joined by curves whose control points lie at 0.16 of the
// half-size from the centre. A smaller k pulls the sides further in and makes the tips sharper.
QPainterPath sparklePath(const QRectF& r)
{
    const QPointF c = r.center();
    const double rx = r.width() / 2.0;
    const double ry = r.height() / 2.0;
    const double k = 0.16;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - ry);
    path.quadTo(QPointF(c.x() + k * rx, c.y() - k * ry), QPointF(c.x() + rx, c.y()));
    path.quadTo(QPointF(c.x() + k * rx, c.y() + k * ry), QPointF(c.x(), c.y() + ry));
    path.quadTo(QPointF(c.x() - k * rx, c.y() + k * ry), QPointF(c.x() - rx, c.y()));
    path.quadTo(QPointF(c.x() - k * rx, c.y() - k * ry), QPointF(c.x(), c.y() - ry));
    path.closeSubpath();
    return path;
}

// One box blur along rows or columns, with transparent outside.
void boxPass(std::vector<float>& data, int w, int h, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int length = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    // Running sums make each output pixel one subtraction, so the cost does not grow with the
    // radius.
    std::vector<double> prefix(size_t(length) + 1);
    // The divisor stays the full window even where the window is cut at an edge, which is what
    // makes the outside count as transparent. With radius 2, the first pixel sums three values and
    // still divides by 5.
    const double scale = 1.0 / double(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto index = [&](int i) {
            return horizontal ? (size_t(l) * size_t(w) + size_t(i)) * 4 : (size_t(i) * size_t(w) + size_t(l)) * 4;
        };
        for (size_t c = 0; c < 4; ++c) {
            prefix[0] = 0;
            // The whole line is summed before any of it is overwritten, so the pass can work in
            // place.
            for (int i = 0; i < length; ++i)
                prefix[size_t(i) + 1] = prefix[size_t(i)] + data[index(i) + c];
            for (int i = 0; i < length; ++i) {
                const int hi = std::min(i + radius + 1, length);
                const int lo = std::max(i - radius, 0);
                data[index(i) + c] = float((prefix[size_t(hi)] - prefix[size_t(lo)]) * scale);
            }
        }
    }
}

} // namespace

FaceLayer::FaceLayer(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setMipmap(false);
    // One signal serves all the properties, so a change to a colour also recomputes the size;
    // setting several properties emits it several times, while update() only schedules a repaint.
    connect(this, &FaceLayer::changed, this, [this] {
        relayout();
        update();
    });
}

// The early return on an equal value keeps a binding that delivers the same value again from
// causing a new layout and paint.
#define OVIK_FACE_SETTER(Name, member, Type)  \
    void FaceLayer::Name(Type value)          \
    {                                         \
        if (member == value)                  \
            return;                           \
        member = value;                       \
        emit changed();                       \
    }

OVIK_FACE_SETTER(setShape, m_shape, const QString&)
OVIK_FACE_SETTER(setUnit, m_unit, qreal)
OVIK_FACE_SETTER(setPieceWidth, m_pieceWidth, qreal)
OVIK_FACE_SETTER(setPieceHeight, m_pieceHeight, qreal)
OVIK_FACE_SETTER(setColor, m_color, const QColor&)
OVIK_FACE_SETTER(setColor2, m_color2, const QColor&)
OVIK_FACE_SETTER(setColor3, m_color3, const QColor&)
OVIK_FACE_SETTER(setShadowColor, m_shadowColor, const QColor&)
OVIK_FACE_SETTER(setGlow, m_glow, qreal)
OVIK_FACE_SETTER(setEyeStyle, m_eyeStyle, int)

#undef OVIK_FACE_SETTER

QSizeF FaceLayer::pieceSize() const
{
    const double u = m_unit;
    if (m_shape == QLatin1String("halo"))
        return {78 * u, 78 * u};
    if (m_shape == QLatin1String("body"))
        return {68 * u, 68 * u};
    if (m_shape == QLatin1String("core"))
        return {96 * u, 96 * u};
    if (m_shape == QLatin1String("eyes")) {
        // Two eye frames and the 8u gap between them; paint() places the eyes at the outer ends
        // and relies on this width for the gap.
        const QSizeF eye = Face::eyeLook(m_eyeStyle, 18 * u, u).frame;
        return {2 * eye.width() + 8 * u, eye.height()};
    }
    if (m_shape == QLatin1String("horn"))
        return {14 * u, 18 * u};
    if (m_shape == QLatin1String("eye"))
        return Face::eyeLook(m_eyeStyle, 18 * u, u).frame;
    // Both sides come from m_pieceWidth; m_pieceHeight has no effect on this shape.
    if (m_shape == QLatin1String("shield"))
        return {0.78 * m_pieceWidth, 0.9 * m_pieceWidth};
    if (m_shape == QLatin1String("sparkle") || m_shape == QLatin1String("dot"))
        return {m_pieceWidth, m_pieceWidth};
    // The width is the 60u capsule plus half of the 3u stroke on either side.
    if (m_shape == QLatin1String("headband"))
        return {63 * u, 26 * u};
    if (m_shape == QLatin1String("tvScreen"))
        return {28 * u, 19 * u};
    // Serves the ellipse and also names that are not known, which take up room but paint nothing.
    return {m_pieceWidth, m_pieceHeight};
}

double FaceLayer::margin() const
{
    // Eyes have no glow, but a stroked one reaches beyond its frame by half the line width, so the
    // line width sets the margin here.
    if (m_shape == QLatin1String("eye") || m_shape == QLatin1String("eyes"))
        return Face::eyeLook(m_eyeStyle, 18 * m_unit, m_unit).lineWidth + 1;
    // Three standard deviations hold nearly all of the blur. A glow of 10 gives a sigma of 5 and a
    // margin of 16 on each side; less would cut the glow off visibly.
    return std::ceil(3.0 * sigmaFor(m_glow)) + 1;
}

void FaceLayer::relayout()
{
    const QSizeF piece = pieceSize();
    const double m = margin();
    setImplicitSize(std::max(0.0, piece.width() + 2 * m), std::max(0.0, piece.height() + 2 * m));
}

void FaceLayer::blur(QImage& image, double sigma)
{
    if (sigma <= 0.01 || image.isNull())
        return;
    // Premultiplied colours are already weighted by alpha, so averaging them does not let
    // transparent pixels darken the edges. The format also makes the QRgb access to the rows below
    // valid.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<float> data(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            data[i] = float(qAlpha(row[x]));
            data[i + 1] = float(qRed(row[x]));
            data[i + 2] = float(qGreen(row[x]));
            data[i + 3] = float(qBlue(row[x]));
        }
    }
    // Three box passes of this half-width approximate the Gaussian.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // Three passes of half-width r have a variance of r(r + 1), and the radius above solves that
    // for sigma squared. A sigma of 5 gives 4.52, rounded to 5, for an effective sigma of about
    // 5.5.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, w, h, radius, true);
        boxPass(data, w, h, radius, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            const auto clamp = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = clamp(data[i]);
            // A premultiplied colour may not exceed its alpha, so each channel is capped in case
            // rounding has pushed it over.
            row[x] = qRgba(std::min(clamp(data[i + 1]), a), std::min(clamp(data[i + 2]), a),
                           std::min(clamp(data[i + 3]), a), a);
        }
    }
}

void FaceLayer::paint(QPainter* painter)
{
    const QSizeF piece = pieceSize();
    if (piece.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = boundingRect();
    // The piece keeps its computed size around the item's centre even when the item is given a
    // size other than its implicit one.
    const QRectF r(bounds.center().x() - piece.width() / 2, bounds.center().y() - piece.height() / 2,
                   piece.width(), piece.height());
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const double u = m_unit;

    // A silhouette in one colour, blurred, under the piece.
    const auto glowOf = [&](const QPainterPath& silhouette, const QColor& colour, double radius) {
        if (colour.alpha() == 0 || radius <= 0)
            return;
        // Sized in device pixels, so the glow is not scaled up on a dense screen; the scale below
        // lets the silhouette stay in item coordinates.
        QImage image(QSize(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // This painter has to end before blur() reads and replaces the image, hence the block
            // around it.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(dpr, dpr);
            p.fillPath(silhouette, colour);
        }
        // The blur works in pixels: a glow of 10 points at a ratio of 2 is a sigma of 10 pixels.
        blur(image, sigmaFor(radius) * dpr);
        painter->drawImage(bounds, image);
    };

    // The halo is nothing but its blur, in m_color rather than m_shadowColor, so with a glow of 0
    // it paints nothing.
    if (m_shape == QLatin1String("halo")) {
        QPainterPath disc;
        disc.addEllipse(r);
        glowOf(disc, m_color, m_glow);
        return;
    }
    if (m_shape == QLatin1String("body")) {
        QPainterPath disc;
        disc.addEllipse(r);
        glowOf(disc, m_shadowColor, m_glow);
        // The light sits up and to the left of the middle. The farthest point of the rim is about
        // 50.6u from it, inside the 54u radius, so the rim comes close to m_color3 without quite
        // reaching it.
        QRadialGradient gradient(QPointF(r.left() + 0.36 * r.width(), r.top() + 0.30 * r.height()), 54 * u);
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(0.55, m_color2);
        gradient.setColorAt(1, m_color3);
        painter->fillPath(disc, gradient);
        return;
    }
    if (m_shape == QLatin1String("ellipse")) {
        QPainterPath e;
        e.addEllipse(r);
        painter->fillPath(e, m_color);
        return;
    }
    if (m_shape == QLatin1String("dot")) {
        QPainterPath e;
        e.addEllipse(r);
        glowOf(e, m_shadowColor, m_glow);
        painter->fillPath(e, m_color);
        return;
    }
    if (m_shape == QLatin1String("horn")) {
        painter->fillPath(Face::hornShape(r), m_color);
        return;
    }
    // One eye of the style in a frame.
    const auto paintEye = [&](const QRectF& frame) {
        const Face::EyeLook look = Face::eyeLook(m_eyeStyle, 18 * u, u);
        QPainterPath path = look.stroked ? Face::happyArcEye(frame) : Face::domeEye(frame);
        if (look.flipped) {
            // The calls apply to a point in reverse order: the frame's centre moves to the origin,
            // y is mirrored, and the centre moves back, so the eye turns over within its frame.
            QTransform flip;
            flip.translate(frame.center().x(), frame.center().y());
            flip.scale(1, -1);
            flip.translate(-frame.center().x(), -frame.center().y());
            path = flip.map(path);
        }
        QBrush brush;
        if (look.lavender) {
            brush = QBrush(m_color3);
        } else {
            // The gradient runs over the frame, not the path, so a flipped eye still has m_color
            // at the top.
            QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
            gradient.setColorAt(0, m_color);
            gradient.setColorAt(1, m_color2);
            brush = QBrush(gradient);
        }
        if (look.stroked) {
            QPen pen(brush, look.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter->strokePath(path, pen);
        } else {
            painter->fillPath(path, brush);
        }
    };
    if (m_shape == QLatin1String("eye")) {
        paintEye(r);
        return;
    }
    if (m_shape == QLatin1String("eyes")) {
        // Two identical eyes side by side, 8u apart.
        const QSizeF eye = Face::eyeLook(m_eyeStyle, 18 * u, u).frame;
        paintEye(QRectF(r.topLeft(), eye));
        paintEye(QRectF(QPointF(r.right() - eye.width(), r.top()), eye));
        return;
    }
    if (m_shape == QLatin1String("core")) {
        // The parts of the body that move together, around the face's
        // centre: the horn behind, the body with its gradient and glow, the
        // highlight.
        const QPointF c = r.center();
        // The horn's frame is centred 21u right of and 39u above the centre, so its top at 48u
        // just meets the edge of the 96u piece. It is painted first so that the body covers its
        // base.
        painter->fillPath(Face::hornShape(QRectF(c.x() + 21 * u - 7 * u, c.y() - 39 * u - 9 * u, 14 * u, 18 * u)), m_color3);
        QPainterPath disc;
        disc.addEllipse(c, 34 * u, 34 * u);
        // The silhouette is the disc alone: the horn casts no glow, and the body's glow falls over
        // it.
        glowOf(disc, m_shadowColor, m_glow);
        const QRectF body(c.x() - 34 * u, c.y() - 34 * u, 68 * u, 68 * u);
        QRadialGradient gradient(QPointF(body.left() + 0.36 * body.width(), body.top() + 0.30 * body.height()), 54 * u);
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(0.55, m_color2);
        gradient.setColorAt(1, m_color3);
        painter->fillPath(disc, gradient);
        QPainterPath highlight;
        highlight.addEllipse(QPointF(c.x() - 12 * u, c.y() - 16 * u), 12 * u, 8 * u);
        painter->fillPath(highlight, QColor::fromRgbF(1, 1, 1, 0.28f));
        return;
    }
    if (m_shape == QLatin1String("shield")) {
        const QPainterPath path = shieldPath(r);
        glowOf(path, m_shadowColor, m_glow);
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, m_color2);
        painter->fillPath(path, gradient);
        return;
    }
    if (m_shape == QLatin1String("sparkle")) {
        painter->fillPath(sparklePath(r), m_color);
        return;
    }
    if (m_shape == QLatin1String("headband")) {
        // The upper arc of a 60u × 40u capsule whose centre lies 14u above
        // the face's centre; this piece spans 36u … 10u above it.
        const QPointF faceCentre(r.center().x(), r.top() + 36 * u);
        const QRectF capsule(faceCentre.x() - 30 * u, faceCentre.y() - 14 * u - 20 * u, 60 * u, 40 * u);
        const QRectF visible(r.left(), faceCentre.y() - 33 * u, r.width(), 22 * u);
        painter->save();
        painter->setClipRect(visible);
        QPen pen(m_color, 3 * u);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(capsule, 20 * u, 20 * u);
        painter->restore();
        return;
    }
    if (m_shape == QLatin1String("tvScreen")) {
        QPainterPath screen;
        screen.addRoundedRect(r, 3 * u, 3 * u);
        glowOf(screen, m_shadowColor, m_glow);
        painter->fillPath(screen, m_color);
        const double line = 2 * u;
        QPainterPath border;
        // Insetting by half the line keeps the 2u stroke within the screen's outline, and the
        // corner radius shrinks from 3u to 2u so that the corners stay concentric.
        border.addRoundedRect(r.adjusted(line / 2, line / 2, -line / 2, -line / 2), 3 * u - line / 2, 3 * u - line / 2);
        painter->strokePath(border, QPen(QColor::fromRgbF(0, 0, 0, 0.7f), line));
        return;
    }
}

} // namespace ovik
