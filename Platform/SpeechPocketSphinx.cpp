#include "Platform/SpeechPocketSphinx.h"

#include "Platform/SpeechAudio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifndef OVIK_POCKETSPHINX_MODEL_DIR
#define OVIK_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace ovik {

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 160;                  // 10 ms
constexpr int kStartFrames = 5;              // speech frames in a row that start an utterance
constexpr int kPrespeechFrames = 25;         // kept before the start
constexpr int kEndFrames = 50;               // quiet frames that end an utterance
constexpr int kLiveQuietFrames = 20;         // quiet frames a live decoder is fed before the rest is left out
constexpr int kMaxUtteranceFrames = 2000;    // 20 s
constexpr int kPartialEverySamples = 8000;   // a partial hypothesis every 0.5 s of speech
constexpr int kFeedEverySamples = 1600;      // live decoding in 0.1 s steps

struct ModelFiles {
    SpeechLocale locale;
    QByteArray acoustic;
    QByteArray languageModel;
    QByteArray dictionary;
};

QList<ModelFiles> scanModels()
{
    QList<ModelFiles> models;
    QDir root(PocketSphinxSpeechService::modelRoot());
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : folders) {
        QDir dir(root.filePath(name));
        const QString acoustic = dir.filePath(name);
        const QString lm = dir.filePath(name + QStringLiteral(".lm.bin"));
        const QStringList dicts = dir.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
        if (!QFileInfo::exists(acoustic + QStringLiteral("/mdef")) || !QFileInfo::exists(lm) || dicts.isEmpty())
            continue;
        // The phone dictionary is not a word dictionary.
        QString dict = dir.filePath(dicts.first());
        for (const QString& d : dicts) {
            if (!d.contains(QStringLiteral("phone"))) {
                dict = dir.filePath(d);
                break;
            }
        }
        models.append(ModelFiles{speechLocaleForModelFolder(name), QFile::encodeName(acoustic),
                                 QFile::encodeName(lm), QFile::encodeName(dict)});
    }
    return models;
}

std::optional<ModelFiles> modelFor(const SpeechLocale& locale)
{
    for (const ModelFiles& model : scanModels()) {
        if (model.locale.bcp47() == locale.bcp47())
            return model;
    }
    return std::nullopt;
}

// The pronouncing dictionary cut to the words of the language model. The
// first-pass search only ever proposes words the language model knows, so
// the rest of the dictionary (about 55,000 of the English model's 135,000
// entries) is never used, yet every decoder holds it: about 12 MB of each
// live decoder, two of which run through a whole meeting. The
// cut copy is written once to the cache folder, named after the two files'
// paths, sizes and times; when anything fails the full dictionary is used.
QByteArray dictionaryForLanguageModel(const ModelFiles& model)
{
    const QFileInfo lm(QFile::decodeName(model.languageModel));
    const QFileInfo dict(QFile::decodeName(model.dictionary));
    QCryptographicHash key(QCryptographicHash::Sha256);
    for (const QFileInfo& info : {lm, dict})
        key.addData(QStringLiteral("%1|%2|%3|")
                        .arg(info.absoluteFilePath())
                        .arg(info.size())
                        .arg(info.lastModified().toMSecsSinceEpoch())
                        .toUtf8());
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/ovik/speech");
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(key.result().toHex().left(32)) + QStringLiteral(".dict");
    if (QFileInfo::exists(path))
        return QFile::encodeName(path);

    QSet<QByteArray> known;
    {
        logmath_t* lmath = logmath_init(1.0001, 0, 0);
        ngram_model_t* ngrams = lmath ? ngram_model_read(nullptr, model.languageModel.constData(), NGRAM_AUTO, lmath) : nullptr;
        if (ngrams) {
            const uint32 count = ngram_model_get_counts(ngrams)[0];
            known.reserve(qsizetype(count));
            for (uint32 wid = 0; wid < count; ++wid)
                if (const char* word = ngram_word(ngrams, int32(wid)))
                    known.insert(QByteArray(word));
            ngram_model_free(ngrams);
        }
        if (lmath)
            logmath_free(lmath);
        malloc_trim(0);
    }
    QFile in(dict.absoluteFilePath());
    if (known.isEmpty() || !in.open(QIODevice::ReadOnly) || !QDir().mkpath(folder))
        return model.dictionary;
    QByteArray kept;
    kept.reserve(in.size());
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        qsizetype end = 0;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\n')
            ++end;
        QByteArray word = line.left(end);
        // Alternative pronunciations are "word(2)".
        if (word.endsWith(')')) {
            const qsizetype open = word.lastIndexOf('(');
            if (open > 0)
                word.truncate(open);
        }
        if (!word.isEmpty() && known.contains(word))
            kept.append(line);
    }
    if (kept.isEmpty())
        return model.dictionary;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size() || !out.commit())
        return model.dictionary;
    return QFile::encodeName(path);
}

