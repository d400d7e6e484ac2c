#include "Transcribe/RecognitionThreads.h"

#include <pthread.h>

namespace ovik {

RecognitionThreads::~RecognitionThreads()
{
    std::list<Entry> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    // Every thread is asked first, so that they wind down together.
    for (Entry& entry : threads)
        entry.thread.request_stop();
    for (Entry& entry : threads)
        if (entry.thread.joinable())
            entry.thread.join();
}

std::function<void()> RecognitionThreads::start(std::function<void(std::stop_token)> work)
{
    std::lock_guard lock(m_mutex);
    // Threads that have ended are joined here rather than kept.
    m_threads.remove_if([](Entry& entry) {
        if (!entry.done->load())
            return false;
        entry.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([work = std::move(work), done](std::stop_token stop) {
        // Named, so that a profile or /proc tells the recognisers apart.
        pthread_setname_np(pthread_self(), "ovik.speech");
        work(stop);
        done->store(true);
    });
    std::stop_source source = thread.get_stop_source();
    m_threads.push_back(Entry{std::move(thread), std::move(done)});
    return [source]() mutable { source.request_stop(); };
}

} // namespace ovik
