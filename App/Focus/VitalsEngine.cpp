/*
 * Keeps the vitals state that the screens show in step with the day files on disk. A refresh, from
 * the poll loop or on request, first works out the focus map off the thread and stores it in
 * today's file, then rereads the recent days and derives today's record, the current map, the
 * weekly ledger and the published snapshot from them. Sessions and meals go the same way: written
 * to their day's file first, then read back. Work that suspends holds the engine by a QPointer and
 * must test it again after each wait.
 */
#include "App/Focus/VitalsEngine.h"

#include "App/AppServices.h"
#include "App/DayLog/DayLogEngine.h"
#include "App/Focus/VitalsDashboard.h"
#include "App/Shared/OwnerName.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"
#include "Core/Clock.h"
#include "Core/DayLog.h"
#include "Core/OffThread.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserFacingError.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/Predicate.h"
#include "Store/TaskTypes.h"
#include "Store/TodoTask.h"
#include "Vitals/ChronotypeProfile.h"
#include "Vitals/VitalsFormat.h"
#include "Vitals/VitalsScoring.h"

#include <QJSEngine>
#include <QStringList>

#include <algorithm>

namespace ovik {

namespace {

VitalsEngine* g_override = nullptr;

// A missing key, another type or a text other than exactly "true" or "false" gives the fallback,
// so "TRUE" or a stored 1 does not switch a setting.
bool readBool(const UserDefaults& defaults, const char* key, bool fallback)
{
    const std::optional<QVariant> stored = defaults.object(QString::fromLatin1(key));
    if (!stored)
        return fallback;
    if (stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    // The settings file keeps a boolean as the text "true" or "false".
    if (stored->typeId() == QMetaType::QString) {
        if (stored->toString() == QLatin1String("true"))
            return true;
        if (stored->toString() == QLatin1String("false"))
            return false;
    }
    return fallback;
}

int readInteger(const UserDefaults& defaults, const char* key, int fallback)
{
    const std::optional<QVariant> stored = defaults.object(QString::fromLatin1(key));
    if (!stored)
        return fallback;
    switch (stored->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // The clamp comes before the narrowing to int, so 99999999999 becomes INT_MAX rather than
        // a wrapped number. In the text case below, "12" gives 12, while "12.5" does not parse and
        // gives the fallback.
        return int(std::clamp<qint64>(stored->toLongLong(), INT_MIN, INT_MAX));
    case QMetaType::QString: {
        bool ok = false;
        const qint64 value = stored->toString().toLongLong(&ok);
        return ok ? int(std::clamp<qint64>(value, INT_MIN, INT_MAX)) : fallback;
    }
    default:
        return fallback;
    }
}

} // namespace

VitalsEngine& VitalsEngine::shared()
{
    // The override is looked up on each call, so a reference taken earlier still points to the
    // engine that was current then. The engine made below is created at the first call without an
    // override.
    if (g_override)
        return *g_override;
    static VitalsEngine* engine = new VitalsEngine(nullptr);  // lives until the process ends
    return *engine;
}

void VitalsEngine::setSharedForTesting(VitalsEngine* engine)
{
    g_override = engine;
}

VitalsEngine* VitalsEngine::create(QQmlEngine*, QJSEngine*)
{
    VitalsEngine* engine = &shared();
    // QML would otherwise take ownership of the singleton and delete it together with its own
    // engine, while C++ callers of shared() still use it.
    QJSEngine::setObjectOwnership(engine, QJSEngine::CppOwnership);
    return engine;
}

VitalsEngine::VitalsEngine(QObject* parent)
    : QObject(parent)
    , m_defaults(UserDefaults::standard())
    , m_calendar(QTimeZone::systemTimeZone())
{
    // One counter stands for all observed state, so a binding that calls a method such as
    // dashboard() can depend on the revision alone. A new state signal must be added to the list
    // below to count; the finished signals are left out because they mark the end of work, not a
    // change of value.
    const auto bump = [this] {
        ++m_revision;
        emit revisionChanged();
    };
    for (auto signal : {&VitalsEngine::todayChanged, &VitalsEngine::historyChanged, &VitalsEngine::focusWindowsChanged,
                        &VitalsEngine::ledgerChanged, &VitalsEngine::coachChanged, &VitalsEngine::isRefreshingChanged,
                        &VitalsEngine::isCoachingChanged, &VitalsEngine::statusMessageChanged,
                        &VitalsEngine::lastRefreshAtChanged, &VitalsEngine::settingsChanged})
        connect(this, signal, this, bump);
}

QVariantMap VitalsEngine::dashboard(int measureSeconds) const
{
    // The time is read once, so the phone check and the rest of the screen are judged at the same
    // moment.
    const QDateTime now = clock().now();
    QList<QPair<QString, QDateTime>> devices;
    for (const DeviceHeartbeat& heartbeat : DevicePresence::shared().otherDevices())
        devices.append({heartbeat.device, heartbeat.lastSeenAt});
    const QString beta = UserDefaults::standard().stringOr(QString::fromLatin1(betaInstallUrlKey), QString());
    return VitalsDashboard::screen(*this, now, VitalsDashboard::phoneConnected(devices, now), measureSeconds, beta);
}

QVariantMap VitalsEngine::healthCard() const
{
    return VitalsDashboard::healthCard(*this, clock().now());
}

QVariantMap VitalsEngine::morningCard(int openTasks) const
{
    return VitalsDashboard::morning(*this, clock().now(), ownerDisplayName(), openTasks);
}

void VitalsEngine::syncAndRefresh()
{
    // The lambda captures nothing and takes the engine as a parameter, because parameters are
    // copied into the coroutine's frame while captures would die with the lambda at the end of
    // this function. The refresh is forced, so a recent one does not make it skip, and it starts
    // only when the sync has ended.
    auto run = [](QPointer<VitalsEngine> self) -> QCoro::Task<> {
        co_await RelaySync::shared().syncNow();
        if (self)
            co_await refreshTask(self, true, self->clock().now());
        if (self)
            emit self->syncFinished();
    };
    run(this);
}

VitalsEngine::~VitalsEngine()
{
    stopLoop();
}

void VitalsEngine::setDayFiles(std::optional<VitalsDayFiles> files)
{
    m_files = std::move(files);
}

VitalsDayFiles VitalsEngine::dayFiles() const
{
    // Without files set explicitly, the folder is resolved again on each call, so a change of
    // account is followed. Work that spans a wait takes one copy at its start and stays with that
    // folder.
    return m_files ? *m_files : VitalsDayFiles();
}

void VitalsEngine::setDefaults(const UserDefaults& defaults)
{
    // Only the source is swapped; the settings in use stay as they are until reloadSettings() or
    // applySettings() runs.
    m_defaults = defaults;
}

void VitalsEngine::setClock(Clock* clock)
{
    m_clock = clock;
}

Clock& VitalsEngine::clock() const
{
    return m_clock ? *m_clock : Clock::shared();
}

// ---- observed setters ------------------------------------------------------------

void VitalsEngine::setStatusMessage(const std::optional<QString>& message)
{
    // An equal value ends here without a signal, which keeps the revision from rising and the
    // views from being worked out again for nothing.
    if (message == m_statusMessage)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void VitalsEngine::setRefreshing(bool on)
{
    if (on == m_isRefreshing)
        return;
    m_isRefreshing = on;
    emit isRefreshingChanged();
}

void VitalsEngine::setCoaching(bool on)
{
    if (on == m_isCoaching)
        return;
    m_isCoaching = on;
    emit isCoachingChanged();
}

QVariant VitalsEngine::statusMessageValue() const
{
    return m_statusMessage ? QVariant(*m_statusMessage) : QVariant();
}

QVariant VitalsEngine::lastRefreshAtValue() const
{
    return m_lastRefreshAt ? QVariant(*m_lastRefreshAt) : QVariant();
}

QVariant VitalsEngine::ringScoreValue() const
{
    const std::optional<qint64> score = ringScore();
    return score ? QVariant(*score) : QVariant();
}

QVariant VitalsEngine::receivedMetricsSummaryValue() const
{
    const std::optional<QString> summary = receivedMetricsSummary();
    return summary ? QVariant(*summary) : QVariant();
}

// ---- derived values ---------------------------------------------------------------

std::optional<qint64> VitalsEngine::ringScore() const
{
    if (!m_today)
        return std::nullopt;
    // Live focus wins over readiness whenever it is present. ringLabel() makes the same choice and
    // must keep doing so, or the ring would show one score under the other's name.
    if (m_today->scores.liveFocus)
        return m_today->scores.liveFocus;
    return m_today->scores.readiness;
}

QString VitalsEngine::ringLabel() const
{
    if (m_today && m_today->scores.liveFocus)
        return VitalsScoring::focusLabel(m_today->scores.liveFocus);
    return VitalsScoring::readinessLabel(m_today ? m_today->scores.readiness : std::nullopt);
}

std::optional<DailyVitals> VitalsEngine::latestMeasuredDay() const
{
    // The history is oldest first, so walking it backward finds the newest day with a metric. That
    // may be an earlier day than today.
    for (auto it = m_history.crbegin(); it != m_history.crend(); ++it)
        if (it->metrics.filledCount() > 0)
            return *it;
    return std::nullopt;
}

std::optional<QString> VitalsEngine::receivedMetricsSummary() const
{
    const std::optional<DailyVitals> day = latestMeasuredDay();
    if (!day)
        return std::nullopt;
    // The kinds come from that one day and are not gathered over the history: a day with sleep and
    // steps gives "Sleep · Activity". A day whose only metrics are of other kinds gives no
    // summary.
    const VitalsMetrics& m = day->metrics;
    QStringList kinds;
    if (m.sleep)
        kinds << OvikLanguageResolver::pick(QStringLiteral("수면"), QStringLiteral("Sleep"));
    if (!m.hrv.isEmpty())
        kinds << QStringLiteral("HRV");
    if (m.restingHeartRate)
        kinds << OvikLanguageResolver::pick(QStringLiteral("안정심박"), QStringLiteral("Resting HR"));
    if (m.activeEnergyKcal || m.steps)
        kinds << OvikLanguageResolver::pick(QStringLiteral("활동"), QStringLiteral("Activity"));
    if (m.dietaryEnergyKcal)
        kinds << OvikLanguageResolver::pick(QStringLiteral("식사"), QStringLiteral("Meals"));
    if (kinds.isEmpty())
        return std::nullopt;
    return kinds.join(QStringLiteral(" · "));
}

QVariant VitalsEngine::nextWindowLabel() const
{
    // publishSnapshot() passes the same 0.7 and 30; changing one call alone could make the screen
    // and the snapshot name different windows.
    const std::optional<FocusWindow> next =
        ChronotypeProfile::nextWindow(m_focusWindows, clock().now(), m_calendar, 0.7, 30);
    return next ? QVariant(next->label()) : QVariant();
}

QString VitalsEngine::minutesText(int minutes)
{
    return VitalsFormat::minutesText(minutes);
}

QString VitalsEngine::noKeyText()
{
    return OvikLanguageResolver::pick(QStringLiteral("Anthropic API 키가 필요해요 — 설정에서 넣어주세요."),
                                      QStringLiteral("An Anthropic API key is needed — add one in Settings."));
}

QString VitalsEngine::threeDaysText()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("조언을 만들려면 최소 3일치 기록이 필요해요. 워치를 차고 며칠 지내보세요."),
        QStringLiteral("Advice needs at least three days of records. Wear your watch for a few days and come back."));
}

// ---- settings and the poll loop -------------------------------------------------

void VitalsEngine::reloadSettings()
{
    const bool enabled = readBool(m_defaults, enabledKey, true);
    const int minutes = readInteger(m_defaults, pollMinutesKey, 10);
    const bool health = readBool(m_defaults, writeToHealthKey, true);
    const bool share = readBool(m_defaults, shareToRelayKey, true);
    // The four settings are compared together and reported by one signal, after all of them are
    // stored, so a listener does not see a mix of old and new.
    if (enabled == m_isEnabled && minutes == m_pollMinutes && health == m_writeToHealth && share == m_shareToRelay)
        return;
    m_isEnabled = enabled;
    m_pollMinutes = minutes;
    m_writeToHealth = health;
    m_shareToRelay = share;
    emit settingsChanged();
}

int VitalsEngine::effectivePollMinutes() const
{
    // Anything below 2, including 0 and negative numbers, polls each minute, so the timer cannot
    // be set to zero or less.
    return m_pollMinutes >= 2 ? m_pollMinutes : 1;
}

void VitalsEngine::applySettings()
{
    reloadSettings();
    // The old loop is stopped even when the engine stays enabled, so a new interval applies at
    // once and two loops do not run side by side.
    stopLoop();
    if (!m_isEnabled)
        return;
    m_loopRunning = true;
    const quint64 generation = ++m_loopGeneration;
    // The first refresh happens as soon as the loop starts.
    pollStep(generation);
}

void VitalsEngine::stopLoop()
{
    // Raising the generation ends a step that is waiting inside a refresh and has no timer to
    // cancel yet: it finds a different number when it resumes and sets no timer.
    ++m_loopGeneration;
    m_loopRunning = false;
    if (m_loopTimer) {
        m_loopTimer->cancel();
        m_loopTimer.reset();
    }
}

void VitalsEngine::pollStep(quint64 generation)
{
    auto step = [](QPointer<VitalsEngine> self, quint64 generation) -> QCoro::Task<> {
        if (!self || self->m_loopGeneration != generation)
            co_return;
        // The refresh is not forced, so it may return early, but the next timer is set all the
        // same. Since the timer starts only after the refresh ends, the steps of one loop do not
        // overlap, and the period is the interval plus the time the refresh took.
        co_await refreshTask(self, false, self->clock().now());
        if (!self || self->m_loopGeneration != generation)
            co_return;
        // The sleep is a timer on the monotonic clock; stopping the loop
        // cancels it.
        self->m_loopTimer = self->clock().after(self->effectivePollMinutes() * 60.0, self, [self, generation] {
            if (self && self->m_loopGeneration == generation)
                self->pollStep(generation);
        });
    };
    step(this, generation);
}

// ---- refresh -----------------------------------------------------------------------

QCoro::Task<> VitalsEngine::refresh(bool force, QDateTime now)
{
    return refreshTask(this, force, std::move(now));
}

void VitalsEngine::refreshNow(bool force)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    refreshTask(this, force, clock().now());
}

