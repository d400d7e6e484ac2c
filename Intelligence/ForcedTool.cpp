#include "Intelligence/ForcedTool.h"

#include "Intelligence/LlmHttp.h"

#include <QJsonValue>

namespace ovik::llm {

QJsonObject forcedToolBody(const QString& model, int maxTokens, const QJsonObject& tool, const QJsonArray& content)
{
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
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw JsonDecodingError::wrongType(key);
    return v.toString();
}

} // namespace ovik::llm
