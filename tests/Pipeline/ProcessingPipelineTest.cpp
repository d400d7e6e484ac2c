/*
 * Runs ProcessingPipeline from captured audio files to speaker turns and optional notes, mostly
 * with fakes in place of the transcriber and summarizer. A test sets the fakes' answers first,
 * then run() builds a pipeline around them and waits for the asynchronous pass, so a failure in
 * the pass surfaces as an exception in the test. The fakes also record what they were asked, which
 * shows whether a channel was transcribed and which note style was chosen. The turn-joining rules
 * are checked directly through the static turns(), and the last test sends synthesized speech
 * through AppleFileTranscriber.
 */
#include "Pipeline/ProcessingPipeline.h"

#include "Intelligence/Summarizer.h"
#include "Transcribe/Transcriber.h"

#include "TempHome.h"
#include "AwaitTask.h"

#include <QDir>
#include <QFile>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ovik;

namespace {

using Seg = Transcript::Segment;

// A segment without a label still belongs to a speaker: on the system audio channel its turn gets
// the key systemAudio:S1.
Seg seg(const QString& text, double start, double end, std::optional<QString> label = std::nullopt)
{
    return Seg{text, start, end, std::nullopt, label};
}

// Answers per channel with a transcript or an error, after an optional delay.
class FakeTranscriber : public FinalTranscriber {
public:
    // When transcript is set it is returned and error is ignored. A channel with no entry in
    // answers gets a default Answer, so it fails at once with an empty message.
    struct Answer {
        std::optional<Transcript> transcript;
        QString error;
        int delayMs = 0;
    };
    QHash<CaptureChannel, Answer> answers;
    // Filled from a const method, hence mutable. It keeps growing over several runs in one test,
    // in the order the calls begin, not the order they finish.
    mutable QList<CaptureChannel> calls;

    QCoro::Task<Transcript> transcribe(QString, CaptureChannel channel, TranscriptHints) const override
    {
        calls.append(channel);
        // Copied before the wait, so the outcome is settled when the call starts and the map is
        // not read again after resuming.
        const Answer answer = answers.value(channel);
        if (answer.delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(answer.delayMs);
            // Suspends only this coroutine while the event loop keeps running, so other channels
            // can go on and different delays decide which one finishes first.
            co_await timer;
        }
        // The exception is held by the task and thrown again where the task is awaited.
        if (!answer.transcript)
            throw std::runtime_error(answer.error.toStdString());
        co_return *answer.transcript;
    }
};

// Stores the style and rough notes it was given before it succeeds or fails, so they can be
// checked after the pass. Both stay unset until the first call.
class FakeSummarizer : public Summarizer {
public:
    bool fail = false;
    mutable std::optional<NoteStyle> style;
    mutable std::optional<QString> roughNotes;

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript, std::optional<QString> notes, NoteStyle s) const override
    {
        style = s;
        roughNotes = notes;
        if (fail)
            throw std::runtime_error("summary service down");
        MeetingNotes result;
        result.title = QStringLiteral("Weekly");
        co_return result;
    }
};