// Loaded decoders, kept for reuse. Loading a model takes most of a second;
// after that a decoder is handed out at once. A decoder holds about 120 MB,
// so one left idle for the pool's lifetime is freed (by a thread of the
// pool's own) and its memory handed back to the system.
class DecoderPool {
public:
    using Clock = std::chrono::steady_clock;

    static DecoderPool& instance()
    {
        static DecoderPool* pool = new DecoderPool;  // never destroyed: decoders may be in use at exit
        return *pool;
    }

    // `live` decoders skip the second and third search passes and search
    // narrower: they answer while speech goes on, two at once during a
    // meeting, and the final pass after the meeting redoes the audio with
    // the full search. Tighter phone and word beams, at most five word exits
    // and 1,000 active HMMs per frame, scored with the best three Gaussians
    // of each codebook instead of four, take under a third of the time of
    // the full first pass, for about a tenth more wrong words in the live
    // transcript. The phone beam is most of that: from 1e-40 to 1e-28 it
    // leaves about a quarter fewer senones to score and costs next to no
    // words; the HMM cap and the three Gaussians take another quarter off
    // the live decoders' time at the same words on spoken test sentences.
    // (Two Gaussians lose the live tests' sentences below half their words;
    // a tighter HMM beam, -beam, or scoring every other frame, -ds 2, lose
    // a fifth of the words on the same sentences.)
    //
    // The live decoders of one language model share that model's n-grams
    // (about 30 MB): a meeting's two channels then hold it once. The n-gram
    // scorer caches the last history it looked up, so a decoder that shares
    // is only used with the returned lock held.
    struct Acquired {
        ps_decoder_t* decoder = nullptr;
        std::shared_ptr<std::mutex> lock;  // null: the decoder is its own
    };

