#pragma once

#include <QList>
#include <QString>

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
    std::function<double(const QList<RecordingSession*>&)> billableAudioSeconds;
    std::function<QList<RecordingSession*>(ModelContext*)> sessionsNeedingTranscript;
    // Starts a pass; `cloud` none lets the pass choose its engine.
    std::function<void(RecordingSession*, const QString& ownerName, const QList<QString>& hints,
                       std::optional<bool> cloud)>
        startFinalPass;
    // The file of a channel: only a path made of a folder name and a file
    // name, each one safe path component, below the sessions folder.
    std::function<std::optional<QString>(const AudioAsset&)> channelFilePath;
    // Moves a deleted recording's folder to the desktop's trash; false when
    // it could not (the folder is then left where it is).
    std::function<bool(const QString& folder)> moveToTrash;

    // The desktop's trash (freedesktop): the folder moves there with its
    // record for restoring it; false, with the folder left where it was,
    // when no trash can take it.
    static bool moveToDesktopTrash(const QString& path);

    static LibraryPasses& current();
    // Puts the engine's own calls back.
    static void reset();
};

} // namespace ovik
