// The final pass: what it stores for each outcome, how it is started, the
// engine choice, and the library queries.
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RefusedKeys.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Memory/ObsidianExporter.h"
#include "Core/AccountDefaults.h"
#include "Intelligence/ComposioEmailSender.h"

#include "App/Recording/RosterNameMapper.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "App/Recording/TranscriptionPlan.h"
#include "RecordingTestSupport.h"

#include "Capture/AacFileEncoder.h"
#include "Capture/ChannelWriter.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/PlatformErrors.h"
#include "Core/SecretBackend.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ClaudeSummarizer.h"
#include "Intelligence/OpenAISummarizer.h"
#include "Intelligence/SummarizerError.h"
#include "Transcribe/OpenAITranscriptionError.h"
#include "Store/AudioAsset.h"
#include "Store/RecordingCopy.h"
#include "Store/SessionNote.h"
#include "Store/SessionWire.h"
#include "Store/StoredSegment.h"
#include "Transcribe/AppleFileTranscriber.h"
#include "Transcribe/LegacyTranscribers.h"
#include "Transcribe/OpenAIDiarizedTranscriber.h"

#include "FakeHttpServer.h"
#include "MemorySecretBackend.h"
#include "tests/Transcribe/FakeSpeechService.h"

#include <QFileInfo>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

using namespace ovik;
using namespace ovik::test;
using EmptyReason = ProcessingPipeline::EmptyReason;

namespace {

// A final transcriber that answers from a script per channel.
class ScriptedTranscriber : public FinalTranscriber {
public:
    QHash<CaptureChannel, QList<Transcript::Segment>> segments;
    bool fail = false;
    mutable QList<TranscriptHints> hints;

    QCoro::Task<Transcript> transcribe(QString, CaptureChannel channel, TranscriptHints h) const override
    {
        hints.append(h);
        if (fail)
            throw SpeechError(SpeechError::engineFailure, QStringLiteral("the model crashed"));
        co_return Transcript{channel, segments.value(channel), QStringLiteral("en")};
    }
};

class ScriptedSummarizer : public Summarizer {
public:
    std::optional<MeetingNotes> notes;
    mutable QList<std::optional<QString>> roughNotes;

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript, std::optional<QString> rough, NoteStyle) const override
    {
        roughNotes.append(rough);
        if (!notes)
            throw std::runtime_error("summary service unavailable");
        co_return *notes;
    }
};

MeetingNotes launchNotes()
{
    MeetingNotes notes;
    notes.title = "Launch plan";
    notes.summaryMarkdown = "We launch in May.";
    notes.decisions = {"Ship D2C first"};
    MeetingNotes::ActionItem item;
    item.text = "Draft the plan";
    item.assigneeName = "Ana";
    notes.actionItems = {item, MeetingNotes::ActionItem{std::nullopt, "Book a room", std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt}};
    notes.enhancedNotesMarkdown = "- enhanced";
    return notes;
}

struct Outlet {
    QStringList notified;
    QStringList failures;
    QStringList silent;  // passes that found no speech
    QStringList emails;
    QStringList exports;
    QList<qint64> awardsAtNotice;  // meetings summarized when each notice went out
};

class FinalPassTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        progress = std::make_unique<CompanionProgress>(nullptr);
        CompanionProgress::setSharedForTesting(progress.get());
        auto& o = FinalPassRunner::outlets();
        o.notifyNotesReady = [this](const QString& title, int count, const QString& uid) {
            outlet.notified << QStringLiteral("%1|%2|%3").arg(title).arg(count).arg(uid);
            outlet.awardsAtNotice << progress->count(CompanionProgress::Event::meetingSummarized);
        };
        o.notifyProcessingFailed = [this](const QString& title, const QString& message, const QString& uid) {
            outlet.failures << QStringLiteral("%1|%2|%3").arg(title, message, uid);
        };
        o.notifyNoSpeech = [this](const QString& title, const QString& uid, bool transcriptKept) {
            outlet.silent << title + "|" + uid + (transcriptKept ? "|kept" : "");
        };
        o.sendSummary = [this](QString to, QString title, MeetingNotes notes, QDateTime,
                               FinalPassRunner::Outlets::HandingOver handingOver) -> QCoro::Task<bool> {
            QCoro::Task<bool> handing = handingOver();
            if (!co_await std::move(handing))
                co_return false;
            outlet.emails << to + "|" + title + "|" + notes.title;
            co_return true;
        };
        o.exportNote = [this](RecordingSession* session, const QString&) {
            outlet.exports << session->title();
            return std::function<void()>();
        };
    }

    // A stored recording with one file per channel (content never read by
    // the scripted transcriber) and live segments.
    RecordingSession* recording(QList<CaptureChannel> channels = {CaptureChannel::microphone},
                                int liveSegments = 1, qint64 bytes = 5000, SessionState state = SessionState::ready)
    {
        const QString folder = QStringLiteral("REC-%1").arg(++m_count);
        auto* session = new RecordingSession("Recording 3월 3, 14:05", SessionSource::voiceMemo, folder, clock.now());
        session->setState(state);
        QDir().mkpath(sessionsDirectory() + "/" + folder);
        for (CaptureChannel channel : channels) {
            QFile file(sessionsDirectory() + "/" + folder + "/" + audioFileName(channel));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
            session->appendToAudioAssets(new AudioAsset(channel, folder + "/" + audioFileName(channel), 90));
        }
        for (int i = 0; i < liveSegments; ++i)
            session->appendToSegments(new StoredSegment("live words", i, i + 1, CaptureChannel::microphone, std::nullopt, false));
        session->setNote(new SessionNote("rough notes"));
        context()->insert(session);
        context()->save();
        return session;
    }

    QHash<CaptureChannel, QString> files(RecordingSession* session)
    {
        QHash<CaptureChannel, QString> out;
        for (AudioAsset* asset : session->audioAssets())
            out.insert(asset->channel(), *FinalPassRunner::channelFilePath(*asset));
        return out;
    }

    void runPass(RecordingSession* session, std::shared_ptr<FinalTranscriber> transcriber,
                 std::shared_ptr<Summarizer> summarizer, QList<RosterSnapshot> snapshots = {},
                 std::optional<QDateTime> startedAt = std::nullopt)
    {
        awaitTask(FinalPassRunner::runPass(session, snapshots, "Jiwoo", ProcessingPipeline(transcriber, summarizer),
                                           files(session), {"en"}, QStringLiteral("rough notes"), startedAt));
        ManualClock::settle();
    }

    void TearDown() override
    {
        CompanionProgress::setSharedForTesting(nullptr);
        RecordingTest::TearDown();
    }

    Outlet outlet;
    int m_count = 0;
    std::unique_ptr<CompanionProgress> progress;
};

// --- Outcomes ------------------------------------------------------------------

struct OutcomeCase {
    const char* name;
    bool korean;
    QList<CaptureChannel> channels;
    int liveSegments;
    qint64 bytes;           // 4096 or less counts as no audio
    bool transcriberFails;
    bool withTurns;
    int summarizer;         // 0 none, 1 notes, 2 fails
    bool pending;
    const char* message;    // expected processing error; "" for none
    bool finalSegments;     // the turns replaced the live segments
    bool notified;
    bool failedNotice;
};

class PassOutcomes : public FinalPassTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PassOutcomes, StoreWhatThePassFound)
{
    const OutcomeCase& c = GetParam();
    OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
    RecordingSession* session = recording(c.channels, c.liveSegments, c.bytes);
    session->setQualityPassPending(true);
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->fail = c.transcriberFails;
    if (c.withTurns) {
        transcriber->segments[CaptureChannel::microphone] = {{"Let us start.", 0, 2, 0.9, std::nullopt}};
        transcriber->segments[CaptureChannel::systemAudio] = {{"Sounds good.", 3, 4, 0.9, QString("A")}};
    }
    std::shared_ptr<ScriptedSummarizer> summarizer;
    if (c.summarizer > 0) {
        summarizer = std::make_shared<ScriptedSummarizer>();
        if (c.summarizer == 1)
            summarizer->notes = launchNotes();
    }

    runPass(session, transcriber, summarizer);

    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(session->qualityPassPending(), c.pending);
    EXPECT_EQ(session->processingError().value_or(QString()), QString::fromUtf8(c.message));
    EXPECT_FALSE(session->hasChanges());
    const QList<StoredSegment*> segments = session->segmentsByStart();
    if (c.finalSegments) {
        ASSERT_EQ(segments.size(), 2);
        EXPECT_TRUE(segments[0]->isFinal());
        EXPECT_EQ(segments[0]->speakerKey(), "Jiwoo");
        EXPECT_EQ(segments[1]->speakerKey(), "Other");
        EXPECT_EQ(segments[1]->channelRaw(), "systemAudio");
    } else {
        EXPECT_EQ(segments.size(), c.liveSegments);
        for (StoredSegment* s : segments)
            EXPECT_FALSE(s->isFinal());
    }
    const bool withNotes = c.summarizer == 1 && c.withTurns;
    EXPECT_EQ(session->title(), withNotes ? QString("Launch plan") : QString::fromUtf8("Recording 3월 3, 14:05"));
    EXPECT_EQ(session->note()->summaryMarkdown().has_value(), withNotes);
    EXPECT_EQ(session->note()->roughMarkdown(), "rough notes");
    EXPECT_EQ(outlet.notified.size(), c.notified ? 1 : 0);
    // Notes earn the companion its reward, counted before the notice.
    EXPECT_EQ(progress->count(CompanionProgress::Event::meetingSummarized), withNotes ? 1 : 0);
    EXPECT_EQ(outlet.awardsAtNotice, c.notified ? QList<qint64>{1} : QList<qint64>{});
    EXPECT_EQ(outlet.emails.size(), 0);  // no recipient set
    EXPECT_EQ(outlet.exports.size(), c.notified ? 1 : 0);
    EXPECT_EQ(outlet.failures.size(), c.failedNotice ? 1 : 0) << outlet.failures.join(QStringLiteral(" / ")).toStdString();
    // A pass that found no speech says so, with the recording's title and
    // folder, for whoever waits for its notes, and whether the live
    // transcript stays in its place (the page has words, no summary comes).
    const bool silent = !c.withTurns && !c.failedNotice;
    const QString kept = c.liveSegments > 0 ? "|kept" : "";
    EXPECT_EQ(outlet.silent, silent ? QStringList{session->title() + "|" + session->directoryName() + kept}
                                    : QStringList());
    if (c.failedNotice) {
        // The notification says what the page says.
        EXPECT_EQ(outlet.failures.first(),
                  session->title() + "|" + QString::fromUtf8(c.message) + "|" + session->directoryName());
    }
}

// Writes `seconds` of a tone as the recorder writes a channel file (AAC in
// M4A at 48 kHz, mono); no seconds gives the container alone.
void writeChannelFile(const QString& path, double seconds)
{
    AacFileEncoder file(path, 48000, 1, ChannelWriter::encoderBitRate(48000, 1));
    std::vector<float> tone(size_t(seconds * 48000));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * float(std::sin(2 * M_PI * 440.0 * double(i) / 48000.0));
    const float* planes[] = {tone.data()};
    if (!tone.empty())
        file.write(planes, int(tone.size()));
    file.finish();
}

