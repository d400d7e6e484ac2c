/*
 * Covers on-device transcription of files and of live capture, together with the helpers for
 * vocabulary, time spans and error texts and the queue type AsyncQueue. Tests that pass in a
 * FakeSpeechService script the recognizer's results; those that pass none run on the installed
 * engine and its model. In the live tests audio buffers go into a queue, the transcriber feeds
 * them to the recognizer, and segments come out of a stream that is read until it ends. That end
 * comes from a finished queue, an error, terminate() or the transcriber's destruction, and the
 * stream's error is looked at only afterwards.
 */
#include "Transcribe/AppleFileTranscriber.h"
#include "Transcribe/AppleLiveTranscriber.h"
#include "Transcribe/LegacyTranscribers.h"

#include "Core/BufferConverter.h"
#include "Core/OvikLanguageResolver.h"
#include "Platform/SpeechAudio.h"

#include "FakeSpeechService.h"
#include "Speech.h"
#include "AwaitTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::FakeSpeechService;
using ovik::test::speechResult;

namespace {

// Serves both as the text to be spoken and as the expected result. It has no punctuation, so
// splitting at spaces gives its eight words cleanly.
const QString kSentence = QStringLiteral("thank you for coming to the meeting today");

// Gives the share of expected words found anywhere in the recognized text; order and extra words
// do not count, as real recognition is never exact. With the eight words of kSentence, a limit of
// 0.6 needs five hits (0.625) and 0.5 needs four. expected must contain at least one word, since
// its count is the divisor.
double wordRecall(const QString& expected, const QString& got)
{
    const QStringList want = expected.toLower().split(' ', Qt::SkipEmptyParts);
    const QStringList have = got.toLower().split(' ', Qt::SkipEmptyParts);
    int hits = 0;
    for (const QString& w : want)
        hits += have.contains(w) ? 1 : 0;
    return double(hits) / want.size();
}

class TranscriberTest : public ovik::test::TempHomeTest {
protected:
    QString tmp(const QString& name) { return QDir(home().tempDir()).filePath(name); }

    // Puts one second of silence before and after the speech. The live test relies on the leading
    // second when it checks where the final segment starts.
    QString sentenceFile(const QString& name = QStringLiteral("sentence.wav"))
    {
        const QString speech = tmp(QStringLiteral("raw-") + name);
        const QString pad = tmp(QStringLiteral("pad.wav"));
        const QString out = tmp(name);
        EXPECT_TRUE(ovik::test::makeSpeechWav(kSentence, speech));
        EXPECT_TRUE(ovik::test::makeSilenceWav(pad, 1.0));
        QProcess sox;
        // sox joins its inputs in the order given, and the last name is the output. The "raw-"
        // prefix keeps the speech file from being the same file as that output.
        sox.start(QStringLiteral("sox"), {pad, speech, pad, out});
        EXPECT_TRUE(sox.waitForFinished(60000));
        return out;
    }

    // The file as a capture channel would hand it on: float buffers of 0.1 s.
    std::shared_ptr<CapturedBufferQueue> buffersOf(const QString& path, bool finish = true)
    {
        auto queue = std::make_shared<CapturedBufferQueue>();
        std::vector<float> all;
        // The whole file is decoded and queued before this returns, so the transcriber gets the
        // audio as fast as it can take it and not at recording speed.
        decodeAudioFileForSpeech(path, 16000, [&](std::span<const int16_t> s) {
            for (int16_t v : s)
                all.push_back(v / 32768.0f);
            return true;
        });
        double elapsed = 0;
        // 1600 samples at 16000 per second are 0.1 s. The last buffer may be shorter, so the
        // elapsed time grows by the samples really taken and not by a fixed step.
        for (size_t i = 0; i < all.size(); i += 1600) {
            const size_t n = std::min<size_t>(1600, all.size() - i);
            queue->push(CapturedBuffer{CaptureChannel::microphone,
                                       PcmBuffer::fromFloats(16000, 1, std::span<const float>(all.data() + i, n)),
                                       elapsed});
            elapsed += n / 16000.0;
        }
        // Without finish() the queue stays open, as during a capture that is still running, and a
        // reader goes on waiting for more.
        if (finish)
            queue->finish();
        return queue;
    }

