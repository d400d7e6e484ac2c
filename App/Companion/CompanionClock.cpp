/*
 * Runs delayed callbacks on Qt timers and builds cancellable coroutine waits on top of them. While
 * a wait is pending, TaskScope holds its coroutine under a wait number and the clock holds its
 * callback. The timer or cancel(), whichever comes first, removes the entry and then resumes the
 * coroutine, which keeps a handle from being resumed twice.
 */
#include "App/Companion/CompanionClock.h"

#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovik {

namespace {
CompanionClock* g_shared = nullptr;
}

CompanionClock& CompanionClock::shared()
{
    if (g_shared)
        return *g_shared;
    static SystemCompanionClock* system = new SystemCompanionClock();  // lives until the process ends
    return *system;
}

void CompanionClock::setShared(CompanionClock* clock)
{
    g_shared = clock;
}

SystemCompanionClock::SystemCompanionClock()
{
    m_elapsed.start();
}

SystemCompanionClock::~SystemCompanionClock()
{
    qDeleteAll(m_timers);
}

qint64 SystemCompanionClock::nowMs() const
{
    return m_elapsed.elapsed();
}

int SystemCompanionClock::localHour() const
{
    return QTime::currentTime().hour();
}

quint64 SystemCompanionClock::schedule(qint64 ms, std::function<void()> fire)
{
    const quint64 id = m_nextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, fire = std::move(fire)] {
        // The timer is still emitting here, so it is deleted later; taking it out first makes a
        // late unschedule of this id do nothing.
        if (QTimer* t = m_timers.take(id))
            t->deleteLater();
        fire();
    });
    m_timers.insert(id, timer);
    // Negative waits count as 0; those beyond 2147483647 ms, about 24 days, are cut to that.
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemCompanionClock::unschedule(quint64 id)
{
    if (QTimer* timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

std::shared_ptr<TaskScope> TaskScope::make(CompanionClock& clock)
{
    return std::shared_ptr<TaskScope>(new TaskScope(clock));
}

TaskScope::Wait TaskScope::wait(double seconds)
{
    return waitMs(std::llround(seconds * 1000.0));
}

TaskScope::Wait TaskScope::waitMs(qint64 ms)
{
    return Wait{shared_from_this(), ms};
}

void TaskScope::Wait::await_suspend(std::coroutine_handle<> handle)
{
    TaskScope* s = scope.get();
    const quint64 number = s->m_nextWait++;
    // The callback keeps the scope alive while the wait is pending.
    const quint64 clockId = s->m_clock->schedule(ms, [keep = scope, number] {
        const auto it = keep->m_pending.find(number);
        if (it == keep->m_pending.end())
            return;
        const std::coroutine_handle<> waiting = it->second.second;
        keep->m_pending.erase(it);
        waiting.resume();
    });
    // Added after schedule returns, so a clock must not call back from inside schedule: the
    // callback would find no entry and leave the coroutine suspended.
    s->m_pending.emplace(number, std::make_pair(clockId, handle));
}

void TaskScope::cancel()
{
    const std::shared_ptr<TaskScope> keep = shared_from_this();
    // Set before any resume, so a resumed task that waits again passes await_ready and adds no new
    // entry.
    m_cancelled = true;
    while (!m_pending.empty()) {
        // Read afresh each round, because a resumed task may change m_pending, for instance by
        // cancelling again.
        const auto it = m_pending.begin();
        const auto [clockId, waiting] = it->second;
        m_pending.erase(it);
        m_clock->unschedule(clockId);
        waiting.resume();
    }
}

} // namespace ovik
