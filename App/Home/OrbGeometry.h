#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the floating orb's panel goes, in Qt's screen coordinates (top-left
// origin). The visible frame is the primary screen's available geometry.
namespace ovik::OrbGeometry {

inline constexpr QSizeF idleSize{220, 130};
inline constexpr QSizeF tourSize{620, 210};

// The bottom-right corner: 16 points in from the right and up from the
// bottom of the visible frame; (0, 0) without a screen. (The top-right
// corner lies over the home window's toolbar and the right rail's first
// to-do on a laptop's screen, where that window fills the width; the
// bottom of the rail is where it is emptiest.)
QPointF defaultOrigin(const std::optional<QRectF>& visibleFrame);

// The origin the orb opens at: the saved "{x, y}" text when the resting
// panel's centre lies on one of `screens`, else the default corner.
QPointF initialOrigin(const std::optional<QString>& saved, const std::optional<QRectF>& visibleFrame,
                      const QList<QRectF>& screens);

// The tour panel's origin: 6 points right of the row, its middle level with
// the row's; without a row centred horizontally with its lower edge on the
// screen's middle line (without a screen, `current`). Then kept 8 points
// inside the visible frame; on a screen too small the right and top limits
// win.
QPointF tourOrigin(const std::optional<QRectF>& row, const std::optional<QRectF>& visibleFrame,
                   const QPointF& current);

// The context menu's origin for a press at `at` (screen coordinates): its
// top-left corner at the press, opening to the left of it where the right
// edge of the visible frame is too near and above it where the bottom is;
// always inside the frame (on a frame too small, its top-left corner wins).
QPointF menuOrigin(const QPointF& at, const QSizeF& menu, const std::optional<QRectF>& visibleFrame);

// Where a tooltip of the orb's control `anchor` (on the screen) opens: centred
// under it, 6 points down; above it when the screen's bottom is too near;
// kept inside the screen.
QPointF tooltipOrigin(const QRectF& anchor, const QSizeF& tip, const std::optional<QRectF>& screen);

} // namespace ovik::OrbGeometry
