/*
 * Turns speech into timed text through a SpeechService, either live from a queue of captured
 * buffers or from an audio file. Both paths first find a locale with an installed model, then
 * check authorization, and only then start recognising. The live path feeds one window at a time
 * in a loop on a recognition thread, while the recogniser's callback pushes segments into the
 * stream. The file path blocks on one piece after another and shifts each piece's times by the
 * length of the audio before it.
 */
#include "Transcribe/LegacyTranscribers.h"

#include "Transcribe/AppleFileTranscriber.h"

#include "Core/BufferConverter.h"
#include "Core/PlatformErrors.h"
#include "Transcribe/AudioFiles.h"
#include "Core/OffThread.h"
#include "Transcribe/RecognitionThreads.h"
#include "Platform/SpeechAudio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ovik {

SpeechAuthorization ensureAuthorized(SpeechService& service)
{
    const SpeechAuthorization status = service.authorizationStatus();
    if (status != SpeechAuthorization::notDetermined)
        return status;
    return service.requestAuthorization();
}

namespace {

bool hasModel(SpeechService& service, const SpeechLocale& locale)
{
    for (const SpeechLocale& s : service.installedLocales()) {
        if (s.bcp47() == locale.bcp47())
            return true;
    }
    return false;
}

// The recogniser for a locale, else for the default locale; nothing when
// neither has a model.
std::optional<SpeechLocale> recognizerLocale(SpeechService& service, const SpeechLocale& locale)
{
    if (hasModel(service, locale))
        return locale;
    // The returned locale can differ from the one asked for, so callers must start the request
    // with the result and not with their own argument.
    const SpeechLocale fallback = SpeechLocale::current();
    if (hasModel(service, fallback))
        return fallback;
    return std::nullopt;
}

// One recognition request and its place in the channel. The lock guards closed and done, which the
// feeding loop and the recogniser's callback share; baseOffset and id are fixed before the request
// starts.
struct Window {
    std::unique_ptr<SpeechRecognitionTask> task;
    double baseOffset = 0;
    std::mutex lock;
    bool closed = false;
    // Set by the callback together with closed, so a done window is closed too, while a closed one
    // can still owe its final result.
    bool done = false;
    QUuid id = QUuid::createUuid();

