/*
 * Works out where the orb's panel, its menu and its tooltips go, as plain arithmetic on rectangles
 * with no state kept. The tour, menu and tooltip functions first pick a preferred spot and then
 * clamp it to the frame, and of two opposing clamps the one applied last wins when the panel
 * doesn't fit.
 */
#include "App/Home/OrbGeometry.h"

#include "Platform/Desktop/ScreenGeometry.h"

#include <algorithm>

namespace ovik::OrbGeometry {

QPointF defaultOrigin(const std::optional<QRectF>& visibleFrame)
{
    if (!visibleFrame)
        return QPointF(0, 0);
    // In a frame of 1920 by 1040 at (0, 0) this gives (1684, 894): 1920 - 220 - 16 and 1040 - 130
    // - 16.
    return QPointF(visibleFrame->right() - idleSize.width() - 16, visibleFrame->bottom() - idleSize.height() - 16);
}

QPointF initialOrigin(const std::optional<QString>& saved, const std::optional<QRectF>& visibleFrame,
                      const QList<QRectF>& screens)
{
    if (saved) {
        const QPointF origin = ScreenGeometry::pointFromString(*saved);
        // Testing the centre keeps a panel that hangs partly off a screen, while one saved on a
        // screen since unplugged falls through to the default.
        const QPointF centre = origin + QPointF(idleSize.width() / 2, idleSize.height() / 2);
        for (const QRectF& screen : screens)
            if (screen.contains(centre))
                return origin;
    }
    return defaultOrigin(visibleFrame);
}

QPointF tourOrigin(const std::optional<QRectF>& row, const std::optional<QRectF>& visibleFrame, const QPointF& current)
{
    QPointF target = current;
    // A row ending at x = 200 with its middle at y = 300 gives (206, 195), as half the tour
    // panel's height is 105.
    if (row)
        target = QPointF(row->right() + 6, row->center().y() - tourSize.height() / 2);
    else if (visibleFrame)
        target = QPointF(visibleFrame->center().x() - tourSize.width() / 2,
                         visibleFrame->center().y() - tourSize.height());
    if (!visibleFrame)
        return target;
    const QRectF& f = *visibleFrame;
    double x = std::max(target.x(), f.left() + 8);
    x = std::min(x, f.right() - tourSize.width() - 8);
    double y = std::min(target.y(), f.bottom() - tourSize.height() - 8);
    y = std::max(y, f.top() + 8);
    return QPointF(x, y);
}

QPointF menuOrigin(const QPointF& at, const QSizeF& menu, const std::optional<QRectF>& visibleFrame)
{
    if (!visibleFrame)
        return at;
    const QRectF& f = *visibleFrame;
    double x = at.x();
    if (x + menu.width() > f.x() + f.width())
        x = at.x() - menu.width();
    double y = at.y();
    if (y + menu.height() > f.y() + f.height())
        y = at.y() - menu.height();
    // Turning the menu over can push it past the opposite edge, so both axes are clamped
    // afterwards.
    x = std::max(std::min(x, f.x() + f.width() - menu.width()), f.x());
    y = std::max(std::min(y, f.y() + f.height() - menu.height()), f.y());
    return QPointF(x, y);
}

QPointF tooltipOrigin(const QRectF& anchor, const QSizeF& tip, const std::optional<QRectF>& screen)
{
    constexpr qreal gap = 6;
    qreal x = anchor.center().x() - tip.width() / 2;
    qreal y = anchor.bottom() + gap;
    if (!screen)
        return QPointF(x, y);
    const QRectF& s = *screen;
    if (y + tip.height() > s.bottom())
        y = anchor.top() - gap - tip.height();
    x = std::max(s.left(), std::min(x, s.right() - tip.width()));
    y = std::max(s.top(), std::min(y, s.bottom() - tip.height()));
    return QPointF(x, y);
}

} // namespace ovik::OrbGeometry
