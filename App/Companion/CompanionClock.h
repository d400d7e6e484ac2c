#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace ovik {

// The time of the companion's timed work (the face's loops and acts, the
// wardrobe's roll, the shop's notice): waits on a monotonic clock and the
// local hour. Replaceable, so that tests drive time by hand.
class CompanionClock {
public:
    virtual ~CompanionClock() = default;

    // Milliseconds on the monotonic clock.
    virtual qint64 nowMs() const = 0;
    // The hour of the local calendar, 0 … 23.
    virtual int localHour() const = 0;

    // Calls `fire` once `ms` milliseconds have passed (from the event loop);
    // the id stops it with unschedule.
    virtual quint64 schedule(qint64 ms, std::function<void()> fire) = 0;
    virtual void unschedule(quint64 id) = 0;

    // The one used when none is given: the system clock, or the one
    // installed with setShared (not owned; nullptr goes back).
    static CompanionClock& shared();
    static void setShared(CompanionClock* clock);
};

// Qt's precise timers and the system's local time.
class SystemCompanionClock : public QObject, public CompanionClock {
public:
    SystemCompanionClock();
    ~SystemCompanionClock() override;

    qint64 nowMs() const override;
    int localHour() const override;
    quint64 schedule(qint64 ms, std::function<void()> fire) override;
    void unschedule(quint64 id) override;

private:
    QElapsedTimer m_elapsed;
    quint64 m_nextId = 1;
    QHash<quint64, QTimer*> m_timers;
};

// A group of timed tasks that end together. Its waits are suspensions of a
// coroutine on the clock; cancelling the scope makes every wait in progress
// return at once, and every later one return without waiting, so the tasks
// run their remaining steps straight through and nothing is left waiting.
class TaskScope : public std::enable_shared_from_this<TaskScope> {
public:
    static std::shared_ptr<TaskScope> make(CompanionClock& clock = CompanionClock::shared());

    bool isCancelled() const { return m_cancelled; }
    // Resumes the waiting tasks in the order they began to wait.
    void cancel();

    CompanionClock& clock() const { return *m_clock; }

    struct Wait {
        std::shared_ptr<TaskScope> scope;
        qint64 ms = 0;
        bool await_ready() const noexcept { return scope->m_cancelled; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    // Waits `seconds`, rounded to whole milliseconds.
    Wait wait(double seconds);
    Wait waitMs(qint64 ms);

private:
    explicit TaskScope(CompanionClock& clock) : m_clock(&clock) {}

    CompanionClock* m_clock;
    bool m_cancelled = false;
    quint64 m_nextWait = 1;
    // wait number → (clock id, waiting coroutine)
    std::map<quint64, std::pair<quint64, std::coroutine_handle<>>> m_pending;
};

} // namespace ovik
