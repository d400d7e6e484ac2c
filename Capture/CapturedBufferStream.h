#pragma once

#include "Core/CaptureTypes.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <mutex>
#include <optional>

namespace ovik {

// The buffers of a running capture on their way to one consumer. Capture
// threads push from any thread and are never blocked: when more than
// `capacity` buffers wait, the oldest waiting ones are dropped. The consumer
// reads on the thread the stream lives in; after finish() it still gets the
// buffers already waiting, then the end.
class CapturedBufferStream : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype defaultCapacity = 256;

    explicit CapturedBufferStream(qsizetype capacity = defaultCapacity, QObject* parent = nullptr);

    // Producer side, any thread. Pushes after finish() are ignored.
    void push(CapturedBuffer buffer);
    void finish();

    // Consumer side. The next waiting buffer, or nothing when none waits.
    std::optional<CapturedBuffer> tryNext();
    // Waits for the next buffer; nothing once the stream has finished and
    // every waiting buffer was read. Awaited on the stream's thread, by one
    // consumer at a time.
    QCoro::Task<std::optional<CapturedBuffer>> next();

    bool isFinished() const;
    // Finished and nothing left to read.
    bool atEnd() const;
    qsizetype waiting() const;
    qsizetype dropped() const;

Q_SIGNALS:
    // A buffer arrived or the stream finished (delivered on the stream's thread).
    void changed();

private:
    struct Wakeup;
    void notify();
    void wake();

    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    std::deque<CapturedBuffer> m_queue;
    bool m_finished = false;
    qsizetype m_dropped = 0;
    std::coroutine_handle<> m_waiter; // the consumer waiting in next(), on this object's thread
};

} // namespace ovik
