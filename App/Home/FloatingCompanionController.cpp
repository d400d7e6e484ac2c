/*
 * Places a small floating window on the desktop, keeps it above the others, remembers where the
 * user left it, and runs the menu window that belongs to it. Both windows are handed in by
 * attachWindow and attachMenu, and from then on their Qt signals and events drive the work: moves
 * lead to saveOrigin, showing leads to keepAbove or menuShown. The shared TourDirector calls
 * moveForTour and returnToRest, which borrow the window and bring it back through animateTo.
 * m_origin holds the position while no window is attached, and m_restingOrigin the place to return
 * to after a tour. Chat and recording requests are passed on to the hub.
 */
#include "App/Home/FloatingCompanionController.h"

#include "App/AppServices.h"
#include "App/Home/OrbGeometry.h"
#include "App/Home/TourDirector.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/RecordingHub.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Platform/Desktop/ScreenGeometry.h"
#include "Platform/Desktop/WindowShape.h"
#include "Platform/Desktop/X11WindowState.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QScreen>
#include <QVariantAnimation>
#include <QVariantMap>
#include <QWindow>

#include <utility>

namespace ovik {

// The screens are given as functions, not values, so each placement asks for the current layout
// and follows screens that come, go or change size.
FloatingCompanionController::Screens FloatingCompanionController::desktopScreens()
{
    Screens screens;
    screens.visibleFrame = []() -> std::optional<QRectF> {
        // The available geometry leaves out panels and docks where the platform reports them; the
        // list below uses the full screen areas instead.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return QRectF(screen->availableGeometry());
        return std::nullopt;
    };
    screens.all = [] {
        QList<QRectF> list;
        for (QScreen* screen : QGuiApplication::screens())
            list.append(QRectF(screen->geometry()));
        return list;
    };
    return screens;
}

QPointF FloatingCompanionController::menuOrigin(qreal x, qreal y, qreal width, qreal height) const
{
    return OrbGeometry::menuOrigin(QPointF(x, y), QSizeF(width, height), m_screens.visibleFrame());
}

FloatingCompanionController::FloatingCompanionController(AppServices& hub, Screens screens)
    : m_hub(&hub), m_screens(std::move(screens))
{
    // The stored position is read before any window exists; attachWindow later places the window
    // at m_origin.
    m_origin = OrbGeometry::initialOrigin(UserDefaults::standard().string(QString::fromLatin1(frameKey)),
                                          m_screens.visibleFrame(), m_screens.all());
    if (RecordingHub* recording = hub.find<RecordingHub>())
        connect(&recording->coordinator(), &RecordingCoordinator::phaseChanged, this,
                &FloatingCompanionController::recorderChanged);
    // The two callbacks are kept by the shared tour director, which can outlive this controller.
    // The guarded pointer turns a late call into a no-op.
    QPointer<FloatingCompanionController> self(this);
    TourDirector& tour = TourDirector::shared();
    tour.setOnMove([self](const std::optional<QRectF>& row) {
        if (self)
            self->moveForTour(row);
    });
    tour.setOnEnd([self] {
        if (self)
            self->returnToRest();
    });
}

FloatingCompanionController::~FloatingCompanionController()
{
    if (m_animation)
        m_animation->stop();
    if (m_window)
        m_window->hide();
}

QWindow* FloatingCompanionController::window() const
{
    return m_window.data();
}

QPointF FloatingCompanionController::origin() const
{
    // An attached window's own position counts, even in the middle of an animation; m_origin
    // stands in only without one.
    return m_window ? QPointF(m_window->position()) : m_origin;
}

void FloatingCompanionController::attachWindow(QWindow* window)
{
    // Attaching the same window twice would connect its signals twice.
    if (!window || m_window == window)
        return;
    m_window = window;
    readBlended();
    const QSizeF size = touring() ? OrbGeometry::tourSize : OrbGeometry::idleSize;
    // The geometry is set before the move signals are connected, so a change signal sent from
    // within this call is not taken for a move by the user.
    window->setGeometry(QRectF(m_origin, size).toRect());
    connect(window, &QWindow::xChanged, this, &FloatingCompanionController::saveOrigin);
    connect(window, &QWindow::yChanged, this, &FloatingCompanionController::saveOrigin);
    // Qt writes the window's state when it maps the window and when the
    // view's flags settle: the hints go on after that, and again each time
    // the window is shown.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(this, &FloatingCompanionController::keepAbove, Qt::QueuedConnection);
    });
    window->show();
    // show() on a window that is already visible sends no visibleChanged, so the hints are also
    // requested here.
    QMetaObject::invokeMethod(this, &FloatingCompanionController::keepAbove, Qt::QueuedConnection);
}

