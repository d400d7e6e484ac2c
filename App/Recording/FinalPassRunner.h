#pragma once

#include "App/Recording/RefusedKeys.h"
#include "App/Recording/TranscriptionEngine.h"
#include "Core/CaptureTypes.h"
#include "Core/MeetingNotes.h"
#include "Pipeline/ProcessingPipeline.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class AudioAsset;
class ModelContext;
class RecordingSession;
class Summarizer;
struct RosterSnapshot;

// The pass that runs after a recording is saved: its channel files are
// transcribed again by the final transcriber of the chosen engine, the
// transcript replaces the live one, the summarizer writes the notes, and the
// notes go out (notification, e-mail, vault). Also the engine choice, the key
// checks, the retry sweep and the library's questions about recordings that
// still lack a transcript. Everything here runs on the main thread.
namespace FinalPassRunner {

// --- Engine and pipeline ----------------------------------------------------

// The final transcriber of `engine` (the setting's engine when none is given)
// and the summarizer the present keys allow. Nothing when the cloud engine is
// chosen and there is no OpenAI key. Keys and settings are read afresh.
std::optional<ProcessingPipeline> makePipeline(std::optional<TranscriptionEngine> engine = std::nullopt);
// The summarizer the present keys allow: Anthropic, with OpenAI as its
// fallback when both keys are kept; none without either key.
std::shared_ptr<const Summarizer> makeSummarizer();
// The keys a pass made now sends (the OpenAI key, the Anthropic
// credential), which RefusedKeys remembers when a service refuses one.
RefusedKeys::SentKeys passKeys();
// A non-empty OpenAI key for the current account.
bool hasOpenAIKey();
// A non-empty Anthropic credential, or else a non-empty OpenAI key.
bool hasSummarizerKey();

// --- The pass ---------------------------------------------------------------

// Folder names of the recordings whose pass startFinalPass started and that
// has not finished.
QSet<QString>& inFlight();
// The engine of the pass that transcribes the recording of folder
// `directory` now; none while no such pass runs.
std::optional<TranscriptionEngine> runningEngine(const QString& directory);

// Folder names this process has recorded into; the adoption of unsaved
// folders never touches them (one may be recording right now).
QSet<QString>& recordedThisRun();

// Starts the pass of a ready or failed recording that has audio on disk and
// no pass running; a recording that owes only its notes needs no audio, only
// a summarizer key. A recording taken in from another device whose files
// here hold only some of its sides is left alone (sidesMissingFrom). True when it acted (a pass started, or the missing-key
// message was stored), false when it did nothing.
bool startFinalPass(RecordingSession* session, const QString& ownerName, const QList<QString>& languageHints,
                    std::optional<TranscriptionEngine> engine = std::nullopt);

// The body of one pass; never throws. Started, not awaited, by startFinalPass
// and by the recorder right after a stop, each right after making
// `pipeline`: the keys it holds are read (passKeys) as the pass starts, so a
// key saved while the pass runs is never taken for the one a service
// refused. `transcriptSource` is what the
// recording keeps as the maker of the transcript the pass stores
// (RecordingSession::transcriptSource).
QCoro::Task<> runPass(QPointer<RecordingSession> session, QList<RosterSnapshot> snapshots, QString ownerName,
                      ProcessingPipeline pipeline, QHash<CaptureChannel, QString> files, QList<QString> languageHints,
                      std::optional<QString> roughNotes, std::optional<QDateTime> startedAt,
                      std::optional<QString> transcriptSource = std::nullopt);

// The recording waits for its pass and already holds the transcript a
// final pass made: only the notes failed. Its next pass makes the notes from
// that stored transcript, and no audio is sent or decoded again. Read from
// what the store keeps (qualityPassPending and transcriptSource), so it holds
// across restarts.
bool owesOnlyNotes(const RecordingSession* session);

// The pass of a recording that owes only its notes: `summarizer` (made
// right before, its keys read as in runPass) is asked with the stored
// transcript; the rest (storing, completion steps, the
// failure path) is as in runPass. Never throws. Started, not awaited, by
// startFinalPass.
QCoro::Task<> runNotesPass(QPointer<RecordingSession> session, std::shared_ptr<const Summarizer> summarizer,
                           std::optional<QString> roughNotes);

// The message stored on a recording whose pass found no speaker turns;
// `tooShort`: its channel files hold audio, too little to transcribe.
QString noSpeechMessage(std::optional<ProcessingPipeline::EmptyReason> reason, bool hadLiveTranscript,
                        bool tooShort = false);
// Some channel file holds audio but is too small for the pass to
// transcribe (it plays, for a second or so).
bool holdsTooLittleToTranscribe(const QHash<CaptureChannel, QString>& files);
// What a pass that found nothing found, read back from the message it
// stored (in either language); none for any other message.
enum class NothingFound { noAudio, tooShort, noSpeech };
std::optional<NothingFound> nothingFoundIn(const std::optional<QString>& storedMessage);
// What a pass that found nothing found for the recording: the reason it
// keeps (this device's pass, or the other device's as the relay told it),
// else read back from its stored message.
std::optional<NothingFound> nothingFoundOf(const RecordingSession& session);
// The sentence a pass that found nothing stores, in today's language, for
// the reason the recording keeps; none when it keeps none, and while it
// waits for a pass. A recording taken in from another device says so
// through it, in the words of the device that made it. Told as the
// recording stands now: "no summary was made" only while it holds none.
std::optional<QString> toldNothingFound(const RecordingSession& session);
// The message stored when the cloud engine is chosen without an OpenAI key.
QString noKeyMessage();
// A failed pass stores the sentence of its PassFailure (what could not be
// made, why, and what the user can do), never the service's own words;
// those go to the trace log.

// --- Completion steps (after a pass that made notes) -------------------------

// E-mails the summary to the account's summaryEmailRecipient unless
// autoEmailSummary is off; a failure becomes the recording's processing error.
QCoro::Task<> emailSummaryIfEnabled(QPointer<RecordingSession> session, MeetingNotes notes);
// The same without marking the recording's minutes as mailed: true when
// they went out, for a caller that writes the mark with its other settings.
// `beforeSending`, when given, is awaited once the mail is known to go, just
// before it is handed to the sender (a caller keeps its mark there, so that
// a quit while the mail is under way cannot lose it).
QCoro::Task<bool> emailSummaryUnmarked(QPointer<RecordingSession> session, MeetingNotes notes,
                                       std::function<QCoro::Task<>()> beforeSending = {});
// Writes the meeting note into the notes root unless autoObsidianExport is
// off; what it needs of the recording is taken on the GUI thread, the file
// written off it. A failure is only traced.
QCoro::Task<> exportToVaultIfEnabled(QPointer<RecordingSession> session);

// What the completion and failure steps reach outside the store. Each has a
// working default; tests replace them.
struct Outlets {
    std::function<void(const QString& title, int actionCount, const QString& sessionUID)> notifyNotesReady;
    std::function<void(const QString& title, const QString& message, const QString& sessionUID)>
        notifyProcessingFailed;
    // The pass found no speech: no notes will come. `transcriptKept`: the
    // live transcript stays in its place.
    std::function<void(const QString& title, const QString& sessionUID, bool transcriptKept)> notifyNoSpeech;
    // Sends the summary of `notes` to `recipient`. `handingOver` is awaited
    // once, just before the mail request leaves (the sender and its Gmail
    // account found), and the mail goes only when it answers true; it is
    // never called when no mail can go. Nothing to do (no mail connector,
    // no Gmail account linked) is reported as false; a failed send throws.
    using HandingOver = std::function<QCoro::Task<bool>()>;
    std::function<QCoro::Task<bool>(QString recipient, QString meetingTitle, MeetingNotes notes, QDateTime date,
                                    HandingOver handingOver)>
        sendSummary;
    // The recording's note under `root`: takes what it needs of the
    // recording (on the GUI thread) and returns the writing of the file,
    // which runs off it; either throws on failure.
    std::function<std::function<void()>(RecordingSession* session, const QString& root)> exportNote;
};
Outlets& outlets();
// Puts the default outlets back.
void resetOutlets();

// --- Library queries ----------------------------------------------------------

// The file of an audio asset: the sessions folder joined with its relative
// path, only when that path is exactly a folder name and a file name, each a
// safe path component. Anything else counts as no file.
std::optional<QString> channelFilePath(const AudioAsset& asset);
// The same below the sessions folder `sessionsRoot`, for callers that look
// it up once for many files.
std::optional<QString> channelFilePath(const AudioAsset& asset, const QString& sessionsRoot);
// The file exists and is larger than 4096 bytes.
bool isUsableAudioFile(const QString& path);
// Ready or failed recordings without a transcript (no segments, and no pass
// that ran and found no speech) and with at least one usable audio file,
// newest first. Segments are counted by the store, not loaded.
QList<RecordingSession*> sessionsNeedingTranscript(ModelContext* context);
// Those of `sessions`, in their order, with a usable audio file.
QList<RecordingSession*> withLocalAudio(const QList<RecordingSession*>& sessions);
// Seconds of usable audio over every channel of the given recordings.
double billableAudioSeconds(const QList<RecordingSession*>& sessions);
// Whether any audio file of the recording is usable.
bool hasLocalAudio(RecordingSession* session);
bool hasLocalAudio(RecordingSession* session, const QString& sessionsRoot);
// A channel file of a recording as the store lists it: its relative path
// and its length in seconds.
struct ChannelFileRow {
    QString relativePath;
    double duration = 0;
};
// What one look at a recording's channel files found: whether one of them
// is usable, and the seconds of the usable ones.
struct LocalAudio {
    bool usable = false;
    double billableSeconds = 0;
};
// For each recording's files below the sessions folder `sessionsRoot`, as
// hasLocalAudio and billableAudioSeconds would answer: each file looked at
// once, through the folder opened once. Touches no stored object, so it may
// run off the GUI thread.
QList<LocalAudio> lookAtChannelFiles(const QString& sessionsRoot, const QList<QList<ChannelFileRow>>& recordings);

// --- Retry sweep ----------------------------------------------------------------

// Starts the pass of every recording waiting for one. With
// `markInterrupted` (once, at launch), recordings a previous run left in
// processing wait again, and recording folders that never made it into the
// store are adopted (adoptOrphanRecordings, which finishes later).
void sweep(ModelContext* context, const QString& ownerName, const QList<QString>& languageHints,
           bool markInterrupted);

// Stores a recording for every folder in the sessions folder that holds a
// usable channel file but belongs to no stored recording, as a stop would
// have saved it, and starts its pass. A folder back from the trash with the
// copy its delete left (RecordingCopy) is stored as that recording instead,
// with no pass. The files are read off the main
// thread. Returns how many were adopted. A store that lives in memory only
// adopts nothing, and neither does a store that cannot be read. It also
// forgets the mailed-minutes marks of recordings that can no longer come
// back (stored nowhere here, their folder in no sessions folder and not in
// the trash).
QCoro::Task<int> adoptOrphanRecordings(QPointer<ModelContext> context, QString ownerName,
                                       QList<QString> languageHints);

// The title a stop gives a recording that started at `startedAt`:
// "Recording 3월 3, 14:05" (local time, Korean month names).
QString recordingTitle(const QDateTime& startedAt);

} // namespace FinalPassRunner

} // namespace ovik
