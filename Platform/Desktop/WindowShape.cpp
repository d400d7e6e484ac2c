#include "Platform/Desktop/WindowShape.h"

#include "Platform/Desktop/X11WindowState.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>

namespace ovik::WindowShape {

QRegion regionOf(const QPainterPath& path)
{
    QRegion region;
    // One polygon per closed part of the path (a union of discs and
    // rectangles stays a union).
    for (const QPolygonF& polygon : path.toFillPolygons())
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

QRegion roundedRect(const QRectF& rect, double radius)
{
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return regionOf(path);
}

bool blended()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return X11WindowState::compositorRunning();
}

} // namespace ovik::WindowShape
