/*
 * Runs speech made by the test helpers through PocketSphinxSpeechService, both as whole files and
 * as live audio handed over in pieces, and compares the text with the spoken sentence by the share
 * of words found. Live audio goes through a task: append() as often as needed, then endAudio(),
 * with results arriving in a callback. Decoders that are no longer in use wait in a pool reached
 * through static functions; its lifetime setting outlasts a single test, so tests that change it
 * put the default back. File decoding and resampling to 16 kHz mono are checked on their own.
 */
#include "Platform/SpeechAudio.h"
#include "Platform/SpeechPocketSphinx.h"

#include "Speech.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace ovik;

namespace {

// Joins sound files end to end with sox.
bool concatWav(const QStringList& parts, const QString& out)
{
    QProcess sox;
    // sox takes the last file name as its output and those before it as inputs, joined in the
    // order given.
    sox.start(QStringLiteral("sox"), QStringList(parts) << out);
    // A sox that is missing, crashes, takes over a minute or exits with an error gives false in
    // each case.
    return sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Splits at spaces only, so punctuation stays attached to its word: "Today." becomes "today." and
// does not match "today".
QStringList wordsOf(const QString& text)
{
    return text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Share of the expected words that appear in the recognised text.
double wordRecall(const QString& expected, const QString& recognised)
{
    const QStringList want = wordsOf(expected);
    const QStringList got = wordsOf(recognised);
    int hits = 0;
    // Order and repeats do not count: a wanted word is a hit if it occurs anywhere. If "thank you
    // for the meeting" is heard for kSentence, five of its eight words are found, which gives
    // 0.625.
    for (const QString& w : want)
        hits += got.contains(w) ? 1 : 0;
    // An empty expectation gives 0 and avoids dividing by zero.
    return want.isEmpty() ? 0 : double(hits) / want.size();
}

// Gathers a whole file as 16 kHz mono samples, copying each piece out of the span as it comes. A
// SpeechError from the decoder passes through to the caller, which the tests for unreadable files
// rely on.
QList<int16_t> readAll(const QString& path)
{
    QList<int16_t> samples;
    decodeAudioFileForSpeech(path, 16000, [&](std::span<const int16_t> s) {
        samples.append(QList<int16_t>(s.begin(), s.end()));
        return true;
    });
    return samples;
}

// Eight different words, so wordRecall() moves in steps of 0.125: a limit of 0.6 asks for five of
// them, 0.5 for four.
const QString kSentence = QStringLiteral("thank you for coming to the meeting today");

// Each test gets its own service object and temporary home, but the pool of idle decoders is
// shared by the tests of one process.
class SpeechPocketSphinxTest : public ovik::test::TempHomeTest {
protected:
    QString tmp(const QString& name) { return QDir(home().tempDir()).filePath(name); }

    // Silence, the sentence, silence: a clear utterance with quiet around it.
    QString sentenceFile()
    {
        const QString speech = tmp(QStringLiteral("speech.wav"));
        const QString pad = tmp(QStringLiteral("pad.wav"));
        const QString out = tmp(QStringLiteral("sentence.wav"));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(ovik::test::makeSpeechWav(kSentence, speech));
        EXPECT_TRUE(ovik::test::makeSilenceWav(pad, 1.0));
        EXPECT_TRUE(concatWav({pad, speech, pad}, out));
        return out;
    }

    PocketSphinxSpeechService service;
    const SpeechLocale english{QStringLiteral("en-US")};
};

TEST_F(SpeechPocketSphinxTest, InstalledLocalesFollowTheModelFolder)
{
    const QList<SpeechLocale> locales = service.installedLocales();
    ASSERT_EQ(locales.size(), 1);
    EXPECT_EQ(locales.first().bcp47(), QStringLiteral("en-US"));

    {
        // The temporary folder holds no models. The service object is the same as above, so the
        // folder has to be looked up anew and not remembered from the first call.
        ovik::test::ScopedEnvironment environment("OVIK_SPEECH_MODEL_DIR", home().tempDir().toUtf8());
        EXPECT_TRUE(service.installedLocales().isEmpty());
        EXPECT_THROW(service.startRecognition(english, {}, {}), SpeechError);
    }

    try {
        service.startRecognition(SpeechLocale{QStringLiteral("ko-KR")}, {}, {});
        FAIL() << "Korean has no model";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.code(), SpeechError::modelUnavailable);
    }
}

TEST_F(SpeechPocketSphinxTest, LocaleForms)
{
    struct Case { QString folder, identifier, bcp47, language; };
    // A region is set in capitals and an underscore becomes a hyphen, as "fr_fr" gives "fr-FR"; a
    // language without a region stays as it is.
    const QList<Case> cases = {
        {QStringLiteral("en-us"), QStringLiteral("en-US"), QStringLiteral("en-US"), QStringLiteral("en")},
        {QStringLiteral("fr_fr"), QStringLiteral("fr-FR"), QStringLiteral("fr-FR"), QStringLiteral("fr")},
        {QStringLiteral("de"), QStringLiteral("de"), QStringLiteral("de"), QStringLiteral("de")},
    };
    for (const Case& c : cases) {
        const SpeechLocale locale = speechLocaleForModelFolder(c.folder);
        EXPECT_EQ(locale.identifier, c.identifier);
        EXPECT_EQ(locale.bcp47(), c.bcp47);
        EXPECT_EQ(locale.languageCode(), c.language);
    }
    EXPECT_EQ(SpeechLocale{QStringLiteral("ko_KR")}.bcp47(), QStringLiteral("ko-KR"));
}

TEST_F(SpeechPocketSphinxTest, ClearSentenceFromAFileComesBackWithMostWords)
{
    const QString file = sentenceFile();
    const QList<SpeechResult> results = service.recognizeFile(file, english, {});
    ASSERT_FALSE(results.isEmpty());
    QStringList texts;
    // Carried on from one result to the next, so word times must count from the start of the file
    // and not from each utterance; -1 lets a first word at 0 pass.
    double lastStart = -1;
    for (const SpeechResult& r : results) {
        EXPECT_TRUE(r.isFinal);
        texts << r.text();
        for (const SpeechWord& w : r.words) {
            EXPECT_GE(w.start, lastStart);
            lastStart = w.start;
            EXPECT_GE(w.confidence, 0.0f);
            EXPECT_LE(w.confidence, 1.0f);
        }
    }
    const QString text = texts.join(QLatin1Char(' '));
    EXPECT_GE(wordRecall(kSentence, text), 0.6) << text.toStdString();
    // The speech starts after one second of silence and lasts about three.
    EXPECT_GE(results.first().words.first().start, 0.7);
    EXPECT_LE(results.last().words.last().start, 5.0);
}

TEST_F(SpeechPocketSphinxTest, SilenceGivesNoWords)
{
    const QString silence = tmp(QStringLiteral("silence.wav"));
    ASSERT_TRUE(ovik::test::makeSilenceWav(silence, 3.0));
    // With default options silence is an ordinary outcome with an empty list; only noSpeechIsError
    // below turns it into an exception.
    EXPECT_TRUE(service.recognizeFile(silence, english, {}).isEmpty());

    SpeechRequestOptions requestStyle;
    requestStyle.finalPerUtterance = false;
    requestStyle.noSpeechIsError = true;
    try {
        service.recognizeFile(silence, english, requestStyle);
        FAIL() << "silence must report that no speech was heard";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.code(), SpeechError::noSpeechDetected);
    }
}

TEST_F(SpeechPocketSphinxTest, LiveRecognitionGivesPartialsThenFinals)
{
    const QString sentence = sentenceFile();
    const QString twice = tmp(QStringLiteral("twice.wav"));
    ASSERT_TRUE(concatWav({sentence, sentence}, twice));
    const QList<int16_t> samples = readAll(twice);
    // At 16000 samples a second this is over eight seconds, a check that both copies of the
    // sentence were decoded.
    ASSERT_GT(samples.size(), 16000 * 8);

    QList<SpeechResult> results;
    auto task = service.startRecognition(english, {}, [&](const SpeechResult* r, const SpeechError* e) {
        // The fatal assertion returns from the callback alone, so r is not dereferenced when an
        // error is reported.
        ASSERT_EQ(e, nullptr);
        results.append(*r);
    });
    // Pieces of 1600 samples are 0.1 s each, and the last may be shorter: 3700 samples go in as
    // 1600, 1600 and 500.
    for (qsizetype i = 0; i < samples.size(); i += 1600)
        task->append(std::span<const int16_t>(samples.constData() + i, std::min<qsizetype>(1600, samples.size() - i)));
    // The results are read next without waiting or locking, so the last final must have been
    // delivered by the time this returns.
    task->endAudio();

    QList<SpeechResult> finals;
    int partialsBeforeFirstFinal = 0;
    for (const SpeechResult& r : results) {
        if (r.isFinal)
            finals.append(r);
        else if (finals.isEmpty())
            ++partialsBeforeFirstFinal;
    }
    EXPECT_GE(partialsBeforeFirstFinal, 1);
    // The two sayings are about two seconds of silence apart, from the padding at the end of one
    // copy and the start of the other, so each must end as its own final.
    ASSERT_EQ(finals.size(), 2);
    // The second saying starts about 5 s after the first (the length of the file).
    const double gap = finals[1].words.first().start - finals[0].words.first().start;
    // Half the samples are one copy: 160000 samples give 80000 / 16000 = 5.0 s, so a gap from 4.4
    // to 5.6 s would pass.
    EXPECT_NEAR(gap, samples.size() / 2 / 16000.0, 0.6);
    EXPECT_GE(wordRecall(kSentence, finals[1].text()), 0.5) << finals[1].text().toStdString();
}

TEST_F(SpeechPocketSphinxTest, RequestStyleGivesOneGrowingTranscriptAndOneFinal)
{
    const QList<int16_t> samples = readAll(sentenceFile());
    QList<SpeechResult> results;
    SpeechRequestOptions options;
    // Pauses no longer close a result: what comes before the end of the audio is partial, and just
    // the last result is final.
    options.finalPerUtterance = false;
    auto task = service.startRecognition(english, options, [&](const SpeechResult* r, const SpeechError*) {
        if (r)
            results.append(*r);
    });
    task->append(std::span<const int16_t>(samples.constData(), samples.size()));
    task->endAudio();
    ASSERT_FALSE(results.isEmpty());
    EXPECT_TRUE(results.last().isFinal);
    for (qsizetype i = 0; i + 1 < results.size(); ++i)
        EXPECT_FALSE(results[i].isFinal);
    EXPECT_FALSE(results.last().words.isEmpty());
}

TEST_F(SpeechPocketSphinxTest, DecodesAnyFileToMono16k)
{
    const QString speech = tmp(QStringLiteral("speech44.wav"));
    // 44.1 kHz here and two channels below, so the decoder has to change the rate as well as mix
    // the channels.
    ASSERT_TRUE(ovik::test::makeSpeechWav(kSentence, speech, 44100));
    const QString stereo = tmp(QStringLiteral("stereo.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {speech, QStringLiteral("-c"), QStringLiteral("2"), stereo});
    ASSERT_TRUE(sox.waitForFinished());
    QProcess soxi;
    // soxi -D prints the length in seconds, a measure that does not depend on the decoder under
    // test.
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), stereo});
    ASSERT_TRUE(soxi.waitForFinished());
    const double seconds = soxi.readAllStandardOutput().trimmed().toDouble();
    const QList<int16_t> samples = readAll(stereo);
    // 0.02 s is 320 samples. Stereo passed through unmixed would give twice the length, and an
    // unchanged rate about 2.76 times.
    EXPECT_NEAR(samples.size() / 16000.0, seconds, 0.02);

