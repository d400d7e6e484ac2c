#include "Intelligence/LlmHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace ovik::llm {

QNetworkAccessManager& network()
{
    static thread_local std::unique_ptr<QNetworkAccessManager> session;
    if (!session)
        session = std::make_unique<QNetworkAccessManager>();
    return *session;
}

QNetworkRequest anthropicRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs,
                                 AnthropicBeta beta, const QString& version,
                                 ContentTypeSpelling spelling)
{
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    request.setRawHeader("anthropic-version", version.toUtf8());
    if (beta == AnthropicBeta::interleavedThinking)
        request.setRawHeader("anthropic-beta", "interleaved-thinking-2025-05-14");
    request.setRawHeader(spelling == ContentTypeSpelling::capitalized ? "Content-Type" : "content-type",
                         "application/json");
    return request;
}

QNetworkRequest openAIRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs)
{
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setRawHeader("content-type", "application/json");
    return request;
}

QByteArray compactJson(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> toolUseInput(const QJsonValue& reply, bool passOverNonObjectInputs)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonValue content = reply.toObject().value(QLatin1String("content"));
    if (!content.isArray())
        return std::nullopt;
    for (const QJsonValue& element : content.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject block = element.toObject();
        if (block.value(QLatin1String("type")) != QLatin1String("tool_use"))
            continue;
        const QJsonValue input = block.value(QLatin1String("input"));
        if (input.isObject())
            return input.toObject();
        if (!passOverNonObjectInputs)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> openAIReplyText(const QJsonValue& reply, bool firstOnly)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject root = reply.toObject();
    const QJsonValue outputText = root.value(QLatin1String("output_text"));
    if (outputText.isString())
        return outputText.toString();
    const QJsonValue output = root.value(QLatin1String("output"));
    if (!output.isArray())
        return std::nullopt;
    QString joined;
    for (const QJsonValue& item : output.toArray()) {
        const QJsonValue content = item.toObject().value(QLatin1String("content"));
        if (!content.isArray())
            continue;
        QString itemText;
        for (const QJsonValue& part : content.toArray()) {
            const QJsonObject p = part.toObject();
            if (p.value(QLatin1String("type")) == QLatin1String("output_text")
                && p.value(QLatin1String("text")).isString())
                itemText += p.value(QLatin1String("text")).toString();
        }
        if (itemText.isEmpty())
            continue;
        if (firstOnly)
            return itemText;
        joined += itemText;
    }
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace ovik::llm

// --- to be replaced by the shared Core pieces once they exist ---
#include "Core/OvikError.h"

namespace ovik::llm {

QUrl anthropicMessagesEndpoint()
{
    return QUrl(QStringLiteral("https://api.anthropic.com/v1/messages"));
}

QUrl openAIResponsesEndpoint()
{
    return QUrl(QStringLiteral("https://api.openai.com/v1/responses"));
}

void throwTransportError(const QNetworkReply& reply)
{
    throw OvikError(QStringLiteral("NetworkError"), int(reply.error()), reply.errorString());
}

QCoro::Task<HttpResult> post(QNetworkRequest request, QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(network().post(request, body));
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throwTransportError(*reply);
    co_return HttpResult{reply->readAll(), status.toInt()};
}

} // namespace ovik::llm
