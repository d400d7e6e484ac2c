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

#include <cstdint>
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
// window below. The panel takes the keyboard while the chat is open, and
// while a field of the dashboard is being typed in (from the click on it
// until the dashboard closes, when the window that had the keyboard gets it
// back); opening the chat hides the titled windows, and leaving it by any
// path (its close button, Escape, the window manager closing the panel)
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

    // A field of the panel was clicked: the panel takes the keyboard (until
    // the dashboard closes) when it does not have it yet.
    Q_INVOKABLE void takeKeyboard();
    // Whether the panel accepts the keyboard now.
    bool takesKeyboard() const;
    // The window manager (or the desktop) asked to close the panel: the
    // chat or dashboard ends and the notch goes back to rest; the panel
    // itself stays.
    Q_INVOKABLE void closeRequested();
    // The titled windows the chat hid and that come back when it ends.
    int hiddenWindowCount() const { return int(m_hiddenByChat.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseKeyboard();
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
    // Set while a click on a field gave the panel the keyboard outside the
    // chat, with the window that had it before (0: none known).
    bool m_keyboardTaken = false;
    uint32_t m_keyboardBefore = 0;
    // The application is quitting: a close of the panel is let through.
    bool m_quitting = false;
    std::unique_ptr<X11PointerMotion> m_pointer;
};

} // namespace ovik
