#pragma once

#include <QString>

#include <functional>

namespace ovik::CaptureTrace {

// The capture code's optional log sink: one line of text in. Absent by
// default, in which case lines are dropped. The application sets it once at
// launch, before any capture starts.
inline std::function<void(const QString& line)> sink;

// Hands `line` to the sink when one is set. Calls are serialised, so a sink
// never runs twice at once.
void log(const QString& line);

} // namespace ovik::CaptureTrace
