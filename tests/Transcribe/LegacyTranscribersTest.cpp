/*
 * Checks the live and the file transcriber, mostly against a scripted recognizer and twice against
 * real synthesized speech. Live tests fill a buffer queue, hand it to the transcriber and drain
 * the resulting stream, and read the stream's error only once it has ended. File tests make a
 * short audio file, run it through the transcriber and look at the pieces fed, the merged
 * transcript and the temporary folders left behind. The hooks on the fake must be set before the
 * transcriber starts, since they supply the answers it waits for.
 */
#include "Transcribe/AudioFiles.h"
#include "Platform/SpeechAudio.h"

#include <QElapsedTimer>
#include "Transcribe/LegacyTranscribers.h"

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
using Word = LegacyFileTranscriber::Word;

namespace {

class LegacyTest : public ovik::test::TempHomeTest {
protected:
    QString tmp(const QString& name) { return QDir(home().tempDir()).filePath(name); }
    // Looks for the folders that hold the cut pieces, so a test can see them during a pass and
    // check that they are gone after it.
    QStringList pieceFolders() { return QDir(QDir::tempPath()).entryList({QStringLiteral("ovik-legacy-*")}, QDir::Dirs); }

    // One second of quiet constant signal: 16000 mono samples at 16 kHz. A test can therefore
    // count seconds by counting buffers.
    static CapturedBuffer second(double elapsed)
    {
        const std::vector<float> samples(16000, 0.01f);
        return CapturedBuffer{CaptureChannel::systemAudio, PcmBuffer::fromFloats(16000, 1, samples), elapsed};
    }

    static QList<LiveSegment> drain(const std::shared_ptr<LiveSegmentStream>& stream)
    {
        QList<LiveSegment> out;
        // take() yields an empty value at the end of the stream, which ends the loop; a stream
        // that never ended would hang the test here.
        while (auto s = stream->take())
            out.append(*s);
        return out;
    }

    QString toneFile(double seconds, int rate)
    {
        const QString path = tmp(QStringLiteral("tone.wav"));
        QProcess sox;
        // "-n" gives sox no input file, so synth alone makes the audio: a quiet 300 Hz sine,
        // 16-bit mono. The path is fixed, so a second call in the same test replaces the first
        // file.
        sox.start("sox", {"-n", "-r", QString::number(rate), "-c", "1", "-b", "16", path, "synth",
                          QString::number(seconds), "sine", "300", "vol", "0.1"});
        EXPECT_TRUE(sox.waitForFinished(60000));
        return path;
    }

