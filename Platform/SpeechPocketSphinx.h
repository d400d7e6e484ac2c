#pragma once

#include "Platform/SpeechService.h"

#include <QString>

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
// are kept and reused.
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
};

} // namespace ovik
