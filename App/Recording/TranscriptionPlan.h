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
// models allow. A language without an on-device model is never transcribed
// on the device with another language's model.
struct TranscriptionPlan {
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

    static TranscriptionPlan decide(const QString& localeSetting, TranscriptionEngine engine,
                                    const QList<SpeechLocale>& installed);
    // From the settings and the models the device's speech service has;
    // `engine` in place of the setting's when given.
    static TranscriptionPlan current(std::optional<TranscriptionEngine> engine = std::nullopt);

    // The record screen's one line when there is no live transcript, in the
    // interface language; empty when the live transcript runs.
    QString liveNotice() const;
    // The message kept on a recording whose pass cannot run in the
    // language; empty when it can.
    QString passBlockedMessage() const;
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
