#pragma once

#include "Core/DayLog.h"
#include "Core/UserDefaults.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ModelContainer;
class ModelContext;
class RecordingSession;
class ScreenLockWatcher;
class X11ActiveWindow;

// The day log: which application was frontmost while the user was present,
// one timeline file per local day, plus the day's snapshots.
//
// On disk: one folder per local day ("yyyy-MM-dd") under OvikVoice/daylog in
// the data folder, each holding timeline.jsonl (one sample a line, appended in
// the order taken: {"timestamp":<seconds since 2001-01-01 UTC>,"bundleId":…,
// "appName":…}) and the snapshots HHmm.jpg. The tree is private to the user
// (folders 0700, files 0600). Window titles are never read nor stored.
//
// A sample is taken every 30 seconds, when the active window changes and
// when the screen is unlocked; none while the screen is locked or the user
// has given no input for more than 180 seconds. A run of samples of one
// application keeps only its first line.
//
// One shared instance, confined to the main thread; file work runs on a
// pool of its own. The static readers keep no state and run on any thread.
class DayLogEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool snapshotsEnabled READ snapshotsEnabled NOTIFY snapshotsEnabledChanged)
    Q_PROPERTY(int intervalMin READ intervalMin NOTIFY intervalMinChanged)
    Q_PROPERTY(int digestHour READ digestHour NOTIFY digestHourChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool screenCaptureNeedsPermission READ screenCaptureNeedsPermission NOTIFY screenCaptureNeedsPermissionChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(QVariant statusMessage READ statusMessageValue NOTIFY statusMessageChanged)
    Q_PROPERTY(QVariantList todaySummaries READ todaySummariesValue NOTIFY todaySummariesChanged)
    Q_PROPERTY(QList<QUrl> todaySnapshots READ todaySnapshots NOTIFY todaySnapshotsChanged)
    // The saved wrap-ups, newest first, as {session, title, createdAt} maps.
    Q_PROPERTY(QVariantList pastWrapUps READ pastWrapUps NOTIFY pastWrapUpsChanged)

public:
    static constexpr const char* enabledKey = "dayTrackerEnabled";
    static constexpr const char* snapshotsKey = "dayTrackerSnapshots";
    static constexpr const char* intervalKey = "dayTrackerIntervalMin";
    static constexpr const char* digestHourKey = "dayTrackerDigestHour";
    static constexpr const char* lastDigestDayKey = "lastDigestDay";

    static constexpr int activitySeconds = 30;
    static constexpr double idleAfterSeconds = 180;
    static constexpr int digestCheckSeconds = 600;
    static constexpr qint64 keepSeconds = 14 * 24 * 3600;

    // The frontmost application as the desktop names it.
    struct FrontmostApp {
        std::optional<QString> bundleId;       // the window class
        std::optional<QString> localizedName;  // desktop entry name, else process name, else class
    };
    // Where the engine's time, presence and frontmost application come from.
    // Defaults: the wall clock and the X11 desktop of $DISPLAY.
    struct Sources {
        std::function<QDateTime()> now;
        // Seconds since the last user input; none when unknown (not idle).
        std::function<std::optional<double>()> idleSeconds;
        std::function<std::optional<FrontmostApp>()> frontmost;
    };

    static DayLogEngine& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(DayLogEngine* engine);
    static DayLogEngine* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit DayLogEngine(QObject* parent);
    ~DayLogEngine() override;

    // ---- replaceable parts (tests) ---------------------------------------
    void setDefaults(const UserDefaults& defaults) { m_defaults = defaults; }
    const UserDefaults& defaults() const { return m_defaults; }
    void setCalendar(const QTimeZone& calendar) { m_calendar = calendar; }
    const QTimeZone& calendar() const { return m_calendar; }
    // Any member left empty keeps the desktop's.
    void setSources(Sources sources);
    QDateTime now() const;
    // Waits until the file work started so far has ended and its results
    // have been taken in (tests).
    void waitForBackgroundWork();

    // ---- the engine --------------------------------------------------------
    bool isEnabled() const { return m_isEnabled; }
    bool snapshotsEnabled() const { return m_snapshotsEnabled; }
    int intervalMin() const { return m_intervalMin; }
    int digestHour() const { return m_digestHour; }
    bool isLocked() const { return m_isLocked; }
    bool screenCaptureNeedsPermission() const { return m_screenCaptureNeedsPermission; }
    bool isGenerating() const { return m_isGenerating; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    QVariant statusMessageValue() const { return m_statusMessage ? QVariant(*m_statusMessage) : QVariant(); }
    const QList<DayLogAppSummary>& todaySummaries() const { return m_todaySummaries; }
    QVariantList todaySummariesValue() const;
    const QList<QUrl>& todaySnapshots() const { return m_todaySnapshots; }
    std::optional<DayLogTimelineEntry> lastTimelineEntry() const { return m_lastTimelineEntry; }
    ModelContainer* container() const { return m_container; }
    bool isTracking() const { return m_activityTimer != nullptr; }
    bool hasSnapshotTimer() const { return m_snapshotTimer != nullptr; }
    int snapshotTimerIntervalMs() const { return m_snapshotTimer ? m_snapshotTimer->interval() : 0; }

    void start(ModelContainer* container);
    void reloadSettings();
    Q_INVOKABLE void applySettings();
    Q_INVOKABLE void setEnabled(bool enabled);
    void startActivityTracking();
    void stopActivityTracking();
    void rescheduleSnapshotTimer();
    Q_INVOKABLE void recordFrontmostApp();
    Q_INVOKABLE void refreshToday();
    QString dayFolderFor(const QDateTime& date) const;
    bool isUserIdle() const;
    // The lock state as the screensaver service reports it.
    void setLocked(bool locked);

    // ---- snapshots --------------------------------------------------------
    static constexpr int snapshotsPerDay = 120;
    static constexpr double snapshotMaxPixels = 1280;
    static constexpr double snapshotCompression = 0.5;
    struct SnapshotResult {
        enum class Kind { saved, failed, permissionNeeded };
        Kind kind = Kind::permissionNeeded;
        QString file;     // saved: the snapshot written
        QString message;  // failed: what went wrong
    };
    // One step of the screenshot timer: a snapshot of the screen into
    // today's folder, unless the tracker or snapshots are off, the screen is
    // locked, the user is idle, the screen cannot be captured or the day
    // holds 120 already. Returns at once; the capture finishes later.
    void snapshotTick();
    // Captures the screen into `folder` as HHmm.jpg of `at` (off the GUI
    // thread, through a private temporary file that is gone on every path).
    static QCoro::Task<SnapshotResult> captureSnapshot(QString folder, QDateTime at, QTimeZone calendar);
    // Captures started by snapshotTick that have not ended yet.
    int pendingSnapshots() const { return m_pendingSnapshots; }
    // ---- the day's wrap-up ------------------------------------------------
    static constexpr const char* chatModelKey = "chatModel";
    static constexpr const char* autoObsidianExportKey = "autoObsidianExport";
    // The ten-minute check: a wrap-up once a day from `digestHour` while the
    // tracker is on; the day is stored only when one was saved.
    void runDigestIfDue();
    // Writes the day's account with the language model and saves it in the
    // library (and the vault); the saved item, or none.
    QCoro::Task<RecordingSession*> generateDigest(ModelContext& context);
    // The day page's button: generateDigest with the store's main context.
    Q_INVOKABLE void generateDigestNow();
    QCoro::Task<QString> buildDigestText(ModelContext& context);
    QCoro::Task<QList<QByteArray>> digestSnapshots();
    void exportDigestToObsidian(const RecordingSession& session);
    // "하루 정리 — M월 d일 (suffix)".
    static QString digestTitle(const QString& suffix, const QDateTime& day, const QTimeZone& calendar);
    QVariantList pastWrapUps() const { return m_pastWrapUps; }
    // Reads the saved wrap-ups again from the store (the day page when shown).
    Q_INVOKABLE void reloadPastWrapUps();
    static QString missingKeyText();
    static QString savedText();

    // ---- static readers and writers (any thread) ---------------------------
    // OvikVoice/daylog under the data folder (the temporary folder when there
    // is none); not created.
    static QString rootFolder();
    // The folder of `date`'s day in `calendar` ("yyyy-MM-dd"); not created.
    static QString dayFolder(const QDateTime& date, const QTimeZone& calendar);
    // Creates `folder` and the folders up to the root private (0700).
    static bool makePrivateFolder(const QString& folder);
    // Removes the day folders that began more than 14 days before `now`;
    // anything else under the root stays.
    static void pruneOldDays(const QDateTime& now, const QTimeZone& calendar);
    // The entries of one timeline file in file order; a missing or unreadable
    // file gives none, a line that does not decode is skipped.
    static QList<DayLogTimelineEntry> readTimeline(const QString& filePath);
    // The visible .jpg files of a folder (any letter case), by name.
    static QList<QUrl> snapshotFiles(const QString& folder);
    // The line written for an entry, keys in the order timestamp, bundleId,
    // appName, ending with a line feed.
    static QByteArray timelineLine(const DayLogTimelineEntry& entry);
    // Appends one line to the file (created 0600 with its folders); appends
    // run one at a time across the process. Failures go to the trace log.
    static bool appendTimelineEntry(const DayLogTimelineEntry& entry, const QString& filePath);
    // The timelines of the last `lastDays` days (at least 1) ending with the
    // day of `endingAt`, oldest day first, each in file order.
    static QList<DayLogTimelineEntry> timelineEntries(int lastDays, const QDateTime& endingAt,
                                                      const QTimeZone& calendar);

signals:
    void isEnabledChanged();
    void snapshotsEnabledChanged();
    void intervalMinChanged();
    void digestHourChanged();
    void isLockedChanged();
    void screenCaptureNeedsPermissionChanged();
    void isGeneratingChanged();
    void statusMessageChanged();
    void todaySummariesChanged();
    void todaySnapshotsChanged();
    void pastWrapUpsChanged();

public:
    // Setters of the observed fields for the snapshot and wrap-up steps;
    // each notifies only on a different value.
    void setScreenCaptureNeedsPermission(bool value);
    // Whether the day log's snapshots wait for the user's yes, as it is now:
    // no longer once it is given; again once it is taken back while
    // snapshots are on.
    void checkScreenCapturePermission();
    void setGenerating(bool value);
    void setStatusMessage(const std::optional<QString>& value);
    // Runs `work` on the engine's pool.
    void runInBackground(std::function<void()> work);

private:
    std::optional<FrontmostApp> desktopFrontmost();
    QString applicationName(const QString& windowClass, std::optional<qint64> pid);

    UserDefaults m_defaults;
    QTimeZone m_calendar;
    Sources m_sources;

    bool m_isEnabled = false;
    bool m_snapshotsEnabled = true;
    int m_intervalMin = 5;
    int m_digestHour = 21;
    bool m_isLocked = false;
    bool m_screenCaptureNeedsPermission = false;
    bool m_isGenerating = false;
    std::optional<QString> m_statusMessage;
    QList<DayLogAppSummary> m_todaySummaries;
    QList<QUrl> m_todaySnapshots;
    ModelContainer* m_container = nullptr;
    std::unique_ptr<QTimer> m_activityTimer;
    std::unique_ptr<QTimer> m_snapshotTimer;
    std::unique_ptr<QTimer> m_digestTimer;
    std::unique_ptr<X11ActiveWindow> m_window;
    std::unique_ptr<ScreenLockWatcher> m_lock;
    std::optional<DayLogTimelineEntry> m_lastTimelineEntry;
    // Counts the entries this engine recorded: a reading of the file that
    // began before the last one no longer tells which application came last.
    quint64 m_recordedEntries = 0;
    QHash<QString, QString> m_desktopNames;  // window class -> desktop entry name ("" for none)
    int m_pendingSnapshots = 0;
    QVariantList m_pastWrapUps;
    QThreadPool m_pool;
};

} // namespace ovik