    const QString junk = tmp(QStringLiteral("junk.m4a"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio at all");
    f.close();
    try {
        readAll(junk);
        FAIL() << "junk must not decode";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.code(), SpeechError::audioUnreadable);
    }
    EXPECT_THROW(readAll(tmp(QStringLiteral("missing.wav"))), SpeechError);
}

TEST_F(SpeechPocketSphinxTest, ResamplerKeepsDurationAcrossCalls)
{
    SpeechResampler resampler;
    // 4800 stereo frames, which is 0.1 s at 48 kHz, in 9600 interleaved floats.
    std::vector<float> tone(4800 * 2);
    // The integer division i / 2 is the frame number, so both channels carry the same value: i = 6
    // and i = 7 both belong to frame 3.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(double(i / 2) * 0.05));
    size_t total = 0;
    for (int i = 0; i < 10; ++i)  // 10 × 0.1 s of 48 kHz stereo
        total += resampler.convertFloat(tone, 48000, 2).size();
    // Samples the resampler still holds back come out here; without them the total would fall
    // short.
    total += resampler.flush().size();
    // 48000 frames in make 16000 out. The margin of 40 samples is 2.5 ms in all, so a loss at each
    // of the ten calls would soon exceed it.
    EXPECT_NEAR(double(total), 16000.0, 40.0);
}

} // namespace

