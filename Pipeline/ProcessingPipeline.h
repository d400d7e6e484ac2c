#pragma once

#include "Core/MeetingNotes.h"
#include "Core/OvikError.h"
#include "Core/TranscriptTypes.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace ovik {

class FinalTranscriber;
class Summarizer;

class PipelineError : public OvikError {
public:
    enum Code { allChannelsFailed = 0 };
    explicit PipelineError(const QString& detail)
        : OvikError(QStringLiteral("PipelineError"), allChannelsFailed,
                    QStringLiteral("Transcription failed on every channel: ") + detail),
          m_detail(detail) {}
    const QString& detail() const { return m_detail; }
    QString description() const { return message(); }

private:
    QString m_detail;
};

// The pass over a finished recording: every channel file transcribed at once,
// each channel's transcript turned into speaker turns, the channels merged
// into one attributed transcript, and meeting notes asked of the summarizer.
// A value: a pass keeps its own copy, so it runs to its end when the
// pipeline it was started from is gone.
class ProcessingPipeline {
public:
    enum class EmptyReason { noAudioCaptured, noSpeechFound };
    // A channel file of this size or less holds no audio worth transcribing
    // (the container alone, or a second or so).
    static constexpr qint64 emptyFileBytes = 4096;

    struct Output {
        AttributedTranscript transcript;
        std::optional<MeetingNotes> notes;
        std::optional<EmptyReason> emptyReason;
    };

    struct ChannelOutcome {
        enum class Kind { turns, noAudio, failed };
        Kind kind;
        CaptureChannel channel;
        QList<SpeakerTurn> turns;  // for turns
        QString message;           // for failed

        static ChannelOutcome withTurns(CaptureChannel c, QList<SpeakerTurn> t) { return {Kind::turns, c, std::move(t), {}}; }
        static ChannelOutcome noAudio(CaptureChannel c) { return {Kind::noAudio, c, {}, {}}; }
        static ChannelOutcome failed(CaptureChannel c, QString m) { return {Kind::failed, c, {}, std::move(m)}; }
    };

    ProcessingPipeline(std::shared_ptr<const FinalTranscriber> finalTranscriber,
                       std::shared_ptr<const Summarizer> summarizer);

    const std::shared_ptr<const FinalTranscriber>& finalTranscriber() const { return m_finalTranscriber; }
    const std::shared_ptr<const Summarizer>& summarizer() const { return m_summarizer; }

    // Fails with PipelineError when every channel that had audio failed, or
    // with the summarizer's error. When only the summary fails, the merged
    // transcript is still handed to `keptTranscript` (when given) before the
    // error is thrown, so that a finished transcription is not lost.
    // When the hints say the work is no longer wanted once the
    // transcription is done (the recording was deleted meanwhile), the
    // summarizer is not asked and the output has no notes.
    QCoro::Task<Output> process(QHash<CaptureChannel, QString> files, QString ownerName, TranscriptHints hints,
                                std::optional<QString> roughNotes,
                                std::shared_ptr<std::optional<AttributedTranscript>> keptTranscript = nullptr) const;

    // The notes of a transcript, asked of `summarizer`: enhanced notes when
    // the user wrote rough notes, else a meeting summary. Also the notes of
    // a retry that only makes the notes, from the stored transcript.
    static QCoro::Task<MeetingNotes> notes(std::shared_ptr<const Summarizer> summarizer,
                                           AttributedTranscript transcript, std::optional<QString> roughNotes);

    // One channel: no audio for a missing file or one of at most 4096 bytes;
    // otherwise the transcriber's turns, or its failure text.
    QCoro::Task<ChannelOutcome> outcome(CaptureChannel channel, QString url, TranscriptHints hints) const;

    // Speaker turns of one channel: blank segments skipped, segments of one
    // speaker less than 2 s apart joined.
    static QList<SpeakerTurn> turns(const Transcript& transcript, CaptureChannel channel);

private:
    std::shared_ptr<const FinalTranscriber> m_finalTranscriber;
    std::shared_ptr<const Summarizer> m_summarizer;
};

} // namespace ovik