    Acquired acquire(const ModelFiles& model, bool live)
    {
        const QByteArray key = model.acoustic + '|' + model.languageModel + '|' + model.dictionary + (live ? "|live" : "");
        std::vector<std::pair<ps_decoder_t*, std::shared_ptr<SharedModel>>> otherKinds;
        {
            std::lock_guard lock(m_mutex);
            auto& idle = m_idle[key];
            if (!idle.empty()) {
                // The one released last: the others are the first to expire.
                ps_decoder_t* ps = idle.back().decoder;
                idle.pop_back();
                m_keys.insert(ps, key);
                return Acquired{ps, lockOf(m_sharedBy.value(ps))};
            }
            // A decoder of another kind is loaded when the work changes:
            // the final pass after a meeting's live transcript, the next
            // meeting after a pass. The idle decoders of the work before
            // would wait out their lifetime beside the new ones (two live
            // decoders beside the pass's two, or the pass's two through the
            // next recording); they go first.
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                if (it.key() == key)
                    continue;
                for (const Idle& entry : it.value())
                    otherKinds.emplace_back(entry.decoder, m_sharedBy.take(entry.decoder));
                it.value().clear();
            }
        }
        if (!otherKinds.empty()) {
            for (const auto& [ps, shared] : otherKinds)
                freeDecoder(ps, shared);
            malloc_trim(0);
        }
        // Model loading touches the library's global logging state: one at a time.
        std::lock_guard loadLock(m_loadMutex);
        static bool quiet = [] {
            err_set_logfp(nullptr);
            return true;
        }();
        (void)quiet;
        // The final pass keeps the dictionary as installed.
        const QByteArray dictionary = live ? dictionaryForLanguageModel(model) : model.dictionary;
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE,
                                       "-hmm", model.acoustic.constData(),
                                       "-dict", dictionary.constData(),
                                       "-remove_silence", "no",
                                       "-maxhmmpf", live ? "1000" : "3000",
                                       "-topn", live ? "3" : "4",
                                       "-fwdflat", live ? "no" : "yes",
                                       "-bestpath", live ? "no" : "yes",
                                       "-pbeam", live ? "1e-28" : "1e-48",
                                       "-wbeam", live ? "1e-24" : "7e-29",
                                       "-maxwpf", live ? "5" : "-1",
                                       nullptr);
        if (!config)
            return {};
        if (!live)
            cmd_ln_set_str_r(config, "-lm", model.languageModel.constData());
        ps_decoder_t* ps = ps_init(config);
        std::shared_ptr<SharedModel> shared;
        if (ps && live) {
            shared = sharedModel(model.languageModel, config, ps);
            bool attached = false;
            if (shared) {
                std::lock_guard useLock(shared->lock);
                attached = ps_set_lm(ps, "live", shared->ngrams) == 0 && ps_set_search(ps, "live") == 0;
                if (attached)
                    ++shared->users;
            }
            if (!attached) {
                ps_free(ps);
                ps = nullptr;
                dropIfUnused(model.languageModel);
                shared.reset();
            }
        }
        cmd_ln_free_r(config);
        if (!ps)
            return {};
        std::lock_guard lock(m_mutex);
        m_keys.insert(ps, key);
        if (shared)
            m_sharedBy.insert(ps, shared);
        return Acquired{ps, lockOf(shared)};
    }

    void release(ps_decoder_t* ps)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray key = m_keys.take(ps);
        m_idle[key].push_back(Idle{ps, Clock::now()});
        if (!m_reaper.joinable())
            m_reaper = std::thread([this] {
                pthread_setname_np(pthread_self(), "ovik.speechpool");
                reap();
            });
        m_wake.notify_all();
    }

    int idleCount()
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto& idle : std::as_const(m_idle))
            count += int(idle.size());
        return count;
    }

    void setLifetime(std::chrono::milliseconds lifetime)
    {
        std::lock_guard lock(m_mutex);
        m_lifetime = lifetime;
        m_wake.notify_all();
    }

