#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace ovik {

// Keeps one running instance per user. The owner is the process that holds
// an exclusive lock (flock) on a file beside the socket, taken before the
// store opens and held until the process ends; it listens on a local socket
// in the user's private runtime folder. Any other process hands its messages
// (the URLs it was started with, or "activate") to the owner and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        owner,      // this process holds the lock: it runs
        handedOver, // the owner took the messages: this process ends
        failed,     // an owner holds the lock but never took the messages
    };

    // The socket of this user: $XDG_RUNTIME_DIR/ovik.sock, or a private
    // folder in the temporary folder when there is no runtime folder.
    static QString defaultSocketPath();

    // Hands `messages` to the running instance. True when one took them all.
    static bool sendToRunning(const QStringList& messages, const QString& socketPath = defaultSocketPath(),
                              int timeoutMs = 3000);

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock when no other process holds it. True while this object
    // holds it.
    bool claim();
    // Takes the lock, or hands `messages` to the process that holds it. An
    // owner that is still starting has not served its socket yet: this
    // waits for it as long as it holds the lock (up to `patienceMs`), and
    // takes the lock itself when the owner ends first.
    Role claimOrHandOver(const QStringList& messages, int patienceMs = 120000);

    // Takes the lock (false when another process holds it), then listens (a
    // socket left behind by a crashed instance is removed first). False when
    // the lock or the socket cannot be had.
    bool listen();
    QString socketPath() const { return m_path; }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

    // Longest message accepted; longer input closes the connection.
    static constexpr int maxMessageBytes = 8192;

signals:
    void messageReceived(const QString& message);

private:
    void onNewConnection();

    QString m_path;
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
    bool m_locked = false;
    bool m_lockUnavailable = false;  // the lock file cannot be opened at all
};

} // namespace ovik
