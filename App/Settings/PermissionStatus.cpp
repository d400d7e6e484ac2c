/*
 * Probes the accessibility bus and the sound server directly, so a service that cannot be reached
 * reads the same as a permission not granted.
 */
#include "App/Settings/PermissionStatus.h"

#include "App/Recording/ScreenGrab.h"
#include "Platform/PulseAudio.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace ovik::PermissionStatus {

bool screenRecording()
{
    return ScreenGrab::preflightAccess();
}

bool accessibility()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Waits at most 2000 ms; a timeout comes back as an error message, which the type check below
    // turns into false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return !reply.arguments().first().toString().isEmpty();
}

bool microphone()
{
    // A std::exception from connecting or listing sources ends as false, as does a list holding
    // only monitors.
    try {
        PulseConnection pulse(QString(), 2000);
        for (const PulseSourceInfo& source : pulse.sources())
            if (!source.isMonitor)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

} // namespace ovik::PermissionStatus
