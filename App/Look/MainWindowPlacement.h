#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <QQuickWindow>

namespace ovik {

class WindowPlaceStore;

// Where the program's windows go and how they come back.
//
// The window opens where it was last left (the setting
// `mainWindowGeometry`, its client area as "x,y,width,height"), or at the
// default size centred on the primary screen when nothing is stored. Either
// way it is fitted so that the window with the frame the window manager
// draws lies inside the screen's available area, and below the notch's bars
// so that they never cover its toolbar. The frame is known only once the
// window manager has taken the window, so the fit runs again when it
// reports it. Each later move or resize is stored. The program's other
// windows are kept inside the available area with their frames too, and
// those that ask for it come back where they were left in the same way.
class MainWindowPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char* settingsKey = "mainWindowGeometry";

    explicit MainWindowPlacement(QObject* parent = nullptr);

    // "x,y,width,height" with a positive size; absent for anything else.
    static std::optional<QRect> parse(const QString& text);
    static QString format(const QRect& rect);

    // Places `window` and shows it. `notchClearance` is how far the notch's
    // bars reach down from the top of the screen (0 without the notch).
    Q_INVOKABLE void show(QQuickWindow* window, int notchClearance);
    // The notch comes up during the start-up, after the window: the window
    // moves out from under its bars then.
    Q_INVOKABLE void setNotchClearance(int notchClearance);
    // Another of the program's windows: each time it shows, once the window
    // manager reports its frame, it is moved and shrunk as far as needed to
    // lie inside the available area with it.
    Q_INVOKABLE void keepInside(QQuickWindow* window);
    // Another of the program's windows that opens in the middle of the
    // screen: each time it shows it is centred in the available area, and
    // again with its frame once the window manager reports it (shrunk as
    // far as needed to fit).
    Q_INVOKABLE void keepCentred(QQuickWindow* window);
    // The same for a window that also keeps its size and place across
    // restarts, as its client area under the setting `settingsKey`: it
    // takes the stored place before it first shows (inside the available
    // area), and each later move or resize is stored.
    Q_INVOKABLE void keepPlace(QQuickWindow* window, const QString& settingsKey);

private:
    void fit(const std::optional<QRect>& wanted);
    void checkFrame();

    QPointer<QQuickWindow> m_window;
    int m_notchClearance = 0;
    QMargins m_frame;
    int m_frameChecks = 0;
    QTimer m_frameWatch;
    QPointer<WindowPlaceStore> m_store;
};

} // namespace ovik