QCoro::Task<> VitalsEngine::refreshTask(QPointer<VitalsEngine> self, bool force, QDateTime now)
{
    if (!self)
        co_return;
    // A call that does no work still emits refreshFinished, so a listener waiting for the end is
    // not left hanging. The flag also keeps a second refresh from starting while the first is
    // suspended.
    if (!self->m_isEnabled || self->m_isRefreshing) {
        emit self->refreshFinished();
        co_return;
    }
    if (!force && self->m_lastRefreshAt) {
        const qint64 elapsed = self->m_lastRefreshAt->msecsTo(now);
        // The limit is half the poll interval: 10 minutes give 10 * 30 * 1000 = 300000 ms, so an
        // unforced refresh within 5 minutes of the last is skipped.
        if (elapsed < qint64(self->effectivePollMinutes()) * 30 * 1000) {
            emit self->refreshFinished();
            co_return;
        }
    }
    self->setRefreshing(true);
    // The map must be stored before the reload, because reloadHistory() takes the windows from the
    // files and would otherwise show the previous map.
    co_await focusWindowsTask(self, now);
    if (!self)
        co_return;
    self->reloadHistory(now);
    if (self->m_lastRefreshAt != now) {
        self->m_lastRefreshAt = now;
        emit self->lastRefreshAtChanged();
    }
    if (self->m_shareToRelay)
        self->schedulePush(5);
    self->setRefreshing(false);
    emit self->refreshFinished();
}