    // gtest builds a new fixture for each test, so hooks, locales and recorded starts don't carry
    // over from one test to the next.
    std::shared_ptr<FakeSpeechService> fake = std::make_shared<FakeSpeechService>();
};

// ---- live ----

TEST_F(LegacyTest, WindowsRotateBefore50SecondsAndShiftTimes)
{
    // Every window says one word 3 s into its audio, and ends on endAudio.
    fake->onAppend = [](FakeSpeechService::Task& t, std::span<const int16_t>) {
        // The count is per task and grows by one second a buffer, so this holds once in each
        // window and gives exactly one partial result there.
        if (t.samples == 16000) {
            const SpeechResult r = speechResult({"word"}, {3.0}, false, 0.5);
            t.handler(&r, nullptr);
        }
    };
    fake->onEnd = [](FakeSpeechService::Task& t) {
        const SpeechResult r = speechResult({"word", "end"}, {1.0, 2.5}, true, 0.4);
        t.handler(&r, nullptr);
    };
    // "end" starts at 2.5 and lasts 0.5, so the final segment must run from 1.0 to 3.0 after the
    // window's base. The two durations differ so that the end has to come from the last word.
    fake->onEnd = [](FakeSpeechService::Task& t) {
        SpeechResult r = speechResult({"word", "end"}, {1.0, 2.5}, true);
        r.words[0].duration = 0.4;
        r.words[1].duration = 0.5;
        t.handler(&r, nullptr);
    };
    auto buffers = std::make_shared<CapturedBufferQueue>();
    for (int i = 0; i < 100; ++i)
        buffers->push(second(i));
    buffers->finish();
    LegacyLiveTranscriber transcriber({"Kim", "Kim"}, fake);
    auto stream = transcriber.transcribe(buffers, CaptureChannel::systemAudio, SpeechLocale{"en-US"});
    const QList<LiveSegment> segs = drain(stream);
    EXPECT_EQ(stream->error(), nullptr);
    // The 100 seconds split as 49 + 49 + 2, which makes three recognitions.
    ASSERT_EQ(fake->startedOptions.size(), 3);
    EXPECT_EQ(fake->startedOptions[0].contextualStrings, (QStringList{"Kim", "Kim"}));  // unchanged
    // Per window: a volatile word at base + 3, then the final 1.0 .. 3.0 after base.
    ASSERT_EQ(segs.size(), 6);
    // Each window starts where the audio fed to the earlier ones ends: 0, 49, then 49 + 49 = 98.
    const QList<double> bases = {0, 49, 98};
    for (int w = 0; w < 3; ++w) {
        const LiveSegment& partial = segs[2 * w];
        const LiveSegment& final = segs[2 * w + 1];
        EXPECT_TRUE(partial.isVolatile);
        EXPECT_DOUBLE_EQ(partial.start, bases[w] + 3.0);
        EXPECT_FALSE(final.isVolatile);
        // A final result keeps the id of the partial it replaces, so a listener can swap the text
        // in place. A new window needs a new id, or its text would overwrite the previous
        // window's.
        EXPECT_EQ(final.id, partial.id);
        EXPECT_DOUBLE_EQ(final.start, bases[w] + 1.0);
        EXPECT_DOUBLE_EQ(final.end, bases[w] + 3.0);
        EXPECT_EQ(final.channel, CaptureChannel::systemAudio);
    }
    EXPECT_NE(segs[1].id, segs[3].id);
}

TEST_F(LegacyTest, AnErrorEndsTheWindowAndTheNextBufferOpensANewOne)
{
    fake->onAppend = [](FakeSpeechService::Task& t, std::span<const int16_t>) {
        // Fails only the first recognition, after its 20th buffer. Five of the 25 buffers remain,
        // and they must go to a second recognition.
        if (t.index == 0 && t.samples == 20 * 16000) {
            const SpeechError e(SpeechError::engineFailure, "boom");
            t.handler(nullptr, &e);
        }
        if (t.samples == 16000) {
            // A result of blanks alone must give no segment; if it did, there would be four
            // segments below instead of two.
            const SpeechResult blank = speechResult({" \n"}, {0.0}, false);
            t.handler(&blank, nullptr);
            SpeechResult bare;
            bare.words = {};
            // The blanks around the word are trimmed, so the segment reads "hi". Its 0.5 start
            // becomes 20 + 0.5 = 20.5 in the second window.
            const SpeechResult padded{{SpeechWord{" hi ", 0.5, 0.2, 1}}, false};
            t.handler(&padded, nullptr);
        }
    };
    fake->onEnd = [](FakeSpeechService::Task& t) {
        // Silence at the end of a window is reported as an error, and it adds no segment.
        const SpeechError e(SpeechError::noSpeechDetected, "nothing");
        t.handler(nullptr, &e);
    };
    auto buffers = std::make_shared<CapturedBufferQueue>();
    for (int i = 0; i < 25; ++i)
        buffers->push(second(i));
    buffers->finish();
    const QList<LiveSegment> segs = drain(LegacyLiveTranscriber({}, fake).transcribe(buffers, CaptureChannel::systemAudio, SpeechLocale{"en-US"}));
    ASSERT_EQ(fake->startedOptions.size(), 2);
    EXPECT_TRUE(fake->startedOptions[0].contextualStrings.isEmpty());
    ASSERT_EQ(segs.size(), 2);
    EXPECT_EQ(segs[0].text, QStringLiteral("hi"));
    EXPECT_DOUBLE_EQ(segs[1].start, 20.5);  // the second window starts where the audio fed so far ends
    EXPECT_NE(segs[0].id, segs[1].id);
}

TEST_F(LegacyTest, ASilentRecognizerIsGivenUpAfterFourSeconds)
{
    // The queue is finished while empty and the fake has no hooks, so nothing will ever answer;
    // the transcriber's own time limit has to end the stream.
    auto buffers = std::make_shared<CapturedBufferQueue>();
    buffers->finish();
    QElapsedTimer timer;
    timer.start();
    LegacyLiveTranscriber transcriber({}, fake);
    auto stream = transcriber.transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"});
    EXPECT_TRUE(drain(stream).isEmpty());
    // A lower bound only, with 100 ms of slack for timer rounding. Giving up too early would lose
    // late final results, while a slow machine may take longer than four seconds.
    EXPECT_GE(timer.elapsed(), 3900);
    EXPECT_EQ(stream->error(), nullptr);
}

TEST_F(LegacyTest, LiveLocaleAndAuthorizationFailures)
{
    ovik::test::ScopedEnvironment environment("LANG", "fr_FR.UTF-8");
    fake->locales = {SpeechLocale{"en-US"}};
    LegacyLiveTranscriber transcriber({}, fake);
    // Neither the asked ko-KR nor the default fr_FR is among the fake's locales. The queue is
    // never finished, so the stream has to end through the error alone, without waiting for audio.
    auto stream = transcriber.transcribe(std::make_shared<CapturedBufferQueue>(), CaptureChannel::microphone,
                                         SpeechLocale{"ko-KR"});
    drain(stream);
    try {
        std::rethrow_exception(stream->error());
    } catch (const TranscribeError& e) {
        EXPECT_EQ(e.kind(), TranscribeError::localeNotSupported);
        // The error names the locale that was asked for, not the default that was tried in its
        // place.
        EXPECT_EQ(e.localeIdentifier(), QStringLiteral("ko-KR"));
    }
    // With a default locale that has a model, recognition goes on in it.
    environment.set("LANG", "en_US.UTF-8");
    fake->status = SpeechAuthorization::notDetermined;  // asking is refused
    stream = transcriber.transcribe(std::make_shared<CapturedBufferQueue>(), CaptureChannel::microphone,
                                    SpeechLocale{"ko-KR"});
    drain(stream);
    try {
        std::rethrow_exception(stream->error());
    } catch (const TranscribeError& e) {
        EXPECT_EQ(e.kind(), TranscribeError::speechNotAuthorized);
    }
}

TEST_F(LegacyTest, LiveOnRealSpeech)
{
    const QString speech = tmp("s.wav");
    ASSERT_TRUE(ovik::test::makeSpeechWav("thank you for coming to the meeting today", speech));
    auto buffers = std::make_shared<CapturedBufferQueue>();
    // A second of silence goes before the speech and another after it, so that the words don't
    // touch the edges of the audio.
    std::vector<float> all(16000, 0.0f);
    decodeAudioFileForSpeech(speech, 16000, [&](std::span<const int16_t> s) {
        for (int16_t v : s)
            all.push_back(v / 32768.0f);
        return true;
    });
    all.resize(all.size() + 16000, 0.0f);
    // Blocks of 1600 samples are 0.1 s each, in the manner of live capture; the last one is cut to
    // what is left, so the span never runs past the vector.
    for (size_t i = 0; i < all.size(); i += 1600)
        buffers->push(CapturedBuffer{CaptureChannel::microphone,
                                     PcmBuffer::fromFloats(16000, 1, std::span<const float>(all.data() + i, std::min<size_t>(1600, all.size() - i))), 0});
    buffers->finish();
    const QList<LiveSegment> segs = drain(LegacyLiveTranscriber().transcribe(buffers, CaptureChannel::microphone, SpeechLocale{"en-US"}));
    ASSERT_FALSE(segs.isEmpty());
    EXPECT_FALSE(segs.last().isVolatile);
    // The live search is the quick one; half the words is what it promises.
    const QStringList want = QStringLiteral("thank you for coming to the meeting today").split(' ');
    const QStringList got = segs.last().text.split(' ');
    int hits = 0;
    for (const QString& w : want)
        hits += got.contains(w) ? 1 : 0;
    EXPECT_GE(hits, 4) << segs.last().text.toStdString();
    // The phrase and its two seconds of silence fit in one window, so partial and final results
    // all share one id.
    for (const LiveSegment& s : segs)
        EXPECT_EQ(s.id, segs.last().id);
}

// ---- file ----

TEST_F(LegacyTest, WordsGroupByPausesAndLength)
{
    auto texts = [](const QList<Transcript::Segment>& segs) {
        QStringList out;
        // arg() prints a double with six significant digits, so tiny rounding errors in sums such
        // as 0.5 + 0.4 don't reach the compared text.
        for (const auto& s : segs)
            out << QStringLiteral("%1@%2-%3").arg(s.text).arg(s.start).arg(s.end);
        return out;
    };
    // The gap from a to b is 0.5 - 0.3 = 0.2 s and joins them; the gap from b's end at 0.9 to c at
    // 2.0 is 1.1 s and starts a new segment.
    EXPECT_EQ(texts(LegacyFileTranscriber::segments({{"a", 0.0, 0.3, 1}, {"b", 0.5, 0.4, 1}, {"c", 2.0, 0.4, 1}}, 0)),
              (QStringList{"a b@0-0.9", "c@2-2.4"}));
    EXPECT_EQ(texts(LegacyFileTranscriber::segments({{"a", 0.0, 0.5, 1}, {"b", 1.3, 0.2, 1}}, 100)),
              (QStringList{"a b@100-101.5"}));  // a gap of exactly 0.8 s does not break
    QList<Word> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(Word{"w", double(i), 1.0, 1});
    EXPECT_EQ(LegacyFileTranscriber::segments(twelve, 0).size(), 1);  // nor does a span of exactly 12 s
    QList<Word> steady;
    // Forty words of 0.5 s follow each other without a pause, 20 s in all, so only the length
    // limit can cut. The first 24 words fill exactly 12 s, and the other 16 start the second
    // segment at 12.0.
    for (int i = 0; i < 40; ++i)
        steady.append(Word{"w", i * 0.5, 0.5, 0.5f});
    const auto cut = LegacyFileTranscriber::segments(steady, 0);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_DOUBLE_EQ(cut[0].end - cut[0].start, 12.0);
    EXPECT_DOUBLE_EQ(cut[1].start, 12.0);
    // The blank before the first word is trimmed at the segment's edge. The confidence is the mean
    // of the words': (0.5 + 1.0) / 2 = 0.75.
    const auto joined = LegacyFileTranscriber::segments({{" lead", 0, 0.2, 0.5f}, {"x", 0.3, 0.2, 1.0f}}, 0);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].text, QStringLiteral("lead x"));
    EXPECT_DOUBLE_EQ(*joined[0].confidence, 0.75);
    const auto inner = LegacyFileTranscriber::segments({{"a", 0, 0.2, 1}, {" b", 0.3, 0.2, 1}}, 0);
    EXPECT_EQ(inner[0].text, QStringLiteral("a  b"));  // a word's own blank stays inside
}

