/*
 * Sends finished trace lines either to an installed sink or to standard output. One mutex guards
 * the sink, so replacing it waits for a running call to it.
 */
#include "Calling/CallTrace.h"

#include <QByteArray>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace ovik::CallTrace {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(const QString&)>& sinkSlot()
{
    static std::function<void(const QString&)> s;
    return s;
}

} // namespace

void setSink(std::function<void(const QString& line)> sink)
{
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void write(const QString& message)
{
    const QString line = QStringLiteral("[ovik.call] ") + message;
    {
        std::lock_guard lock(sinkMutex());
        if (sinkSlot()) {
            // The sink runs with the mutex held, so it must not call write() or setSink() itself.
            sinkSlot()(line);
            return;
        }
    }
    // One write per line, so that lines from several threads never mix.
    const QByteArray bytes = line.toUtf8() + '\n';
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // A short write moves on to the unsent bytes.
        p += n;
        left -= n;
    }
}

} // namespace ovik::CallTrace
