/*
 * Carries a call from a typed room code to its end on the main thread. A start checks the
 * microphone, makes a key pair and joins the room; the peer's key then starts the media on another
 * thread, and the first readiness report makes the call active. Signals and reports from elsewhere
 * are queued to the main thread and checked against counters, so that those of an older client or
 * media start are dropped. Ending a call raises the epoch, by which a media start still under way
 * learns that its pipeline must be stopped.
 */
#include "Calling/CallSession.h"

#include "Calling/CallAudioEngine.h"
#include "Calling/CallCrypto.h"
#include "Calling/CallError.h"
#include "Core/OffThread.h"
#include "Calling/CallTrace.h"
#include "Core/SafePath.h"

#include <QCoreApplication>
#include <QDir>

#include <openssl/rand.h>

#include <cstring>

namespace ovik {

namespace {

// Runs `work` on the main thread later, unless the session is gone by then.
template <typename Work>
void onMainThread(const QPointer<CallSession>& session, Work work)
{
    // The application object is the context because the session may already be gone when another
    // thread posts this. The pointer is tested on the main thread, where the session lives, so it
    // cannot vanish between the test and the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [session, work = std::move(work)]() mutable {
            if (session)
                work(session.data());
        },
        Qt::QueuedConnection);
}

// What the media start brings back from the other thread. With createError there is no pipeline;
// with startError there is one, which the session must still stop.
struct MediaStart {
    std::shared_ptr<CallMediaPipeline> pipeline;
    std::exception_ptr createError;
    std::exception_ptr startError;
};

} // namespace

void CallSession::SignalingDeleter::operator()(CallSignalingClient* c) const
{
    // Deletion waits for the event loop, so a client released while one of its own functions is
    // running is not destroyed beneath it.
    if (c)
        c->deleteLater();
}

CallSession::CallSession(const CallConfiguration& configuration, const QString& recordingRoot, QObject* parent)
    : QObject(parent), m_configuration(configuration), m_recordingRoot(recordingRoot)
{
}

CallSession::~CallSession()
{
    // Nothing of the call may outlive the session: its threads hold no
    // reference to it, but they must not keep the microphone open either.
    if (m_pipeline)
        m_pipeline->stop();
}

QString CallSession::makeRoomCode()
{
    const int alphabetSize = int(std::strlen(roomCodeAlphabet));
    // Draws at or above the largest multiple of the alphabet's size would
    // favour the first characters; they are drawn again.
    const int limit = 256 - 256 % alphabetSize;
    QString code;
    while (code.size() < roomCodeLength) {
        unsigned char bytes[16];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            continue;
        for (unsigned char b : bytes) {
            // The current alphabet has 32 characters, which divides 256, so no byte is rejected.
            // With 31 characters the limit would be 248, and bytes 248 to 255 would be drawn
            // again.
            if (int(b) >= limit || code.size() >= roomCodeLength)
                continue;
            code.append(QLatin1Char(roomCodeAlphabet[b % alphabetSize]));
        }
    }
    return code;
}

std::optional<QString> CallSession::recordingDirectory(const QString& recordingRoot, const QDateTime& mediaStart,
                                                       const QString& roomCode)
{
    const QString stamp = mediaStart.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString code;
    for (const QChar c : roomCode) {
        // The code is whatever the user typed, not necessarily one from makeRoomCode, so it may
        // hold characters that would change the path: "AB/CD" becomes "ABCD".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            continue;
        code.append(c);
    }
    const QString calls = QDir(recordingRoot).filePath(QStringLiteral("calls"));
    // When the name with the code is refused, the time stamp alone is tried, so an odd room code
    // does not by itself cost the call its recording folder.
    if (auto path = safeChildPath(calls, stamp + QLatin1Char('-') + code))
        return path;
    return safeChildPath(calls, stamp);
}

