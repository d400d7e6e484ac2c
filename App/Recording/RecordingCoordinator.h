#pragma once

#include "Core/MeetingNotes.h"
#include "Core/TranscriptTypes.h"
#include "Platform/SpeechService.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class AudioCaptureEngine;
class BufferRouter;
class CaptureSession;
class LiveTranscriber;
class MeetingRosterWatcher;
class ModelContext;
class RecordingSession;
class LiveChannelTask;

// The one recorder of the program. It starts the capture of the microphone
// and of the audio other applications play, feeds each channel to its own
// live transcription, publishes the live transcript while the meeting runs,
// and on stop saves the recording with its audio, live transcript and rough
// notes and hands it to the final pass. Lives on the main thread; owned by
// the service hub for the life of the program.
class RecordingCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recorder belongs to the service hub")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAtValue NOTIFY startedAtChanged)
    Q_PROPERTY(QVariantList liveTranscript READ liveTranscriptForView NOTIFY liveTranscriptChanged)
    Q_PROPERTY(QString roughNotes READ roughNotes WRITE setRoughNotes NOTIFY roughNotesChanged)
    Q_PROPERTY(bool includeSystemAudio READ includeSystemAudio WRITE setIncludeSystemAudio NOTIFY includeSystemAudioChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString liveNotice READ liveNotice NOTIFY liveNoticeChanged)
    // The notch's label for a recording the pass will not transcribe;
    // empty when it will. Set by a start with the line above.
    Q_PROPERTY(QString untranscribedLabel READ untranscribedLabel NOTIFY liveNoticeChanged)

