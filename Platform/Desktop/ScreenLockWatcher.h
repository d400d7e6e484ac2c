#pragma once

#include <QDBusConnection>
#include <QObject>

// The session's screen lock as the screensaver service announces it: the
// ActiveChanged signal of org.freedesktop.ScreenSaver (and of
// org.gnome.ScreenSaver, which GNOME sends instead) on the session bus, from
// any sender. Without a session bus nothing is ever reported.
namespace ovik {

class ScreenLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenLockWatcher(QObject* parent = nullptr);
    // Listens on `bus` instead of the session bus.
    explicit ScreenLockWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // Subscribes to the signals; false when there is no session bus.
    bool start();
    void stop();

signals:
    void lockChanged(bool locked);

private slots:
    void onActiveChanged(bool active);

private:
    QDBusConnection m_bus;
    bool m_started = false;
};

} // namespace ovik
