#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QWindow;

namespace ovik {

class AppServices;

// The floating orb: places its window (the top-right corner of the screen,
// or where the user last left it), saves every move made at rest, grows it
// into the tour panel beside the home window's rows and brings it back to
// rest. Starts and stops recordings through the hub, asks for the chat
// window, hides itself. GUI thread only; the hub holds it while the orb is on.
class FloatingCompanionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the service hub")
    Q_MOC_INCLUDE(<QWindow>)
    Q_PROPERTY(bool touring READ touring NOTIFY touringChanged)
    Q_PROPERTY(bool draggable READ draggable NOTIFY touringChanged)
    // A recording runs or is stopping.
    Q_PROPERTY(bool recorderBusy READ recorderBusy NOTIFY recorderChanged)
    // A compositor blends the window's transparent pixels with what lies
    // below (read when the window is shown). Without one they would show
    // black: the view then cuts the window to the very shapes it draws.
    Q_PROPERTY(bool blended READ blended NOTIFY blendedChanged)

public:
    static constexpr const char* frameKey = "floatingCompanionFrame";
    static constexpr int moveMs = 550;
    static constexpr int returnMs = 450;

    // Where the screens are; replaceable in tests.
    struct Screens {
        std::function<std::optional<QRectF>()> visibleFrame;
        std::function<QList<QRectF>()> all;
    };
    static Screens desktopScreens();

    explicit FloatingCompanionController(AppServices& hub, Screens screens = desktopScreens());
    ~FloatingCompanionController() override;

    bool touring() const { return m_restingOrigin.has_value(); }
    bool draggable() const { return !touring(); }
    bool recorderBusy() const;
    bool blended() const { return m_blended; }
    QPointF origin() const;
    std::optional<QPointF> restingOrigin() const { return m_restingOrigin; }
    QWindow* window() const;
    // Moves jump to their end instead of animating (tests).
    void setAnimated(bool animated) { m_animated = animated; }

    // The orb's window, once the view has made it: placed, kept above on
    // every desktop, and watched for moves.
    Q_INVOKABLE void attachWindow(QWindow* window);
    // The context menu's window. While it shows it holds the pointer, so
    // that a press anywhere outside it (the desktop, another window, the
    // orb again) closes it instead of reaching what lies there, and the
    // keyboard, for Escape, without taking the focus from the window that
    // has it; when it hides, the keys go where they went before it opened.
    // Where the keyboard cannot be held (another program holds it), the
    // menu takes the focus instead and gives it back to the program's window
    // that had it.
    Q_INVOKABLE void attachMenu(QWindow* menu);

    void moveForTour(const std::optional<QRectF>& row);
    void returnToRest();

    // The view's controls.
    Q_INVOKABLE void openChat();
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void hide();
    // A drag of the background: the window manager moves the window when it
    // can; otherwise the view moves it by the pointer's steps.
    Q_INVOKABLE bool startSystemMove();
    Q_INVOKABLE void dragBy(qreal dx, qreal dy);
    // What the window draws, as maps in window coordinates: the rest lets
    // clicks through and shows nothing (without a compositor clear pixels
    // would show black). See regionOf.
    Q_INVOKABLE void setVisibleShapes(const QVariantList& shapes);
    // The union of the shapes: {kind: "rect" | "ellipse" | "rounded", x, y,
    // width, height, radius (rounded)} or {kind: "polygon", points: [x0, y0,
    // x1, y1, …]}; an entry without a kind is a rectangle.
    static QRegion regionOf(const QVariantList& shapes);
    // Where the context menu (`width` × `height`) opens for a press at
    // (`x`, `y`) on the screen: beside the press, inside the visible frame.
    Q_INVOKABLE QPointF menuOrigin(qreal x, qreal y, qreal width, qreal height) const;

    // The tooltip of a control ("face", "record" or "chat"), in the
    // interface language; the record control's follows the recorder.
    Q_INVOKABLE static QString tooltipText(const QString& control, bool recorderBusy);
    // Where that tooltip's window opens for a control at `anchor` on the
    // screen whose available area is `screen` (OrbGeometry::tooltipOrigin).
    Q_INVOKABLE static QPointF tooltipOrigin(const QRectF& anchor, const QSizeF& tip, const QRectF& screen);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void touringChanged();
    void recorderChanged();
    void blendedChanged();

private:
    void animateTo(const QRectF& target, int ms, std::function<void()> done);
    void menuShown();
    void holdMenu();
    void menuHidden();
    void keepAbove();
    void readBlended();
    void saveOrigin();

    QPointer<AppServices> m_hub;
    Screens m_screens;
    QPointer<QWindow> m_window;
    QPointer<QWindow> m_menu;
    // The program's window whose focus the menu took (none while it holds
    // the keyboard without the focus).
    QPointer<QWindow> m_focusBeforeMenu;
    bool m_menuHeld = false;
    QPointF m_origin;
    std::optional<QPointF> m_restingOrigin;
    QPointer<QVariantAnimation> m_animation;
    bool m_animated = true;
    bool m_blended = true;
};

} // namespace ovik
