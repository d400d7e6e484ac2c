/*
 * Passes buffers from capture threads to one reading coroutine through a bounded queue under a
 * mutex. Pushing and finishing change the state under the lock, then post a wake-up to the thread
 * the object lives in, where the signal is emitted and a suspended reader resumes. The waiter
 * handle is used only on that thread and so needs no lock.
 */
#include "Capture/CapturedBufferStream.h"

#include <utility>

#include <QMetaObject>

namespace ovik {

CapturedBufferStream::CapturedBufferStream(qsizetype capacity, QObject* parent)
    : QObject(parent), m_capacity(capacity > 0 ? capacity : 1)
{
}

void CapturedBufferStream::push(CapturedBuffer buffer)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_queue.push_back(std::move(buffer));
        // With a capacity of 3 and 3 waiting, a fourth push removes the oldest and raises the
        // dropped count by one.
        while (qsizetype(m_queue.size()) > m_capacity) {
            m_queue.pop_front();
            ++m_dropped;
        }
    }
    notify();
}

void CapturedBufferStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
    }
    notify();
}

void CapturedBufferStream::notify()
{
    // Queued even when called on the stream's own thread, so the reader never resumes inside push
    // or finish.
    QMetaObject::invokeMethod(this, [this] { wake(); }, Qt::QueuedConnection);
}

void CapturedBufferStream::wake()
{
    Q_EMIT changed();
    // The handle is cleared before resuming, because the reader may suspend again at once and
    // store a new one.
    if (m_waiter)
        std::exchange(m_waiter, {}).resume();
}

// Suspends the consumer until the next wake-up, unless something is already
// there to read.
struct CapturedBufferStream::Wakeup {
    CapturedBufferStream* stream;
    bool await_ready() const
    {
        std::lock_guard lock(stream->m_mutex);
        return stream->m_finished || !stream->m_queue.empty();
    }
    void await_suspend(std::coroutine_handle<> handle) { stream->m_waiter = handle; }
    void await_resume() const {}
};

std::optional<CapturedBuffer> CapturedBufferStream::tryNext()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return std::nullopt;
    CapturedBuffer b = std::move(m_queue.front());
    m_queue.pop_front();
    return b;
}

QCoro::Task<std::optional<CapturedBuffer>> CapturedBufferStream::next()
{
    while (true) {
        if (auto b = tryNext())
            co_return b;
        if (isFinished()) {
            // A buffer may have been pushed just before the end.
            co_return tryNext();
        }
        // Wake-ups can outnumber waiting buffers, since one is posted per push, so the loop looks
        // at the queue again after each.
        co_await Wakeup{this};
    }
}

bool CapturedBufferStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool CapturedBufferStream::atEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_finished && m_queue.empty();
}

qsizetype CapturedBufferStream::waiting() const
{
    std::lock_guard lock(m_mutex);
    return qsizetype(m_queue.size());
}

qsizetype CapturedBufferStream::dropped() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

} // namespace ovik
