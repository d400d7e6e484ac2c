/*
 * Runs a recording from the request to start until teardown and publishes its state through change
 * signals. A start resets the last recording's results, awaits the capture engine, then wires the
 * captured buffers through a router into one queue and one task per channel; the tasks' results
 * come back through apply. The phase stays idle during that wait, so m_starting holds off a second
 * start. Write failures take a separate path, from a process-wide receiver on a capture thread to
 * the main thread and on to the recorder whose folder matches. Teardown and the destructor both
 * cancel the router before the channel tasks.
 */
#include "App/Recording/RecordingCoordinator.h"

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/LiveChannels.h"
#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/RecordingFiles.h"
#include "App/Recording/TranscriptionPlan.h"
#include "Capture/CaptureError.h"
#include "Capture/CaptureSession.h"
#include "Capture/ChannelWriter.h"
#include "Core/Clock.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Transcribe/AppleLiveTranscriber.h"
#include "Transcribe/LegacyTranscribers.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <mutex>

namespace ovik {

namespace {

// The form of a capture error for the trace.
QString developerDescription(const std::exception_ptr& error)
{
    // An exception_ptr shows its type only when rethrown. It must not be null here, which start
    // ensures by filling in formatUnavailable when the engine gave neither a capture nor an
    // exception.
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& e) {
        return e.describe();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ["microphone", "systemAudio"]
QString channelList(const QSet<CaptureChannel>& channels)
{
    QStringList names;
    for (CaptureChannel channel : channels)
        names << toRaw(channel);
    // A QSet has no fixed order; sorting makes the same set of channels read the same in every
    // trace.
    names.sort();
    for (QString& name : names)
        name = QLatin1Char('"') + name + QLatin1Char('"');
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

namespace {

// The recorders of this process (main thread only); a channel file's write
// failure goes to the one recording into its folder.
QList<QPointer<RecordingCoordinator>>& recorders()
{
    static QList<QPointer<RecordingCoordinator>> list;
    return list;
}

void receiveWriteFailures()
{
    static std::once_flag once;
    // Registered once, by the first recorder made. The receiver captures no recorder and walks the
    // list anew at each failure, so recorders may come and go after it is set.
    std::call_once(once, [] {
        ChannelWriter::setWriteFailureReceiver([](const QString& folder, CaptureChannel channel, bool noSpace) {
            // Called on a capture thread: the rest happens on the main one.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [folder, channel, noSpace] {
                // The list holds guarded pointers, so an entry whose recorder is gone reads as
                // null and is passed over.
                for (const QPointer<RecordingCoordinator>& recorder : std::as_const(recorders()))
                    if (recorder)
                        recorder->channelWriteFailed(folder, channel, noSpace);
            }, Qt::QueuedConnection);
        });
    });
}

} // namespace

RecordingCoordinator::RecordingCoordinator(QObject* parent)
    : QObject(parent)
    , m_engine(std::make_shared<MeetingCaptureEngine>())
    , m_transcriberFactory(&RecordingCoordinator::defaultTranscriber)
{
    receiveWriteFailures();
    recorders().append(this);
}

RecordingCoordinator::~RecordingCoordinator()
{
    recorders().removeAll(QPointer<RecordingCoordinator>(this));
    recorders().removeAll(QPointer<RecordingCoordinator>());
    // The live transcription ends with the recorder: the buffers end first,
    // so that the transcribers let go of them, then each channel's task.
    if (m_router)
        m_router->cancel();
    for (const auto& task : std::exchange(m_transcriberTasks, {}))
        task->cancel();
}

QString RecordingCoordinator::writeFailureMessage(bool noSpace)
{
    if (noSpace)
        return OvikLanguageResolver::pick(
            QStringLiteral("디스크 공간이 가득 차서 녹음을 더 저장하지 못하고 있어요. 지금까지 녹음된 부분은 보관돼요 — "
                           "공간을 비운 뒤 녹음을 종료하세요."),
            QStringLiteral("The disk is full, so the recording is no longer being written. What was recorded until "
                           "now is kept — free up some space, then stop the recording."));
    return OvikLanguageResolver::pick(
        QStringLiteral("녹음 파일에 더 쓰지 못하고 있어요. 지금까지 녹음된 부분은 보관돼요 — 녹음을 종료하세요."),
        QStringLiteral("The recording can no longer be written to its file. What was recorded until now is kept — "
                       "stop the recording."));
}

void RecordingCoordinator::channelWriteFailed(const QString& folder, CaptureChannel channel, bool noSpace)
{
    // Only the last part of the path is compared: a failure in ".../sessions/AB12" belongs to this
    // recorder when m_directoryName is "AB12". A late report for an earlier recording has another
    // folder name and is dropped. The stopping phase still counts, since files may be written
    // until the capture ends.
    if (m_phase == Phase::idle || !m_directoryName || QFileInfo(folder).fileName() != *m_directoryName)
        return;
    trace(QStringLiteral("record: writing the %1 file failed%2")
              .arg(toRaw(channel), noSpace ? QStringLiteral(", the disk is full") : QString()));
    // Both channels usually fail together: the user is told once.
    if (std::exchange(m_writeFailureTold, true))
        return;
    const QString message = writeFailureMessage(noSpace);
    setErrorMessage(message);
    emit notice(message, 15);
}

void RecordingCoordinator::setCaptureEngine(std::shared_ptr<AudioCaptureEngine> engine)
{
    // Takes effect at the next start; a start already waiting holds its own reference to the
    // engine it began with.
    m_engine = std::move(engine);
}

void RecordingCoordinator::setTranscriberFactory(TranscriberFactory factory)
{
    m_transcriberFactory = std::move(factory);
}

std::shared_ptr<LiveTranscriber> RecordingCoordinator::defaultTranscriber(const QList<QString>& vocabulary)
{
    // The default factory is this function and start calls it for each recording, so a changed
    // setting applies from the next recording on.
    if (UserDefaults::standard().boolOr(QStringLiteral("legacySpeech"), false))
        return std::make_shared<LegacyLiveTranscriber>(vocabulary);
    return std::make_shared<AppleLiveTranscriber>(vocabulary);
}

QList<LiveSegment> RecordingCoordinator::liveTranscript() const
{
    QList<LiveSegment> partial = m_volatileSegments.values();
    // The hash has no order of its own, so the partials are sorted before they go behind the
    // finals. With finals starting at 0 and 4 and partials at 9 and 7, the rows start at 0, 4, 7,
    // 9. The finals are not sorted in: a final at 8 would still stand before the partial at 7.
    std::sort(partial.begin(), partial.end(), [](const LiveSegment& a, const LiveSegment& b) { return a.start < b.start; });
    return m_finalizedSegments + partial;
}

QVariantList RecordingCoordinator::liveTranscriptForView() const
{
    QVariantList rows;
    for (const LiveSegment& segment : liveTranscript()) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), segment.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("channel"), toRaw(segment.channel)},
            {QStringLiteral("text"), segment.text},
            {QStringLiteral("start"), segment.start},
            {QStringLiteral("end"), segment.end},
            {QStringLiteral("isVolatile"), segment.isVolatile},
        });
    }
    return rows;
}