    bool isClosed()
    {
        std::lock_guard g(lock);
        return closed;
    }
    bool isDone()
    {
        std::lock_guard g(lock);
        return done;
    }
};

// Ends a window's audio and leaves its final result to arrive through the callback. A window that
// is already closed is left alone, so endAudio is not sent to a request that has ended.
void closeWindow(Window& window)
{
    {
        std::lock_guard g(window.lock);
        if (window.closed)
            return;
    }
    {
        std::lock_guard g(window.lock);
        window.closed = true;
    }
    // Called without the lock: the callback takes the same non-recursive mutex and would deadlock
    // if endAudio ran it on this thread.
    window.task->endAudio();
}

// Body of one live transcription. Failures before the loop are handed to finish, because the
// caller already holds the stream and cannot catch an exception from here.
void runLegacyLive(std::shared_ptr<SpeechService> service, QStringList vocabulary,
                   std::shared_ptr<CapturedBufferQueue> buffers, CaptureChannel channel, SpeechLocale locale,
                   std::shared_ptr<LiveSegmentStream> out, std::stop_token stop)
{
    const std::optional<SpeechLocale> recognizer = recognizerLocale(*service, locale);
    if (!recognizer) {
        out->finish(std::make_exception_ptr(TranscribeError::localeNotSupportedError(locale.identifier)));
        return;
    }
    if (ensureAuthorized(*service) != SpeechAuthorization::authorized) {
        out->finish(std::make_exception_ptr(TranscribeError(TranscribeError::speechNotAuthorized)));
        return;
    }
    (void)service->supportsOnDeviceRecognition();  // every window runs on the device here

    SpeechRequestOptions options;
    options.partialResults = true;
    options.finalPerUtterance = false;
    options.noSpeechIsError = true;
    if (!vocabulary.isEmpty())
        options.contextualStrings = vocabulary;

    std::vector<std::shared_ptr<Window>> keptAlive;  // closed by rotation, not yet done
    // Starts a window whose audio begins baseOffset seconds into the channel. A SpeechError at the
    // start still yields a window with a task, so the loop needs no special case.
    auto open = [&](double baseOffset) -> std::shared_ptr<Window> {
        auto window = std::make_shared<Window>();
        window->baseOffset = baseOffset;
        // The window owns the task, so a handler with a strong pointer could keep both alive in a
        // cycle. A late callback may also find the window gone.
        std::weak_ptr<Window> weak = window;
        const QUuid id = window->id;
        auto handler = [weak, id, baseOffset, channel, out](const SpeechResult* result, const SpeechError* error) {
            if (result) {
                const QString text = result->text().trimmed();
                if (!text.isEmpty()) {
                    double start = baseOffset;
                    double end = baseOffset;
                    if (!result->words.isEmpty()) {
                        // The recogniser counts from the window's first sample. With baseOffset
                        // 49.5, a first word at 0.5 and a last word at 3.0 lasting 0.25 give a
                        // segment from 50.0 to 52.75.
                        start = result->words.first().start + baseOffset;
                        end = result->words.last().start + result->words.last().duration + baseOffset;
                    }
                    out->push(LiveSegment{id, channel, text, start, end, !result->isFinal});
                }
            }
            if ((result && result->isFinal) || error) {
                if (auto w = weak.lock()) {
                    std::lock_guard g(w->lock);
                    w->closed = true;
                    w->done = true;
                }
            }
        };
        try {
            window->task = service->startRecognition(*recognizer, options, handler);
        } catch (const SpeechError& e) {
            // A window that cannot start counts as one that ended with an error.
            handler(nullptr, &e);
            // A task that does nothing, so that closeWindow and the drain can work as usual. The
            // handler call above marked the window closed and done, so the next buffer opens a
            // fresh one.
            struct Dead : SpeechRecognitionTask {
                void append(std::span<const int16_t>) override {}
                void endAudio() override {}
                void cancel() override {}
            };
            window->task = std::make_unique<Dead>();
        }
        return window;
    };

    std::shared_ptr<Window> current = open(0);
    double fed = 0;
    BufferConverter converter;
    const AudioFormat format = AudioFormat::int16(service->sampleRate(), 1);
    while (true) {
        std::optional<CapturedBuffer> next = buffers->take(stop);
        if (!next || stop.stop_requested())
            break;
        const PcmBufferPtr& buffer = next->buffer;
        const double rate = buffer->format().sampleRate;
        const double duration = rate > 0 ? buffer->frameLength() / rate : 0;
        const double end = fed + duration;
        // Tested before feeding, so the buffer that would reach the limit goes whole to the next
        // window. With baseOffset 0, fed 49.5 and a buffer of 0.5 s, end is 50 and the new window
        // starts at 49.5. A window the recogniser ended early is replaced here too.
        if (current->isClosed() || end - current->baseOffset >= LegacyLiveTranscriber::windowSeconds) {
            closeWindow(*current);
            // The window owns its task, so dropping the last pointer now would destroy the request
            // before its final result came.
            if (!current->isDone())
                keptAlive.push_back(current);
            current = open(fed);
        }
        if (!current->isClosed()) {
            try {
                const PcmBufferPtr converted = converter.convert(buffer, format);
                const auto samples = converted->int16Samples();
                current->task->append(std::span<const int16_t>(samples.data(), samples.size()));
            } catch (const std::exception&) {
                // A buffer the recogniser cannot take is skipped.
            }
        }
        // Advances for skipped buffers as well, so later segments keep their place in the
        // recording.
        fed = end;
        keptAlive.erase(std::remove_if(keptAlive.begin(), keptAlive.end(),
                                       [](const std::shared_ptr<Window>& w) { return w->isDone(); }),
                        keptAlive.end());
    }

    // Draining: give the last window up to 4 s to deliver its final result.
    closeWindow(*current);
    bool seenDone = false;
    // Polls, as a window has no condition variable. After a stop the remaining rounds run without
    // sleeping and still notice a result that has already come.
    for (int i = 0; i < LegacyLiveTranscriber::drainWaits; ++i) {
        if (current->isDone()) {
            seenDone = true;
            break;
        }
        if (stop.stop_requested())
            continue;  // a cancelled call does not wait
        std::this_thread::sleep_for(std::chrono::milliseconds(LegacyLiveTranscriber::drainWaitMs));
    }
    if (!seenDone)
        current->task->cancel();
    out->finish();
}

} // namespace

LegacyLiveTranscriber::LegacyLiveTranscriber(QStringList vocabulary, std::shared_ptr<SpeechService> service)
    : m_vocabulary(std::move(vocabulary)), m_service(std::move(service)), m_threads(std::make_unique<RecognitionThreads>())
{
}

// Defined here because the header only forward-declares RecognitionThreads, and unique_ptr needs
// the complete type to delete it.
LegacyLiveTranscriber::~LegacyLiveTranscriber() = default;