// A pass that finds files too small to transcribe says what they hold: the
// container alone ("captured no audio"), or a moment of audio, which the
// page's player plays ("too short to transcribe"); a recording with one of
// each is too short. Read back by the meeting chat in either language.
TEST_F(FinalPassTest, FilesTooSmallToTranscribeAreToldByWhatTheyHold)
{
    const struct {
        const char* name;
        bool korean;
        double microphone;   // seconds of audio; 0: the container alone
        double systemAudio;  // negative: no such file
        const char* message;
        FinalPassRunner::NothingFound found;
    } cases[] = {
        {"containerOnly", false, 0, -1, "This recording captured no audio — the file came back empty.",
         FinalPassRunner::NothingFound::noAudio},
        {"containerOnlyKorean", true, 0, 0, "이 녹음에는 소리가 담기지 않았어요 — 오디오 파일이 비어 있어요.",
         FinalPassRunner::NothingFound::noAudio},
        {"aMoment", false, 0.3, -1, "This recording is too short to transcribe.", FinalPassRunner::NothingFound::tooShort},
        {"aMomentKorean", true, 0.3, -1, "녹음이 너무 짧아서 전사할 수 없어요.", FinalPassRunner::NothingFound::tooShort},
        {"aMomentBesideAnEmptyChannel", false, 0, 0.3, "This recording is too short to transcribe.",
         FinalPassRunner::NothingFound::tooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        QList<CaptureChannel> channels{CaptureChannel::microphone};
        if (c.systemAudio >= 0)
            channels.append(CaptureChannel::systemAudio);
        RecordingSession* session = recording(channels, 0, 10);
        const QHash<CaptureChannel, QString> paths = files(session);
        writeChannelFile(paths.value(CaptureChannel::microphone), c.microphone);
        if (c.systemAudio >= 0)
            writeChannelFile(paths.value(CaptureChannel::systemAudio), c.systemAudio);
        for (const QString& path : paths)
            ASSERT_LE(QFileInfo(path).size(), ProcessingPipeline::emptyFileBytes) << path.toStdString();
        auto transcriber = std::make_shared<ScriptedTranscriber>();

        runPass(session, transcriber, nullptr);

        EXPECT_TRUE(transcriber->hints.isEmpty()) << "nothing was sent to transcribe";
        EXPECT_EQ(session->processingError().value_or(QString()), QString::fromUtf8(c.message));
        EXPECT_FALSE(session->qualityPassPending());
        EXPECT_EQ(FinalPassRunner::nothingFoundIn(session->processingError()), c.found);
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(FinalPassRunner::nothingFoundIn(QStringLiteral("Something else")), std::nullopt);
    EXPECT_EQ(FinalPassRunner::nothingFoundIn(std::nullopt), std::nullopt);
}

// What a pass that found no speech found is told as the recording stands:
// "no summary was made" only while its note holds no summary (one may come
// from another device, or be left by an earlier pass), and never while it
// waits for a pass. Each sentence is read back as what it tells.
TEST_F(FinalPassTest, NoSpeechFoundIsToldAsTheRecordingStands)
{
    const struct {
        const char* name;
        bool korean;
        int liveSegments;
        const char* summary;
        const char* told;
    } cases[] = {
        {"live words, no summary", false, 1, nullptr,
         "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
         "below. No summary was made."},
        {"live words, a summary", false, 1, "Made on the other device.",
         "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
         "below."},
        {"live words, an empty summary", false, 1, " ",
         "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
         "below. No summary was made."},
        {"live words, a summary, Korean", true, 1, "다른 기기에서 만든 요약",
         "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 그대로 "
         "있어요."},
        {"no words, a summary", false, 0, "Made on the other device.", "No speech was found in this recording."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        RecordingSession* session = recording({CaptureChannel::microphone}, c.liveSegments);
        session->setNoTranscriptReason(NoTranscriptReason::noSpeech);
        if (c.summary)
            session->note()->setSummaryMarkdown(QString::fromUtf8(c.summary));
        EXPECT_EQ(FinalPassRunner::toldNothingFound(*session).value_or(QString()), QString::fromUtf8(c.told));
        EXPECT_EQ(FinalPassRunner::nothingFoundIn(QString::fromUtf8(c.told)), FinalPassRunner::NothingFound::noSpeech);
        session->setQualityPassPending(true);
        EXPECT_EQ(FinalPassRunner::toldNothingFound(*session), std::nullopt);
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

// A failure the pass does not recognise: the sentence says what could not
// be made and offers the retry; the error's own words stay out of it.
const char* kNotLandedEn =
    "The high-quality transcript couldn't be made — the one your device made is below, as it was. Press Retry now "
    "to try again.";
const char* kNotLandedKo =
    "고품질 전사를 못 했어요 — 기기에서 만든 전사는 아래에 그대로 있어요. '지금 다시 시도'를 눌러 다시 해 볼 수 있어요.";
const QList<CaptureChannel> kBoth{CaptureChannel::microphone, CaptureChannel::systemAudio};

INSTANTIATE_TEST_SUITE_P(
    Cases, PassOutcomes,
    ::testing::Values(
        OutcomeCase{"notesEnglish", false, kBoth, 1, 5000, false, true, 1, false, "", true, true, false},
        OutcomeCase{"notesKorean", true, kBoth, 1, 5000, false, true, 1, false, "", true, true, false},
        OutcomeCase{"noSummarizer", false, kBoth, 1, 5000, false, true, 0, false, "", true, false, false},
        OutcomeCase{"noAudioEnglish", false, kBoth, 2, 4096, false, false, 1, false,
                    "This recording captured no audio — the file came back empty.", false, false, false},
        OutcomeCase{"noAudioKorean", true, kBoth, 2, 4096, false, false, 1, false,
                    "이 녹음에는 소리가 담기지 않았어요 — 오디오 파일이 비어 있어요.", false, false, false},
        OutcomeCase{"noSpeechKeptEnglish", false, kBoth, 2, 5000, false, false, 1, false,
                    "The high-quality pass found no speech, so the transcript your device made while recording was "
                    "kept — it's below. No summary was made.",
                    false, false, false},
        OutcomeCase{"noSpeechKeptKorean", true, kBoth, 2, 5000, false, false, 1, false,
                    "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 "
                    "그대로 있고, 요약은 만들지 않았어요.",
                    false, false, false},
        OutcomeCase{"noSpeechEnglish", false, kBoth, 0, 5000, false, false, 1, false,
                    "No speech was found in this recording.", false, false, false},
        OutcomeCase{"noSpeechKorean", true, kBoth, 0, 5000, false, false, 1, false, "녹음에서 말소리를 찾지 못했어요.",
                    false, false, false},
        OutcomeCase{"pipelineErrorEnglish", false, kBoth, 1, 5000, true, false, 1, true, kNotLandedEn, false, false,
                    true},
        OutcomeCase{"pipelineErrorKorean", true, kBoth, 1, 5000, true, false, 1, true, kNotLandedKo, false, false,
                    true},
        // The notes fail after the transcript was made: the transcript is
        // kept and the message says only the notes wait.
        OutcomeCase{"summarizerError", false, kBoth, 1, 5000, false, true, 2, true,
                    "The transcript is done and saved, but the notes couldn't be made. Press Retry now to try again.",
                    true, false, true},
        OutcomeCase{"summarizerErrorAdoptedKorean", true, kBoth, 0, 5000, false, true, 2, true,
                    "전사는 끝나서 저장했지만 노트는 못 만들었어요. '지금 다시 시도'를 눌러 다시 해 볼 수 있어요.",
                    true, false, true},
        // An adopted recording (no live transcript) whose transcription
        // fails is not told its transcript is intact.
        OutcomeCase{"pipelineErrorAdopted", false, kBoth, 0, 5000, true, false, 1, true,
                    "The transcript couldn't be made — the audio is kept. Press Retry now to try again.", false, false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinalPassTest, NotesAreStoredWithEncodedDecisionsAndActionItems)
{
    RecordingSession* session = recording({CaptureChannel::microphone});
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    summarizer->notes = launchNotes();
    runPass(session, transcriber, summarizer);

    SessionNote* note = session->note();
    EXPECT_EQ(note->summaryMarkdown(), "We launch in May.");
    EXPECT_EQ(note->enhancedMarkdown(), "- enhanced");
    EXPECT_EQ(note->decisionsJSON(), QByteArray(R"(["Ship D2C first"])"));
    EXPECT_EQ(note->actionItemsJSON(),
              QByteArray(R"([{"assigneeName":"Ana","text":"Draft the plan"},{"text":"Book a room"}])"));
    EXPECT_EQ(summarizer->roughNotes, (QList<std::optional<QString>>{QString("rough notes")}));
    EXPECT_EQ(outlet.notified, QStringList{"Launch plan|2|" + session->directoryName()});
}

TEST_F(FinalPassTest, ANoteIsMadeForARecordingWithoutOne)
{
    RecordingSession* session = recording({CaptureChannel::microphone});
    session->setNote(nullptr);
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    summarizer->notes = launchNotes();
    summarizer->notes->title.clear();
    runPass(session, transcriber, summarizer);
    ASSERT_TRUE(session->note());
    EXPECT_EQ(session->note()->roughMarkdown(), "rough notes");
    EXPECT_EQ(session->title(), QString::fromUtf8("Recording 3월 3, 14:05"));  // an empty title changes nothing
}

TEST_F(FinalPassTest, AFailedSaveOfTheResultTakesTheFailurePath)
{
    RecordingSession* session = recording({CaptureChannel::microphone});
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    refuseSaves(true);
    runPass(session, transcriber, nullptr);
    EXPECT_TRUE(session->qualityPassPending());
    ASSERT_TRUE(session->processingError());
    // The store's own words are kept as the details, not as the sentence.
    const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(session->directoryName());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->detail.contains("refused"));
    EXPECT_FALSE(session->processingError()->contains("refused"));
    EXPECT_EQ(outlet.failures.size(), 1);
    refuseSaves(false);
}

// --- A failed pass explained by what happened ------------------------------------

// A transcriber or a summarizer that fails with the error it is given.
class FailingTranscriber : public FinalTranscriber {
public:
    std::exception_ptr error;
    QCoro::Task<Transcript> transcribe(QString, CaptureChannel, TranscriptHints) const override
    {
        std::rethrow_exception(error);
        co_return Transcript{};
    }
};

class FailingSummarizer : public Summarizer {
public:
    std::exception_ptr error;
    QCoro::Task<MeetingNotes> summarize(AttributedTranscript, std::optional<QString>, NoteStyle) const override
    {
        std::rethrow_exception(error);
        co_return MeetingNotes{};
    }
};

template <typename Error>
std::exception_ptr fail(Error error)
{
    return std::make_exception_ptr(std::move(error));
}

std::exception_ptr underlying(UrlError::Code code)
{
    return fail(UrlError(code));
}

struct FailureCase {
    const char* name;
    std::function<std::exception_ptr()> error;
    bool inTheNotes;  // the summarizer fails (the transcript was made)
    UserFacingError::Trouble trouble;
    const char* english;
    const char* korean;
};

// The leads: what could not be made.
#define T_EN "The transcript couldn't be made — the audio is kept. "
#define T_KO "전사를 못 했어요 — 녹음 파일은 그대로 있어요. "
#define N_EN "The transcript is done and saved, but the notes couldn't be made. "
#define N_KO "전사는 끝나서 저장했지만 노트는 못 만들었어요. "
#define BUSY_EN(service) "The " service " service is busy or failing right now. OVIK tries again by itself at 2:07 PM — or press Retry now."
#define BUSY_KO(service) service " 서버가 지금 바쁘거나 오류를 냈어요. 오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."
// The unreachable service is tried again at the same times (the scheduler
// here watches no network, so nothing promises the connection's return).
#define OFFLINE_EN(service) "OVIK couldn't reach " service " — the computer is offline or the network is blocked. It tries again by itself at 2:07 PM — or press Retry now."
#define OFFLINE_KO(service) "인터넷에 연결되지 않았거나 네트워크가 막혀서 " service "에 닿지 못했어요. 오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."

using Trouble = UserFacingError::Trouble;

const FailureCase kFailureCases[] = {
    // The transcription service (a recording with no live transcript).
    {"keyRefused",
     [] { return fail(OpenAITranscriptionError::apiError(401, "Incorrect API key provided: sk-test***1234. You can find your API key at https://platform.openai.com/account/api-keys.")); },
     false, Trouble::keyRefused,
     T_EN "OpenAI refused the API key. Check the OpenAI key in Settings › API Keys — saving a new key tries again right away.",
     T_KO "OpenAI가 API 키를 거절했어요. 설정 › API 키에서 OpenAI 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."},
    {"quota",
     [] { return fail(OpenAITranscriptionError::apiError(429, "You exceeded your current quota, please check your plan and billing details.")); },
     false, Trouble::billing,
     T_EN "The OpenAI account is out of credit or over its usage limit. Top up at https://platform.openai.com › Billing, then press Retry now.",
     T_KO "OpenAI 계정의 크레딧이 다 떨어졌거나 사용 한도를 넘었어요. https://platform.openai.com › Billing에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."},
    {"rateLimit", [] { return fail(OpenAITranscriptionError::apiError(429, "Rate limit reached for requests")); }, false,
     Trouble::busy, T_EN BUSY_EN("OpenAI"), T_KO BUSY_KO("OpenAI")},
    {"serverError", [] { return fail(OpenAITranscriptionError::apiError(500, "Internal error")); }, false,
     Trouble::busy, T_EN BUSY_EN("OpenAI"), T_KO BUSY_KO("OpenAI")},
    {"unavailable", [] { return fail(OpenAITranscriptionError::apiError(503, "Service Unavailable")); }, false,
     Trouble::busy, T_EN BUSY_EN("OpenAI"), T_KO BUSY_KO("OpenAI")},
    // Nothing listens at the address (curl's exit 7): the service is not
    // answering, tried again at the same times; a name that cannot be
    // looked up (exit 6) is the network.
    {"notAnswering", [] { return fail(OpenAITranscriptionError::transportError("curl exit 7")); }, false,
     Trouble::notAnswering,
     T_EN "The OpenAI service isn't answering. OVIK tries again by itself at 2:07 PM — or press Retry now.",
     T_KO "OpenAI 서버가 응답하지 않아요. 오후 2:07에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."},
    {"offline", [] { return fail(OpenAITranscriptionError::transportError("curl exit 6")); }, false, Trouble::offline,
     T_EN OFFLINE_EN("OpenAI"),
     T_KO OFFLINE_KO("OpenAI")},
    {"timeout", [] { return fail(OpenAITranscriptionError::transportError("The request timed out.")); }, false,
     Trouble::offline,
     T_EN OFFLINE_EN("OpenAI"),
     T_KO OFFLINE_KO("OpenAI")},
    {"unknown", [] { return fail(OpenAITranscriptionError::apiError(400, "Invalid file format.")); }, false,
     Trouble::other, T_EN "Press Retry now to try again.", T_KO "'지금 다시 시도'를 눌러 다시 해 볼 수 있어요."},
    // The summary services, once the transcript is made.
    {"anthropicKey", [] { return fail(ClaudeSummarizerError::api(401, "invalid x-api-key")); }, true,
     Trouble::keyRefused,
     N_EN "Anthropic refused the API key. Check the Anthropic key in Settings › API Keys — saving a new key tries again right away.",
     N_KO "Anthropic이 API 키를 거절했어요. 설정 › API 키에서 Anthropic 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."},
    {"openAIKeyForNotes", [] { return fail(OpenAISummarizerError::api(401, "Incorrect API key provided: sk-abc***wxyz")); },
     true, Trouble::keyRefused,
     N_EN "OpenAI refused the API key. Check the OpenAI key in Settings › API Keys — saving a new key tries again right away.",
     N_KO "OpenAI가 API 키를 거절했어요. 설정 › API 키에서 OpenAI 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."},
    {"anthropicCredit",
     [] { return fail(ClaudeSummarizerError::api(400, "Your credit balance is too low to access the Anthropic API.")); },
     true, Trouble::billing,
     N_EN "The Anthropic account is out of credit. Top up at https://console.anthropic.com › Plans & Billing, then press Retry now.",
     N_KO "Anthropic 계정의 크레딧이 다 떨어졌어요. https://console.anthropic.com › Plans & Billing에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."},
    {"openAIQuotaForNotes", [] { return fail(OpenAISummarizerError::api(429, "You exceeded your current quota")); }, true,
     Trouble::billing,
     N_EN "The OpenAI account is out of credit or over its usage limit. Top up at https://platform.openai.com › Billing, then press Retry now.",
     N_KO "OpenAI 계정의 크레딧이 다 떨어졌거나 사용 한도를 넘었어요. https://platform.openai.com › Billing에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."},
    {"anthropicOverloaded", [] { return fail(ClaudeSummarizerError::api(529, "Overloaded")); }, true, Trouble::busy,
     N_EN BUSY_EN("Anthropic"), N_KO BUSY_KO("Anthropic")},
    {"notesOffline", [] { return fail(ClaudeSummarizerError::transport(underlying(UrlError::timedOut))); }, true,
     Trouble::offline,
     N_EN OFFLINE_EN("Anthropic"),
     N_KO OFFLINE_KO("Anthropic")},
    {"notesUnknown", [] { return fail(OpenAISummarizerError::missingJSON()); }, true, Trouble::other,
     N_EN "Press Retry now to try again.", N_KO "'지금 다시 시도'를 눌러 다시 해 볼 수 있어요."},
};

class FailedPasses : public FinalPassTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override
    {
        FinalPassTest::SetUp();
        qputenv("TZ", "UTC");
        tzset();
    }

    // A pass over a new recording with no live transcript that fails as
    // the case says.
    RecordingSession* failedPass()
    {
        const FailureCase& c = GetParam();
        RecordingSession* session = recording({CaptureChannel::microphone}, 0);
        session->setQualityPassPending(true);
        std::shared_ptr<FinalTranscriber> transcriber;
        std::shared_ptr<Summarizer> summarizer;
        if (c.inTheNotes) {
            auto scripted = std::make_shared<ScriptedTranscriber>();
            scripted->segments[CaptureChannel::microphone] = {{"Let us start.", 0, 2, 0.9, std::nullopt}};
            transcriber = scripted;
            auto failing = std::make_shared<FailingSummarizer>();
            failing->error = c.error();
            summarizer = failing;
        } else {
            auto failing = std::make_shared<FailingTranscriber>();
            failing->error = c.error();
            transcriber = failing;
        }
        runPass(session, transcriber, summarizer);
        return session;
    }
};

TEST_P(FailedPasses, SayWhatHappenedAndWhatToDoInTheUsersLanguage)
{
    const FailureCase& c = GetParam();
    for (const bool korean : {false, true}) {
        OvikLanguageResolver::setChoice(korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        outlet.failures.clear();
        RecordingSession* session = failedPass();
        const QString expected = QString::fromUtf8(korean ? c.korean : c.english);
        EXPECT_EQ(session->processingError(), expected);
        EXPECT_EQ(session->state(), SessionState::ready);
        EXPECT_TRUE(session->qualityPassPending());
        EXPECT_EQ(session->segments().isEmpty(), !c.inTheNotes) << "a transcript made before the notes failed is kept";
        // The notification says the same; the service's own words are in
        // neither.
        EXPECT_EQ(outlet.failures, QStringList{session->title() + "|" + expected + "|" + session->directoryName()});
        EXPECT_FALSE(expected.contains("HTTP") || expected.contains("failed (") || expected.contains("sk-"));

        const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(session->directoryName());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->trouble, c.trouble);
        EXPECT_EQ(failure->storedMessage, expected);
        EXPECT_EQ(failure->nextTry.has_value(),
                  c.trouble == Trouble::busy || c.trouble == Trouble::notAnswering || c.trouble == Trouble::offline);
        EXPECT_EQ(failure->offersKeys(), c.trouble == Trouble::keyRefused);
        EXPECT_EQ(failure->offersRetry(), c.trouble != Trouble::keyRefused);
        EXPECT_EQ(failure->needsTheUser(), c.trouble == Trouble::keyRefused || c.trouble == Trouble::billing);
        // The trace keeps the service's words, keys cut to what it showed.
        const QString traced = traceLines().filter("final pass failed for " + session->directoryName()).join('\n');
        EXPECT_TRUE(traced.contains("(" + UserFacingError::troubleName(c.trouble) + "): ")) << traced.toStdString();
        EXPECT_TRUE(traced.contains(failure->detail)) << traced.toStdString();
        EXPECT_FALSE(traced.contains("***")) << traced.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedPasses, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure that is explained, then a pass that goes through: nothing of the
// failure stays.
TEST_F(FinalPassTest, APassThatGoesThroughForgetsTheFailure)
{
    RecordingSession* session = recording({CaptureChannel::microphone}, 0);
    auto failing = std::make_shared<FailingTranscriber>();
    failing->error = fail(OpenAITranscriptionError::apiError(503, "Service Unavailable"));
    runPass(session, failing, nullptr);
    ASSERT_TRUE(PassRetryScheduler::shared().failureOf(session->directoryName()));
    EXPECT_TRUE(PassRetryScheduler::shared().hasPlannedTry(session->directoryName()));

    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    runPass(session, transcriber, nullptr);
    EXPECT_FALSE(session->processingError());
    EXPECT_FALSE(PassRetryScheduler::shared().failureOf(session->directoryName()));
    EXPECT_FALSE(PassRetryScheduler::shared().hasPlannedTry(session->directoryName()));
}

// --- Completion steps ------------------------------------------------------------

struct CompletionCase {
    const char* name;
    std::optional<QVariant> autoEmail;     // stored autoEmailSummary; nothing: absent
    std::optional<QVariant> autoExport;    // stored autoObsidianExport
    std::optional<QString> recipient;      // summaryEmailRecipient of the account
    bool sendFails;
    bool emailed;
    bool exported;
};

class CompletionSteps : public FinalPassTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionSteps, FollowTheSwitchesAndTheRecipient)
{
    const CompletionCase& c = GetParam();
    UserDefaults defaults = UserDefaults::standard();
    const auto store = [&](const char* key, const std::optional<QVariant>& value) {
        if (!value)
            defaults.remove(key);
        else if (value->typeId() == QMetaType::Bool)
            defaults.setBool(key, value->toBool());
        else
            defaults.setString(key, value->toString());
    };
    store("autoEmailSummary", c.autoEmail);
    store("autoObsidianExport", c.autoExport);
    AccountDefaults::setString(c.recipient, "summaryEmailRecipient");
    FinalPassRunner::outlets().sendSummary = [this, fails = c.sendFails](
                                                 QString to, QString title, MeetingNotes, QDateTime,
                                                 FinalPassRunner::Outlets::HandingOver handingOver) -> QCoro::Task<bool> {
        QCoro::Task<bool> handing = handingOver();
        if (!co_await std::move(handing))
            co_return false;
        outlet.emails << to + "|" + title;
        if (fails)
            throw ComposioEmailSender::EmailError::makeHttp(502, "bad gateway");
        co_return true;
    };

    RecordingSession* session = recording({CaptureChannel::microphone});
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    summarizer->notes = launchNotes();
    runPass(session, transcriber, summarizer);

    // The notes are stored whatever the steps do.
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_FALSE(session->qualityPassPending());
    EXPECT_EQ(session->note()->summaryMarkdown(), "We launch in May.");
    EXPECT_EQ(outlet.notified.size(), 1);
    EXPECT_EQ(outlet.emails, c.emailed ? QStringList{"lee@example.com|Launch plan"} : QStringList{});
    EXPECT_EQ(outlet.exports, c.exported ? QStringList{"Launch plan"} : QStringList{});
    if (c.sendFails) {
        EXPECT_EQ(session->processingError(), "Email send failed (HTTP 502): bad gateway");
        EXPECT_FALSE(session->hasChanges()) << "the error was not saved";
    } else {
        EXPECT_FALSE(session->processingError());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionSteps,
    ::testing::Values(
        CompletionCase{"bothAbsentWithRecipient", std::nullopt, std::nullopt, QString("lee@example.com"), false, true,
                       true},
        CompletionCase{"noRecipient", std::nullopt, std::nullopt, std::nullopt, false, false, true},
        CompletionCase{"emptyRecipient", std::nullopt, std::nullopt, QString(""), false, false, true},
        CompletionCase{"emailOff", QVariant(false), std::nullopt, QString("lee@example.com"), false, false, true},
        CompletionCase{"emailOnStored", QVariant(true), QVariant(true), QString("lee@example.com"), false, true, true},
        CompletionCase{"notABoolCountsAsOn", QVariant("off"), QVariant("no"), QString("lee@example.com"), false, true,
                       true},
        CompletionCase{"exportOff", std::nullopt, QVariant(false), QString("lee@example.com"), false, true, false},
        CompletionCase{"failedSend", std::nullopt, std::nullopt, QString("lee@example.com"), true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of a pass that made notes and mailed them writes the settings
// file once, with the reward and the mark of the mailed minutes together,
// and writes the note in the vault off the GUI thread; the reward is traced
// once it is written.
TEST_F(FinalPassTest, TheEndOfAPassWritesTheSettingsOnceAndTheNoteOffTheGuiThread)
{
    AccountDefaults::setString(QString("lee@example.com"), "summaryEmailRecipient");
    QThread* noteWrittenOn = nullptr;
    FinalPassRunner::outlets().exportNote = [&](RecordingSession* session, const QString&) -> std::function<void()> {
        outlet.exports << session->title();
        return [&] { noteWrittenOn = QThread::currentThread(); };
    };
    RecordingSession* session = recording({CaptureChannel::microphone});
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    summarizer->notes = launchNotes();

    // Each write of the settings file puts a new file, made beside it, in
    // its place (the files made keep two such events from being told as one).
    const QFileInfo settingsFile(UserDefaults::standardFilePath());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(settingsFile.absolutePath()).constData(),
                                  IN_MOVED_TO | IN_CREATE),
              0);
    runPass(session, transcriber, summarizer);
    int settingsWrites = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && settingsFile.fileName() == QString::fromUtf8(event->name))
                ++settingsWrites;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);

    EXPECT_EQ(outlet.emails.size(), 1);
    EXPECT_EQ(settingsWrites, 1);
    EXPECT_TRUE(MailedMinutes::contains(session->directoryName()));
    EXPECT_EQ(CompanionProgress::State::decode(UserDefaults::standard().string("companionProgress").value_or("").toUtf8())
                  .value_or(CompanionProgress::State{})
                  .counts.value("meetingSummarized"),
              1);
    EXPECT_EQ(outlet.exports, QStringList{"Launch plan"});
    ASSERT_NE(noteWrittenOn, nullptr);
    EXPECT_NE(noteWrittenOn, QThread::currentThread());
    EXPECT_EQ(traceLines().filter("companion: awarded meetingSummarized for account default").size(), 1);
}

// The program's own mail outlet, with the Composio key and user id the
// connectors screen uses and no connections file: Composio listing no Gmail
// account means no mail and nothing told (as without a sender); a listed
// account takes the mail.
TEST_F(FinalPassTest, TheMailOutletUsesTheListedGmailAccountAndSendsNothingWithoutOne)
{
    installSecretBackend(std::make_shared<MemorySecretBackend>());
    FakeHttpServer composio;
    ASSERT_TRUE(composio.listen());
    UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl());
    KeychainStore::save(QStringLiteral("ak_mail_key"), ApiKeyKind::composio);
    UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("screen-user"));
    FinalPassRunner::resetOutlets();
    const auto send = FinalPassRunner::outlets().sendSummary;
    const QString listing = QStringLiteral("/api/v3/connected_accounts");

    composio.enqueue("GET", listing,
                     HttpReply::json(R"({"items":[{"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));
    int handedOver = 0;
    const FinalPassRunner::Outlets::HandingOver counting = [&handedOver]() -> QCoro::Task<bool> {
        ++handedOver;
        co_return true;
    };
    EXPECT_FALSE(awaitTask(send("lee@example.com", "Launch", launchNotes(), clock.now(), counting)));
    ASSERT_EQ(composio.requestCount(), 1);
    EXPECT_EQ(composio.lastRequest().path, listing);
    EXPECT_EQ(handedOver, 0) << "no mail could go, yet the sender was told it would";

    composio.clearRequests();
    composio.enqueue("GET", listing,
                     HttpReply::json(R"({"items":[{"id":"ca_mail","status":"ACTIVE","toolkit":{"slug":"gmail"}}]})"));
    composio.on("POST", "/api/v3/tools/execute/GMAIL_SEND_EMAIL", HttpReply::json(R"({"successful":true})"));
    EXPECT_TRUE(awaitTask(send("lee@example.com", "Launch", launchNotes(), clock.now(), counting)));
    ASSERT_EQ(composio.requestCount(), 2);
    EXPECT_EQ(handedOver, 1);
    const QJsonObject body = QJsonDocument::fromJson(composio.lastRequest().body).object();
    EXPECT_EQ(body.value("connected_account_id").toString(), "ca_mail");
    EXPECT_EQ(body.value("user_id").toString(), "screen-user");
    installSecretBackend(nullptr);
}

// "Email the summary" on with a recipient, but no Gmail account linked at
// Composio: the pass mails nothing and the recording is not marked as
// mailed, so once Gmail is linked a rebuild mails it, once; a rebuild after
// that mails nothing more. Counted at the fake Composio.
TEST_F(FinalPassTest, ARecordingIsMarkedMailedOnlyOnceAMailWasHandedToTheSender)
{
    installSecretBackend(std::make_shared<MemorySecretBackend>());
    FakeHttpServer composio;
    ASSERT_TRUE(composio.listen());
    UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl());
    KeychainStore::save(QStringLiteral("ak_mail_key"), ApiKeyKind::composio);
    UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("screen-user"));
    AccountDefaults::setString(QString("lee@example.com"), "summaryEmailRecipient");
    UserDefaults::standard().setBool("autoEmailSummary", true);
    FinalPassRunner::resetOutlets();
    FinalPassRunner::outlets().exportNote = [](RecordingSession*, const QString&) { return std::function<void()>(); };
    const QString listing = QStringLiteral("/api/v3/connected_accounts");
    const QString sendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
    const auto mails = [&] {
        int n = 0;
        for (const auto& request : composio.requests())
            n += request.path == sendPath ? 1 : 0;
        return n;
    };
    composio.on("POST", sendPath, HttpReply::json(R"({"successful":true})"));

    RecordingSession* session = recording({CaptureChannel::microphone});
    const QString uid = session->directoryName();
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<ScriptedSummarizer>();
    summarizer->notes = launchNotes();

    // Gmail not linked: no mail, no mark.
    composio.on("GET", listing,
                HttpReply::json(R"({"items":[{"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));
    runPass(session, transcriber, summarizer);
    EXPECT_EQ(session->note()->summaryMarkdown(), "We launch in May.");
    EXPECT_GE(composio.requestCount(), 1) << "Composio was not asked for the Gmail account";
    EXPECT_EQ(mails(), 0);
    EXPECT_FALSE(MailedMinutes::contains(uid)) << "marked as mailed with no mail sent";
    EXPECT_FALSE(session->processingError());

    // Gmail linked later: a rebuild mails the minutes once and marks them.
    composio.on("GET", listing,
                HttpReply::json(R"({"items":[{"id":"ca_mail","status":"ACTIVE","toolkit":{"slug":"gmail"}}]})"));
    runPass(session, transcriber, summarizer);
    EXPECT_EQ(mails(), 1);
    EXPECT_TRUE(MailedMinutes::contains(uid));

    // Another rebuild mails nothing more.
    runPass(session, transcriber, summarizer);
    EXPECT_EQ(mails(), 1);
    installSecretBackend(nullptr);
}

// A failed vault export is only traced, whether the note could not be made
// of the recording or its file not written (off the GUI thread).
TEST_F(FinalPassTest, AFailedVaultExportIsOnlyTraced)
{
    for (const bool whileWriting : {false, true}) {
        SCOPED_TRACE(whileWriting ? "writing" : "making");
        const qsizetype before = traceLines().filter("obsidian auto-export failed: ").size();
        FinalPassRunner::outlets().exportNote = [whileWriting](RecordingSession*, const QString&) -> std::function<void()> {
            const auto fail = [] { throw ObsidianExportError(ObsidianExportError::missingSummary); };
            if (!whileWriting)
                fail();
            return fail;
        };
        RecordingSession* session = recording({CaptureChannel::microphone});
        auto transcriber = std::make_shared<ScriptedTranscriber>();
        transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
        auto summarizer = std::make_shared<ScriptedSummarizer>();
        summarizer->notes = launchNotes();
        runPass(session, transcriber, summarizer);
        EXPECT_FALSE(session->processingError());
        const QStringList failed = traceLines().filter("obsidian auto-export failed: ");
        EXPECT_EQ(failed.size(), before + 1) << traceLines().join("\n").toStdString();
        EXPECT_TRUE(failed.value(failed.size() - 1).endsWith(
            ObsidianExportError::description(ObsidianExportError::missingSummary)));
    }
}

// Names from the meeting window replace the cloud transcription's speaker
// labels; the owner's microphone never takes one.
TEST_F(FinalPassTest, RosterNamesReplaceDiarizedLabels)
{
    FakeHttpServer openAI;
    ASSERT_TRUE(openAI.listen());
    UserDefaults::standard().setString("openAIHost", openAI.baseUrl());
    setKeys(QString("sk-test"), std::nullopt);
    openAI.setFallback([](const HttpRequest& request) {
        const bool system = request.body.contains("filename=\"systemAudio.m4a\"");
        const QByteArray reply = system
            ? R"({"language":"en","segments":[{"text":"Hi all.","start":1,"end":9,"speaker":"A"},
                 {"text":"Numbers are up.","start":12,"end":20,"speaker":"B"}]})"
            : R"({"language":"en","segments":[{"text":"Welcome.","start":0,"end":1,"speaker":"A"}]})";
        return HttpReply::json(reply);
    });
    RecordingSession* session = recording(kBoth);
    const std::optional<ProcessingPipeline> pipeline = FinalPassRunner::makePipeline(TranscriptionEngine::cloudDiarized);
    ASSERT_TRUE(pipeline);
    const QDateTime start = clock.now();
    const QList<RosterSnapshot> snapshots{
        {start, MeetingRoster{{"Jiwoo", "Ana Kim", "Ben"}, std::nullopt}},
        {start.addSecs(5), MeetingRoster{{"Ana Kim", "Ben"}, QString("Ana Kim")}},
        {start.addSecs(15), MeetingRoster{{"Ana Kim", "Ben"}, QString("Ben")}},
    };
    // The transcription of the chosen engine, without a summary.
    const ProcessingPipeline transcriptOnly(pipeline->finalTranscriber(), nullptr);
    awaitTask(FinalPassRunner::runPass(session, snapshots, "Jiwoo", transcriptOnly, files(session), {"en"},
                                       std::nullopt, start));

    QStringList speakers;
    for (StoredSegment* s : session->segmentsByStart())
        speakers << s->channelRaw() + ":" + s->speakerKey().value_or("-");
    EXPECT_EQ(speakers, (QStringList{"microphone:Jiwoo", "systemAudio:Ana Kim", "systemAudio:Ben"}));
    EXPECT_TRUE(traceLines().contains(R"(roster renames applied: ["Speaker 1": "Ana Kim", "Speaker 2": "Ben"])"))
        << traceLines().join("\n").toStdString();
}

