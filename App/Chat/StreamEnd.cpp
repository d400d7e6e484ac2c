/*
 * Ends the stream on the first call only and clears the waiter before queueing its resume, so it
 * resumes once.
 */
#include "App/Chat/StreamEnd.h"

#include <QCoreApplication>
#include <QTimer>

namespace ovik {

void StreamEnd::complete()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_waiter)
        return;
    const std::coroutine_handle<> waiter = m_waiter;
    m_waiter = {};
    QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
}

} // namespace ovik
