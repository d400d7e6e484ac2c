// The final pass over a saved recording and how it is started.
#include "App/Recording/FinalPassRunner.h"

#include "App/Companion/CompanionProgress.h"

#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RosterNameMapper.h"
#include "App/Recording/TranscriptionPlan.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Intelligence/Summarizer.h"
#include "Core/UserDefaults.h"
#include "Store/AudioAsset.h"
#include "Store/RecordingCopy.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"
#include "Transcribe/AudioFiles.h"
#include "Transcribe/Transcriber.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace ovik::FinalPassRunner {

namespace {

// Saves the recording's context; the error, if any, is returned, not thrown.
std::exception_ptr save(RecordingSession* session)
{
    ModelContext* context = session ? session->modelContext() : nullptr;
    if (!context)
        return nullptr;
    try {
        context->save();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A session the user deleted while its pass ran is left alone.
bool gone(const QPointer<RecordingSession>& session)
{
    return !session || session->isDeleted();
}

std::optional<QByteArray> encodeDecisions(const QList<QString>& decisions)
{
    QJsonArray array;
    for (const QString& decision : decisions)
        array.append(decision);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> encodeActionItems(const QList<MeetingNotes::ActionItem>& items)
{
    QJsonArray array;
    for (const MeetingNotes::ActionItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// "{"S1": "Ana", …}" — the renames in a stable order.
QString describeRenames(const QHash<QString, QString>& renames)
{
    QStringList keys = renames.keys();
    keys.sort();
    QStringList pairs;
    for (const QString& key : keys)
        pairs << QStringLiteral("\"%1\": \"%2\"").arg(key, renames.value(key));
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The pass's transcript replaces the recording's segments, with the
// speakers the meeting's rosters name.
void keepTranscript(RecordingSession* session, const AttributedTranscript& transcript,
                    const QList<RosterSnapshot>& snapshots, const std::optional<QDateTime>& startedAt,
                    const QString& ownerName, const std::optional<QString>& source)
{
    session->setTranscriptSource(source);
    session->setNoTranscriptReason(std::nullopt);
    QList<StoredSegment*> segments;
    for (const SpeakerTurn& turn : transcript.turns) {
        const QString speaker = transcript.speakerNames.value(turn.speakerKey, turn.speakerKey);
        segments.append(new StoredSegment(turn.text, turn.start, turn.end, turn.channel, speaker, true));
    }
    session->replaceSegments(segments);

    if (startedAt && !snapshots.isEmpty()) {
        QList<StoredSegment*> remote;
        QList<RosterNameMapper::TurnRef> refs;
        for (StoredSegment* segment : session->segmentsByStart()) {
            if (segment->channelRaw() == toRaw(CaptureChannel::microphone))
                continue;
            remote.append(segment);
            refs.append({segment->speakerKey().value_or(QStringLiteral("Other")), segment->start(), segment->end()});
        }
        const QHash<QString, QString> renames = RosterNameMapper::renames(snapshots, *startedAt, refs, ownerName);
        if (!renames.isEmpty()) {
            for (StoredSegment* segment : remote) {
                const QString key = segment->speakerKey().value_or(QStringLiteral("Other"));
                if (renames.contains(key))
                    segment->setSpeakerKey(renames.value(key));
            }
            trace(QStringLiteral("roster renames applied: ") + describeRenames(renames));
        }
    }
}

// The transcript the pass kept is of the channels in `files`, the ones
// whose audio was here: other devices tell by it whether it heard all of
// theirs.
void keepChannelsHeard(RecordingSession* session, const QHash<CaptureChannel, QString>& files)
{
    QStringList channels;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        channels.append(toRaw(it.key()));
    session->setTranscriptChannels(channels);
}

// The engines of the passes that transcribe now, by folder.
QHash<QString, TranscriptionEngine>& runningEngines()
{
    static QHash<QString, TranscriptionEngine> engines;
    return engines;
}

// The pass no longer runs: the screens that show it running follow.
void leaveInFlight(const QString& directory)
{
    runningEngines().remove(directory);
    if (inFlight().remove(directory))
        PassRetryScheduler::shared().notePassesChanged();
}

// A pass starts with its recording waiting for it; only another device's
// pass, taken in from the relay meanwhile, ends that wait before the pass
// does. What this pass would make then is made already: it sends nothing
// more and keeps nothing (the relay has forgotten its failures and timed
// tries). `waited`: the recording waited when the pass started.
bool doneElsewhere(const QPointer<RecordingSession>& session, bool waited)
{
    return waited && session && !session->qualityPassPending();
}

void dropForTheOtherDevice(const QString& directory)
{
    trace(QStringLiteral("final pass: ") + directory
          + QStringLiteral(" was transcribed on another device meanwhile, this pass keeps nothing"));
    leaveInFlight(directory);
}

// `sent`: the keys the pass sent, by which a refusal is remembered.
void failurePath(const QPointer<RecordingSession>& session, std::exception_ptr error,
                 const RefusedKeys::SentKeys& sent, bool transcriptMade = false)
{
    if (gone(session))
        return;
    // What the pass could not make: the notes alone, or the transcript too
    // (and whether a live one is there to read meanwhile).
    const PassFailure::Stage stage = transcriptMade                ? PassFailure::Stage::notes
                                     : session->segments().isEmpty() ? PassFailure::Stage::transcript
                                                                     : PassFailure::Stage::finalTranscript;
    const QString uid = session->directoryName();
    // The scheduler keeps it and plans the next automatic try where one
    // can help; the recording keeps the sentence.
    const PassFailure failure = PassRetryScheduler::shared().passFailed(uid, PassFailure::of(error, stage), sent);
    session->setState(SessionState::ready);
    session->setQualityPassPending(true);
    session->setProcessingError(failure.storedMessage);
    save(session);
    QString next;
    if (failure.nextTry)
        next = QStringLiteral(", tries again by itself at ") + failure.nextTry->toUTC().toString(Qt::ISODate);
    else if (failure.stoppedTrying)
        next = QStringLiteral(", stopped trying by itself");
    trace(QStringLiteral("final pass failed for ") + uid + QStringLiteral(" (")
          + UserFacingError::troubleName(failure.trouble) + QStringLiteral("): ") + failure.detail + next);
    const QString title = session->title();
    const QString message = failure.storedMessage;
    // Told from the event loop, not waited for, in the same words as the
    // page.
    QTimer::singleShot(0, QCoreApplication::instance(), [title, message, uid] {
        if (const auto& notify = outlets().notifyProcessingFailed)
            notify(title, message, uid);
    });
}

// Completion steps of a pass that made notes, in order; none of their
// failures undoes the pass. What they change in the settings (the reward,
// the mark of the mailed minutes) is written in one write off the GUI
// thread before the mail goes, so that a quit while it is sent loses
// neither and a pass run again mails nothing more. The mark stays whatever
// the sender answers: a request cut by the quit may have gone out all the
// same, and a mail that failed is told on the page, not sent again by
// itself. The note goes into the vault as the settings, off the GUI thread.
QCoro::Task<> completeWithNotes(QPointer<RecordingSession> session, MeetingNotes notes)
{
    // The companion's reward comes first, before anyone is told.
    const QPointer<CompanionProgress> progress(&CompanionProgress::shared());
    progress->awardUnsaved(CompanionProgress::Event::meetingSummarized);
    const QString title = session->title();
    const int actionCount = int(notes.actionItems.size());
    const QString uid = session->directoryName();
    QTimer::singleShot(0, QCoreApplication::instance(), [title, actionCount, uid] {
        if (const auto& notify = outlets().notifyNotesReady)
            notify(title, actionCount, uid);
    });
    const auto keep = [progress, uid](bool marked) -> QCoro::Task<> {
        if (!progress) {
            if (marked)
                MailedMinutes::insert(uid);
            co_return;
        }
        QCoro::Task<bool> saving = progress->saveWith({QString::fromLatin1(MailedMinutes::key)},
                                                      [marked, uid](UserDefaults::Values& values) {
                                                          if (marked)
                                                              MailedMinutes::insertInto(values, uid);
                                                      });
        co_await std::move(saving);
    };
    bool marked = false;
    QCoro::Task<bool> emailing = emailSummaryUnmarked(session, notes, [&marked, keep]() -> QCoro::Task<> {
        marked = true;
        QCoro::Task<> keeping = keep(true);
        co_await std::move(keeping);
    });
    co_await std::move(emailing);
    if (!gone(session)) {
        QCoro::Task<> exporting = exportToVaultIfEnabled(session);
        co_await std::move(exporting);
    }
    // No mail went: the reward is written now.
    if (!marked) {
        QCoro::Task<> keeping = keep(false);
        co_await std::move(keeping);
    }
}

// The notes go into the recording's note (a new one, with the rough notes,
// when it has none); a title they bring becomes the recording's.
void keepNotes(RecordingSession* session, const MeetingNotes& notes, const std::optional<QString>& roughNotes)
{
    SessionNote* note = session->note();
    if (!note) {
        note = new SessionNote(roughNotes.value_or(QString()));
        session->setNote(note);
    }
    note->setSummaryMarkdown(notes.summaryMarkdown);
    note->setEnhancedMarkdown(notes.enhancedNotesMarkdown);
    note->setDecisionsJSON(encodeDecisions(notes.decisions));
    note->setActionItemsJSON(encodeActionItems(notes.actionItems));
    if (!notes.title.isEmpty())
        session->setTitle(notes.title);
}

// The pass made what it owed: the notes (when there are any) are stored, the
// recording no longer waits, and the completion steps follow.
QCoro::Task<> finishPass(QPointer<RecordingSession> session, std::optional<MeetingNotes> notes,
                         std::optional<QString> roughNotes, QString directory, RefusedKeys::SentKeys sent)
{
    if (notes)
        keepNotes(session, *notes, roughNotes);
    session->setState(SessionState::ready);
    session->setQualityPassPending(false);
    session->setProcessingError(std::nullopt);
    session->touch();
    if (std::exception_ptr error = save(session)) {
        failurePath(session, error, sent);
        leaveInFlight(directory);
        co_return;
    }
    PassRetryScheduler::shared().passEnded(directory);
    // Made by the service asked instead: a refused key behind them is told
    // on the page.
    if (notes && notes->firstServiceFailure)
        PassRetryScheduler::shared().notesMadeInstead(
            directory, PassFailure::of(notes->firstServiceFailure, PassFailure::Stage::notes), sent);
    if (notes) {
        QCoro::Task<> completing = completeWithNotes(session, *notes);
        co_await completing;
    }
    leaveInFlight(directory);
}

// The transcript the recording keeps, as the summarizer reads one: its
// segments in order, each under the name of its speaker.
AttributedTranscript storedTranscript(RecordingSession* session)
{
    AttributedTranscript transcript;
    for (StoredSegment* segment : session->segmentsByStart()) {
        const SpeakerRecord* speaker = segment->speaker();
        const QString name = speaker ? speaker->name() : segment->speakerKey().value_or(QStringLiteral("Other"));
        transcript.turns.append(SpeakerTurn{name, segment->text(), segment->start(), segment->end(),
                                            fromRaw<CaptureChannel>(segment->channelRaw())
                                                .value_or(CaptureChannel::microphone)});
    }
    return transcript;
}

} // namespace

QSet<QString>& inFlight()
{
    static QSet<QString> set;
    return set;
}

std::optional<TranscriptionEngine> runningEngine(const QString& directory)
{
    const auto found = runningEngines().constFind(directory);
    if (found == runningEngines().constEnd() || !inFlight().contains(directory))
        return std::nullopt;
    return *found;
}

QSet<QString>& recordedThisRun()
{
    static QSet<QString> set;
    return set;
}

QString noKeyMessage()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("화자분리 전사를 켜뒀는데 OpenAI 키가 없어요. 설정에서 키를 넣거나, 전사 엔진을 '기기에서 "
                       "(무료)'로 바꾸면 바로 처리돼요."),
        QStringLiteral("Speaker-separated transcription is selected but there's no OpenAI key. Add one in Settings, "
                       "or switch the transcription engine to \"On this device (free)\" and this runs right away."));
}

bool holdsTooLittleToTranscribe(const QHash<CaptureChannel, QString>& files)
{
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile() || info.size() <= 0 || info.size() > ProcessingPipeline::emptyFileBytes)
            continue;
        try {
            AudioFileReader reader(file);
            if (!reader.read(1).empty())
                return true;
        } catch (const std::exception&) {
            // No audio in it (the container alone, or not audio at all).
        }
    }
    return false;
}

namespace {

// The sentences a pass that found nothing stores, Korean then English.
struct NothingSentence {
    NothingFound kind;
    const char* korean;
    const char* english;
};
constexpr NothingSentence kNothingSentences[] = {
    {NothingFound::tooShort, "녹음이 너무 짧아서 전사할 수 없어요.", "This recording is too short to transcribe."},
    {NothingFound::noAudio, "이 녹음에는 소리가 담기지 않았어요 — 오디오 파일이 비어 있어요.",
     "This recording captured no audio — the file came back empty."},
    {NothingFound::noSpeech,
     "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 그대로 있고, "
     "요약은 만들지 않았어요.",
     "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
     "below. No summary was made."},
    {NothingFound::noSpeech, "녹음에서 말소리를 찾지 못했어요.", "No speech was found in this recording."},
    // As the third, where the recording holds a summary all the same (made
    // on another device, or by an earlier pass).
    {NothingFound::noSpeech,
     "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 그대로 있어요.",
     "The high-quality pass found no speech, so the transcript your device made while recording was kept — it's "
     "below."},
};

// The recording keeps a summary in its note.
bool holdsSummary(const RecordingSession& session)
{
    const SessionNote* note = session.note();
    return note && note->summaryMarkdown() && !note->summaryMarkdown()->trimmed().isEmpty();
}

QString say(const NothingSentence& sentence)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(sentence.korean), QString::fromUtf8(sentence.english));
}

} // namespace

