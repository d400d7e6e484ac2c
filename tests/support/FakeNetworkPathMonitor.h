#pragma once

#include "Platform/Network/NetworkPathMonitor.h"

#include <utility>

namespace ovik::test {

// A network path monitor that reports what the test tells it, at once, on
// the calling thread.
class FakeNetworkPathMonitor : public NetworkPathMonitor {
public:
    void start(Handler handler) override
    {
        ++startCount;
        if (!m_handler && !m_cancelled)
            m_handler = std::move(handler);
    }
    void cancel() override
    {
        m_cancelled = true;
        m_handler = nullptr;
    }

    // Reports a new path; nothing happens before start or after cancel.
    void post(NetworkPathStatus status)
    {
        if (m_handler)
            m_handler(status);
    }
    void goOnline() { post(NetworkPathStatus::satisfied); }
    void goOffline() { post(NetworkPathStatus::unsatisfied); }

    bool isStarted() const { return bool(m_handler); }
    bool isWatching() const override { return isStarted(); }
    int startCount = 0;

private:
    Handler m_handler;
    bool m_cancelled = false;
};

} // namespace ovik::test
