#pragma once

#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QtGlobal>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace ovik::e2e {

// The test X server as another client sees it: the top-level windows of a
// process, their pictures, and key and pointer input synthesised through
// XTest, as a user at the keyboard would give it.
class XDisplay {
public:
    XDisplay();  // connects to $DISPLAY
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isConnected() const;

    struct Window {
        quint32 id = 0;
        QString title;  // _NET_WM_NAME, else WM_NAME
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The mapped top-level windows whose _NET_WM_PID is `pid`, largest first;
    // x and y are the client area's place on the screen, also when a window
    // manager has put it inside a frame.
    QList<Window> windowsOf(qint64 pid);
    // The frame a window manager draws around the window, as it reports it
    // (_NET_FRAME_EXTENTS); none without a window manager.
    QMargins frameExtents(quint32 window);
    // The window on the screen with its frame.
    QRect frameGeometry(const Window& window);
    // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
    bool windowManagerRunning();

    // The window's picture as it is on the screen; null when it cannot be read.
    QImage grab(const Window& window);
    // What the screen shows in `area` (screen coordinates, cut to the
    // screen), every window's shape and stacking included; null when it
    // cannot be read.
    QImage grabScreen(const QRect& area);
    // What the window shows: its X bounding shape, in window coordinates
    // (the whole window when it has none).
    QRegion boundingShape(quint32 window);
    // What takes the pointer: its X input shape, in window coordinates.
    QRegion inputShape(quint32 window);
    // Whether a compositing manager runs (someone owns _NET_WM_CM_S0).
    bool compositorRunning();

    // Key input by X key symbol (X11/keysymdef.h), for example 0xffec for
    // the right Super key or 'j' for J.
    void press(quint32 keysym);
    void release(quint32 keysym);
    void tap(quint32 keysym);
    // Holds `modifiers` (key symbols) down around a tap of `keysym`.
    void chord(const QList<quint32>& modifiers, quint32 keysym);
    // Types printable ASCII text on a US layout, with Shift where a
    // character needs it ("@", capitals).
    void typeText(const QByteArray& text);
    // Moves the pointer to a point of the screen.
    void movePointer(int x, int y);
    // Moves the pointer to a point of the screen and clicks a button there:
    // the left one (1) unless told, the right one is 3.
    void click(int x, int y, quint8 button = 1);
    // Moves the pointer there and turns the wheel: `notches` up when negative,
    // down when positive.
    void wheel(int x, int y, int notches);
    // Gives `window` the keyboard focus, as a window manager does when a
    // window is clicked (most cases run none).
    void focus(const Window& window);
    // Waits until the server has handled every request sent so far.
    void sync();

private:
    void fake(quint8 type, quint32 keysym);

    xcb_connection_t* m_conn = nullptr;
    _XCBKeySymbols* m_syms = nullptr;
    quint32 m_root = 0;
};

} // namespace ovik::e2e
