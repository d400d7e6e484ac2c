/*
 * Lets a later process pass its messages to the one already running, over a local socket. A
 * message is one line of UTF-8, an empty line ends the hand-over, and the listener answers "ok".
 * The sending side blocks and needs no event loop; the listening side works from signals and
 * passes each message on as messageReceived. Both sides must use the same socket path.
 */
#include "App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace ovik {

QString SingleInstance::defaultSocketPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        // The user id keeps the folders of different users apart: user 1000 gets "ovik-1000" in
        // the temporary folder.
        dir = QDir::tempPath() + QStringLiteral("/ovik-") + QString::number(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir + QStringLiteral("/ovik.sock");
}

bool SingleInstance::sendToRunning(const QStringList& messages, const QString& socketPath, int timeoutMs)
{
    // The timeout applies to each wait separately, so the whole call can take longer than
    // `timeoutMs`.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString& message : messages) {
        QByteArray line = message.toUtf8();
        // A line break inside a message would split it, and two in a row would end the hand-over
        // early.
        line.replace('\n', ' ');
        socket.write(line + '\n');
    }
    socket.write("\n");  // end of the hand-over
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    // The answer may arrive in pieces, so reading goes on until its line is complete. If the
    // listener closes the connection first, the wait fails and the result is false.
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
    if (m_server)
        m_server->close();
}

bool SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return true;
    // A live instance keeps its socket. (Listening would not fail: with
    // access options the server is bound elsewhere and renamed over the
    // path.) A socket file nobody answers on is a leftover of one that died.
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(300)) {
            qWarning("[OvikVoice] single instance: another instance holds %s", qPrintable(m_path));
            return false;
        }
    }
    // Must come after the probe, because it deletes the socket file whoever owns it.
    QLocalServer::removeServer(m_path);
    delete m_server;
    m_server = new QLocalServer(this);
    // Limits connections to the same user. The option takes effect only when set before listen().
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
    // Several connections may be waiting by the time the signal is handled, so all of them are
    // taken.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A read may stop in the middle of a line. The rest is kept as a property of the
            // socket, so each connection has its own and it goes away with the socket.
            QByteArray buffer = socket->property("ovikBuffer").toByteArray() + socket->readAll();
            // The bound is 4 × 8192 = 32768 bytes, counting what was left over from earlier reads.
            // Past it the connection is dropped without an "ok", so a sender waiting for the
            // answer gets false.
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
            // The answer goes out before the messages are handled, so the sender does not wait for
            // the receivers of messageReceived.
            if (done) {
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
