#include "Core/ScopedSleep.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <coroutine>
#include <limits>
#include <utility>

namespace ovik {

namespace {

bool g_quitHasBegun = false;

// Made as each application object is made.
void watchForQuit()
{
    g_quitHasBegun = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { g_quitHasBegun = true; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForQuit)

namespace {

// The one pause: the first of the timer's timeout, the timer's destruction
// (it is a child of the owner), the application's quit and the
// application's destruction resumes the coroutine; the others are
// disconnected then, so nothing resumes it twice.
class OwnedPause {
public:
    OwnedPause(QObject* owner, QCoreApplication* app, std::chrono::milliseconds duration)
        : m_owner(owner), m_app(app), m_duration(duration)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_timer = new QTimer(m_owner);
        m_timer->setSingleShot(true);
        m_connections = {
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { finish(true, Release::later); }),
            // The owner is being destroyed and takes its children with it.
            QObject::connect(m_timer, &QObject::destroyed, [this] { finish(false, Release::gone); }),
            QObject::connect(m_app, &QCoreApplication::aboutToQuit, m_timer,
                             [this] { finish(false, Release::later); }),
            QObject::connect(m_app, &QObject::destroyed, m_timer, [this] { finish(false, Release::now); }),
        };
        const qint64 ms = std::clamp<qint64>(m_duration.count(), 0, std::numeric_limits<int>::max());
        m_timer->start(int(ms));
    }

    bool await_resume() const noexcept { return m_elapsed; }

private:
    enum class Release { later, now, gone };

    void finish(bool elapsed, Release release)
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        m_elapsed = elapsed;
        QTimer* timer = std::exchange(m_timer, nullptr);
        if (release == Release::later)
            timer->deleteLater();
        else if (release == Release::now)
            delete timer;
        m_handle.resume();
    }

    QObject* m_owner;
    QCoreApplication* m_app;
    std::chrono::milliseconds m_duration;
    std::coroutine_handle<> m_handle;
    QTimer* m_timer = nullptr;
    std::array<QMetaObject::Connection, 4> m_connections;
    bool m_elapsed = false;
};

} // namespace

QCoro::Task<bool> sleepWithin(QObject* owner, std::chrono::milliseconds duration)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!owner || !app)
        co_return false;
    // Named, not a temporary of the co_await expression (GCC 12 mishandles those).
    OwnedPause pause(owner, app, duration);
    co_return co_await pause;
}

bool quitHasBegun()
{
    return g_quitHasBegun;
}

} // namespace ovik