void FloatingCompanionController::attachMenu(QWindow* menu)
{
    if (!menu || m_menu == menu)
        return;
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    menu->installEventFilter(this);
    connect(menu, &QWindow::visibleChanged, this, [this, menu](bool visible) {
        // The connection to an earlier menu is not cut when a new one is attached, only its event
        // filter is removed. This check ignores the old menu's signals.
        if (menu != m_menu)
            return;
        if (visible)
            menuShown();
        else
            menuHidden();
    });
    // A menu that is already open sends no further visibleChanged, so it is taken over here.
    if (menu->isVisible())
        menuShown();
}

void FloatingCompanionController::menuShown()
{
    m_focusBeforeMenu = nullptr;
    // If the menu is not exposed yet, this flag lets eventFilter call holdMenu at the first Expose
    // event.
    m_menuHeld = false;
    // A window can hold the pointer and the keyboard only once it is on
    // the screen: at its first exposure.
    if (m_menu->isExposed())
        holdMenu();
}

void FloatingCompanionController::holdMenu()
{
    // Set before the grabs are tried and kept even if they fail, so later Expose events do not
    // repeat the attempt while the menu is open.
    m_menuHeld = true;
    const bool pointer = m_menu->setMouseGrabEnabled(true);
    const bool keyboard = m_menu->setKeyboardGrabEnabled(true);
    if (pointer && keyboard)
        return;
    // Without them the menu takes the focus: Escape reaches it, and it
    // closes when another window takes the focus from it.
    QWindow* focused = QGuiApplication::focusWindow();
    // menuHidden gives the focus back to this window. The menu itself is never noted, since it
    // would be hidden by then.
    if (focused != m_menu)
        m_focusBeforeMenu = focused;
    m_menu->requestActivate();
}

void FloatingCompanionController::menuHidden()
{
    m_menuHeld = false;
    m_menu->setKeyboardGrabEnabled(false);
    m_menu->setMouseGrabEnabled(false);
    // Taking the pointer out clears it for the next opening. It is null when both grabs succeeded,
    // because the focus was then never moved and nothing has to be activated.
    const QPointer<QWindow> back = std::exchange(m_focusBeforeMenu, nullptr);
    if (back && back->isVisible())
        back->requestActivate();
}

