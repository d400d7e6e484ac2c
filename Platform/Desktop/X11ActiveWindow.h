#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The frontmost application and the user's presence on an X11 desktop.
//
// The active window is the one the window manager names in the root's
// _NET_ACTIVE_WINDOW (an EWMH window manager keeps it); its WM_CLASS class
// and _NET_WM_PID say which program owns it. Changes of the active window
// arrive as PropertyNotify events of the root, read on the thread that
// called start() through its event loop. The idle time is the screensaver
// extension's time since the last user input (any key, button or motion).
// Window titles are never read.
namespace ovik {

class X11ActiveWindow : public QObject {
    Q_OBJECT
public:
    struct Window {
        quint32 id = 0;
        // The class part of WM_CLASS; empty when the window sets none.
        QString windowClass;
        // _NET_WM_PID, when the window sets it.
        std::optional<qint64> pid;
    };

    // `display` as in $DISPLAY; empty means the environment's.
    explicit X11ActiveWindow(QByteArray display = {}, QObject* parent = nullptr);
    ~X11ActiveWindow() override;

    // Connects and listens for changes of the active window; false without
    // an answering display.
    bool start();
    void stop();
    bool isRunning() const;

    // The active window now; none without a display, a window manager that
    // names one, or when the root itself is named.
    std::optional<Window> activeWindow();
    // Seconds since the last user input; none without a display or the
    // screensaver extension.
    std::optional<double> idleSeconds();

signals:
    // The window manager named another active window (or none).
    void activeWindowChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The name a person knows a program by, for a window class: the localized
// Name of its desktop entry (an entry whose StartupWMClass is the class, else
// whose file name is the class, in any letter case, searched in
// $XDG_DATA_HOME and $XDG_DATA_DIRS under applications/), else nothing.
// `language` is a locale name such as "ko_KR" or "en".
std::optional<QString> desktopEntryName(const QString& windowClass, const QString& language);

// The name of a running process (/proc/<pid>/comm); none when it is gone.
std::optional<QString> processName(qint64 pid);

} // namespace ovik
