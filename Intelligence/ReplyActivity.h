#pragma once

#include <QObject>

#include <coroutine>

class QNetworkReply;

namespace ovik {

// Lets a coroutine wait until a reply has new bytes or has finished.
//
// The coroutine is resumed from the event loop (never inside one of the
// reply's signals), once per wait however many signals arrived, and a signal
// that came before the wait is not lost. Destroy it with deleteLater().
//
// Every instance is listed in a process-wide table that is never destroyed:
// a reply still streaming when the program ends (its session goes with the
// application object, and no event loop runs to resume the waiter) keeps
// its waiting task to the end instead of leaving it held by nothing.
class ReplyActivity : public QObject {
    Q_OBJECT
public:
    explicit ReplyActivity(QNetworkReply* reply);
    ~ReplyActivity() override;

    struct Awaiter {
        ReplyActivity* activity;
        bool await_ready() const noexcept { return activity->m_signalled; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { activity->m_waiting = waiting; }
        void await_resume() const noexcept { activity->m_signalled = false; }
    };
    // co_await activity->next();
    Awaiter next() { return Awaiter{this}; }

private:
    void signalled();

    bool m_signalled = false;
    bool m_resumeQueued = false;
    std::coroutine_handle<> m_waiting;
};

} // namespace ovik
