#pragma once

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QObject;

namespace ovik {

// A pending call made by Clock::after.
class ClockTimer {
public:
    virtual ~ClockTimer();
    // The call will not happen; harmless after it happened.
    virtual void cancel() = 0;
    // Neither called nor cancelled yet.
    virtual bool isPending() const = 0;
};

// The time and the timers of the recording engine's waits (stop limits,
// watchdogs, retry intervals), in one place so that tests can move time on
// instead of sitting it out. Waits are measured on a monotonic clock; now()
// is the wall-clock time for dates that get stored or compared with stored
// ones. Used on the main thread.
class Clock {
public:
    virtual ~Clock();

    virtual QDateTime now() const = 0;
    // Calls `action` on `context`'s thread `seconds` from now, unless the
    // returned timer is cancelled first or `context` is destroyed.
    virtual std::shared_ptr<ClockTimer> after(double seconds, QObject* context, std::function<void()> action) = 0;

    // Suspends the caller for `seconds`; resumes on the thread of `context`.
    // When `context` is destroyed first, the caller is resumed at once, from
    // inside its destructor, instead of staying suspended for the rest of the
    // process: a caller that goes on after the sleep checks that its context
    // is still there (a QPointer to it is already null then).
    QCoro::Task<> sleep(double seconds, QObject* context);

    // The clock in use: the system's, unless a test put another in place.
    static Clock& shared();
    // Replaces the shared clock (tests); nullptr restores the system's.
    static void setSharedForTesting(Clock* clock);
};

// The system clock: QTimer on the monotonic clock, and the current time.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::shared_ptr<ClockTimer> after(double seconds, QObject* context, std::function<void()> action) override;
};

} // namespace ovik
