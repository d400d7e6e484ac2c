#pragma once

#include "Core/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ovik::test {

// A clock that moves only when the test says so. Installed as the shared
// clock while it lives. advance() runs every due call in time order, each
// followed by a turn of the event loop so that what it starts can go on.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 3, 3), QTime(14, 5), Qt::UTC))
        : m_now(std::move(start))
    {
        Clock::setSharedForTesting(this);
    }
    ~ManualClock() override { Clock::setSharedForTesting(nullptr); }

    QDateTime now() const override { return m_now; }

    std::shared_ptr<ClockTimer> after(double seconds, QObject* context, std::function<void()> action) override
    {
        auto timer = std::make_shared<Timer>();
        timer->due = m_now.addMSecs(qint64(seconds * 1000));
        timer->context = context;
        timer->action = std::move(action);
        timer->order = ++m_order;
        m_timers.push_back(timer);
        return timer;
    }

    // Moves the time on by `seconds`, running what falls due; with
    // `settleBetween` the event loop turns after each call, otherwise the
    // calls all run before anything they started goes on.
    void advance(double seconds, bool settleBetween = true)
    {
        const QDateTime target = m_now.addMSecs(qint64(seconds * 1000));
        while (true) {
            std::shared_ptr<Timer> next;
            for (const auto& t : m_timers)
                if (t->isPending() && t->due <= target
                    && (!next || t->due < next->due || (t->due == next->due && t->order < next->order)))
                    next = t;
            if (!next)
                break;
            m_now = std::max(m_now, next->due);
            next->fired = true;
            if (next->context)
                next->action();
            if (settleBetween)
                settle();
        }
        m_now = target;
        std::erase_if(m_timers, [](const auto& t) { return !t->isPending(); });
    }

    // Pending calls (not cancelled, context alive).
    int pendingCount() const
    {
        return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t->isPending(); }));
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private:
    struct Timer : ClockTimer {
        QDateTime due;
        QPointer<QObject> context;
        std::function<void()> action;
        quint64 order = 0;
        bool fired = false;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        bool isPending() const override { return !fired && !cancelled && context; }
    };

    QDateTime m_now;
    quint64 m_order = 0;
    std::vector<std::shared_ptr<Timer>> m_timers;
};

} // namespace ovik::test
