/*
 * Turns a screen's available area and a window frame's margins into client-area rectangles,
 * keeping no state between calls. minimumFor and defaultFor give sizes; fit combines them with a
 * top limit and an optional wanted rectangle, while keepInside and centredIn apply no minimum.
 * MainWindowPlacement calls these again once a frame is reported. Rectangles come in and go out
 * without the frame, but positions are worked out for its outer corner, so the left and top
 * margins are added back last.
 */
#include "App/Look/MainWindowSize.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

// An unknown screen (no size yet) is taken as a common laptop's.
QSize usable(const QRect& available)
{
    return available.isEmpty() ? QSize(1366, 768) : available.size();
}

} // namespace

QSize MainWindowSize::minimumFor(const QRect& available)
{
    const QSize area = usable(available);
    const int width = sidebarWidth + contentMinimumWidth + railWidth + dividers;
    // The columns add up to 240 + 600 + 300 + 2 = 1142, so the minimum is 1142 x 640 until the
    // area is smaller. Capping it at the area also keeps the bounds of the clamp in defaultFor in
    // order.
    return QSize(std::min(width, area.width()), std::min(minimumHeight, area.height()));
}

QSize MainWindowSize::defaultFor(const QRect& available)
{
    const QSize area = usable(available);
    const int preferredWidth = sidebarWidth + contentPreferredWidth + railWidth + dividers;
    // On 1920 x 1080 this gives max(1302, 1344) = 1344 by max(820, 756) = 820. On 1366 x 768 it
    // gives 1302 by 820, and the clamp below cuts the height to 768.
    const int width = std::max(preferredWidth, int(std::lround(area.width() * largeScreenShare)));
    const int height = std::max(preferredHeight, int(std::lround(area.height() * largeScreenShare)));
    const QSize minimum = minimumFor(available);
    return QSize(std::clamp(width, minimum.width(), area.width()), std::clamp(height, minimum.height(), area.height()));
}

MainWindowSize::Fit MainWindowSize::fit(const QRect& available, const QMargins& frame, int topLimit,
                                        const std::optional<QRect>& wanted)
{
    QRect area = available.isEmpty() ? QRect(QPoint(0, 0), usable(available)) : available;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize fullMinimum = minimumFor(available);
    // Below the notch's bars where that leaves the minimum height.
    if (topLimit > area.top() && area.bottom() + 1 - topLimit - frameHeight >= fullMinimum.height())
        area.setTop(topLimit);
    const QSize room(std::max(1, area.width() - frameWidth), std::max(1, area.height() - frameHeight));
    const QSize minimum = fullMinimum.boundedTo(room);
    // A wanted 800 x 500 grows to 1142 x 640 where there is room for it. The minimum was already
    // cut to the room, so the two bounds cannot conflict.
    const QSize size = (wanted ? wanted->size() : defaultFor(available)).expandedTo(minimum).boundedTo(room);

    // The frame's outer top-left corner, kept inside the area.
    QPoint outer;
    if (wanted)
        outer = wanted->topLeft() - QPoint(frame.left(), frame.top());
    else
        outer = QPoint(area.left() + (area.width() - size.width() - frameWidth) / 2,
                       area.top() + (area.height() - size.height() - frameHeight) / 2);
    // QRect's right() is left + width - 1, hence the + 1. In an area 1920 wide starting at 0, a
    // 1344 wide client with 4 of frame can start no further right than 572.
    outer.setX(std::clamp(outer.x(), area.left(), area.right() + 1 - size.width() - frameWidth));
    outer.setY(std::clamp(outer.y(), area.top(), area.bottom() + 1 - size.height() - frameHeight));
    return Fit{QRect(outer + QPoint(frame.left(), frame.top()), size), minimum};
}

QRect MainWindowSize::keepInside(const QRect& available, const QMargins& frame, const QRect& client)
{
    if (available.isEmpty())
        return client;
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = client.size().boundedTo(room);
    // With an area starting at y = 0 and a 30 high title bar, a client at y = 10 has its outer top
    // at -20; that is clamped to 0 and the client ends up at y = 30.
    QPoint outer = client.topLeft() - QPoint(frame.left(), frame.top());
    outer.setX(std::clamp(outer.x(), available.left(),
                          available.right() + 1 - size.width() - frame.left() - frame.right()));
    outer.setY(std::clamp(outer.y(), available.top(),
                          available.bottom() + 1 - size.height() - frame.top() - frame.bottom()));
    return QRect(outer + QPoint(frame.left(), frame.top()), size);
}

QRect MainWindowSize::centredIn(const QRect& available, const QMargins& frame, const QRect& client)
{
    if (available.isEmpty())
        return client;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(std::max(1, available.width() - frameWidth), std::max(1, available.height() - frameHeight));
    const QSize size = client.size().boundedTo(room);
    // The client's own position plays no part, only its size, so a window moved by hand goes back
    // to the middle when this is applied.
    const QPoint outer(available.left() + (available.width() - size.width() - frameWidth) / 2,
                       available.top() + (available.height() - size.height() - frameHeight) / 2);
    return QRect(outer + QPoint(frame.left(), frame.top()), size);
}

QRect MainWindowSize::primaryAvailable() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace ovik