QList<FocusWindow> VitalsEngine::computeFocusWindows(const VitalsDayFiles& files, int days, const QDateTime& now,
                                                     const QTimeZone& calendar)
{
    QList<FocusSession> sessions;
    // This runs on another thread, so it is static and works only on the copies it is given, not
    // on the engine's members. Recorded sessions and the day log's timeline are joined into one
    // body of evidence before the map is made.
    for (const DailyVitals& day : files.loadRecentDays(days, now, calendar))
        sessions.append(day.focusSessions);
    const QList<DayLogTimelineEntry> timeline = DayLogEngine::timelineEntries(days, now, calendar);
    QList<FocusEvidence> evidence =
        ChronotypeProfile::evidence(timeline, now, ChronotypeProfile::ignoredBundleIDs(), 12, 75, 30);
    evidence.append(ChronotypeProfile::evidence(sessions));
    return ChronotypeProfile::focusWindows(evidence, calendar, ChronotypeProfile::minimumMapMinutes);
}

QCoro::Task<> VitalsEngine::refreshFocusWindows(QDateTime now)
{
    return focusWindowsTask(this, std::move(now));
}

QCoro::Task<> VitalsEngine::focusWindowsTask(QPointer<VitalsEngine> self, QDateTime now)
{
    if (!self)
        co_return;
    // Files and calendar are copied while the engine is known to exist. Nothing after the wait
    // uses `self`, so the map is still stored if the engine has gone, and it goes into the day of
    // `now` even if midnight passes meanwhile.
    const VitalsDayFiles files = self->dayFiles();
    const QTimeZone calendar = self->m_calendar;
    auto work = runOffThread<QList<FocusWindow>>(
        [files, now, calendar] { return computeFocusWindows(files, historyDays, now, calendar); });
    const QList<FocusWindow> map = co_await std::move(work);
    // An empty result leaves the stored map alone instead of erasing it.
    if (map.isEmpty())
        co_return;
    const QString key = VitalsFormat::dayKey(now, calendar);
    const std::optional<DailyVitals> stored = files.loadDay(key);
    // An unchanged map is not written, which keeps the day's updatedAt as it was. This read is
    // only a shortcut; updateDay() loads the day again under the lock.
    if (stored && stored->focusWindows == map)
        co_return;
    files.updateDay(
        key,
        [&map, &now](DailyVitals& day) {
            day.focusWindows = map;
            day.device = QStringLiteral("mac");
            day.updatedAt = now;
        },
        now);
}

