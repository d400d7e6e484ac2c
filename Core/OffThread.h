#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

class QThreadPool;

namespace ovik {

// The pool of long background work (transcribing files, encoding audio):
// its threads run at a lower scheduling priority than the rest of the
// program, so that the GUI thread and the live audio stay responsive while
// they keep every core busy. Work on them only yields to other work; on an
// idle machine it runs as fast as anywhere.
QThreadPool& backgroundPool();
// The niceness the background pool's threads run at, above the process's own.
constexpr int backgroundNiceness = 10;
// Lowers the priority of the calling thread by `backgroundNiceness`, once per
// thread (a thread cannot raise it back).
void lowerThisThreadPriority();

namespace detail {

template <typename T, typename Work>
QCoro::Task<T> runOnPool(QThreadPool* pool, Work work)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    const bool background = pool != nullptr;
    // Kept out of the co_await expression: GCC 12 mishandles temporaries there.
    auto job = [work = std::move(work), background]() mutable {
        if (background)
            lowerThisThreadPriority();
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    QFuture<Outcome> future = pool ? QtConcurrent::run(pool, std::move(job)) : QtConcurrent::run(std::move(job));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace detail

// Runs blocking work on the global thread pool and resumes the awaiting task
// with its value, rethrowing the work's own exception unchanged.
template <typename T, typename Work>
QCoro::Task<T> runOffThread(Work work)
{
    return detail::runOnPool<T>(nullptr, std::move(work));
}

// The same on the background pool, at the lower priority.
template <typename T, typename Work>
QCoro::Task<T> runInBackground(Work work)
{
    return detail::runOnPool<T>(&backgroundPool(), std::move(work));
}

} // namespace ovik
