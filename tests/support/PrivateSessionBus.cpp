/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon with it and hands out named
 * connections to that bus. The constructor blocks until the daemon is ready or has failed, and
 * isRunning() tells which. The names given out are remembered, because the destructor has to drop
 * them from Qt's table of connections before it stops the daemon.
 */
#include "PrivateSessionBus.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>

#include <csignal>
#include <sys/prctl.h>

namespace ovik::test {

PrivateSessionBus::PrivateSessionBus()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid())
        return;
    const QString root = m_dir->path();
    const QString socket = root + "/bus";
    m_address = "unix:path=" + socket;
    // No service folders: nothing on this bus is started on demand, so a
    // name nobody owns stays unowned.
    QFile config(root + "/bus.conf");
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>%1</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n").arg(m_address).toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    config.close();

    // Ties the daemon's life to the test process, so a killed test leaves no bus behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(root + "/stderr.log");
    // The daemon prints its address once it accepts connections; a socket
    // file alone may not be listening yet.
    m_process.start(QStringLiteral("dbus-daemon"),
                    {"--config-file=" + config.fileName(), "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_process.waitForStarted(10000))
        return;
    QByteArray printed;
    QElapsedTimer timer;
    timer.start();
    // The address may arrive in pieces, so reading goes on until its line feed. Waiting one second
    // at a time lets the loop notice a daemon that has quit, with 30 seconds as the limit overall.
    while (!printed.contains('\n') && timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(1000);
        printed += m_process.readAllStandardOutput();
    }
    m_running = printed.contains('\n') && QFileInfo::exists(socket);
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_process.state() != QProcess::NotRunning) {
        // Asks the daemon to end first and kills it if it has not done so after 5 seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool PrivateSessionBus::isRunning() const
{
    return m_running && m_process.state() == QProcess::Running;
}

QString PrivateSessionBus::address() const
{
    return m_address;
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Shared by all instances: two buses asked for "app" give "ovik-test-0-app" and
    // "ovik-test-1-app", and so do two calls on one bus.
    static QAtomicInt serial;
    // Connection names are process-wide: make each one unique to this bus.
    const QString unique = QStringLiteral("ovik-test-%1-%2").arg(serial.fetchAndAddRelaxed(1)).arg(name);
    m_connections.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace ovik::test
