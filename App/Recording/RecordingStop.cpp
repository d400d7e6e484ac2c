// Stopping a recording: the capture's end within its limit, the last live
// results, the save, and the hand-over to the final pass.
#include "App/Recording/RecordingCoordinator.h"

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/LiveChannels.h"
#include "App/Recording/RecordingFiles.h"
#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/RosterNameMapper.h"
#include "App/Recording/TranscriptionPlan.h"
#include "Capture/CaptureSession.h"
#include "Core/Clock.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoreError.h"
#include "Store/StoredSegment.h"
#include "Core/OffThread.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace ovik {

namespace {

// The capture's stop racing its time limit.
struct CaptureStopRace {
    std::optional<CaptureArtifacts> artifacts;
    QString error;
    Latch done;

    void finish(std::optional<CaptureArtifacts> result, QString failure)
    {
        if (done.isOpen())
            return;
        artifacts = std::move(result);
        error = std::move(failure);
        done.open();
    }
};

QString stopTimedOutMessage(double seconds)
{
    const QString n = QString::number(seconds);
    return OvikLanguageResolver::pick(QStringLiteral("녹음 장치가 %1초 안에 멈추지 않았어요.").arg(n),
                                      QStringLiteral("The recorder did not stop within %1 seconds.").arg(n));
}

// Stops the capture; whatever comes first of its end and the time limit
// decides. A stop that outlives the limit goes on alone and keeps the capture
// alive until it ends.
QCoro::Task<std::shared_ptr<CaptureStopRace>> stopWithin(std::shared_ptr<CaptureSession> capture, double seconds,
                                                        QObject* context)
{
    auto race = std::make_shared<CaptureStopRace>();
    [](std::shared_ptr<CaptureSession> session, std::shared_ptr<CaptureStopRace> r) -> QCoro::Task<> {
        try {
            QCoro::Task<CaptureArtifacts> stopping = session->stop();
            CaptureArtifacts artifacts = co_await stopping;
            r->finish(std::move(artifacts), QString());
        } catch (...) {
            r->finish(std::nullopt, captureErrorDescription(std::current_exception()));
        }
    }(capture, race);
    const std::shared_ptr<ClockTimer> limit = Clock::shared().after(
        seconds, context, [race, seconds] { race->finish(std::nullopt, stopTimedOutMessage(seconds)); });
    co_await race->done.wait();
    limit->cancel();
    co_return race;
}

// What the user reads when the recording could not go into the library:
// what happened and what is kept, in the interface language.
QString saveFailureMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StoreError& e) {
        if (e.code() == StoreError::diskFull)
            return OvikLanguageResolver::pick(
                QStringLiteral("디스크 공간이 가득 차서 녹음을 라이브러리에 저장하지 못했어요. 녹음 파일은 그대로 "
                               "보관돼요 — 공간을 비우면 다음 실행 때 라이브러리에 추가돼요."),
                QStringLiteral("The disk is full, so the recording couldn't be saved to the library. Its audio files "
                               "are kept — free up some space and it's added to the library at the next launch."));
    } catch (...) {
    }
    const QString detail = localizedDescription(error);
    return OvikLanguageResolver::pick(
        QStringLiteral("녹음을 라이브러리에 저장하지 못했어요 (%1). 녹음 파일은 그대로 보관되고 다음 실행 때 "
                       "라이브러리에 추가돼요.").arg(detail),
        QStringLiteral("The recording couldn't be saved to the library (%1). Its audio files are kept and it's "
                       "added to the library at the next launch.").arg(detail));
}

QList<QString> participantNames(const QList<MeetingParticipant>& participants)
{
    QList<QString> names;
    for (const MeetingParticipant& participant : participants)
        names.append(participant.name);
    return names;
}

} // namespace

