#pragma once

#include "Platform/Notifications/NotificationCenter.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace ovik {

// The notification centre on the freedesktop.org notification server
// (org.freedesktop.Notifications on a D-Bus connection).
//
// The server numbers the notifications it shows; this centre remembers the
// number of each identifier it posted, and posts a request whose identifier
// is known as a replacement of that notification (removeDelivered closes
// it). A number is forgotten when the server reports the notification
// closed, so the next post with that identifier shows a new one. The numbers
// belong to the server process that gave them: they are kept in a small file
// with the name of that process on the bus, so that the program started
// again still replaces what it showed while the same server runs, and they
// are dropped as soon as another process owns the service (a server
// restarted or replaced numbers its notifications afresh). At most
// `rememberedAtMost` identifiers are kept, the least recently posted going
// first.
//
// The user info goes along as hints of the same names (texts, numbers and
// booleans); a request without sound carries the hint "suppress-sound". A
// server that reads the body as markup (it names "body-markup" among its
// capabilities) gets the body escaped, so it shows the text as written; the
// title is plain text for every server. The answer is asked of each server
// process once: before each post the centre asks the bus who owns the
// service, and a new owner is asked again.
class DesktopNotificationCenter : public NotificationCenter {
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* applicationName = "OVIK";
    // The program's desktop entry (packaging/ovik.desktop), sent as the hint
    // "desktop-entry" so the server shows the program's name and icon.
    static constexpr const char* desktopEntry = "ovik";
    // The program's icon in the icon theme (installed with the entry), sent
    // as the notification's application icon.
    static constexpr const char* iconName = "ovik";
    static constexpr int rememberedAtMost = 64;

    // The server on `bus` under `service`; the numbers it gave are kept in
    // `memoryFile` across runs (JSON), or in memory only when it is empty.
    explicit DesktopNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                       const QString& service = QString::fromLatin1(serviceName),
                                       const QString& memoryFile = QString());
    ~DesktopNotificationCenter() override;

    // True when the server answers GetServerInformation.
    QCoro::Task<bool> isAuthorized() override;
    QCoro::Task<> add(NotificationRequest request) override;
    QCoro::Task<> removeDelivered(QStringList identifiers) override;

    // The server's number for an identifier, 0 when none is remembered.
    uint notificationId(const QString& identifier) const;

    // Where the process's centre keeps its numbers:
    // OvikVoice/notifications.json in the data folder.
    static QString defaultMemoryFile();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ovik