// A loaded decoder (about 120 MB) is handed out again while it is wanted
// within its idle lifetime, and freed once that passes, so that a finished
// pass gives its memory back; a decoder loaded afresh afterwards recognises
// as well as the first.
TEST_F(SpeechPocketSphinxTest, IdleDecodersAreReusedThenFreedAfterTheirLifetime)
{
    using std::chrono::milliseconds;
    const QString file = sentenceFile();
    // Whatever earlier cases left in the pool goes first.
    PocketSphinxSpeechService::setIdleDecoderLifetime(milliseconds(0));
    // Decoders need not be gone when the setter returns, so the count is polled until it reaches
    // zero.
    ASSERT_TRUE(ovik::test::waitUntil([] { return PocketSphinxSpeechService::idleDecoderCount() == 0; }, 20000));
    // Long enough that none expires during the test; the counts below then change only through
    // use.
    PocketSphinxSpeechService::setIdleDecoderLifetime(std::chrono::hours(1));

    service.recognizeFile(file, english, {});
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1);
    service.recognizeFile(file, english, {});
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1) << "the second file reuses the first's decoder";
    {
        SpeechRequestOptions options;
        options.partialResults = false;  // the kind of decoder files use
        // This task takes the decoder left by the files, and the second, finding none idle, needs
        // a new one. Hence no idle decoder while both run, and two once the block ends and the
        // tasks are destroyed.
        auto first = service.startRecognition(english, options, [](const SpeechResult*, const SpeechError*) {});
        auto second = service.startRecognition(english, options, [](const SpeechResult*, const SpeechError*) {});
        EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 0) << "both in use";
    }
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 2) << "both kept for reuse";

    // The shorter lifetime has to apply to decoders that are already idle, not just to those
    // returned later.
    PocketSphinxSpeechService::setIdleDecoderLifetime(milliseconds(200));
    EXPECT_TRUE(ovik::test::waitUntil([] { return PocketSphinxSpeechService::idleDecoderCount() == 0; }, 20000))
        << "idle decoders were not freed";

    PocketSphinxSpeechService::setIdleDecoderLifetime(PocketSphinxSpeechService::defaultIdleDecoderLifetime);
    QStringList texts;
    for (const SpeechResult& r : service.recognizeFile(file, english, {}))
        texts << r.text();
    EXPECT_GE(wordRecall(kSentence, texts.join(QLatin1Char(' '))), 0.6) << texts.join(' ').toStdString();
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1);
}