QString noSpeechMessage(std::optional<ProcessingPipeline::EmptyReason> reason, bool hadLiveTranscript,
                        bool tooShort)
{
    if (reason == ProcessingPipeline::EmptyReason::noAudioCaptured)
        return say(kNothingSentences[tooShort ? 0 : 1]);
    return say(kNothingSentences[hadLiveTranscript ? 2 : 3]);
}

std::optional<NothingFound> nothingFoundOf(const RecordingSession& session)
{
    switch (session.noTranscriptReason().value_or(NoTranscriptReason::waiting)) {
    case NoTranscriptReason::noAudio: return NothingFound::noAudio;
    case NoTranscriptReason::tooShort: return NothingFound::tooShort;
    case NoTranscriptReason::noSpeech: return NothingFound::noSpeech;
    case NoTranscriptReason::waiting:
    case NoTranscriptReason::waitingForNotes: break;
    }
    return nothingFoundIn(session.processingError());
}

std::optional<QString> toldNothingFound(const RecordingSession& session)
{
    if (session.qualityPassPending())
        return std::nullopt;
    switch (session.noTranscriptReason().value_or(NoTranscriptReason::waiting)) {
    case NoTranscriptReason::noAudio: return say(kNothingSentences[1]);
    case NoTranscriptReason::tooShort: return say(kNothingSentences[0]);
    case NoTranscriptReason::noSpeech:
        if (session.segments().isEmpty())
            return say(kNothingSentences[3]);
        return say(kNothingSentences[holdsSummary(session) ? 4 : 2]);
    case NoTranscriptReason::waiting:
    case NoTranscriptReason::waitingForNotes: break;
    }
    return std::nullopt;
}

