/*
 * Relays the screensaver's D-Bus signal as lockChanged. start() subscribes to each entry of one
 * table and stop() removes the same entries, while m_started makes repeated calls harmless. The
 * current state is not queried, so a screen already locked at start() is reported only at its next
 * change.
 */
#include "Platform/Desktop/ScreenLockWatcher.h"

#include <QDBusConnection>

namespace ovik {

namespace {

struct Source {
    const char* path;
    const char* interface;
};
constexpr Source kSources[] = {
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

} // namespace

ScreenLockWatcher::ScreenLockWatcher(QObject* parent)
    : ScreenLockWatcher(QDBusConnection::sessionBus(), parent)
{
}

ScreenLockWatcher::ScreenLockWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

bool ScreenLockWatcher::start()
{
    if (m_started)
        return true;
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected())
        return false;
    // The empty service name matches any sender, so a screensaver that starts later is heard too.
    for (const Source& source : kSources)
        bus.connect(QString(), QLatin1String(source.path), QLatin1String(source.interface),
                    QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    m_started = true;
    return true;
}

void ScreenLockWatcher::stop()
{
    if (!m_started)
        return;
    QDBusConnection& bus = m_bus;
    // The arguments must equal those given to connect(), or the subscription would remain.
    for (const Source& source : kSources)
        bus.disconnect(QString(), QLatin1String(source.path), QLatin1String(source.interface),
                       QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    m_started = false;
}

void ScreenLockWatcher::onActiveChanged(bool active)
{
    // Not compared with the last value: a change announced on two of the paths is emitted twice.
    emit lockChanged(active);
}

} // namespace ovik
