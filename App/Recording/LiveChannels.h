#pragma once

#include "App/Recording/Latch.h"
#include "Core/CaptureTypes.h"
#include "Transcribe/Transcriber.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <thread>

namespace ovik {

class CapturedBufferStream;

// Hands each buffer of a running capture to its channel's queue, on a thread
// of its own so that the capture never waits for the main thread. Each
// channel queue keeps only the newest buffers (its capacity); a buffer of a
// channel without a queue is dropped. When the capture's stream ends, or on
// cancel(), what is waiting is handed on and every channel queue is finished.
class BufferRouter {
public:
    using Queues = QHash<CaptureChannel, std::shared_ptr<CapturedBufferQueue>>;

    BufferRouter(std::shared_ptr<CapturedBufferStream> source, Queues queues);
    ~BufferRouter();  // cancels and waits for the thread
    BufferRouter(const BufferRouter&) = delete;
    BufferRouter& operator=(const BufferRouter&) = delete;

    void cancel();
    bool isFinished() const { return m_finished.load(); }
    // Buffers each channel's queue dropped because its transcriber fell
    // behind; only channels that dropped any.
    QHash<CaptureChannel, qsizetype> dropped() const;

private:
    Queues m_queues;
    std::atomic<bool> m_finished{false};
    std::jthread m_thread;
};

// One channel's live transcription while a recording runs: the transcriber's
// result stream and whether the task has ended. Cancelling terminates the
// stream, so that the task ends at its next step and applies nothing more.
struct LiveChannelTask {
    explicit LiveChannelTask(CaptureChannel c) : channel(c) {}

    CaptureChannel channel;
    std::shared_ptr<LiveSegmentStream> results;
    bool cancelled = false;
    Latch ended;

    void cancel()
    {
        cancelled = true;
        if (results)
            results->terminate();
    }
};

} // namespace ovik
