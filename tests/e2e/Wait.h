#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace ovik::e2e {

// Lets the event loop run for a moment (fake services answer meanwhile).
inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks `predicate` every 25 ms, the event loop running in between, until
// it holds or `timeoutMs` have passed; returns whether it held.
template <typename Predicate>
bool waitFor(Predicate predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        pause(25);
    }
    return true;
}

} // namespace ovik::e2e
