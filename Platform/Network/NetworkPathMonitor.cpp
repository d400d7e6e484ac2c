/*
 * Turns Qt's reachability into a two-valued path status and passes it to one handler. The
 * connection and the first, delayed report both hang on a context object that start creates and
 * cancel destroys, so its existence is also the answer to isWatching.
 */
#include "Platform/Network/NetworkPathMonitor.h"

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace ovik {

namespace {

NetworkPathStatus statusOf(QNetworkInformation::Reachability reachability)
{
    return reachability == QNetworkInformation::Reachability::Online ? NetworkPathStatus::satisfied
                                                                     : NetworkPathStatus::unsatisfied;
}

class SystemNetworkPathMonitor : public NetworkPathMonitor {
public:
    explicit SystemNetworkPathMonitor(std::optional<QString> backend) : m_backend(std::move(backend)) {}

    void start(Handler handler) override
    {
        // The flag is never cleared, so one monitor starts at most once: a start after cancel, or
        // after a backend failed to load, does nothing.
        if (m_started)
            return;
        m_started = true;
        if (!loadBackend())
            return;
        QNetworkInformation* info = QNetworkInformation::instance();
        // A backend can load without being able to tell reachability; no context is made then, and
        // isWatching stays false.
        if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
            return;
        m_context = std::make_unique<QObject>();
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, m_context.get(),
                         [handler](QNetworkInformation::Reachability reachability) {
                             handler(statusOf(reachability));
                         });
        // The current path, from the event loop, like every later one.
        QPointer<QNetworkInformation> current(info);
        // The status is read when the timer fires, so a change since start is already in it. The
        // guarded pointer covers the information object being destroyed before that.
        QTimer::singleShot(0, m_context.get(), [handler, current] {
            if (current)
                handler(statusOf(current->reachability()));
        });
    }

    // Destroying the context drops the connection and a first report that is still pending.
    void cancel() override { m_context.reset(); }

    bool isWatching() const override { return bool(m_context); }

private:
    bool loadBackend() const
    {
        if (m_backend)
            return QNetworkInformation::loadBackendByName(*m_backend);
        return QNetworkInformation::loadDefaultBackend()
            || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }

    std::optional<QString> m_backend;
    std::unique_ptr<QObject> m_context;
    bool m_started = false;
};

} // namespace

std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor()
{
    return std::make_unique<SystemNetworkPathMonitor>(std::nullopt);
}

std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor(const QString& backend)
{
    return std::make_unique<SystemNetworkPathMonitor>(backend);
}

} // namespace ovik
