#pragma once

#include "Transcribe/Transcriber.h"

#include <QStringList>

namespace ovik {

class RecognitionThreads;

// The live transcriber of the newer recogniser family: one recognition per
// channel with partial results, fed the channel's buffers converted to the
// recogniser's format, one segment id per utterance. Its recognition threads
// end with it.
class AppleLiveTranscriber : public LiveTranscriber {
public:
    explicit AppleLiveTranscriber(QStringList vocabulary = {}, std::shared_ptr<SpeechService> service = nullptr);
    ~AppleLiveTranscriber() override;

    const QStringList& vocabulary() const { return m_vocabulary; }

    std::shared_ptr<LiveSegmentStream> transcribe(std::shared_ptr<CapturedBufferQueue> buffers,
                                                  CaptureChannel channel, SpeechLocale locale) override;

    // Whether the device has a model for exactly this locale.
    bool supports(const SpeechLocale& locale) const override;

private:
    std::shared_ptr<SpeechService> service() const;

    QStringList m_vocabulary;
    std::shared_ptr<SpeechService> m_service;
    std::unique_ptr<RecognitionThreads> m_threads;  // last: stopped before the rest goes
};

} // namespace ovik
