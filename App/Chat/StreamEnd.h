#pragma once

#include <coroutine>
#include <memory>

namespace ovik {

// The end of an outside agent's line stream as something a coroutine can
// await: `complete()` resumes the waiter from the event loop (never from
// inside the signal that ended the stream), and awaiting after the end does
// not suspend. Shared between the runner's connections and the awaiting
// coroutine, so either may go first.
class StreamEnd {
public:
    void complete();
    bool isDone() const { return m_done; }

    struct Awaiter {
        std::shared_ptr<StreamEnd> end;
        bool await_ready() const noexcept { return end->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { end->m_waiter = handle; }
        void await_resume() const noexcept {}
    };

private:
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

// co_await untilEnded(end) inside a QCoro task.
inline StreamEnd::Awaiter untilEnded(std::shared_ptr<StreamEnd> end) { return {std::move(end)}; }

} // namespace ovik