TEST_F(FinalPassTest, WithoutAStartTimeOrSnapshotsNoNamesAreApplied)
{
    RecordingSession* session = recording(kBoth);
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::systemAudio] = {{"Hi.", 1, 9, 0.9, QString("A")}};
    const QList<RosterSnapshot> snapshots{{clock.now().addSecs(5), MeetingRoster{{"Ana"}, QString("Ana")}}};
    runPass(session, transcriber, nullptr, snapshots, std::nullopt);
    EXPECT_EQ(session->segments().first()->speakerKey(), "Other");
    EXPECT_EQ(transcriber->hints.first().vocabulary, QList<QString>{"Ana"});
    EXPECT_EQ(transcriber->hints.first().languageCodes, QList<QString>{"en"});
}

// --- Starting a pass -----------------------------------------------------------

TEST_F(FinalPassTest, StartFinalPassRefusesWhatItCannotRun)
{
    RecordingSession* processing = recording({CaptureChannel::microphone}, 1, 5000, SessionState::processing);
    RecordingSession* recordingNow = recording({CaptureChannel::microphone}, 1, 5000, SessionState::recording);
    RecordingSession* noAssets = recording({});
    RecordingSession* filesGone = recording({CaptureChannel::microphone});
    QDir(sessionsDirectory() + "/" + filesGone->directoryName()).removeRecursively();
    filesGone->setProcessingError(QString("before"));
    RecordingSession* inFlight = recording({CaptureChannel::microphone});
    FinalPassRunner::inFlight().insert(inFlight->directoryName());
    RecordingSession* unsafe = recording({CaptureChannel::microphone});
    unsafe->audioAssets().first()->setRelativePath("../" + unsafe->directoryName() + "/microphone.m4a");

    for (RecordingSession* s : {processing, recordingNow, noAssets, filesGone, inFlight, unsafe}) {
        SCOPED_TRACE(s->directoryName().toStdString());
        EXPECT_FALSE(FinalPassRunner::startFinalPass(s, "Me", {}));
    }
    EXPECT_EQ(filesGone->processingError(), "before");
    EXPECT_EQ(processing->state(), SessionState::processing);
    EXPECT_EQ(FinalPassRunner::inFlight(), QSet<QString>{inFlight->directoryName()});
}