bool FloatingCompanionController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_menu || watched != m_menu)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Expose && !m_menuHeld && m_menu->isVisible() && m_menu->isExposed())
        holdMenu();
    // While the menu holds the pointer, a press anywhere comes to it, in its
    // own coordinates: one outside it closes it and goes no further.
    if (event->type() == QEvent::MouseButtonPress) {
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        // The right and bottom edges are exclusive: in a menu 200 wide, x = 199 is inside and x =
        // 200 closes it.
        if (at.x() < 0 || at.y() < 0 || at.x() >= m_menu->width() || at.y() >= m_menu->height()) {
            m_menu->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FloatingCompanionController::readBlended()
{
    const bool blended = WindowShape::blended();
    if (blended == m_blended)
        return;
    m_blended = blended;
    emit blendedChanged();
}

void FloatingCompanionController::keepAbove()
{
    // This runs from the event queue, so the window may have gone or been hidden since the call
    // was posted.
    if (!m_window || !m_window->isVisible())
        return;
    // A compositor may have come or gone since the window was last shown.
    readBlended();
    // The window id is an X11 id only on the xcb platform; elsewhere the call is skipped.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        X11WindowState::keepAboveOnAllDesktops(uint32_t(m_window->winId()));
}

void FloatingCompanionController::saveOrigin()
{
    if (!m_window)
        return;
    // The position in memory follows each move, also during a tour; only the stored setting is
    // held back below.
    m_origin = m_window->position();
    // Moves made for the tour are not the user's.
    if (TourDirector::shared().isActive() || touring())
        return;
    UserDefaults::standard().setString(QString::fromLatin1(frameKey), ScreenGeometry::pointToString(m_origin));
}

// Without a window, or with animation switched off, the target is taken at once and `done` runs
// before this returns. Otherwise `done` runs when the animation reaches its end, so callers must
// cope with both.
void FloatingCompanionController::animateTo(const QRectF& target, int ms, std::function<void()> done)
{
    // An animation stopped part-way does not send finished(), so the `done` of an interrupted move
    // is dropped. The new move starts from wherever the window is now.
    if (m_animation)
        m_animation->stop();
    if (!m_window) {
        m_origin = target.topLeft();
        if (done)
            done();
        return;
    }
    const QRectF from = m_window->geometry();
    if (!m_animated) {
        m_window->setGeometry(target.toRect());
        if (done)
            done();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(target);
    // The animation keeps to the window it started with, even if another is attached meanwhile,
    // and does nothing once that window is deleted.
    QPointer<QWindow> window(m_window);
    connect(animation, &QVariantAnimation::valueChanged, this, [window](const QVariant& value) {
        if (window)
            window->setGeometry(value.toRectF().toRect());
    });
    connect(animation, &QVariantAnimation::finished, this, [done = std::move(done)] {
        if (done)
            done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingCompanionController::moveForTour(const std::optional<QRectF>& row)
{
    const bool wasTouring = touring();
    // Only the first move of a tour notes the resting place. Later moves from row to row would
    // otherwise overwrite it with a tour position.
    if (!m_restingOrigin)
        m_restingOrigin = origin();
    if (!wasTouring)
        emit touringChanged();
    const QPointF target = OrbGeometry::tourOrigin(row, m_screens.visibleFrame(), origin());
    if (m_window) {
        // The content takes the tour size at once; the panel follows.
        m_window->resize(OrbGeometry::tourSize.toSize());
        m_window->raise();
    }
    animateTo(QRectF(target, OrbGeometry::tourSize), moveMs, {});
}

void FloatingCompanionController::returnToRest()
{
    // If no tour move came before, the window stays where it is and only takes the idle size.
    const QPointF rest = m_restingOrigin.value_or(origin());
    const bool wasTouring = touring();
    // Cleared before the animation starts, so a tour that begins during the return notes a resting
    // place of its own. The change signal below waits until the window has arrived.
    m_restingOrigin.reset();
    QPointer<FloatingCompanionController> self(this);
    animateTo(QRectF(rest, OrbGeometry::idleSize), returnMs, [self, wasTouring] {
        if (!self)
            return;
        self->saveOrigin();
        if (wasTouring)
            emit self->touringChanged();
    });
}

void FloatingCompanionController::openChat()
{
    if (m_hub)
        m_hub->postNotification(QStringLiteral("ovik.openChatWindow"));
}

bool FloatingCompanionController::recorderBusy() const
{
    RecordingHub* recording = m_hub ? m_hub->find<RecordingHub>() : nullptr;
    return recording && recording->coordinator().phase() != RecordingCoordinator::Phase::idle;
}

void FloatingCompanionController::toggleRecording()
{
    RecordingHub* recording = m_hub ? m_hub->find<RecordingHub>() : nullptr;
    if (!recording)
        return;
    // Any phase other than idle counts as a recording in progress, so a second press while one is
    // starting or finishing asks for a stop, never for another start.
    if (recording->coordinator().phase() != RecordingCoordinator::Phase::idle)
        recording->stopRecording();
    else
        recording->startRecording({}, std::nullopt);
}

void FloatingCompanionController::hide()
{
    // The hub drops this controller and the view lets go of its window:
    // not inside the view's own click.
    if (m_window)
        m_window->hide();
    // The queued call captures its own copy of the hub pointer and not `this`, because the
    // controller may be deleted before or during the call.
    QMetaObject::invokeMethod(
        m_hub.data(),
        [hub = m_hub] {
            if (hub)
                hub->setFloatingCompanion(false);
        },
        Qt::QueuedConnection);
}

bool FloatingCompanionController::startSystemMove()
{
    return m_window && draggable() && m_window->startSystemMove();
}

void FloatingCompanionController::dragBy(qreal dx, qreal dy)
{
    // The step is rounded to whole pixels: from (100, 50), a step of (2.6, -0.4) leads to (103,
    // 50).
    if (m_window && draggable())
        m_window->setPosition(m_window->position() + QPointF(dx, dy).toPoint());
}

QString FloatingCompanionController::tooltipText(const QString& control, bool recorderBusy)
{
    const auto pick = [](const char* korean, const char* english) {
        return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
    };
    if (control == QLatin1String("face"))
        return pick("OVIK와 대화 · 드래그해서 옮기기", "Talk to OVIK · drag to move");
    if (control == QLatin1String("record"))
        return recorderBusy ? pick("녹음 정지", "Stop recording") : pick("녹음 시작", "Start recording");
    if (control == QLatin1String("chat"))
        return pick("채팅 열기", "Open chat");
    return {};
}

QPointF FloatingCompanionController::tooltipOrigin(const QRectF& anchor, const QSizeF& tip, const QRectF& screen)
{
    // A rectangle without a positive width and height is passed on as no screen at all.
    return OrbGeometry::tooltipOrigin(anchor, tip, screen.isValid() ? std::optional<QRectF>(screen) : std::nullopt);
}

// Builds the union of all shapes, so overlapping ones merge and an empty list gives an empty
// region. Each entry is a map whose "kind" decides which other keys are read.
QRegion FloatingCompanionController::regionOf(const QVariantList& shapes)
{
    QRegion region;
    for (const QVariant& entry : shapes) {
        const QVariantMap shape = entry.toMap();
        const QString kind = shape.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("polygon")) {
            const QVariantList values = shape.value(QStringLiteral("points")).toList();
            QPolygonF polygon;
            // The points are a flat list of x and y in turn. A leftover single number is ignored:
            // seven values give three points.
            for (qsizetype i = 0; i + 1 < values.size(); i += 2)
                polygon << QPointF(values[i].toDouble(), values[i + 1].toDouble());
            QPainterPath path;
            path.addPolygon(polygon);
            path.closeSubpath();
            region += WindowShape::regionOf(path);
            continue;
        }
        // A missing key reads as 0, so a shape without a width or height covers nothing.
        const QRectF rect(shape.value(QStringLiteral("x")).toDouble(), shape.value(QStringLiteral("y")).toDouble(),
                          shape.value(QStringLiteral("width")).toDouble(),
                          shape.value(QStringLiteral("height")).toDouble());
        // Fractions are widened to the whole pixels they touch: x = 1.5 with width 3 covers 1 to
        // 5. An unknown kind is treated as a plain rectangle.
        if (kind == QLatin1String("ellipse"))
            region += QRegion(rect.toAlignedRect(), QRegion::Ellipse);
        else if (kind == QLatin1String("rounded"))
            region += WindowShape::roundedRect(rect, shape.value(QStringLiteral("radius")).toDouble());
        else
            region += rect.toAlignedRect();
    }
    return region;
}

void FloatingCompanionController::setVisibleShapes(const QVariantList& shapes)
{
    // The mask tells the window system which part of the window counts for pointer input, so the
    // shapes must be in window coordinates and be sent again when the drawn content changes.
    if (m_window)
        m_window->setMask(regionOf(shapes));
}

} // namespace ovik