private:
    struct Idle {
        ps_decoder_t* decoder;
        Clock::time_point since;
    };

    // One language model's n-grams, held for the live decoders using them.
    // `users` and the n-grams' own counts change with `lock` held.
    struct SharedModel {
        QByteArray path;
        ngram_model_t* ngrams = nullptr;
        logmath_t* logmath = nullptr;
        std::mutex lock;
        int users = 0;
    };

    // The model's lock, kept alive by the model it belongs to.
    static std::shared_ptr<std::mutex> lockOf(const std::shared_ptr<SharedModel>& shared)
    {
        return shared ? std::shared_ptr<std::mutex>(shared, &shared->lock) : nullptr;
    }

    // With m_loadMutex held.
    std::shared_ptr<SharedModel> sharedModel(const QByteArray& path, cmd_ln_t* config, ps_decoder_t* ps)
    {
        if (auto found = m_sharedModels.value(path))
            return found;
        logmath_t* logmath = logmath_retain(ps_get_logmath(ps));
        ngram_model_t* ngrams = ngram_model_read(config, path.constData(), NGRAM_AUTO, logmath);
        if (!ngrams) {
            logmath_free(logmath);
            return nullptr;
        }
        auto shared = std::make_shared<SharedModel>();
        shared->path = path;
        shared->ngrams = ngrams;
        shared->logmath = logmath;
        m_sharedModels.insert(path, shared);
        return shared;
    }

    // With m_loadMutex held: lets the n-grams go once no decoder uses them.
    void dropIfUnused(const QByteArray& path)
    {
        const auto shared = m_sharedModels.value(path);
        if (!shared)
            return;
        {
            std::lock_guard useLock(shared->lock);
            if (shared->users > 0)
                return;
            ngram_model_free(shared->ngrams);
            logmath_free(shared->logmath);
            shared->ngrams = nullptr;
            shared->logmath = nullptr;
        }
        m_sharedModels.remove(path);
    }

    void freeDecoder(ps_decoder_t* ps, const std::shared_ptr<SharedModel>& shared)
    {
        if (!shared) {
            ps_free(ps);
            return;
        }
        std::lock_guard loadLock(m_loadMutex);
        {
            std::lock_guard useLock(shared->lock);
            ps_free(ps);
            --shared->users;
        }
        dropIfUnused(shared->path);
    }

    // The pool's thread: sleeps until the next idle decoder's time is up and
    // frees the ones whose time is.
    void reap()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::vector<std::pair<ps_decoder_t*, std::shared_ptr<SharedModel>>> expired;
            std::optional<Clock::time_point> next;
            const Clock::time_point now = Clock::now();
            for (auto& idle : m_idle) {
                std::erase_if(idle, [&](const Idle& entry) {
                    const Clock::time_point due = entry.since + m_lifetime;
                    if (due <= now) {
                        expired.emplace_back(entry.decoder, m_sharedBy.take(entry.decoder));
                        return true;
                    }
                    next = next ? std::min(*next, due) : due;
                    return false;
                });
            }
            if (!expired.empty()) {
                lock.unlock();
                for (const auto& [ps, shared] : expired)
                    freeDecoder(ps, shared);
                // The decoders' many small blocks go back to the allocator's
                // free lists; this returns the pages to the system.
                malloc_trim(0);
                lock.lock();
                continue;
            }
            if (next)
                m_wake.wait_until(lock, *next);
            else
                m_wake.wait(lock);
        }
    }

    std::mutex m_mutex;
    std::mutex m_loadMutex;
    std::condition_variable m_wake;
    std::thread m_reaper;
    std::chrono::milliseconds m_lifetime{PocketSphinxSpeechService::defaultIdleDecoderLifetime};
    QHash<QByteArray, std::vector<Idle>> m_idle;
    QHash<ps_decoder_t*, QByteArray> m_keys;
    QHash<ps_decoder_t*, std::shared_ptr<SharedModel>> m_sharedBy;    // m_mutex
    QHash<QByteArray, std::shared_ptr<SharedModel>> m_sharedModels;  // m_loadMutex
};

bool isFillerWord(const char* word)
{
    if (!word || !*word)
        return true;
    return word[0] == '<' || word[0] == '[' || (word[0] == '+' && word[1] == '+');
}

QString cleanWord(const char* word)
{
    QString text = QString::fromUtf8(word);
    // Alternative pronunciations are marked "word(2)".
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (open > 0)
            text.truncate(open);
    }
    return text;
}

// One stream of 16 kHz audio through one decoder: utterance detection,
// decoding, and results handed to the handler.
class Recognition final : public SpeechRecognitionTask {
public:
    Recognition(ps_decoder_t* ps, std::shared_ptr<std::mutex> decoderLock, SpeechRequestOptions options,
                SpeechResultHandler handler)
        : m_ps(ps), m_decoderLock(std::move(decoderLock)), m_options(std::move(options)), m_handler(std::move(handler))
    {
        m_prespeech.reserve(size_t(kPrespeechFrames + kStartFrames) * kFrame);
    }

    ~Recognition() override { releaseDecoder(); }

    void append(std::span<const int16_t> input) override
    {
        if (m_ended)
            return;
        // A faint noise floor under everything: stretches of digital silence
        // (synthesised or gated audio) otherwise throw the decoder's cepstral
        // normalisation off. Real microphones are louder than this already.
        m_noisy.resize(input.size());
        for (size_t k = 0; k < input.size(); ++k) {
            m_noise = m_noise * 1664525u + 1013904223u;
            const int n = int((m_noise >> 16) % 201) - 100;
            m_noisy[k] = int16_t(std::clamp(int(input[k]) + n, -32768, 32767));
        }
        const std::span<const int16_t> samples(m_noisy.data(), m_noisy.size());
        size_t i = 0;
        if (!m_partialFrame.empty()) {
            const size_t need = size_t(kFrame) - m_partialFrame.size();
            const size_t take = std::min(need, samples.size());
            m_partialFrame.insert(m_partialFrame.end(), samples.begin(), samples.begin() + take);
            i = take;
            if (m_partialFrame.size() == size_t(kFrame)) {
                std::vector<int16_t> frame;
                frame.swap(m_partialFrame);
                processFrame(frame.data());
            }
        }
        while (!m_ended && i + kFrame <= samples.size()) {
            processFrame(samples.data() + i);
            i += kFrame;
        }
        if (!m_ended && i < samples.size())
            m_partialFrame.assign(samples.begin() + i, samples.end());
    }

