#include "Intelligence/MemoryExtractor.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"
#include "Intelligence/LlmText.h"

#include <QStringList>

namespace ovik {

namespace {

const char* const memoryOpening = R"T(Below is a conversation between the user and their AI companion. Extract only NEW durable facts worth remembering long-term (who they are, preferences, ongoing projects, commitments). Skip anything transient or already known.

Already known:
- )T";

} // namespace

MemoryExtractor::ExtractError MemoryExtractor::ExtractError::api(int status)
{
    return ExtractError(llm::generatorDomain("MemoryExtractor.ExtractError"), Case::api,
                        QStringLiteral("Memory extraction failed (HTTP ") + QString::number(status) + QLatin1Char(')'),
                        status);
}

MemoryExtractor::MemoryExtractor(QString apiKey_, QString model_)
    : MemoryExtractor(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

MemoryExtractor::MemoryExtractor(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QString MemoryExtractor::prompt(const QString& conversation, const QList<QString>& known)
{
    return QString::fromUtf8(memoryOpening)
        + (known.isEmpty() ? QStringLiteral("(none)") : PromptData::escaped(QStringList(known).join(QStringLiteral("\n- "))))
        + QStringLiteral("\n\n") + PromptData::dataNotice() + QStringLiteral("\n\nConversation:\n")
        + PromptData::fenced(QStringLiteral("conversation"), llm::leadingCharacters(conversation, conversationLimit));
}

QJsonObject MemoryExtractor::tool()
{
    return llm::toolSchema(QStringLiteral("record_memories"));
}

QList<MemoryExtractor::Extracted> MemoryExtractor::facts(const QJsonDocument& reply)
{
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, true);
    if (!input || !input->isObject())
        return {};
    const QJsonValue memories = input->toObject().value(QStringLiteral("memories"));
    if (!memories.isArray())
        return {};
    QList<Extracted> out;
    for (const QJsonValue& v : memories.toArray()) {
        if (!v.isObject())
            return {};
        const QJsonObject m = v.toObject();
        const QJsonValue text = m.value(QStringLiteral("text"));
        if (!text.isString() || text.toString().isEmpty())
            continue;
        const QJsonValue kind = m.value(QStringLiteral("kind"));
        out.append(Extracted{text.toString(), kind.isString() ? kind.toString() : QStringLiteral("fact")});
    }
    return out;
}

namespace {
QCoro::Task<QList<MemoryExtractor::Extracted>> extractMemories(MemoryExtractor self, QString conversation,
                                                              QList<QString> known)
{
    const QJsonObject body = llm::forcedToolBody(
        self.model, 500, MemoryExtractor::tool(),
        QJsonArray{llm::textBlock(MemoryExtractor::prompt(conversation, known))});
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower, body, QString(),
        [](int status, const QString&) { return MemoryExtractor::ExtractError::api(status); }, 0);
    co_return MemoryExtractor::facts(reply);
}
} // namespace

QCoro::Task<QList<MemoryExtractor::Extracted>> MemoryExtractor::extract(QString conversation,
                                                                      QList<QString> known) const
{
    return extractMemories(*this, std::move(conversation), std::move(known));
}

} // namespace ovik
