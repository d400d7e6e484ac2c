/*
 * Supplies the current time, one-shot timers and a coroutine sleep through one shared Clock.
 * shared() returns the override when one is set, else a SystemClock built on first use. sleep() is
 * built on the virtual after(), so a replacement clock drives the sleeps as well as the timers.
 */
#include "Core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace ovik {

namespace {

// Not owned: the clock put here must live until it is replaced or reset to nullptr.
Clock* g_override = nullptr;

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(double seconds, QObject* context, std::function<void()> action)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer = m_timer, action = std::move(action)] {
            // Queued before the action runs, because the action may destroy the context and this
            // timer with it; nothing touches the timer afterwards.
            timer->deleteLater();
            action();
        });
        // Rounded up so that a wait is not cut short: 0.0004 s becomes 1 ms. Negative waits become
        // 0, and the top is the largest int, about 24.8 days.
        m_timer->start(int(std::clamp(std::ceil(seconds * 1000), 0.0, 2147483647.0)));
    }
    // Dropping the handle does not stop the timer; only cancel() or the end of the context does.
    ~QtClockTimer() override = default;

    void cancel() override
    {
        if (m_timer && m_timer->isActive()) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }
    bool isPending() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;  // owned by the context; gone with it
};

} // namespace

ClockTimer::~ClockTimer() = default;
Clock::~Clock() = default;

Clock& Clock::shared()
{
    if (g_override)
        return *g_override;
    static SystemClock clock;
    return clock;
}

void Clock::setSharedForTesting(Clock* clock)
{
    g_override = clock;
}

QCoro::Task<> Clock::sleep(double seconds, QObject* context)
{
    // The first of the timer and the context's destruction resumes the
    // caller; the other is cancelled or disconnected then.
    struct Awaiter {
        Clock* clock;
        double seconds;
        QObject* context;
        std::shared_ptr<ClockTimer> timer;
        QMetaObject::Connection contextGone;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            timer = clock->after(seconds, context, [this, handle] {
                // Disconnected before resuming, since the resumed coroutine may finish and free
                // the frame that holds this awaiter. Nothing may use `this` after resume().
                QObject::disconnect(contextGone);
                handle.resume();
            });
            if (context)
                contextGone = QObject::connect(context, &QObject::destroyed, [this, handle] {
                    QObject::disconnect(contextGone);
                    // Cancelled before resuming: a timer still pending would resume the same
                    // handle a second time.
                    timer->cancel();
                    handle.resume();
                });
        }
        void await_resume() const noexcept {}
    };
    // Named, not a temporary of the co_await expression (GCC 12 mishandles those).
    Awaiter awaiter{this, seconds, context, nullptr, {}};
    co_await awaiter;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::shared_ptr<ClockTimer> SystemClock::after(double seconds, QObject* context, std::function<void()> action)
{
    return std::make_shared<QtClockTimer>(seconds, context, std::move(action));
}

} // namespace ovik