void RecordingCoordinator::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void RecordingCoordinator::setStartedAt(const std::optional<QDateTime>& at)
{
    if (at == m_startedAt)
        return;
    m_startedAt = at;
    emit startedAtChanged();
}

void RecordingCoordinator::setErrorMessage(const std::optional<QString>& message)
{
    // Setting the same message again neither traces nor signals. A start clears the message first,
    // so a second start that fails for the same reason is shown again.
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    // What the record screen's alert and the home window's banner show.
    if (message)
        trace(QStringLiteral("record: error shown: ") + *message);
    emit errorMessageChanged();
}

void RecordingCoordinator::setErrorMessageText(const QString& text)
{
    setErrorMessage(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

QString RecordingCoordinator::idleLine() const
{
    return TranscriptionPlan::current().recordIdleLine();
}

void RecordingCoordinator::setLiveNotice(const QString& text)
{
    // Told also when only the notch's label changed with it.
    m_liveNotice = text;
    emit liveNoticeChanged();
}

void RecordingCoordinator::setRoughNotes(const QString& notes)
{
    if (notes == m_roughNotes)
        return;
    m_roughNotes = notes;
    emit roughNotesChanged();
}

void RecordingCoordinator::setIncludeSystemAudio(bool include)
{
    if (include == m_includeSystemAudio)
        return;
    m_includeSystemAudio = include;
    emit includeSystemAudioChanged();
}

void RecordingCoordinator::setPlannedParticipants(const QList<MeetingParticipant>& participants)
{
    if (participants == m_plannedParticipants)
        return;
    m_plannedParticipants = participants;
    emit plannedParticipantsChanged();
}

void RecordingCoordinator::setFinalizedSegments(QList<LiveSegment> segments)
{
    m_finalizedSegments = std::move(segments);
    emit finalizedSegmentsChanged();
    emit liveTranscriptChanged();
}

void RecordingCoordinator::setVolatileSegments(QHash<CaptureChannel, LiveSegment> segments)
{
    m_volatileSegments = std::move(segments);
    emit volatileSegmentsChanged();
    emit liveTranscriptChanged();
}

void RecordingCoordinator::setCaptureSession(std::shared_ptr<CaptureSession> session)
{
    m_captureSession = std::move(session);
    emit captureSessionChanged();
}

void RecordingCoordinator::apply(const LiveSegment& segment)
{
    // Each channel has at most one partial, and a newer one replaces it. For example, the partials
    // "good" and "good morning" leave one row, and the final "Good morning." removes that row and
    // joins the finals. The partial goes first because each setter signals at once: the other
    // order would let a view read the same words twice.
    QHash<CaptureChannel, LiveSegment> partial = m_volatileSegments;
    if (segment.isVolatile) {
        partial.insert(segment.channel, segment);
        setVolatileSegments(std::move(partial));
        return;
    }
    partial.remove(segment.channel);
    setVolatileSegments(std::move(partial));
    QList<LiveSegment> finals = m_finalizedSegments;
    finals.append(segment);
    setFinalizedSegments(std::move(finals));
}

QCoro::Task<> RecordingCoordinator::start(SpeechLocale locale, QList<QString> languageHints,
                                          std::optional<QString> meetingApp)
{
    if (m_phase != Phase::idle || m_starting)
        co_return;
    // Set before the first suspension, because the phase turns to recording only once the capture
    // runs; without it, a second click during the wait would start a second capture.
    m_starting = true;
    setErrorMessage(std::nullopt);
    setFinalizedSegments({});
    setVolatileSegments({});
    setRoughNotes(QString());
    m_untranscribedLabel.clear();
    setLiveNotice(QString());
    m_liveLocale.clear();
    m_languageHints = languageHints;
    m_meetingApp = meetingApp;

    std::shared_ptr<AudioCaptureEngine> engine = m_engine;
    QSet<CaptureChannel> channels = engine->supportedChannels();
    if (!m_includeSystemAudio)
        channels.remove(CaptureChannel::systemAudio);
    // A fresh name for each start is what lets channelWriteFailed tell this recording's files from
    // those of earlier ones.
    const QString folderName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const CaptureConfig config{channels, 16000, sessionsDirectory() + QLatin1Char('/') + folderName};

    // The capture makes the folder while it starts: from now on it is not
    // an abandoned one.
    FinalPassRunner::recordedThisRun().insert(folderName);
    QPointer<RecordingCoordinator> self(this);
    std::shared_ptr<CaptureSession> capture;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<CaptureSession>> starting = engine->start(config);
        capture = co_await starting;
    } catch (...) {
        // Kept for later, since the engine may fail while the coroutine is suspended and both ways
        // of failing, a throw and a null capture, are handled together below.
        failure = std::current_exception();
    }
    // The recorder may have been destroyed during the wait. No member may be touched before this
    // check, not even to reset m_starting.
    if (!self)
        co_return;
    m_starting = false;
    if (!capture) {
        if (!failure)
            failure = std::make_exception_ptr(CaptureError(CaptureError::formatUnavailable));
        const QString description = captureErrorDescription(failure);
        setErrorMessage(description);
        setPhase(Phase::idle);
        trace(QStringLiteral("record start failed: ") + developerDescription(failure));
        emit notice(OvikLanguageResolver::pick(QStringLiteral("녹음 시작 실패 — "), QStringLiteral("Couldn't start recording — "))
                        + description,
                    10);
        co_return;
    }

    // From here to the end nothing is awaited, so the rest of the setup runs in one go on the main
    // thread.
    ++m_generation;
    m_writeFailureTold = false;
    setCaptureSession(capture);
    // The folder name and start time are set before the phase, so that whoever reacts to
    // phaseChanged finds them in place.
    m_directoryName = folderName;
    setStartedAt(Clock::shared().now());
    setPhase(Phase::recording);

    QList<CaptureChannel> ordered = channels.values();
    std::sort(ordered.begin(), ordered.end(), [](CaptureChannel a, CaptureChannel b) { return toRaw(a) < toRaw(b); });
    const QString ownerName = UserDefaults::standard().stringOr(QStringLiteral("ownerName"), QStringLiteral("Me"));
    // The planned participants' names, without the owner's, serve the transcriber as vocabulary.
    const std::shared_ptr<LiveTranscriber> transcriber =
        m_transcriberFactory(MeetingParticipant::otherNames(m_plannedParticipants, ownerName));
    // What becomes of this recording, decided once with the pass's rules:
    // the record screen's line, and the notch's notice when the pass will
    // not transcribe it (a start from the notch or a link shows no record
    // screen).
    TranscriptionPlan plan =
        TranscriptionPlan::decide(locale.identifier, TranscriptionEngines::current(),
                                  SpeechService::shared()->installedLocales(), FinalPassRunner::hasOpenAIKey());
    // The transcriber that will do the work decides whether there is a live transcript. This has
    // to be settled before the notice is asked for and the queues are made.
    plan.liveAvailable = transcriber->supports(locale);
    // The label is stored before setLiveNotice, whose signal announces both properties; the other
    // way round, a view would read the old label and not be told of the new one.
    m_untranscribedLabel = plan.notchLabel();
    setLiveNotice(plan.liveNotice());
    // Only a channel with a live transcriber gets a queue; the router drops
    // the buffers of the others (the channel files keep the audio).
    BufferRouter::Queues queues;
    if (plan.liveAvailable)
        for (CaptureChannel channel : ordered)
            queues.insert(channel, std::make_shared<CapturedBufferQueue>(channelBacklog));
    // Made even when no channel has a queue, since the capture's buffers still need a reader to
    // drop them.
    m_router = std::make_shared<BufferRouter>(capture->buffers(), queues);

    if (plan.liveAvailable) {
        m_liveLocale = locale.bcp47();
        // Each channel's task lives as long as this recording: the stop
        // waits for it and lets it go, and so does a teardown.
        for (CaptureChannel channel : ordered) {
            // One transcriber serves all channels, but each has its own queue and task. The
            // callbacks hold a guarded pointer, so a result that arrives after the recorder is
            // gone does nothing.
            auto task = std::make_shared<LiveChannelTask>(channel);
            m_transcriberTasks.append(task);
            task->start(
                transcriber, queues.value(channel), locale,
                [self](const LiveSegment& segment) {
                    if (self)
                        self->apply(segment);
                },
                [self](const std::exception_ptr& error) {
                    if (self)
                        self->setErrorMessageText(localizedDescription(error));
                });
        }
    } else {
        // The device has no model for the language: the recording runs on
        // without a live transcript, and the transcript pane says why and
        // what would give one.
        trace(QStringLiteral("record: no live transcription for ") + locale.bcp47() + QStringLiteral(" on this computer: ")
              + m_liveNotice);
    }
    if (!plan.passAvailable) {
        const QString told = plan.startNotice();
        trace(QStringLiteral("record: this recording will not be transcribed: ") + told);
        emit notice(told, 8);
    }
    // Every start forgets the last recording's rosters, so that a stop hands
    // on only its own, also when this recording starts no watch.
    if (m_rosterWatcher) {
        // Has to come before start, or it would clear the watch just begun. A recording of the
        // microphone alone gets the clearing without the watch.
        m_rosterWatcher->beginRecording();
        if (channels.contains(CaptureChannel::systemAudio))
            m_rosterWatcher->start();
    }
    trace(QStringLiteral("record started, channels: ") + channelList(channels));
    // The failure matters only when the other side's audio was asked for; the recording itself
    // goes on with the microphone.
    if (m_includeSystemAudio && MeetingCaptureEngine::systemAudioFailed)
        emit notice(OvikLanguageResolver::pick(
                        QStringLiteral("상대방 오디오 캡처를 못 열어 마이크만 녹음 중이에요 — 소리 설정에서 기본 출력 장치에 "
                                       "모니터 소스가 있는지 확인"),
                        QStringLiteral("Couldn't capture the other person's audio, so it's mic only — check that the "
                                       "default output in the sound settings has a monitor source")),
                    10);
}

void RecordingCoordinator::setRosterWatcher(std::unique_ptr<MeetingRosterWatcher> watcher)
{
    m_rosterWatcher = std::move(watcher);
}

void RecordingCoordinator::teardown()
{
    if (m_rosterWatcher)
        m_rosterWatcher->cancel();
    if (m_router)
        m_router->cancel();
    // The list is emptied before the first cancel, so transcriberTaskCount already gives 0 to
    // anything a cancel sets off.
    for (const auto& task : std::exchange(m_transcriberTasks, {}))
        task->cancel();
    setCaptureSession(nullptr);
    m_directoryName.reset();
    m_meetingApp.reset();
    setStartedAt(std::nullopt);
    setPlannedParticipants({});
    // The phase changes last because start is refused until it is idle: a recording begun from
    // phaseChanged then finds the old session, folder and participants already cleared. The
    // transcript, rough notes and error message stay until that next start resets them.
    setPhase(Phase::idle);
}

} // namespace ovik
