#pragma once

#include <QRegion>

class QPainterPath;
class QRectF;

// What a shaped window (the notch panel, the floating orb) shows when no
// compositing manager blends its transparent pixels: the X server then
// paints them black, so such a window is cut to what it draws.
namespace ovik::WindowShape {

// The pixels inside `path` (filled with the winding rule), as bands of
// rectangles for an X shape.
QRegion regionOf(const QPainterPath& path);
// A rectangle with every corner rounded by `radius` (at most half its
// shorter side).
QRegion roundedRect(const QRectF& rect, double radius);

// Whether the windows' transparent pixels are blended with what lies
// below: a compositing manager runs on the X screen, or the platform is not X11
// (a Wayland compositor always blends). Read anew at each call.
bool blended();

} // namespace ovik::WindowShape
