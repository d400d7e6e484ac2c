/*
 * Asks the Anthropic Messages API to classify one task and turns the answer into a Judgment.
 * classify() copies the settings and texts into a coroutine, which builds the request from the
 * prompt and the tool schema, posts it, and checks status, JSON syntax and tool input in that
 * order, with a separate error for each. Once a tool input has been found, decoding it does not
 * fail: missing or unknown fields fall back to defaults.
 */
#include "Intelligence/AutonomyClassifier.h"
#include "Core/PromptData.h"

#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace ovik {

namespace {

// The name must equal the one in requestBody()'s tool_choice, and the property names must equal
// the keys judgment() reads. An enum string that fromRaw does not know ends up as the default
// there. dueDate stays out of "required" so that the model can omit it. tool() does not check the
// parse, so a slip in this text compiles and shows only as an empty tool object at run time.
const char* const toolJson = R"JSON({
 "name": "classify_task",
 "description": "Classify how autonomously OVIK can handle a task.",
 "input_schema": {
  "type": "object",
  "properties": {
   "actionKind": {
    "type": "string",
    "enum": [
     "research",
     "draft",
     "send",
     "broad",
     "manual"
    ],
    "description": "research=read-only lookup/summary; draft=prepare a message/doc but don't send; send=send/schedule/file something; broad=multi-step or ambiguous end-to-end; manual=inherently needs the user (a personal decision, attending a meeting, creative judgment)."
   },
   "urgency": {
    "type": "string",
    "enum": [
     "now",
     "today",
     "soon",
     "someday"
    ],
    "description": "When this needs to happen: now=blocking or deadline-critical, drop everything; today=should be done before the day ends; soon=this week; someday=no real time pressure. Judge from explicit deadlines, blocking language, consequences of delay, and how perishable the task is."
   },
   "rationale": {
    "type": "string",
    "description": "One-line reason for this classification, in English"
   },
   "executionPlan": {
    "type": "string",
    "description": "A concrete one-to-two sentence instruction OVIK would follow if it ran this in the background, in English. If manual, describe what the user needs to decide."
   },
   "dueDate": {
    "type": "string",
    "description": "The deadline stated or clearly implied by the task ('내일까지', 'by Friday', a written date), as YYYY-MM-DD resolved against today's date given in the prompt. OMIT entirely when no concrete deadline exists — never invent one."
   }
  },
  "required": [
   "actionKind",
   "urgency",
   "rationale",
   "executionPlan"
  ]
 }
})JSON";

// Missing, null and mistyped members all read as empty, which judgment() treats as not stated.
QString stringOrEmpty(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// All parameters are taken by value: the coroutine frame then owns them across the co_await, where
// a reference could outlive what it refers to.
QCoro::Task<AutonomyClassifier::Judgment> classifyTask(AutonomyClassifier self, QString title, QString detail)
{
    const QJsonObject body = AutonomyClassifier::requestBody(self.model, title, detail, llm::now());
    // The timeout is kept in seconds and passed in milliseconds, so the default 60 becomes 60000.
    const QNetworkRequest request = llm::anthropicRequest(self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000));
    const llm::HttpResult reply = co_await llm::post(request, llm::compactJson(body));
    // The status is tested before the body is parsed, because an error body need not be JSON. A
    // reply without a status is reported as 0.
    if (!reply.isSuccess())
        throw AutonomyClassifier::ClassifierError::api(reply.status.value_or(0), llm::bodyExcerpt(reply.body, 200));

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    // Broken JSON gets its own error type; badResponse below stands for well-formed JSON without a
    // usable tool call.
    if (error.error != QJsonParseError::NoError)
        throw llm::JsonDecodingError::syntax(error.errorString());
    // Only the first tool_use block counts, and its input must be an object.
    const std::optional<QJsonObject> input = llm::toolUseInput(doc.object(), false);
    // For a top-level array doc.object() is merely empty, so the call above can run first and the
    // case is caught here.
    if (!doc.isObject() || !input)
        throw AutonomyClassifier::ClassifierError::badResponse();
    co_return AutonomyClassifier::judgment(*input);
}

} // namespace

AutonomyClassifier::ClassifierError::ClassifierError(Case kind, const QString& description, int status,
                                                     QString bodyText)
    : OvikError(QStringLiteral("AutonomyClassifier.ClassifierError"), int(kind), description),
      m_status(status), m_bodyText(std::move(bodyText))
{
}

