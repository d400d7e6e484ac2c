#include "App/Recording/PassRetryScheduler.h"

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/RefusedKeys.h"
#include "Core/Clock.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Core/UserDefaults.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QPointer>
#include <QTimer>
#include <QSet>

namespace ovik {

namespace {
PassRetryScheduler* g_override = nullptr;

// The recording of `folder` among `sessions` while it still waits for its
// pass; none when it was deleted or no longer waits.
RecordingSession* stillWaiting(const QList<RecordingSession*>& sessions, const QString& folder)
{
    for (RecordingSession* session : sessions)
        if (session->directoryName() == folder && !session->isDeleted() && session->qualityPassPending())
            return session;
    return nullptr;
}
} // namespace

PassRetryScheduler& PassRetryScheduler::shared()
{
    if (g_override)
        return *g_override;
    static PassRetryScheduler* scheduler = new PassRetryScheduler();  // lives until the process ends
    return *scheduler;
}

void PassRetryScheduler::setSharedForTesting(PassRetryScheduler* scheduler)
{
    g_override = scheduler;
}

PassRetryScheduler::PassRetryScheduler(QObject* parent)
    : QObject(parent)
{
    startPass = [](RecordingSession* session, const QString& ownerName, const QList<QString>& languageHints) {
        return FinalPassRunner::startFinalPass(session, ownerName, languageHints);
    };
}

PassRetryScheduler::~PassRetryScheduler()
{
    if (m_remembered)
        m_remembered->cancel();
    for (const Backoff& backoff : std::as_const(m_backoff))
        if (backoff.timer)
            backoff.timer->cancel();
}

void PassRetryScheduler::setPathMonitorFactory(PathMonitorFactory factory)
{
    m_monitorFactory = std::move(factory);
}

bool PassRetryScheduler::hasRememberedSweep() const
{
    return m_remembered && m_remembered->isPending();
}

void PassRetryScheduler::start(ModelContainer* container, std::function<QString()> ownerName,
                               std::function<QList<QString>()> languageHints)
{
    if (m_started)
        return;
    m_started = true;
    m_container = container;
    if (ownerName)
        m_ownerName = std::move(ownerName);
    if (languageHints)
        m_languageHints = std::move(languageHints);
    // The watch first, so that a failure of the launch sweep's passes
    // already knows whether the network's return will bring another try.
    if (m_monitorFactory) {
        QPointer<PassRetryScheduler> self(this);
        m_monitor = m_monitorFactory([self](bool satisfied) {
            // Whatever thread the watch reports on, the rest happens on ours.
            if (self)
                QMetaObject::invokeMethod(self, [self, satisfied] {
                    if (self)
                        self->onPath(satisfied);
                }, Qt::QueuedConnection);
        });
    }
    // A recording deleted meanwhile takes its timed try and its failure
    // with it.
    if (m_container)
        connect(m_container->mainContext(), &ModelContext::objectsChanged, this, [this](quint32 models) {
            if (models & (quint32(1) << RecordingSession::modelIndex))
                dropDeletedRecordings();
        });
    trace(m_monitor ? QStringLiteral("final pass: the network is watched, failed passes are tried again when it "
                                     "returns and at set times")
                    : QStringLiteral("final pass: no network watch, failed passes are tried again at set times only"));
    if (m_launchHeld) {
        m_launchSweepDue = true;
        trace(QStringLiteral("final pass: the launch sweep waits for the relay's first pull of the recordings"));
        return;
    }
    sweep(true, true);
}

void PassRetryScheduler::holdLaunchSweep(double maxSeconds)
{
    if (m_started)
        return;
    m_launchHeld = true;
    if (m_holdTimer)
        m_holdTimer->cancel();
    QPointer<PassRetryScheduler> self(this);
    m_failedLaunchPulls = 0;
    m_holdTimer = Clock::shared().after(maxSeconds, this, [self, maxSeconds] {
        if (!self || !self->m_launchHeld)
            return;
        const QString seconds = QString::number(maxSeconds);
        trace(self->m_failedLaunchPulls > 0
                  ? QStringLiteral("final pass: no pull of the relay came in within ") + seconds
                        + QStringLiteral(" s (") + QString::number(self->m_failedLaunchPulls)
                        + QStringLiteral(" failed), the launch sweep runs")
                  : QStringLiteral("final pass: the relay's first pull took too long, the launch sweep runs"));
        // Not told as a pull that came in.
        self->endLaunchHold();
    });
}

void PassRetryScheduler::launchPullFailed()
{
    if (!m_launchHeld)
        return;
    ++m_failedLaunchPulls;
    trace(QStringLiteral("final pass: the relay's pull failed, the launch sweep waits for one that comes in"));
}

void PassRetryScheduler::releaseLaunchSweep()
{
    if (m_launchHeld && m_launchSweepDue)
        trace(m_failedLaunchPulls > 0 ? QStringLiteral("final pass: the relay's pull is in after ")
                                            + QString::number(m_failedLaunchPulls)
                                            + QStringLiteral(" failed, the launch sweep runs")
                                      : QStringLiteral("final pass: the relay's first pull is in, the launch sweep runs"));
    endLaunchHold();
}

void PassRetryScheduler::endLaunchHold()
{
    if (!std::exchange(m_launchHeld, false))
        return;
    if (m_holdTimer)
        m_holdTimer->cancel();
    if (std::exchange(m_launchSweepDue, false))
        sweep(true, true);
}

void PassRetryScheduler::pathDidChange(bool satisfied)
{
    QPointer<PassRetryScheduler> self(this);
    QMetaObject::invokeMethod(this, [self, satisfied] {
        if (self)
            self->onPath(satisfied);
    }, Qt::QueuedConnection);
}

void PassRetryScheduler::onPath(bool satisfied)
{
    const bool first = !std::exchange(m_pathKnown, true);
    if (first || satisfied != m_isOnline)
        trace(satisfied ? QStringLiteral("final pass: the network is usable")
                        : QStringLiteral("final pass: the network is not usable"));
    if (first) {
        // The watch's first report tells how the network is at the start,
        // not that it came back: the launch's own sweep has run the waiting
        // passes already.
        m_isOnline = satisfied;
        return;
    }
    if (!satisfied) {
        m_isOnline = false;
        return;
    }
    const bool wasOnline = std::exchange(m_isOnline, true);
    if (!wasOnline)
        sweep(false, false);
}

void PassRetryScheduler::sweep(bool markInterrupted, bool force)
{
    if (!m_container)
        return;
    // The launch's sweep, still held, will run every waiting pass.
    if (!force && m_launchSweepDue)
        return;
    ModelContext* context = m_container->mainContext();
    const QDateTime now = Clock::shared().now();
    if (!force && m_lastSweep.isValid()) {
        const double since = m_lastSweep.msecsTo(now) / 1000.0;
        if (since < minimumInterval) {
            // Too soon after the last one: run once the interval is over.
            if (!hasRememberedSweep()) {
                QPointer<PassRetryScheduler> self(this);
                m_remembered = Clock::shared().after(minimumInterval - since, this, [self] {
                    if (self)
                        self->sweep(false, false);
                });
            }
            return;
        }
    }
    if (m_remembered)
        m_remembered->cancel();
    m_lastSweep = now;
    if (!markInterrupted)
        trace(QStringLiteral("final pass: the network came back, waiting passes run again"));
    {
        const RefusedKeys::AutomaticTries own;
        FinalPassRunner::sweep(context, m_ownerName(), m_languageHints(), markInterrupted);
    }
    emit swept();
}

void PassRetryScheduler::retryNow()
{
    if (!m_container)
        return;
    // Without the recordings nothing can start: the timed tries stay as
    // they are.
    const std::optional<QList<RecordingSession*>> sessions = storedSessions();
    if (!sessions) {
        trace(QStringLiteral("final pass: the recordings could not be read, the timed tries stay as they were"));
        return;
    }
    if (m_remembered)
        m_remembered->cancel();
    m_lastSweep = Clock::shared().now();
    // Asked for (a key saved, the settings changed): every recording's
    // automatic tries start over, and every service is asked again.
    RefusedKeys::forgetAll();
    for (const Backoff& backoff : std::as_const(m_backoff))
        if (backoff.timer)
            backoff.timer->cancel();
    m_backoff.clear();
    const QString owner = m_ownerName();
    const QList<QString> hints = m_languageHints();
    for (RecordingSession* session : *sessions)
        if (session->qualityPassPending())
            startPass(session, owner, hints);
    emit swept();
}

QList<double> PassRetryScheduler::retryDelays()
{
    static const QList<double> standard{120, 600, 1800};
    const std::optional<QVariant> setting = UserDefaults::standard().object(QStringLiteral("passRetryDelays"));
    if (!setting)
        return standard;
    // Written by hand without quotes (passRetryDelays=20,40,60), the settings
    // file reads it as a list of its parts; quoted, as one text.
    const QString text = setting->typeId() == QMetaType::QStringList
                             ? setting->toStringList().join(QLatin1Char(','))
                             : UserDefaults::toString(*setting).value_or(QString());
    QList<double> delays;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double seconds = part.trimmed().toDouble(&ok);
        if (!ok || !(seconds > 0)) {
            delays.clear();
            break;
        }
        delays.append(seconds);
    }
    if (!delays.isEmpty())
        return delays;
    // Said once for each value the program cannot use.
    static QString told;
    if (std::exchange(told, text) != text)
        trace(QStringLiteral("final pass: the setting passRetryDelays \"") + text
              + QStringLiteral("\" is ignored: it is not positive seconds separated by commas; the waits are 120, "
                               "600 and 1800 seconds"));
    return standard;
}

