#pragma once

#include "App/Recording/TranscriptionEngine.h"
#include "Platform/SpeechService.h"

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

// How recordings are transcribed on this computer, decided in one place for
// the live transcript, the pass after the recording and the screens that
// explain them: the language the setting "transcribeLocale" names ("auto"
// means Korean), the engine of the pass, and what the installed on-device
// models allow, and whether the cloud engine has its OpenAI key. A language
// without an on-device model is never transcribed on the device with another
// language's model. Every screen that tells the user what happens to a
// recording (the record screen, the notch, the library's banner, the
// meeting page, the settings) takes its words from here, so they agree.
struct TranscriptionPlan {
    // What happens to a recording made now.
    enum class Outcome {
        // The on-device engine transcribes it after the stop.
        onDevice,
        // The cloud engine transcribes it after the stop.
        cloud,
        // The on-device engine has no model for the language: the recording
        // keeps its audio until English (a language it knows) or the cloud
        // engine with a key is chosen.
        waitsForLanguage,
        // The cloud engine is chosen without an OpenAI key: the recording
        // keeps its audio (and any live transcript) until a key is saved, or,
        // for a language the device knows, the on-device engine is chosen.
        waitsForKey,
    };

    // The transcription language: ko-KR for "auto", "ko-KR" or nothing.
    SpeechLocale locale;
    // The engine of the pass after the recording.
    TranscriptionEngine engine = TranscriptionEngine::localFree;
    // The live transcript runs on the device and needs a model for exactly
    // this locale.
    bool liveAvailable = false;
    // The pass can transcribe in the language: the cloud engine always, the
    // on-device one with a model of the same language.
    bool passAvailable = false;
    // The locales the device has on-device models for.
    QList<SpeechLocale> installed;
    // The account has an OpenAI key (the cloud engine's).
    bool hasOpenAIKey = false;
    // A summarizer can write the notes (an Anthropic or an OpenAI key);
    // `current` reads it, `decide` leaves it on.
    bool hasSummarizerKey = true;

    static TranscriptionPlan decide(const QString& localeSetting, TranscriptionEngine engine,
                                    const QList<SpeechLocale>& installed, bool hasOpenAIKey);
    // From the settings, the key store and the models the device's speech
    // service has; `engine` in place of the setting's when given.
    static TranscriptionPlan current(std::optional<TranscriptionEngine> engine = std::nullopt);

    Outcome outcome() const;
    // The device has a model of the transcription language.
    bool languageOnDevice() const;

    // All texts below are in the interface language.

    // The record screen's one line while recording: what becomes of this
    // recording and the one or two ways to a transcript when the live
    // transcript does not run or the pass cannot; empty when both run.
    QString liveNotice() const;
    // The notch's short notice when a recording starts that the pass will
    // not transcribe; empty when it will.
    QString startNotice() const;
    // The notch's label while such a recording runs (in place of
    // "Listening"); empty when the pass will transcribe it.
    QString notchLabel() const;
    // The notch's notice after the stop of a recording that gets no summary
    // (no transcript, or no key for a summarizer); empty when the pass runs
    // and writes notes (the notch then says the summary is on its way).
    QString stopNotice() const;
    // The message kept on a recording whose pass cannot run; empty when it
    // can. It names the ways to a transcript; choosing one starts the pass.
    QString passBlockedMessage() const;
    // What the meeting page says under a missing transcript that the chosen
    // engine can make ("Retry now" below it): the audio is here, and how
    // the pass runs (free on this computer, or billed in the cloud).
    QString retryDescription() const;
    // Settings: one line under the transcription language about what happens
    // to a recording with the language and the engine chosen now.
    QString settingsNote() const;
    // Settings: the transcription section's footer, true for this computer's
    // live transcription.
    QString transcriptionFooter() const;
    // A recording made now gets a summary: the pass transcribes it and a
    // summarizer has its key.
    bool writesSummary() const { return passAvailable && hasSummarizerKey; }
    // The texts of the first hour that promise a summary after a recording
    // (the first quest, the record screen's idle line, the tour's library
    // and first-recording steps). Each is empty when a recording made now
    // gets its summary, where the caller's own words hold; otherwise it says
    // what a recording keeps and what would give a transcript and summary.
    QString firstMeetingQuest() const;
    // The first-run story's ears card: what a recording made now becomes
    // with the language, the engine and the OpenAI key as they stand, and
    // what the key there would add; empty when the cloud engine runs with
    // its key.
    QString storyEarsHint() const;
    // The ears card's line under its title: what the card does with the
    // language and the keys as they stand (speakers are told apart only by
    // the cloud engine with its key; notes need a summarizer's key).
    QString storyEarsDetail() const;
    // The ears card's badge once its microphone is there: "AWAKE" when a
    // recording made now gets its notes, else what such a recording keeps
    // ("TRANSCRIPT ONLY", "LIVE TRANSCRIPT ONLY", "AUDIO ONLY").
    QString storyEarsBadge() const;
    QString recordIdleLine() const;
    QString tourLibraryBody() const;
    QString tourFirstRecordingBody() const;
    // What the pass records as the source of its transcript (see
    // RecordingSession::transcriptSource); `languageHints` are the hints it
    // ran with (the cloud finds the language itself without one).
    QString passSource(const QList<QString>& languageHints) const;
};

// The language of a locale or language code in the interface language
// ("Korean" / "한국어"); the identifier itself for a language without a name.
QString transcriptionLanguageName(const QString& localeOrCode);

// The languages the on-device engine has models for, named and joined
// ("English"); "none" / "없음" without any.
QString onDeviceLanguagesText(const QList<SpeechLocale>& installed);

// The language codes of the device's on-device models ("en"), each once.
QStringList onDeviceLanguageCodes();

// The meeting page's line about a stored transcript source
// ("localFree:en-US" → "Transcript: English · on this computer"); empty for
// an absent or unreadable one.
QString transcriptSourceText(const std::optional<QString>& source);

} // namespace ovik
