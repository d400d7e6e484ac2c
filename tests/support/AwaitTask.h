#pragma once

#include "TempHome.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace ovik::test {

// A task that was still running when awaitTask() stopped waiting for it.
class TaskTimeout : public std::runtime_error {
public:
    explicit TaskTimeout(int timeoutMs)
        : std::runtime_error("the task did not finish within " + std::to_string(timeoutMs) + " ms")
    {
    }
};

namespace detail {

template <typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct TaskOutcome<void> {
    bool done = false;
    std::exception_ptr error;
};

// Runs `task` to its end and records how it ended in `outcome`, which it
// shares with the waiter: a waiter that gave up leaves it alive for the task.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace detail

// Runs the event loop until `task` has finished and returns its value or
// rethrows its error, also when it fails before it first suspends (where
// QCoro::waitFor never returns). After `timeoutMs` the wait fails with
// TaskTimeout; the task then goes on by itself and writes its outcome into
// state of its own, never into the caller's stack frame.
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 120000)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QCoro::Task<void> running = detail::settle(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeoutMs))
        throw TaskTimeout(timeoutMs);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace ovik::test