QCoro::Task<RecordingSession*> RecordingCoordinator::stop(ModelContext* context, QString ownerName)
{
    if (m_phase == Phase::stopping)
        co_return nullptr;
    if (m_phase == Phase::idle || !m_captureSession || !m_directoryName) {
        teardown();
        co_return nullptr;
    }
    setPhase(Phase::stopping);
    const QDateTime startedAt = m_startedAt.value_or(Clock::shared().now());
    setStartedAt(std::nullopt);

    // The stop works from its own copies: a teardown while it waits (the
    // hub's safety timer) resets the recorder but never loses the recording.
    const quint64 generation = m_generation;
    const std::shared_ptr<CaptureSession> capture = m_captureSession;
    const std::shared_ptr<BufferRouter> router = m_router;
    const QList<std::shared_ptr<LiveChannelTask>> tasks = m_transcriberTasks;
    const QString directory = *m_directoryName;
    const std::optional<QString> meetingApp = m_meetingApp;
    const QList<MeetingParticipant> participants = m_plannedParticipants;
    const QList<QString> hints = m_languageHints;
    const QString liveLocale = m_liveLocale;
    QList<LiveSegment> finals = m_finalizedSegments;
    QString roughNotes = m_roughNotes;
    QPointer<RecordingCoordinator> self(this);
    QPointer<ModelContext> store(context);
    // What the recorder shows is this recording's until the next start.
    const auto refresh = [&] {
        if (self && self->m_generation == generation) {
            finals = self->m_finalizedSegments;
            roughNotes = self->m_roughNotes;
        }
    };
    const auto stillCurrent = [&] { return self && self->m_generation == generation; };

    QList<RosterSnapshot> snapshots;
    if (!participants.isEmpty())
        snapshots.append(RosterSnapshot{startedAt, MeetingRoster{participantNames(participants), std::nullopt}});
    // The roster watch ends here, before the capture stops, so that no
    // roster is read during the stop; what it read goes with the recording.
    if (m_rosterWatcher) {
        m_rosterWatcher->cancel();
        snapshots.append(m_rosterWatcher->snapshots());
    }

    // The capture, within its limit. When it fails or hangs, what it wrote
    // so far is on disk, readable up to its last fragment.
    // Tasks are named before they are awaited: GCC 12 mishandles temporaries
    // inside a co_await expression.
    QCoro::Task<std::shared_ptr<CaptureStopRace>> stopping = stopWithin(capture, captureStopLimit, this);
    const std::shared_ptr<CaptureStopRace> race = co_await stopping;
    if (!self)
        co_return nullptr;
    CaptureArtifacts artifacts;
    if (race->artifacts) {
        artifacts = *race->artifacts;
    } else {
        setErrorMessage(race->error);
        const QString folder = sessionsDirectory() + QLatin1Char('/') + directory;
        QCoro::Task<CaptureArtifacts> reading = runOffThread<CaptureArtifacts>([folder] { return channelFilesOnDisk(folder); });
        artifacts = co_await reading;
        if (!self)
            co_return nullptr;
    }
    refresh();

    // The end of the buffers ends each live transcription; wait for each in
    // turn, giving up on one that has not ended after its watchdog.
    if (router)
        router->cancel();
    for (const std::shared_ptr<LiveChannelTask>& task : tasks) {
        const std::shared_ptr<ClockTimer> watchdog = Clock::shared().after(transcriberWatchdog, this, [task] {
            trace(QStringLiteral("record: live transcription of %1 did not end within %2 s, its last words are left out")
                      .arg(toRaw(task->channel))
                      .arg(transcriberWatchdog));
            task->cancel();
        });
        co_await task->ended.wait();
        watchdog->cancel();
        if (!self)
            co_return nullptr;
        refresh();
    }
    if (stillCurrent()) {
        m_transcriberTasks.clear();
        setCaptureSession(nullptr);
    }
    if (router) {
        const QHash<CaptureChannel, qsizetype> dropped = router->dropped();
        for (auto it = dropped.constBegin(); it != dropped.constEnd(); ++it)
            trace(QStringLiteral("record: live transcription of %1 fell behind, %2 buffers skipped")
                      .arg(toRaw(it.key()))
                      .arg(it.value()));
    }

    if (!race->artifacts && artifacts.files.isEmpty()) {
        // Nothing readable was written: there is nothing to keep.
        if (stillCurrent())
            teardown();
        co_return nullptr;
    }

    const SessionSource source = artifacts.files.contains(CaptureChannel::systemAudio) ? SessionSource::macMeeting
                                                                                      : SessionSource::voiceMemo;
    auto* session = new RecordingSession(FinalPassRunner::recordingTitle(startedAt), source, directory,
                                         Clock::shared().now());
    if (source == SessionSource::macMeeting)
        session->setMeetingApp(meetingApp);
    session->setDuration(artifacts.duration);
    session->setParticipants(participants);
    session->setState(SessionState::processing);
    for (auto it = artifacts.files.constBegin(); it != artifacts.files.constEnd(); ++it)
        session->appendToAudioAssets(new AudioAsset(
            it.key(), directory + QLatin1Char('/') + QFileInfo(it.value()).fileName(), artifacts.duration));
    std::stable_sort(finals.begin(), finals.end(), [](const LiveSegment& a, const LiveSegment& b) { return a.start < b.start; });
    for (const LiveSegment& segment : std::as_const(finals))
        session->appendToSegments(new StoredSegment(segment.text, segment.start, segment.end, segment.channel,
                                                    std::nullopt, false));
    if (!finals.isEmpty() && !liveLocale.isEmpty())
        session->setTranscriptSource(QStringLiteral("live:") + liveLocale);
    session->setNote(new SessionNote(roughNotes));
    // Saved as waiting for its pass, so that a crash before the pass ends
    // leaves it where the retry finds it.
    session->setQualityPassPending(true);

    if (!store) {
        delete session;
        if (stillCurrent())
            teardown();
        co_return nullptr;
    }
    store->insert(session);
    try {
        store->save();
    } catch (...) {
        // Nothing half-saved stays behind; the folder stays on disk for the
        // launch sweep to adopt.
        const QString message = saveFailureMessage(std::current_exception());
        setErrorMessage(message);
        emit notice(message, 15);
        trace(QStringLiteral("record: saving ") + directory + QStringLiteral(" failed, its folder waits for the next launch: ")
              + localizedDescription(std::current_exception()));
        store->remove(session);
        if (stillCurrent())
            teardown();
        co_return nullptr;
    }

    if (stillCurrent()) {
        setPhase(Phase::idle);
        setStartedAt(std::nullopt);
    }

    if (self && self->m_holdFinalPass) {
        // Quitting: the saved recording waits for its pass, which the next
        // launch starts like any interrupted one.
        trace(QStringLiteral("record: saved ") + directory + QStringLiteral(", its pass waits for the next launch"));
        co_return session;
    }
    const TranscriptionPlan plan = TranscriptionPlan::current();
    if (!plan.passAvailable) {
        // The same decision as the live transcript's: a language the device
        // has no model for is not transcribed with another language's
        // model, and the cloud engine needs its key. The recording waits
        // with its audio and says why; choosing a way out starts its pass.
        session->setState(SessionState::ready);
        session->setProcessingError(plan.passBlockedMessage());
        try {
            store->save();
        } catch (...) {
        }
        trace(QStringLiteral("record: no transcription for ") + plan.locale.bcp47() + QStringLiteral(" with ")
              + toRaw(plan.engine) + QStringLiteral(", ") + directory + QStringLiteral(" waits with its audio"));
        FinalPassRunner::inFlight().remove(directory);
        // No summary is on its way: the notch says so, whichever way the
        // recording was stopped.
        if (self)
            emit self->notice(plan.stopNotice(), 8);
    } else if (std::optional<ProcessingPipeline> pipeline = FinalPassRunner::makePipeline()) {
        FinalPassRunner::runPass(session, snapshots, ownerName, std::move(*pipeline), artifacts.files, hints,
                                 roughNotes, startedAt, plan.passSource(hints));
    } else {
        session->setState(SessionState::ready);
        session->setProcessingError(FinalPassRunner::noKeyMessage());
        try {
            store->save();
        } catch (...) {
        }
        FinalPassRunner::inFlight().remove(directory);
    }
    co_return session;
}

} // namespace ovik
