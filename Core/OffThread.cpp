#include "Core/OffThread.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace ovik {

QThreadPool& workPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // never destroyed: work may still run at exit
        p->setObjectName(QStringLiteral("work"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

QThreadPool& backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // never destroyed: work may still run at exit
        p->setObjectName(QStringLiteral("background"));
        return p;
    }();
    return *pool;
}

bool finishPoolWork(int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    const auto left = [&] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    // Work on one pool may hand work to the other: both are asked again
    // until neither had anything left.
    for (;;) {
        if (!workPool().waitForDone(left()) || !backgroundPool().waitForDone(left()))
            return false;
        if (workPool().waitForDone(0))
            return true;
    }
}

void lowerThisThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux the niceness belongs to the thread (PRIO_PROCESS with a
    // thread id), not to the whole process.
    const pid_t thread = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(thread));
    if (errno == 0)
        setpriority(PRIO_PROCESS, id_t(thread), std::min(current + backgroundNiceness, 19));
}

} // namespace ovik