PassFailure PassRetryScheduler::passFailed(const QString& folder, PassFailure failure,
                                           const RefusedKeys::SentKeys& sent)
{
    Backoff& backoff = m_backoff[folder];
    if (backoff.timer)
        backoff.timer->cancel();
    backoff.timer.reset();
    failure.nextTry.reset();
    failure.stoppedTrying = false;
    failure.networkWatched = watchesTheNetwork();
    using Trouble = UserFacingError::Trouble;
    // A connection refused while the watch knows the network is down is
    // the network, not the service.
    if ((failure.trouble == Trouble::notAnswering || failure.trouble == Trouble::cutOff) && failure.networkWatched
        && m_pathKnown && !m_isOnline)
        failure.trouble = Trouble::offline;
    m_notices.remove(folder);
    if (failure.trouble == Trouble::busy || failure.trouble == Trouble::notAnswering
        || failure.trouble == Trouble::cutOff || failure.trouble == Trouble::offline) {
        const QList<double> delays = retryDelays();
        if (backoff.tries < delays.size()) {
            failure.nextTry = armTimedTry(folder, delays[backoff.tries]);
        } else {
            failure.stoppedTrying = true;
        }
    } else {
        // Waiting cannot mend anything else: a new key or credit comes by
        // the user's hand.
        m_backoff.remove(folder);
    }
    // A service that took the key this pass sent and answered busy or out
    // of credit did not refuse it: an earlier refusal of that key no longer
    // keeps it from the timed tries, which then tell what it answers now.
    const auto tookTheKey = [](Trouble trouble, const QString& notSent) {
        return notSent.isEmpty() && (trouble == Trouble::busy || trouble == Trouble::billing);
    };
    if (tookTheKey(failure.trouble, failure.keyNotSent))
        RefusedKeys::answered(failure.service, sent.of(failure.service));
    if (!failure.firstService.isEmpty() && tookTheKey(failure.firstTrouble, failure.firstKeyNotSent))
        RefusedKeys::answered(failure.firstService, sent.of(failure.firstService));
    // A key its service refused is not sent again by the program's own
    // tries until it changes: the key the pass sent, whatever is kept now.
    if (failure.trouble == Trouble::keyRefused && failure.keyNotSent.isEmpty())
        RefusedKeys::remember(failure.service, sent.of(failure.service));
    if (!failure.firstService.isEmpty() && failure.firstTrouble == Trouble::keyRefused
        && failure.firstKeyNotSent.isEmpty())
        RefusedKeys::remember(failure.firstService, sent.of(failure.firstService));
    failure.storedMessage = failure.message();
    m_failures.insert(folder, failure);
    emit passesChanged();
    // A new key saved while this pass ran (its retry found the pass
    // running): the refusal was the old key's. The pass runs again with the
    // new one at once, as saving it does when nothing runs.
    const QString keyed = failure.keyService();
    if (!keyed.isEmpty()) {
        const std::optional<QString> before = sent.of(keyed);
        const std::optional<QString> now = FinalPassRunner::passKeys().of(keyed);
        if (before && now && *before != *now)
            runWithTheNewKey(folder);
    }
    return failure;
}