// ---- history -----------------------------------------------------------------------

void VitalsEngine::reloadHistory(const QDateTime& now)
{
    const QList<DailyVitals> days = dayFiles().loadRecentDays(historyDays, now, m_calendar);
    const std::optional<qint64> oldScore = ringScore();
    const QString oldLabel = ringLabel();

    if (days != m_history) {
        m_history = days;
        emit historyChanged();
    }
    // Today is matched by key rather than taken as the last entry: with no file for today the last
    // entry is an earlier day, and m_today must then be empty.
    const QString todayKey = VitalsFormat::dayKey(now, m_calendar);
    std::optional<DailyVitals> today;
    for (auto it = days.crbegin(); it != days.crend(); ++it)
        if (it->day == todayKey) {
            today = *it;
            break;
        }
    if (today != m_today) {
        m_today = today;
        emit todayChanged();
    } else if (oldScore != ringScore() || oldLabel != ringLabel()) {
        emit todayChanged();
    }
    QList<FocusWindow> windows;
    // The newest day that has a map supplies it, so yesterday's windows stay in use until today's
    // are stored.
    for (auto it = days.crbegin(); it != days.crend(); ++it)
        if (!it->focusWindows.isEmpty()) {
            windows = it->focusWindows;
            break;
        }
    if (windows != m_focusWindows) {
        m_focusWindows = windows;
        emit focusWindowsChanged();
    }
    const qint64 week = countLoopsClosed(7, now);
    const qint64 twoWeeks = countLoopsClosed(14, now);
    // The earlier week is the difference of two counts that both end now: 9 tasks in 14 days and 4
    // in the last 7 leave 5 for the week before.
    const FocusLedgerTrend ledger = FocusLedgerBuilder::trend(days, 7, week, twoWeeks - countLoopsClosed(7, now));
    if (!(ledger == m_ledger)) {
        m_ledger = ledger;
        emit ledgerChanged();
    }
    // This comes last because the snapshot is built from m_today, m_focusWindows and m_ledger, all
    // of which must be current.
    publishSnapshot(now);
}

