#pragma once

#include "Core/OvikError.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace ovik {

// What one notification shows.
struct NotificationContent {
    QString title;
    QString body;
    // Whether the server plays its default sound with it.
    bool playsSound = true;
    // Extra values carried along with the notification (sent as hints).
    QVariantMap userInfo;
};

// A notification to show at once. A request with the identifier of one
// shown before replaces it instead of adding another.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
};

// The notification server refused a request or could not be reached.
class NotificationError : public OvikError {
public:
    enum Code { notAvailable = 1, refused = 2 };
    static QString domainName() { return QStringLiteral("Notifications"); }
    NotificationError(Code code, const QString& message) : OvikError(domainName(), code, message) {}
};

// The desktop's notification centre, as the program uses it: whether it
// may show notifications now, and showing one. Used on the main thread.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Whether notifications can be shown now. There is no prompt on the
    // desktop: they can while a notification server answers.
    virtual QCoro::Task<bool> isAuthorized() = 0;

    // Shows the request at once. Throws NotificationError when the server
    // is missing or refuses it.
    virtual QCoro::Task<> add(NotificationRequest request) = 0;

    // Takes the notifications shown with these identifiers off the desktop
    // and forgets them, so that the next request with one of them shows a
    // new notification. Identifiers with nothing shown are skipped; never
    // throws.
    virtual QCoro::Task<> removeDelivered(QStringList identifiers) = 0;

    // The process's centre: the desktop's notification server on the
    // session bus, made on first use and kept for the life of the process.
    static NotificationCenter& current();
    // Replaces the process's centre (tests); nullptr goes back to the
    // desktop's. The centre set must outlive its use.
    static void setCurrentForTesting(NotificationCenter* center);
};

} // namespace ovik
