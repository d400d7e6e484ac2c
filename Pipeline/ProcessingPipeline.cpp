/*
 * Turns the recorded channel files into one merged transcript and, where possible, meeting notes.
 * process copies the pipeline into processCopy, which runs one collectOutcome per channel; each
 * adds a ChannelOutcome to a shared list. Once all have ended, the outcomes decide between an
 * error, an empty result with a reason, and a merged transcript. Notes come last, and only when
 * the hints allow them and a summarizer is set.
 */
#include "Pipeline/ProcessingPipeline.h"

#include "Diarize/TranscriptMerger.h"
#include "Intelligence/Summarizer.h"
#include "Transcribe/Transcriber.h"

#include <QFileInfo>

#include <vector>

namespace ovik {

namespace {
constexpr double kJoinGapSeconds = 2.0;
} // namespace

ProcessingPipeline::ProcessingPipeline(std::shared_ptr<const FinalTranscriber> finalTranscriber,
                                       std::shared_ptr<const Summarizer> summarizer)
    : m_finalTranscriber(std::move(finalTranscriber)), m_summarizer(std::move(summarizer))
{
}

// Joins neighbouring segments of one speaker into turns. Only the last turn is compared, so
// speakers A, B, A stay three turns however close they are. Blank segments are dropped and do not
// break a run.
QList<SpeakerTurn> ProcessingPipeline::turns(const Transcript& transcript, CaptureChannel channel)
{
    QList<SpeakerTurn> out;
    for (const Transcript::Segment& segment : transcript.segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        // The channel is part of the key, so the same label in two channels stays two speakers.
        const QString key = toRaw(channel) + QLatin1Char(':')
            + (segment.speakerLabel ? *segment.speakerLabel : SpeakerKey::defaultLabel());
        // After a turn that ends at 10.0, a segment with the same key joins it when it starts at
        // 11.5 but opens a new turn at 12.0. An overlap gives a negative gap and joins too.
        if (!out.isEmpty() && out.last().speakerKey == key && segment.start - out.last().end < kJoinGapSeconds) {
            SpeakerTurn& last = out.last();
            last.text += QLatin1Char(' ') + text;
            last.end = segment.end;
            continue;
        }
        out.append(SpeakerTurn{key, text, segment.start, segment.end, channel});
    }
    return out;
}

namespace {

// The passes run on their own copy of the pipeline (`self`), which keeps the
// transcriber and the summarizer alive to the end, whatever happens to the
// pipeline object they were started from.

QCoro::Task<ProcessingPipeline::ChannelOutcome> channelOutcome(ProcessingPipeline self, CaptureChannel channel,
                                                               QString url, TranscriptHints hints)
{
    using ChannelOutcome = ProcessingPipeline::ChannelOutcome;
    const QFileInfo info(url);
    // A file of exactly emptyFileBytes still counts as no audio. Such a channel does not reach the
    // transcriber and is not a failure.
    if (!info.exists() || !info.isFile() || info.size() <= ProcessingPipeline::emptyFileBytes)
        co_return ChannelOutcome::noAudio(channel);
    std::exception_ptr failure;
    try {
        QCoro::Task<Transcript> work = self.finalTranscriber()->transcribe(url, channel, hints);
        const Transcript transcript = co_await work;
        co_return ChannelOutcome::withTurns(channel, ProcessingPipeline::turns(transcript, channel));
    } catch (...) {
        // The error becomes an outcome instead of leaving the coroutine, so one failing channel
        // does not cut short the wait for the others.
        failure = std::current_exception();
    }
    co_return ChannelOutcome::failed(channel, localizedDescription(failure));
}

QCoro::Task<void> collectOutcome(ProcessingPipeline self, CaptureChannel channel, QString url, TranscriptHints hints,
                                 std::shared_ptr<QList<ProcessingPipeline::ChannelOutcome>> sink)
{
    QCoro::Task<ProcessingPipeline::ChannelOutcome> work = channelOutcome(std::move(self), channel, url, hints);
    ProcessingPipeline::ChannelOutcome result = co_await work;
    sink->append(std::move(result));
}

QCoro::Task<ProcessingPipeline::Output> processCopy(ProcessingPipeline self, QHash<CaptureChannel, QString> files,
                                                    QString ownerName, TranscriptHints hints,
                                                    std::optional<QString> roughNotes,
                                                    std::shared_ptr<std::optional<AttributedTranscript>> keptTranscript)
{
    using ChannelOutcome = ProcessingPipeline::ChannelOutcome;
    using Output = ProcessingPipeline::Output;
    using EmptyReason = ProcessingPipeline::EmptyReason;

    // All channels at once; outcomes are collected in the order they finish.
    auto finished = std::make_shared<QList<ChannelOutcome>>();
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks start when they are called, so each push sets a channel going and the next loop
    // only waits.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        running.push_back(collectOutcome(self, it.key(), it.value(), hints, finished));
    for (auto& task : running)
        co_await task;
    TranscriptMerger::ChannelTurns channelTurns;
    QStringList failures;
    bool anyTranscribed = false;
    bool anyTurn = false;
    for (const ChannelOutcome& o : std::as_const(*finished)) {
        switch (o.kind) {
        case ChannelOutcome::Kind::turns:
            anyTranscribed = true;
            anyTurn = anyTurn || !o.turns.isEmpty();
            channelTurns.append({o.channel, o.turns});
            break;
        case ChannelOutcome::Kind::failed:
            failures.append(o.message);
            break;
        case ChannelOutcome::Kind::noAudio:
            break;
        }
    }

    // Without a single turn, a failure outranks silence: one silent and one failed channel throw
    // the failure message. With turns from any channel, the failed ones are left out.
    if (!anyTurn) {
        if (!failures.isEmpty())
            throw PipelineError(failures.first());
        Output output;
        output.transcript = TranscriptMerger::merge(channelTurns, ownerName);
        // No files, or only empty ones, give noAudioCaptured; a transcript that holds nothing but
        // blank segments gives noSpeechFound.
        output.emptyReason = anyTranscribed ? EmptyReason::noSpeechFound : EmptyReason::noAudioCaptured;
        co_return output;
    }

    Output output;
    output.transcript = TranscriptMerger::merge(channelTurns, ownerName);
    // Stored before the notes are made, so the caller still has the transcript if the summarizer
    // throws.
    if (keptTranscript)
        *keptTranscript = output.transcript;
    // Asked only after transcription, so an unwanted run still returns its transcript but requests
    // no notes.
    if (!hints.wanted())
        co_return output;
    if (self.summarizer() && !output.transcript.turns.isEmpty()) {
        QCoro::Task<MeetingNotes> work = ProcessingPipeline::notes(self.summarizer(), output.transcript, roughNotes);
        output.notes = co_await work;
    }
    co_return output;
}

} // namespace

QCoro::Task<MeetingNotes> ProcessingPipeline::notes(std::shared_ptr<const Summarizer> summarizer,
                                                    AttributedTranscript transcript, std::optional<QString> roughNotes)
{
    // Chosen before roughNotes is moved into the call below. Absent and empty rough notes both
    // give meetingSummary.
    const NoteStyle style = roughNotes && !roughNotes->isEmpty() ? NoteStyle::enhancedNotes : NoteStyle::meetingSummary;
    // This coroutine holds the shared pointer until the task ends, which meets the rule that the
    // summarizer must outlive it.
    QCoro::Task<MeetingNotes> work = summarizer->summarize(std::move(transcript), std::move(roughNotes), style);
    co_return co_await work;
}

QCoro::Task<ProcessingPipeline::ChannelOutcome> ProcessingPipeline::outcome(CaptureChannel channel, QString url,
                                                                            TranscriptHints hints) const
{
    return channelOutcome(*this, channel, std::move(url), std::move(hints));
}

QCoro::Task<ProcessingPipeline::Output> ProcessingPipeline::process(
    QHash<CaptureChannel, QString> files, QString ownerName, TranscriptHints hints, std::optional<QString> roughNotes,
    std::shared_ptr<std::optional<AttributedTranscript>> keptTranscript) const
{
    return processCopy(*this, std::move(files), std::move(ownerName), std::move(hints), std::move(roughNotes),
                       std::move(keptTranscript));
}

} // namespace ovik
