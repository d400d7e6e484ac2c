#pragma once

#include "Capture/CaptureTrace.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <QStringList>

#include "TempHome.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace ovik::test {

// Collects the capture log for one test and unsets the sink afterwards.
class TraceRecorder {
public:
    TraceRecorder()
    {
        CaptureTrace::sink = [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }
    ~TraceRecorder() { CaptureTrace::sink = nullptr; }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Runs a task to its end while the event loop runs and returns its result or
// throws its error. (QCoro::waitFor never returns for a task that fails
// before it first suspends.)
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    waitUntil([&] { return done; }, 120000);
    if (error)
        std::rethrow_exception(error);
    if (!result)
        throw std::runtime_error("the task did not finish");
    return std::move(*result);
}

// Points $PULSE_SERVER at `address` while it lives.
class ScopedPulseServer {
public:
    explicit ScopedPulseServer(const QString& address)
        : m_old(qgetenv("PULSE_SERVER")), m_wasSet(qEnvironmentVariableIsSet("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toUtf8());
    }
    ~ScopedPulseServer()
    {
        if (m_wasSet)
            qputenv("PULSE_SERVER", m_old);
        else
            qunsetenv("PULSE_SERVER");
    }
    ScopedPulseServer(const ScopedPulseServer&) = delete;
    ScopedPulseServer& operator=(const ScopedPulseServer&) = delete;

private:
    QByteArray m_old;
    bool m_wasSet;
};

} // namespace ovik::test
