#include "App/Notch/NotchWindowController.h"

#include "App/AppServices.h"
#include "App/Recording/RecordingCoordinator.h"
#include "Platform/Desktop/ScreenGeometry.h"
#include "Platform/Desktop/WindowShape.h"
#include "Platform/Desktop/X11PointerMotion.h"
#include "Platform/Desktop/X11WindowState.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>

#include <algorithm>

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

// What a press at `point` (in `item`'s coordinates) lands on below `item`,
// searched as the press is delivered: the topmost visible item first; items
// that take no press (a drop area, a plain rectangle) let it through to what
// lies below them.
enum class Hit { nothing, field, control };

Hit hitAt(QQuickItem* item, const QPointF& point)
{
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem* child = *it;
        if (!child->isVisible() || !child->isEnabled())
            continue;
        const QPointF inside = child->mapFromItem(item, point);
        const bool contains = child->contains(inside);
        // An item's children may reach outside it unless it clips them.
        if (!contains && (child->clip() || child->childItems().isEmpty()))
            continue;
        if (contains && child->flags().testFlag(QQuickItem::ItemAcceptsInputMethod))
            return Hit::field;
        if (const Hit below = hitAt(child, inside); below != Hit::nothing)
            return below;
        if (contains && (child->acceptedMouseButtons() & Qt::LeftButton))
            return Hit::control;
    }
    return Hit::nothing;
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
    // Watches the panel's presses and close, and the application's quit.
    if (qApp)
        qApp->installEventFilter(this);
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
    const QRegion input = m_state->currentInputRegion();
    const QList<QRect> rects(input.begin(), input.end());
    // Without a compositor the transparent rest would show black: the
    // panel then shows only the outline it draws (which also bounds what
    // takes the pointer: the hover and drop areas around it shrink to it).
    std::optional<QList<QRect>> shown;
    if (!WindowShape::blended()) {
        const QRegion outline = m_state->currentOutlineRegion();
        shown = QList<QRect>(outline.begin(), outline.end());
    }
    X11WindowState::setInputShape(uint32_t(m_window->winId()), rects, shown);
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

bool NotchWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        // A quit closes every window on its way: the panel goes with it.
        m_quitting = true;
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        // Closed by the window manager (Alt+F4): the panel stays for the
        // rest of the session; what it showed ends as its own close would.
        event->ignore();
        closeRequested();
        return true;
    }
    if (watched == m_window && event->type() == QEvent::MouseButtonPress) {
        auto* quick = qobject_cast<QQuickWindow*>(m_window.data());
        if (quick && hitAt(quick->contentItem(), static_cast<QMouseEvent*>(event)->position()) == Hit::field)
            takeKeyboard();
    }
    return QObject::eventFilter(watched, event);
}

bool NotchWindowController::takesKeyboard() const
{
    return m_window && !(m_window->flags() & Qt::WindowDoesNotAcceptFocus);
}

void NotchWindowController::takeKeyboard()
{
    if (!m_window || takesKeyboard())
        return;
    m_keyboardTaken = true;
    m_keyboardBefore = 0;
    if (onX11()) {
        if (const std::optional<uint32_t> before = X11WindowState::focusedWindow())
            m_keyboardBefore = *before;
    }
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    m_window->requestActivate();
}

void NotchWindowController::releaseKeyboard()
{
    if (!std::exchange(m_keyboardTaken, false) || !m_window)
        return;
    const uint32_t before = std::exchange(m_keyboardBefore, 0);
    const bool hadIt = m_window->isActive();
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    if (!hadIt || !onX11() || before == 0 || before == uint32_t(m_window->winId()))
        return;
    // The keyboard goes back where it was: one of our own windows through
    // Qt, another program's through the window manager.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window != m_window && window->handle() && uint32_t(window->winId()) == before) {
            if (window->isVisible())
                window->requestActivate();
            return;
        }
    }
    X11WindowState::giveFocus(before);
}

void NotchWindowController::closeRequested()
{
    if (!m_agent)
        return;
    if (m_agent->mode().kind == NotchAgent::Kind::chat)
        m_agent->closeChat();
    else if (m_agent->mode().kind != NotchAgent::Kind::idle)
        m_agent->setMode(NotchAgent::Mode::of(NotchAgent::Kind::idle));
}

void NotchWindowController::modeDidChange(const NotchAgent::Mode& mode)
{
    if (mode.kind == NotchAgent::Kind::chat) {
        // The chat holds the keyboard itself; nothing to give back after it.
        m_keyboardTaken = false;
        m_keyboardBefore = 0;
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
    // A field of the open dashboard keeps the keyboard; anything else
    // gives it back.
    if (m_keyboardTaken && mode.kind == NotchAgent::Kind::dashboard)
        return;
    releaseKeyboard();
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
    // The panel floats above the windows it brought back (on a desktop
    // without a window manager nothing else keeps it there).
    if (!hidden.isEmpty() && m_window && m_window->isVisible())
        m_window->raise();
}

} // namespace ovik
