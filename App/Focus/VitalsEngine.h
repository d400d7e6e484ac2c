#pragma once

#include "App/Focus/VitalsDayFiles.h"
#include "Core/UserDefaults.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/FocusLedger.h"
#include "Vitals/VitalsCoach.h"
#include "Vitals/VitalsSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class Clock;
class ClockTimer;
class GitHubRelay;
class ModelContainer;
struct DayLogTimelineEntry;

// The desktop side of the vitals: loads the stored days of the last three
// weeks, derives the hourly focus map from the day log and the focus
// sessions, records focus sessions and meals, publishes the ring snapshot for
// the app group, asks the coach for advice, and polls while enabled. Measures
// only ever arrive from the phone through the relay exchange (syncRelay).
//
// One shared instance on the main thread; its folder, settings, clock and
// neighbours can be replaced so that tests run on real files and a manual
// clock.
class VitalsEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isCoaching READ isCoaching NOTIFY isCoachingChanged)
    Q_PROPERTY(bool isMeasuring READ isMeasuring CONSTANT)
    Q_PROPERTY(bool needsPermission READ needsPermission CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int pollMinutes READ pollMinutes NOTIFY settingsChanged)
    Q_PROPERTY(bool writeToHealth READ writeToHealth NOTIFY settingsChanged)
    Q_PROPERTY(bool shareToRelay READ shareToRelay NOTIFY settingsChanged)
    Q_PROPERTY(QVariant statusMessage READ statusMessageValue NOTIFY statusMessageChanged)
    Q_PROPERTY(QVariant lastRefreshAt READ lastRefreshAtValue NOTIFY lastRefreshAtChanged)
    Q_PROPERTY(QVariant ringScore READ ringScoreValue NOTIFY todayChanged)
    Q_PROPERTY(QString ringLabel READ ringLabel NOTIFY todayChanged)
    Q_PROPERTY(QVariant receivedMetricsSummary READ receivedMetricsSummaryValue NOTIFY historyChanged)
    // Grows with every change of an observed field (views that read the
    // dashboard's finished texts bind to it).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr const char* enabledKey = "vitalsEnabled";
    static constexpr const char* pollMinutesKey = "vitalsPollMinutes";
    static constexpr const char* writeToHealthKey = "vitalsWriteToHealth";
    static constexpr const char* shareToRelayKey = "vitalsShareToRelay";
    static constexpr const char* relayShasKey = "relayVitalsShas";
    static constexpr const char* relayPushedHashesKey = "relayVitalsPushedHashes";
    static constexpr int historyDays = 21;
    static constexpr int pushWindowDays = 14;

    static VitalsEngine& shared();
    static void setSharedForTesting(VitalsEngine* engine);
    static VitalsEngine* create(QQmlEngine*, QJSEngine*);

    // No default argument: QML must build this singleton through create(),
    // which hands it the shared engine.
    explicit VitalsEngine(QObject* parent);
    ~VitalsEngine() override;

    // ---- what the engine is made of (defaults: the program's own) ---------
    // The day files; default: the current account's folder at each call.
    void setDayFiles(std::optional<VitalsDayFiles> files);
    VitalsDayFiles dayFiles() const;
    void setDefaults(const UserDefaults& defaults);
    const UserDefaults& defaults() const { return m_defaults; }
    void setClock(Clock* clock);
    Clock& clock() const;
    void setCalendar(const QTimeZone& calendar) { m_calendar = calendar; }
    const QTimeZone& calendar() const { return m_calendar; }
    // Asks the relay for a debounced push after some seconds.
    void setPushScheduler(std::function<void(double seconds)> schedule) { m_schedulePush = std::move(schedule); }
    // The store the loops-closed count reads to-dos from.
    void setContainerSource(std::function<ModelContainer*()> source) { m_container = std::move(source); }
    // Whether the snapshot file is written (tests of other parts turn it off).
    void setPublishesSnapshot(bool on) { m_publishSnapshot = on; }

    // ---- observed state ---------------------------------------------------------
    const std::optional<DailyVitals>& today() const { return m_today; }
    const QList<DailyVitals>& history() const { return m_history; }
    const QList<FocusWindow>& focusWindows() const { return m_focusWindows; }
    const FocusLedgerTrend& ledger() const { return m_ledger; }
    const std::optional<VitalsCoachResult>& coach() const { return m_coach; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isCoaching() const { return m_isCoaching; }
    bool isMeasuring() const { return false; }
    bool needsPermission() const { return false; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const std::optional<QString>& message);
    const std::optional<QDateTime>& lastRefreshAt() const { return m_lastRefreshAt; }
    bool isEnabled() const { return m_isEnabled; }
    int pollMinutes() const { return m_pollMinutes; }
    bool writeToHealth() const { return m_writeToHealth; }
    bool shareToRelay() const { return m_shareToRelay; }
    const std::optional<VitalsSnapshot>& lastPublishedSnapshot() const { return m_lastSnapshot; }

    // ---- derived values -----------------------------------------------------------
    std::optional<qint64> ringScore() const;
    QString ringLabel() const;
    std::optional<DailyVitals> latestMeasuredDay() const;
    std::optional<QString> receivedMetricsSummary() const;

    // ---- operations -----------------------------------------------------------------
    void reloadSettings();
    // Reads the settings and restarts the poll loop (none while disabled).
    Q_INVOKABLE void applySettings();
    bool isPolling() const { return m_loopRunning; }
    // The poll interval's minutes: pollMinutes from 2 up, else 1.
    int effectivePollMinutes() const;
    QCoro::Task<> refresh(bool force, QDateTime now);
    Q_INVOKABLE void refreshNow(bool force);
    void reloadHistory(const QDateTime& now);
    void recordFocusSession(const FocusSession& session, const QDateTime& now);
    // Adds the meal in time order (equal times keep their arrival order) and
    // stamps the day "mac" at `at`.
    static void appendMeal(const MealEntry& meal, DailyVitals& day, const QDateTime& at);
    // A meal logged on this desktop: stored in the day of its time, then
    // reloaded and pushed.
    void logMeal(const MealEntry& meal, const QDateTime& now);
    QCoro::Task<> requestAdvice();
    Q_INVOKABLE void requestAdviceNow();

    // The focus map of three weeks of stored days and day-log timeline
    // (off the main thread, no engine state).
    static QList<FocusWindow> computeFocusWindows(const VitalsDayFiles& files, int days, const QDateTime& now,
                                                  const QTimeZone& calendar);
    QCoro::Task<> refreshFocusWindows(QDateTime now);
    // To-dos done within the last `days` days of `now`.
    qint64 countLoopsClosed(int days, const QDateTime& now) const;

    // ---- the relay exchange ----------------------------------------------------------
    // Pulls the relay's changed day files into the local days and, when
    // sharing, pushes the local days of the last two weeks whose content
    // changed. True when a pulled day changed a local file. Never fails.
    static QCoro::Task<bool> syncRelay(GitHubRelay relay, QString device, bool shareToRelay, QDateTime now,
                                       QTimeZone calendar, UserDefaults defaults, VitalsDayFiles files);
    // The day's content hash: SHA-256 of its fingerprint, lower-case hex.
    static QString contentHash(const DailyVitals& day);

    // For the views: the next golden hour's window ("09:00–10:00") after
    // now, or null; a minute count as text ("1시간 5분" / "1h 5m").
    Q_INVOKABLE QVariant nextWindowLabel() const;
    Q_INVOKABLE static QString minutesText(int minutes);
    int revision() const { return m_revision; }
    // The vitals screen's finished texts at the current time (see
    // VitalsDashboard), with the phone's presence and the beta-install link
    // of the settings.
    Q_INVOKABLE QVariantMap dashboard(int measureSeconds) const;
    // The Apple Health card of the connectors screen.
    Q_INVOKABLE QVariantMap healthCard() const;
    // The morning card now, for the owner's display name and `openTasks`
    // open to-dos (VitalsDashboard::morning).
    Q_INVOKABLE QVariantMap morningCard(int openTasks) const;
    // Syncs the relay, then refreshes with force (the card's "Sync now").
    Q_INVOKABLE void syncAndRefresh();
    static constexpr const char* betaInstallUrlKey = "phoneBetaInstallURL";

    // Texts of the status line.
    static QString noKeyText();
    static QString threeDaysText();

signals:
    void todayChanged();
    void historyChanged();
    void focusWindowsChanged();
    void ledgerChanged();
    void coachChanged();
    void isRefreshingChanged();
    void isCoachingChanged();
    void statusMessageChanged();
    void lastRefreshAtChanged();
    void settingsChanged();
    void revisionChanged();
    // The end of syncAndRefresh().
    void syncFinished();
    // A refresh cycle (or one that returned early) has ended; for tests.
    void refreshFinished();
    void adviceFinished();

private:
    QVariant statusMessageValue() const;
    QVariant lastRefreshAtValue() const;
    QVariant ringScoreValue() const;
    QVariant receivedMetricsSummaryValue() const;
    void setRefreshing(bool on);
    void setCoaching(bool on);
    void publishSnapshot(const QDateTime& now);
    void schedulePush(double seconds) const;
    void stopLoop();
    void pollStep(quint64 generation);

    static QCoro::Task<> refreshTask(QPointer<VitalsEngine> self, bool force, QDateTime now);
    static QCoro::Task<> focusWindowsTask(QPointer<VitalsEngine> self, QDateTime now);
    static QCoro::Task<> adviceTask(QPointer<VitalsEngine> self);

    std::optional<DailyVitals> m_today;
    QList<DailyVitals> m_history;
    QList<FocusWindow> m_focusWindows;
    FocusLedgerTrend m_ledger{FocusLedger::empty(), FocusLedger::empty()};
    std::optional<VitalsCoachResult> m_coach;
    bool m_isRefreshing = false;
    bool m_isCoaching = false;
    std::optional<QString> m_statusMessage;
    std::optional<QDateTime> m_lastRefreshAt;
    bool m_isEnabled = true;
    int m_pollMinutes = 10;
    bool m_writeToHealth = true;
    bool m_shareToRelay = true;
    std::optional<VitalsSnapshot> m_lastSnapshot;

    std::optional<VitalsDayFiles> m_files;
    UserDefaults m_defaults;
    Clock* m_clock = nullptr;
    QTimeZone m_calendar;
    std::function<void(double)> m_schedulePush;
    std::function<ModelContainer*()> m_container;
    bool m_publishSnapshot = true;
    int m_revision = 0;
    bool m_loopRunning = false;
    quint64 m_loopGeneration = 0;
    std::shared_ptr<ClockTimer> m_loopTimer;
};

} // namespace ovik