void PassRetryScheduler::runWithTheNewKey(const QString& folder)
{
    // After the failed pass has let go of the recording.
    QPointer<PassRetryScheduler> self(this);
    QTimer::singleShot(0, this, [self, folder] {
        if (!self || !self->m_container)
            return;
        const std::optional<QList<RecordingSession*>> sessions = self->storedSessions();
        if (!sessions)
            return;
        if (RecordingSession* session = stillWaiting(*sessions, folder)) {
            trace(QStringLiteral("final pass: a new key was saved while ") + folder
                  + QStringLiteral(" ran, it runs again with that key"));
            self->startPass(session, self->m_ownerName(), self->m_languageHints());
        }
    });
}

void PassRetryScheduler::passStarted(const QString&)
{
    emit passesChanged();
}

void PassRetryScheduler::passEnded(const QString& folder)
{
    const auto backoff = m_backoff.constFind(folder);
    if (backoff != m_backoff.constEnd() && backoff->timer)
        backoff->timer->cancel();
    m_backoff.remove(folder);
    m_failures.remove(folder);
    m_notices.remove(folder);
    emit passesChanged();
}

void PassRetryScheduler::notesMadeInstead(const QString& folder, const PassFailure& first,
                                          const RefusedKeys::SentKeys& sent)
{
    if (first.notesMadeInstead().isEmpty())
        return;
    trace(QStringLiteral("final pass: the notes of ") + folder + QStringLiteral(" were made by ") + first.otherService()
          + QStringLiteral(", ") + first.service + QStringLiteral(" failed (")
          + UserFacingError::troubleName(first.trouble) + QStringLiteral("): ") + first.detail);
    if (first.trouble == UserFacingError::Trouble::keyRefused && first.keyNotSent.isEmpty())
        RefusedKeys::remember(first.service, sent.of(first.service));
    m_notices.insert(folder, first);
    emit passesChanged();
}

