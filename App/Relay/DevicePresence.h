#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class GitHubRelay;
class RelayClock;
class RelaySync;

// One device's check-in, kept in the relay as devices/<device>.json.
struct DeviceHeartbeat {
    QString device;  // "mac" here; "iphone" and any other id elsewhere
    QDateTime lastSeenAt;
    QString appVersion;
    QString systemVersion;
    std::optional<QDateTime> solmStartedAt;  // a SOLM focus session running there
    std::optional<bool> isRecording;         // absent counts as not recording

    bool recording() const { return isRecording.value_or(false); }

    // The six keys (the two optional ones only when present), dates in the
    // relay form.
    QJsonObject toJson() const;
    // device, lastSeenAt, appVersion and systemVersion are required; other
    // keys are ignored.
    static std::optional<DeviceHeartbeat> fromJson(const QJsonObject& object);
    static std::optional<DeviceHeartbeat> decode(const QByteArray& json);

    friend bool operator==(const DeviceHeartbeat&, const DeviceHeartbeat&) = default;
};

// Which of the user's devices run the program and what each is doing: the
// heartbeats of the relay folder "devices", this Mac's own first. This Mac
// uploads its heartbeat at most every 900 seconds (and 2 seconds after its
// status changed) and reads the others at most every 300 seconds, inside the
// relay pass. Nothing here is stored or shown as an error.
//
// One shared instance on the main thread; tests may make more (one per
// device) and hand each to its RelaySync.
class DevicePresence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Every heartbeat in display order, as maps with the six fields (dates
    // as dates, absent values as null).
    Q_PROPERTY(QVariantList devices READ devicesValue NOTIFY devicesChanged)

public:
    static constexpr double pullSeconds = 300;
    static constexpr double pushSeconds = 900;
    static constexpr double activeSeconds = 1800;

    static DevicePresence& shared();
    static void setSharedForTesting(DevicePresence* instance);
    static DevicePresence* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit DevicePresence(QObject* parent);

    // The relay asked for a pass after a status change, and the clock of
    // the current time. Defaults: the shared RelaySync and the system clock.
    void setRelaySync(RelaySync* relay);
    void setClock(RelayClock* clock);

    QList<DeviceHeartbeat> devices() const { return m_devices; }
    // Assigns the list; an equal list is stored without notifying.
    void setDevices(const QList<DeviceHeartbeat>& devices);
    QList<DeviceHeartbeat> otherDevices() const;
    // The first other device seen less than 1800 seconds before `now`.
    std::optional<DeviceHeartbeat> activeOtherDevice(const QDateTime& now) const;
    std::optional<QDateTime> lastPushedAt() const { return m_lastPushedAt; }
    std::optional<QDateTime> lastPulledAt() const { return m_lastPulledAt; }

    // This Mac's reported status (the SOLM start, whether it records).
    std::optional<QDateTime> localSolmStartedAt() const { return m_localSolmStartedAt; }
    bool localIsRecording() const { return m_localIsRecording; }
    // Stores the status; when it changed, rebuilds this Mac's heartbeat,
    // forces an upload and asks the relay for a pass in 2 seconds.
    void updateStatus(const std::optional<QDateTime>& solmStartedAt, bool isRecording);
    // The same on the shared instance (the hub after a recording starts or
    // stops, the SOLM engine).
    static void updateLocalStatus(const std::optional<QDateTime>& solmStartedAt, bool isRecording);

    // This Mac's heartbeat at `now`, with the status as it stands.
    DeviceHeartbeat localHeartbeat(const QDateTime& now) const;
    // Replaces this Mac's entry in the list by localHeartbeat(now).
    void replaceLocalHeartbeat(const QDateTime& now);

    // The presence step of a relay pass at `now`: uploads this Mac's
    // heartbeat when due and reads the folder when due. Never fails.
    QCoro::Task<> sync(const GitHubRelay& relay, const QDateTime& now);

    // "SOLM 12분째" / "12 min in the SOLM", else "녹음 중" / "Recording",
    // else none.
    static std::optional<QString> statusLine(const DeviceHeartbeat& heartbeat, const QDateTime& now);
    // "맥"/"Mac", "아이폰"/"iPhone", any other id as it is.
    static QString displayName(const DeviceHeartbeat& heartbeat);
    // Display order: this Mac first, then the latest seen first (stable).
    static void sortForDisplay(QList<DeviceHeartbeat>& heartbeats);

    // The application's version ("?" when it has none) and the system's name.
    static QString appVersion();
    static QString systemVersion();

    QVariantList devicesValue() const;

    // ---- what the presence strip shows (from `devices` as QML holds it) ----
    // A heartbeat as the `devices` property gives it, and back.
    static QVariantMap toVariant(const DeviceHeartbeat& heartbeat);
    static std::optional<DeviceHeartbeat> fromVariant(const QVariant& value);
    // One chip per heartbeat: {device, label, icon, live, tooltip}. Live: this
    // Mac, or seen less than 1800 seconds before `now`.
    Q_INVOKABLE static QVariantList chipsOf(const QVariantList& devices, const QDateTime& now);
    // Whether the list holds no other device (the hint shows then).
    Q_INVOKABLE static bool showsHint(const QVariantList& devices);
    Q_INVOKABLE static QString hintText();
    // The active other device's line, {icon, text}; empty when there is none
    // or it is neither in a SOLM session nor recording.
    Q_INVOKABLE static QVariantMap activeLineOf(const QVariantList& devices, const QDateTime& now);
    // The relay's line: {kind: "failure"|"synced", text}; empty when nothing
    // shows (no error and no sync yet, or compact without an error).
    Q_INVOKABLE static QVariantMap syncLineOf(const QVariant& lastError, const QVariant& lastSyncAt,
                                              const QDateTime& now, bool compact);
    // The symbol of a device id: "laptopcomputer", "iphone", "desktopcomputer".
    Q_INVOKABLE static QString symbolOf(const QString& device);

signals:
    void devicesChanged();

private:
    static QCoro::Task<> syncTask(QPointer<DevicePresence> self, GitHubRelay relay, QDateTime now);

    QPointer<RelaySync> m_relay;
    bool m_relaySet = false;
    RelayClock* m_clock;
    QList<DeviceHeartbeat> m_devices;
    std::optional<QDateTime> m_lastPushedAt;
    std::optional<QDateTime> m_lastPulledAt;
    std::optional<QDateTime> m_localSolmStartedAt;
    bool m_localIsRecording = false;
};

} // namespace ovik
