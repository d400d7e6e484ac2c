#pragma once

#include <QList>
#include <QString>

class QObject;

#include <functional>
#include <optional>

namespace ovik {

class AudioAsset;
class ModelContext;
class RecordingSession;

// What the library asks of the recording engine: the questions about
// recordings that still lack a transcript, starting their pass, and which
// audio files belong to a recording. The defaults call the engine
// (FinalPassRunner and its settings); tests replace them.
struct LibraryPasses {
    // How the last pass over a recording failed, as this run of the program
    // knows it, while the recording still shows that failure.
    struct Trouble {
        // One sentence in the interface language: what could not be made,
        // why, and what happens next.
        QString message;
        // The service's own words (keys masked); may be empty.
        QString detail;
        // The key was refused: the page offers Settings › API Keys.
        bool offersKeys = false;
        // The kind of the key the service refused ("openAI", "anthropic"),
        // whose field Settings opens on.
        QString keyKind;
        bool offersRetry = false;
        // A refused key or used-up credit: rebuilding without the user's
        // own fix cannot help.
        bool needsTheUser = false;
    };

    // The cloud engine is the one chosen in the settings.
    std::function<bool()> cloudEngineSelected;
    std::function<bool()> hasOpenAIKey;
    // The chosen engine can transcribe in the chosen language now (the
    // cloud one with its key, the on-device one with a model of the
    // language). Only then are recordings offered a new transcript.
    std::function<bool()> passAvailable;
    // When it cannot: why, and the ways to a transcript (choosing one starts
    // the waiting passes by itself).
    std::function<QString()> waitingMessage;
    // What a page says above "Retry now" when it can.
    std::function<QString()> retryDescription;
    std::function<QList<QString>()> languageHints;
    std::function<QString()> ownerName;
    std::function<bool(RecordingSession*)> hasLocalAudio;
    // Those of the recordings, in their order, that have local audio (the
    // sessions folder looked up once for all).
    std::function<QList<RecordingSession*>(const QList<RecordingSession*>&)> withLocalAudio;
    std::function<double(const QList<RecordingSession*>&)> billableAudioSeconds;
    // A recording's channel file as the store lists it.
    struct ChannelFile {
        QString relativePath;
        double duration = 0;
    };
    // What one look at a recording's channel files found, as hasLocalAudio
    // and billableAudioSeconds would answer.
    struct LocalAudio {
        bool usable = false;
        double billableSeconds = 0;
    };
    // One look at each file of the recordings below the sessions folder
    // `root`. Runs off the GUI thread: it touches no stored object.
    std::function<QList<LocalAudio>(const QString& root, const QList<QList<ChannelFile>>& recordings)> lookAtAudio;
    // The recording's next pass only makes its notes, from the stored
    // transcript: no audio is sent.
    std::function<bool(RecordingSession*)> owesOnlyNotes;
    std::function<QList<RecordingSession*>(ModelContext*)> sessionsNeedingTranscript;
    // Starts a pass the user asked for (its automatic tries start over);
    // `cloud` none lets the pass choose its engine.
    std::function<void(RecordingSession*, const QString& ownerName, const QList<QString>& hints,
                       std::optional<bool> cloud)>
        startFinalPass;
    std::function<std::optional<Trouble>(RecordingSession*)> passTrouble;
    // The recording's notes were made by the service asked instead, after
    // the one asked first refused its key (or the kept key could not be
    // sent): the quiet line that says so and the key to look at; none
    // otherwise.
    std::function<std::optional<Trouble>(RecordingSession*)> notesNotice;
    // What a pass that found nothing found for the recording, as the reason
    // it keeps says (its own pass's, or the other device's as the relay told
    // it): the sentence that pass stores, in today's language; none when it
    // keeps none.
    std::function<std::optional<QString>(RecordingSession*)> toldNothingFound;
    // A pass over the recording runs now.
    std::function<bool(RecordingSession*)> passRunning;
    // The pass that transcribes the recording now (none running: one
    // started now) is the cloud engine's, which tells speakers apart; the
    // on-device engine does not.
    std::function<bool(RecordingSession*)> passSeparatesSpeakers;
    // Calls `onChange` (while `context` lives) whenever a pass starts, ends
    // or fails.
    std::function<void(QObject* context, std::function<void()> onChange)> watchPasses;
    // The file of a channel: only a path made of a folder name and a file
    // name, each one safe path component, below the sessions folder.
    std::function<std::optional<QString>(const AudioAsset&)> channelFilePath;
    // A recording was deleted: what the engine keeps of it outside the store
    // goes with it (its notifications leave the desktop).
    std::function<void(const QString& folder)> recordingDeleted;
    // Moves a deleted recording's folder to the desktop's trash: where it
    // lies there now, or none when it could not (the folder is then left
    // where it is).
    std::function<std::optional<QString>(const QString& folder)> moveToTrash;
    // Takes a folder moveToTrash put at `inTrash` back to `folder`; false
    // when it could not (nothing moved).
    std::function<bool(const QString& inTrash, const QString& folder)> putBackFromTrash;

    // The desktop's trash (freedesktop): the folder moves there with its
    // record for restoring it; where it lies in the trash, or none, with the
    // folder left where it was, when no trash can take it.
    static std::optional<QString> moveToDesktopTrash(const QString& path);
    // Takes what moveToDesktopTrash put at `inTrash` back to `path`, and its
    // record out of the trash; false, with nothing moved, when it is no
    // longer there or something else now holds `path`.
    static bool putBackFromDesktopTrash(const QString& inTrash, const QString& path);

    static LibraryPasses& current();
    // Puts the engine's own calls back.
    static void reset();
};

} // namespace ovik