qint64 VitalsEngine::countLoopsClosed(int days, const QDateTime& now) const
{
    ModelContainer* container = m_container ? m_container() : AppServices::shared().container();
    if (!container || !container->mainContext())
        return 0;
    // Adding days in the calendar's zone keeps the time of day across a clock change, which
    // subtracting 24-hour blocks would not. Without a store, or when the fetch throws, the count
    // is 0, so the ledger is still built.
    const QDateTime start = now.toTimeZone(m_calendar).addDays(-days);
    if (!start.isValid())
        return 0;
    QList<TodoTask*> tasks;
    try {
        tasks = container->mainContext()->fetch(FetchDescriptor<TodoTask>());
    } catch (const std::exception&) {
        return 0;
    }
    qint64 count = 0;
    // The time of the last update places a finished task in the period.
    for (const TodoTask* task : std::as_const(tasks))
        if (task->state() == TaskState::done && task->updatedAt() >= start)
            ++count;
    return count;
}

void VitalsEngine::publishSnapshot(const QDateTime& now)
{
    VitalsSnapshot snapshot;
    snapshot.updatedAt = now;
    snapshot.ringScore = ringScore();
    snapshot.isLive = m_today && m_today->scores.liveFocus.has_value();
    snapshot.label = ringLabel();
    if (const std::optional<FocusWindow> next = ChronotypeProfile::nextWindow(m_focusWindows, now, m_calendar, 0.7, 30))
        snapshot.nextWindowLabel = next->label();
    if (m_today && m_today->metrics.sleep)
        snapshot.sleepMinutes = m_today->metrics.sleep->asleepMinutes;
    if (m_today)
        snapshot.stress = m_today->scores.stress;
    snapshot.weeklySolmMinutes = m_ledger.current.solmMinutes;
    snapshot.weeklyAbsorbed = m_ledger.current.absorbed;
    if (m_lastSnapshot && *m_lastSnapshot == snapshot)
        return;
    // The snapshot is remembered even when publishing is off, so the comparison above works the
    // same in both cases.
    m_lastSnapshot = snapshot;
    if (m_publishSnapshot)
        VitalsSnapshotStore::write(snapshot);
}

