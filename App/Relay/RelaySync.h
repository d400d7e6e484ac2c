#pragma once

#include "Core/UserDefaults.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class DevicePresence;
class GitHubRelay;
class ModelContainer;
class ModelContext;
class RelayClock;
class RelayTimer;
class TodoTask;
struct TaskWire;

// The conductor of the relay and the program's 60-second tick.
//
// One pass (syncNow) runs the relay steps in a fixed order against the
// repository of the current settings: to-dos (tasks.json), recordings
// (sessions/), chats (chats/), vitals (through the vitals engine's hook) and
// device heartbeats (devices/), then starts or classifies the to-dos that
// arrived from other devices. Only the to-do step reports a failure (in
// `lastError`); the steps after it run all the same. tasks.json is written
// only when the merged list differs from the one the file holds, so a pass
// with nothing changed makes no commit.
//
// The loop started at launch runs a pass at once and then 60 seconds after
// the end of each tick; after every pass it runs the background jobs of the
// other features in a fixed order, also when no relay is configured. Code
// that changes synchronised data asks for a debounced pass with
// scheduleSync(after).
//
// One shared instance, on the main thread. Its settings, relay client, clock
// and presence object can be replaced, so that tests run two devices in one
// process.
class RelaySync : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The end time of the last completed pass; null until one completes.
    Q_PROPERTY(QVariant lastSyncAt READ lastSyncAtValue NOTIFY lastSyncAtChanged)
    // The user-facing text of the failure of the last pass's to-do step
    // (the other steps still run); null after a pass without one.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)

public:
    // The period of the tick, in seconds after the end of its work.
    static constexpr double tickSeconds = 60;
    // This device's name in the relay, in commit messages and as device id.
    static constexpr const char* deviceName = "mac";

    // The stored maps of the recording and chat relays (device-wide).
    static constexpr const char* sessionShasKey = "relaySessionShas";
    static constexpr const char* sessionPushedHashesKey = "relaySessionPushedHashes";
    static constexpr const char* chatShasKey = "relayChatShas";
    static constexpr const char* chatPrintsKey = "relayChatPrints";

    // The background jobs run after every pass, in this order.
    enum class TickJob { inboundHarvest, morningBriefing, todoSweep, vaultImport, nightlyDigest };
    // A job gets the store's main context and the current time, decides by
    // itself whether it is due, and never fails towards the loop.
    using Job = std::function<QCoro::Task<>(ModelContext& context, QDateTime now)>;

    // What the pass needs of the task engine for the to-dos that arrived
    // from other devices; installed by the to-dos feature.
    struct TaskEngineHooks {
        // Starts the to-do when the autonomy level allows it; returns at once.
        std::function<void(TodoTask& task)> run;
        // Classifies it (action kind, urgency, due date, rationale).
        std::function<QCoro::Task<>(TodoTask* task)> classify;
    };

    // What the vitals step needs of the vitals engine; installed by the
    // vitals feature.
    struct VitalsHooks {
        std::function<bool()> isEnabled;
        std::function<bool()> shareToRelay;
        // Exchanges the day files of the relay folder "vitals"; reports
        // whether a stored day changed. Never fails.
        std::function<QCoro::Task<bool>(GitHubRelay relay, QString device, bool share, QDateTime now)> syncRelay;
        std::function<void(QDateTime now)> reloadHistory;
    };

    static RelaySync& shared();
    // Replaces the shared instance (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(RelaySync* instance);
    static RelaySync* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit RelaySync(QObject* parent);
    ~RelaySync() override;

    // ---- what a device is made of (defaults: the program's own) ----------
    // The settings holding the relay maps and the autonomy level.
    void setSettings(const UserDefaults& defaults);
    const UserDefaults& settings() const { return m_defaults; }
    // Makes the relay client of a pass; none when the relay is not
    // configured. Default: GitHubRelay::fromSettings().
    void setRelayFactory(std::function<std::optional<GitHubRelay>()> factory);
    void setClock(RelayClock* clock);
    RelayClock& clock() const { return *m_clock; }
    QDateTime now() const;
    // The heartbeat list this relay keeps up to date. Default: the shared one.
    void setPresence(DevicePresence* presence);
    DevicePresence& presence() const;

    // ---- hooks of later features -------------------------------------------
    // One job per kind; a later one replaces the earlier.
    void setTickJob(TickJob kind, Job job);
    bool hasTickJob(TickJob kind) const;
    void setTaskEngine(TaskEngineHooks hooks);
    void setVitalsHooks(VitalsHooks hooks);

    // ---- the loop ------------------------------------------------------------
    // Keeps the store, repairs duplicate to-do uids, and starts the loop
    // (its first pass runs at once, from the event loop).
    void start(ModelContainer* container);
    // The same with a bare context (tests).
    void start(ModelContext* context);
    // Ends the loop and drops a waiting debounced pass (tests, shutdown).
    void stop();
    bool isRunning() const { return m_loopRunning; }
    bool isSyncing() const { return m_syncing; }
    ModelContext* context() const;

    // One pass. Returns at once while a pass runs, without a store, or
    // without a relay client. Never fails.
    QCoro::Task<> syncNow();
    // A pass `seconds` from now, unless a newer request comes first.
    Q_INVOKABLE void scheduleSync(double seconds);
    bool hasPendingSync() const;

    std::optional<QDateTime> lastSyncAt() const { return m_lastSyncAt; }
    std::optional<QString> lastError() const { return m_lastError; }
    QVariant lastSyncAtValue() const;
    QVariant lastErrorValue() const;

    // ---- the steps (also called alone by tests) -------------------------------
    // To-dos: the merge of remote wires into the local to-dos (saved), and
    // the list to write back. Throws StoreError when the local to-dos cannot
    // be fetched (the to-do step then fails instead of inserting every
    // remote to-do a second time). `remoteBytes`, beside each remote record,
    // its bytes as the file holds it, on which a tie of one second is
    // settled (TaskWire::winsTieOver); without them, the record's encoding.
    QList<TaskWire> mergeTasks(const QList<TaskWire>& remote, ModelContext& context,
                               const QList<QByteArray>& remoteBytes = {}) const;
    // Gives every to-do after the first of a uid a new uid, and saves.
    void repairDuplicateTaskUIDs();
    // Starts the arrived "tossed" to-dos and classifies the arrived open
    // ones that have no rationale yet (one classification per to-do at a
    // time).
    void runArrivedTasks(ModelContext& context);
    int classificationsRunning() const { return int(m_classifying.size()); }

    QCoro::Task<> syncTasks(const GitHubRelay& relay, ModelContext& context);
    QCoro::Task<> syncSessions(const GitHubRelay& relay, ModelContext& context);
    QCoro::Task<> syncChats(const GitHubRelay& relay, ModelContext& context);
    QCoro::Task<> syncVitals(const GitHubRelay& relay);

    // The fingerprint of a recording's wire as the recording relay keeps it.
    static QString sessionFingerprint(const QByteArray& compactJson);

    // How far a modification date may lie ahead of this device's clock and
    // still be believed.
    static constexpr qint64 futureSkewSeconds = 300;
    // Whether a copy changed at `candidate` replaces one changed at `held`
    // in a merge: the later date wins, except that a date beyond `now` plus
    // the skew never wins (and loses to any believable one).
    static bool changedLater(const QDateTime& candidate, const QDateTime& held, const QDateTime& now);

