/*
 * Answers desktop notification calls that arrive over D-Bus and keeps two records of them: a log
 * of each Notify call, refused ones included, and a map of what is still shown. Notify adds to
 * both, while CloseNotification and dismiss take from the map and emit NotificationClosed, leaving
 * the log as it was. Inhibitions follow the same pattern, with a map of the cookies held and a log
 * of the calls.
 */
#include "FakeNotificationServer.h"

#include "TempHome.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace ovik::test {

FakeNotificationServer::FakeNotificationServer(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), m_bus(bus), m_service(service)
{
    if (!m_bus.isConnected())
        return;
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds the methods already there.
    if (!m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return;
    m_registered = m_bus.registerService(m_service);
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (!m_bus.isConnected())
        return;
    if (m_registered)
        m_bus.unregisterService(m_service);
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    Notification n;
    n.replacesId = replacesId;
    n.appName = appName;
    n.appIcon = appIcon;
    n.summary = summary;
    n.body = body;
    n.actions = actions;
    n.hints = hints;
    n.expireTimeout = expireTimeout;
    // A refused call is logged with id 0, uses up no number and does not enter m_shown. The 0
    // returned is not sent, because the error reply has already answered the call.
    if (m_refusing) {
        m_received.append(n);
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("notifications are turned off"));
        if (onNotification)
            onNotification(n);
        return 0;
    }
    // A number that is still shown is replaced in place; any other number
    // (0, or one closed meanwhile) gets a new notification.
    n.id = (replacesId != 0 && m_shown.contains(replacesId)) ? replacesId : m_nextId++;
    m_received.append(n);
    // insert overwrites the entry of a replaced number, so m_shown holds the newest content while
    // m_received keeps both posts.
    m_shown.insert(n.id, n);
    if (onNotification)
        onNotification(n);
    return n.id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    ++m_capabilityQueries;
    return m_capabilities;
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("ovik-tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotificationServer::CloseNotification(uint id)
{
    // remove returns 0 for a number that is not shown, so closing twice emits one signal. Reason 3
    // means closed by a call to this method.
    if (m_shown.remove(id))
        emit NotificationClosed(id, 3);
}

void FakeNotificationServer::dismiss(uint id)
{
    if (m_shown.remove(id))
        emit NotificationClosed(id, 2);
}

bool FakeNotificationServer::waitForNotifications(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_received.size() >= count; }, timeoutMs);
}

uint FakeNotificationServer::Inhibit(const QString&, const QString& reason, const QVariantMap&)
{
    if (!m_offersInhibit) {
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method 'Inhibit'"));
        return 0;
    }
    // Cookies count up from 1, which leaves 0 for the error path above.
    const uint cookie = m_nextCookie++;
    m_inhibitions.insert(cookie, reason);
    m_inhibitCalls.append(QStringLiteral("inhibit %1").arg(cookie));
    return cookie;
}

void FakeNotificationServer::UnInhibit(uint cookie)
{
    if (!m_offersInhibit) {
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method 'UnInhibit'"));
        return;
    }
    // An unknown cookie removes nothing, yet the call is still logged, so a repeated release shows
    // up in inhibitCalls().
    m_inhibitions.remove(cookie);
    m_inhibitCalls.append(QStringLiteral("uninhibit %1").arg(cookie));
}

} // namespace ovik::test