    void endAudio() override
    {
        if (m_ended)
            return;
        if (!m_partialFrame.empty()) {
            m_partialFrame.resize(size_t(kFrame), 0);
            std::vector<int16_t> frame;
            frame.swap(m_partialFrame);
            processFrame(frame.data());
        }
        if (m_inUtterance)
            endUtterance();
        m_ended = true;
        if (!m_options.finalPerUtterance) {
            if (m_words.isEmpty() && m_options.noSpeechIsError) {
                SpeechError error(SpeechError::noSpeechDetected, QStringLiteral("No speech detected"));
                emitError(error);
            } else {
                SpeechResult result{m_words, true};
                emitResult(result);
            }
        }
        releaseDecoder();
    }

    void cancel() override
    {
        m_ended = true;
        m_handler = nullptr;
        releaseDecoder();
    }

private:
    static double energyDb(const int16_t* frame)
    {
        double sum = 0;
        for (int i = 0; i < kFrame; ++i) {
            const double v = frame[i] / 32768.0;
            sum += v * v;
        }
        return 10.0 * std::log10(sum / kFrame + 1e-10);
    }

    void processFrame(const int16_t* frame)
    {
        const double e = energyDb(frame);
        const bool speech = e > std::max(m_floor + 15.0, -60.0);
        const qint64 frameStart = m_samplesSeen;
        m_samplesSeen += kFrame;

        if (!m_inUtterance) {
            if (!speech) {
                m_floor = e < m_floor ? 0.5 * (e + m_floor) : m_floor + 0.02 * (e - m_floor);
                m_floor = std::max(m_floor, -90.0);
            }
            m_speechRun = speech ? m_speechRun + 1 : 0;
            m_prespeech.insert(m_prespeech.end(), frame, frame + kFrame);
            const size_t keep = size_t(kPrespeechFrames + kStartFrames) * kFrame;
            if (m_prespeech.size() > keep)
                m_prespeech.erase(m_prespeech.begin(), m_prespeech.begin() + (m_prespeech.size() - keep));
            if (m_speechRun >= kStartFrames) {
                const qint64 buffered = qint64(m_prespeech.size());
                startUtterance(frameStart + kFrame - buffered);
            }
            return;
        }

        m_utterance.insert(m_utterance.end(), frame, frame + kFrame);
        m_quietRun = speech ? 0 : m_quietRun + 1;
        if (live()) {
            // Quiet beyond a short tail is not decoded: the tail lets the
            // last word end, the rest only costs time. Word times are put
            // back on the audio's clock by the stretches left out.
            if (m_quietRun <= kLiveQuietFrames) {
                m_pending.insert(m_pending.end(), frame, frame + kFrame);
                ++m_fedFrames;
            } else if (!m_leftOut.empty() && m_leftOut.back().first == m_fedFrames) {
                ++m_leftOut.back().second;
            } else {
                m_leftOut.emplace_back(m_fedFrames, 1);
            }
            if (m_pending.size() >= size_t(kFeedEverySamples))
                feedPending();
            if (m_options.partialResults
                && qint64(m_utterance.size()) - m_lastPartialAt >= kPartialEverySamples) {
                m_lastPartialAt = qint64(m_utterance.size());
                emitPartial();
            }
        }
        if (m_quietRun >= kEndFrames || m_utterance.size() >= size_t(kMaxUtteranceFrames) * kFrame)
            endUtterance();
    }

    bool live() const { return m_options.partialResults; }

    // Held around every call into the decoder when it shares its n-grams.
    std::unique_lock<std::mutex> useDecoder()
    {
        return m_decoderLock ? std::unique_lock(*m_decoderLock) : std::unique_lock<std::mutex>();
    }