double CallSession::duration() const
{
    if (!m_startedAt.isValid())
        return 0;
    return double(m_startedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// is suspended. The state does not change during the microphone check, so m_checkingMicrophone is
// what turns away a second start in that time.
QCoro::Task<void> CallSession::start(QString roomCode, CallSide side)
{
    if (m_state.isInProgress() || m_checkingMicrophone)
        co_return;
    const QString code = roomCode.toUpper().trimmed();
    if (code.isEmpty()) {
        setEnded(QStringLiteral("방 코드가 없습니다"));
        co_return;
    }

    // The sound server is asked off the main thread; the session may be
    // gone when the answer comes.
    QPointer<CallSession> self(this);
    const QString server = m_configuration.audioServer;
    m_checkingMicrophone = true;
    auto check = runOffThread<bool>([server] { return CallAudioEngine::requestMicrophonePermission(server); });
    const bool granted = co_await check;
    if (!self)
        co_return;
    m_checkingMicrophone = false;
    if (!granted) {
        setEnded(QStringLiteral("마이크 권한이 필요합니다"));
        co_return;
    }

    // From here a media start of an earlier call no longer matches the epoch, even though this new
    // call is in progress.
    ++m_callEpoch;
    setRoomCode(code);
    setSide(side);
    setHasStartedMedia(false);
    setSafetyCode(QString());
    m_quality = CallQualitySnapshot();
    emit qualityChanged();
    setState(CallState::waitingForPeer());

    // Each call gets a fresh key pair. It must exist before the join, which carries its public
    // key, and it stays until startMedia derives the call key from it.
    m_keyExchange = std::make_unique<CallKeyExchange>();
    m_signaling.reset(new CallSignalingClient(m_configuration.signalingURL));
    const quint64 client = ++m_signalingClients;
    m_signaling->join(code, side, m_keyExchange->publicKeyBase64(), [self, client](const CallSignal& signal) {
        onMainThread(self, [client, signal](CallSession* s) {
            // Signals of a client that an earlier start left behind are old
            // news; the current client's count even after its call ended.
            if (s->m_signaling && s->m_signalingClients == client)
                s->handleSignal(signal);
        });
    });
}

void CallSession::handleSignal(const CallSignal& signal)
{
    switch (signal.kind) {
    case CallSignal::Kind::joined:
        CallTrace::log([&] { return QStringLiteral("session: joined ") + m_roomCode; });
        break;
    case CallSignal::Kind::peerReady:
        startMedia(signal.text);
        break;
    case CallSignal::Kind::failed:
        endCall(signal.text);
        break;
    case CallSignal::Kind::roomFull:
        endCall(QStringLiteral("이미 통화 중인 방입니다"));
        break;
    case CallSignal::Kind::peerLeft:
        // Leaving before finishCall closes the connection to a room that the peer has already
        // left. The failed and roomFull cases keep the client.
        if (m_signaling) {
            m_signaling->leave();
            m_signaling.reset();
        }
        finishCall(QStringLiteral("상대방이 종료했습니다"));
        break;
    }
}

// Runs at most once per call: m_hasStartedMedia is set before the first suspension, so a repeated
// peerReady returns at once, and only the next start clears it.
QCoro::Task<void> CallSession::startMedia(QString peerPublicKeyBase64)
{
    if (m_hasStartedMedia || !m_keyExchange)
        co_return;
    const auto key = m_keyExchange->deriveKey(peerPublicKeyBase64, m_roomCode);
    if (!key) {
        endCall(QStringLiteral("키 교환 실패"));
        co_return;
    }
    setSafetyCode(m_keyExchange->safetyCode(peerPublicKeyBase64, m_roomCode).value_or(QString()));
    setHasStartedMedia(true);
    setState(CallState::connecting());

    const std::optional<QString> folder =
        recordingDirectory(m_recordingRoot, QDateTime::currentDateTime(), m_roomCode);
    QPointer<CallSession> self(this);
    // The epoch and the media number differ in purpose. The epoch changes when the call ends and
    // decides whether the pipeline may be kept; the media number changes only with the next media
    // start, so late reports still get through.
    const quint64 epoch = m_callEpoch;
    // Reports count while they come from the latest media start; the one
    // that the transport gives when it is stopped still does.
    const quint64 media = ++m_mediaStarts;
    auto onQuality = [self, media](const CallQualitySnapshot& snapshot) {
        onMainThread(self, [media, snapshot](CallSession* s) {
            if (s->m_mediaStarts != media)
                return;
            s->m_quality = snapshot;
            emit s->qualityChanged();
        });
    };
    auto onReady = [self, media](bool ready) {
        onMainThread(self, [media, ready](CallSession* s) {
            if (s->m_mediaStarts == media)
                s->applyReadiness(ready);
        });
    };

    // Opening the sound streams and the relay socket waits on the sound
    // server, so it happens off the main thread.
    auto job = [configuration = m_configuration, folder, roomCode = m_roomCode, isCaller = m_side == CallSide::caller,
                key = *key, onQuality, onReady]() {
        // Errors are carried back as values, so that the session can tell a pipeline that was
        // never made from one that failed to start.
        MediaStart started;
        try {
            started.pipeline = CallMediaPipeline::create(configuration, folder);
        } catch (...) {
            started.createError = std::current_exception();
            return started;
        }
        try {
            started.pipeline->start(roomCode, isCaller, key, onQuality, onReady);
        } catch (...) {
            started.startError = std::current_exception();
        }
        return started;
    };
    m_mediaStarting = true;
    m_pendingReadiness.reset();
    auto running = runOffThread<MediaStart>(std::move(job));
    MediaStart started = co_await running;
    if (self)
        m_mediaStarting = false;
    // Testing the state alone would not do. If a call starts at epoch 1, is hung up (2) and
    // another is started (3) while its media is opening, the state is in progress again, but 1 no
    // longer matches.
    if (!self || m_callEpoch != epoch || !m_state.isInProgress()) {
        // The call ended (or the session went) while the media started:
        // nothing of it may run on.
        if (started.pipeline)
            started.pipeline->stop();
        co_return;
    }
    if (started.createError) {
        const QString text = describeCallError(started.createError);
        CallTrace::log([&] { return QStringLiteral("session: media start failed — ") + text; });
        setEnded(QStringLiteral("통화 시작 실패: ") + text);
        co_return;
    }
    // Stored even when its start failed, because finishCall needs it in place to stop it and make
    // an outcome.
    m_pipeline = started.pipeline;
    if (started.startError) {
        const QString text = describeCallError(started.startError);
        CallTrace::log([&] { return QStringLiteral("session: media start failed — ") + text; });
        finishCall(QStringLiteral("통화 시작 실패: ") + text);
        co_return;
    }
    // The exchange empties the slot before the report is applied. Only the latest early report is
    // kept, so "ready" followed by "not ready" leaves the call connecting.
    if (const auto ready = std::exchange(m_pendingReadiness, std::nullopt))
        applyReadiness(*ready);
}

void CallSession::applyReadiness(bool ready)
{
    if (m_mediaStarting) {
        // The call becomes active with its pipeline in place.
        m_pendingReadiness = ready;
        return;
    }
    setTransportReady(ready);
    // Only a connecting call becomes active. Later changes of readiness update the flag alone, so
    // a brief loss of transport neither leaves the active state nor restarts the clock.
    if (ready && m_state.kind == CallState::Kind::connecting) {
        setState(CallState::active());
        setStartedAt(QDateTime::currentDateTimeUtc());
    }
}

void CallSession::hangUp(const QString& reason)
{
    if (m_signaling) {
        m_signaling->leave();
        m_signaling.reset();
    }
    finishCall(reason);
}

// Ends the call on the signalling side's word or a failed key exchange. Without a pipeline it sets
// the reason even if the call had already ended, where finishCall would keep the earlier one.
void CallSession::endCall(const QString& reason)
{
    if (m_pipeline) {
        finishCall(reason);
        return;
    }
    setEnded(reason);
}

void CallSession::setEnded(const QString& reason)
{
    setState(CallState::ended(reason));
    // Tells a media start still waiting in startMedia that its call is over.
    ++m_callEpoch;
}

void CallSession::finishCall(const QString& reason)
{
    // Without a pipeline there is no outcome. A hang-up while the media is still opening comes
    // through here, and startMedia stops the pipeline when it arrives; a hang-up after the end
    // changes nothing.
    if (!m_pipeline) {
        if (m_state.isInProgress())
            setEnded(reason);
        return;
    }
    CallQualityReport report{m_pipeline->qualityHistory()};
    // The member is emptied first, so slots run by the signals below find no pipeline. The quality
    // history was read above, while the pipeline was still running.
    std::shared_ptr<CallMediaPipeline> pipeline = std::move(m_pipeline);
    m_pipeline.reset();
    const std::optional<CallRecorder::Result> recording = pipeline->stop();
    pipeline.reset();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    CallOutcome outcome;
    outcome.roomCode = m_roomCode;
    outcome.startedAt = m_startedAt.isValid() ? m_startedAt : now;
    // A call that never became active has a duration of 0; one active for 90500 ms has 90.5.
    outcome.duration = m_startedAt.isValid() ? double(m_startedAt.msecsTo(now)) / 1000.0 : 0;
    outcome.recording = recording;
    outcome.quality = report;
    // The outcome is in place before setEnded announces the end, so a slot on stateChanged can
    // already read it.
    m_lastOutcome = outcome;
    emit lastOutcomeChanged();
    setStartedAt(QDateTime());
    setEnded(reason);
    for (const QString& line : report.summaryLines())
        CallTrace::log([&] { return QStringLiteral("quality: ") + line; });
}

void CallSession::setState(const CallState& s)
{
    // The setters store first and then emit, and stay silent when nothing changes. Two ended
    // states with different reasons count as a change.
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

void CallSession::setRoomCode(const QString& v)
{
    if (m_roomCode == v)
        return;
    m_roomCode = v;
    emit roomCodeChanged();
}

void CallSession::setSide(CallSide v)
{
    if (m_side == v)
        return;
    m_side = v;
    emit sideChanged();
}

void CallSession::setTransportReady(bool v)
{
    if (m_isTransportReady == v)
        return;
    m_isTransportReady = v;
    emit isTransportReadyChanged();
}

void CallSession::setStartedAt(const QDateTime& v)
{
    // Validity is compared too, so a null time and a real one differ whatever the equality
    // operator makes of them.
    if (m_startedAt == v && m_startedAt.isValid() == v.isValid())
        return;
    m_startedAt = v;
    emit startedAtChanged();
}

void CallSession::setHasStartedMedia(bool v)
{
    if (m_hasStartedMedia == v)
        return;
    m_hasStartedMedia = v;
    emit hasStartedMediaChanged();
}

void CallSession::setSafetyCode(const QString& v)
{
    if (m_safetyCode == v)
        return;
    m_safetyCode = v;
    emit safetyCodeChanged();
}

} // namespace ovik