signals:
    void lastSyncAtChanged();
    void lastErrorChanged();
    // A pass ended (completed or failed); for tests and views.
    void passFinished();
    // A pass's recordings step ended: `taken` when the relay's recordings
    // were listed and what it pulled is in the store, false when the
    // listing (or the store) failed and nothing was pulled.
    void recordingsPulled(bool taken);
    // Every tick's jobs have run.
    void tickFinished();

private:
    friend class RelaySyncTasks;
    static QCoro::Task<> syncNowTask(QPointer<RelaySync> self);
    static QCoro::Task<> tickTask(QPointer<RelaySync> self);
    void scheduleTick(double seconds);
    void setLastSyncAt(const std::optional<QDateTime>& value);
    void setLastError(const std::optional<QString>& value);

    UserDefaults m_defaults;
    std::function<std::optional<GitHubRelay>()> m_relayFactory;
    RelayClock* m_clock;
    QPointer<DevicePresence> m_presence;
    QHash<int, Job> m_jobs;
    TaskEngineHooks m_taskEngine;
    VitalsHooks m_vitals;

    QPointer<QObject> m_context;  // the ModelContext
    bool m_loopRunning = false;
    std::shared_ptr<RelayTimer> m_tickTimer;
    std::shared_ptr<RelayTimer> m_debounceTimer;
    bool m_syncing = false;
    bool m_sessionsTaken = false;  // the running pass's recordings were listed
    std::optional<QDateTime> m_lastSyncAt;
    std::optional<QString> m_lastError;
    QSet<QUuid> m_classifying;

    // Fingerprints of the recordings' wires as last built, valid while no
    // recording, segment, note or speaker of the store has changed since
    // (`m_recordingsGeneration` moves on with every such change), so that a
    // pass with nothing changed builds and hashes no wire.
    struct CachedPrint {
        quint64 generation = 0;
        QString fingerprint;
    };
    quint64 m_recordingsGeneration = 1;
    QHash<QString, CachedPrint> m_sessionPrints;
    QMetaObject::Connection m_contextChanges;
};

} // namespace ovik
