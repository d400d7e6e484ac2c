/*
 * Lets one process own a lock file and a local socket, while later processes pass it their
 * messages and learn which role they got. The lock settles ownership and the socket only carries
 * text, so claimOrHandOver() tries claim() first and deliver() after it. An owner then calls
 * listen(), which replaces the socket file and emits messageReceived for what arrives. On the
 * wire, each message is one UTF-8 line, an empty line ends the hand-over and the owner answers
 * "ok".
 */
#include "App/Life/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ovik {

QString SingleInstance::defaultSocketPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a usable runtime directory, the user id keeps users apart: with /tmp as temp path,
    // user 1000 gets /tmp/ovik-1000/ovik.sock.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        dir = QDir::tempPath() + QStringLiteral("/ovik-") + QString::number(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir + QStringLiteral("/ovik.sock");
}

// timeoutMs bounds each wait separately, not the whole call. False can also mean that the owner
// read the messages but its answer came too late.
bool SingleInstance::sendToRunning(const QStringList& messages, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString& message : messages) {
        QByteArray line = message.toUtf8();
        // A newline ends a message on the wire, so "a\nb" is sent as "a b" rather than as two
        // messages.
        line.replace('\n', ' ');
        socket.write(line + '\n');
    }
    socket.write("\n");  // end of the hand-over
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        reply += socket.readAll();
    }
    return reply.startsWith("ok");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    // The server closes while the lock is still held, because closing removes the socket file;
    // after the release, that file could already be a new owner's.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);  // releases the lock
}

bool SingleInstance::claim()
{
    if (m_locked)
        return true;
    if (m_lockFd < 0) {
        // The descriptor stays open after a failed try, so the next call only repeats flock. The
        // kernel drops the lock when the process dies, and O_CLOEXEC stops a program started from
        // here from keeping it held.
        m_lockFd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0) {
            if (!m_lockUnavailable)
                qWarning("[OvikVoice] single instance: cannot open the lock file %s: %s", qPrintable(lockPath()),
                         strerror(errno));
            m_lockUnavailable = true;
            return false;
        }
    }
    m_locked = ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}

namespace {

// notServed doesn't tell why; claimOrHandOver() finds out from m_locked and the elapsed time.
enum class Delivery { taken, notServed };

// One try at handing `messages` over the socket. While the owner has not
// answered, `keepWaiting` is asked every half second; a connection the owner
// has accepted but not yet served (its event loop is not running yet) is
// waited on for as long as it says so.
Delivery deliver(const QStringList& messages, const QString& socketPath, const std::function<bool()>& keepWaiting)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(500))
        return Delivery::notServed;
    for (const QString& message : messages) {
        QByteArray line = message.toUtf8();
        line.replace('\n', ' ');
        socket.write(line + '\n');
    }
    socket.write("\n");  // end of the hand-over
    while (socket.bytesToWrite() > 0) {
        // The connection state is tested first because keepWaiting may take the lock as a side
        // effect.
        if (!socket.waitForBytesWritten(500) && (socket.state() != QLocalSocket::ConnectedState || !keepWaiting()))
            return Delivery::notServed;
    }
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (socket.waitForReadyRead(500)) {
            reply += socket.readAll();
            continue;
        }
        if (socket.state() != QLocalSocket::ConnectedState || !keepWaiting())
            return Delivery::notServed;
    }
    return reply.startsWith("ok") ? Delivery::taken : Delivery::notServed;
}

} // namespace

SingleInstance::Role SingleInstance::claimOrHandOver(const QStringList& messages, int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    // Waiting on the owner goes on while it holds the lock; once it ends,
    // the lock is free and this process takes it.
    const auto keepWaiting = [&] { return !claim() && waited.elapsed() < patienceMs; };
    for (;;) {
        if (claim())
            return Role::owner;
        // listen() accepts this lockless owner too, through m_lockUnavailable.
        if (m_lockUnavailable)  // no lock to be had: whoever answers on the socket runs
            return sendToRunning(messages, m_path) ? Role::handedOver : Role::owner;
        if (deliver(messages, m_path, keepWaiting) == Delivery::taken)
            return Role::handedOver;
        // keepWaiting may have taken the lock during deliver(). Without this check, a process
        // whose patience has just run out would report failed while holding the lock.
        if (m_locked)
            return Role::owner;
        // Tested after the delivery, so even a patience of 0 gets one try.
        if (waited.elapsed() >= patienceMs) {
            qWarning("[OvikVoice] single instance: the running instance holds %s but did not take the hand-over "
                     "within %d s",
                     qPrintable(lockPath()), patienceMs / 1000);
            return Role::failed;
        }
        // An owner that isn't listening yet refuses at once, and the loop would spin without this
        // pause.
        QThread::msleep(100);
    }
}

bool SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return true;
    // The lock decides who owns the socket: a socket file left while nobody
    // holds the lock is a leftover of an instance that died.
    if (!claim() && !m_lockUnavailable) {
        qWarning("[OvikVoice] single instance: another instance holds %s", qPrintable(lockPath()));
        return false;
    }
    // Must come after the lock check, or it would unlink the socket of a live owner.
    QLocalServer::removeServer(m_path);
    delete m_server;
    m_server = new QLocalServer(this);
    // Takes effect only when set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qWarning("[OvikVoice] single instance: cannot listen on %s: %s", qPrintable(m_path),
                 qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A read may end mid-line, so the rest waits in a property of its own socket. If
            // "a\nb" arrives and then "c\n\n", the first read emits "a" and the second emits "bc"
            // and answers.
            QByteArray buffer = socket->property("ovikBuffer").toByteArray() + socket->readAll();
            if (buffer.size() > maxMessageBytes * 4) {
                socket->abort();
                return;
            }
            QStringList messages;
            bool done = false;
            int newline;
            while ((newline = int(buffer.indexOf('\n'))) >= 0) {
                const QByteArray line = buffer.left(newline);
                buffer.remove(0, newline + 1);
                if (line.isEmpty()) {
                    done = true;
                    break;
                }
                if (line.size() <= maxMessageBytes)
                    messages.append(QString::fromUtf8(line));
            }
            socket->setProperty("ovikBuffer", buffer);
            if (done) {
                // The answer goes out before the messages are emitted, so the sender doesn't wait
                // for the slots.
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
            }
            for (const QString& message : messages)
                emit messageReceived(message);
        });
    }
}

} // namespace ovik
