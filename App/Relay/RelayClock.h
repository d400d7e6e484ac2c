#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

class QObject;

namespace ovik {

// A pending call made by RelayClock::after.
class RelayTimer {
public:
    virtual ~RelayTimer();
    // The call will not happen; harmless after it happened.
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// The relay's time: the current date for what gets stored or compared with
// stored dates, and calls after a delay measured on the monotonic clock (the
// tick, the debounce). Tests put a clock of their own in place to move time
// on instead of sitting it out. Used on the main thread.
class RelayClock {
public:
    virtual ~RelayClock();
    virtual QDateTime now() const = 0;
    // Calls `action` `seconds` from now on `context`'s thread, unless the
    // returned timer is cancelled first or `context` is destroyed.
    virtual std::shared_ptr<RelayTimer> after(double seconds, QObject* context, std::function<void()> action) = 0;

    // The system's clock: QTimer (monotonic, precise) and the current time.
    static RelayClock& system();
};

} // namespace ovik
