#pragma once

#include "App/Notch/NotchAgent.h"
#include "App/Notch/NotchDropView.h"
#include "App/Notch/NotchViewState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QWindow;

namespace ovik {

class AppServices;
class X11PointerMotion;

// Puts the notch on screen: one transparent, frameless panel at the top
// centre of the primary screen, above the other windows on every desktop
// and off the task bar. Only what the notch draws (and the hover and drop
// areas of its surface) takes the pointer: the panel's X input shape
// follows the surface, so a click on the transparent rest reaches the
// window below. The panel takes the keyboard only while the chat is open;
// opening the chat hides the titled windows, and leaving it by any path
// shows them again. The companion's eyes follow the pointer anywhere on the
// desktop. GUI thread only; the hub holds it unless OVIK_NO_NOTCH is set.
class NotchWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the service hub")
    Q_MOC_INCLUDE(<QWindow>)
    Q_PROPERTY(ovik::NotchAgent* agent READ agent CONSTANT)
    Q_PROPERTY(ovik::NotchViewState* state READ state CONSTANT)
    Q_PROPERTY(ovik::NotchDropView* drop READ drop CONSTANT)

public:
    NotchWindowController(AppServices& hub, NotchAgent& agent, NotchGeometry geometry = NotchGeometry::fallback());
    ~NotchWindowController() override;

    NotchAgent* agent() const { return m_agent; }
    NotchViewState* state() const { return m_state; }
    NotchDropView* drop() const { return m_drop; }
    QWindow* window() const;

    // The panel's frame (Qt coordinates) on a screen whose frame is
    // `screen`: centred horizontally, hanging from the top edge.
    static QRect panelFrame(const QRectF& screen, const NotchGeometry& geometry);

    // The panel's window, once the view has made it: placed, kept above on
    // every desktop and off the task bar, shaped, and followed by the mode.
    Q_INVOKABLE void attachWindow(QWindow* window);

    // The agent's mode changed (installed as its onModeChange).
    void modeDidChange(const NotchAgent::Mode& mode);
    // The titled windows the chat hid and that come back when it ends.
    int hiddenWindowCount() const { return int(m_hiddenByChat.size()); }

private:
    void applyShape();
    void keepAbove();
    void followPointer();

    QPointer<AppServices> m_hub;
    QPointer<NotchAgent> m_agent;
    NotchViewState* m_state;
    NotchDropView* m_drop;
    QPointer<QWindow> m_window;
    QRectF m_screen;
    QList<QPointer<QWindow>> m_hiddenByChat;
    std::unique_ptr<X11PointerMotion> m_pointer;
};

} // namespace ovik
