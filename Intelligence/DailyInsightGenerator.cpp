/*
 * Sends a day's notes to a language model in one forced tool call and turns the tool's input into
 * a DailyInsight, which can write itself as Markdown. The public generate passes copies of the
 * generator and its arguments to a coroutine, which refuses blank notes, builds the request from
 * userText and tool, awaits the reply and hands the first tool input to decode. Blank notes, a
 * failed HTTP call and a reply without usable tool input each have their own InsightError. The
 * user's language decides both the language the prompt asks for and the Markdown headings.
 */
#include "Intelligence/DailyInsightGenerator.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"
#include "Intelligence/LlmText.h"

#include "Core/OvikLanguageResolver.h"
#include "Store/MeetingNoteMarkdown.h"

#include <QStringList>

namespace ovik {

namespace {

// The prompt's first paragraph is split around the date: this part ends in a space and the next
// begins with a comma, so the date must be inserted without spacing of its own.
const char* const insightOpening = R"T(You are OVIK, reading back over your user's whole day. Below are the meeting and voice notes captured on )T";
const char* const insightPurpose = R"T(, already summarised individually. Your job is the part a single note cannot do: what connects them.)T";
// userText walks the whole array, so a rule added here reaches the prompt with no other change.
const char* const insightRules[] = {
    R"T(- Only write observations that span MORE THAN ONE conversation, or that contradict something said elsewhere in the day. Anything true of a single meeting already lives in that meeting's note — repeating it is noise.)T",
    R"T(- Cite where each observation comes from, by meeting title.)T",
    R"T(- Never pad. If the day genuinely has no cross-cutting insight, return an empty `insights` array. An empty section is honest; a filler bullet like "several topics were discussed" teaches the user to stop reading these.)T",
    R"T(- `openLoops` means something was raised and left unresolved — not simply an action item that already exists as a task.)T",
    R"T(- Do not invent names, numbers, commitments or dates that are not below.)T",
    R"T(- No preamble, no encouragement, no summary of the summary.)T",
};

} // namespace

// The top heading is always written, while each later block appears only if it has content. Every
// block ends with an empty entry, which gives a blank line between blocks and a single newline at
// the end: a headline "A" alone gives the heading, a blank line and "**A**" with its newline.
QString DailyInsight::markdown() const
{
    QStringList lines;
    lines << QStringLiteral("## ") + OvikLanguageResolver::pick(QString::fromUtf8("OVIK가 본 오늘"), QStringLiteral("What OVIK noticed"))
          << QString();
    // Trimming is only for the test, so a headline of spaces leaves no empty bold marks behind.
    if (!headline.trimmed().isEmpty())
        lines << QStringLiteral("**") + MeetingNoteMarkdown::escapeBlocksLine(headline) + QStringLiteral("**") << QString();
    if (!insights.isEmpty()) {
        for (const QString& i : insights)
            lines << QStringLiteral("- ") + MeetingNoteMarkdown::escapeBlocksLine(i);
        lines << QString();
    }
    if (!openLoops.isEmpty()) {
        lines << QStringLiteral("### ") + OvikLanguageResolver::pick(QString::fromUtf8("아직 안 닫힌 것"), QStringLiteral("Still open"));
        for (const QString& l : openLoops)
            lines << QStringLiteral("- ") + MeetingNoteMarkdown::escapeBlocksLine(l);
        lines << QString();
    }
    if (!tomorrow.isEmpty()) {
        lines << QStringLiteral("### ") + OvikLanguageResolver::pick(QString::fromUtf8("내일로"), QStringLiteral("Into tomorrow"));
        // These become unchecked task boxes, unlike the plain bullets of the other two lists.
        for (const QString& t : tomorrow)
            lines << QStringLiteral("- [ ] ") + MeetingNoteMarkdown::escapeBlocksLine(t);
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// An empty insights list is a normal answer, because the prompt asks for one when nothing connects
// the day's notes; markdown then leaves that block out.
DailyInsight DailyInsight::decode(const QJsonObject& input)
{
    DailyInsight d;
    d.headline = llm::requiredString(input, QStringLiteral("headline"));
    d.insights = llm::requiredStringList(input, QStringLiteral("insights"));
    d.openLoops = llm::requiredStringList(input, QStringLiteral("openLoops"));
    d.tomorrow = llm::requiredStringList(input, QStringLiteral("tomorrow"));
    return d;
}

// Passed by address to sendForcedTool as its error factory, so the parameter list has to stay in
// step with what that call expects.
DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::api(int status, const QString& bodyText)
{
    return InsightError(llm::generatorDomain("DailyInsightGenerator.InsightError"), Case::api,
                        llm::generatorApiText("Daily insight failed (HTTP ", status, bodyText), status, bodyText);
}

DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::noToolUse()
{
    return InsightError(llm::generatorDomain("DailyInsightGenerator.InsightError"), Case::noToolUse,
                        QStringLiteral("Couldn't parse the daily insight response"));
}

DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::nothingToRead()
{
    return InsightError(llm::generatorDomain("DailyInsightGenerator.InsightError"), Case::nothingToRead,
                        OvikLanguageResolver::pick(QString::fromUtf8("정리할 기록이 없어요."),
                                                   QStringLiteral("Nothing recorded to read back.")));
}

// Delegates with the standard messages endpoint; the other constructor lets the caller choose a
// different one.
DailyInsightGenerator::DailyInsightGenerator(QString apiKey_, QString model_)
    : DailyInsightGenerator(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

DailyInsightGenerator::DailyInsightGenerator(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

// Puts the instructions first and the notes last, with the data notice between them and the fenced
// notes.
QString DailyInsightGenerator::userText(const QString& notes, const QString& date, const std::optional<QString>& context)
{
    QString text = QString::fromUtf8(insightOpening) + date + QString::fromUtf8(insightPurpose);
    text += QStringLiteral("\n\nWrite everything in ")
        + (OvikLanguageResolver::isKorean() ? QString::fromUtf8("한국어") : QStringLiteral("English"));
    text += QStringLiteral(".\n\nRules:\n");
    QStringList rules;
    for (const char* rule : insightRules)
        rules << QString::fromUtf8(rule);
    text += rules.join(QLatin1Char('\n'));
    // Without a context the whole sentence is dropped, so the prompt has no dangling introduction.
    if (context)
        text += QStringLiteral("\n\nFor context on the user's state that day: ") + *context;
    // Trimming comes before the cut, so blank space at the start does not use up any of
    // notesLimit.
    text += QStringLiteral("\n\n") + PromptData::dataNotice() + QStringLiteral("\n\n")
        + PromptData::fencedAsSaid(QStringLiteral("notes"), llm::leadingCharacters(notes.trimmed(), notesLimit));
    return text;
}

QJsonObject DailyInsightGenerator::tool()
{
    return llm::toolSchema(QStringLiteral("write_daily_insight"));
}

namespace {
// Takes the generator by value, so the one that generate was called on may be destroyed while the
// request is pending.
QCoro::Task<DailyInsight> generateInsight(DailyInsightGenerator self, QString notes, QString date,
                                          std::optional<QString> context)
{
    // Stops before a request is built or sent. Whitespace alone counts as no notes.
    if (notes.trimmed().isEmpty())
        throw DailyInsightGenerator::InsightError::nothingToRead();
    const QJsonObject body = llm::forcedToolBody(
        self.model, 2000, DailyInsightGenerator::tool(),
        QJsonArray{llm::textBlock(DailyInsightGenerator::userText(notes, date, context))});
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower, body,
        QStringLiteral("daily-insight"), &DailyInsightGenerator::InsightError::api, 300);
    // The error object is built on every call, also when the reply is fine, and is handed over for
    // the case that no input object is found.
    const QJsonObject input = llm::inputObject(llm::firstToolUseInput(reply, false),
                                          DailyInsightGenerator::InsightError::noToolUse());
    co_return DailyInsight::decode(input);
}
} // namespace

QCoro::Task<DailyInsight> DailyInsightGenerator::generate(QString notes, QString date,
                                                          std::optional<QString> context) const
{
    return generateInsight(*this, std::move(notes), std::move(date), std::move(context));
}

} // namespace ovik
