#pragma once

#include "Core/OvikError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Pieces shared by the clients that get a structured result from one forced
// tool call.
namespace ovik::llm {

// {"model", "max_tokens", "tools": [tool], "tool_choice": {"type": "tool",
// "name": <tool's name>}, "messages": [{"role": "user", "content": content}]}.
QJsonObject forcedToolBody(const QString& model, int maxTokens, const QJsonObject& tool,
                           const QJsonArray& content);

QJsonObject textBlock(const QString& text);
QJsonObject imageBlock(const QString& mediaType, const QByteArray& bytes);

// A reply body as JSON; a syntax error throws JsonDecodingError.
QJsonDocument parseJsonReply(const QByteArray& body);

// The `input` member of the first "tool_use" block of the reply's `content`
// (undefined when that block has none). Nothing when the reply is not an
// object, has no `content` array or no "tool_use" block. With
// `objectsOnly`, a `content` element that is not an object also gives
// nothing; otherwise such elements are passed over.
std::optional<QJsonValue> firstToolUseInput(const QJsonDocument& reply, bool objectsOnly);

// Typed members of a decoded tool input; a missing required member or one of
// another type throws JsonDecodingError. JSON null counts as missing.
QString requiredString(const QJsonObject& object, const QString& key);
bool requiredBool(const QJsonObject& object, const QString& key);
QList<QString> requiredStringList(const QJsonObject& object, const QString& key);
QJsonArray requiredArray(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);

} // namespace ovik::llm

namespace ovik {

// The error of a forced-tool generator: an HTTP status outside 200…299 (0
// when the reply was not HTTP) with a text from the body, no usable tool
// call, or a generator's own case. The message is the description.
class GeneratorError : public OvikError {
public:
    enum class Case { api = 0, noToolUse = 1, imageTooLarge = 2, nothingToRead = 3, notEnoughData = 4 };

    Case kind() const noexcept { return Case(code()); }
    int status() const noexcept { return m_status; }
    const QString& bodyText() const noexcept { return m_bodyText; }

protected:
    GeneratorError(const QString& domain, Case kind, const QString& description, int status = 0,
                   QString bodyText = QString())
        : OvikError(domain, int(kind), description), m_status(status), m_bodyText(std::move(bodyText))
    {
    }

private:
    int m_status = 0;
    QString m_bodyText;
};

} // namespace ovik