    void startUtterance(qint64 startSample)
    {
        m_inUtterance = true;
        m_quietRun = 0;
        m_speechRun = 0;
        m_utteranceStart = startSample;
        m_utterance.swap(m_prespeech);
        m_prespeech.clear();
        m_lastPartialAt = 0;
        if (live()) {
            auto using_ = useDecoder();
            ps_start_stream(m_ps);
            ps_start_utt(m_ps);
            m_psInUtterance = true;
            m_pending = m_utterance;
            m_fedFrames = int(m_utterance.size() / kFrame);
            m_leftOut.clear();
            feedPendingLocked();
        }
    }

    void feedPending()
    {
        auto using_ = useDecoder();
        feedPendingLocked();
    }

    void feedPendingLocked()
    {
        if (!m_pending.empty())
            ps_process_raw(m_ps, m_pending.data(), m_pending.size(), FALSE, FALSE);
        m_pending.clear();
    }

    void endUtterance()
    {
        m_inUtterance = false;
        m_quietRun = 0;
        QList<SpeechWord> words;
        {
            auto using_ = useDecoder();
            if (live()) {
                feedPendingLocked();
            } else {
                ps_start_stream(m_ps);
                ps_start_utt(m_ps);
                m_psInUtterance = true;
                ps_process_raw(m_ps, m_utterance.data(), m_utterance.size(), FALSE, TRUE);
            }
            ps_end_utt(m_ps);
            m_psInUtterance = false;
            words = collectWords();
        }
        m_utterance.clear();
        if (m_options.finalPerUtterance) {
            if (!words.isEmpty()) {
                SpeechResult result{words, true};
                emitResult(result);
            }
        } else {
            m_words.append(words);
            if (m_options.partialResults && !words.isEmpty()) {
                SpeechResult result{m_words, false};
                emitResult(result);
            }
        }
    }

    void emitPartial()
    {
        QList<SpeechWord> words;
        {
            auto using_ = useDecoder();
            feedPendingLocked();
            words = collectWords();
        }
        if (words.isEmpty())
            return;
        if (!m_options.finalPerUtterance)
            words = m_words + words;
        SpeechResult result{words, false};
        const QString text = result.text();
        if (text == m_lastPartialText)
            return;
        m_lastPartialText = text;
        emitResult(result);
    }

    QList<SpeechWord> collectWords()
    {
        QList<SpeechWord> words;
        logmath_t* lmath = ps_get_logmath(m_ps);
        const double base = double(m_utteranceStart) / kRate;
        for (ps_seg_t* seg = ps_seg_iter(m_ps); seg; seg = ps_seg_next(seg)) {
            const char* word = ps_seg_word(seg);
            if (isFillerWord(word))
                continue;
            int sf = 0;
            int ef = 0;
            ps_seg_frames(seg, &sf, &ef);
            sf = audioFrame(sf);
            ef = audioFrame(ef);
            int32 ascr = 0, lscr = 0, lback = 0;
            const int32 post = ps_seg_prob(seg, &ascr, &lscr, &lback);
            double confidence = lmath ? logmath_exp(lmath, post) : 1.0;
            if (!std::isfinite(confidence))
                confidence = 0;
            SpeechWord w;
            w.text = cleanWord(word);
            w.start = base + sf * 0.01;
            w.duration = std::max(0, ef - sf + 1) * 0.01;
            w.confidence = float(std::clamp(confidence, 0.0, 1.0));
            words.append(w);
        }
        return words;
    }

    // The utterance's frame that a decoder frame stands for, counting the
    // quiet stretches left out before it.
    int audioFrame(int decoderFrame) const
    {
        int frame = decoderFrame;
        for (const auto& [fedBefore, frames] : m_leftOut) {
            if (fedBefore > decoderFrame)
                break;
            frame += frames;
        }
        return frame;
    }

    void emitResult(const SpeechResult& result)
    {
        if (m_handler)
            m_handler(&result, nullptr);
    }

    void emitError(const SpeechError& error)
    {
        if (m_handler)
            m_handler(nullptr, &error);
    }

