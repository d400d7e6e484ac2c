// The screen lock as a screensaver service on a private D-Bus announces it.
#include "Platform/Desktop/ScreenLockWatcher.h"

#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

TEST(DayLogScreenLock, ActiveChangedOfEitherServiceReportsTheLock)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    ScreenLockWatcher watcher(bus.connect("client"));
    ASSERT_TRUE(watcher.start());
    QSignalSpy changes(&watcher, &ScreenLockWatcher::lockChanged);
    QDBusConnection service = bus.connect("screensaver");

    struct Case {
        const char* path;
        const char* interface;
        bool active;
    } cases[] = {
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", true},
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", false},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", false},
    };
    for (const Case& c : cases) {
        QDBusMessage signal = QDBusMessage::createSignal(c.path, c.interface, "ActiveChanged");
        signal << c.active;
        ASSERT_TRUE(service.send(signal));
        ASSERT_TRUE(changes.wait(5000)) << c.interface;
        EXPECT_EQ(changes.takeFirst().first().toBool(), c.active) << c.interface;
    }

    // Another signal of the same name elsewhere says nothing.
    QDBusMessage other = QDBusMessage::createSignal("/org/example/Saver", "org.example.Saver", "ActiveChanged");
    other << true;
    service.send(other);
    EXPECT_FALSE(changes.wait(500));
}

} // namespace
