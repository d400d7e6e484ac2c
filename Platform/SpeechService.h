#pragma once

#include "Core/OvikError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace ovik {

// A recognition locale as the transcribers name it. `identifier` is kept as
// given ("en_US", "ko-KR"); its BCP-47 form uses a hyphen.
struct SpeechLocale {
    QString identifier;

    static SpeechLocale fromIdentifier(const QString& identifier) { return SpeechLocale{identifier}; }
    // "en_US" → "en-US"; "" stays "".
    QString bcp47() const;
    // The part before the first '-' or '_' ("en"); empty when there is none.
    QString languageCode() const;
    // The user's current locale ($LC_ALL, $LC_MESSAGES, $LANG; "en_US" without any).
    static SpeechLocale current();
};

// One recognised word; times in seconds from the first audio of its request.
struct SpeechWord {
    QString text;
    double start = 0;
    double duration = 0;
    float confidence = 0;  // 0 to 1
};

// One result of a recognition: the best hypothesis so far (partial) or the
// final one. Words are in time order; `text()` joins them with blanks.
struct SpeechResult {
    QList<SpeechWord> words;
    bool isFinal = false;
    QString text() const;
};

// Failure of the speech layer. `code` follows the platform recogniser's
// numbers where one exists: 1110 means no speech was detected in a request.
class SpeechError : public OvikError {
public:
    enum Code { noSpeechDetected = 1110, retry = 203, modelUnavailable = 1, audioUnreadable = 2, engineFailure = 3 };
    SpeechError(int code, const QString& message) : OvikError(QStringLiteral("SpeechError"), code, message) {}
};

enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

// How a recognition request reports.
struct SpeechRequestOptions {
    // Partial hypotheses before the final result.
    bool partialResults = true;
    // One final result per utterance (analyzer style), or one growing
    // transcription of the whole request with a single final result when its
    // audio ends (request style).
    bool finalPerUtterance = true;
    // Request style only: a request that heard no speech at all ends with
    // SpeechError(noSpeechDetected) instead of an empty final result.
    bool noSpeechIsError = false;
    // Words to favour. The engine can only favour words its dictionary knows.
    QStringList contextualStrings;
};

// Called with a result, or with an error (never both). The handler runs on
// the thread that appends audio or ends the request.
using SpeechResultHandler = std::function<void(const SpeechResult* result, const SpeechError* error)>;

// One running recognition of one audio stream. Audio is 16 kHz mono signed
// 16-bit; append() recognises as it goes and calls the handler inline.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void append(std::span<const int16_t> samples) = 0;
    // No more audio: pending words become final and the handler hears the end.
    virtual void endAudio() = 0;
    // Stops without delivering anything more.
    virtual void cancel() = 0;
};

// The device's speech recognition. One process-wide instance (replaceable in
// tests); every method is safe from any thread.
class SpeechService {
public:
    virtual ~SpeechService() = default;

    // The locales whose models are installed ("asset inventory").
    virtual QList<SpeechLocale> installedLocales() const = 0;
    virtual SpeechAuthorization authorizationStatus() const = 0;
    // Asks the user once when undecided; returns the decided status.
    virtual SpeechAuthorization requestAuthorization() = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // The sample rate the engine wants (mono, signed 16-bit).
    virtual int sampleRate() const { return 16000; }

    // Starts a recognition for an installed locale. Throws SpeechError.
    virtual std::unique_ptr<SpeechRecognitionTask> startRecognition(
        const SpeechLocale& locale, const SpeechRequestOptions& options, SpeechResultHandler handler) = 0;

    // Recognises a whole audio file (any format FFmpeg reads) and returns the
    // final results in time order. Throws SpeechError (audioUnreadable when
    // the file cannot be decoded; noSpeechDetected when
    // options.noSpeechIsError and nothing was heard).
    virtual QList<SpeechResult> recognizeFile(const QString& path, const SpeechLocale& locale,
                                              const SpeechRequestOptions& options) = 0;

    // The shared instance: the pocketsphinx engine unless replaced.
    static std::shared_ptr<SpeechService> shared();
    // Replaces the shared instance (nullptr restores the default).
    static void setShared(std::shared_ptr<SpeechService> service);
};

// The recogniser locale that a model folder stands for ("en-us" → "en-US").
SpeechLocale speechLocaleForModelFolder(const QString& folderName);

} // namespace ovik
