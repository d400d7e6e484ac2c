#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ovik::test {

// A D-Bus session bus of one test's own (a dbus-daemon on a socket in a
// temporary folder, without any activatable services), stopped when the
// object goes. Tests that own well-known names (a fake notification server)
// use one so they never meet another test's.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const;
    // The address for DBUS_SESSION_BUS_ADDRESS ("unix:path=…").
    QString address() const;

    // A new connection to this bus under the given connection name (each
    // name makes a connection of its own); disconnected with the bus.
    QDBusConnection connect(const QString& name);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_address;
    QStringList m_connections;
    bool m_running = false;
};

} // namespace ovik::test
