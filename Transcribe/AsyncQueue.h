#pragma once

#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ovik {

// Wakes the coroutine reader of an AsyncQueue on the thread the queue was
// made on.
class AsyncQueueNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// An unbounded queue between one producer and one consumer on different
// threads. Nothing pushed is ever dropped. The producer may finish it with an
// error, which the consumer gets after the items already queued.
//
// The consumer reads either by blocking (take, from a worker thread) or by
// awaiting (next, from the thread the queue was made on, which must run an
// event loop). A consumer that gives up calls terminate(): the producer's
// termination handler runs once and later pushes are ignored.
template <typename T>
class AsyncQueue {
public:
    AsyncQueue() : m_notifier(new AsyncQueueNotifier) {}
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
        m_condition.wait(lock, stop, [&] { return !m_items.empty() || m_finished || m_terminated; });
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
            co_await qCoro(m_notifier, &AsyncQueueNotifier::changed);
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

private:
    void wake()
    {
        m_condition.notify_all();
        // Emitted on the notifier's thread, after the reader has started waiting.
        QMetaObject::invokeMethod(m_notifier, &AsyncQueueNotifier::changed, Qt::QueuedConnection);
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_condition;
    std::deque<T> m_items;
    bool m_finished = false;
    bool m_terminated = false;
    std::exception_ptr m_error;
    std::function<void()> m_onTermination;
    AsyncQueueNotifier* m_notifier;
};

} // namespace ovik