TEST_F(FinalPassTest, CloudEngineWithoutAKeyStoresTheMessage)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    RecordingSession* session = recording({CaptureChannel::microphone});
    session->setState(SessionState::failed);
    EXPECT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_EQ(session->processingError(),
              QString::fromUtf8("화자분리 전사를 켜뒀는데 OpenAI 키가 없어요. 설정에서 키를 넣거나, 전사 엔진을 "
                                "'기기에서 (무료)'로 바꾸면 바로 처리돼요."));
    EXPECT_TRUE(FinalPassRunner::inFlight().isEmpty());
    EXPECT_FALSE(session->hasChanges());
}

// With the default language (Korean) and a device that knows English only,
// the on-device pass does not transcribe Korean speech with the English
// model: the recording keeps waiting with its audio and says why and what to
// change, and nobody is told of a failure. The cloud engine is not held back
// by the device's models, only by its missing key.
TEST_F(FinalPassTest, AnOnDevicePassInALanguageWithoutAModelWaitsAndSaysWhy)
{
    auto speech = std::make_shared<FakeSpeechService>();
    speech->locales = {SpeechLocale{"en-US"}};
    SpeechService::setShared(speech);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SpeechService::setShared(nullptr); });
    UserDefaults::standard().remove("transcribeLocale");
    RecordingSession* session = recording({CaptureChannel::microphone}, 0);

    EXPECT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}));
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_EQ(session->processingError(),
              TranscriptionPlan::decide("auto", TranscriptionEngine::localFree, speech->locales, false)
                  .passBlockedMessage());
    EXPECT_TRUE(FinalPassRunner::inFlight().isEmpty());
    EXPECT_FALSE(session->hasChanges());
    ManualClock::settle();
    EXPECT_TRUE(outlet.failures.isEmpty());
    EXPECT_EQ(speech->files.size(), 0);

    // Without a key the cloud engine waits too; for Korean the way out is the
    // key alone, never the on-device engine this page came from.
    EXPECT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    EXPECT_EQ(session->processingError(),
              TranscriptionPlan::decide("auto", TranscriptionEngine::cloudDiarized, speech->locales, false)
                  .passBlockedMessage());
    EXPECT_NE(session->processingError(), FinalPassRunner::noKeyMessage());
}

