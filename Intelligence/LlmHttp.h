#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QJsonValue;

// The request form shared by the language-model clients: endpoints, headers,
// sending, and reading the parts of a reply that every client reads alike.
namespace ovik::llm {

// The account's Anthropic Messages endpoint (public, or the hosted proxy
// when the account has only an invite code), resolved now.
QUrl anthropicMessagesEndpoint();
// The public OpenAI Responses endpoint (path /v1/responses) on the host of
// the setting "openAIHost" (default https://api.openai.com).
inline constexpr const char* openAIHostKey = "openAIHost";
inline constexpr const char* openAIDefaultHost = "https://api.openai.com";
QUrl openAIResponsesEndpoint();

inline constexpr const char* anthropicVersion = "2023-06-01";

enum class AnthropicBeta { none, interleavedThinking };
enum class ContentTypeSpelling { lower, capitalized };

// POST to `endpoint` with the time-out (milliseconds), and the headers in this order:
// "x-api-key", "anthropic-version", ["anthropic-beta",] "content-type".
QNetworkRequest anthropicRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs,
                                 AnthropicBeta beta = AnthropicBeta::none,
                                 const QString& version = QString::fromLatin1(anthropicVersion),
                                 ContentTypeSpelling spelling = ContentTypeSpelling::lower);

// POST to `endpoint` with the time-out, headers "Authorization" = "Bearer "
// + key, then "content-type".
QNetworkRequest openAIRequest(const QUrl& endpoint, const QString& apiKey, int timeoutMs);

// Compact JSON bytes of a request body.
QByteArray compactJson(const QJsonObject& body);

// A reply as the clients see it: the body, and the status code when the
// reply was an HTTP response.
struct HttpResult {
    QByteArray body;
    std::optional<int> status;

    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

// Sends the request with the body through the upload path (over `session`,
// or the application's shared session when null; large bodies go through a
// curl child process). Transport failures, time-outs
// included, are thrown as the upload path throws them.
QCoro::Task<HttpResult> post(QNetworkRequest request, QByteArray body,
                             QNetworkAccessManager* session = nullptr);

// Throws the transport error of a finished reply that failed before or
// while its body arrived.
[[noreturn]] void throwTransportError(const QNetworkReply& reply);

// The `input` object of a forced tool call: the first element of the reply's
// `content` array whose `type` is "tool_use". With `passOverNonObjectInputs`
// a tool_use element whose input is not an object is skipped; without it,
// such an element ends the search with nothing.
std::optional<QJsonObject> toolUseInput(const QJsonValue& reply, bool passOverNonObjectInputs);

// The text of an OpenAI Responses reply: the top-level "output_text" when it
// is a string (even empty); otherwise, per item of "output" that has a
// "content" array, its "output_text" parts joined. `firstOnly` keeps the first
// item with a non-empty text, else all items' texts are joined. Nothing when
// the reply is not an object or no text was found.
std::optional<QString> openAIReplyText(const QJsonValue& reply, bool firstOnly);

// The current moment as the clients put it into prompts; tests may fix it.
QDateTime now();
void setClockForTesting(std::function<QDateTime()> clock);  // empty: the real clock

// "yyyy-MM-dd (EEEE)" of a moment in local time, in English: 2026-03-05 (Thursday).
QString dayLine(const QDateTime& moment);

// The text a summarizer keeps from a failed reply: the provider's
// error.message when present and not empty, else the whole body as UTF-8
// text when not empty, else "Unknown error.".
QString providerErrorMessage(const QByteArray& body);

// The description of an error as users and wrapping errors quote it.
QString describe(const std::exception& error);
QString describe(const std::exception_ptr& error);

// A reply (or a part of it) that is not the JSON the client expects.
class JsonDecodingError : public OvikError {
public:
    explicit JsonDecodingError(const QString& description)
        : OvikError(QStringLiteral("JSONDecoding"), 1, description)
    {
    }
    static JsonDecodingError syntax(const QString& detail);
    static JsonDecodingError missing(const QString& key);
    static JsonDecodingError wrongType(const QString& key);
};

// Appends the usage of a successful reply to the usage ledger.
void recordUsage(const QString& provider, const QString& model, const QString& source,
                 const QByteArray& replyBody);

} // namespace ovik::llm
