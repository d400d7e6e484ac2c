#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

class QThreadPool;

namespace ovik {

// The program's own pool of blocking work that a caller waits for (files,
// the key ring, a child process, an encoding): never Qt's global pool. Qt's
// painting shares the global one — the software renderer splits an image's
// scaling and conversion into parts on it and waits for them while it draws
// a frame — so a long job there holds the window although the GUI thread
// has nothing to do. As many threads as cores, two at least.
QThreadPool& workPool();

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

// Waits until the work pool and the background pool have run everything
// given to them, at most `timeoutMs` in all; true when nothing is left.
// Work on these pools is never waited for on its own (a task whose caller
// has gone runs to its end unseen), so whatever ends the program's state
// under it waits here first: the end of the program, before its static
// objects go, and a change of the process's environment, which the C
// library lets no other thread read meanwhile. Not from a thread of the
// pools.
bool finishPoolWork(int timeoutMs);

// The priority a pool's work runs at.
enum class WorkPriority { program, lowered };

// Runs blocking work on `pool` and resumes the awaiting task with its value,
// rethrowing the work's own exception unchanged. For work with a pool of its
// own (a slow job that must not wait behind others, nor make them wait).
template <typename T, typename Work>
QCoro::Task<T> runOnPool(QThreadPool& pool, WorkPriority priority, Work work)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    const bool lowered = priority == WorkPriority::lowered;
    // Kept out of the co_await expression: GCC 12 mishandles temporaries there.
    auto job = [work = std::move(work), lowered]() mutable {
        if (lowered)
            lowerThisThreadPriority();
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    QFuture<Outcome> future = QtConcurrent::run(&pool, std::move(job));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// The same on the work pool, at the program's priority.
template <typename T, typename Work>
QCoro::Task<T> runOffThread(Work work)
{
    return runOnPool<T>(workPool(), WorkPriority::program, std::move(work));
}

// The same on the background pool, at the lower priority.
template <typename T, typename Work>
QCoro::Task<T> runInBackground(Work work)
{
    return runOnPool<T>(backgroundPool(), WorkPriority::lowered, std::move(work));
}

} // namespace ovik