class ProcessingPipelineTest : public ovik::test::TempHomeTest {
protected:
    // Creates a file of exactly the given size. Its content is no real audio, which is enough
    // because FakeTranscriber ignores the path and the pipeline's own check is on size. The QFile
    // destructor closes and flushes it before the path is used.
    QString file(const QString& name, qint64 bytes)
    {
        const QString path = QDir(home().tempDir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }

    // Each call uses a new pipeline with the fixture's current fakes, so a test must set
    // summarizer beforehand. An exception from the pass comes through to the caller, and then no
    // Output exists; kept is the way to get at the transcript in that case.
    ProcessingPipeline::Output run(const QHash<CaptureChannel, QString>& files,
                                   std::optional<QString> notes = std::nullopt,
                                   std::shared_ptr<std::optional<AttributedTranscript>> kept = nullptr)
    {
        ProcessingPipeline pipeline(transcriber, summarizer);
        return ovik::test::awaitTask(pipeline.process(files, QStringLiteral("Ann"), {}, notes, kept));
    }

    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>();
    // Null unless a test sets it, and then the pass makes no notes.
    std::shared_ptr<FakeSummarizer> summarizer;
};

const auto mic = CaptureChannel::microphone;
const auto sys = CaptureChannel::systemAudio;

// A pass runs on its own copy of the pipeline: when the pipeline object it
// was started from is gone (and another one sits in its place), the pass
// still ends with the transcriber and summarizer it began with.
TEST_F(ProcessingPipelineTest, APassOutlivesThePipelineItWasStartedFrom)
{
    // The 200 ms delay keeps the pass waiting in transcription while the pipeline below is
    // destroyed and replaced.
    transcriber->answers[mic] = {Transcript{mic, {seg("hello there", 0, 1)}, std::nullopt}, {}, 200};
    summarizer = std::make_shared<FakeSummarizer>();
    std::optional<ProcessingPipeline> pipeline;
    pipeline.emplace(transcriber, summarizer);
    QCoro::Task<ProcessingPipeline::Output> pass =
        pipeline->process({{mic, file("m.m4a", 5000)}}, QStringLiteral("Ann"), {}, std::nullopt);
    pipeline.reset();
    // The optional reuses the same storage, so a pass still reading through the old object would
    // find this transcriber, which has no answers, and no summarizer. It would then fail or come
    // back without notes.
    pipeline.emplace(std::make_shared<FakeTranscriber>(), nullptr);
    const auto out = ovik::test::awaitTask(std::move(pass));
    ASSERT_EQ(out.transcript.turns.size(), 1);
    ASSERT_TRUE(out.notes.has_value()) << "the pass lost its summarizer";
    EXPECT_EQ(out.notes->title, QStringLiteral("Weekly"));
}

TEST_F(ProcessingPipelineTest, NoFilesMeansNoAudio)
{
    const auto out = run({});
    EXPECT_TRUE(out.transcript.turns.isEmpty());
    EXPECT_EQ(out.emptyReason, ProcessingPipeline::EmptyReason::noAudioCaptured);
}

TEST_F(ProcessingPipelineTest, FilesOfAtMost4096BytesHoldNoAudio)
{
    transcriber->answers[sys] = {Transcript{sys, {seg("hello", 0, 1)}, std::nullopt}, {}, 0};
    // One file sits exactly on the limit and the other does not exist. Both are left out before
    // transcription, so the transcriber is never called.
    const auto empty = run({{sys, file("a.m4a", 4096)}, {mic, QStringLiteral("/nonexistent/mic.m4a")}});
    EXPECT_TRUE(transcriber->calls.isEmpty());
    EXPECT_EQ(empty.emptyReason, ProcessingPipeline::EmptyReason::noAudioCaptured);

    // One byte over the limit is enough. The call list then holds just this channel because the
    // run above added nothing.
    const auto full = run({{sys, file("b.m4a", 4097)}});
    EXPECT_EQ(transcriber->calls, QList<CaptureChannel>{sys});
    ASSERT_EQ(full.transcript.turns.size(), 1);
    EXPECT_FALSE(full.emptyReason.has_value());
}

TEST_F(ProcessingPipelineTest, TranscribedButSilentMeansNoSpeech)
{
    // The text is blank once trimmed, so the segment makes no turn. Since the channel was
    // transcribed without error, the reason is noSpeechFound and not noAudioCaptured.
    transcriber->answers[mic] = {Transcript{mic, {seg("  \n", 0, 1)}, std::nullopt}, {}, 0};
    const auto out = run({{mic, file("m.m4a", 5000)}});
    EXPECT_EQ(out.emptyReason, ProcessingPipeline::EmptyReason::noSpeechFound);
    EXPECT_EQ(out.transcript.speakerNames.value("owner"), QStringLiteral("Ann"));
}

TEST_F(ProcessingPipelineTest, OneFailedChannelIsDroppedWhenAnotherHasTurns)
{
    // The label "B" has no effect on the microphone channel: its turns belong to the owner
    // whatever the transcriber says.
    transcriber->answers[mic] = {Transcript{mic, {seg("hi there", 1, 2, "B")}, std::nullopt}, {}, 0};
    transcriber->answers[sys] = {std::nullopt, QStringLiteral("network down"), 0};
    const auto out = run({{mic, file("m.m4a", 5000)}, {sys, file("s.m4a", 5000)}});
    ASSERT_EQ(out.transcript.turns.size(), 1);
    EXPECT_EQ(out.transcript.turns[0].speakerKey, QStringLiteral("owner"));
    EXPECT_FALSE(out.emptyReason.has_value());
}

TEST_F(ProcessingPipelineTest, NoTurnsAndAFailureFailsWithTheFirstFinishedMessage)
{
    // The microphone succeeds but gives no turns, so it cannot make up for the failures. Of the
    // two failing channels, mixed ends after 5 ms and system audio after 80 ms, and the reported
    // message follows finishing time, not the order of the files.
    transcriber->answers[mic] = {Transcript{mic, {seg(" ", 0, 1)}, std::nullopt}, {}, 0};
    transcriber->answers[sys] = {std::nullopt, QStringLiteral("slow failure"), 80};
    transcriber->answers[CaptureChannel::mixed] = {std::nullopt, QStringLiteral("quick failure"), 5};
    try {
        run({{mic, file("m.m4a", 5000)}, {sys, file("s.m4a", 5000)}, {CaptureChannel::mixed, file("x.m4a", 5000)}});
        FAIL() << "expected PipelineError";
    } catch (const PipelineError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Transcription failed on every channel: quick failure"));
    }
}

TEST_F(ProcessingPipelineTest, TurnsJoinOneSpeakerAcrossShortGaps)
{
    struct Case { QList<Seg> segments; QStringList texts; };
    // Segments of one speaker join when the gap is under 2: from 1 to 2.9 is 1.9 and joins, from 1
    // to 3.0 is 2.0 and splits. An overlap counts as a negative gap and joins. A change of label
    // splits even at a gap of 0.1, and the later "A" does not go back to the first one. Texts are
    // trimmed and joined with one space, and blank segments vanish.
    const QList<Case> cases = {
        {{seg("first", 0, 1), seg("second", 2.9, 3.5)}, {"first second"}},
        {{seg("first", 0, 1), seg("second", 3.0, 3.5)}, {"first", "second"}},
        {{seg("a", 0, 1, "A"), seg("b", 1.1, 2, "B"), seg("c", 2.1, 3, "A")}, {"a", "b", "c"}},
        {{seg("long", 0, 5), seg("overlap", 4, 6)}, {"long overlap"}},
        {{seg(" padded \n", 0, 1), seg("", 1, 2), seg("next", 1.5, 2)}, {"padded next"}},
    };
    for (const Case& c : cases) {
        const QList<SpeakerTurn> turns = ProcessingPipeline::turns(Transcript{sys, c.segments, std::nullopt}, sys);
        QStringList texts;
        for (const SpeakerTurn& t : turns)
            texts << t.text;
        EXPECT_EQ(texts, c.texts);
    }
    // The gap is 3.5 - 2 = 1.5, so the two become one turn that runs from the first start to the
    // last end, 1 to 4.5.
    const QList<SpeakerTurn> joined =
        ProcessingPipeline::turns(Transcript{sys, {seg("x", 1, 2), seg("y", 3.5, 4.5)}, std::nullopt}, sys);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].speakerKey, QStringLiteral("systemAudio:S1"));
    EXPECT_DOUBLE_EQ(joined[0].start, 1);
    EXPECT_DOUBLE_EQ(joined[0].end, 4.5);
}

