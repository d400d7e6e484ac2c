/*
 * Decides which surface the notch shows and computes, in panel coordinates, how large it is and
 * where it reacts to the pointer. surfaceFor folds the agent's mode and the recorder phase into
 * one surface, and the static geometry functions work from that surface and the notch size.
 * Pointer events run the other way: handleHover and pointerLeft act on the agent, whose
 * modeChanged comes back as surfaceChanged while the phase is idle.
 */
#include "App/Notch/NotchViewState.h"

#include "Core/UserDefaults.h"
#include "Platform/Desktop/WindowShape.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ovik {

QSizeF NotchGeometry::panelSize() const
{
    // The width leaves room for the widest area, dashboardArea at notchWidth + 780: a notch of 200
    // gives a panel of 1000, one of 100 the minimum of 960.
    return QSizeF(std::max(960.0, notchWidth + 800), 680);
}

NotchViewState::NotchViewState(NotchAgent& agent, NotchGeometry geometry, QObject* parent)
    : QObject(parent), m_agent(&agent), m_geometry(geometry)
{
    connect(&agent, &NotchAgent::modeChanged, this, [this] {
        // While a recording runs the mode does not show.
        if (m_phase == Phase::idle)
            emit surfaceChanged();
    });
    reloadStyle();
}

void NotchViewState::reloadStyle()
{
    const QString style = UserDefaults::standard().string(QStringLiteral("notchStyle")).value_or(QStringLiteral("cozy"));
    if (style == m_style)
        return;
    m_style = style;
    emit notchStyleChanged();
}

NotchViewState::Surface NotchViewState::surfaceFor(const NotchAgent::Mode& mode, Phase phase)
{
    // The recorder phase outranks the mode, so a notice set during a recording stays hidden until
    // the phase is idle, and shows then only if it is still the mode.
    if (phase == Phase::recording)
        return Surface::recording;
    if (phase == Phase::stopping)
        return Surface::stopping;
    using K = NotchAgent::Kind;
    switch (mode.kind) {
    case K::meetingPrompt: return Surface::meetingPrompt;
    case K::screenshotPrompt: return Surface::screenshotPrompt;
    case K::planReady: return Surface::planReady;
    case K::notice: return Surface::notice;
    case K::celebrate: return Surface::celebrate;
    case K::idle: return Surface::idle;
    case K::menu: return Surface::menu;
    case K::readingCapture: return Surface::readingCapture;
    case K::chat: return Surface::chat;
    case K::dropTarget: return Surface::dropTarget;
    case K::dashboard: return Surface::dashboard;
    }
    return Surface::idle;
}

bool NotchViewState::isCollapsed(Surface surface, const NotchGeometry& geometry)
{
    return geometry.hasNotch
        && (surface == Surface::idle || surface == Surface::recording || surface == Surface::stopping);
}

QSizeF NotchViewState::frameSize(Surface surface, const NotchGeometry& geometry)
{
    const double w = geometry.notchWidth;
    // Without a notch there is no height to clear: a notice under a notch 200 wide and 32 high is
    // 530 by 86, but only 54 high without one.
    const double h = geometry.hasNotch ? geometry.notchHeight : 0;
    if (geometry.hasNotch) {
        // The added widths are twice earWidth: 88 is 44 on each side of the notch, and 300 below
        // is 150 on each side. Change them together.
        if (surface == Surface::idle)
            return QSizeF(w + 88, geometry.notchHeight);
        if (surface == Surface::recording || surface == Surface::stopping)
            return QSizeF(w + 300, geometry.notchHeight);
    }
    switch (surface) {
    case Surface::meetingPrompt:
    case Surface::screenshotPrompt:
    case Surface::planReady: return QSizeF(w + 430, h + 60);
    case Surface::notice:
    case Surface::celebrate:
    case Surface::readingCapture: return QSizeF(w + 330, h + 54);
    case Surface::idle: return QSizeF(150, 30);
    case Surface::menu: return QSizeF(w + 250, h + 52);
    case Surface::recording:
    case Surface::stopping: return QSizeF(w + 290, h + 52);
    case Surface::chat: return QSizeF(640, 520);
    case Surface::dropTarget: return QSizeF(w + 220, h + 150);
    case Surface::dashboard: return QSizeF(w + 740, 500);
    }
    return QSizeF(150, 30);
}

int NotchViewState::barClearance(const NotchGeometry& geometry)
{
    // Chat, drop target and dashboard are left out. For a notch 32 high the prompts set the
    // result, 32 + 60 = 92.
    double lowest = 0;
    for (const Surface surface : {Surface::meetingPrompt, Surface::screenshotPrompt, Surface::planReady,
                                  Surface::notice, Surface::celebrate, Surface::idle, Surface::menu,
                                  Surface::recording, Surface::stopping, Surface::readingCapture})
        lowest = std::max(lowest, frameSize(surface, geometry).height());
    // The collapsed notch's hot area reaches a little lower than its bar.
    lowest = std::max(lowest, collapsedHotArea(geometry, geometry.panelSize().width()).bottom());
    return int(std::ceil(lowest));
}

namespace {

QRectF hanging(double width, double height, double panelWidth)
{
    return QRectF(panelWidth / 2 - width / 2, 0, width, height);
}

} // namespace

