#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace ovik {

// Runs blocking work on the global thread pool and resumes the awaiting task
// with its value, rethrowing the work's own exception unchanged.
template <typename T, typename Work>
QCoro::Task<T> runOffThread(Work work)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // Kept out of the co_await expression: GCC 12 mishandles temporaries there.
    auto job = [work = std::move(work)]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace ovik
