/*
 * Turns one audio file into a transcript by handing the whole file to the speech service and
 * keeping its final results. The coroutine copies the transcriber and its arguments into a
 * background job, which runs the blocking version. That version first settles on an installed
 * locale, then requests recognition, and last filters and sorts the results into segments. Working
 * on a copy is enough because no method here changes the object.
 */
#include "Transcribe/AppleFileTranscriber.h"

#include "Core/OffThread.h"

#include <algorithm>

namespace ovik {

AppleFileTranscriber::AppleFileTranscriber(std::optional<SpeechLocale> locale, std::shared_ptr<SpeechService> service)
    : m_locale(std::move(locale)), m_service(std::move(service))
{
}

std::shared_ptr<SpeechService> AppleFileTranscriber::service() const
{
    return m_service ? m_service : SpeechService::shared();
}

std::optional<SpeechLocale> AppleFileTranscriber::bestMatch(const SpeechLocale& candidate,
                                                            const QList<SpeechLocale>& supported)
{
    // Full tags get a pass of their own, so an exact match late in the list beats a language match
    // early in it: against [en-US, en-GB], en-GB returns en-GB, while en-AU falls to the second
    // pass and returns en-US.
    for (const SpeechLocale& s : supported) {
        if (s.bcp47() == candidate.bcp47())
            return s;
    }
    const QString language = candidate.languageCode();
    if (language.isEmpty())
        return std::nullopt;
    for (const SpeechLocale& s : supported) {
        if (!s.languageCode().isEmpty() && s.languageCode() == language)
            return s;
    }
    return std::nullopt;
}

std::optional<SpeechLocale> AppleFileTranscriber::firstSupported(const std::optional<SpeechLocale>& preferred,
                                                                 const QStringList& languageCodes,
                                                                 const QList<SpeechLocale>& supported)
{
    QList<SpeechLocale> candidates;
    if (preferred)
        candidates.append(*preferred);
    candidates.append(SpeechLocale::current());
    for (const QString& code : languageCodes)
        candidates.append(SpeechLocale{code});
    // Candidate order outranks match quality: a language-only match for the preferred locale wins
    // over an exact match for a hinted language.
    for (const SpeechLocale& candidate : candidates) {
        if (auto match = bestMatch(candidate, supported))
            return match;
    }
    return std::nullopt;
}

SpeechLocale AppleFileTranscriber::resolveLocale(const QStringList& languageCodes) const
{
    const QList<SpeechLocale> supported = service()->installedLocales();
    if (auto match = firstSupported(m_locale, languageCodes, supported))
        return *match;
    // An empty list can match nothing above, so it ends here, and first() below is reached only
    // when there is an element to return.
    if (supported.isEmpty())
        throw TranscribeError::localeNotSupportedError(m_locale ? m_locale->identifier : SpeechLocale::current().identifier);
    for (const SpeechLocale& s : supported) {
        if (s.languageCode() == QLatin1String("en"))
            return s;
    }
    return supported.first();
}

Transcript AppleFileTranscriber::transcribeBlocking(const QString& fileURL, CaptureChannel channel,
                                                    const TranscriptHints& hints) const
{
    const SpeechLocale chosen = resolveLocale(hints.languageCodes);
    SpeechRequestOptions options;
    options.partialResults = false;
    options.finalPerUtterance = true;
    applyVocabulary(hints.vocabulary, options);

    const QList<SpeechResult> results = service()->recognizeFile(fileURL, chosen, options);
    // Records the locale that was used, which may differ from the one asked for.
    Transcript transcript{channel, {}, chosen.identifier};
    for (const SpeechResult& result : results) {
        if (!result.isFinal)
            continue;
        // A result that is only whitespace trims to nothing and would leave a blank segment, so it
        // is dropped.
        const QString text = result.text().trimmed();
        if (text.isEmpty())
            continue;
        const auto [start, end] = timeSpan(result);
        transcript.segments.append(Transcript::Segment{text, start, end, std::nullopt, std::nullopt});
    }
    // Orders by start time; segments with equal starts keep the order in which the service
    // returned them.
    std::stable_sort(transcript.segments.begin(), transcript.segments.end(),
                     [](const Transcript::Segment& a, const Transcript::Segment& b) { return a.start < b.start; });
    return transcript;
}

QCoro::Task<Transcript> AppleFileTranscriber::transcribe(QString fileURL, CaptureChannel channel,
                                                         TranscriptHints hints) const
{
    // The work holds its own copy of this value, so it may outlive the caller's.
    const AppleFileTranscriber self = *this;
    auto work = [self, fileURL, channel, hints] { return self.transcribeBlocking(fileURL, channel, hints); };
    QCoro::Task<Transcript> task = runInBackground<Transcript>(std::move(work));
    Transcript transcript = co_await task;
    co_return transcript;
}

} // namespace ovik