public:
    enum class Phase { idle, recording, stopping };
    Q_ENUM(Phase)

    // Seconds the capture has to stop, and each live transcriber to finish,
    // before the stop goes on without them.
    static constexpr double captureStopLimit = 20;
    static constexpr double transcriberWatchdog = 8;
    // Buffers waiting per channel between the capture and its transcriber.
    static constexpr qsizetype channelBacklog = 128;

    using TranscriberFactory = std::function<std::shared_ptr<LiveTranscriber>(const QList<QString>& vocabulary)>;

    explicit RecordingCoordinator(QObject* parent = nullptr);
    ~RecordingCoordinator() override;

    // What records and what transcribes: the meeting capture and the live
    // transcriber family the setting legacySpeech picks, unless replaced.
    void setCaptureEngine(std::shared_ptr<AudioCaptureEngine> engine);
    void setTranscriberFactory(TranscriberFactory factory);
    static std::shared_ptr<LiveTranscriber> defaultTranscriber(const QList<QString>& vocabulary);

    Phase phase() const { return m_phase; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    QDateTime startedAtValue() const { return m_startedAt.value_or(QDateTime()); }
    const QList<LiveSegment>& finalizedSegments() const { return m_finalizedSegments; }
    const QHash<CaptureChannel, LiveSegment>& volatileSegments() const { return m_volatileSegments; }
    // Final results in arrival order, then each channel's partial result by start.
    QList<LiveSegment> liveTranscript() const;
    QVariantList liveTranscriptForView() const;

    QString roughNotes() const { return m_roughNotes; }
    void setRoughNotes(const QString& notes);
    bool includeSystemAudio() const { return m_includeSystemAudio; }
    void setIncludeSystemAudio(bool include);
    QList<MeetingParticipant> plannedParticipants() const { return m_plannedParticipants; }
    void setPlannedParticipants(const QList<MeetingParticipant>& participants);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // An empty text clears the message (the alert's dismissal).
    void setErrorMessageText(const QString& text);

    // One line for the transcript pane when this device cannot transcribe
    // the recording's language live (the recording itself runs on); empty
    // while the live transcript runs. Set by a start, kept after the stop.
    QString liveNotice() const { return m_liveNotice; }
    // The record screen's line before a recording when a recording made now
    // gets no summary on this computer (what it keeps, and the way to a
    // transcript and summary); empty when it gets one.
    Q_INVOKABLE QString idleLine() const;
    QString untranscribedLabel() const { return m_untranscribedLabel; }
    // The locale of the live transcript of the running or last recording;
    // empty when it had none.
    QString liveLocale() const { return m_liveLocale; }

    std::shared_ptr<CaptureSession> captureSession() const { return m_captureSession; }
    std::optional<QString> directoryName() const { return m_directoryName; }
    QList<QString> languageHints() const { return m_languageHints; }
    std::optional<QString> meetingApp() const { return m_meetingApp; }
    int transcriberTaskCount() const { return int(m_transcriberTasks.size()); }

    // Starts a recording from idle; a start in any other phase, or while an
    // earlier start still waits for the capture, does nothing. Never fails
    // to the caller: a failure shows in errorMessage and the trace.
    QCoro::Task<> start(SpeechLocale locale, QList<QString> languageHints, std::optional<QString> meetingApp);

    // Ends the recording, saves it into `context` and starts its final pass.
    // Returns the saved recording, or nothing when nothing was recording or
    // nothing could be saved.
    QCoro::Task<RecordingSession*> stop(ModelContext* context, QString ownerName);

    // Back to idle at once, without stopping the capture or saving anything.
    void teardown();

    // The program is quitting: a stop still saves the recording, but its
    // final pass is left waiting for the next launch instead of starting.
    void setHoldFinalPass(bool hold) { m_holdFinalPass = hold; }
    bool holdsFinalPass() const { return m_holdFinalPass; }

    // Reads the meeting's roster while a recording with the other side's
    // audio runs; its snapshots go with the recording at stop. None unless
    // set.
    void setRosterWatcher(std::unique_ptr<MeetingRosterWatcher> watcher);
    MeetingRosterWatcher* rosterWatcher() const { return m_rosterWatcher.get(); }

    // Applies one live result (the transcription tasks' entry).
    void apply(const LiveSegment& segment);

    // A write to a channel file in `folder` failed (told by the capture):
    // for the running recording's folder, the record screen's alert and the
    // notch say so, once per recording.
    void channelWriteFailed(const QString& folder, CaptureChannel channel, bool noSpace);
    static QString writeFailureMessage(bool noSpace);

signals:
    void phaseChanged();
    void startedAtChanged();
    void finalizedSegmentsChanged();
    void volatileSegmentsChanged();
    void liveTranscriptChanged();
    void roughNotesChanged();
    void includeSystemAudioChanged();
    void plannedParticipantsChanged();
    void errorMessageChanged();
    void captureSessionChanged();
    void liveNoticeChanged();
    // A notice for the notch, shown for `seconds`.
    void notice(const QString& text, double seconds);

private:
    void setPhase(Phase phase);
    void setStartedAt(const std::optional<QDateTime>& at);
    void setErrorMessage(const std::optional<QString>& message);
    void setFinalizedSegments(QList<LiveSegment> segments);
    void setVolatileSegments(QHash<CaptureChannel, LiveSegment> segments);
    void setCaptureSession(std::shared_ptr<CaptureSession> session);
    void setLiveNotice(const QString& text);

    std::shared_ptr<AudioCaptureEngine> m_engine;
    TranscriberFactory m_transcriberFactory;

    Phase m_phase = Phase::idle;
    std::optional<QDateTime> m_startedAt;
    QList<LiveSegment> m_finalizedSegments;
    QHash<CaptureChannel, LiveSegment> m_volatileSegments;
    QString m_roughNotes;
    bool m_includeSystemAudio = true;
    QList<MeetingParticipant> m_plannedParticipants;
    std::optional<QString> m_errorMessage;
    QString m_liveNotice;
    QString m_untranscribedLabel;
    QString m_liveLocale;
    std::shared_ptr<CaptureSession> m_captureSession;
    std::shared_ptr<BufferRouter> m_router;
    QList<std::shared_ptr<LiveChannelTask>> m_transcriberTasks;
    std::optional<QString> m_directoryName;
    QList<QString> m_languageHints;
    std::optional<QString> m_meetingApp;
    std::unique_ptr<MeetingRosterWatcher> m_rosterWatcher;

    // A start waiting for the capture.
    bool m_starting = false;
    bool m_holdFinalPass = false;
    bool m_writeFailureTold = false;
    // Counts the recordings started, so that a stop that outlasts a teardown
    // never touches the recording that came after it.
    quint64 m_generation = 0;
};

} // namespace ovik
