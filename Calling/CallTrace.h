#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <utility>

namespace ovik::CallTrace {

// Whether call diagnostics are written at all; on unless someone turns it off.
inline std::atomic<bool> isEnabled{true};

// Writes "[ovik.call] " + message + "\n" to standard output in one write, or
// hands the line (without the newline) to the sink installed below.
void write(const QString& message);

// Where lines go instead of standard output (tests collect them); an empty
// sink restores standard output. Calls to the sink are serialised.
void setSink(std::function<void(const QString& line)> sink);

// Writes one line built by `message` (a callable returning the text); when
// tracing is off the callable is never run, so building the text costs
// nothing.
template <typename Message>
void log(Message&& message)
{
    if (isEnabled.load(std::memory_order_relaxed))
        write(std::forward<Message>(message)());
}

} // namespace ovik::CallTrace
