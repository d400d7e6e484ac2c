// ovik-fake-notifications LOG_FILE
// A desktop notification server for end-to-end tests: owns
// org.freedesktop.Notifications on the session bus named by
// DBUS_SESSION_BUS_ADDRESS and appends one JSON line per notification posted
// to LOG_FILE ({"id", "replacesId", "appName", "appIcon", "summary", "body",
// "hints"}).
// Prints "ready" once the name is owned; runs until it is terminated.
#include "FakeNotificationServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ovik-fake-notifications LOG_FILE\n");
        return 2;
    }
    // Goes with the test that started it. Each line is written whole as it
    // comes, so ending by the signal loses nothing.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const QString logPath = QString::fromLocal8Bit(argv[1]);

    ovik::test::FakeNotificationServer server(QDBusConnection::sessionBus());
    if (!server.isRegistered()) {
        std::fprintf(stderr, "ovik-fake-notifications: could not own the service name\n");
        return 1;
    }
    server.onNotification = [logPath](const ovik::test::FakeNotificationServer::Notification& n) {
        const QJsonObject line{{"id", qint64(n.id)},
                               {"replacesId", qint64(n.replacesId)},
                               {"appName", n.appName},
                               {"appIcon", n.appIcon},
                               {"summary", n.summary},
                               {"body", n.body},
                               {"hints", QJsonObject::fromVariantMap(n.hints)}};
        QFile log(logPath);
        if (log.open(QIODevice::Append))
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    };
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
