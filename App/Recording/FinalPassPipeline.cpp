// The engine choice: which final transcriber and summarizer the pass runs.
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/RefusedKeys.h"
#include "App/Recording/TranscriptionLanguageHints.h"

#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ClaudeSummarizer.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/OpenAISummarizer.h"
#include "Intelligence/SummarizerError.h"
#include "Transcribe/AppleFileTranscriber.h"
#include "Transcribe/LegacyTranscribers.h"
#include "Transcribe/OpenAIDiarizedTranscriber.h"
#include "Transcribe/OpenAITranscriptionError.h"

namespace ovik::FinalPassRunner {

namespace {

// Turns an empty text into no value, so callers need only test whether a key is present.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> openAIKey()
{
    return nonEmpty(KeychainStore::read(ApiKeyKind::openAI, AccountStore::currentAccountId()));
}

std::optional<QString> anthropicCredential()
{
    return nonEmpty(OvikCloud::anthropicKey());
}

// Why a service is not asked in the program's own tries.
QString refusedBefore()
{
    return QStringLiteral("the key was refused before; it is not sent again until it changes");
}

// A key the service refused, in a try the program makes by itself: the pass
// is told so, as the service told it, and nothing is sent.
bool skipsRefused(const QString& service, const std::optional<QString>& key)
{
    // Both must hold: outside the automatic tries a refused key is sent again.
    if (!RefusedKeys::duringAutomaticTries() || !RefusedKeys::isRefused(service, key))
        return false;
    trace(QStringLiteral("final pass: the ") + service + QStringLiteral(" key it refused is not sent again"));
    return true;
}

// Takes the place of a real summarizer whose key was refused. The pass gets the service's own 401
// error when it awaits the notes, so it needs no separate path for a skipped request.
class RefusedSummarizer : public Summarizer {
public:
    explicit RefusedSummarizer(QString service) : m_service(std::move(service)) {}

    QCoro::Task<MeetingNotes> summarize(AttributedTranscript, std::optional<QString>, NoteStyle) const override
    {
        if (m_service == QLatin1String("Anthropic"))
            throw ClaudeSummarizerError::api(401, refusedBefore());
        throw OpenAISummarizerError::api(401, refusedBefore());
        // Never reached, but it makes this function a coroutine: the error is then kept in the
        // task and thrown at the await, not at the call.
        co_return MeetingNotes();
    }

private:
    QString m_service;
};

class RefusedTranscriber : public FinalTranscriber {
public:
    QCoro::Task<Transcript> transcribe(QString, CaptureChannel, TranscriptHints) const override
    {
        throw OpenAITranscriptionError::apiError(401, refusedBefore());
        co_return Transcript();
    }
};

} // namespace

RefusedKeys::SentKeys passKeys()
{
    return RefusedKeys::SentKeys{openAIKey(), anthropicCredential()};
}

bool hasOpenAIKey()
{
    return openAIKey().has_value();
}

// One key is enough, which matches makeSummarizer(): it returns null only when both are absent.
bool hasSummarizerKey()
{
    return anthropicCredential() || openAIKey();
}

// Gives no pipeline in one case only: the cloud engine is chosen and there is no OpenAI key. An
// engine passed in goes before the current setting.
std::optional<ProcessingPipeline> makePipeline(std::optional<TranscriptionEngine> engine)
{
    const std::optional<QString> openAI = openAIKey();
    const TranscriptionEngine chosen = engine.value_or(TranscriptionEngines::current());

    std::shared_ptr<const FinalTranscriber> transcriber;
    if (chosen == TranscriptionEngine::cloudDiarized) {
        if (!openAI)
            return std::nullopt;
        // A refused key still yields a pipeline, unlike a missing one, so the pass runs and
        // reports the refusal.
        if (skipsRefused(QStringLiteral("OpenAI"), openAI))
            transcriber = std::make_shared<RefusedTranscriber>();
        else
            transcriber = std::make_shared<OpenAIDiarizedTranscriber>(
                *openAI, QStringLiteral("gpt-4o-transcribe-diarize"), OpenAIDiarizedTranscriber::defaultEndpoint());
    } else {
        // This branch needs no key; the locale comes from the transcription setting, and the
        // legacy transcriber is used only when its switch is on.
        const SpeechLocale locale = SpeechLocale::fromIdentifier(transcriptionLocaleIdentifier());
        if (UserDefaults::standard().boolOr(QStringLiteral("legacySpeech"), false))
            transcriber = std::make_shared<LegacyFileTranscriber>(locale);
        else
            transcriber = std::make_shared<AppleFileTranscriber>(locale);
    }

    // The summarizer may be null here, so a pipeline can exist with a transcriber alone.
    return ProcessingPipeline(std::move(transcriber), makeSummarizer());
}

// Each service gives a real summarizer, a refusing one or none, depending on its key. Two make a
// fallback pair with Claude first, one is returned as it is, and none gives null.
std::shared_ptr<const Summarizer> makeSummarizer()
{
    const std::optional<QString> openAI = openAIKey();
    const std::optional<QString> anthropic = anthropicCredential();
    std::shared_ptr<const Summarizer> claude;
    if (anthropic && skipsRefused(QStringLiteral("Anthropic"), anthropic))
        claude = std::make_shared<RefusedSummarizer>(QStringLiteral("Anthropic"));
    else if (anthropic)
        claude = std::make_shared<ClaudeSummarizer>(*anthropic, QStringLiteral("claude-sonnet-5"),
                                                    OvikCloud::anthropicMessagesURL(),
                                                    QString::fromLatin1(llm::anthropicVersion), 8192);
    std::shared_ptr<const Summarizer> openAISummarizer;
    if (openAI && skipsRefused(QStringLiteral("OpenAI"), openAI))
        openAISummarizer = std::make_shared<RefusedSummarizer>(QStringLiteral("OpenAI"));
    else if (openAI)
        openAISummarizer = std::make_shared<OpenAISummarizer>(*openAI, QStringLiteral("gpt-5-mini"),
                                                              llm::openAIResponsesEndpoint(), 8192);

    // A refusing summarizer counts as present: with the Anthropic key refused and a good OpenAI
    // key, the pair is still built, and its first member fails without sending a request.
    if (claude && openAISummarizer)
        return std::make_shared<FallbackSummarizer>(claude, openAISummarizer);
    if (claude)
        return claude;
    return openAISummarizer;
}

} // namespace ovik::FinalPassRunner
