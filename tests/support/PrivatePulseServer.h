#pragma once

#include "ScopedEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ovik::test {

// A PulseAudio server of one test's own, for tests that change server state
// (default devices, loaded modules) which the shared test server must keep.
// It listens on a socket in a temporary folder, loads the given modules
// besides its native protocol, and is stopped when the object goes away.
class PrivatePulseServer {
public:
    // Each entry is one module line, for example
    // "module-null-sink sink_name=speakers".
    explicit PrivatePulseServer(const QStringList& modules);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool isRunning() const;
    // The server's process id (to pause it with SIGSTOP, for example).
    qint64 pid() const { return m_process.processId(); }
    // The address for PULSE_SERVER ("unix:/…/native").
    QString address() const;

    // Runs pactl against this server; returns its standard output, or a
    // null string when it failed.
    QString pactl(const QStringList& args) const;

    // Sends one command to the server's command-line interface (for what
    // pactl cannot do, such as "kill-source-output 3"); returns its answer,
    // or a null string when the server could not be reached.
    QString cli(const QString& command) const;

    // Points $PULSE_SERVER at this server for as long as the returned object
    // lives, then puts the old value back.
    class Use {
    public:
        explicit Use(const PrivatePulseServer& server);

    private:
        ScopedEnvironment m_environment;
    };

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_address;
    QString m_cliSocket;
    bool m_running = false;
};

} // namespace ovik::test
