/*
 * Plain arithmetic and text conversion without state; the screen height comes from the caller.
 */
#include "Platform/Desktop/ScreenGeometry.h"

#include <QRegularExpression>

#include <cmath>

namespace ovik::ScreenGeometry {

QRectF flipped(const QRectF& rect, qreal screenHeight)
{
    // On a screen 1000 high, y 100 with height 200 gives 1000 - 100 - 200 = 700, and 700 gives 100
    // again.
    return QRectF(rect.x(), screenHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flippedOrigin(const QPointF& origin, qreal height, qreal screenHeight)
{
    return QPointF(origin.x(), screenHeight - origin.y() - height);
}

QString pointToString(const QPointF& point)
{
    // 17 significant digits are enough to read a double back exactly.
    return QStringLiteral("{%1, %2}").arg(QString::number(point.x(), 'g', 17), QString::number(point.y(), 'g', 17));
}

QPointF pointFromString(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    qreal values[2] = {0, 0};
    int found = 0;
    for (QRegularExpressionMatchIterator it = number.globalMatch(text); it.hasNext() && found < 2;) {
        bool ok = false;
        const double value = it.next().captured().toDouble(&ok);
        // A number out of range, such as 1e999, still takes its place as 0, so the next one stays
        // y.
        values[found++] = ok && std::isfinite(value) ? value : 0;
    }
    return QPointF(values[0], values[1]);
}

} // namespace ovik::ScreenGeometry
