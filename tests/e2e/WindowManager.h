#pragma once

#include <QProcess>
#include <QString>

namespace ovik::e2e {

// An EWMH window manager that draws frames (openbox) on the case's X
// server ($DISPLAY), for cases where the keyboard focus and window
// activation matter as they do on a desktop. Running once it has named
// itself on the root window; stopped when the object goes.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether openbox is installed at all (scripts/install-deps adds it).
    static bool available();
    bool running() const { return m_running; }
    QString failure() const { return m_failure; }

private:
    QProcess m_process;
    bool m_running = false;
    QString m_failure;
};

} // namespace ovik::e2e