std::optional<PassFailure> PassRetryScheduler::noticeOf(const QString& folder) const
{
    const auto found = m_notices.constFind(folder);
    if (found == m_notices.constEnd())
        return std::nullopt;
    return *found;
}

void PassRetryScheduler::startOver(const QString& folder)
{
    RefusedKeys::forgetAll();
    const auto backoff = m_backoff.constFind(folder);
    if (backoff == m_backoff.constEnd())
        return;
    if (backoff->timer)
        backoff->timer->cancel();
    m_backoff.remove(folder);
}

std::optional<PassFailure> PassRetryScheduler::failureOf(const QString& folder) const
{
    const auto found = m_failures.constFind(folder);
    if (found == m_failures.constEnd())
        return std::nullopt;
    return *found;
}

int PassRetryScheduler::automaticTries(const QString& folder) const
{
    return m_backoff.value(folder).tries;
}

bool PassRetryScheduler::hasPlannedTry(const QString& folder) const
{
    const auto backoff = m_backoff.constFind(folder);
    return backoff != m_backoff.constEnd() && backoff->timer && backoff->timer->isPending();
}

void PassRetryScheduler::forgetFailures()
{
    for (const Backoff& backoff : std::as_const(m_backoff))
        if (backoff.timer)
            backoff.timer->cancel();
    m_backoff.clear();
    m_failures.clear();
    m_notices.clear();
}

