/*
 * Starts a pulseaudio process whose home, runtime folder, sockets and logs all lie in one
 * temporary folder, and talks to it through pactl or its command-line socket. The constructor
 * blocks until the server answers or has failed; it reports nothing itself, so isRunning() has to
 * be asked before the server is used.
 */
#include "PrivatePulseServer.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace ovik::test {

PrivatePulseServer::PrivatePulseServer(const QStringList& modules)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid())
        return;
    const QString root = m_dir->path();
    for (const char* sub : {"home", "run", "config"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = root + "/native";
    m_address = "unix:" + socket;
    m_cliSocket = root + "/cli";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root + "/home");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    // The address of the shared test server must not reach this one through the inherited
    // environment.
    env.remove("PULSE_SERVER");
    m_process.setProcessEnvironment(env);
    // With -n the default startup script is skipped, so the modules loaded are those named by -L.
    // An idle time of -1 keeps the server up while no client is connected.
    QStringList args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                        "--log-target=file:" + root + "/pulse.log",
                        "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                        "-L", "module-cli-protocol-unix socket=" + m_cliSocket};
    for (const QString& m : modules)
        args << "-L" << m;
    // The server goes with the test process, even when that is killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(root + "/stdout.log");
    m_process.setStandardErrorFile(root + "/stderr.log");
    m_process.start("pulseaudio", args);
    if (!m_process.waitForStarted(5000))
        return;
    // A started process may not listen yet, so pactl is tried up to 100 times with 100 ms between
    // tries. A server that has quit, for example over a module it could not load, ends the wait
    // early.
    for (int i = 0; i < 100; ++i) {
        if (!pactl({"info"}).isNull()) {
            m_running = true;
            return;
        }
        if (m_process.state() != QProcess::Running)
            return;
        QThread::msleep(100);
    }
}

// The process has to be gone before the members are destroyed: m_dir is declared first, so its
// folder is removed last.
PrivatePulseServer::~PrivatePulseServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool PrivatePulseServer::isRunning() const
{
    return m_running && m_process.state() == QProcess::Running;
}

QString PrivatePulseServer::address() const
{
    return m_address;
}

QString PrivatePulseServer::pactl(const QStringList& args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", m_address);
    p.setProcessEnvironment(env);
    p.start("pactl", args);
    if (!p.waitForStarted(5000) || !p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    const QByteArray out = p.readAllStandardOutput();
    // An empty but non-null string marks success without output, so isNull() means failure and
    // nothing else.
    return out.isEmpty() ? QStringLiteral("") : QString::fromUtf8(out);
}

QString PrivatePulseServer::cli(const QString& command) const
{
    QLocalSocket socket;
    socket.connectToServer(m_cliSocket);
    if (!socket.waitForConnected(3000))
        return QString();
    // The server answers a command with its output, or with nothing; it
    // keeps the connection open ("exit" would end the server itself).
    socket.write(command.toUtf8() + "\n");
    socket.waitForBytesWritten(3000);
    QByteArray answer;
    // Nothing marks the end of an answer, so 300 ms without new data counts as the end, and a call
    // takes at least that long while the connection stays open.
    while (socket.waitForReadyRead(300))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.isEmpty() ? QStringLiteral("") : QString::fromUtf8(answer);
}

PrivatePulseServer::Use::Use(const PrivatePulseServer& server)
    : m_environment("PULSE_SERVER", server.address().toUtf8())
{
}

} // namespace ovik::test
