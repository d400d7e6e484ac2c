/*
 * Carries captured audio to the live transcribers and their results back to the main thread. The
 * router's thread drains the capture's stream into one queue per channel; a channel task gives
 * such a queue to a transcriber, and a second thread reads the segments that come out and posts
 * them to a receiver object. Shutdown rests on order: queues are finished only after a last drain,
 * and a task's reader is joined before the receiver it posts to is destroyed.
 */
#include "App/Recording/LiveChannels.h"

#include "Capture/CapturedBufferStream.h"

#include <chrono>

#include <pthread.h>

namespace ovik {

namespace {

// How often the router looks for new buffers; the capture hands them on ten
// times a second.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

void route(CapturedBufferStream& source, const BufferRouter::Queues& queues)
{
    while (std::optional<CapturedBuffer> buffer = source.tryNext()) {
        const auto it = queues.constFind(buffer->channel);
        if (it != queues.constEnd())
            it.value()->push(std::move(*buffer));
    }
}

} // namespace

BufferRouter::BufferRouter(std::shared_ptr<CapturedBufferStream> source, Queues queues)
    : m_queues(queues)
    , m_thread([this, source = std::move(source), queues = std::move(queues)](std::stop_token stop) {
        pthread_setname_np(pthread_self(), "ovik.route");
        while (!stop.stop_requested()) {
            route(*source, queues);
            if (source->atEnd())
                break;
            std::this_thread::sleep_for(kPollInterval);
        }
        // The loop can be left by a stop that came during the sleep, or by an end seen just after
        // a drain, so one more pass collects what arrived in between. It has to come before the
        // queues are finished.
        route(*source, queues);
        for (const auto& queue : queues)
            queue->finish();
        m_finished = true;
    })
{
}

BufferRouter::~BufferRouter()
{
    cancel();
}

void BufferRouter::cancel()
{
    m_thread.request_stop();
}

QHash<CaptureChannel, qsizetype> BufferRouter::dropped() const
{
    QHash<CaptureChannel, qsizetype> counts;
    for (auto it = m_queues.constBegin(); it != m_queues.constEnd(); ++it)
        if (const qsizetype n = it.value()->dropped())
            counts.insert(it.key(), n);
    return counts;
}

LiveChannelTask::LiveChannelTask(CaptureChannel c) : channel(c), m_receiver(std::make_unique<QObject>()) {}

LiveChannelTask::~LiveChannelTask()
{
    if (m_results)
        m_results->terminate();
    // Joining comes before the receiver is reset, since the reader posts through a bare pointer to
    // that object. There is no thread to join when start() never ran or transcribe() threw.
    if (m_reader.joinable()) {
        m_reader.request_stop();
        m_reader.join();
    }
    // Results the reader handed on that have not arrived yet go here.
    m_receiver.reset();
    m_results.reset();
    m_transcriber.reset();
}

void LiveChannelTask::start(std::shared_ptr<LiveTranscriber> transcriber, std::shared_ptr<CapturedBufferQueue> buffers,
                            const SpeechLocale& locale, Apply apply, Failed failed)
{
    m_transcriber = std::move(transcriber);
    m_apply = std::move(apply);
    m_failed = std::move(failed);
    try {
        m_results = m_transcriber->transcribe(std::move(buffers), channel, locale);
    } catch (...) {
        finish(std::current_exception());
        return;
    }
    // cancel() may have run before start(), when there were no results to terminate, so they are
    // ended here.
    if (cancelled)
        m_results->terminate();
    QObject* receiver = m_receiver.get();
    m_reader = std::jthread([this, receiver, results = m_results](std::stop_token stop) {
        pthread_setname_np(pthread_self(), "ovik.live");
        while (std::optional<LiveSegment> segment = results->take(stop)) {
            // The cancelled flag is tested when the call arrives, not when it is posted, so a
            // segment already queued at cancel() is not applied.
            QMetaObject::invokeMethod(receiver, [this, s = std::move(*segment)] {
                if (!cancelled && m_apply)
                    m_apply(s);
            }, Qt::QueuedConnection);
        }
        if (stop.stop_requested())
            return;
        // The results ended: with the transcriber's error, unless the task
        // itself stopped listening.
        const std::exception_ptr error = results->isTerminated() ? nullptr : results->error();
        QMetaObject::invokeMethod(receiver, [this, error] { finish(error); }, Qt::QueuedConnection);
    });
}

void LiveChannelTask::cancel()
{
    cancelled = true;
    if (m_results)
        m_results->terminate();
    ended.open();
}

void LiveChannelTask::finish(const std::exception_ptr& error)
{
    if (error && !cancelled && m_failed)
        m_failed(error);
    ended.open();
}

} // namespace ovik
