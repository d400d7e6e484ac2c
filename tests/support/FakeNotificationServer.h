#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace ovik::test {

// A desktop notification server for tests: serves the
// org.freedesktop.Notifications interface on a D-Bus connection, records
// every notification posted to it and keeps the ones shown, by number, the
// way a real server does (a post that names a shown number replaces it).
//
// On a bus that other tests share, only one process can own the service's
// name at a time: give each test a bus of its own (PrivateSessionBus), or
// serialise the tests that register it.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        uint id = 0;
        uint replacesId = 0;
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
    };

    // Registers the server on `bus` under `service`; isRegistered() tells
    // whether that worked. Unregistered when the object goes.
    explicit FakeNotificationServer(const QDBusConnection& bus,
                                    const QString& service = QStringLiteral("org.freedesktop.Notifications"),
                                    QObject* parent = nullptr);
    ~FakeNotificationServer() override;

    bool isRegistered() const { return m_registered; }

    // Every Notify call, oldest first.
    QList<Notification> received() const { return m_received; }
    // The notifications on screen now, by number.
    QMap<uint, Notification> shown() const { return m_shown; }

    // Closes a shown notification as the user would (reason 2: dismissed),
    // telling clients through NotificationClosed.
    void dismiss(uint id);

    // While set, Notify answers with a D-Bus error instead of showing.
    void setRefusing(bool refusing) { m_refusing = refusing; }

    // Spins the event loop until `count` notifications have been received
    // or the time is up; returns whether they were.
    bool waitForNotifications(int count, int timeoutMs = 10000) const;

    // What GetCapabilities announces ("body" and "sound" unless set; a
    // server reading markup adds "body-markup"), and how often it was asked.
    void setCapabilities(const QStringList& capabilities) { m_capabilities = capabilities; }
    int capabilityQueries() const { return m_capabilityQueries; }

    // Whether the server offers Inhibit / UnInhibit (as Plasma's does);
    // without it both answer with an unknown-method error.
    void setOffersInhibit(bool offers) { m_offersInhibit = offers; }
    // The inhibitions held now, by cookie (their reasons), and every
    // Inhibit / UnInhibit call in order ("inhibit <cookie>", "uninhibit <cookie>").
    QMap<uint, QString> inhibitions() const { return m_inhibitions; }
    QStringList inhibitCalls() const { return m_inhibitCalls; }

    // Called after each Notify call was recorded (a plain callback: every
    // signal of this object is a D-Bus signal).
    std::function<void(const Notification&)> onNotification;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);
    uint Inhibit(const QString& desktopEntry, const QString& reason, const QVariantMap& hints);
    void UnInhibit(uint cookie);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    QDBusConnection m_bus;
    QString m_service;
    bool m_registered = false;
    bool m_refusing = false;
    uint m_nextId = 1;
    QList<Notification> m_received;
    QMap<uint, Notification> m_shown;
    QStringList m_capabilities{QStringLiteral("body"), QStringLiteral("sound")};
    int m_capabilityQueries = 0;
    bool m_offersInhibit = false;
    uint m_nextCookie = 1;
    QMap<uint, QString> m_inhibitions;
    QStringList m_inhibitCalls;
};

} // namespace ovik::test