std::optional<NothingFound> nothingFoundIn(const std::optional<QString>& storedMessage)
{
    if (!storedMessage)
        return std::nullopt;
    for (const NothingSentence& sentence : kNothingSentences)
        if (*storedMessage == QString::fromUtf8(sentence.korean) || *storedMessage == QString::fromUtf8(sentence.english))
            return sentence.kind;
    return std::nullopt;
}

bool owesOnlyNotes(const RecordingSession* session)
{
    if (!session || !session->qualityPassPending() || session->segments().isEmpty())
        return false;
    // The stop keeps "live:…" for the live transcript; a final pass keeps
    // its engine's name, and does so only once its transcript is stored.
    const std::optional<QString> source = session->transcriptSource();
    return source && !source->isEmpty() && !source->startsWith(QLatin1String("live:"));
}

bool startFinalPass(RecordingSession* session, const QString& ownerName, const QList<QString>& languageHints,
                    std::optional<TranscriptionEngine> engine)
{
    if (!session || session->isDeleted())
        return false;
    const SessionState state = session->state();
    if (state != SessionState::ready && state != SessionState::failed)
        return false;
    const QList<AudioAsset*> assets = session->audioAssets();
    if (assets.isEmpty())
        return false;
    const QString directory = session->directoryName();
    if (inFlight().contains(directory))
        return false;
    // A recording whose transcript is stored owes only its notes: the
    // summarizer alone is asked, and no audio is read or sent.
    const bool notesOnly = owesOnlyNotes(session);
    std::shared_ptr<const Summarizer> summarizer;
    QHash<CaptureChannel, QString> files;
    if (notesOnly) {
        summarizer = makeSummarizer();
        if (!summarizer)
            return false;
    } else {
        for (AudioAsset* asset : assets) {
            const std::optional<QString> path = channelFilePath(*asset);
            if (path && QFileInfo::exists(*path))
                files.insert(asset->channel(), *path);
        }
        if (files.isEmpty())
            return false;
        // Part of another device's recording is not transcribed here: a pass
        // over it would make half a transcript, and notes from half. The
        // rest comes from the device that recorded it.
        QStringList held;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            held.append(toRaw(it.key()));
        const QStringList missing = session->sidesMissingFrom(held);
        if (!missing.isEmpty()) {
            trace(QStringLiteral("final pass: ") + directory + QStringLiteral(" holds only part of its audio here (no ")
                  + missing.join(QStringLiteral(", ")) + QStringLiteral("), no pass runs"));
            return false;
        }
    }

    inFlight().insert(directory);
    PassRetryScheduler::shared().passStarted(directory);
    session->setProcessingError(std::nullopt);
    std::optional<QString> roughNotes;
    if (SessionNote* note = session->note())
        roughNotes = note->roughMarkdown();
    if (notesOnly) {
        runNotesPass(session, std::move(summarizer), roughNotes);
        return true;
    }
    session->setQualityPassPending(true);
    const TranscriptionPlan plan = TranscriptionPlan::current(engine);
    if (!plan.passAvailable) {
        // Not with another language's model, nor in the cloud without its
        // key: the recording keeps waiting with its audio and says why.
        session->setState(SessionState::ready);
        session->setProcessingError(plan.passBlockedMessage());
        save(session);
        PassRetryScheduler::shared().passEnded(directory);
        leaveInFlight(directory);
        return true;
    }
    std::optional<ProcessingPipeline> pipeline = makePipeline(engine);
    if (!pipeline) {
        session->setState(SessionState::ready);
        session->setProcessingError(noKeyMessage());
        save(session);
        PassRetryScheduler::shared().passEnded(directory);
        leaveInFlight(directory);
        return true;
    }
    runPass(session, {}, ownerName, std::move(*pipeline), files, languageHints, roughNotes, std::nullopt,
            plan.passSource(languageHints));
    return true;
}