// The recording keeps which language and engine made the transcript the
// pass stored; a pass that stored no transcript leaves the live one's.
TEST_F(FinalPassTest, ThePassKeepsWhatMadeItsTranscript)
{
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Let us start.", 0, 2, 0.9, std::nullopt}};
    RecordingSession* session = recording({CaptureChannel::microphone});
    session->setTranscriptSource(QString("live:en-US"));
    awaitTask(FinalPassRunner::runPass(session, {}, "Jiwoo", ProcessingPipeline(transcriber, nullptr), files(session),
                                       {"en"}, std::nullopt, std::nullopt, QString("localFree:en-US")));
    EXPECT_EQ(session->transcriptSource(), "localFree:en-US");

    auto failing = std::make_shared<ScriptedTranscriber>();
    failing->fail = true;
    RecordingSession* kept = recording({CaptureChannel::microphone});
    kept->setTranscriptSource(QString("live:en-US"));
    awaitTask(FinalPassRunner::runPass(kept, {}, "Jiwoo", ProcessingPipeline(failing, nullptr), files(kept), {"en"},
                                       std::nullopt, std::nullopt, QString("localFree:en-US")));
    ManualClock::settle();
    EXPECT_EQ(kept->transcriptSource(), "live:en-US");
}

// A pass that ran and found no speech stores its source beside its empty
// transcript: the recording is no longer one that needs a transcript, and
// stays so after another pass finds nothing again. A live transcript kept in
// its place keeps the live source.
TEST_F(FinalPassTest, APassThatFindsNoSpeechIsNotOfferedAnother)
{
    auto nothing = std::make_shared<ScriptedTranscriber>();
    RecordingSession* silent = recording({CaptureChannel::microphone}, 0, 5000);
    RecordingSession* live = recording({CaptureChannel::microphone}, 2, 5000);
    live->setTranscriptSource(QString("live:en-US"));
    RecordingSession* waiting = recording({CaptureChannel::microphone}, 0, 5000);
    ASSERT_EQ(FinalPassRunner::sessionsNeedingTranscript(context()).size(), 2);
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        for (RecordingSession* session : {silent, live}) {
            awaitTask(FinalPassRunner::runPass(session, {}, "Jiwoo", ProcessingPipeline(nothing, nullptr),
                                               files(session), {"en"}, std::nullopt, std::nullopt,
                                               QString("localFree:en-US")));
            ManualClock::settle();
        }
        EXPECT_EQ(silent->processingError(), "No speech was found in this recording.");
        EXPECT_EQ(silent->transcriptSource(), "localFree:en-US");
        EXPECT_EQ(live->transcriptSource(), "live:en-US");
        EXPECT_EQ(FinalPassRunner::sessionsNeedingTranscript(context()), QList<RecordingSession*>{waiting});
    }
}

// A pass that heard nothing changes the recording as a finished pass does,
// whether or not the live transcript stays: the other devices take in what
// it found, and stop telling that they wait for it.
TEST_F(FinalPassTest, APassThatFindsNoSpeechTouchesTheRecording)
{
    auto nothing = std::make_shared<ScriptedTranscriber>();
    for (const int liveSegments : {2, 0}) {
        SCOPED_TRACE(liveSegments);
        RecordingSession* session = recording({CaptureChannel::microphone}, liveSegments, 5000);
        session->setQualityPassPending(true);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
        session->setUpdatedAt(before);
        context()->save();
        runPass(session, nothing, nullptr);
        EXPECT_EQ(session->noTranscriptReason(), NoTranscriptReason::noSpeech);
        EXPECT_FALSE(session->qualityPassPending());
        EXPECT_GT(session->updatedAt(), before.addSecs(3000));
        EXPECT_FALSE(session->hasChanges());
        EXPECT_EQ(session->segments().size(), liveSegments);
    }
}

// A pass whose notes fail keeps its transcript and changes the recording as
// a finished pass does: a device that holds the recording already takes
// the transcript in as the later version, and with it that only the notes
// are still owed here.
TEST_F(FinalPassTest, APassWhoseNotesFailTouchesTheRecording)
{
    auto transcriber = std::make_shared<ScriptedTranscriber>();
    transcriber->segments[CaptureChannel::microphone] = {{"Let us start.", 0, 2, 0.9, std::nullopt}};
    auto summarizer = std::make_shared<FailingSummarizer>();
    summarizer->error = fail(ClaudeSummarizerError::api(529, "Overloaded"));
    RecordingSession* session = recording({CaptureChannel::microphone}, 0, 5000);
    session->setQualityPassPending(true);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    session->setUpdatedAt(before);
    context()->save();
    const SessionWire held(*session);

    awaitTask(FinalPassRunner::runPass(session, {}, "Jiwoo", ProcessingPipeline(transcriber, summarizer),
                                       files(session), {"en"}, QStringLiteral("rough notes"), std::nullopt,
                                       QString("cloudDiarized:en-US")));
    ManualClock::settle();
    EXPECT_TRUE(session->qualityPassPending());
    ASSERT_EQ(session->segments().size(), 1);
    EXPECT_GT(session->updatedAt(), before.addSecs(3000));
    EXPECT_FALSE(session->hasChanges());
    const SessionWire told(*session);
    EXPECT_TRUE(told.hasFinalTranscript());
    EXPECT_EQ(told.waitingFor, QStringLiteral("notes"));
    EXPECT_GT(told.updatedAt, held.updatedAt) << "the other device keeps what it held";
}

// The reward and the mark of the mailed minutes are in the settings file
// before the mail is handed to the sender: a quit while it goes loses
// neither, and a pass run again mails nothing more. A mail that fails keeps
// its mark too: it is told on the page and not sent again by itself.
TEST_F(FinalPassTest, TheRewardAndTheMailedMarkAreWrittenBeforeTheMailGoes)
{
    AccountDefaults::setString(QString("lee@example.com"), "summaryEmailRecipient");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the mail fails" : "the mail goes");
        RecordingSession* session = recording({CaptureChannel::microphone});
        const QString uid = session->directoryName();
        QByteArray onDiskAtSend;
        qint64 storedAwardsAtSend = -1;
        int sent = 0;
        FinalPassRunner::outlets().sendSummary = [&, fails](QString, QString, MeetingNotes, QDateTime,
                                                            FinalPassRunner::Outlets::HandingOver handingOver)
            -> QCoro::Task<bool> {
            QCoro::Task<bool> handing = handingOver();
            if (!co_await std::move(handing))
                co_return false;
            ++sent;
            QFile file(UserDefaults::standardFilePath());
            if (file.open(QIODevice::ReadOnly))
                onDiskAtSend = file.readAll();
            storedAwardsAtSend = CompanionProgress::State::decode(
                                     UserDefaults::standard().string("companionProgress").value_or("").toUtf8())
                                     .value_or(CompanionProgress::State{})
                                     .counts.value("meetingSummarized");
            if (fails)
                throw ComposioEmailSender::EmailError::makeHttp(502, "bad gateway");
            co_return true;
        };
        const qint64 awardsBefore = progress->count(CompanionProgress::Event::meetingSummarized);
        auto transcriber = std::make_shared<ScriptedTranscriber>();
        transcriber->segments[CaptureChannel::microphone] = {{"Hello.", 0, 1, 0.9, std::nullopt}};
        auto summarizer = std::make_shared<ScriptedSummarizer>();
        summarizer->notes = launchNotes();
        runPass(session, transcriber, summarizer);
        ASSERT_EQ(sent, 1);
        EXPECT_TRUE(onDiskAtSend.contains(uid.toUtf8())) << "the mark was not written before the mail went";
        EXPECT_EQ(storedAwardsAtSend, awardsBefore + 1) << "the reward was not written before the mail went";
        EXPECT_TRUE(MailedMinutes::contains(uid));
        if (fails)
            EXPECT_EQ(session->processingError(), "Email send failed (HTTP 502): bad gateway");
        EXPECT_EQ(progress->count(CompanionProgress::Event::meetingSummarized), awardsBefore + 1);

        // The pass runs again (a rebuild): the mail does not go again.
        runPass(session, transcriber, summarizer);
        EXPECT_EQ(sent, 1);
    }
}

