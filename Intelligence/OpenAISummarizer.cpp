#include "Intelligence/OpenAISummarizer.h"

#include "Intelligence/ClaudeSummarizer.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include "Core/MeetingNotes.h"
#include "Core/TranscriptTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringList>

namespace ovik {

namespace {

QJsonObject inputMessage(const char* role, const QString& text)
{
    return QJsonObject{{"role", role},
                       {"content", QJsonArray{QJsonObject{{"type", "input_text"}, {"text", text}}}}};
}


QCoro::Task<MeetingNotes> summarizeWithOpenAI(OpenAISummarizer self, AttributedTranscript transcript,
                                              std::optional<QString> roughNotes, NoteStyle style)
{
    const QByteArray body = llm::compactJson(OpenAISummarizer::requestBody(
        self.model, self.maxOutputTokens, transcript, roughNotes, style, llm::now()));
    const QNetworkRequest request =
        llm::openAIRequest(self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000));

    llm::HttpResult reply;
    try {
        reply = co_await llm::post(request, body, self.urlSession);
    } catch (...) {
        throw OpenAISummarizerError::transport(std::current_exception());
    }
    if (!reply.status)
        throw OpenAISummarizerError::invalidResponse();
    if (!reply.isSuccess())
        throw OpenAISummarizerError::api(*reply.status, llm::providerErrorMessage(reply.body));

    llm::recordUsage(QStringLiteral("openai"), self.model, QStringLiteral("summary"), reply.body);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw OpenAISummarizerError::decoding(
            std::make_exception_ptr(llm::JsonDecodingError::syntax(parseError.errorString())));
    const std::optional<QString> text = llm::openAIReplyText(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), true);
    if (!text)
        throw OpenAISummarizerError::missingJSON();

    ClaudeSummarizer::NotesToolInput input;
    try {
        input = ClaudeSummarizer::NotesToolInput::decode(text->toUtf8());
    } catch (...) {
        throw OpenAISummarizerError::decoding(std::current_exception());
    }
    co_return ClaudeSummarizer::buildNotes(input, style, roughNotes);
}

QCoro::Task<MeetingNotes> summarizeWithFallback(std::shared_ptr<const Summarizer> primary,
                                                std::shared_ptr<const Summarizer> fallback,
                                                AttributedTranscript transcript,
                                                std::optional<QString> roughNotes, NoteStyle style)
{
    std::exception_ptr primaryFailure;
    try {
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        QCoro::Task<MeetingNotes> first = primary->summarize(transcript, roughNotes, style);
        co_return co_await std::move(first);
    } catch (...) {
        primaryFailure = std::current_exception();
    }
    Q_ASSERT(primaryFailure);
    std::exception_ptr fallbackFailure;
    try {
        QCoro::Task<MeetingNotes> second = fallback->summarize(std::move(transcript), std::move(roughNotes), style);
        MeetingNotes notes = co_await std::move(second);
        notes.firstServiceFailure = primaryFailure;
        co_return notes;
    } catch (...) {
        fallbackFailure = std::current_exception();
    }
    // Both are told, a refused key or used-up credit of the first too: what
    // the second met decides whether waiting can mend it.
    throw SummarizersFailedError(primaryFailure, fallbackFailure);
}

} // namespace

SummarizersFailedError::SummarizersFailedError(std::exception_ptr first, std::exception_ptr second)
    : OvikError(domainName(), 0,
                llm::describe(first) + QStringLiteral(" — asked instead: ") + llm::describe(second)),
      m_first(std::move(first)), m_second(std::move(second))
{
}

OpenAISummarizer::OpenAISummarizer(QString apiKey_, QString model_, QUrl endpoint_, int maxOutputTokens_,
                                   QNetworkAccessManager* urlSession_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_)),
      maxOutputTokens(maxOutputTokens_), urlSession(urlSession_)
{
}

QString OpenAISummarizer::jsonContract()
{
    return QStringList{
        QStringLiteral("Return only a JSON object with:"),
        QStringLiteral("{"),
        QStringLiteral("  \"title\": string,"),
        QStringLiteral("  \"tldr\": string,"),
        QStringLiteral("  \"sections\": [{\"heading\": string, \"bullets\": string[]}],"),
        QStringLiteral("  \"decisions\": string[],"),
        QStringLiteral("  \"actionItems\": [{\"text\": string, \"assigneeName\": string|null, \"due\": \"YYYY-MM-DD\"|null}],"),
        QStringLiteral("  \"openQuestions\": string[],"),
        QStringLiteral("  \"enhancedNotesMarkdown\": string|null"),
        QStringLiteral("}"),
    }.join(QLatin1Char('\n'));
}

QJsonObject OpenAISummarizer::requestBody(const QString& model, int maxOutputTokens,
                                          const AttributedTranscript& transcript,
                                          const std::optional<QString>& roughNotes, NoteStyle style,
                                          const QDateTime& now)
{
    const QString user = ClaudeSummarizer::userText(transcript, roughNotes, style, now)
        + QStringLiteral("\n\n") + jsonContract();
    QJsonObject body{
        {"model", model},
        {"max_output_tokens", maxOutputTokens},
        {"input", QJsonArray{inputMessage("system", ClaudeSummarizer::systemPrompt(style)),
                             inputMessage("user", user)}},
        {"text", QJsonObject{{"format", QJsonObject{{"type", "json_object"}}}}},
    };
    if (model.startsWith(QLatin1String("gpt-5")) || model.startsWith(QLatin1Char('o')))
        body.insert("reasoning", QJsonObject{{"effort", "low"}});
    return body;
}

QCoro::Task<MeetingNotes> OpenAISummarizer::summarize(AttributedTranscript transcript,
                                                      std::optional<QString> roughNotes,
                                                      NoteStyle style) const
{
    return summarizeWithOpenAI(*this, std::move(transcript), std::move(roughNotes), style);
}

FallbackSummarizer::FallbackSummarizer(std::shared_ptr<const Summarizer> primary_,
                                       std::shared_ptr<const Summarizer> fallback_)
    : primary(std::move(primary_)), fallback(std::move(fallback_))
{
}

QCoro::Task<MeetingNotes> FallbackSummarizer::summarize(AttributedTranscript transcript,
                                                        std::optional<QString> roughNotes,
                                                        NoteStyle style) const
{
    return summarizeWithFallback(primary, fallback, std::move(transcript), std::move(roughNotes), style);
}

} // namespace ovik
