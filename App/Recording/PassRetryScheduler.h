#pragma once

#include "App/Recording/PassFailure.h"
#include "App/Recording/RefusedKeys.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class ClockTimer;
class ModelContainer;
class RecordingSession;

// Runs the final passes that did not finish again: once at launch (turning
// passes a previous run left half done into waiting ones), whenever the
// network comes back (at most every 30 seconds; a sweep that comes too soon
// runs once the 30 seconds are over; the watch's first report, at the
// start, is no return), and on the user's request. It also
// keeps how each recording's last pass failed, for as long as the process
// runs, and tries a pass that met a busy, failing, unanswering or
// unreachable service again by itself after a growing wait (2, 10, then 30 minutes; then no more
// until the user asks, the network comes back or the program starts again).
// The timed tries matter for an unreachable service too: a blocked host, a
// proxy or a timed-out request on a machine that stays online never looks
// like the network coming back. A store that cannot be read for a moment
// takes none of that away: a timed try that cannot read it comes again after
// its wait. One instance for the process, used on the main thread.
class PassRetryScheduler : public QObject {
    Q_OBJECT
public:
    // Starts watching the network: calls `onUpdate` with whether the path is
    // usable now and at every change, from any thread; the returned handle
    // keeps the watch alive. Returns nothing when the network cannot be
    // watched (then no text promises a retry when the connection returns).
    using PathMonitorFactory = std::function<std::shared_ptr<void>(std::function<void(bool satisfied)> onUpdate)>;

    static PassRetryScheduler& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(PassRetryScheduler* scheduler);

    explicit PassRetryScheduler(QObject* parent = nullptr);
    ~PassRetryScheduler() override;

    // The shortest time between two sweeps that are not forced.
    double minimumInterval = 30;
    // How retryNow and the automatic tries start a pass (the final pass's
    // own start; tests replace it).
    std::function<bool(RecordingSession* session, const QString& ownerName, const QList<QString>& languageHints)>
        startPass;

    // How the network is watched; set before start.
    void setPathMonitorFactory(PathMonitorFactory factory);

    // Keeps the store and the two providers, sweeps at once (marking
    // interrupted passes) and starts watching the network. Only the first
    // call counts.
    void start(ModelContainer* container, std::function<QString()> ownerName,
               std::function<QList<QString>()> languageHints);
    // Holds the launch's sweep until `releaseLaunchSweep`, for at most
    // `maxSeconds`: the relay's first pull may bring transcripts another
    // device made while this one was off, which are not to be paid for
    // again. Sweeps on the network's return wait with it; a press does not.
    // Call before start.
    void holdLaunchSweep(double maxSeconds);
    void releaseLaunchSweep();
    // A pull of the relay that failed while the launch's sweep is held: the
    // sweep holds on, and the end of the hold says that no pull came in.
    void launchPullFailed();
    bool launchSweepHeld() const { return m_launchHeld; }
    // Retries every waiting recording at once.
    void retryNow();
    void sweep(bool markInterrupted, bool force);
    // A network path update: usable or not. Safe from any thread.
    void pathDidChange(bool satisfied);

    bool isStarted() const { return m_started; }
    // Started with a watch on the network: a sweep follows its return.
    bool watchesTheNetwork() const { return bool(m_monitor); }
    bool isOnline() const { return m_isOnline; }
    QDateTime lastSweep() const { return m_lastSweep; }
    bool hasRememberedSweep() const;

    // ---- failed passes ------------------------------------------------------

    // The waits before the automatic tries after a busy, failing or
    // unreachable service, in seconds: the setting "passRetryDelays"
    // (positive numbers separated by commas, quoted or not in the settings
    // file), else 120, 600 and 1800; a value it cannot use is said in the
    // trace.
    static QList<double> retryDelays();

    // A pass over the recording in `folder` failed; a key its service
    // refused (of `sent`, the keys that pass sent) is not sent by the
    // automatic tries again until it changes (RefusedKeys). A busy, failing,
    // unanswering or unreachable service gets its next automatic try
    // planned (`nextTry`),
    // or none once they are used up (`stoppedTrying`); any other trouble
    // ends the automatic tries. Returns the failure as kept, with the sentence the
    // recording is to keep (`storedMessage`).
    PassFailure passFailed(const QString& folder, PassFailure failure, const RefusedKeys::SentKeys& sent = {});
    // A pass over it started.
    void passStarted(const QString& folder);
    // A pass over it ended without failing (or found it cannot run): its
    // failure and its automatic tries are forgotten.
    void passEnded(const QString& folder);
    // The user asked for the pass: the automatic tries start over, and a
    // key a service refused is sent again (RefusedKeys).
    void startOver(const QString& folder);
    // How the recording's last pass failed, while this process knows it.
    std::optional<PassFailure> failureOf(const QString& folder) const;
    // The recording's last pass made its notes with the service asked
    // instead, after `first` (the failure of the one asked first): kept
    // while this process runs and the next pass has not ended or failed,
    // when it is something the user can mend (a refused or unsendable key,
    // one of `sent`).
    void notesMadeInstead(const QString& folder, const PassFailure& first, const RefusedKeys::SentKeys& sent = {});
    std::optional<PassFailure> noticeOf(const QString& folder) const;
    // How many automatic tries the recording has had since its back-off
    // started over.
    int automaticTries(const QString& folder) const;
    bool hasPlannedTry(const QString& folder) const;
    // Forgets every failure and cancels every planned try (tests).
    void forgetFailures();
    // A pass started, ended or failed; also when its in-flight mark went.
    void notePassesChanged() { emit passesChanged(); }

signals:
    // A sweep or retry ran (tests and diagnostics).
    void swept();
    // A pass started, ended or failed (the screens that show them follow).
    void passesChanged();

private:
    void onPath(bool satisfied);
    // Ends the launch's hold and runs its sweep when it is due; tells
    // nothing (each end of the hold says itself what ended it).
    void endLaunchHold();
    void tryAgainByItself(const QString& folder);
    // Runs the pass over `folder` again from the event loop, with the keys
    // kept now.
    void runWithTheNewKey(const QString& folder);
    // Sets the timed try of `folder` for `wait` seconds from now; the time
    // it is told to come at.
    QDateTime armTimedTry(const QString& folder, double wait);
    // None when the store cannot be read.
    std::optional<QList<RecordingSession*>> storedSessions() const;
    // Forgets the failures and timed tries of recordings no longer stored.
    void dropDeletedRecordings();

    struct Backoff {
        int tries = 0;  // automatic tries started
        std::shared_ptr<ClockTimer> timer;
    };

    ModelContainer* m_container = nullptr;
    std::function<QString()> m_ownerName = [] { return QStringLiteral("Me"); };
    std::function<QList<QString>()> m_languageHints = [] { return QList<QString>(); };
    PathMonitorFactory m_monitorFactory;
    std::shared_ptr<void> m_monitor;
    bool m_started = false;
    bool m_isOnline = false;
    bool m_pathKnown = false;  // the watch has reported once
    QDateTime m_lastSweep;  // invalid: the distant past
    std::shared_ptr<ClockTimer> m_remembered;
    bool m_launchHeld = false;
    bool m_launchSweepDue = false;  // start came while held
    std::shared_ptr<ClockTimer> m_holdTimer;
    int m_failedLaunchPulls = 0;  // while held
    QHash<QString, PassFailure> m_failures;
    QHash<QString, PassFailure> m_notices;
    QHash<QString, Backoff> m_backoff;
};

} // namespace ovik