TEST_F(FinalPassTest, AStartedPassIsInFlightUntilItEndsAndRefusesASecondStart)
{
    setKeys(QString("sk-test"), std::nullopt);
    FakeHttpServer openAI;
    ASSERT_TRUE(openAI.listen());
    UserDefaults::standard().setString("openAIHost", openAI.baseUrl());
    openAI.on("POST", "/v1/audio/transcriptions",
              HttpReply::json(R"({"segments":[{"text":"Hi.","start":0,"end":1,"speaker":"A"}]})"));
    openAI.on("POST", "/v1/responses", HttpReply::json("{}", 500));
    RecordingSession* session = recording({CaptureChannel::microphone});
    session->setProcessingError(QString("old"));

    EXPECT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    EXPECT_TRUE(FinalPassRunner::inFlight().contains(session->directoryName()));
    EXPECT_FALSE(session->processingError());
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_EQ(session->state(), SessionState::ready);  // unchanged while the pass runs
    EXPECT_FALSE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    // The engine it was started with, whatever the setting says (the
    // on-device one here): the meeting page tells what runs.
    EXPECT_EQ(FinalPassRunner::runningEngine(session->directoryName()), TranscriptionEngine::cloudDiarized);
    ASSERT_TRUE(waitUntil([&] { return FinalPassRunner::inFlight().isEmpty(); }, 30000));
    EXPECT_EQ(FinalPassRunner::runningEngine(session->directoryName()), std::nullopt);
    EXPECT_TRUE(session->qualityPassPending());  // the OpenAI summary failed: waits for a retry
    // A server error: the notes are tried again by themselves.
    EXPECT_TRUE(session->processingError()->startsWith(
        "The transcript is done and saved, but the notes couldn't be made. The OpenAI service is busy or failing "
        "right now. OVIK tries again by itself at "))
        << session->processingError()->toStdString();
    EXPECT_TRUE(PassRetryScheduler::shared().hasPlannedTry(session->directoryName()));
    ASSERT_EQ(session->segments().size(), 1);  // the transcription that worked is kept
    EXPECT_EQ(session->segments().first()->text(), "Hi.");
    // The failure's notice comes last, after the pass has left the in-flight
    // set; it is awaited here, so that it cannot reach a later test's outlet.
    EXPECT_TRUE(waitUntil([&] { return outlet.failures.size() == 1; }, 30000)) << outlet.failures.size();
}

// A recording taken in from another device, told it was made of both
// channels, with only the microphone's file downloaded here: no pass runs
// over that part (nothing is sent, it is no recording that needs a
// transcript here), and once the other side's file is here too the pass
// runs over both. A recording made here runs over the files it has.
TEST_F(FinalPassTest, NoPassRunsOverPartOfAnotherDevicesAudio)
{
    setKeys(QString("sk-test"), std::nullopt);
    FakeHttpServer openAI;
    ASSERT_TRUE(openAI.listen());
    UserDefaults::standard().setString("openAIHost", openAI.baseUrl());
    openAI.on("POST", "/v1/audio/transcriptions",
              HttpReply::json(R"({"segments":[{"text":"Hi.","start":0,"end":1,"speaker":"A"}]})"));
    openAI.on("POST", "/v1/responses", HttpReply::json("{}", 500));
    const auto uploads = [&] {
        int count = 0;
        for (const HttpRequest& request : openAI.requests())
            count += request.path == "/v1/audio/transcriptions" ? 1 : 0;
        return count;
    };
    RecordingSession* partial = recording({CaptureChannel::microphone}, 0);
    partial->setRecordedElsewhere(true);
    partial->setRecordedChannels(QStringList{"microphone", "systemAudio"});
    context()->save();
    ASSERT_EQ(partial->sidesMissingHere(), QStringList{"systemAudio"});

    EXPECT_FALSE(FinalPassRunner::startFinalPass(partial, "Me", {}, TranscriptionEngine::cloudDiarized));
    EXPECT_FALSE(FinalPassRunner::inFlight().contains(partial->directoryName()));
    EXPECT_FALSE(partial->qualityPassPending());
    EXPECT_TRUE(FinalPassRunner::sessionsNeedingTranscript(context()).isEmpty());
    EXPECT_EQ(uploads(), 0);

    // The other side's file comes.
    const QString other = partial->directoryName() + "/" + audioFileName(CaptureChannel::systemAudio);
    QFile file(sessionsDirectory() + "/" + other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    partial->appendToAudioAssets(new AudioAsset(CaptureChannel::systemAudio, other, 90));
    context()->save();
    EXPECT_EQ(FinalPassRunner::sessionsNeedingTranscript(context()), QList<RecordingSession*>{partial});
    EXPECT_TRUE(FinalPassRunner::startFinalPass(partial, "Me", {}, TranscriptionEngine::cloudDiarized));
    ASSERT_TRUE(waitUntil([&] { return FinalPassRunner::inFlight().isEmpty(); }, 30000));
    EXPECT_EQ(uploads(), 2);
    EXPECT_EQ(partial->transcriptChannels(), (QStringList{"microphone", "systemAudio"}));
    EXPECT_TRUE(waitUntil([&] { return outlet.failures.size() == 1; }, 30000)) << outlet.failures.size();

    // Made here, with one file: its pass runs over it.
    RecordingSession* here = recording({CaptureChannel::microphone}, 0);
    here->setRecordedChannels(QStringList{"microphone", "systemAudio"});
    EXPECT_TRUE(FinalPassRunner::startFinalPass(here, "Me", {}, TranscriptionEngine::cloudDiarized));
    ASSERT_TRUE(waitUntil([&] { return FinalPassRunner::inFlight().isEmpty(); }, 30000));
    EXPECT_EQ(uploads(), 3);
    EXPECT_TRUE(waitUntil([&] { return outlet.failures.size() == 2; }, 30000)) << outlet.failures.size();
}

// --- A pass whose notes failed ----------------------------------------------------

// Fake OpenAI and Anthropic services and both keys kept; the transcription
// answers, the summary services answer as each case says.
class NotesRetry : public FinalPassTest {
protected:
    void SetUp() override
    {
        FinalPassTest::SetUp();
        setKeys(QString("sk-test"), QString("sk-ant-test"));
        ASSERT_TRUE(openAI.listen());
        ASSERT_TRUE(anthropic.listen());
        UserDefaults::standard().setString("openAIHost", openAI.baseUrl());
        UserDefaults::standard().setString("anthropicHost", anthropic.baseUrl());
        openAI.on("POST", "/v1/audio/transcriptions",
                  HttpReply::json(R"({"segments":[{"text":"We ship on Friday.","start":0,"end":2,"speaker":"A"}]})"));
    }

    int requests(const FakeHttpServer& server, const char* path) const
    {
        int count = 0;
        for (const HttpRequest& request : server.requests())
            count += request.path == QLatin1String(path) ? 1 : 0;
        return count;
    }

    // Starts the pass as a retry does and waits for it to end (and, for a
    // failure, for its notice, so that none reaches a later test).
    void passOver(RecordingSession* session)
    {
        const qsizetype noticed = outlet.failures.size() + outlet.notified.size();
        ASSERT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
        ASSERT_TRUE(waitUntil([&] { return FinalPassRunner::inFlight().isEmpty(); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return outlet.failures.size() + outlet.notified.size() > noticed; }, 30000));
    }

    static HttpReply anthropicError(int status, const char* type, const char* message)
    {
        return HttpReply::json(QStringLiteral(R"({"type":"error","error":{"type":"%1","message":"%2"}})")
                                   .arg(QLatin1String(type), QLatin1String(message))
                                   .toUtf8(),
                               status);
    }

    FakeHttpServer openAI;
    FakeHttpServer anthropic;
};

// Anthropic overloaded, OpenAI's summary failing: the transcript is kept and
// the recording owes only its notes. Every later pass asks for the notes
// from the stored transcript and sends no audio (none is needed: not even
// with the files gone), until a summary service answers.
TEST_F(NotesRetry, ARetryOfFailedNotesSendsNoAudio)
{
    anthropic.on("POST", "/v1/messages", anthropicError(529, "overloaded_error", "Overloaded"));
    openAI.on("POST", "/v1/responses", HttpReply::json("{}", 500));
    RecordingSession* session = recording({CaptureChannel::microphone, CaptureChannel::systemAudio});
    passOver(session);
    EXPECT_EQ(requests(openAI, "/v1/audio/transcriptions"), 2);
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 1);
    EXPECT_EQ(requests(openAI, "/v1/responses"), 1);
    EXPECT_TRUE(session->qualityPassPending());
    EXPECT_TRUE(FinalPassRunner::owesOnlyNotes(session));
    EXPECT_TRUE(session->processingError()->startsWith(N_EN)) << session->processingError()->toStdString();
    ASSERT_EQ(session->segments().size(), 2);  // one turn per channel

    passOver(session);
    EXPECT_EQ(requests(openAI, "/v1/audio/transcriptions"), 2) << "the audio was sent again";
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 2);
    EXPECT_EQ(requests(openAI, "/v1/responses"), 2);
    EXPECT_TRUE(FinalPassRunner::owesOnlyNotes(session));
    EXPECT_TRUE(traceLines().contains("final pass: making the notes of " + session->directoryName()
                                      + " from its stored transcript, no audio sent"));
    // The stored transcript is what the summary service reads.
    EXPECT_TRUE(anthropic.lastRequest().body.contains("We ship on Friday."));

    // The summary service answers; the audio files are gone meanwhile.
    QDir(sessionsDirectory() + "/" + session->directoryName()).removeRecursively();
    openAI.on("POST", "/v1/responses",
              HttpReply::json(R"({"output_text":"{\"title\":\"Release\",\"tldr\":\"Friday.\",\"sections\":[],\"decisions\":[\"Ship\"],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})"));
    passOver(session);
    EXPECT_EQ(requests(openAI, "/v1/audio/transcriptions"), 2);
    EXPECT_EQ(requests(openAI, "/v1/responses"), 3);
    EXPECT_FALSE(session->qualityPassPending());
    EXPECT_FALSE(FinalPassRunner::owesOnlyNotes(session));
    EXPECT_FALSE(session->processingError());
    EXPECT_EQ(session->title(), "Release");
    ASSERT_TRUE(session->note());
    EXPECT_TRUE(session->note()->summaryMarkdown().value_or("").contains("Friday."));
    EXPECT_EQ(session->note()->roughMarkdown(), "rough notes");
    EXPECT_EQ(outlet.notified.size(), 1);
    EXPECT_EQ(session->segments().size(), 2);
}

// Anthropic refusing its key, OpenAI busy: the page names both, with the key
// button, and a timed try is planned for OpenAI. The program's own tries
// (sweeps, timed tries) do not send the refused key again: its pass is told
// the key was refused, OpenAI alone is asked, and the page keeps the key
// button. The user's own retry sends it once more; a new key is sent by the
// next try of its own, and so are notes then made.
TEST_F(NotesRetry, AKeyItsServiceRefusedIsNotSentAgainByTheProgramsOwnTriesUntilItChanges)
{
    anthropic.on("POST", "/v1/messages", anthropicError(401, "authentication_error", "invalid x-api-key"));
    openAI.on("POST", "/v1/responses",
              HttpReply::json(R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})",
                              429));
    RecordingSession* session = recording({CaptureChannel::microphone});
    const QString folder = session->directoryName();
    const auto told = [&] {
        const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(folder);
        return failure && failure->offersKeys() && failure->keyService() == "Anthropic"
               && session->processingError() == failure->storedMessage
               && failure->storedMessage.contains("Anthropic refused the API key");
    };
    passOver(session);
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 1);
    EXPECT_TRUE(told());
    EXPECT_TRUE(PassRetryScheduler::shared().hasPlannedTry(folder)) << "waiting would mend OpenAI";
    const QString settings = UserDefaults::standard().filePath();
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-ant-test")) << "the refused key was written down";

    for (int tries = 0; tries < 2; ++tries) {
        const RefusedKeys::AutomaticTries own;
        passOver(session);
    }
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 1) << "the refused key was sent again";
    EXPECT_EQ(requests(openAI, "/v1/responses"), 3);
    EXPECT_TRUE(told()) << session->processingError().value_or("").toStdString();
    EXPECT_EQ(traceLines().filter("final pass: the Anthropic key it refused is not sent again").size(), 2);

    // Asked for by the user: sent once more.
    PassRetryScheduler::shared().startOver(folder);
    passOver(session);
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 2);
    {
        const RefusedKeys::AutomaticTries own;
        passOver(session);
    }
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 2);

    // A new key: the next try of the program's own sends it.
    setKeys(QString("sk-test"), QString("sk-ant-new"));
    anthropic.on("POST", "/v1/messages", anthropicError(529, "overloaded_error", "Overloaded"));
    {
        const RefusedKeys::AutomaticTries own;
        passOver(session);
    }
    ASSERT_EQ(requests(anthropic, "/v1/messages"), 3);
    EXPECT_EQ(anthropic.lastRequest().header("x-api-key"), "sk-ant-new");
}