TEST_F(LegacyTest, FileIsCutIntoPiecesWithTheirOffsets)
{
    QList<qint64> pieceSamples;
    QList<QFileDevice::Permissions> folderPermissions;
    // Runs once per piece, while the folder of pieces still exists, which makes it the place to
    // read the folder's permissions.
    fake->onEnd = [&](FakeSpeechService::Task& t) {
        pieceSamples.append(t.samples);
        // Qt reports the owner's rights twice, as Owner and as User bits. The mask drops the Owner
        // bits and keeps user, group and other, so the comparison below also fails if group or
        // others have any right.
        for (const QString& d : pieceFolders())
            folderPermissions.append(QFile::permissions(QDir(QDir::tempPath()).filePath(d)) & 0x0777);
        // The second piece reports no speech. That must count as an empty piece and not fail the
        // pass, and the third piece must still keep its own offset.
        if (pieceSamples.size() == 2) {
            const SpeechError none(SpeechError::noSpeechDetected, "No speech detected");
            t.handler(nullptr, &none);
            return;
        }
        const SpeechResult r = speechResult({"hello"}, {1.0}, true);
        t.handler(&r, nullptr);
    };
    const QString file = toneFile(120, 8000);
    const Transcript t = ovik::test::awaitTask(
        LegacyFileTranscriber(SpeechLocale{"en-US"}, fake).transcribe(file, CaptureChannel::microphone, {}));
    EXPECT_EQ(pieceSamples, (QList<qint64>{800000, 800000, 320000}));  // 50 s, 50 s, 20 s at 16 kHz
    ASSERT_FALSE(folderPermissions.isEmpty());
    for (auto p : folderPermissions)  // the pieces are private to the user
        EXPECT_EQ(int(p), int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
    // Pieces one and three each give "hello" at 1.0. The third starts after two pieces of 50 s, so
    // its word lands at 100 + 1.0 = 101.
    ASSERT_EQ(t.segments.size(), 2);
    EXPECT_DOUBLE_EQ(t.segments[0].start, 1.0);
    EXPECT_DOUBLE_EQ(t.segments[1].start, 101.0);
    EXPECT_FLOAT_EQ(float(*t.segments[1].confidence), 0.9f);
    EXPECT_EQ(t.languageCode, QStringLiteral("en-US"));
    EXPECT_TRUE(pieceFolders().isEmpty());
}

TEST_F(LegacyTest, PieceFailuresAndSilentRecognizers)
{
    const QString file = toneFile(3, 8000);
    fake->onEnd = [](FakeSpeechService::Task& t) {
        // Unlike a report of no speech, an engine failure must reach the caller, and the folder of
        // pieces must be removed on that path too.
        const SpeechError e(SpeechError::engineFailure, "engine broke");
        t.handler(nullptr, &e);
    };
    EXPECT_THROW(LegacyFileTranscriber(SpeechLocale{"en-US"}, fake).transcribeBlocking(file, CaptureChannel::microphone, {}),
                 SpeechError);
    EXPECT_TRUE(pieceFolders().isEmpty());

    // A recognizer that never answers no longer hangs the pass.
    fake->onEnd = nullptr;
    try {
        // The last constructor argument shortens the wait for an answer, so the test needn't sit
        // through the default one.
        LegacyFileTranscriber(SpeechLocale{"en-US"}, fake, 200).transcribeBlocking(file, CaptureChannel::microphone, {});
        FAIL();
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The speech recognizer did not answer in time"));
    }
    EXPECT_TRUE(pieceFolders().isEmpty());

    EXPECT_THROW(LegacyFileTranscriber(SpeechLocale{"en-US"}, fake).transcribeBlocking(tmp("missing.m4a"), CaptureChannel::microphone, {}),
                 OvikError);

    const QString empty = tmp("empty.caf");
    // A valid file with no samples gives an empty transcript and no error. The fake still has no
    // hook here, so the result can't depend on an answer from the recognizer.
    writeCafFile(empty, {}, 16000, 1);
    EXPECT_TRUE(LegacyFileTranscriber(SpeechLocale{"en-US"}, fake).transcribeBlocking(empty, CaptureChannel::microphone, {}).segments.isEmpty());
    EXPECT_TRUE(pieceFolders().isEmpty());
}

TEST_F(LegacyTest, FileLocaleChoice)
{
    // German is not among the fake's locales, so the machine's default can't supply a match and
    // only the asked locale and the hints count.
    ovik::test::ScopedEnvironment environment("LANG", "de_DE.UTF-8");
    fake->locales = {SpeechLocale{"en-US"}, SpeechLocale{"fr-FR"}};
    struct Case { QString asked; QStringList hints; QString chosen; };
    const QList<Case> cases = {
        {"en-GB", {}, "en-US"},
        {"ko-KR", {"fr"}, "fr-FR"},
        {"ko-KR", {"ja"}, "ko-KR"},  // nothing supported: the asked locale all the same
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegacyFileTranscriber(SpeechLocale{c.asked}, fake).resolveLocale(c.hints).identifier, c.chosen);

}

TEST_F(LegacyTest, FileOnRealSpeech)
{
    const QString speech = tmp("s.wav");
    ASSERT_TRUE(ovik::test::makeSpeechWav("please send me the report tomorrow morning", speech));
    // No service is passed, so this runs on the transcriber's default recognizer.
    const Transcript t = ovik::test::awaitTask(LegacyFileTranscriber(SpeechLocale{"en-US"}).transcribe(speech, CaptureChannel::microphone, {}));
    ASSERT_FALSE(t.segments.isEmpty());
    QStringList texts;
    for (const auto& s : t.segments) {
        texts << s.text;
        ASSERT_TRUE(s.confidence.has_value());
    }
    // The segments are joined first because a pause may split the phrase; joined by a space, the
    // two words match even across a segment border.
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("tomorrow morning"))) << texts.join(' ').toStdString();
}

} // namespace
