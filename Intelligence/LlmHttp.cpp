#include "Intelligence/LlmHttp.h"

#include "Intelligence/LlmText.h"

#include "Core/ApiKeyRule.h"
#include "Core/OvikCloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace ovik::llm {

QNetworkRequest anthropicRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs,
                                 AnthropicBeta beta, const QString& version,
                                 ContentTypeSpelling spelling)
{
    // The hosted proxy takes an invite code in place of a key.
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::anthropic,
                                endpoint.toString().startsWith(OvikCloud::cloudBaseURL().toString()));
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
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::openAI);
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setRawHeader("content-type", "application/json");
    return request;
}

namespace {
std::function<QDateTime()>& clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime now()
{
    const auto& clock = clockOverride();
    return clock ? clock() : QDateTime::currentDateTime();
}

void setClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

QString dayLine(const QDateTime& moment)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(moment.toLocalTime(), QStringLiteral("yyyy-MM-dd (dddd)"));
}

QString providerErrorMessage(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QStringLiteral("message"));
            if (message.isString() && !message.toString().isEmpty())
                return message.toString();
        }
    }
    const std::optional<QString> text = strictUtf8(body);
    if (text && !text->isEmpty())
        return *text;
    return QStringLiteral("Unknown error.");
}

QString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const OvikError*>(&error))
        return own->message().isEmpty() ? QString::fromUtf8(own->what()) : own->message();
    return QString::fromUtf8(error.what());
}

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

JsonDecodingError JsonDecodingError::syntax(const QString& detail)
{
    return JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't valid JSON (")
                             + detail + QStringLiteral(")."));
}

JsonDecodingError JsonDecodingError::missing(const QString& key)
{
    return JsonDecodingError(QStringLiteral("The data couldn't be read because it is missing \"") + key
                             + QStringLiteral("\"."));
}

JsonDecodingError JsonDecodingError::wrongType(const QString& key)
{
    return JsonDecodingError(QStringLiteral("The data couldn't be read because \"") + key
                             + QStringLiteral("\" isn't in the correct format."));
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

#include "Core/AIUsageLog.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"
#include "Core/ReplyErrors.h"
#include "Core/UserDefaults.h"

namespace ovik::llm {

QUrl anthropicMessagesEndpoint()
{
    return OvikCloud::anthropicMessagesURL();
}

namespace {

bool isLoopback(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
        || host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

} // namespace

QUrl openAIResponsesEndpoint()
{
    // The host is a setting, like the Anthropic one: an https origin, or an
    // http one on the loopback interface; anything else falls back.
    const QString fallback = QString::fromLatin1(openAIDefaultHost);
    QString host = fallback;
    if (const auto configured = UserDefaults::standard().string(QString::fromLatin1(openAIHostKey))) {
        const QUrl url(configured->trimmed(), QUrl::StrictMode);
        const bool secure = url.scheme() == QLatin1String("https");
        const bool local = url.scheme() == QLatin1String("http") && isLoopback(url.host());
        const bool bare = url.path().isEmpty() || url.path() == QLatin1String("/");
        if (url.isValid() && !url.host().isEmpty() && (secure || local) && bare && !url.hasQuery()
            && !url.hasFragment() && url.userInfo().isEmpty())
            host = url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    }
    return QUrl(host + QStringLiteral("/v1/responses"));
}

void throwTransportError(const QNetworkReply& reply)
{
    const auto code = urlErrorCode(reply.error());
    throw UrlError(code, code == UrlError::timedOut ? QString() : reply.errorString());
}

QCoro::Task<HttpResult> post(QNetworkRequest request, QByteArray body, QNetworkAccessManager* session)
{
    UploadRequest upload;
    upload.url = request.url();
    upload.method = "POST";
    for (const QByteArray& name : request.rawHeaderList())
        upload.headers.append({name, request.rawHeader(name)});
    upload.timeoutInterval = request.transferTimeout() / 1000.0;
    const UploadResult result =
        co_await HttpUpload::uploadWithCurlFallback(NetworkSession::orShared(session), upload, body);
    HttpResult out;
    out.body = result.body;
    if (result.response.statusCode != 0)
        out.status = result.response.statusCode;
    co_return out;
}

void recordUsage(const QString& provider, const QString& model, const QString& source,
                 const QByteArray& replyBody)
{
    AIUsageLog::record(provider, model, source, replyBody);
}

} // namespace ovik::llm
