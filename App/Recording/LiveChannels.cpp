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

} // namespace ovik
