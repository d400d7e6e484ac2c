#pragma once

#include <functional>
#include <memory>
#include <optional>

class QString;

namespace ovik {

// Whether the network can be used now.
enum class NetworkPathStatus { satisfied, unsatisfied };

// Watches the network and reports each new path status. Used on the main
// thread; the handler is called there.
class NetworkPathMonitor {
public:
    using Handler = std::function<void(NetworkPathStatus)>;

    virtual ~NetworkPathMonitor() = default;

    // Starts watching: the handler gets the current status soon after, then
    // every change. A second start does nothing.
    virtual void start(Handler handler) = 0;
    // Stops the updates; the handler is not called again.
    virtual void cancel() = 0;
    // Started, not cancelled, and on a backend that tells reachability: the
    // handler hears of the network's changes.
    virtual bool isWatching() const = 0;
};

// The system's monitor on QNetworkInformation: the default backend of the
// desktop (NetworkManager), else any backend that can tell reachability.
// Online counts as satisfied, every other reachability as unsatisfied. With
// no backend at all there are no updates.
std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor();

// The same on the named QNetworkInformation backend only (tests).
std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor(const QString& backend);

} // namespace ovik
