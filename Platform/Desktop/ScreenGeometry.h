#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// Screen rectangles between the two ways of measuring them: from the
// bottom-left corner of the screen with y growing upwards (how placement
// rules and stored origins of some desktops are written) and from the
// top-left corner with y growing downwards (Qt's). Converting is its own
// inverse, so one pair of functions serves both directions.
namespace ovik::ScreenGeometry {

// `rect` measured from the other corner of a screen whose full height is
// `screenHeight` (the height of the whole desktop for rectangles that may
// lie on any screen).
QRectF flipped(const QRectF& rect, qreal screenHeight);
// The top-left (Qt) origin of a panel of `height` whose origin measured from
// the bottom-left is `origin`, and back.
QPointF flippedOrigin(const QPointF& origin, qreal height, qreal screenHeight);

// A point as the text "{x, y}" (shortest decimal forms), and back. Reading
// is lenient like the desktop's own point strings: the first two numbers
// found are x and y, a missing one is 0, so a damaged text reads as (0, 0).
QString pointToString(const QPointF& point);
QPointF pointFromString(const QString& text);

} // namespace ovik::ScreenGeometry