QRectF NotchViewState::collapsedHotArea(const NotchGeometry& g, double panelWidth)
{
    // Slightly larger than the resting bar: with a notch by 4 on each side and 2 below, without
    // one by 20 on each side and 10 below.
    return g.hasNotch ? hanging(g.notchWidth + 96, g.notchHeight + 2, panelWidth) : hanging(190, 40, panelWidth);
}

QRectF NotchViewState::dashboardArea(const NotchGeometry& g, double panelWidth)
{
    // Reaches 20 past the dashboard frame on each side and also below it, so a pointer just over
    // the edge does not start the collapse.
    return hanging(g.notchWidth + 780, g.notchHeight + 545, panelWidth);
}

QRegion NotchViewState::dragCatchArea(const NotchGeometry& g, double panelWidth)
{
    // With a notch this is a T shape, a wide band at the top edge and a narrower, deeper part
    // under it. For a notch 200 by 32 these are 396 by 34 and 300 by 76.
    const QRectF hot = collapsedHotArea(g, panelWidth).adjusted(-50, 0, 50, 0);
    QRegion region(hot.toAlignedRect());
    region += hanging(g.notchWidth + 100, g.notchHeight + 44, panelWidth).toAlignedRect();
    return region;
}

QRectF NotchViewState::dropArea(const NotchGeometry& g, double panelWidth)
{
    return hanging(g.notchWidth + 260, g.notchHeight + 190, panelWidth);
}

QRegion NotchViewState::inputRegion(Surface surface, const NotchGeometry& g, double panelWidth)
{
    const QSizeF frame = frameSize(surface, g);
    QRegion region(hanging(frame.width(), frame.height(), panelWidth).toAlignedRect());
    // The frame alone would miss the margins that the hover and drag tests allow for, so these
    // surfaces get those areas added; the rest keep the bare frame.
    switch (surface) {
    case Surface::idle:
    case Surface::menu:
        region += collapsedHotArea(g, panelWidth).toAlignedRect();
        region += dragCatchArea(g, panelWidth);
        break;
    case Surface::dashboard: region += dashboardArea(g, panelWidth).toAlignedRect(); break;
    case Surface::dropTarget: region += dropArea(g, panelWidth).toAlignedRect(); break;
    default: break;
    }
    return region;
}

QRegion NotchViewState::outlineRegion(Surface surface, const NotchGeometry& g, double panelWidth)
{
    const QSizeF frame = frameSize(surface, g);
    const QRectF r = hanging(frame.width(), frame.height(), panelWidth);
    // As NotchShape draws it: without a notch the resting bar is a capsule.
    if (!g.hasNotch && surface == Surface::idle)
        return WindowShape::roundedRect(r, r.height() / 2);
    const double c = std::min({14.0, r.width() / 2, r.height()});
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - c);
    path.quadTo(r.bottomRight(), QPointF(r.right() - c, r.bottom()));
    path.lineTo(r.left() + c, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - c));
    path.closeSubpath();
    return WindowShape::regionOf(path);
}

NotchViewState::Surface NotchViewState::surface() const
{
    return surfaceFor(m_agent ? m_agent->mode() : NotchAgent::Mode(), m_phase);
}

QString NotchViewState::nameOf(Surface surface)
{
    // Indexed by the enum's value: the names must stay in the order of Surface, with one for each.
    static const char* const names[] = {"meetingPrompt", "screenshotPrompt", "planReady", "notice", "celebrate",
                                        "idle", "menu", "recording", "stopping", "readingCapture", "chat",
                                        "dropTarget", "dashboard"};
    return QString::fromLatin1(names[int(surface)]);
}

QString NotchViewState::surfaceText() const
{
    // The text belongs to the mode, so it is withheld while a recorder surface covers that mode.
    return m_phase == Phase::idle && m_agent ? m_agent->modeText() : QString();
}

QUrl NotchViewState::surfaceUrl() const
{
    return m_phase == Phase::idle && m_agent ? m_agent->modeUrl() : QUrl();
}

double NotchViewState::earWidth() const
{
    const Surface current = surface();
    return current == Surface::recording || current == Surface::stopping ? 150 : 44;
}

void NotchViewState::setRecorderPhase(int phase)
{
    // Values outside 0 to 2 go to the nearer end, so 7 becomes 2.
    const Phase next = Phase(std::clamp(phase, 0, 2));
    if (next == m_phase)
        return;
    m_phase = next;
    // On a return to idle this also brings out a mode set during the recording, whose modeChanged
    // was not passed on.
    emit surfaceChanged();
}

void NotchViewState::handleHover(double x, double y)
{
    if (!m_agent)
        return;
    const QPointF point(x, y);
    // Only a resting notch opens the dashboard on hover; prompts, notices and chat are left alone.
    switch (m_agent->kind()) {
    case NotchAgent::Kind::idle:
    case NotchAgent::Kind::menu:
        if (collapsedHotArea(m_geometry, panelWidth()).contains(point))
            m_agent->setMode(NotchAgent::Mode::of(NotchAgent::Kind::dashboard));
        break;
    case NotchAgent::Kind::dashboard:
        if (dashboardArea(m_geometry, panelWidth()).contains(point))
            m_agent->keepDashboardOpen();
        else
            m_agent->scheduleDashboardCollapse();
        break;
    default: break;
    }
}

void NotchViewState::pointerLeft()
{
    if (m_agent)
        m_agent->scheduleDashboardCollapse();
}

} // namespace ovik
