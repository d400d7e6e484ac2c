/*
 * Writes the wiki page by building one prompt from the memories and sessions and forcing a call of
 * the write_user_wiki tool. generate hands a copy of the generator to generateWiki, which sends
 * the prompt and the tool schema together and takes the page from the tool input. A reply without
 * a usable page ends in noToolUse; api is passed along as the factory for HTTP errors.
 */
#include "Intelligence/WikiGenerator.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"
#include "Intelligence/LlmText.h"

#include <QStringList>

namespace ovik {

WikiGenerator::WikiError WikiGenerator::WikiError::api(int status, const QString& bodyText)
{
    return WikiError(llm::generatorDomain("WikiGenerator.WikiError"), Case::api,
                     llm::generatorApiText("Wiki generation failed (HTTP ", status, bodyText), status, bodyText);
}

WikiGenerator::WikiError WikiGenerator::WikiError::noToolUse()
{
    return WikiError(llm::generatorDomain("WikiGenerator.WikiError"), Case::noToolUse,
                     QString::fromUtf8("OVIK가 위키 응답을 구조화하지 못했어요."));
}

WikiGenerator::WikiGenerator(QString apiKey_, QString model_)
    : WikiGenerator(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

WikiGenerator::WikiGenerator(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QString WikiGenerator::prompt(const QString& name, const QList<MemoryInput>& memories,
                              const QList<SessionInput>& sessions)
{
    // Days are in local time: 23:30 UTC on 1 March prints as 2 March on a machine at UTC+9.
    auto day = [](const QDateTime& date) { return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); };
    QStringList memoryLines;
    // Entries are taken from the front, so the caller's order decides which ones are used: the
    // first 200 of 250 memories, and below the first 80 of 100 sessions.
    for (qsizetype i = 0; i < memories.size() && i < memoryLimit; ++i)
        memoryLines << QStringLiteral("- [") + memories[i].kind + QStringLiteral("] ") + day(memories[i].date)
                + QStringLiteral(": ") + memories[i].text;
    QStringList sessionLines;
    for (qsizetype i = 0; i < sessions.size() && i < sessionLimit; ++i)
        sessionLines << QStringLiteral("- ") + day(sessions[i].date) + QStringLiteral(": ") + sessions[i].title;
    // An empty list becomes this plain marker instead of a fenced block, so its heading is still
    // followed by something.
    const QString none = QString::fromUtf8("(없음)");
    return QString::fromUtf8("너는 OVIK다. 아래 데이터만 근거로 ") + name
        + QString::fromUtf8("의 따뜻한 한국어 biography-wiki를 마크다운으로 작성해라.\n"
                            "추측하거나 꾸며내지 말고, 데이터가 부족한 섹션은 \"아직 충분히 알지 못한다\"는 식으로 정직하게 써라.\n"
                            "\n"
                            "반드시 포함할 섹션:\n"
                            "## 프로필\n"
                            "## 하는 일\n"
                            "## 진행 중인 프로젝트\n"
                            "## 사람들과의 관계\n"
                            "## 성향과 취향\n"
                            "## 최근 타임라인\n"
                            "\n")
        + PromptData::dataNotice() + QString::fromUtf8("\n\n기억:\n")
        + (memoryLines.isEmpty() ? none : PromptData::fenced(QStringLiteral("memories"), memoryLines.join(QLatin1Char('\n'))))
        + QString::fromUtf8("\n\n세션:\n")
        + (sessionLines.isEmpty() ? none : PromptData::fenced(QStringLiteral("sessions"), sessionLines.join(QLatin1Char('\n'))));
}

QJsonObject WikiGenerator::tool()
{
    return llm::toolSchema(QStringLiteral("write_user_wiki"));
}

namespace {
// A free function with its own copies, because the coroutine can outlive the generator and the
// arguments it was started with.
QCoro::Task<QString> generateWiki(WikiGenerator self, QString name, QList<WikiGenerator::MemoryInput> memories,
                                  QList<WikiGenerator::SessionInput> sessions)
{
    const QJsonObject body = llm::forcedToolBody(
        self.model, 2400, WikiGenerator::tool(),
        QJsonArray{llm::textBlock(WikiGenerator::prompt(name, memories, sessions))});
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower, body,
        QStringLiteral("wiki"), &WikiGenerator::WikiError::api, 240);
    const QJsonObject input = llm::inputObject(llm::firstToolUseInput(reply, true), WikiGenerator::WikiError::noToolUse());
    const QJsonValue markdown = input.value(QStringLiteral("markdown"));
    // A missing, non-string or blank page counts as no tool use. Trimming serves only this test;
    // the page is returned with its whitespace as received.
    if (!markdown.isString() || markdown.toString().trimmed().isEmpty())
        throw WikiGenerator::WikiError::noToolUse();
    co_return markdown.toString();
}
} // namespace

QCoro::Task<QString> WikiGenerator::generate(QString name, QList<MemoryInput> memories,
                                             QList<SessionInput> sessions) const
{
    // Changing the generator's public fields after this call does not affect the run, which reads
    // the copy.
    return generateWiki(*this, std::move(name), std::move(memories), std::move(sessions));
}

} // namespace ovik
