/*
 * Turns a queue of captured buffers into a stream of live segments. Each transcribe call starts
 * runLive through the thread holder and returns the stream that it fills. The loop there converts
 * buffers to 16-bit mono at the service's rate and feeds them to the recognition task, whose
 * handler pushes segments. Each return from runLive finishes the stream first, with an exception
 * on failure, so the reader learns that it ended.
 */
#include "Transcribe/AppleLiveTranscriber.h"

#include "Core/BufferConverter.h"
#include "Transcribe/RecognitionThreads.h"

#include <QUuid>

#include <stop_token>

namespace ovik {

AppleLiveTranscriber::AppleLiveTranscriber(QStringList vocabulary, std::shared_ptr<SpeechService> service)
    : m_vocabulary(std::move(vocabulary)), m_service(std::move(service)), m_threads(std::make_unique<RecognitionThreads>())
{
}

// Defined here because the header only forward-declares RecognitionThreads, and unique_ptr needs
// the complete type to delete it.
AppleLiveTranscriber::~AppleLiveTranscriber() = default;

std::shared_ptr<SpeechService> AppleLiveTranscriber::service() const
{
    return m_service ? m_service : SpeechService::shared();
}

// Compares full tags only, as runLive does again for itself: with just en-US installed, en-GB is
// not supported.
bool AppleLiveTranscriber::supports(const SpeechLocale& locale) const
{
    for (const SpeechLocale& s : service()->installedLocales()) {
        if (s.bcp47() == locale.bcp47())
            return true;
    }
    return false;
}

namespace {

void runLive(std::shared_ptr<SpeechService> service, QStringList vocabulary,
             std::shared_ptr<CapturedBufferQueue> buffers, CaptureChannel channel, SpeechLocale locale,
             std::shared_ptr<LiveSegmentStream> out, std::stop_token stop)
{
    // The model must be installed for exactly this locale; there is no fallback.
    bool supported = false;
    for (const SpeechLocale& s : service->installedLocales())
        supported = supported || s.bcp47() == locale.bcp47();
    if (!supported) {
        out->finish(std::make_exception_ptr(TranscribeError::localeNotSupportedError(locale.identifier)));
        return;
    }

    SpeechRequestOptions options;
    options.partialResults = true;
    options.finalPerUtterance = true;
    applyVocabulary(vocabulary, options);

    const int rate = service->sampleRate();
    // Without a positive rate there is no target format to convert to, so the stream fails before
    // recognition starts.
    if (rate <= 0) {
        out->finish(std::make_exception_ptr(TranscribeError(TranscribeError::noCompatibleAudioFormat)));
        return;
    }
    const AudioFormat format = AudioFormat::int16(rate, 1);

    // Results reader: one id per utterance; empty texts are skipped and keep the id.
    QUuid currentId = QUuid::createUuid();
    // Captures by reference, so currentId, channel and out must outlive the task that calls it.
    auto handler = [&](const SpeechResult* result, const SpeechError*) {
        if (!result)
            return;
        const QString text = result->text();
        if (text.isEmpty())
            return;
        const auto [start, end] = timeSpan(*result);
        out->push(LiveSegment{currentId, channel, text, start, end, !result->isFinal});
        // The id changes only after the push, so a final text still carries the id of its
        // partials: "good" and then the final "good day" share one id, and the next utterance gets
        // another.
        if (result->isFinal)
            currentId = QUuid::createUuid();
    };

    // Declared after currentId and the handler, so on return it is destroyed before them.
    std::unique_ptr<SpeechRecognitionTask> task;
    try {
        task = service->startRecognition(locale, options, handler);
    } catch (...) {
        out->finish(std::current_exception());
        return;
    }

    BufferConverter converter;
    while (true) {
        std::optional<CapturedBuffer> next = buffers->take(stop);
        // An empty take ends the feed, and a buffer that arrives along with a stop request is
        // dropped. Both cases go on to endAudio below, not to cancel.
        if (!next || stop.stop_requested())
            break;
        try {
            const PcmBufferPtr converted = converter.convert(next->buffer, format);
            const auto samples = converted->int16Samples();
            task->append(std::span<const int16_t>(samples.data(), samples.size()));
        } catch (...) {
            task->cancel();
            out->finish(std::current_exception());
            return;
        }
    }
    try {
        task->endAudio();
    } catch (...) {
        out->finish(std::current_exception());
        return;
    }
    out->finish();
}

} // namespace

std::shared_ptr<LiveSegmentStream> AppleLiveTranscriber::transcribe(std::shared_ptr<CapturedBufferQueue> buffers,
                                                                    CaptureChannel channel, SpeechLocale locale)
{
    auto out = std::make_shared<LiveSegmentStream>();
    // The thread gets its own copies and shared pointers, with the service resolved before it
    // starts, so runLive never reads the transcriber's members.
    out->setOnTermination(m_threads->start(
        [service = service(), vocabulary = m_vocabulary, buffers = std::move(buffers), channel,
         locale = std::move(locale), out](std::stop_token stop) {
            runLive(service, vocabulary, buffers, channel, locale, out, stop);
        }));
    return out;
}

} // namespace ovik