QCoro::Task<> runPass(QPointer<RecordingSession> session, QList<RosterSnapshot> snapshots, QString ownerName,
                      ProcessingPipeline pipeline, QHash<CaptureChannel, QString> files, QList<QString> languageHints,
                      std::optional<QString> roughNotes, std::optional<QDateTime> startedAt,
                      std::optional<QString> transcriptSource)
{
    const QString directory = session ? session->directoryName() : QString();
    // The source names the engine first ("cloudDiarized:ko"): the meeting
    // page says what runs.
    if (transcriptSource && !directory.isEmpty()) {
        if (const std::optional<TranscriptionEngine> engine =
                fromRaw<TranscriptionEngine>(transcriptSource->section(QLatin1Char(':'), 0, 0)))
            runningEngines().insert(directory, *engine);
    }
    // The keys `pipeline` was just made with (nothing runs between the two
    // on this thread); read again later, they could be keys saved meanwhile.
    const RefusedKeys::SentKeys sent = passKeys();
    // A recording deleted while its pass runs gets nothing more sent.
    // Nor one whose transcript another device made meanwhile.
    const bool waited = session && session->qualityPassPending();
    const TranscriptHints hints{RosterNameMapper::vocabulary(snapshots, ownerName), languageHints,
                                [session, waited] { return !gone(session) && !doneElsewhere(session, waited); }};
    const std::optional<QString> notesForSummary = roughNotes && !roughNotes->isEmpty() ? roughNotes : std::nullopt;

    std::optional<ProcessingPipeline::Output> output;
    std::exception_ptr failure;
    // The transcript, handed over even when the notes then fail.
    auto kept = std::make_shared<std::optional<AttributedTranscript>>();
    try {
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<ProcessingPipeline::Output> processing =
            pipeline.process(files, ownerName, hints, notesForSummary, kept);
        output = co_await processing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(session)) {
        leaveInFlight(directory);
        co_return;
    }
    if (doneElsewhere(session, waited)) {
        dropForTheOtherDevice(directory);
        co_return;
    }
    if (!output) {
        // The transcript made before the notes failed is kept; the pass
        // still waits for its notes.
        const bool transcriptMade = *kept && !(*kept)->turns.isEmpty();
        if (transcriptMade) {
            keepTranscript(session, **kept, snapshots, startedAt, ownerName, transcriptSource);
            keepChannelsHeard(session, files);
            // Changed as a finished pass changes it: a device that holds the
            // recording already takes in the transcript, and that only the
            // notes are still owed here.
            session->touch();
        }
        failurePath(session, failure, sent, transcriptMade);
        leaveInFlight(directory);
        co_return;
    }

    const AttributedTranscript& transcript = output->transcript;
    if (transcript.turns.isEmpty()) {
        session->setState(SessionState::ready);
        session->setQualityPassPending(false);
        const bool liveKept = !session->segments().isEmpty();
        // Files too small to transcribe that still play (a recording of a
        // second or two) are told as too short, not as empty.
        const bool tooShort = output->emptyReason == ProcessingPipeline::EmptyReason::noAudioCaptured
            && holdsTooLittleToTranscribe(files);
        session->setProcessingError(noSpeechMessage(output->emptyReason, liveKept, tooShort));
        // Kept apart from the sentence, so that other devices tell the same.
        session->setNoTranscriptReason(
            output->emptyReason != ProcessingPipeline::EmptyReason::noAudioCaptured ? NoTranscriptReason::noSpeech
            : tooShort                                                             ? NoTranscriptReason::tooShort
                                                                                   : NoTranscriptReason::noAudio);
        // The pass ran and heard nothing: the recording has its (empty)
        // transcript and is not offered a new one. A live transcript kept
        // in its place keeps its own source.
        if (!liveKept) {
            session->setTranscriptSource(transcriptSource);
            keepChannelsHeard(session, files);
        }
        // Changed as a finished pass changes it: the other devices take in
        // what the pass found, also where the live transcript stays.
        session->touch();
        if (std::exception_ptr error = save(session)) {
            failurePath(session, error, sent);
        } else {
            PassRetryScheduler::shared().passEnded(directory);
            // Told from the event loop, as the other ends of a pass are.
            QTimer::singleShot(0, QCoreApplication::instance(), [title = session->title(), directory, liveKept] {
                if (const auto& notify = outlets().notifyNoSpeech)
                    notify(title, directory, liveKept);
            });
        }
        leaveInFlight(directory);
        co_return;
    }

    keepTranscript(session, transcript, snapshots, startedAt, ownerName, transcriptSource);
    keepChannelsHeard(session, files);
    QCoro::Task<> finishing = finishPass(session, std::move(output->notes), roughNotes, directory, sent);
    co_await finishing;
}