// Stricter than transcribe: a locale refused here can still be transcribed there, through the
// recogniser of the default locale.
bool LegacyLiveTranscriber::supports(const SpeechLocale& locale) const
{
    return hasModel(*(m_service ? m_service : SpeechService::shared()), locale);
}

std::shared_ptr<LiveSegmentStream> LegacyLiveTranscriber::transcribe(std::shared_ptr<CapturedBufferQueue> buffers,
                                                                     CaptureChannel channel, SpeechLocale locale)
{
    auto out = std::make_shared<LiveSegmentStream>();
    out->setOnTermination(m_threads->start(
        [service = m_service ? m_service : SpeechService::shared(), vocabulary = m_vocabulary,
         buffers = std::move(buffers), channel, locale = std::move(locale), out](std::stop_token stop) {
            runLegacyLive(service, vocabulary, buffers, channel, locale, out, stop);
        }));
    return out;
}

// ---------------------------------------------------------------------------

LegacyFileTranscriber::LegacyFileTranscriber(std::optional<SpeechLocale> locale, std::shared_ptr<SpeechService> service,
                                             int recognitionTimeoutMs)
    : m_locale(std::move(locale)), m_service(std::move(service)), m_timeoutMs(recognitionTimeoutMs)
{
}

std::shared_ptr<SpeechService> LegacyFileTranscriber::service() const
{
    return m_service ? m_service : SpeechService::shared();
}

std::optional<SpeechLocale> LegacyFileTranscriber::bestMatch(const SpeechLocale& candidate,
                                                             const QList<SpeechLocale>& supported)
{
    return AppleFileTranscriber::bestMatch(candidate, supported);
}

// The result is a wish, not a promise: with no installed match it is the fixed or the default
// locale, and transcribeBlocking checks for a model afterwards.
SpeechLocale LegacyFileTranscriber::resolveLocale(const QStringList& languageCodes) const
{
    if (auto match = AppleFileTranscriber::firstSupported(m_locale, languageCodes, service()->installedLocales()))
        return *match;
    return m_locale ? *m_locale : SpeechLocale::current();
}

// Gathers words into segments in the order given. Word times count from the start of the piece;
// offset, in seconds, moves them to the time of the whole file.
QList<Transcript::Segment> LegacyFileTranscriber::segments(const QList<Word>& words, double offset)
{
    QList<Transcript::Segment> out;
    QString text;
    QList<float> confidences;
    double segmentStart = 0;
    double previousEnd = 0;
    auto close = [&]() {
        // Blanks are trimmed at the ends; newlines stay.
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
            --to;
        const QString trimmed = text.mid(from, to - from);
        if (trimmed.isEmpty())
            return;
        std::optional<double> confidence;
        // A plain mean in which each word weighs the same: 0.5 and 1.0 give 0.75.
        if (!confidences.isEmpty()) {
            float sum = 0;
            for (float c : std::as_const(confidences))
                sum += c;
            confidence = double(sum / float(confidences.size()));
        }
        out.append(Transcript::Segment{trimmed, segmentStart + offset, previousEnd + offset, confidence, std::nullopt});
        text.clear();
        confidences.clear();
    };
    for (const Word& word : words) {
        const double wordEnd = word.timestamp + word.duration;
        // A pause over 0.8 s, or a segment that would run past 12 s, starts a new one. After a
        // word ending at 1.0, a word at 1.5 joins it and a word at 2.0 does not. A single word
        // longer than 12 s stays whole, as empty text is not closed.
        if (!text.isEmpty() && (word.timestamp - previousEnd > 0.8 || wordEnd - segmentStart > 12.0))
            close();
        if (text.isEmpty())
            segmentStart = word.timestamp;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += word.text;
        confidences.append(word.confidence);
        previousEnd = wordEnd;
    }
    close();
    return out;
}