// The pass sends OpenAI key K1 with the audio; the user saves K2 while the
// upload is still going, and K1's refusal comes back after that. K1 is the
// key remembered as refused: the program's next try of its own sends K2
// (never tried), and K1, put back, is not sent by them again.
TEST_F(NotesRetry, AKeySavedWhileThePassRunsIsNotTakenForTheOneRefused)
{
    HttpReply refused = HttpReply::json(
        R"({"error":{"message":"Incorrect API key provided: sk-tes***test","type":"invalid_request_error","code":"invalid_api_key"}})",
        401);
    refused.held = true;
    openAI.on("POST", "/v1/audio/transcriptions", refused);
    anthropic.on("POST", "/v1/messages", anthropicError(529, "overloaded_error", "Overloaded"));
    openAI.on("POST", "/v1/responses", HttpReply::json("{}", 500));
    RecordingSession* session = recording({CaptureChannel::microphone});
    const QString folder = session->directoryName();
    const auto carrying = [&](const char* key) {
        int count = 0;
        for (const HttpRequest& request : openAI.requests())
            count += request.path == QLatin1String("/v1/audio/transcriptions")
                     && request.header("authorization") == QLatin1String("Bearer ") + QLatin1String(key);
        return count;
    };

    const qsizetype noticed = outlet.failures.size();
    ASSERT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    ASSERT_TRUE(openAI.waitForRequests(1, 30000)) << "the audio was not sent";
    EXPECT_EQ(carrying("sk-test"), 1);
    // Saved while the upload runs.
    setKeys(QString("sk-proj-saved-meanwhile"), QString("sk-ant-test"));
    EXPECT_EQ(openAI.releaseHeld(), 1);
    ASSERT_TRUE(waitUntil([&] { return FinalPassRunner::inFlight().isEmpty(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return outlet.failures.size() > noticed; }, 30000));
    const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(folder);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->trouble, UserFacingError::Trouble::keyRefused);
    EXPECT_EQ(failure->service, "OpenAI");
    EXPECT_TRUE(RefusedKeys::isRefused("OpenAI", QString("sk-test")));
    EXPECT_FALSE(RefusedKeys::isRefused("OpenAI", QString("sk-proj-saved-meanwhile")));

    // The program's own try sends the key saved meanwhile.
    openAI.on("POST", "/v1/audio/transcriptions",
              HttpReply::json(R"({"segments":[{"text":"We ship on Friday.","start":0,"end":2,"speaker":"A"}]})"));
    {
        const RefusedKeys::AutomaticTries own;
        passOver(session);
    }
    EXPECT_EQ(carrying("sk-proj-saved-meanwhile"), 1) << "the key saved meanwhile was taken for the refused one";
    EXPECT_TRUE(traceLines().filter("final pass: the OpenAI key it refused is not sent again").isEmpty());

    // The refused key put back: the program's own tries do not send it.
    setKeys(QString("sk-test"), QString("sk-ant-test"));
    {
        const RefusedKeys::AutomaticTries own;
        passOver(session);
    }
    EXPECT_EQ(carrying("sk-test"), 1) << "the refused key was sent again";
}

// The user deletes the recording while its audio is being transcribed: once
// the transcription answers, the pass asks no summary service for notes,
// sends no e-mail and tells nobody; it only leaves the in-flight set.
TEST_F(NotesRetry, ARecordingDeletedWhileItIsTranscribedAsksForNoNotes)
{
    HttpReply slow = HttpReply::json(R"({"segments":[{"text":"We ship on Friday.","start":0,"end":2,"speaker":"A"}]})");
    slow.held = true;
    openAI.on("POST", "/v1/audio/transcriptions", slow);
    anthropic.on("POST", "/v1/messages", HttpReply::json("{}", 500));
    openAI.on("POST", "/v1/responses", HttpReply::json("{}", 500));
    AccountDefaults::setString(QString("me@example.com"), "summaryEmailRecipient");
    RecordingSession* session = recording({CaptureChannel::microphone, CaptureChannel::systemAudio});
    const QString folder = session->directoryName();
    ASSERT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
    ASSERT_TRUE(openAI.waitForRequests(2, 30000)) << "the channels were not sent";

    context()->remove(session);
    context()->save();
    EXPECT_EQ(openAI.releaseHeld(), 2);
    ASSERT_TRUE(waitUntil([&] { return !FinalPassRunner::inFlight().contains(folder); }, 30000));
    ManualClock::settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(anthropic, "/v1/messages"), 0) << "the deleted recording's notes were asked for";
    EXPECT_EQ(requests(openAI, "/v1/responses"), 0) << "the deleted recording's notes were asked for";
    EXPECT_EQ(requests(openAI, "/v1/audio/transcriptions"), 2);
    EXPECT_TRUE(outlet.emails.isEmpty());
    EXPECT_TRUE(outlet.notified.isEmpty());
    EXPECT_TRUE(outlet.failures.isEmpty());
}

// Another device's pass comes in from the relay while this one runs: its
// transcript and notes end the recording's wait. This pass then asks for no
// notes, stores nothing of what it got (a transcript, notes or a failure),
// plans no timed try and tells nobody; the recording keeps what the other
// device made. Whether the wire lands while the audio is transcribed or
// while only the notes are asked for, and whatever those answer.
TEST_F(NotesRetry, APassDoneOnAnotherDeviceMeanwhileEndsThisOneWithoutItsResult)
{
    struct Case {
        const char* name;
        bool owesOnlyNotes;  // the pass asks only for the notes
        bool answers;        // the request held meanwhile answers; else it fails
    };
    const Case cases[] = {
        {"transcribing, the service answers", false, true},
        {"transcribing, the service fails", false, false},
        {"making the notes, the service answers", true, true},
        {"making the notes, the service fails", true, false},
    };
    const QByteArray notesReply =
        R"({"output_text":"{\"title\":\"Mine\",\"tldr\":\"Made here.\",\"sections\":[],\"decisions\":[],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAI.clearRequests();
        anthropic.clearRequests();
        outlet = Outlet();
        setKeys(QString("sk-test"), std::nullopt);
        HttpReply held = c.owesOnlyNotes ? (c.answers ? HttpReply::json(notesReply) : HttpReply::json("{}", 500))
                                         : (c.answers ? HttpReply::json(R"({"segments":[{"text":"Made here.","start":0,"end":2,"speaker":"A"}]})")
                                                      : HttpReply::json("{}", 500));
        held.held = true;
        openAI.on("POST", c.owesOnlyNotes ? "/v1/responses" : "/v1/audio/transcriptions", held);
        if (!c.owesOnlyNotes)
            openAI.on("POST", "/v1/responses", HttpReply::json(notesReply));
        RecordingSession* session = recording({CaptureChannel::microphone, CaptureChannel::systemAudio}, 0);
        session->setQualityPassPending(true);
        if (c.owesOnlyNotes) {
            session->appendToSegments(new StoredSegment("Stored here.", 0, 2, CaptureChannel::microphone, "A", true));
            session->setTranscriptSource(QString("cloudDiarized:ko-KR"));
        }
        context()->save();
        const QString folder = session->directoryName();
        ASSERT_TRUE(FinalPassRunner::startFinalPass(session, "Me", {}, TranscriptionEngine::cloudDiarized));
        ASSERT_TRUE(openAI.waitForRequests(c.owesOnlyNotes ? 1 : 2, 30000)) << "the pass did not ask";

        // The other device's recording, newer, as the relay applies it.
        SessionWire wire(*session);
        SessionWire::SegmentWire made;
        made.text = QStringLiteral("Made on the other device.");
        made.end = 3;
        made.channelRaw = QStringLiteral("microphone");
        made.isFinal = true;
        wire.segments = {made};
        wire.transcriptSource = QStringLiteral("cloudDiarized:ko-KR");
        wire.noTranscriptReason.reset();
        wire.summaryMarkdown = QStringLiteral("Summary from the other device.");
        wire.updatedAt = session->updatedAt().addSecs(60);
        wire.apply(*session, *context());
        context()->save();
        EXPECT_FALSE(session->qualityPassPending());

        EXPECT_EQ(openAI.releaseHeld(), c.owesOnlyNotes ? 1 : 2);
        ASSERT_TRUE(waitUntil([&] { return !FinalPassRunner::inFlight().contains(folder); }, 30000));
        ManualClock::settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(requests(openAI, "/v1/responses"), c.owesOnlyNotes ? 1 : 0) << "a second request for the notes";
        EXPECT_EQ(requests(openAI, "/v1/audio/transcriptions"), c.owesOnlyNotes ? 0 : 2);
        EXPECT_FALSE(session->qualityPassPending());
        EXPECT_FALSE(session->processingError());
        EXPECT_FALSE(session->hasChanges());
        ASSERT_EQ(session->segments().size(), 1);
        EXPECT_EQ(session->segments().first()->text(), "Made on the other device.");
        EXPECT_EQ(session->transcriptSource(), QString("cloudDiarized:ko-KR"));
        ASSERT_TRUE(session->note());
        EXPECT_EQ(session->note()->summaryMarkdown(), QString("Summary from the other device."));
        EXPECT_NE(session->title(), "Mine");
        EXPECT_FALSE(PassRetryScheduler::shared().hasPlannedTry(folder));
        EXPECT_FALSE(PassRetryScheduler::shared().failureOf(folder));
        EXPECT_TRUE(outlet.failures.isEmpty());
        EXPECT_TRUE(outlet.notified.isEmpty());
        EXPECT_TRUE(outlet.emails.isEmpty());
        EXPECT_TRUE(traceLines().contains("final pass: " + folder
                                          + " was transcribed on another device meanwhile, this pass keeps nothing"));
    }
}

// What makes a recording owe only its notes: waiting for its pass, with the
// transcript a final pass stored (not the live one, not none).
TEST_F(FinalPassTest, OnlyATranscriptAFinalPassMadeLeavesTheNotesAlone)
{
    struct Case {
        const char* name;
        bool pending;
        int segments;
        std::optional<QString> source;
        bool notesOnly;
    };
    const Case cases[] = {
        {"final transcript, waiting", true, 1, QString("cloudDiarized:ko"), true},
        {"on-device final transcript, waiting", true, 1, QString("localFree:en-US"), true},
        {"live transcript", true, 1, QString("live:en-US"), false},
        {"no source kept", true, 1, std::nullopt, false},
        {"no segments", true, 0, QString("cloudDiarized:"), false},
        {"not waiting", false, 1, QString("cloudDiarized:"), false},
    };
    for (const Case& c : cases) {
        RecordingSession* session = recording({CaptureChannel::microphone}, c.segments);
        session->setQualityPassPending(c.pending);
        session->setTranscriptSource(c.source);
        EXPECT_EQ(FinalPassRunner::owesOnlyNotes(session), c.notesOnly) << c.name;
    }
}