    // take() waits for the next segment and returns nothing once the stream has ended. A stream
    // that never ends would therefore block here, so callers first make sure that something ends
    // it.
    static QList<LiveSegment> drain(const std::shared_ptr<LiveSegmentStream>& stream)
    {
        QList<LiveSegment> out;
        while (auto s = stream->take())
            out.append(*s);
        return out;
    }
};

TEST_F(TranscriberTest, VocabularyIsTrimmedUniqueAndSorted)
{
    struct Case { QStringList in, out; };
    // The last row gives the same letter twice, once as e with a combining accent and once
    // precomposed. They count as one word and come back precomposed, so the texts are normalized
    // before duplicates are removed.
    const QList<Case> cases = {
        {{"zeta", "alpha", "  beta \n"}, {"alpha", "beta", "zeta"}},
        {{"Kim", "Kim", " "}, {"Kim"}},
        {{"  ", "\n"}, {}},
        {{QStringLiteral("e\u0301"), QStringLiteral("\u00e9")}, {QStringLiteral("\u00e9")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contextualVocabulary(c.in), c.out);

    SpeechRequestOptions untouched;
    untouched.contextualStrings = {"keep"};
    // When nothing is left after trimming, the options keep the strings they had and are not
    // overwritten with an empty list.
    applyVocabulary({" ", ""}, untouched);
    EXPECT_EQ(untouched.contextualStrings, QStringList{"keep"});
}

TEST_F(TranscriberTest, TimeSpanCoversAllWords)
{
    EXPECT_EQ(timeSpan(SpeechResult{}), std::make_pair(0.0, 0.0));
    SpeechResult r;
    // The words overlap: the first covers 1.0 to 1.5, the second starts at 1.4 and lasts 0.8. The
    // span runs from the earliest start to the latest end, 1.4 + 0.8 = 2.2. A result without words
    // gives 0 and 0.
    r.words = {SpeechWord{"a", 1.0, 0.5, 1}, SpeechWord{"b", 1.4, 0.8, 1}};
    const auto [start, end] = timeSpan(r);
    EXPECT_DOUBLE_EQ(start, 1.0);
    EXPECT_DOUBLE_EQ(end, 2.2);
}

TEST_F(TranscriberTest, ErrorTextsInBothLanguages)
{
    // These two messages read the same under either language choice, unlike the authorization
    // message checked further down.
    for (const auto choice : {OvikLanguageChoice::korean, OvikLanguageChoice::english}) {
        // The choice is static and shared by the whole process, so it is set right before the
        // texts that depend on it are read.
        OvikLanguageResolver::setChoice(choice);
        EXPECT_EQ(TranscribeError::localeNotSupportedError("xx_YY").errorDescription(),
                  QStringLiteral("On-device transcription on this device doesn't support xx_YY"));
        EXPECT_EQ(TranscribeError(TranscribeError::noCompatibleAudioFormat).errorDescription(),
                  QStringLiteral("No audio format compatible with the transcription engine"));
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(TranscribeError(TranscribeError::speechNotAuthorized).errorDescription(),
              QStringLiteral("음성 인식을 쓸 수 없어요 — 기기 내 음성 인식 엔진(pocketsphinx)과 모델이 설치되어 있는지 확인해 주세요."));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(TranscribeError(TranscribeError::speechNotAuthorized).errorDescription(),
              QStringLiteral("Speech recognition isn't available — check that the on-device speech engine (pocketsphinx) "
                             "and its model are installed."));
    // The error arrives as an exception_ptr, so the helper has to recover its type to find the
    // specific text.
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(TranscribeError(TranscribeError::noCompatibleAudioFormat))),
              QStringLiteral("No audio format compatible with the transcription engine"));
}

TEST_F(TranscriberTest, FileTranscriberChoosesASupportedLocale)
{
    auto fake = std::make_shared<FakeSpeechService>();
    // Makes German the current locale whatever the machine is set to; the row that expects "de-DE"
    // depends on it.
    ovik::test::ScopedEnvironment environment("LANG", "de_DE.UTF-8");
    struct Case {
        QList<SpeechLocale> supported;
        std::optional<QString> asked;
        QStringList hints;
        QString chosen;
    };
    // The rows go down the order of preference: the locale asked for, with "_" and "-" treated
    // alike, then the same language in another region, the current locale, the hints, English, and
    // finally the first one supported. In the fourth row both "fr" (hinted) and "de" (current) are
    // available, and the current one wins.
    const QList<Case> cases = {
        {{{"en-US"}, {"ko-KR"}}, QStringLiteral("ko-KR"), {}, "ko-KR"},
        {{{"en-US"}, {"ko-KR"}}, QStringLiteral("ko_KR"), {}, "ko-KR"},
        {{{"en-US"}, {"en-GB"}}, QStringLiteral("en-AU"), {}, "en-US"},        // language match
        {{{"fr-FR"}, {"de-DE"}}, QStringLiteral("ko-KR"), {"fr"}, "de-DE"},     // current locale wins over hints
        {{{"fr-FR"}, {"es-ES"}}, QStringLiteral("ko-KR"), {"es"}, "es-ES"},
        {{{"fr-FR"}, {"en-GB"}}, QStringLiteral("ko-KR"), {}, "en-GB"},         // English fallback
        {{{"fr-FR"}, {"es-ES"}}, QStringLiteral("ko-KR"), {}, "fr-FR"},         // first supported
    };
    for (const Case& c : cases) {
        fake->locales = c.supported;
        AppleFileTranscriber t(c.asked ? std::optional<SpeechLocale>(SpeechLocale{*c.asked}) : std::nullopt, fake);
        EXPECT_EQ(t.resolveLocale(c.hints).identifier, c.chosen) << c.chosen.toStdString();
    }
    fake->locales = {};
    try {
        // With no locale at all there is nothing to fall back on. The error names the locale asked
        // for, not the hinted language.
        AppleFileTranscriber(SpeechLocale{"ko-KR"}, fake).resolveLocale({"en"});
        FAIL();
    } catch (const TranscribeError& e) {
        EXPECT_EQ(e.kind(), TranscribeError::localeNotSupported);
        EXPECT_EQ(e.localeIdentifier(), QStringLiteral("ko-KR"));
    }
}

// The fake delivers its results out of order and mixed with ones that must be dropped, so
// filtering, trimming and sorting are all seen in one list.
TEST_F(TranscriberTest, FileTranscriberKeepsFinalTrimmedResultsSortedByStart)
{
    auto fake = std::make_shared<FakeSpeechService>();
    fake->onFile = [](const QString&, const SpeechLocale&, const SpeechRequestOptions&) {
        // Six results become four segments: the partial one and the blank one go. The two that
        // start at 5.0 stay in the order they were delivered, "late" before "late too", and the
        // text with spaces around it starts at 0 and comes first.
        return QList<SpeechResult>{
            speechResult({"late"}, {5.0}, true),
            speechResult({"partial"}, {1.0}, false),
            speechResult({"early"}, {2.0}, true),
            speechResult({"  "}, {0.5}, true),
            speechResult({"late", "too"}, {5.0, 5.4}, true),
            SpeechResult{{SpeechWord{" padded ", 0, 0, 1}}, true},
        };
    };
    const Transcript t = ovik::test::awaitTask(
        AppleFileTranscriber(SpeechLocale{"en-US"}, fake)
            .transcribe("/x.m4a", CaptureChannel::systemAudio, TranscriptHints{{"Kim", " Kim "}, {}}));
    QStringList texts;
    for (const auto& s : t.segments) {
        texts << s.text;
        EXPECT_FALSE(s.confidence.has_value());
        EXPECT_FALSE(s.speakerLabel.has_value());
    }
    EXPECT_EQ(texts, (QStringList{"padded", "early", "late", "late too"}));
    EXPECT_EQ(t.channel, CaptureChannel::systemAudio);
    EXPECT_EQ(t.languageCode, QStringLiteral("en-US"));
    // "Kim" and " Kim " reach the recognizer as one entry, so the vocabulary is cleaned before it
    // is passed on. Partial results are switched off, as a file needs only final ones.
    EXPECT_EQ(fake->startedOptions.last().contextualStrings, QStringList{"Kim"});
    EXPECT_FALSE(fake->startedOptions.last().partialResults);
}

TEST_F(TranscriberTest, FileTranscriberOnRealSpeech)
{
    // Korean is asked for on purpose: with just an English model installed the request falls back
    // to it, and the transcript has to name the locale really used.
    AppleFileTranscriber transcriber(SpeechLocale{"ko-KR"});
    const Transcript t = ovik::test::awaitTask(
        transcriber.transcribe(sentenceFile(), CaptureChannel::microphone, TranscriptHints{{}, {"ko"}}));
    EXPECT_EQ(t.languageCode, QStringLiteral("en-US"));  // the only installed model
    QStringList texts;
    for (const auto& s : t.segments) {
        texts << s.text;
        EXPECT_LE(s.start, s.end);
    }
    EXPECT_GE(wordRecall(kSentence, texts.join(' ')), 0.6) << texts.join(' ').toStdString();

    const QString silence = tmp("silence.wav");
    ASSERT_TRUE(ovik::test::makeSilenceWav(silence, 2.0));
    // The blocking form is called directly here. Silence is a normal outcome with no segments,
    // whereas the missing file below raises an error.
    EXPECT_TRUE(transcriber.transcribeBlocking(silence, CaptureChannel::microphone, {}).segments.isEmpty());
    EXPECT_THROW(ovik::test::awaitTask(transcriber.transcribe(tmp("missing.m4a"), CaptureChannel::microphone, {})),
                 SpeechError);
}

TEST_F(TranscriberTest, LiveTranscriberStreamsVolatileThenFinalSegments)
{
    AppleLiveTranscriber transcriber({"Kim"});
    auto stream = transcriber.transcribe(buffersOf(sentenceFile()), CaptureChannel::microphone, SpeechLocale{"en-US"});
    // Read as the recording coordinator does: awaiting on the event loop.
    const QList<LiveSegment> segments = ovik::test::awaitTask([](std::shared_ptr<LiveSegmentStream> s) -> QCoro::Task<QList<LiveSegment>> {
        QList<LiveSegment> out;
        while (auto next = co_await s->next())
            out.append(*next);
        co_return out;
    }(stream));
    ASSERT_GE(segments.size(), 2);
    const LiveSegment final = segments.last();
    EXPECT_FALSE(final.isVolatile);
    EXPECT_TRUE(segments.first().isVolatile);
    for (const LiveSegment& s : segments) {
        EXPECT_EQ(s.channel, CaptureChannel::microphone);
        // A shared id lets a reader replace the provisional text with the final one instead of
        // showing both.
        if (s.isVolatile) {
            EXPECT_EQ(s.id, final.id);  // one utterance, one id
        }
    }
    // The speech begins after one second of silence; 0.7 leaves some room for the recognizer's
    // estimate while ruling out times counted from the first word.
    EXPECT_GE(final.start, 0.7);
    EXPECT_GE(wordRecall(kSentence, final.text), 0.5) << final.text.toStdString();
}

TEST_F(TranscriberTest, LiveTranscriberFailsForAMissingModel)
{
    AppleLiveTranscriber transcriber;
    // The queue is neither fed nor finished, so the failure has to come from the locale alone.
    // drain() returns only because the error ends the stream.
    auto buffers = std::make_shared<CapturedBufferQueue>();
    // File transcription falls back from ko-KR to another locale, but live transcription has no
    // such fallback and reports the locale as asked for.
    auto stream = transcriber.transcribe(buffers, CaptureChannel::systemAudio, SpeechLocale{"ko-KR"});
    EXPECT_TRUE(drain(stream).isEmpty());
    try {
        std::rethrow_exception(stream->error());
    } catch (const TranscribeError& e) {
        EXPECT_EQ(e.errorDescription(), QStringLiteral("On-device transcription on this device doesn't support ko-KR"));
    }
    // A supported language in another region is not enough live.
    auto other = transcriber.transcribe(buffers, CaptureChannel::systemAudio, SpeechLocale{"en-GB"});
    drain(other);
    EXPECT_TRUE(other->error() != nullptr);
}

// A recognition thread never outlives its transcriber: while the capture
// still feeds (the buffer queue stays open), the transcriber's end stops the
// thread, waits for it, and ends the stream.
TEST_F(TranscriberTest, RecognitionThreadsEndWithTheirTranscriber)
{
    // Both live transcribers sit behind the same interface and must keep the same promise.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "current" : "legacy");
        auto fake = std::make_shared<FakeSpeechService>();
        auto buffers = std::make_shared<CapturedBufferQueue>();
        // Declared outside the inner block, so it can still be examined after the transcriber has
        // been destroyed there.
        std::shared_ptr<LiveSegmentStream> stream;
        {
            std::unique_ptr<LiveTranscriber> transcriber;
            if (kind == 0)
                transcriber = std::make_unique<AppleLiveTranscriber>(QStringList{}, fake);
            else
                transcriber = std::make_unique<LegacyLiveTranscriber>(QStringList{}, fake);
            stream = transcriber->transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"});
            // Waits until recognition is really running. Without this the transcriber could be
            // gone before its thread had started, and the test would show nothing about stopping
            // one.
            ASSERT_TRUE(ovik::test::waitUntil([&] { return fake->startedCount() == 1; }, 30000));
            EXPECT_FALSE(stream->isFinished());
        }
        // A count of 1 means that only the test's own pointer is left, so both the transcriber and
        // its thread have let go of the service. Being stopped this way is no error for the
        // stream.
        EXPECT_EQ(fake.use_count(), 1) << "a recognition thread still holds the service";
        EXPECT_TRUE(stream->isFinished());
        EXPECT_EQ(stream->error(), nullptr);
    }
}

TEST_F(TranscriberTest, LiveTranscriberEndsQuietlyWithoutAudio)
{
    auto fake = std::make_shared<FakeSpeechService>();
    AppleLiveTranscriber transcriber({}, fake);
    auto buffers = std::make_shared<CapturedBufferQueue>();
    // Finished before the transcriber sees it. Recognition is still started once, then ends with
    // no segments and no error.
    buffers->finish();
    auto stream = transcriber.transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"});
    EXPECT_TRUE(drain(stream).isEmpty());
    EXPECT_EQ(stream->error(), nullptr);
    EXPECT_EQ(fake->startedLocales.size(), 1);
}

TEST_F(TranscriberTest, LiveTranscriberIdsEmptyResultsAndConversionFailure)
{
    auto fake = std::make_shared<FakeSpeechService>();
    // Declared before the transcriber and so destroyed after it: the callback below writes to it
    // for as long as recognition runs. It is read only once drain() has seen the stream end.
    int appended = 0;
    fake->onAppend = [&](FakeSpeechService::Task& task, std::span<const int16_t>) {
        ++appended;
        auto say = [&](const SpeechResult& r) { task.handler(&r, nullptr); };
        // Only the first buffer speaks. The five results it triggers make four segments, because
        // the empty final one produces none. It does not close the utterance either, so "hel", "
        // hello " and "hello all" share an id, and "next", coming after a final with text, gets a
        // new one.
        if (appended == 1) {
            say(speechResult({"hel"}, {0.1}, false));
            say(speechResult({" hello "}, {0.1}, false));
            say(SpeechResult{{}, true});  // empty final: no segment, same id
            say(speechResult({"hello", "all"}, {0.1, 0.5}, true));
            say(speechResult({"next"}, {2.0}, false));
        }
    };
    AppleLiveTranscriber transcriber({}, fake);
    auto buffers = std::make_shared<CapturedBufferQueue>();
    const std::vector<float> tone(1600, 0.1f);
    buffers->push(CapturedBuffer{CaptureChannel::microphone, PcmBuffer::fromFloats(16000, 1, tone), 0});
    // A buffer no converter can take: the stream fails at once.
    buffers->push(CapturedBuffer{CaptureChannel::microphone, std::make_shared<PcmBuffer>(AudioFormat::float32(0, 0), 16), 0.1});
    // A good buffer behind the bad one. It must not be fed any more, which is why the append count
    // stays at 1.
    buffers->push(CapturedBuffer{CaptureChannel::microphone, PcmBuffer::fromFloats(16000, 1, tone), 0.2});
    auto stream = transcriber.transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"});
    // Segments delivered before the failure are still handed out; the error is kept beside them
    // and does not replace them.
    const QList<LiveSegment> segs = drain(stream);
    ASSERT_EQ(segs.size(), 4);
    EXPECT_EQ(segs[0].id, segs[2].id);
    EXPECT_EQ(segs[1].text, QStringLiteral(" hello "));  // not trimmed
    EXPECT_FALSE(segs[2].isVolatile);
    EXPECT_NE(segs[3].id, segs[2].id);
    EXPECT_EQ(appended, 1);
    try {
        // The empty handler is the passing case: the converter's own error has to come through
        // with its type, not wrapped in another.
        std::rethrow_exception(stream->error());
    } catch (const BufferConverter::ConversionError&) {
    } catch (...) {
        ADD_FAILURE() << "expected the converter's error";
    }
}

TEST_F(TranscriberTest, TerminatingTheStreamStopsFeeding)
{
    auto fake = std::make_shared<FakeSpeechService>();
    AppleLiveTranscriber transcriber({}, fake);
    auto buffers = std::make_shared<CapturedBufferQueue>();
    auto stream = transcriber.transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"});
    const std::vector<float> tone(1600, 0.1f);
    buffers->push(CapturedBuffer{CaptureChannel::microphone, PcmBuffer::fromFloats(16000, 1, tone), 0});
    // Recognition must have started before terminate(), so that a running feed is stopped and not
    // one that never began.
    ASSERT_TRUE(ovik::test::waitUntil([&] { return fake->startedCount() == 1; }));
    stream->terminate();
    // The queue stays open and still accepts buffers, so the end of the stream can come only from
    // terminate().
    buffers->push(CapturedBuffer{CaptureChannel::microphone, PcmBuffer::fromFloats(16000, 1, tone), 0.1});
    EXPECT_TRUE(ovik::test::waitUntil([&] { return stream->isFinished(); }));
    // tryNext() does not wait, so it can be asked safely after the end; it finds nothing.
    EXPECT_FALSE(stream->tryNext().has_value());
}

} // namespace

// A queue with a capacity keeps the newest items: the oldest waiting one
// goes for each item beyond it.
TEST(AsyncQueueTest, ACapacityKeepsTheNewestItems)
{
    AsyncQueue<int> bounded(3);
    // Pushing 4 drops 1 and pushing 5 drops 2, which leaves 3, 4 and 5 and a count of two dropped.
    for (int i = 1; i <= 5; ++i)
        bounded.push(i);
    // Items already waiting can still be read after finish(). Without it take() would wait for a
    // sixth item and the loop would not end.
    bounded.finish();
    QList<int> read;
    while (auto item = bounded.take())
        read << *item;
    EXPECT_EQ(read, (QList<int>{3, 4, 5}));
    EXPECT_EQ(bounded.dropped(), 2);

    // Without a capacity nothing is dropped, however far the reader falls behind.
    AsyncQueue<int> unbounded;
    for (int i = 0; i < 1000; ++i)
        unbounded.push(i);
    EXPECT_EQ(unbounded.dropped(), 0);
}
