#include "Pipeline/ProcessingPipeline.h"

#include "Diarize/TranscriptMerger.h"
#include "Intelligence/Summarizer.h"
#include "Transcribe/Transcriber.h"

#include <QFileInfo>

#include <vector>

namespace ovik {

namespace {
constexpr qint64 kEmptyFileBytes = 4096;
constexpr double kJoinGapSeconds = 2.0;
} // namespace

ProcessingPipeline::ProcessingPipeline(std::shared_ptr<const FinalTranscriber> finalTranscriber,
                                       std::shared_ptr<const Summarizer> summarizer)
    : m_finalTranscriber(std::move(finalTranscriber)), m_summarizer(std::move(summarizer))
{
}

QList<SpeakerTurn> ProcessingPipeline::turns(const Transcript& transcript, CaptureChannel channel)
{
    QList<SpeakerTurn> out;
    for (const Transcript::Segment& segment : transcript.segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        const QString key = toRaw(channel) + QLatin1Char(':')
            + (segment.speakerLabel ? *segment.speakerLabel : SpeakerKey::defaultLabel());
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

QCoro::Task<ProcessingPipeline::ChannelOutcome> ProcessingPipeline::outcome(CaptureChannel channel, QString url,
                                                                            TranscriptHints hints) const
{
    const QFileInfo info(url);
    if (!info.exists() || !info.isFile() || info.size() <= kEmptyFileBytes)
        co_return ChannelOutcome::noAudio(channel);
    std::exception_ptr failure;
    try {
        QCoro::Task<Transcript> work = m_finalTranscriber->transcribe(url, channel, hints);
        const Transcript transcript = co_await work;
        co_return ChannelOutcome::withTurns(channel, turns(transcript, channel));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ChannelOutcome::failed(channel, localizedDescription(failure));
}

QCoro::Task<ProcessingPipeline::Output> ProcessingPipeline::process(
    QHash<CaptureChannel, QString> files, QString ownerName, TranscriptHints hints, std::optional<QString> roughNotes,
    std::shared_ptr<std::optional<AttributedTranscript>> keptTranscript) const
{
    // All channels at once; outcomes are collected in the order they finish.
    auto finished = std::make_shared<QList<ChannelOutcome>>();
    std::vector<QCoro::Task<void>> running;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        running.push_back([](const ProcessingPipeline* self, CaptureChannel channel, QString url, TranscriptHints h,
                          std::shared_ptr<QList<ChannelOutcome>> sink) -> QCoro::Task<void> {
            QCoro::Task<ChannelOutcome> work = self->outcome(channel, url, h);
            ChannelOutcome result = co_await work;
            sink->append(std::move(result));
        }(this, it.key(), it.value(), hints, finished));
    }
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

    if (!anyTurn) {
        if (!failures.isEmpty())
            throw PipelineError(failures.first());
        Output output;
        output.transcript = TranscriptMerger::merge(channelTurns, ownerName);
        output.emptyReason = anyTranscribed ? EmptyReason::noSpeechFound : EmptyReason::noAudioCaptured;
        co_return output;
    }

    Output output;
    output.transcript = TranscriptMerger::merge(channelTurns, ownerName);
    if (keptTranscript)
        *keptTranscript = output.transcript;
    if (m_summarizer && !output.transcript.turns.isEmpty()) {
        const NoteStyle style = roughNotes && !roughNotes->isEmpty() ? NoteStyle::enhancedNotes : NoteStyle::meetingSummary;
        QCoro::Task<MeetingNotes> work = m_summarizer->summarize(output.transcript, roughNotes, style);
        output.notes = co_await work;
    }
    co_return output;
}

} // namespace ovik