QCoro::Task<> runNotesPass(QPointer<RecordingSession> session, std::shared_ptr<const Summarizer> summarizer,
                           std::optional<QString> roughNotes)
{
    const QString directory = session ? session->directoryName() : QString();
    // The keys `summarizer` was just made with, as in runPass.
    const RefusedKeys::SentKeys sent = passKeys();
    const bool waited = session && session->qualityPassPending();
    trace(QStringLiteral("final pass: making the notes of ") + directory
          + QStringLiteral(" from its stored transcript, no audio sent"));
    std::optional<MeetingNotes> notes;
    std::exception_ptr failure;
    try {
        QCoro::Task<MeetingNotes> asking = ProcessingPipeline::notes(
            std::move(summarizer), storedTranscript(session),
            roughNotes && !roughNotes->isEmpty() ? roughNotes : std::nullopt);
        notes = co_await asking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (gone(session)) {
        leaveInFlight(directory);
        co_return;
    }
    if (doneElsewhere(session, waited)) {
        dropForTheOtherDevice(directory);
        co_return;
    }
    if (!notes) {
        failurePath(session, failure, sent, true);
        leaveInFlight(directory);
        co_return;
    }
    QCoro::Task<> finishing = finishPass(session, std::move(notes), roughNotes, directory, sent);
    co_await finishing;
}

} // namespace ovik::FinalPassRunner
