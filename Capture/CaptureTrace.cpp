/*
 * Hands lines to the sink under a non-recursive mutex, so a sink must not log itself.
 */
#include "Capture/CaptureTrace.h"

#include <mutex>

namespace ovik::CaptureTrace {

void log(const QString& line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (sink)
        sink(line);
}

} // namespace ovik::CaptureTrace
