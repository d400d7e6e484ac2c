#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace ovik::test {

// Runs a task to its end on a local event loop and returns its value or
// rethrows its exception. (QCoro::waitFor alone never returns when the task
// throws after it has suspended.)
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr* err, std::optional<T>* out) -> QCoro::Task<void> {
        try {
            out->emplace(co_await inner);
        } catch (...) {
            *err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), &error, &value));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<void> inner, std::exception_ptr* err) -> QCoro::Task<void> {
        try {
            co_await inner;
        } catch (...) {
            *err = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace ovik::test
