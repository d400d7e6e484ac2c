#pragma once

#include "Calling/CallMediaPipeline.h"
#include "Calling/CallQuality.h"
#include "Calling/CallRecorder.h"
#include "Calling/CallSignalingClient.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace ovik {

class CallKeyExchange;

// Where a call stands. Two states are equal by case and, for ended, by reason.
struct CallState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(bool isInProgress READ isInProgress)

public:
    enum class Kind { idle, waitingForPeer, connecting, active, ended };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString reason; // ended only: the user-facing reason

    static CallState idle() { return {}; }
    static CallState waitingForPeer() { return {Kind::waitingForPeer, {}}; }
    static CallState connecting() { return {Kind::connecting, {}}; }
    static CallState active() { return {Kind::active, {}}; }
    static CallState ended(const QString& reason) { return {Kind::ended, reason}; }

    bool isInProgress() const
    {
        return kind == Kind::waitingForPeer || kind == Kind::connecting || kind == Kind::active;
    }
    friend bool operator==(const CallState& a, const CallState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::ended || a.reason == b.reason);
    }
};

// A finished call that had media.
struct CallOutcome {
    QString roomCode;
    QDateTime startedAt;  // when it became active, or the end when it never did
    double duration = 0;  // seconds active
    std::optional<CallRecorder::Result> recording;
    CallQualityReport quality;
};

// The one object a user interface drives to hold a two-party voice call:
// room codes, start under a code and a side, the states of the call, media
// once the peer's key arrives, and the end with a reason and an outcome.
// Confined to the main thread; signals, readiness and quality reports from
// other threads reach it as queued tasks that hold it weakly.
//
// Every end while a pipeline exists (a server error, a full room, a failed
// media start, a hang-up, the peer leaving) stops the microphone, the
// sending and the recording and makes an outcome; the signalling connection
// stays open except for a hang-up or the peer leaving.
class CallSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(ovik::CallState state READ state NOTIFY stateChanged)
    Q_PROPERTY(ovik::CallQualitySnapshot quality READ quality NOTIFY qualityChanged)
    Q_PROPERTY(QString roomCode READ roomCode NOTIFY roomCodeChanged)
    Q_PROPERTY(QString side READ sideName NOTIFY sideChanged)
    Q_PROPERTY(bool isTransportReady READ isTransportReady NOTIFY isTransportReadyChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)
    Q_PROPERTY(bool hasStartedMedia READ hasStartedMedia NOTIFY hasStartedMediaChanged)
    Q_PROPERTY(QString safetyCode READ safetyCode NOTIFY safetyCodeChanged)
    Q_PROPERTY(double duration READ duration)

public:
    static constexpr const char* roomCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr int roomCodeLength = 6;

    CallSession(const CallConfiguration& configuration, const QString& recordingRoot, QObject* parent = nullptr);
    ~CallSession() override;

    // A new random room code from the system's secure random source.
    static QString makeRoomCode();

    // Starts a call under the room code as typed (upper-cased and trimmed)
    // as `side`; its course shows in `state`. A start while a call is in
    // progress, or while an earlier start is still checking the microphone,
    // changes nothing.
    QCoro::Task<void> start(QString roomCode, CallSide side);
    // Leaves the room, stops the media and records the outcome.
    void hangUp(const QString& reason);

    const CallState& state() const { return m_state; }
    const CallQualitySnapshot& quality() const { return m_quality; }
    const QString& roomCode() const { return m_roomCode; }
    CallSide side() const { return m_side; }
    QString sideName() const { return CallSides::toRaw(m_side); }
    bool isTransportReady() const { return m_isTransportReady; }
    // Null while absent.
    const QDateTime& startedAt() const { return m_startedAt; }
    const std::optional<CallOutcome>& lastOutcome() const { return m_lastOutcome; }
    bool hasStartedMedia() const { return m_hasStartedMedia; }
    // Six digits both people can compare aloud; empty until the peer's key
    // has arrived.
    const QString& safetyCode() const { return m_safetyCode; }
    // Seconds since the call became active; 0 while it is not.
    double duration() const;
    const CallConfiguration& configuration() const { return m_configuration; }
    const QString& recordingRoot() const { return m_recordingRoot; }

    // The current call's parts, for tests and the benchmark.
    CallSignalingClient* signaling() const { return m_signaling.get(); }
    std::shared_ptr<CallMediaPipeline> pipeline() const { return m_pipeline; }

    // The folder a call's recording goes to: "calls" in the recording root,
    // then the local start time as yyyyMMdd-HHmmss, a hyphen and the room
    // code with what cannot stand in one folder name (separators, control
    // characters) dropped. Nothing when even that is no safe folder name.
    static std::optional<QString> recordingDirectory(const QString& recordingRoot, const QDateTime& mediaStart,
                                                     const QString& roomCode);

signals:
    void stateChanged();
    void qualityChanged();
    void roomCodeChanged();
    void sideChanged();
    void isTransportReadyChanged();
    void startedAtChanged();
    void lastOutcomeChanged();
    void hasStartedMediaChanged();
    void safetyCodeChanged();

private:
    struct SignalingDeleter {
        void operator()(CallSignalingClient* c) const;
    };

    void handleSignal(const CallSignal& signal);
    QCoro::Task<void> startMedia(QString peerPublicKeyBase64);
    void applyReadiness(bool ready);
    void finishCall(const QString& reason);
    void endCall(const QString& reason);
    void setEnded(const QString& reason);

    void setState(const CallState& s);
    void setRoomCode(const QString& v);
    void setSide(CallSide v);
    void setTransportReady(bool v);
    void setStartedAt(const QDateTime& v);
    void setHasStartedMedia(bool v);
    void setSafetyCode(const QString& v);

    const CallConfiguration m_configuration;
    const QString m_recordingRoot;
    CallState m_state;
    CallQualitySnapshot m_quality;
    QString m_roomCode;
    CallSide m_side = CallSide::caller;
    bool m_isTransportReady = false;
    QDateTime m_startedAt;
    std::optional<CallOutcome> m_lastOutcome;
    std::unique_ptr<CallSignalingClient, SignalingDeleter> m_signaling;
    std::shared_ptr<CallMediaPipeline> m_pipeline;
    std::unique_ptr<CallKeyExchange> m_keyExchange;
    bool m_hasStartedMedia = false;
    QString m_safetyCode;
    // A start is checking the microphone.
    bool m_checkingMicrophone = false;
    // Counts call starts and ends: a media start that outlived its call is
    // recognised by it.
    quint64 m_callEpoch = 0;
    quint64 m_mediaStarts = 0;
    quint64 m_signalingClients = 0;
    // The media is being started off the main thread; a readiness report
    // that comes before the pipeline is stored waits here.
    bool m_mediaStarting = false;
    std::optional<bool> m_pendingReadiness;
};

} // namespace ovik

Q_DECLARE_METATYPE(ovik::CallState)
