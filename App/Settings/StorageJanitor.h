#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QTimer;

namespace ovik {

class ModelContainer;
class ModelContext;
class RecordingSession;

// Keeps the disk use of recordings in check: measures the recordings' audio,
// the day-log folder and the two diagnostic logs, removes the audio of
// recordings past the retention (rows, transcripts and notes stay), and
// trims the logs. One instance for the process, used on the GUI thread; the
// store is read there in batches, the files are measured and removed on a
// thread of the janitor's own, a slice of recordings at a time.
//
// Every file it measures or removes is reached from the sessions folder of
// the account whose store is open, through a recording folder and a file
// name that are each a safe path component; no link below the sessions
// folder is followed, and anything else counts as missing.
class StorageJanitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 audioBytes READ audioBytes NOTIFY reportChanged)
    Q_PROPERTY(int audioSessions READ audioSessions NOTIFY reportChanged)
    Q_PROPERTY(qint64 dayLogBytes READ dayLogBytes NOTIFY reportChanged)
    Q_PROPERTY(qint64 logBytes READ logBytes NOTIFY reportChanged)
    Q_PROPERTY(int purgeableSessions READ purgeableSessions NOTIFY reportChanged)
    Q_PROPERTY(qint64 purgeableBytes READ purgeableBytes NOTIFY reportChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QDateTime lastRun READ lastRunValue NOTIFY lastRunChanged)

public:
    struct Report {
        qint64 audioBytes = 0;
        int audioSessions = 0;
        qint64 dayLogBytes = 0;
        qint64 logBytes = 0;
        int purgeableSessions = 0;
        qint64 purgeableBytes = 0;
        bool operator==(const Report&) const = default;
    };

    static constexpr const char* retentionKey = "audioRetentionDays";
    static constexpr const char* lastRunKey = "storageJanitorLastRun";
    static constexpr qint64 automaticInterval = 72000;   // seconds
    static constexpr qint64 logThreshold = 1000000;      // bytes
    static constexpr qint64 logKeep = 200000;            // bytes

    static StorageJanitor& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(StorageJanitor* janitor);
    static StorageJanitor* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit StorageJanitor(QObject* parent);
    ~StorageJanitor() override;

    // The account whose store is open: its sessions folder is measured and
    // its last automatic run kept. The account current at creation until set.
    void setAccountId(const QString& accountId);
    QString accountId() const { return m_accountId; }
    // The container the screens hand over (the hub's).
    void setContainer(ModelContainer* container) { m_container = container; }
    ModelContainer* container() const { return m_container; }

    // Tests: the clock, and the pause before an automatic run's purge.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setAutomaticDelayMs(int ms) { m_delayMs = ms; }

    Report report() const { return m_report; }
    qint64 audioBytes() const { return m_report.audioBytes; }
    int audioSessions() const { return m_report.audioSessions; }
    qint64 dayLogBytes() const { return m_report.dayLogBytes; }
    qint64 logBytes() const { return m_report.logBytes; }
    int purgeableSessions() const { return m_report.purgeableSessions; }
    qint64 purgeableBytes() const { return m_report.purgeableBytes; }
    bool isWorking() const { return m_isWorking; }
    std::optional<QDateTime> lastRun() const { return m_lastRun; }
    QDateTime lastRunValue() const { return m_lastRun.value_or(QDateTime()); }

    // When the account's last automatic run is at least 20 hours old (or
    // there is none), starts one: after the pause it purges, trims the logs
    // and stores the date. Returns at once; one automatic run at a time.
    void runIfDue(ModelContainer* container);
    // Whether an automatic run is under way (pausing or working).
    bool isAutomaticRunPending() const { return m_autoRunning; }

    // Measures and publishes the report.
    QCoro::Task<> refresh(ModelContext* context);
    // Removes the audio of every purgeable recording, then measures; the
    // number of recordings whose audio was removed.
    QCoro::Task<int> purge(ModelContext* context);
    // Whether a purge is removing recordings now (a slice's files or rows).
    bool isRemoving() const { return m_removing > 0; }
    // Stops the purge under way after the slice it is removing now, which
    // it finishes (files, rows and save), and calls `done` once it has
    // stopped; at once when none is removing. The rest waits for the next
    // purge, and an automatic run so stopped stores no date.
    void stopPurge(std::function<void()> done);
    // Trims trace.log, then keychain-trace.log.
    static void trimLogs();

    // For the screens: the same on the container set last.
    Q_INVOKABLE void setContainerFromHub();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void purgeNow();

    // The stored retention in days: the stored integer, else 30.
    static int retentionDays();
    Q_INVOKABLE static int storedRetentionDays() { return retentionDays(); }
    Q_INVOKABLE static void setRetentionDays(int days);
    // The purge rule for each of `sessions` (a null one is not purgeable):
    // whether one has a final segment is asked of the store of `context` in
    // one query, so no segment is loaded for it.
    static QList<bool> purgeableAmong(ModelContext* context, const QList<RecordingSession*>& sessions,
                                      const QDateTime& cutoff);
    // The purge's cutoff for a retention and a moment; none for a retention
    // under one day (nothing is purgeable then).
    static std::optional<QDateTime> cutoffFor(int days, const QDateTime& now);

    // Sizes, never following a link: a regular file's size (0 for anything
    // else), and the sum of the regular files below a folder.
    static qint64 fileSize(const QString& path);
    static qint64 folderSize(const QString& path);
    // The folder "OvikVoice" under the data folder; empty when unresolved.
    static QString baseFolder();

    // A byte count as the screens show it (SI units).
    Q_INVOKABLE static QString formatBytes(qint64 bytes);

signals:
    void reportChanged();
    void isWorkingChanged();
    void lastRunChanged();
    // A purge from the screen ended with this count.
    void purged(int count);
    // An automatic run finished (tests, diagnostics).
    void automaticRunFinished();

private:
    static bool hasFinalSegmentInMemory(RecordingSession* session);
    QCoro::Task<> automaticRun(ModelContainer* container);
    void setReport(const Report& report);
    void setWorking(bool working);
    QDateTime now() const;

    Report m_report;
    bool m_isWorking = false;
    std::optional<QDateTime> m_lastRun;
    bool m_autoRunning = false;
    QString m_accountId;
    ModelContainer* m_container = nullptr;
    std::function<QDateTime()> m_now;
    int m_delayMs = 15000;
    int m_removing = 0;
    bool m_stopRequested = false;
    bool m_stopped = false;
    QList<std::function<void()>> m_whenStopped;
};

} // namespace ovik
