#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace ovik {

// Keeps one running instance per user: the first process listens on a local
// socket in the user's private runtime folder; a later process hands its
// messages (the URLs it was started with, or "activate") to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket of this user: $XDG_RUNTIME_DIR/ovik.sock, or a private
    // folder in the temporary folder when there is no runtime folder.
    static QString defaultSocketPath();

    // Hands `messages` to the running instance. True when one took them all.
    static bool sendToRunning(const QStringList& messages, const QString& socketPath = defaultSocketPath(),
                              int timeoutMs = 3000);

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening (a socket left behind by a crashed instance is
    // removed first). False when the socket cannot be created.
    bool listen();
    QString socketPath() const { return m_path; }

    // Longest message accepted; longer input closes the connection.
    static constexpr int maxMessageBytes = 8192;

signals:
    void messageReceived(const QString& message);

private:
    void onNewConnection();

    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace ovik
