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
    return QSize(std::min(width, area.width()), std::min(minimumHeight, area.height()));
}

QSize MainWindowSize::defaultFor(const QRect& available)
{
    const QSize area = usable(available);
    const int preferredWidth = sidebarWidth + contentPreferredWidth + railWidth + dividers;
    const int width = std::max(preferredWidth, int(std::lround(area.width() * largeScreenShare)));
    const int height = std::max(preferredHeight, int(std::lround(area.height() * largeScreenShare)));
    const QSize minimum = minimumFor(available);
    return QSize(std::clamp(width, minimum.width(), area.width()), std::clamp(height, minimum.height(), area.height()));
}

QRect MainWindowSize::primaryAvailable() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace ovik
