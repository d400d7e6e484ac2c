/*
 * Supplies the pieces of a forced tool call: the request body, the search for the tool input in
 * the reply, typed reading of its members, and the schemas and HTTP post that sendForcedTool() and
 * its callers build on. The member readers report trouble by throwing JsonDecodingError, so a
 * decoder can read one member after another without checks of its own. The schema cache is the
 * only state kept between calls here, and a mutex guards it.
 */
#include "Intelligence/ForcedTool.h"

#include "Intelligence/LlmHttp.h"

#include <QJsonValue>

namespace ovik::llm {

QJsonObject forcedToolBody(const QString& model, int maxTokens, const QJsonObject& tool, const QJsonArray& content)
{
    // tool_choice takes its name from the tool itself, so the forced name and the offered tool
    // can't drift apart.
    return QJsonObject{
        {"model", model},
        {"max_tokens", maxTokens},
        {"tools", QJsonArray{tool}},
        {"tool_choice", QJsonObject{{"type", "tool"}, {"name", tool.value(QStringLiteral("name"))}}},
        {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", content}}}},
    };
}

QJsonObject textBlock(const QString& text)
{
    return QJsonObject{{"type", "text"}, {"text", text}};
}

QJsonObject imageBlock(const QString& mediaType, const QByteArray& bytes)
{
    // Base64 output is plain ASCII, so fromLatin1() loses nothing; three bytes become four
    // characters, which makes the data in the body about a third larger than the picture.
    return QJsonObject{
        {"type", "image"},
        {"source", QJsonObject{{"type", "base64"}, {"media_type", mediaType}, {"data", QString::fromLatin1(bytes.toBase64())}}}};
}

QJsonDocument parseJsonReply(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError::syntax(error.errorString());
    return doc;
}

std::optional<QJsonValue> firstToolUseInput(const QJsonDocument& reply, bool objectsOnly)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonValue content = reply.object().value(QStringLiteral("content"));
    if (!content.isArray())
        return std::nullopt;
    for (const QJsonValue& element : content.toArray()) {
        if (!element.isObject()) {
            // For content ["x", {"type": "tool_use", "input": {}}] the strict form stops at "x"
            // with nothing, while the other goes on and returns {}. A stray element after the
            // tool_use block is not reached in either.
            if (objectsOnly)
                return std::nullopt;
            continue;
        }
        const QJsonObject block = element.toObject();
        if (block.value(QStringLiteral("type")) == QLatin1String("tool_use"))
            return block.value(QStringLiteral("input"));
    }
    return std::nullopt;
}

namespace {
QJsonValue present(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        throw JsonDecodingError::missing(key);
    return v;
}
} // namespace

QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = present(object, key);
    if (!v.isString())
        throw JsonDecodingError::wrongType(key);
    return v.toString();
}

bool requiredBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = present(object, key);
    if (!v.isBool())
        throw JsonDecodingError::wrongType(key);
    return v.toBool();
}

QJsonArray requiredArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = present(object, key);
    if (!v.isArray())
        throw JsonDecodingError::wrongType(key);
    return v.toArray();
}

QList<QString> requiredStringList(const QJsonObject& object, const QString& key)
{
    QList<QString> out;
    // A single non-string item rejects the whole list, and the error names the key, not the
    // position. An empty array is valid and gives an empty list.
    for (const QJsonValue& item : requiredArray(object, key)) {
        if (!item.isString())
            throw JsonDecodingError::wrongType(key);
        out.append(item.toString());
    }
    return out;
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    // Absent and null mean no value, yet a number or a list still throws; an empty string counts
    // as present.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw JsonDecodingError::wrongType(key);
    return v.toString();
}

} // namespace ovik::llm

#include "Intelligence/ForcedToolCall.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkRequest>

namespace ovik::llm {

QJsonObject toolSchema(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, QJsonObject> parsed;
    // Held until return, so two threads asking first for the same name read the file once, and the
    // hash is not changed while another thread looks into it.
    QMutexLocker lock(&mutex);
    if (const auto it = parsed.constFind(name); it != parsed.constEnd())
        return *it;
    QFile file(QStringLiteral(":/ovik/intelligence/tools/") + name + QStringLiteral(".json"));
    const bool opened = file.open(QIODevice::ReadOnly);
    Q_ASSERT_X(opened, "toolSchema", "every tool schema is built in as a resource");
    // Where assertions are compiled out, a resource that can't be opened gives an empty object,
    // which is cached like any other result.
    const QJsonObject tool = opened ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    parsed.insert(name, tool);
    return tool;
}

QString generatorDomain(const char* name)
{
    return QString::fromLatin1(name);
}

QString generatorApiText(const char* prefix, int status, const QString& bodyText)
{
    // Adds the closing bracket, so the prefix has to end in an open "(HTTP ": with 429 and "busy"
    // the text ends in "(HTTP 429): busy".
    return QString::fromUtf8(prefix) + QString::number(status) + QStringLiteral("): ") + bodyText;
}

QCoro::Task<HttpResult> postForcedTool(QUrl endpoint, QString apiKey, double timeoutSeconds,
                                       ContentTypeSpelling spelling, QJsonObject body,
                                       std::function<void(const QString&)> log)
{
    const QNetworkRequest request = anthropicRequest(endpoint, apiKey, int(timeoutSeconds * 1000), AnthropicBeta::none,
                                                     QString::fromLatin1(anthropicVersion), spelling);
    const QByteArray bytes = compactJson(body);
    if (log)
        log(QStringLiteral("request built, body=") + QString::number(bytes.size()) + QStringLiteral(" bytes; sending"));
    HttpResult reply = co_await post(request, bytes);
    // Logged for an error status too, since the status is judged only by the caller.
    if (log)
        log(QStringLiteral("response received: ") + QString::number(reply.body.size()) + QStringLiteral(" bytes"));
    co_return reply;
}

} // namespace ovik::llm
