/*
 * Limits a window's visible area with a mask when its clear pixels are not blended, and lifts the
 * mask when they are.
 */
#include "App/Look/OvikWindowShape.h"

#include "Platform/Desktop/WindowShape.h"

#include <QRectF>
#include <QRegion>
#include <QWindow>

namespace ovik {

void OvikWindowShape::cutToRoundedRect(QWindow* window, qreal radius)
{
    // A missing window or an empty size leaves any earlier mask as it was.
    if (!window || window->width() <= 0 || window->height() <= 0)
        return;
    window->setMask(WindowShape::blended()
                        ? QRegion()
                        : WindowShape::roundedRect(QRectF(0, 0, window->width(), window->height()), radius));
}

} // namespace ovik