// With both keys and both failing, both services are named, each by what it
// met, a refused key or used-up credit of Anthropic too; the fallback's
// trouble decides what comes next (a failing OpenAI gets its timed try), and
// a refused key of either keeps the key button.
TEST_F(NotesRetry, WithBothKeysFailingBothAreToldAndTheFallbacksTroubleDecidesWhatComesNext)
{
    struct Case {
        const char* name;
        HttpReply anthropicReply;
        HttpReply openAIReply;
        UserFacingError::Trouble trouble;
        const char* english;
        bool timedTry;
        bool keys;
    };
    const Case cases[] = {
        {"anthropic key refused, openai failing", anthropicError(401, "authentication_error", "invalid x-api-key"),
         HttpReply::json("{}", 500), Trouble::busy,
         N_EN "Anthropic refused the API key. The OpenAI service, asked instead, is busy or failing right now. OVIK "
              "tries again by itself at ",
         true, true},
        {"anthropic credit, openai failing",
         anthropicError(400, "invalid_request_error", "Your credit balance is too low to access the Anthropic API."),
         HttpReply::json("{}", 503), Trouble::busy,
         N_EN "The Anthropic account is out of credit or over its usage limit. The OpenAI service, asked instead, is "
              "busy or failing right now. OVIK tries again by itself at ",
         true, false},
        {"anthropic busy, openai key refused", anthropicError(529, "overloaded_error", "Overloaded"),
         HttpReply::json(R"({"error":{"message":"Incorrect API key provided: sk-tes***test","code":"invalid_api_key"}})", 401),
         Trouble::keyRefused,
         N_EN "The Anthropic service is busy or failing right now. OpenAI, asked instead, refused its API key. Check "
              "the OpenAI key in Settings › API Keys — saving a new key tries again right away.",
         false, true},
        {"both failing", anthropicError(529, "overloaded_error", "Overloaded"), HttpReply::json("{}", 500),
         Trouble::busy,
         N_EN "The Anthropic service is busy or failing right now. The OpenAI service, asked instead, is busy or "
              "failing too. OVIK tries again by itself at ",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        anthropic.on("POST", "/v1/messages", c.anthropicReply);
        openAI.on("POST", "/v1/responses", c.openAIReply);
        RecordingSession* session = recording({CaptureChannel::microphone});
        passOver(session);
        const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(session->directoryName());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->trouble, c.trouble);
        EXPECT_TRUE(session->processingError()->startsWith(QString::fromUtf8(c.english)))
            << session->processingError()->toStdString();
        EXPECT_EQ(failure->offersKeys(), c.keys);
        EXPECT_EQ(PassRetryScheduler::shared().hasPlannedTry(session->directoryName()), c.timedTry);
    }
}

// --- Engine and pipeline ---------------------------------------------------------

TEST_F(FinalPassTest, PipelineFollowsEngineSettingAndKeys)
{
    struct Case {
        const char* name;
        const char* engineSetting;  // nullptr: absent
        std::optional<TranscriptionEngine> argument;
        std::optional<QString> openAI;
        std::optional<QString> anthropic;
        bool legacy;
        bool hasPipeline;
        const char* transcriber;  // "cloud", "apple", "legacy"
        const char* summarizer;   // "", "claude", "openai", "fallback"
    };
    const QList<Case> cases{
        {"absent engine, no keys", nullptr, {}, {}, {}, false, true, "apple", ""},
        {"unknown engine text", "something", {}, {}, {}, false, true, "apple", ""},
        {"legacy speech", nullptr, {}, {}, {}, true, true, "legacy", ""},
        {"cloud without key", "cloudDiarized", {}, {}, QString("ant"), false, false, "", ""},
        {"cloud with empty key", "cloudDiarized", {}, QString(""), {}, false, false, "", ""},
        {"cloud with key", "cloudDiarized", {}, QString("oai"), {}, false, true, "cloud", "openai"},
        {"argument overrides setting", "cloudDiarized", TranscriptionEngine::localFree, {}, QString("ant"), false, true,
         "apple", "claude"},
        {"both keys", nullptr, {}, QString("oai"), QString("ant"), false, true, "apple", "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setString("transcriptionEngine",
                                           c.engineSetting ? std::optional<QString>(c.engineSetting) : std::nullopt);
        UserDefaults::standard().setBool("legacySpeech", c.legacy);
        setKeys(c.openAI, c.anthropic);
        const std::optional<ProcessingPipeline> pipeline = FinalPassRunner::makePipeline(c.argument);
        ASSERT_EQ(pipeline.has_value(), c.hasPipeline);
        if (!pipeline)
            continue;
        const FinalTranscriber* t = pipeline->finalTranscriber().get();
        const QString transcriber = dynamic_cast<const OpenAIDiarizedTranscriber*>(t) ? "cloud"
            : dynamic_cast<const LegacyFileTranscriber*>(t)                          ? "legacy"
            : dynamic_cast<const AppleFileTranscriber*>(t)                           ? "apple"
                                                                                     : "?";
        EXPECT_EQ(transcriber, c.transcriber);
        const Summarizer* s = pipeline->summarizer().get();
        const QString summarizer = !s                                         ? ""
            : dynamic_cast<const FallbackSummarizer*>(s)                      ? "fallback"
            : dynamic_cast<const ClaudeSummarizer*>(s)                        ? "claude"
            : dynamic_cast<const OpenAISummarizer*>(s)                        ? "openai"
                                                                              : "?";
        EXPECT_EQ(summarizer, c.summarizer);
        if (auto* f = dynamic_cast<const FallbackSummarizer*>(s)) {
            EXPECT_TRUE(dynamic_cast<const ClaudeSummarizer*>(f->primary.get()));
            EXPECT_TRUE(dynamic_cast<const OpenAISummarizer*>(f->fallback.get()));
        }
        if (auto* claude = dynamic_cast<const ClaudeSummarizer*>(s)) {
            EXPECT_EQ(claude->model, "claude-sonnet-5");
            EXPECT_EQ(claude->maxTokens, 8192);
        }
        if (auto* openAI = dynamic_cast<const OpenAISummarizer*>(s)) {
            EXPECT_EQ(openAI->model, "gpt-5-mini");
            EXPECT_EQ(openAI->endpoint.path(), "/v1/responses");
        }
        if (auto* cloud = dynamic_cast<const OpenAIDiarizedTranscriber*>(t)) {
            EXPECT_EQ(cloud->model, "gpt-4o-transcribe-diarize");
            EXPECT_EQ(cloud->endpoint.path(), "/v1/audio/transcriptions");
        }
    }
}

TEST_F(FinalPassTest, KeyChecksCountEmptyKeysAsAbsent)
{
    setKeys(QString(""), std::nullopt);
    EXPECT_FALSE(FinalPassRunner::hasOpenAIKey());
    EXPECT_FALSE(FinalPassRunner::hasSummarizerKey());
    setKeys(QString("oai"), std::nullopt);
    EXPECT_TRUE(FinalPassRunner::hasOpenAIKey());
    EXPECT_TRUE(FinalPassRunner::hasSummarizerKey());
    setKeys(std::nullopt, QString("ant"));
    EXPECT_FALSE(FinalPassRunner::hasOpenAIKey());
    EXPECT_TRUE(FinalPassRunner::hasSummarizerKey());
}

TEST_F(FinalPassTest, LocaleAndHintsFromTheSetting)
{
    struct Case {
        std::optional<QString> setting;
        QString locale;
        QList<QString> hints;
    };
    for (const Case& c : QList<Case>{{std::nullopt, "ko-KR", {}},
                                     {QString("auto"), "ko-KR", {}},
                                     {QString("ko-KR"), "ko-KR", {"ko"}},
                                     {QString("en-US"), "en-US", {"en"}},
                                     {QString("ja-JP"), "ja-JP", {}}}) {
        SCOPED_TRACE(c.setting.value_or("absent").toStdString());
        UserDefaults::standard().setString("transcribeLocale", c.setting);
        EXPECT_EQ(transcriptionLocaleIdentifier(), c.locale);
        EXPECT_EQ(transcriptionLanguageHints(), c.hints);
        const auto pipeline = FinalPassRunner::makePipeline(TranscriptionEngine::localFree);
        auto* apple = dynamic_cast<const AppleFileTranscriber*>(pipeline->finalTranscriber().get());
        ASSERT_TRUE(apple);
        EXPECT_EQ(apple->locale()->identifier, c.locale);
    }
}

// --- Library queries --------------------------------------------------------------

TEST_F(FinalPassTest, LibraryQueriesCountOnlyUsableFilesAtSafePaths)
{
    clock.advance(60);
    RecordingSession* older = recording({CaptureChannel::microphone}, 0, 4097);
    clock.advance(60);
    RecordingSession* newer = recording(kBoth, 0, 5000);
    RecordingSession* tiny = recording({CaptureChannel::microphone}, 0, 4096);
    RecordingSession* withTranscript = recording({CaptureChannel::microphone}, 1, 5000);
    RecordingSession* busy = recording({CaptureChannel::microphone}, 0, 5000, SessionState::processing);
    RecordingSession* failed = recording({CaptureChannel::microphone}, 0, 5000, SessionState::failed);
    RecordingSession* escaping = recording({CaptureChannel::microphone}, 0, 5000);
    // A relative path from the relay that reaches outside its folder.
    escaping->audioAssets().first()->setRelativePath(older->directoryName() + "/../" + older->directoryName()
                                                     + "/microphone.m4a");
    RecordingSession* absolute = recording({CaptureChannel::microphone}, 0, 5000);
    absolute->audioAssets().first()->setRelativePath(sessionsDirectory() + "/" + older->directoryName()
                                                     + "/microphone.m4a");
    newer->audioAssets().first()->setDuration(-5);  // counts as 0

    EXPECT_EQ(FinalPassRunner::sessionsNeedingTranscript(context()),
              (QList<RecordingSession*>{newer, failed, older}));
    EXPECT_DOUBLE_EQ(FinalPassRunner::billableAudioSeconds({older, newer, tiny}), 90 + 90);
    EXPECT_TRUE(FinalPassRunner::hasLocalAudio(older));
    EXPECT_FALSE(FinalPassRunner::hasLocalAudio(tiny));
    EXPECT_FALSE(FinalPassRunner::hasLocalAudio(escaping));
    EXPECT_FALSE(FinalPassRunner::hasLocalAudio(absolute));
    (void)withTranscript;
    (void)busy;

    // What stands at a channel file's place: a link is followed to what it
    // names, a folder or a link to nothing is no file.
    const auto replaced = [&](const std::function<void(const QString& path)>& make) {
        RecordingSession* session = recording({CaptureChannel::microphone}, 1, 5000);
        const QString path = files(session).value(CaptureChannel::microphone);
        EXPECT_TRUE(QFile::remove(path));
        make(path);
        return session;
    };
    const QString usableElsewhere = home().dataHome() + "/elsewhere.m4a";
    QFile elsewhere(usableElsewhere);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write(QByteArray(5000, 'x'));
    elsewhere.close();
    RecordingSession* linked = replaced([&](const QString& path) { QFile::link(usableElsewhere, path); });
    RecordingSession* dangling = replaced([&](const QString& path) { QFile::link(path + ".gone", path); });
    RecordingSession* folder = replaced([](const QString& path) { QDir().mkpath(path); });
    EXPECT_EQ(FinalPassRunner::withLocalAudio({linked, dangling, folder, older}),
              (QList<RecordingSession*>{linked, older}));
    EXPECT_DOUBLE_EQ(FinalPassRunner::billableAudioSeconds({linked, dangling, folder}), 90);
}

TEST_F(FinalPassTest, TitleOfAStopInKoreanMonthNames)
{
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(FinalPassRunner::recordingTitle(QDateTime(QDate(2025, 3, 3), QTime(14, 5), Qt::UTC)),
              QString::fromUtf8("Recording 3월 3, 14:05"));
    EXPECT_EQ(FinalPassRunner::recordingTitle(QDateTime(QDate(2025, 12, 25), QTime(9, 7), Qt::UTC)),
              QString::fromUtf8("Recording 12월 25, 09:07"));
}

} // namespace
