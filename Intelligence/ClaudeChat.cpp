/*
 * Sends a whole conversation as one request, either to the Anthropic Messages API or to the OpenAI
 * Responses API, and returns the reply as a single string. Each `send` copies its client into a
 * coroutine in the unnamed namespace, which builds the JSON body through the class's static
 * `requestBody`, posts it, rejects failed statuses, records usage and only then parses the reply.
 * The two paths share the helpers that turn message parts into text, media type and base64, so a
 * change there affects both. The tag readers of `ClaudeChat` only forward to `ReplyTags`.
 */
#include "Intelligence/ClaudeChat.h"

#include "Intelligence/CompanionPrompt.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"
#include "Intelligence/ReplyTags.h"

#include "Core/ChatMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkRequest>
#include <QTimeZone>

namespace ovik {

namespace {

QString partText(const ChatMessage::Part& part)
{
    return part.text.value_or(QString());
}

// Both request formats state a type next to the image data, so an image without one is labelled
// JPEG.
QString mediaTypeOf(const ChatMessage::Part& part)
{
    return part.mediaType.value_or(QStringLiteral("image/jpeg"));
}

QString base64Of(const ChatMessage::Part& part)
{
    return QString::fromLatin1(part.imageData.value_or(QByteArray()).toBase64());
}

// Every role other than assistant goes out as "user", including any value later added to the enum.
QString roleOf(const ChatMessage& message)
{
    return message.role == ChatMessage::Role::assistant ? QStringLiteral("assistant") : QStringLiteral("user");
}

// Parses a successful reply; a body that is not JSON throws.
QJsonDocument parseReply(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // `fromJson` reports failure through `error` instead of throwing. A top-level array is valid
    // JSON and passes, so callers still have to test for an object.
    if (error.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(error.errorString());
    return doc;
}

// The client and the messages are taken by value so that the coroutine frame owns them. With
// references, a caller that drops either one during the `co_await` would leave them dangling.
QCoro::Task<QString> sendClaude(ClaudeChat self, QList<ChatMessage> messages, int maxTokens)
{
    const QJsonObject body = ClaudeChat::requestBody(
        self.model, maxTokens, ClaudeChat::systemText(self.extraSystem, llm::now()), messages);
    // The timeout is kept in seconds and passed on in milliseconds: 60 becomes 60000, 0.5 becomes
    // 500.
    const QNetworkRequest request =
        llm::anthropicRequest(self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000));
    const llm::HttpResult reply = co_await llm::post(request, llm::compactJson(body));
    // Checked before parsing, because an error body need not be JSON. Status 0 in the exception
    // means that the result carried no status.
    if (!reply.isSuccess())
        throw ClaudeChatError::api(reply.status.value_or(0), llm::bodyExcerpt(reply.body, 300));

    // Recorded before the body is validated, so a successful reply that is rejected below has
    // already been passed on for usage.
    llm::recordUsage(QStringLiteral("anthropic"), self.model, QStringLiteral("chat"), reply.body);

    const QJsonDocument doc = parseReply(reply.body);
    const QJsonValue content = doc.object().value(QStringLiteral("content"));
    // `object()` on a non-object document yields an empty object, so reading `content` above is
    // harmless and both cases end here.
    if (!doc.isObject() || !content.isArray())
        throw ClaudeChatError::badResponse();
    QString text;
    // Text blocks are joined without a separator and other block types are skipped: "Hi", a tool
    // block and " there" give "Hi there". An entry that isn't an object fails the whole reply,
    // while an array with no text blocks returns an empty string.
    for (const QJsonValue& entry : content.toArray()) {
        if (!entry.isObject())
            throw ClaudeChatError::badResponse();
        const QJsonObject block = entry.toObject();
        if (block.value(QStringLiteral("type")) == QLatin1String("text") && block.value(QStringLiteral("text")).isString())
            text += block.value(QStringLiteral("text")).toString();
    }
    co_return text;
}

QCoro::Task<QString> sendOpenAI(OpenAIChat self, QList<ChatMessage> messages, int maxTokens)
{
    const QJsonObject body = OpenAIChat::requestBody(self.model, maxTokens, messages);
    const QNetworkRequest request = llm::openAIRequest(self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000));
    const llm::HttpResult reply = co_await llm::post(request, llm::compactJson(body));
    if (!reply.isSuccess())
        throw OpenAIChatError::api(reply.status.value_or(0), llm::bodyExcerpt(reply.body, 300));

    llm::recordUsage(QStringLiteral("openai"), self.model, QStringLiteral("chat"), reply.body);

    const QJsonDocument doc = parseReply(reply.body);
    if (!doc.isObject())
        throw OpenAIChatError::badResponse();
    const std::optional<QString> text = llm::openAIReplyText(doc.object(), false);
    // Missing text is an error here, unlike in `sendClaude`, where a reply without text blocks
    // gives an empty string.
    if (!text)
        throw OpenAIChatError::badResponse();
    co_return *text;
}

} // namespace

ClaudeChat::ClaudeChat(QString apiKey_, QString model_, QString extraSystem_)
    : ClaudeChat(std::move(apiKey_), std::move(model_), std::move(extraSystem_), llm::anthropicMessagesEndpoint())
{
}

ClaudeChat::ClaudeChat(QString apiKey_, QString model_, QString extraSystem_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_)),
      extraSystem(std::move(extraSystem_))
{
}

