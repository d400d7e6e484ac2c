#pragma once

#include <QStringList>

#include <functional>
#include <optional>

namespace ovik {

// What the program was started with: the `ovik:` URLs to hand over or
// handle, and the process to wait for (a relaunch).
struct LaunchOptions {
    QStringList urls;
    std::optional<qint64> waitForPid;
};

LaunchOptions parseLaunchArguments(const QStringList& arguments);

// The arguments a relaunched instance gets: wait until `pid` has ended.
QStringList relaunchArguments(qint64 pid);

// Waits (without an event loop) until the process ends or the time is up;
// returns whether it ended.
bool waitForProcessToEnd(qint64 pid, int timeoutMs);

// Starts a new instance of the program first, then ends this one through
// `quit` (the application's quit by default). The new instance waits for this
// one to end before it takes over. Returns false, leaving this instance
// running, when the new one could not be started.
bool relaunchApplication(const std::function<void()>& quit = {});

} // namespace ovik
