/*
 * Turns a day's timeline and screen snapshots into a DayDigest through one forced tool call, and
 * renders that digest as a Markdown note. generate() copies the generator into the generateDigest
 * coroutine, which sends what requestBody() built and hands the tool input of the reply to
 * decode(). A failed status or a reply without a tool input ends as a DigestError, while an input
 * of the wrong shape ends as llm::JsonDecodingError, so callers have both to handle.
 */
#include "Intelligence/DayDigestGenerator.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"
#include "Intelligence/LlmText.h"

#include <QStringList>

namespace ovik {

namespace {

const char* const digestInstruction = R"T(너는 OVIK. 아래 타임라인과 화면 스냅샷으로 사용자의 오늘 하루를 정리해라. 섹션: ## 오늘 한 일 (간결한 불릿, 구체적으로), ## 어디까지 했는지 (진행 중이던 작업의 마지막 상태), ## 놓쳤을 수 있는 것 (화면에서 보인 미완료/미답변/에러 등). 사실만, 추측은 '~로 보임'으로 표시.)T";

} // namespace

// Puts the summary first, then progress, then unfinished. Summary "A", progress ["x"] and nothing
// unfinished give "A", a blank line, the progress heading and "- x".
QString DayDigest::noteMarkdown() const
{
    QStringList parts;
    parts << summaryMarkdown.trimmed();
    auto section = [](const char* heading, const QList<QString>& items) {
        if (items.isEmpty())
            return QString();
        QStringList lines;
        for (const QString& item : items)
            lines << QStringLiteral("- ") + item;
        return QString::fromUtf8(heading) + lines.join(QLatin1Char('\n'));
    };
    parts << section("## 진행 메모\n", progress) << section("## 미완료/확인 필요\n", unfinished);
    // Qt compares null and empty strings as equal, so this drops a blank summary as well as the
    // sections without items, and no stray blank lines are joined in.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

DayDigestGenerator::DigestError DayDigestGenerator::DigestError::api(int status, const QString& bodyText)
{
    return DigestError(llm::generatorDomain("DayDigestGenerator.DigestError"), Case::api,
                       llm::generatorApiText("Day digest failed (HTTP ", status, bodyText), status, bodyText);
}

DayDigestGenerator::DigestError DayDigestGenerator::DigestError::noToolUse()
{
    return DigestError(llm::generatorDomain("DayDigestGenerator.DigestError"), Case::noToolUse,
                       QStringLiteral("Couldn't parse the day digest response"));
}

DayDigestGenerator::DayDigestGenerator(QString apiKey_, QString model_)
    : DayDigestGenerator(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

DayDigestGenerator::DayDigestGenerator(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QJsonObject DayDigestGenerator::tool()
{
    return llm::toolSchema(QStringLiteral("write_day_digest"));
}

QJsonObject DayDigestGenerator::requestBody(const QString& model, const QString& timeline,
                                            const QList<QByteArray>& snapshots)
{
    // Window titles and screen pictures show whatever other people wrote.
    QJsonArray content{llm::textBlock(QString::fromUtf8(digestInstruction) + QStringLiteral("\n\n")
                                      + PromptData::dataNotice() + QLatin1Char(' ') + PromptData::imageNotice()
                                      + QStringLiteral("\n\n")
                                      + PromptData::fenced(QStringLiteral("timeline"),
                                                           llm::leadingCharacters(timeline, timelineLimit)))};
    // The pictures follow the text block in list order; of 12 snapshots only indexes 0 to 9 are
    // sent.
    for (qsizetype i = 0; i < snapshots.size() && i < snapshotLimit; ++i)
        content.append(llm::imageBlock(QStringLiteral("image/jpeg"), snapshots[i]));
    return llm::forcedToolBody(model, 2400, tool(), content);
}

DayDigest DayDigestGenerator::decode(const QJsonObject& input)
{
    // A missing, null or mistyped member throws, so no half-filled digest is returned.
    DayDigest d;
    d.titleSuffix = llm::requiredString(input, QStringLiteral("titleSuffix"));
    d.summaryMarkdown = llm::requiredString(input, QStringLiteral("summaryMarkdown"));
    d.unfinished = llm::requiredStringList(input, QStringLiteral("unfinished"));
    d.progress = llm::requiredStringList(input, QStringLiteral("progress"));
    return d;
}

namespace {
// Takes its arguments by value because the coroutine can outlive the call that starts it: a
// reference to the generator or the snapshots could dangle once it suspends in co_await.
QCoro::Task<DayDigest> generateDigest(DayDigestGenerator self, QString timeline, QList<QByteArray> snapshots)
{
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower,
        DayDigestGenerator::requestBody(self.model, timeline, snapshots), QStringLiteral("day-digest"),
        &DayDigestGenerator::DigestError::api, 300);
    // A tool_use block without an input gives an optional that holds an undefined value, so both
    // tests are needed. JSON null passes them and fails the object check below.
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, false);
    if (!input || input->isUndefined())
        throw DayDigestGenerator::DigestError::noToolUse();
    if (!input->isObject())
        throw llm::JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't a JSON object."));
    co_return DayDigestGenerator::decode(input->toObject());
}
} // namespace

QCoro::Task<DayDigest> DayDigestGenerator::generate(QString timeline, QList<QByteArray> snapshots) const
{
    return generateDigest(*this, std::move(timeline), std::move(snapshots));
}

} // namespace ovik
