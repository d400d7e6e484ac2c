#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ovik {

// Resumes the coroutine reader of an AsyncQueue on the thread the queue was
// made on.
class AsyncQueueNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// A queue between one producer and one consumer on different threads. By
// default it is unbounded and nothing pushed is ever dropped; with a capacity
// it keeps the newest items only: a push that finds `capacity` items waiting
// drops the oldest one first. The producer may finish it with an error,
// which the consumer gets after the items already queued.
//
// The consumer reads either by blocking (take, from a worker thread) or by
// awaiting (next, from the thread the queue was made on, which must run an
// event loop). A consumer that gives up calls terminate(): the producer's
// termination handler runs once and later pushes are ignored.
template <typename T>
class AsyncQueue {
public:
    explicit AsyncQueue(qsizetype capacity = 0) : m_capacity(capacity), m_notifier(new AsyncQueueNotifier) {}
    ~AsyncQueue() { m_notifier->deleteLater(); }
    AsyncQueue(const AsyncQueue&) = delete;
    AsyncQueue& operator=(const AsyncQueue&) = delete;

    // Producer side, any thread.
    void push(T item)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished || m_terminated)
                return;
            if (m_capacity > 0 && qsizetype(m_items.size()) >= m_capacity) {
                m_items.pop_front();
                ++m_dropped;
            }
            m_items.push_back(std::move(item));
        }
        wake();
    }

    // Ends the queue; only the first call counts.
    void finish(std::exception_ptr error = nullptr)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
            m_error = error;
        }
        wake();
    }

    void setOnTermination(std::function<void()> handler)
    {
        std::lock_guard lock(m_mutex);
        m_onTermination = std::move(handler);
    }

    // Consumer side: stop listening. Runs the termination handler once.
    void terminate()
    {
        std::function<void()> handler;
        {
            std::lock_guard lock(m_mutex);
            if (m_terminated)
                return;
            m_terminated = true;
            m_items.clear();
            handler = std::move(m_onTermination);
        }
        if (handler)
            handler();
        wake();
    }

    // Blocks until an item arrives, the queue ends, or `stop` is requested.
    // Nothing is returned at the end or on a stop; the error is not thrown here
    // (see error()).
    std::optional<T> take(std::stop_token stop = {})
    {
        std::unique_lock lock(m_mutex);
        // Short waits so that a stop request is seen promptly without a
        // callback reaching into this queue from the stopping thread.
        while (m_items.empty() && !m_finished && !m_terminated && !stop.stop_requested())
            m_condition.wait_for(lock, std::chrono::milliseconds(20));
        if (m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    // The next item, or nothing when none waits.
    std::optional<T> tryNext()
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    // Awaits the next item. At the end returns nothing, or throws the error
    // the queue was finished with.
    QCoro::Task<std::optional<T>> next()
    {
        while (true) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_items.empty()) {
                    T item = std::move(m_items.front());
                    m_items.pop_front();
                    co_return item;
                }
                if (m_finished || m_terminated) {
                    if (m_error && !m_terminated)
                        std::rethrow_exception(m_error);
                    co_return std::nullopt;
                }
            }
            co_await Wakeup{this};
        }
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    bool isTerminated() const
    {
        std::lock_guard lock(m_mutex);
        return m_terminated;
    }
    std::exception_ptr error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    // Items dropped for want of room.
    qsizetype dropped() const
    {
        std::lock_guard lock(m_mutex);
        return m_dropped;
    }

private:
    // Suspends the reading coroutine until the producer wakes it; it is
    // resumed from the event loop of the queue's thread.
    struct Wakeup {
        AsyncQueue* queue;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(queue->m_mutex);
            if (!queue->m_items.empty() || queue->m_finished || queue->m_terminated)
                return false;
            queue->m_waiter = handle;
            return true;
        }
        void await_resume() const noexcept {}
    };

    void wake()
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(m_mutex);
            std::swap(waiter, m_waiter);
        }
        m_condition.notify_all();
        if (waiter)
            QMetaObject::invokeMethod(m_notifier, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    const qsizetype m_capacity;
    qsizetype m_dropped = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<T> m_items;
    bool m_finished = false;
    bool m_terminated = false;
    std::exception_ptr m_error;
    std::function<void()> m_onTermination;
    std::coroutine_handle<> m_waiter;
    AsyncQueueNotifier* m_notifier;
};

} // namespace ovik
