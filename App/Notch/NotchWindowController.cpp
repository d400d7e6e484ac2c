#include "App/Notch/NotchWindowController.h"

#include "App/AppServices.h"
#include "App/Recording/RecordingCoordinator.h"
#include "Platform/Desktop/ScreenGeometry.h"
#include "Platform/Desktop/X11PointerMotion.h"
#include "Platform/Desktop/X11WindowState.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <utility>

namespace ovik {

namespace {

NotchViewState::Phase phaseOf(const RecordingCoordinator& coordinator)
{
    switch (coordinator.phase()) {
    case RecordingCoordinator::Phase::recording: return NotchViewState::Phase::recording;
    case RecordingCoordinator::Phase::stopping: return NotchViewState::Phase::stopping;
    case RecordingCoordinator::Phase::idle: break;
    }
    return NotchViewState::Phase::idle;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A window of the program with a title bar: an ordinary window or dialog,
// not frameless (the notch, the orb and popups are not).
bool isTitled(const QWindow* window)
{
    const Qt::WindowType type = window->type();
    return (type == Qt::Window || type == Qt::Dialog) && !(window->flags() & Qt::FramelessWindowHint);
}

} // namespace

NotchWindowController::NotchWindowController(AppServices& hub, NotchAgent& agent, NotchGeometry geometry)
    : m_hub(&hub), m_agent(&agent), m_state(new NotchViewState(agent, geometry, this)),
      m_drop(new NotchDropView(agent, geometry, this))
{
    if (RecordingCoordinator* coordinator = hub.find<RecordingCoordinator>()) {
        m_state->setPhase(phaseOf(*coordinator));
        connect(coordinator, &RecordingCoordinator::phaseChanged, this,
                [this, coordinator = QPointer<RecordingCoordinator>(coordinator)] {
                    if (coordinator)
                        m_state->setPhase(phaseOf(*coordinator));
                });
        // What goes wrong while recording (a full disk) shows at the notch too.
        connect(coordinator, &RecordingCoordinator::notice, this, [agent = QPointer<NotchAgent>(&agent)](
                                                                       const QString& text, double seconds) {
            if (agent)
                agent->setMode(NotchAgent::Mode::notice(text), seconds);
        });
    }
    connect(m_state, &NotchViewState::surfaceChanged, this, &NotchWindowController::applyShape);
    connect(&hub, &AppServices::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("notchStyle"))
            m_state->reloadStyle();
    });
    agent.onModeChange = [self = QPointer<NotchWindowController>(this)](const NotchAgent::Mode& mode) {
        if (self)
            self->modeDidChange(mode);
    };
}

NotchWindowController::~NotchWindowController()
{
    if (m_agent)
        m_agent->onModeChange = nullptr;
    // Never leave the program without its windows.
    for (const QPointer<QWindow>& hidden : std::as_const(m_hiddenByChat))
        if (hidden)
            hidden->show();
}

QWindow* NotchWindowController::window() const
{
    return m_window;
}

QRect NotchWindowController::panelFrame(const QRectF& screen, const NotchGeometry& geometry)
{
    const QSizeF size = geometry.panelSize();
    // Measured from the bottom-left corner: x = midX − width / 2 and
    // y = maxY − height; then into Qt's top-left coordinates.
    const QPointF fromBottom(screen.width() / 2 - size.width() / 2, screen.height() - size.height());
    const QPointF topLeft = ScreenGeometry::flippedOrigin(fromBottom, size.height(), screen.height());
    return QRectF(screen.topLeft() + topLeft, size).toAlignedRect();
}

void NotchWindowController::attachWindow(QWindow* window)
{
    m_window = window;
    if (!window)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (screen) {
        m_screen = screen->geometry();
        window->setGeometry(panelFrame(m_screen, m_state->geometry()));
    }
    // The window manager's hints go on once the window exists, and again
    // whenever it is shown.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(this, &NotchWindowController::keepAbove, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, &NotchWindowController::keepAbove, Qt::QueuedConnection);
    followPointer();
}

void NotchWindowController::keepAbove()
{
    if (!m_window || !onX11())
        return;
    const auto id = uint32_t(m_window->winId());
    X11WindowState::keepAboveOnAllDesktops(id);
    X11WindowState::keepOffTaskbar(id);
    applyShape();
}

void NotchWindowController::applyShape()
{
    if (!m_window || !onX11() || !m_window->handle())
        return;
    const QRegion region = m_state->currentInputRegion();
    const QList<QRect> rects(region.begin(), region.end());
    // Without a compositor the transparent rest would show black: the
    // bounding shape then cuts it away too.
    X11WindowState::setInputShape(uint32_t(m_window->winId()), rects, !X11WindowState::compositorRunning());
}

void NotchWindowController::followPointer()
{
    if (!onX11() || m_pointer)
        return;
    m_pointer = std::make_unique<X11PointerMotion>();
    const bool started = m_pointer->start([this] {
        // The position is read only when the eyes would take it.
        if (m_agent && m_agent->pointerLookDue())
            m_agent->updatePointerLook(QCursor::pos(), m_screen);
    });
    if (!started)
        m_pointer.reset();
}

void NotchWindowController::modeDidChange(const NotchAgent::Mode& mode)
{
    if (mode.kind == NotchAgent::Kind::chat) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window == m_window || !window->isVisible() || !isTitled(window))
                continue;
            window->hide();
            if (!m_hiddenByChat.contains(window))
                m_hiddenByChat.append(window);
        }
        if (m_window) {
            m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
            m_window->raise();
            m_window->requestActivate();
            QMetaObject::invokeMethod(this, &NotchWindowController::keepAbove, Qt::QueuedConnection);
        }
        return;
    }
    if (m_window) {
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        QMetaObject::invokeMethod(this, &NotchWindowController::keepAbove, Qt::QueuedConnection);
    }
    // Whatever ends the chat brings back the windows it hid.
    const QList<QPointer<QWindow>> hidden = std::exchange(m_hiddenByChat, {});
    bool first = true;
    for (const QPointer<QWindow>& window : hidden) {
        if (!window)
            continue;
        window->show();
        if (std::exchange(first, false)) {
            window->raise();
            window->requestActivate();
        }
    }
}

} // namespace ovik
