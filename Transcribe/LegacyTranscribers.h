#pragma once

#include "Transcribe/Transcriber.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace ovik {

class RecognitionThreads;

// Authorization of the older recogniser family: the decided status, asking
// once when it is not yet determined.
SpeechAuthorization ensureAuthorized(SpeechService& service);

// The live transcriber of the older recogniser family. A channel's audio goes
// through a succession of recognition windows of less than 50 s each; partial
// results of a window are volatile segments, its final result a final one,
// all with the window's id. Its recognition threads end with it.
class LegacyLiveTranscriber : public LiveTranscriber {
public:
    static constexpr double windowSeconds = 50;
    static constexpr int drainWaits = 40;
    static constexpr int drainWaitMs = 100;

    explicit LegacyLiveTranscriber(QStringList vocabulary = {}, std::shared_ptr<SpeechService> service = nullptr);
    ~LegacyLiveTranscriber() override;

    const QStringList& vocabulary() const { return m_vocabulary; }
    std::shared_ptr<LiveSegmentStream> transcribe(std::shared_ptr<CapturedBufferQueue> buffers,
                                                  CaptureChannel channel, SpeechLocale locale) override;
    bool supports(const SpeechLocale& locale) const override;

private:
    QStringList m_vocabulary;
    std::shared_ptr<SpeechService> m_service;
    std::unique_ptr<RecognitionThreads> m_threads;  // last: stopped before the rest goes
};

// The file transcriber of the older recogniser family: the file is cut into
// pieces of at most 50 s, each written to a private temporary folder and
// recognised on its own; words are grouped into segments by pauses and length.
class LegacyFileTranscriber : public FinalTranscriber {
public:
    struct Word {
        QString text;
        double timestamp;
        double duration;
        float confidence;
    };

    static constexpr double pieceSeconds = 50;

    explicit LegacyFileTranscriber(std::optional<SpeechLocale> locale = std::nullopt,
                                   std::shared_ptr<SpeechService> service = nullptr,
                                   int recognitionTimeoutMs = 120000);

    const std::optional<SpeechLocale>& locale() const { return m_locale; }

    QCoro::Task<Transcript> transcribe(QString fileURL, CaptureChannel channel, TranscriptHints hints) const override;
    Transcript transcribeBlocking(const QString& fileURL, CaptureChannel channel, const TranscriptHints& hints) const;

    SpeechLocale resolveLocale(const QStringList& languageCodes) const;
    static std::optional<SpeechLocale> bestMatch(const SpeechLocale& candidate, const QList<SpeechLocale>& supported);
    // The words of one piece file; nothing when the recogniser heard no
    // speech (codes 1110 and 203). A recogniser that does not answer within
    // the time limit fails the piece.
    QList<Word> recognize(const QString& url, const SpeechLocale& recognizer, bool onDevice,
                          const QStringList& vocabulary) const;
    static QList<Transcript::Segment> segments(const QList<Word>& words, double offset);

private:
    std::shared_ptr<SpeechService> service() const;

    std::optional<SpeechLocale> m_locale;
    std::shared_ptr<SpeechService> m_service;
    int m_timeoutMs;
};

} // namespace ovik