void VitalsEngine::schedulePush(double seconds) const
{
    if (m_schedulePush)
        m_schedulePush(seconds);
    else
        RelaySync::shared().scheduleSync(seconds);
}

// ---- sessions and meals ---------------------------------------------------------

void VitalsEngine::recordFocusSession(const FocusSession& session, const QDateTime& now)
{
    // The start decides the day: a session from 23:50 to 00:20 is stored under the day it began.
    const QString key = VitalsFormat::dayKey(session.startedAt, m_calendar);
    dayFiles().updateDay(
        key,
        [&session, &now](DailyVitals& day) {
            // An entry with the same id is removed first, so recording a session again replaces it
            // in that day instead of counting it twice.
            day.focusSessions.removeIf([&session](const FocusSession& s) { return s.id == session.id; });
            day.focusSessions.append(session);
            std::stable_sort(day.focusSessions.begin(), day.focusSessions.end(),
                             [](const FocusSession& a, const FocusSession& b) { return a.startedAt < b.startedAt; });
            day.device = QStringLiteral("mac");
            day.updatedAt = now;
        },
        now);
    reloadHistory(now);
    // The map follows in the background; nothing waits for it.
    focusWindowsTask(this, now);
    if (m_shareToRelay)
        schedulePush(3);
}

void VitalsEngine::appendMeal(const MealEntry& meal, DailyVitals& day, const QDateTime& at)
{
    // Changes only the record it is given; saving is up to the caller. Meals are not matched by
    // id, so adding the same one twice keeps both, and the stable sort leaves meals of equal time
    // in the order they were added.
    day.meals.append(meal);
    std::stable_sort(day.meals.begin(), day.meals.end(),
                     [](const MealEntry& a, const MealEntry& b) { return a.at < b.at; });
    day.device = QStringLiteral("mac");
    day.updatedAt = at;
}