TEST_F(ProcessingPipelineTest, SummarizerStyleFollowsTheRoughNotes)
{
    summarizer = std::make_shared<FakeSummarizer>();
    transcriber->answers[mic] = {Transcript{mic, {seg("hello", 0, 1)}, std::nullopt}, {}, 0};
    const QString m = file("m.m4a", 5000);

    auto out = run({{mic, m}});
    ASSERT_TRUE(out.notes.has_value());
    EXPECT_EQ(out.notes->title, QStringLiteral("Weekly"));
    EXPECT_EQ(summarizer->style, NoteStyle::meetingSummary);

    // Notes of only spaces still count as given: the style depends on whether the optional holds a
    // value, and the text reaches the summarizer untrimmed.
    run({{mic, m}}, QStringLiteral("   "));
    EXPECT_EQ(summarizer->style, NoteStyle::enhancedNotes);
    EXPECT_EQ(summarizer->roughNotes, QStringLiteral("   "));
}

TEST_F(ProcessingPipelineTest, SummaryFailureFailsTheRunButKeepsTheTranscript)
{
    summarizer = std::make_shared<FakeSummarizer>();
    summarizer->fail = true;
    transcriber->answers[mic] = {Transcript{mic, {seg("hello", 0, 1)}, std::nullopt}, {}, 0};
    // Shared with the pass, which must fill it before it calls the summarizer; otherwise the
    // exception would take the transcript with it.
    auto kept = std::make_shared<std::optional<AttributedTranscript>>();
    EXPECT_THROW(run({{mic, file("m.m4a", 5000)}}, std::nullopt, kept), std::runtime_error);
    ASSERT_TRUE(kept->has_value());
    ASSERT_EQ((*kept)->turns.size(), 1);
    EXPECT_EQ((*kept)->turns[0].text, QStringLiteral("hello"));
}

} // namespace

