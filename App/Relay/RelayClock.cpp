/*
 * Runs delayed calls on single-shot Qt timers and reads the date in UTC. The timer is a child of
 * the context, so destroying the context drops the call. The returned handle only watches that
 * timer: letting go of it cancels nothing.
 */
#include "App/Relay/RelayClock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

class QtRelayTimer final : public RelayTimer {
public:
    QtRelayTimer(double seconds, QObject* context, std::function<void()> action)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer = m_timer, action = std::move(action)] {
            // Deletion waits for the event loop, so the timer still exists when the action starts.
            timer->deleteLater();
            action();
        });
        // Rounding up avoids an early call: 0.0004 seconds becomes 1 ms, not 0. Negative delays
        // become 0.
        m_timer->start(int(std::clamp(std::ceil(seconds * 1000), 0.0, 2147483647.0)));
    }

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

class SystemRelayClock final : public RelayClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::shared_ptr<RelayTimer> after(double seconds, QObject* context, std::function<void()> action) override
    {
        return std::make_shared<QtRelayTimer>(seconds, context, std::move(action));
    }
};

} // namespace

RelayTimer::~RelayTimer() = default;
RelayClock::~RelayClock() = default;

RelayClock& RelayClock::system()
{
    static SystemRelayClock clock;
    return clock;
}

} // namespace ovik