AutonomyClassifier::ClassifierError AutonomyClassifier::ClassifierError::api(int status, const QString& bodyText)
{
    const QString kept = llm::leadingCharacters(bodyText, 200);
    return ClassifierError(Case::api,
                           QStringLiteral("Classification failed (HTTP ") + QString::number(status)
                               + QStringLiteral("): ") + llm::leadingCharacters(kept, 140),
                           status, kept);
}

AutonomyClassifier::ClassifierError AutonomyClassifier::ClassifierError::badResponse()
{
    // Status and body text stay at their defaults, 0 and empty.
    return ClassifierError(Case::badResponse, QStringLiteral("Couldn't parse the classification response"));
}

AutonomyClassifier::AutonomyClassifier(QString apiKey_, QString model_)
    : AutonomyClassifier(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

AutonomyClassifier::AutonomyClassifier(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QCoro::Task<AutonomyClassifier::Judgment> AutonomyClassifier::classify(QString title, QString detail) const
{
    // Not a coroutine itself: *this is copied during the call, so the classifier may be changed or
    // destroyed while the request is still running.
    return classifyTask(*this, std::move(title), std::move(detail));
}

QString AutonomyClassifier::prompt(const QString& title, const QString& detail, const QDateTime& now)
{
    // The date that ends this passage is what the tool's dueDate description refers to; without it
    // a phrase like "by Friday" could not be resolved to a day.
    QString text = QStringLiteral(
        "Classify the following task. The goal is to judge whether OVIK (the user's AI companion) can handle it on "
        "its own in the background, on the user's behalf. If it needs personal judgment, a creative decision, or the "
        "user's direct attendance, classify it as manual.\nToday is ");
    // A task can be lifted from someone else's mail or message.
    text += llm::dayLine(now) + QStringLiteral(".\n\n") + PromptData::dataNotice() + QStringLiteral("\n\nTitle: ")
        + PromptData::fenced(QStringLiteral("title"), title) + QLatin1Char('\n');
    // An empty detail drops the label as well, so the model sees no blank description.
    if (!detail.isEmpty())
        text += QStringLiteral("Description: ") + PromptData::fenced(QStringLiteral("description"), detail);
    return text;
}

QJsonObject AutonomyClassifier::tool()
{
    return QJsonDocument::fromJson(QByteArray(toolJson)).object();
}

QJsonObject AutonomyClassifier::requestBody(const QString& model, const QString& title, const QString& detail,
                                            const QDateTime& now)
{
    // tool_choice forces a call of classify_task in place of a prose answer, which is why
    // classifyTask can treat a reply without tool input as an error. The content is an array with
    // one text block.
    return QJsonObject{
        {"model", model},
        {"max_tokens", 500},
        {"tools", QJsonArray{tool()}},
        {"tool_choice", QJsonObject{{"type", "tool"}, {"name", "classify_task"}}},
        {"messages", QJsonArray{QJsonObject{
                         {"role", "user"},
                         {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", prompt(title, detail, now)}}}}}}},
    };
}

AutonomyClassifier::Judgment AutonomyClassifier::judgment(const QJsonObject& input)
{
    Judgment j;
    // An unknown or missing kind becomes manual, which leaves the task with the user, and an
    // unknown urgency becomes soon. Both match the defaults of Judgment, so keep the two places in
    // step.
    j.actionKind = fromRaw<TaskActionKind>(stringOrEmpty(input, "actionKind")).value_or(TaskActionKind::manual);
    j.urgency = fromRaw<TaskUrgency>(stringOrEmpty(input, "urgency")).value_or(TaskUrgency::soon);
    j.rationale = stringOrEmpty(input, "rationale");
    j.executionPlan = stringOrEmpty(input, "executionPlan");
    const QString due = stringOrEmpty(input, "dueDate");
    if (!due.isEmpty()) {
        const QDate day = QDate::fromString(due, QStringLiteral("yyyy-MM-dd"));
        // A text in another format, or a day that does not exist such as the 30th of February,
        // leaves dueAt empty and the rest of the judgment intact. startOfDay() gives the first
        // moment of the local day, which is later than 00:00 where a clock change skips midnight.
        if (day.isValid() && day.startOfDay().isValid())
            j.dueAt = day.startOfDay();
    }
    return j;
}

} // namespace ovik