// The work changes kind between a meeting and its final pass: loading a
// decoder of one kind lets the idle ones of the other go at once, rather
// than after their lifetime, so that a short meeting's pass holds no more
// decoders than it uses and the next meeting does not record beside the
// pass's decoders. A decoder of the same kind is still reused.
TEST_F(SpeechPocketSphinxTest, LoadingADecoderOfAnotherKindFreesTheIdleOnes)
{
    using std::chrono::milliseconds;
    const QString file = sentenceFile();
    const QList<int16_t> samples = readAll(file);
    PocketSphinxSpeechService::setIdleDecoderLifetime(milliseconds(0));
    ASSERT_TRUE(ovik::test::waitUntil([] { return PocketSphinxSpeechService::idleDecoderCount() == 0; }, 20000));
    // With an hour to live, a decoder that disappears below was freed by the change of kind and
    // not by its age.
    PocketSphinxSpeechService::setIdleDecoderLifetime(std::chrono::hours(1));

    // A meeting: two live channels at once.
    QStringList heard;
    {
        auto noResults = [](const SpeechResult*, const SpeechError*) {};
        auto mic = service.startRecognition(english, {}, [&](const SpeechResult* r, const SpeechError*) {
            if (r && r->isFinal)
                heard << r->text();
        });
        // Started while mic still holds its decoder, so a second one must be loaded. It is given
        // no audio; it is here to be the other channel.
        auto system = service.startRecognition(english, {}, noResults);
        mic->append(std::span<const int16_t>(samples.constData(), samples.size()));
        mic->endAudio();
        system->endAudio();
    }
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 2) << "both live decoders kept";
    ASSERT_FALSE(heard.isEmpty());

    // Its final pass: the whole-file decoder is loaded, the live ones go.
    QStringList texts;
    // Loading the whole-file decoder frees the two idle live ones, so the count afterwards is 1,
    // the pass's own decoder, and not 3.
    for (const SpeechResult& r : service.recognizeFile(file, english, {}))
        texts << r.text();
    EXPECT_GE(wordRecall(kSentence, texts.join(QLatin1Char(' '))), 0.6) << texts.join(' ').toStdString();
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1) << "only the pass's decoder is left";
    service.recognizeFile(file, english, {});
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1) << "the same kind is reused";

    // The next meeting: a live decoder is loaded, the pass's goes.
    heard.clear();
    {
        auto mic = service.startRecognition(english, {}, [&](const SpeechResult* r, const SpeechError*) {
            if (r && r->isFinal)
                heard << r->text();
        });
        // The new live decoder is in use and does not count as idle, so 0 means that the pass's
        // decoder has gone; had it been kept, this would be 1.
        EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 0) << "the pass's decoder was freed";
        mic->append(std::span<const int16_t>(samples.constData(), samples.size()));
        mic->endAudio();
    }
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_GE(wordRecall(kSentence, heard.first()), 0.5) << heard.first().toStdString();
    EXPECT_EQ(PocketSphinxSpeechService::idleDecoderCount(), 1);

    // Empties the pool before the default is put back, so later tests do not start with this one's
    // decoder.
    PocketSphinxSpeechService::setIdleDecoderLifetime(milliseconds(0));
    EXPECT_TRUE(ovik::test::waitUntil([] { return PocketSphinxSpeechService::idleDecoderCount() == 0; }, 20000));
    PocketSphinxSpeechService::setIdleDecoderLifetime(PocketSphinxSpeechService::defaultIdleDecoderLifetime);
}

