#pragma once

#include "Platform/SpeechService.h"
#include "Transcribe/Transcriber.h"

#include <memory>
#include <optional>

namespace ovik {

// The on-device file transcriber of the newer recogniser family: the whole
// channel file through the device's speech service, final results only,
// in a locale the device supports (falling back when the asked one is not).
class AppleFileTranscriber : public FinalTranscriber {
public:
    explicit AppleFileTranscriber(std::optional<SpeechLocale> locale = std::nullopt,
                                  std::shared_ptr<SpeechService> service = nullptr);

    const std::optional<SpeechLocale>& locale() const { return m_locale; }

    // Runs on a worker thread; the caller's thread is not blocked.
    QCoro::Task<Transcript> transcribe(QString fileURL, CaptureChannel channel, TranscriptHints hints) const override;
    // The same work, blocking.
    Transcript transcribeBlocking(const QString& fileURL, CaptureChannel channel, const TranscriptHints& hints) const;

    // The transcriber's locale, then the current one, then each hinted
    // language; else the first English locale, else the first supported one.
    // Throws TranscribeError(localeNotSupported) when nothing is supported.
    SpeechLocale resolveLocale(const QStringList& languageCodes) const;
    static std::optional<SpeechLocale> bestMatch(const SpeechLocale& candidate, const QList<SpeechLocale>& supported);
    // The first of the preferred locale, the current one and `languageCodes`
    // that an installed locale matches, as that installed locale.
    static std::optional<SpeechLocale> firstSupported(const std::optional<SpeechLocale>& preferred,
                                                      const QStringList& languageCodes,
                                                      const QList<SpeechLocale>& supported);

private:
    std::shared_ptr<SpeechService> service() const;

    std::optional<SpeechLocale> m_locale;
    std::shared_ptr<SpeechService> m_service;
};

} // namespace ovik