    void releaseDecoder()
    {
        if (!m_ps)
            return;
        if (m_psInUtterance) {
            auto using_ = useDecoder();
            ps_end_utt(m_ps);
        }
        m_psInUtterance = false;
        DecoderPool::instance().release(m_ps);
        m_ps = nullptr;
    }

    ps_decoder_t* m_ps;
    std::shared_ptr<std::mutex> m_decoderLock;
    SpeechRequestOptions m_options;
    SpeechResultHandler m_handler;

    bool m_ended = false;
    bool m_inUtterance = false;
    bool m_psInUtterance = false;
    double m_floor = -70.0;
    int m_speechRun = 0;
    int m_quietRun = 0;
    qint64 m_samplesSeen = 0;
    qint64 m_utteranceStart = 0;
    qint64 m_lastPartialAt = 0;
    QString m_lastPartialText;
    uint32_t m_noise = 22222;
    std::vector<int16_t> m_noisy;
    std::vector<int16_t> m_partialFrame;
    std::vector<int16_t> m_prespeech;
    std::vector<int16_t> m_utterance;
    std::vector<int16_t> m_pending;
    int m_fedFrames = 0;                            // frames of this utterance given to the live decoder
    std::vector<std::pair<int, int>> m_leftOut;     // quiet left out: (frames fed before it, frames)
    QList<SpeechWord> m_words;  // request style: everything recognised so far
};

} // namespace

PocketSphinxSpeechService::PocketSphinxSpeechService() = default;
PocketSphinxSpeechService::~PocketSphinxSpeechService() = default;

int PocketSphinxSpeechService::idleDecoderCount()
{
    return DecoderPool::instance().idleCount();
}

void PocketSphinxSpeechService::setIdleDecoderLifetime(std::chrono::milliseconds lifetime)
{
    DecoderPool::instance().setLifetime(lifetime);
}

QString PocketSphinxSpeechService::modelRoot()
{
    const QString fromEnv = qEnvironmentVariable("OVIK_SPEECH_MODEL_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(OVIK_POCKETSPHINX_MODEL_DIR) : fromEnv;
}

QList<SpeechLocale> PocketSphinxSpeechService::installedLocales() const
{
    QList<SpeechLocale> locales;
    for (const ModelFiles& model : scanModels())
        locales.append(model.locale);
    return locales;
}

SpeechAuthorization PocketSphinxSpeechService::authorizationStatus() const
{
    // Nothing on this system gates speech recognition behind a permission.
    return SpeechAuthorization::authorized;
}

SpeechAuthorization PocketSphinxSpeechService::requestAuthorization()
{
    return SpeechAuthorization::authorized;
}

bool PocketSphinxSpeechService::supportsOnDeviceRecognition() const
{
    return true;
}

std::unique_ptr<SpeechRecognitionTask> PocketSphinxSpeechService::startRecognition(
    const SpeechLocale& locale, const SpeechRequestOptions& options, SpeechResultHandler handler)
{
    const std::optional<ModelFiles> model = modelFor(locale);
    if (!model)
        throw SpeechError(SpeechError::modelUnavailable,
                          QStringLiteral("No speech model installed for ") + locale.identifier);
    auto [ps, decoderLock] = DecoderPool::instance().acquire(*model, options.partialResults);
    if (!ps)
        throw SpeechError(SpeechError::engineFailure, QStringLiteral("The speech model could not be loaded"));
    return std::make_unique<Recognition>(ps, std::move(decoderLock), options, std::move(handler));
}

QList<SpeechResult> PocketSphinxSpeechService::recognizeFile(const QString& path, const SpeechLocale& locale,
                                                             const SpeechRequestOptions& requested)
{
    SpeechRequestOptions options = requested;
    options.partialResults = false;
    QList<SpeechResult> results;
    std::optional<SpeechError> failure;
    auto task = startRecognition(locale, options, [&](const SpeechResult* result, const SpeechError* error) {
        if (result)
            results.append(*result);
        else if (error)
            failure = *error;
    });
    decodeAudioFileForSpeech(path, kRate, [&](std::span<const int16_t> samples) {
        task->append(samples);
        return true;
    });
    task->endAudio();
    if (failure)
        throw *failure;
    return results;
}

} // namespace ovik
