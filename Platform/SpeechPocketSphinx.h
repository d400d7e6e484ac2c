#pragma once

#include "Platform/SpeechService.h"

#include <QString>

#include <chrono>

namespace ovik {

// The speech service on pocketsphinx. Models are looked up in the folder
// $OVIK_SPEECH_MODEL_DIR, or the installed model folder when that is unset:
// every sub-folder <name> holding an acoustic model <name>/<name>/mdef, a
// language model <name>/<name>.lm.bin and a pronouncing dictionary
// <name>/*.dict is one installed locale (en-us → en-US).
//
// Speech is cut into utterances by an energy detector (an utterance ends
// after half a second of quiet, or after 20 s). With partial results each
// utterance is decoded while it is spoken; without them it is decoded whole
// when it ends, which is slower to answer but more accurate. Loaded decoders
// (about 120 MB each) are kept and reused; one left idle for the idle
// lifetime is freed, and idle ones of another kind (live or whole, another
// model) are freed as soon as a decoder has to be loaded.
class PocketSphinxSpeechService : public SpeechService {
public:
    PocketSphinxSpeechService();
    ~PocketSphinxSpeechService() override;

    QList<SpeechLocale> installedLocales() const override;
    SpeechAuthorization authorizationStatus() const override;
    SpeechAuthorization requestAuthorization() override;
    bool supportsOnDeviceRecognition() const override;

    std::unique_ptr<SpeechRecognitionTask> startRecognition(const SpeechLocale& locale,
                                                            const SpeechRequestOptions& options,
                                                            SpeechResultHandler handler) override;
    QList<SpeechResult> recognizeFile(const QString& path, const SpeechLocale& locale,
                                      const SpeechRequestOptions& options) override;

    // The folder searched for models.
    static QString modelRoot();

    // How long a loaded decoder may stay unused before it is freed: long
    // enough for the next utterance or file of a pass to find it loaded.
    static constexpr std::chrono::milliseconds defaultIdleDecoderLifetime{30000};
    static void setIdleDecoderLifetime(std::chrono::milliseconds lifetime);
    // Loaded decoders not in use now (all locales and kinds).
    static int idleDecoderCount();
};

} // namespace ovik
