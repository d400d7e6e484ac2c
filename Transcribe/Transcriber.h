#pragma once

#include "Core/OvikError.h"
#include "Core/TranscriptTypes.h"
#include "Platform/SpeechService.h"
#include "Transcribe/AsyncQueue.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <utility>

namespace ovik {

// The buffers of one capture channel on their way to a live transcriber, and
// the segments coming back.
using CapturedBufferQueue = AsyncQueue<CapturedBuffer>;
using LiveSegmentStream = AsyncQueue<LiveSegment>;

// Turns the buffers of one capture channel into live segments while a
// meeting is recorded. transcribe() returns at once; the work runs on a
// thread of its own until the buffer queue ends, and terminating the returned
// stream stops it. Every segment carries the channel given; a volatile
// segment is replaced by later ones with the same id; after a final segment
// the next one has a new id. The stream ends normally when recognition of
// the audio fed is complete, or with an error when it cannot start or fails.
class LiveTranscriber {
public:
    virtual ~LiveTranscriber() = default;
    virtual std::shared_ptr<LiveSegmentStream> transcribe(std::shared_ptr<CapturedBufferQueue> buffers,
                                                          CaptureChannel channel, SpeechLocale locale) = 0;
    // Whether this device can transcribe `locale` live; a stream for a
    // locale it cannot ends with localeNotSupported at once.
    virtual bool supports(const SpeechLocale& locale) const
    {
        (void)locale;
        return true;
    }
};

// Transcribes one finished channel file after the meeting.
class FinalTranscriber {
public:
    virtual ~FinalTranscriber() = default;
    virtual QCoro::Task<Transcript> transcribe(QString fileURL, CaptureChannel channel, TranscriptHints hints) const = 0;
};

class TranscribeError : public OvikError {
public:
    enum Code { localeNotSupported = 0, noCompatibleAudioFormat = 1, speechNotAuthorized = 2 };
    static QString domainName() { return QStringLiteral("TranscribeError"); }

    static TranscribeError localeNotSupportedError(const QString& identifier)
    {
        return TranscribeError(localeNotSupported, identifier);
    }
    explicit TranscribeError(Code code, QString locale = QString())
        : OvikError(domainName(), code, locale), m_locale(std::move(locale)) {}

    Code kind() const { return Code(code()); }
    const QString& localeIdentifier() const { return m_locale; }
    // The user-facing text.
    QString errorDescription() const;

private:
    QString m_locale;
};

// The text a user sees for any error the transcribers raise.
QString localizedDescription(const std::exception_ptr& error);

// Words for a recogniser's contextual vocabulary: trimmed, blanks dropped,
// duplicates removed, sorted by code point. Empty when nothing is left.
QStringList contextualVocabulary(const QStringList& words);
// Gives the request the vocabulary; a list with nothing left leaves it untouched.
void applyVocabulary(const QStringList& words, SpeechRequestOptions& request);

// The time span of one result: the earliest word start and the latest word
// end; (0, 0) for a result without timed words.
std::pair<double, double> timeSpan(const SpeechResult& result);

} // namespace ovik