// A meeting's two channels are recognised at once by two live decoders that
// share one language model; each hears its own speech, and once both are
// freed a new live decoder loads the model again and still hears.
TEST_F(SpeechPocketSphinxTest, TwoLiveRecognitionsAtOnceEachHearTheirSpeech)
{
    using std::chrono::milliseconds;
    const QList<int16_t> samples = readAll(sentenceFile());
    // Runs one complete recognition on the calling thread and returns its finals. The samples are
    // only read and finals is local to the call, so two threads can run it at once.
    auto live = [&](int chunk) {
        QStringList finals;
        auto task = service.startRecognition(english, {}, [&](const SpeechResult* r, const SpeechError* e) {
            // EXPECT lets the callback go on after an error, so r is checked before it is used.
            EXPECT_EQ(e, nullptr);
            if (r && r->isFinal)
                finals << r->text();
        });
        // Three rounds of the padded sentence, with about two seconds of silence between sayings,
        // should give three finals.
        for (int round = 0; round < 3; ++round)
            for (qsizetype i = 0; i < samples.size(); i += chunk)
                task->append(std::span<const int16_t>(samples.constData() + i, std::min<qsizetype>(chunk, samples.size() - i)));
        task->endAudio();
        return finals;
    };
    QStringList first, second;
    {
        std::thread a([&] { first = live(1600); });
        // Each thread writes only its own list, and the lists are read after both joins, so they
        // need no lock.
        std::thread b([&] { second = live(1000); });  // other hand-over points than the first
        a.join();
        b.join();
    }
    for (const QStringList* heard : {&first, &second}) {
        ASSERT_EQ(heard->size(), 3) << heard->join(" | ").toStdString();
        for (const QString& text : *heard)
            EXPECT_GE(wordRecall(kSentence, text), 0.5) << text.toStdString();
    }

    // Frees both live decoders, so that the recognition below has to load everything again and not
    // take one from the pool.
    PocketSphinxSpeechService::setIdleDecoderLifetime(milliseconds(0));
    ASSERT_TRUE(ovik::test::waitUntil([] { return PocketSphinxSpeechService::idleDecoderCount() == 0; }, 20000));
    PocketSphinxSpeechService::setIdleDecoderLifetime(PocketSphinxSpeechService::defaultIdleDecoderLifetime);
    const QStringList again = live(1600);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_GE(wordRecall(kSentence, again.first()), 0.5) << again.first().toStdString();
}
