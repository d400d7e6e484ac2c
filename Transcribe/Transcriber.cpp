/*
 * Supplies what the transcribers share: the text shown for a failure, the cleaned vocabulary for a
 * recogniser, and the time covered by a result. These are independent helpers that keep no state
 * between calls.
 */
#include "Transcribe/Transcriber.h"

#include "Core/OvikLanguageResolver.h"
#include "Transcribe/OpenAITranscriptionError.h"

#include <algorithm>
#include <limits>

namespace ovik {

QString TranscribeError::errorDescription() const
{
    switch (kind()) {
    case noCompatibleAudioFormat:
        return QStringLiteral("No audio format compatible with the transcription engine");
    case speechNotAuthorized:
        return OvikLanguageResolver::pick(
            QStringLiteral("음성 인식을 쓸 수 없어요 — 기기 내 음성 인식 엔진(pocketsphinx)과 모델이 설치되어 있는지 확인해 주세요."),
            QStringLiteral("Speech recognition isn't available — check that the on-device speech engine (pocketsphinx) "
                           "and its model are installed."));
    // Leaves the switch for the return below it, the one text that includes the stored locale.
    case localeNotSupported:
        break;
    }
    return QStringLiteral("On-device transcription on this device doesn't support ") + m_locale;
}

QString localizedDescription(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined, so it has to be answered before the try block.
    if (!error)
        return QString();
    try {
        // The handlers run from the most derived type to the most general. With OvikError first, a
        // TranscribeError would show its message, which is only the locale identifier.
        std::rethrow_exception(error);
    } catch (const TranscribeError& e) {
        return e.errorDescription();
    } catch (const OpenAITranscriptionError& e) {
        return e.description();
    } catch (const OvikError& e) {
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QStringList contextualVocabulary(const QStringList& words)
{
    QStringList out;
    for (const QString& word : words) {
        const QString trimmed = word.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Canonically equivalent spellings count as one word.
        const QString normal = trimmed.normalized(QString::NormalizationForm_C);
        // Compares the composed forms, so an accented letter typed as one character or as letter
        // plus mark is kept once.
        if (!out.contains(normal))
            out.append(normal);
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // QString's own comparison goes by UTF-16 units, which would put U+1F600 (stored from D83D
        // on) before U+FF21. UCS-4 gives true code point order.
        return a.toUcs4() < b.toUcs4();
    });
    return out;
}

void applyVocabulary(const QStringList& words, SpeechRequestOptions& request)
{
    const QStringList list = contextualVocabulary(words);
    if (list.isEmpty())
        return;
    request.contextualStrings = list;
}

std::pair<double, double> timeSpan(const SpeechResult& result)
{
    // The maximum doubles as the mark for "no words seen". Words at 1.0 lasting 0.5 and at 2.0
    // lasting 0.25 give (1.0, 2.25).
    double start = std::numeric_limits<double>::max();
    double end = 0;
    for (const SpeechWord& word : result.words) {
        start = std::min(start, word.start);
        end = std::max(end, word.start + word.duration);
    }
    if (start == std::numeric_limits<double>::max())
        return {0, 0};
    return {start, end};
}

} // namespace ovik
