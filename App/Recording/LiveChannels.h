#pragma once

#include "App/Recording/Latch.h"
#include "Core/CaptureTypes.h"
#include "Transcribe/Transcriber.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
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

// One channel's live transcription while a recording runs. A reader on a
// thread of its own takes the transcriber's results and hands each to the
// main thread; the task's end ends the reader with it. The task lives as long
// as its recording (the recorder holds it, and a stop waiting for it), and
// whatever ends it, a stop, a teardown or the recorder going with the
// program, nothing of it waits on afterwards for an event loop that may no
// longer run.
class LiveChannelTask {
public:
    using Apply = std::function<void(const LiveSegment&)>;
    using Failed = std::function<void(const std::exception_ptr&)>;

    explicit LiveChannelTask(CaptureChannel c);
    // Ends the reader and waits for it (a moment: it looks for the end
    // every few milliseconds), then lets go of the transcriber. On the main
    // thread.
    ~LiveChannelTask();
    LiveChannelTask(const LiveChannelTask&) = delete;
    LiveChannelTask& operator=(const LiveChannelTask&) = delete;

    // Transcribes `buffers` with `transcriber`, kept while the task lives.
    // Each result goes to `apply` and a failure of the transcriber to
    // `failed`, on the main thread, until the task is cancelled.
    void start(std::shared_ptr<LiveTranscriber> transcriber, std::shared_ptr<CapturedBufferQueue> buffers,
               const SpeechLocale& locale, Apply apply, Failed failed);

    // Stops listening: the transcriber's results end, nothing more is
    // applied, and the task counts as ended.
    void cancel();

    CaptureChannel channel;
    bool cancelled = false;
    // Opens when the task has ended: its results ended, or it was cancelled.
    Latch ended;

private:
    void finish(const std::exception_ptr& error);

    std::shared_ptr<LiveTranscriber> m_transcriber;
    std::shared_ptr<LiveSegmentStream> m_results;
    Apply m_apply;
    Failed m_failed;
    // What the reader hands to the main thread goes through this object:
    // whatever is still on its way when the task ends goes with it.
    std::unique_ptr<QObject> m_receiver;
    std::jthread m_reader;
};

} // namespace ovik