std::optional<QList<RecordingSession*>> PassRetryScheduler::storedSessions() const
{
    if (!m_container)
        return std::nullopt;
    try {
        return m_container->mainContext()->fetch(FetchDescriptor<RecordingSession>());
    } catch (...) {
        return std::nullopt;
    }
}

void PassRetryScheduler::dropDeletedRecordings()
{
    if (m_backoff.isEmpty() && m_failures.isEmpty() && m_notices.isEmpty())
        return;
    // Unread, every recording would look deleted: the next change looks
    // again.
    const std::optional<QList<RecordingSession*>> sessions = storedSessions();
    if (!sessions)
        return;
    QSet<QString> kept;
    for (const RecordingSession* session : *sessions)
        if (!session->isDeleted())
            kept.insert(session->directoryName());
    QStringList gone;
    for (auto it = m_backoff.constBegin(); it != m_backoff.constEnd(); ++it)
        if (!kept.contains(it.key()))
            gone.append(it.key());
    for (auto it = m_failures.constBegin(); it != m_failures.constEnd(); ++it)
        if (!kept.contains(it.key()) && !gone.contains(it.key()))
            gone.append(it.key());
    for (auto it = m_notices.constBegin(); it != m_notices.constEnd(); ++it)
        if (!kept.contains(it.key()) && !gone.contains(it.key()))
            gone.append(it.key());
    for (const QString& folder : std::as_const(gone)) {
        const auto backoff = m_backoff.constFind(folder);
        if (backoff != m_backoff.constEnd() && backoff->timer && backoff->timer->isPending())
            trace(QStringLiteral("final pass: ") + folder + QStringLiteral(" was deleted, its timed try is dropped"));
        passEnded(folder);
    }
}

QDateTime PassRetryScheduler::armTimedTry(const QString& folder, double wait)
{
    QPointer<PassRetryScheduler> self(this);
    m_backoff[folder].timer = Clock::shared().after(wait, this, [self, folder] {
        if (self)
            self->tryAgainByItself(folder);
    });
    return Clock::shared().now().addMSecs(qint64(wait * 1000));
}

void PassRetryScheduler::tryAgainByItself(const QString& folder)
{
    Backoff& backoff = m_backoff[folder];
    backoff.timer.reset();
    if (!m_container)
        return;
    const std::optional<QList<RecordingSession*>> sessions = storedSessions();
    if (!sessions) {
        // The try did not happen: it comes again after the same wait, and
        // the recording's failure stays.
        const QList<double> delays = retryDelays();
        const double wait = delays.value(backoff.tries, delays.last());
        const QDateTime next = armTimedTry(folder, wait);
        const auto failure = m_failures.find(folder);
        if (failure != m_failures.end() && failure->nextTry)
            failure->nextTry = next;
        trace(QStringLiteral("final pass: the recordings could not be read, the timed try of ") + folder
              + QStringLiteral(" comes again in ") + QString::number(wait) + QStringLiteral(" s"));
        emit passesChanged();
        return;
    }
    ++backoff.tries;
    if (RecordingSession* session = stillWaiting(*sessions, folder)) {
        trace(QStringLiteral("final pass: trying ") + folder + QStringLiteral(" again by itself (")
              + QString::number(backoff.tries) + QStringLiteral(" of ") + QString::number(retryDelays().size())
              + QLatin1Char(')'));
        const RefusedKeys::AutomaticTries own;
        startPass(session, m_ownerName(), m_languageHints());
        return;
    }
    // Deleted, or no longer waiting: nothing to try.
    passEnded(folder);
}

} // namespace ovik
