#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ovik {

class ClockTimer;
class ModelContainer;

// Runs the final passes that did not finish again: once at launch (turning
// passes a previous run left half done into waiting ones), whenever the
// network comes back (at most every 30 seconds; a sweep that comes too soon
// runs once the 30 seconds are over), and on the user's request. One
// instance for the process, used on the main thread.
class PassRetryScheduler : public QObject {
    Q_OBJECT
public:
    // Starts watching the network: calls `onUpdate` with whether the path is
    // usable now and at every change, from any thread; the returned handle
    // keeps the watch alive. Nothing when no network watch is available.
    using PathMonitorFactory = std::function<std::shared_ptr<void>(std::function<void(bool satisfied)> onUpdate)>;

    static PassRetryScheduler& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(PassRetryScheduler* scheduler);

    explicit PassRetryScheduler(QObject* parent = nullptr);
    ~PassRetryScheduler() override;

    // The shortest time between two sweeps that are not forced.
    double minimumInterval = 30;

    // How the network is watched; set before start.
    void setPathMonitorFactory(PathMonitorFactory factory);

    // Keeps the store and the two providers, sweeps at once (marking
    // interrupted passes) and starts watching the network. Only the first
    // call counts.
    void start(ModelContainer* container, std::function<QString()> ownerName,
               std::function<QList<QString>()> languageHints);
    // Retries every waiting recording at once.
    void retryNow();
    void sweep(bool markInterrupted, bool force);
    // A network path update: usable or not. Safe from any thread.
    void pathDidChange(bool satisfied);

    bool isStarted() const { return m_started; }
    bool isOnline() const { return m_isOnline; }
    QDateTime lastSweep() const { return m_lastSweep; }
    bool hasRememberedSweep() const;

signals:
    // A sweep or retry ran (tests and diagnostics).
    void swept();

private:
    void onPath(bool satisfied);

    ModelContainer* m_container = nullptr;
    std::function<QString()> m_ownerName = [] { return QStringLiteral("Me"); };
    std::function<QList<QString>()> m_languageHints = [] { return QList<QString>(); };
    PathMonitorFactory m_monitorFactory;
    std::shared_ptr<void> m_monitor;
    bool m_started = false;
    bool m_isOnline = false;
    QDateTime m_lastSweep;  // invalid: the distant past
    std::shared_ptr<ClockTimer> m_remembered;
};

} // namespace ovik
