#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace ovik::e2e {

// A D-Bus session bus of one test case's own, with gnome-keyring's Secret
// Service on it (its login collection created and unlocked), or with no
// Secret Service at all. The bus starts nothing on demand, so a bus without
// the key ring stays without one. Both daemons end with this object, and
// with the test process if that is killed.
class SessionBus {
public:
    enum class Secrets { keyRing, none };

    // `dir` holds the bus socket and configuration; the key ring keeps its
    // files under `home` (the case's home folder) and its control socket in
    // `runtimeDir`, as on a desktop.
    SessionBus(const QString& dir, const QString& home, const QString& runtimeDir, Secrets secrets);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when everything asked for runs; otherwise what went wrong.
    QString failure() const { return m_failure; }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

    // Whether `name` has an owner on the bus.
    bool hasOwner(const QString& name) const;

private:
    bool startKeyRing(const QString& home, const QString& runtimeDir, const QString& dir);

    QString m_address;
    QString m_failure;
    QProcess m_daemon;
    QProcess m_keyRing;
};

} // namespace ovik::e2e