void VitalsEngine::logMeal(const MealEntry& meal, const QDateTime& now)
{
    const QString key = VitalsFormat::dayKey(meal.at, m_calendar);
    dayFiles().updateDay(key, [&meal, &now](DailyVitals& day) { appendMeal(meal, day, now); }, now);
    // No new focus map is started here, since meals are not part of its evidence.
    reloadHistory(now);
    if (m_shareToRelay)
        schedulePush(3);
}

// ---- advice -------------------------------------------------------------------------

QCoro::Task<> VitalsEngine::requestAdvice()
{
    return adviceTask(this);
}

void VitalsEngine::requestAdviceNow()
{
    adviceTask(this);
}

QCoro::Task<> VitalsEngine::adviceTask(QPointer<VitalsEngine> self)
{
    if (!self || self->m_isCoaching)
        co_return;
    const std::optional<QString> key = OvikCloud::anthropicKey();
    if (!key || key->isEmpty()) {
        self->setStatusMessage(noKeyText());
        emit self->adviceFinished();
        co_return;
    }
    // Days with a file but no metrics do not count toward the three that threeDaysText() asks for.
    const auto measured = std::count_if(self->m_history.cbegin(), self->m_history.cend(),
                                        [](const DailyVitals& day) { return day.metrics.filledCount() > 0; });
    if (measured < 3) {
        self->setStatusMessage(threeDaysText());
        emit self->adviceFinished();
        co_return;
    }
    self->setCoaching(true);
    const QString model = UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
    const VitalsCoach coach(*key, model, OvikCloud::anthropicMessagesURL());
    // The request works on copies, because a reload may replace the members while it waits. The
    // folder is fixed here too, so the advice is saved for the account it was asked from even if
    // the account changes meanwhile.
    const QList<DailyVitals> history = self->m_history;
    const QList<FocusWindow> windows = self->m_focusWindows;
    const QTimeZone calendar = self->m_calendar;
    const VitalsDayFiles files = self->dayFiles();
    std::optional<VitalsCoachResult> result;
    std::optional<QString> failure;
    try {
        auto advise = coach.advise(history, windows, calendar);
        result = co_await std::move(advise);
    } catch (const std::exception& error) {
        // The error is only noted here; the engine may have been destroyed during the wait, so its
        // members are left alone until `self` has been tested below.
        failure = UserFacingError::message(error);
    }
    if (!self)
        co_return;
    if (result) {
        if (self->m_coach != result) {
            self->m_coach = result;
            emit self->coachChanged();
        }
        // Advice equal to the last raises no signal but is saved again. Success also clears the
        // message that an earlier failed attempt left.
        files.saveCoach(*result);
        self->setStatusMessage(std::nullopt);
    } else {
        self->setStatusMessage(failure);
    }
    self->setCoaching(false);
    emit self->adviceFinished();
}

} // namespace ovik
