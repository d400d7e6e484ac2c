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
// is known as a replacement of that notification. A number is forgotten
// when the server reports the notification closed, so the next post with
// that identifier shows a new one. The user info goes along as hints of the
// same names (texts, numbers and booleans); a request without sound carries
// the hint "suppress-sound". A server that reads the body as markup (it
// names "body-markup" among its capabilities) gets the body escaped, so it
// shows the text as written; the title is plain text for every server.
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

    // The server on `bus` under `service`.
    explicit DesktopNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                       const QString& service = QString::fromLatin1(serviceName));
    ~DesktopNotificationCenter() override;

    // True when the server answers GetServerInformation.
    QCoro::Task<bool> isAuthorized() override;
    QCoro::Task<> add(NotificationRequest request) override;

    // The server's number for an identifier, 0 when none is remembered.
    uint notificationId(const QString& identifier) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ovik
