#include "SessionBus.h"

#include "Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

namespace ovik::e2e {

namespace {

// Only the bus itself: no service files, so nothing is started on demand
// (the system's files would start gnome-keyring on the first call).
QByteArray busConfig(const QString& socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        + QFile::encodeName(socket)
        + "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n";
}

void endWithTheTestProcess(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

SessionBus::SessionBus(const QString& dir, const QString& home, const QString& runtimeDir, Secrets secrets)
{
    QDir().mkpath(dir);
    const QString socket = dir + QStringLiteral("/bus");
    const QString config = dir + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(busConfig(socket)) < 0) {
        m_failure = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    file.close();
    m_address = QStringLiteral("unix:path=") + socket;

    endWithTheTestProcess(m_daemon);
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.setStandardOutputFile(dir + QStringLiteral("/dbus.log"));
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!m_daemon.waitForStarted(10000)) {
        m_failure = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    if (!waitFor([&] { return hasOwner(QStringLiteral("org.freedesktop.DBus")); }, 20000)) {
        m_failure = QStringLiteral("the session bus did not come up");
        return;
    }
    if (secrets == Secrets::keyRing && !startKeyRing(home, runtimeDir, dir))
        return;
}

bool SessionBus::startKeyRing(const QString& home, const QString& runtimeDir, const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // --unlock reads the login key ring's password from standard input and
    // creates that key ring when there is none yet.
    const QString password = dir + QStringLiteral("/keyring-password");
    QFile passwordFile(password);
    if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write("ovik-e2e") < 0) {
        m_failure = QStringLiteral("cannot write %1").arg(password);
        return false;
    }
    passwordFile.close();
    m_keyRing.setStandardInputFile(password);
    m_keyRing.setProcessEnvironment(env);
    endWithTheTestProcess(m_keyRing);
    m_keyRing.setProcessChannelMode(QProcess::MergedChannels);
    m_keyRing.setStandardOutputFile(dir + QStringLiteral("/keyring.log"));
    m_keyRing.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyRing.waitForStarted(10000)) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyRing.errorString();
        return false;
    }
    if (!waitFor([&] { return hasOwner(QStringLiteral("org.freedesktop.secrets")); }, 30000)) {
        QFile log(dir + QStringLiteral("/keyring.log"));
        log.open(QIODevice::ReadOnly);
        m_failure = QStringLiteral("the Secret Service did not come up: ") + QString::fromUtf8(log.readAll());
        return false;
    }
    return true;
}

SessionBus::~SessionBus()
{
    stop(m_keyRing);
    stop(m_daemon);
}

bool SessionBus::hasOwner(const QString& name) const
{
    const QString connectionName = QStringLiteral("ovik-e2e-") + QUuid::createUuid().toString(QUuid::Id128);
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        if (bus.isConnected())
            owned = bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return owned;
}

} // namespace ovik::e2e