#include "Transcribe/AppleFileTranscriber.h"

#include "Speech.h"

#include <QProcess>

namespace {

// One voice per channel, the far side answering after the owner has spoken.
TEST_F(ProcessingPipelineTest, TwoChannelRecordingOnDeviceGivesOwnerAndOtherInOrder)
{
    const QString dir = home().tempDir();
    auto path = [&](const char* name) { return QDir(dir).filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(ovik::test::makeSpeechWav("thank you for coming to the meeting today", path("a.wav")));
    ASSERT_TRUE(ovik::test::makeSpeechWav("please send me the report tomorrow morning", path("b.wav")));
    ASSERT_TRUE(ovik::test::makeSilenceWav(path("s1.wav"), 1.0));
    ASSERT_TRUE(ovik::test::makeSilenceWav(path("s6.wav"), 6.0));
    // Given several inputs, sox joins them end to end into the last path. A missing program, a
    // timeout after 60 seconds or a nonzero exit code all give false.
    auto sox = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("sox"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // The owner speaks after 1 second of silence and the other side after 6, so the turns stay in
    // order as long as the first sentence takes less than 5 seconds.
    ASSERT_TRUE(sox({path("s1.wav"), path("a.wav"), path("s6.wav"), path("mic.wav")}));
    ASSERT_TRUE(sox({path("s6.wav"), path("b.wav"), path("s1.wav"), path("sys.wav")}));

    ProcessingPipeline pipeline(std::make_shared<AppleFileTranscriber>(SpeechLocale{"en-US"}), nullptr);
    const auto out = ovik::test::awaitTask(pipeline.process(
        {{mic, path("mic.wav")}, {sys, path("sys.wav")}}, QStringLiteral("Ann"), TranscriptHints{{}, {"en"}}, std::nullopt));
    // Recognition may split a sentence at a pause, so only the first and last turns are checked,
    // each by one word it must contain.
    ASSERT_GE(out.transcript.turns.size(), 2);
    EXPECT_EQ(out.transcript.turns.first().speakerKey, QStringLiteral("owner"));
    EXPECT_EQ(out.transcript.turns.last().speakerKey, QStringLiteral("systemAudio:S1"));
    EXPECT_LT(out.transcript.turns.first().end, out.transcript.turns.last().start);
    EXPECT_TRUE(out.transcript.turns.first().text.contains(QStringLiteral("meeting")))
        << out.transcript.turns.first().text.toStdString();
    EXPECT_TRUE(out.transcript.turns.last().text.contains(QStringLiteral("report")))
        << out.transcript.turns.last().text.toStdString();
    EXPECT_EQ(out.transcript.speakerNames,
              (QHash<QString, QString>{{"owner", "Ann"}, {"systemAudio:S1", "Other"}}));
    EXPECT_FALSE(out.notes.has_value());
}

} // namespace