// Sends one piece to the recogniser, then blocks until the handler answers. The time limit starts
// only after the last sample was sent.
QList<LegacyFileTranscriber::Word> LegacyFileTranscriber::recognize(const QString& url, const SpeechLocale& recognizer,
                                                                    bool onDevice, const QStringList& vocabulary) const
{
    (void)onDevice;  // every request runs on the device here
    SpeechRequestOptions options;
    options.partialResults = false;
    options.finalPerUtterance = false;
    options.noSpeechIsError = true;
    if (!vocabulary.isEmpty())
        options.contextualStrings = vocabulary;

    // The handler answers once; later calls are ignored.
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        bool answered = false;
        QList<Word> words;
        std::optional<SpeechError> error;
    };
    // Shared with the handler, so a callback arriving after this function has thrown still writes
    // to living memory.
    auto answer = std::make_shared<Answer>();
    auto handler = [answer](const SpeechResult* result, const SpeechError* error) {
        std::lock_guard g(answer->mutex);
        if (answer->answered)
            return;
        if (result && result->isFinal) {
            for (const SpeechWord& w : result->words)
                answer->words.append(Word{w.text, w.start, w.duration, w.confidence});
        } else if (error) {
            // These two codes count as an answer without words, so a silent piece does not fail
            // the whole file.
            if (error->code() != SpeechError::noSpeechDetected && error->code() != SpeechError::retry)
                answer->error = *error;
        } else {
            return;  // a partial result: no answer yet
        }
        answer->answered = true;
        answer->cv.notify_all();
    };

    std::unique_ptr<SpeechRecognitionTask> task = service()->startRecognition(recognizer, options, handler);
    decodeAudioFileForSpeech(url, service()->sampleRate(), [&](std::span<const int16_t> samples) {
        task->append(samples);
        return true;
    });
    task->endAudio();

    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    if (!answer->cv.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [&] { return answer->answered; })) {
        answer->answered = true;  // whatever comes later is ignored
        // If cancel ran the handler on this thread, the held mutex would deadlock, so it is
        // released first.
        lock.unlock();
        task->cancel();
        throw SpeechError(SpeechError::engineFailure, QStringLiteral("The speech recognizer did not answer in time"));
    }
    if (answer->error)
        throw *answer->error;
    return answer->words;
}

Transcript LegacyFileTranscriber::transcribeBlocking(const QString& fileURL, CaptureChannel channel,
                                                     const TranscriptHints& hints) const
{
    const SpeechLocale chosen = resolveLocale(hints.languageCodes);
    const std::optional<SpeechLocale> recognizer = recognizerLocale(*service(), chosen);
    if (!recognizer)
        throw TranscribeError::localeNotSupportedError(chosen.identifier);
    if (ensureAuthorized(*service()) != SpeechAuthorization::authorized)
        throw TranscribeError(TranscribeError::speechNotAuthorized);
    const bool onDevice = service()->supportsOnDeviceRecognition();

    AudioFileReader reader(fileURL);
    const int rate = reader.sampleRate();
    const qint64 pieceFrames = qint64(double(rate) * pieceSeconds);
    // A private folder (0700) for this call's pieces, removed with them
    // however the call ends.
    QDir().mkpath(QDir::tempPath());
    const QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("ovik-legacy-XXXXXX")));
    if (!folder.isValid())
        throw FileError(FileError::fileWriteUnknown,
                        QStringLiteral("Could not create a folder for the pieces: ") + folder.errorString());

    QList<Transcript::Segment> all;
    double offset = 0;
    int index = 0;
    while (!reader.atEnd()) {
        const std::vector<float> samples = reader.read(pieceFrames);
        // Samples of all channels share one vector: at 48000 Hz in stereo, a full piece is
        // 4,800,000 floats, or 2,400,000 frames.
        const qint64 frames = qint64(samples.size()) / reader.channelCount();
        if (frames == 0)
            break;
        const QString piece = folder.filePath(QStringLiteral("chunk-") + QString::number(index) + QStringLiteral(".caf"));
        writeCafFile(piece, samples, rate, reader.channelCount());
        const QList<Word> words = recognize(piece, *recognizer, onDevice, hints.vocabulary);
        if (!words.isEmpty())
            all.append(segments(words, offset));
        // Counts the frames actually read and moves on even when the piece had no words. After two
        // full pieces the third starts at 100 s.
        offset += double(frames) / rate;
        ++index;
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Transcript::Segment& a, const Transcript::Segment& b) { return a.start < b.start; });
    return Transcript{channel, all, chosen.identifier};
}

QCoro::Task<Transcript> LegacyFileTranscriber::transcribe(QString fileURL, CaptureChannel channel,
                                                          TranscriptHints hints) const
{
    // Copied before the first suspension, so the background work does not depend on this object
    // staying alive.
    const LegacyFileTranscriber self = *this;
    auto work = [self, fileURL, channel, hints] { return self.transcribeBlocking(fileURL, channel, hints); };
    QCoro::Task<Transcript> task = runInBackground<Transcript>(std::move(work));
    Transcript transcript = co_await task;
    co_return transcript;
}

} // namespace ovik
