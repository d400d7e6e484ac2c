#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ovik {

// The recognition threads of one live transcriber. Each runs until its work
// returns; terminating its segment stream asks it to stop; the end of the
// owner asks every thread still running to stop and waits for it, so that
// none outlives the transcriber (or the application object).
class RecognitionThreads {
public:
    RecognitionThreads() = default;
    ~RecognitionThreads();
    RecognitionThreads(const RecognitionThreads&) = delete;
    RecognitionThreads& operator=(const RecognitionThreads&) = delete;

    // Runs `work` on a thread of its own; returns a function that asks it to
    // stop (safe to call at any time, also after the thread has ended).
    std::function<void()> start(std::function<void(std::stop_token)> work);

private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_mutex;
    std::list<Entry> m_threads;
};

} // namespace ovik