// Not a coroutine itself: `*this` is copied during the call, so later changes to the key, model or
// endpoint don't reach a request already under way.
QCoro::Task<QString> ClaudeChat::send(QList<ChatMessage> messages, int maxTokens) const
{
    return sendClaude(*this, std::move(messages), maxTokens);
}

const QString& ClaudeChat::systemPrompt()
{
    return companionPrompt();
}

QString ClaudeChat::dateLine(const QDateTime& now)
{
    // `now` may be in any time zone, since it is converted first: 14:05 UTC reads 16:05 at UTC+2.
    // The fixed locale keeps the weekday in English whatever the system language.
    const QString when = QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd (dddd) HH:mm"));
    return QStringLiteral("\nRight now it is ") + when + QStringLiteral(" in the user's time zone (")
        + QString::fromUtf8(QTimeZone::systemTimeZoneId()) + QStringLiteral(").");
}

QString ClaudeChat::systemText(const QString& extraSystem, const QDateTime& now)
{
    // The date line brings its own leading newline but ends with a full stop, so `extraSystem` has
    // to start with any break it wants.
    return companionPrompt() + dateLine(now) + extraSystem;
}

// Parts keep their order, and kinds other than text and image are dropped.
QJsonObject ClaudeChat::apiMessage(const ChatMessage& message)
{
    QJsonArray blocks;
    for (const ChatMessage::Part& part : message.parts) {
        if (part.kind == ChatMessage::Part::Kind::text) {
            blocks.append(QJsonObject{{"type", "text"}, {"text", partText(part)}});
        } else if (part.kind == ChatMessage::Part::Kind::image) {
            blocks.append(QJsonObject{
                {"type", "image"},
                {"source", QJsonObject{{"type", "base64"}, {"media_type", mediaTypeOf(part)}, {"data", base64Of(part)}}}});
        }
    }
    // The placeholder keeps the message's turn in the conversation instead of sending an empty
    // content array.
    if (blocks.isEmpty())
        blocks.append(QJsonObject{{"type", "text"}, {"text", " "}});
    return QJsonObject{{"role", roleOf(message)}, {"content", blocks}};
}

QJsonObject ClaudeChat::requestBody(const QString& model, int maxTokens, const QString& system,
                                    const QList<ChatMessage>& messages)
{
    QJsonArray converted;
    for (const ChatMessage& m : messages)
        converted.append(apiMessage(m));
    // The system text travels in its own top-level field, so `messages` holds exactly one entry
    // per chat message, in the given order.
    return QJsonObject{{"model", model}, {"max_tokens", maxTokens}, {"system", system}, {"messages", converted}};
}

std::optional<QString> ClaudeChat::browserTask(const QString& reply) { return ReplyTags::browserTask(reply); }
QString ClaudeChat::strippingTags(const QString& reply) { return ReplyTags::strippingTags(reply); }
QString ClaudeChat::strippingBrowserTag(const QString& reply) { return ReplyTags::strippingBrowserTag(reply); }
std::optional<CalendarEventDraft> ClaudeChat::calendarDraft(const QString& reply) { return ReplyTags::calendarDraft(reply); }
std::optional<CalendarEventDraft> ClaudeChat::unreadableCalendarDraft(const QString& reply)
{
    return ReplyTags::unreadableCalendarDraft(reply);
}
std::optional<EmailActionDraft> ClaudeChat::emailDraft(const QString& reply) { return ReplyTags::emailDraft(reply); }
std::optional<MealActionDraft> ClaudeChat::mealDraft(const QString& reply) { return ReplyTags::mealDraft(reply); }

OpenAIChat::OpenAIChat(QString apiKey_, QString model_)
    : OpenAIChat(std::move(apiKey_), std::move(model_), llm::openAIResponsesEndpoint())
{
}

OpenAIChat::OpenAIChat(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QCoro::Task<QString> OpenAIChat::send(QList<ChatMessage> messages, int maxTokens) const
{
    return sendOpenAI(*this, std::move(messages), maxTokens);
}

QJsonObject OpenAIChat::inputMessage(const ChatMessage& message)
{
    QJsonArray content;
    for (const ChatMessage::Part& part : message.parts) {
        if (part.kind == ChatMessage::Part::Kind::text) {
            content.append(QJsonObject{{"type", "input_text"}, {"text", partText(part)}});
        } else if (part.kind == ChatMessage::Part::Kind::image) {
            // The image travels as one data URL, such as "data:image/png;base64," followed by the
            // data, where `apiMessage` uses separate fields.
            content.append(QJsonObject{
                {"type", "input_image"},
                {"image_url", QStringLiteral("data:") + mediaTypeOf(part) + QStringLiteral(";base64,") + base64Of(part)}});
        }
    }
    // A message with no usable part gets a single space, as in `apiMessage`.
    if (content.isEmpty())
        content.append(QJsonObject{{"type", "input_text"}, {"text", " "}});
    return QJsonObject{{"role", roleOf(message)}, {"content", content}};
}

QJsonObject OpenAIChat::requestBody(const QString& model, int maxTokens, const QList<ChatMessage>& messages)
{
    QJsonArray input;
    for (const ChatMessage& m : messages)
        input.append(inputMessage(m));
    // `instructions` has no date line, so the model isn't told the current time on this path.
    return QJsonObject{{"model", model},
                       {"instructions", companionPrompt()},
                       {"max_output_tokens", maxTokens},
                       {"input", input}};
}

} // namespace ovik
