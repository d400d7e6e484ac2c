/*
 * Turns a user's recent days into coaching advice through one forced tool call to the Anthropic
 * Messages API. The history is rendered to a text block, cut to a limit, placed after fixed
 * instructions and posted; the tool input in the reply is then checked, decoded and stamped with a
 * time. Both ways in end in the same coroutine, so they share the checks and errors. Results can
 * also be written to JSON and read back.
 */
#include "Vitals/VitalsCoach.h"

#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsJson.h"
#include "Vitals/VitalsPrompt.h"

#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include "Core/TextCharacters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>

namespace ovik {

namespace {

// Shared by the three error factories; the Case is what tells their errors apart.
const char* const coachErrorDomain = "VitalsCoach.CoachError";

// The property names must match the keys Wire::decode reads, so rename them in both places. The
// "2-4" is only wording for the model: the schema itself sets no limit on the array lengths.
const char* const toolJson = R"JSON({
 "name": "write_vitals_advice",
 "description": "Give the user concrete, Korean advice on sleep and focus timing.",
 "input_schema": {
  "type": "object",
  "properties": {
   "headline": {"type": "string", "description": "One Korean sentence naming the single most important pattern in the data"},
   "sleepAdvice": {"type": "array", "items": {"type": "string"}, "description": "2-4 concrete Korean actions about sleep, each citing the number that motivates it"},
   "focusAdvice": {"type": "array", "items": {"type": "string"}, "description": "2-4 concrete Korean actions about when and how to schedule deep work"},
   "oneThing": {"type": "string", "description": "The single highest-leverage change, in Korean, one sentence"}
  },
  "required": ["headline", "sleepAdvice", "focusAdvice", "oneThing"]
 }
})JSON";

// One line each, with an empty line after the second and after the last.
const char* const instructionLines[] = {
    "너는 OVIK — 사용자의 컴패니언이다. 아래는 사용자의 최근 수면·HRV·안정심박·몰입 기록이다.",
    "이걸 근거로 (1) 수면을 어떻게 개선할지, (2) 몰입을 언제 어떻게 배치할지 조언해라.",
    "",
    "규칙:",
    "- 반드시 아래 데이터에 있는 숫자만 인용해라. 없는 수치를 만들지 마라.",
    "- 각 조언은 \"무엇을 언제 하라\"는 행동으로 써라. \"수면을 개선하세요\" 같은 말은 금지.",
    "- 근거가 된 숫자를 조언 안에 같이 적어라. 예: \"취침이 01:30까지 밀린 날 3일 모두 깊은 수면이 40분 아래였어요 — "
    "24:30까지 눕는 걸 이번 주 목표로.\"",
    "- 데이터가 부족한 항목은 \"아직 판단할 데이터가 부족해요\"라고 솔직히 말해라. 추측으로 채우지 마라.",
    "- 진단·질병·치료 얘기는 절대 하지 마라. 너는 의료 도구가 아니다. 수치가 이상하면 병명을 추측하는 대신 \"지속되면 "
    "전문가와 상의\"로 넘겨라.",
    "- 반말은 쓰지 말고, 사용자를 \"하랑님\" 대신 존댓말로 자연스럽게 대해라.",
    "",
};

// The top level must be an object whose "content" is an array of objects;
// the input of its first "tool_use" block is the answer.
QJsonValue toolInput(const QJsonDocument& reply)
{
    if (!reply.isObject())
        throw VitalsCoach::CoachError::noToolUse();
    const QJsonValue content = reply.object().value(QStringLiteral("content"));
    if (!content.isArray())
        throw VitalsCoach::CoachError::noToolUse();
    const QJsonArray blocks = content.toArray();
    // Checks the whole array before searching it, so a block that is not an object fails the reply
    // even when a usable tool_use block precedes it.
    for (const QJsonValue& block : blocks)
        if (!block.isObject())
            throw VitalsCoach::CoachError::noToolUse();
    for (const QJsonValue& block : blocks) {
        const QJsonObject object = block.toObject();
        // Other blocks are passed over: for a text block followed by a tool_use block, the input
        // of the second is returned.
        if (object.value(QStringLiteral("type")) != QLatin1String("tool_use"))
            continue;
        const QJsonValue input = object.value(QStringLiteral("input"));
        // Only a missing key is caught here. A null or otherwise mistyped input is returned and
        // turned down by the caller as a decoding error.
        if (input.isUndefined())
            throw VitalsCoach::CoachError::noToolUse();
        return input;
    }
    throw VitalsCoach::CoachError::noToolUse();
}

// Takes the coach and the text by value because a coroutine keeps its parameters in its own frame.
// The caller's VitalsCoach may be gone before the reply arrives; a member coroutine would be left
// with a dangling `this`.
QCoro::Task<VitalsCoachResult> adviseOn(VitalsCoach self, QString historyBlock)
{
    // Being inside the coroutine, this throw is stored in the task and surfaces when the task is
    // awaited, not at the call to advise.
    if (historyBlock.isEmpty())
        throw VitalsCoach::CoachError::notEnoughData();
    // Seconds become milliseconds here: the default 90 is passed as 90000.
    const QNetworkRequest request =
        llm::anthropicRequest(self.endpoint, self.apiKey, int(self.timeoutSeconds * 1000));
    const QByteArray body = llm::compactJson(VitalsCoach::requestBody(self.model, historyBlock));
    const llm::HttpResult reply = co_await llm::post(request, body);
    // Without a status the error reports HTTP 0. The body is cut to an excerpt so that a long
    // error page does not fill the message.
    if (!reply.isSuccess())
        throw VitalsCoach::CoachError::api(reply.status.value_or(0), llm::bodyExcerpt(reply.body, 300));
    // Usage is counted for every successful reply, whatever its content.
    llm::recordUsage(QStringLiteral("anthropic"), self.model, QStringLiteral("vitals-coach"), reply.body);
    // Taken before parsing and in UTC, so it marks the reply itself rather than the end of
    // decoding.
    const QDateTime generatedAt = llm::now().toUTC();

    const QJsonValue input = toolInput(llm::parseJsonReply(reply.body));
    // The tool was used but its input has the wrong shape, hence a decoding error and not
    // noToolUse.
    if (!input.isObject())
        throw llm::JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't a JSON object."));
    const VitalsCoach::Wire wire = VitalsCoach::Wire::decode(input.toObject());
    co_return VitalsCoachResult{wire.headline, wire.sleepAdvice, wire.focusAdvice, wire.oneThing, generatedAt};
}

QCoro::Task<VitalsCoachResult> adviseOnHistory(VitalsCoach self, QList<DailyVitals> history,
                                               QList<FocusWindow> windows, QTimeZone calendar)
{
    // When the rendered history is empty, this ends in notEnoughData, as it does for an empty
    // block handed in directly.
    co_return co_await adviseOn(self, VitalsPrompt::coachHistory(history, windows, calendar));
}

} // namespace

// --- result ---------------------------------------------------------------------

QJsonObject VitalsCoachResult::toJson() const
{
    QJsonArray sleep;
    for (const QString& s : sleepAdvice)
        sleep.append(s);
    QJsonArray focus;
    for (const QString& f : focusAdvice)
        focus.append(f);
    return QJsonObject{{"headline", headline},   {"sleepAdvice", sleep},
                       {"focusAdvice", focus},   {"oneThing", oneThing},
                       {"generatedAt", vitals::isoDate(generatedAt)}};
}

std::optional<VitalsCoachResult> VitalsCoachResult::fromJson(const QJsonObject& o)
{
    // One flag is passed through all five reads and tested once at the end, so a failed field
    // discards the whole result and no partly filled one is returned.
    bool ok = true;
    VitalsCoachResult r;
    r.headline = jsonfields::requiredString(o, "headline", ok);
    r.sleepAdvice = jsonfields::requiredStringArray(o, "sleepAdvice", ok);
    r.focusAdvice = jsonfields::requiredStringArray(o, "focusAdvice", ok);
    r.oneThing = jsonfields::requiredString(o, "oneThing", ok);
    r.generatedAt = vitals::requiredIsoDate(o, "generatedAt", ok);
    return ok ? std::optional(r) : std::nullopt;
}

// --- errors ---------------------------------------------------------------------

VitalsCoach::CoachError VitalsCoach::CoachError::api(int status, const QString& bodyText)
{
    return CoachError(QString::fromLatin1(coachErrorDomain), Case::api,
                      QStringLiteral("Vitals coach failed (HTTP ") + QString::number(status) + QStringLiteral("): ")
                          + bodyText,
                      status, bodyText);
}

VitalsCoach::CoachError VitalsCoach::CoachError::noToolUse()
{
    return CoachError(QString::fromLatin1(coachErrorDomain), Case::noToolUse,
                      QStringLiteral("Couldn't parse the vitals advice response"));
}

VitalsCoach::CoachError VitalsCoach::CoachError::notEnoughData()
{
    return CoachError(QString::fromLatin1(coachErrorDomain), Case::notEnoughData,
                      QString::fromUtf8("조언을 만들 만큼 기록이 쌓이지 않았어요."));
}

// --- client ---------------------------------------------------------------------

VitalsCoach::Wire VitalsCoach::Wire::decode(const QJsonObject& input)
{
    // A missing headline throws before the later keys are read, so the error concerns the first
    // bad key in this order.
    Wire w;
    w.headline = llm::requiredString(input, QStringLiteral("headline"));
    w.sleepAdvice = llm::requiredStringList(input, QStringLiteral("sleepAdvice"));
    w.focusAdvice = llm::requiredStringList(input, QStringLiteral("focusAdvice"));
    w.oneThing = llm::requiredString(input, QStringLiteral("oneThing"));
    return w;
}

VitalsCoach::VitalsCoach(QString apiKey_, QString model_)
    : VitalsCoach(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

VitalsCoach::VitalsCoach(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QCoro::Task<VitalsCoachResult> VitalsCoach::advise(QList<DailyVitals> history, QList<FocusWindow> windows,
                                                   QTimeZone calendar) const
{
    // Copies the coach at the call, so later changes to its key, model, endpoint or timeout do not
    // affect a request already begun.
    return adviseOnHistory(*this, std::move(history), std::move(windows), std::move(calendar));
}

QCoro::Task<VitalsCoachResult> VitalsCoach::advise(QString historyBlock) const
{
    return adviseOn(*this, std::move(historyBlock));
}

QString VitalsCoach::instruction()
{
    QString text;
    // The literals hold Korean text in UTF-8, which fromLatin1 would garble. Each entry gets a
    // newline, so the empty last entry becomes the blank line that separates the rules from the
    // history.
    for (const char* line : instructionLines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

QString VitalsCoach::prompt(const QString& historyBlock)
{
    // Only the history is cut, and at its end; the instructions stay whole and come on top of the
    // limit.
    return instruction() + TextCharacters::prefix(historyBlock, historyLimit);
}

QJsonObject VitalsCoach::tool()
{
    // Parsed anew on each call. A syntax error in toolJson would not throw here but yield an empty
    // object, so check that the text still parses after editing it.
    return QJsonDocument::fromJson(QByteArray(toolJson)).object();
}

QJsonObject VitalsCoach::requestBody(const QString& model, const QString& historyBlock)
{
    // Instructions and history travel together as a single text block.
    return llm::forcedToolBody(model, maxTokens, tool(), QJsonArray{llm::textBlock(prompt(historyBlock))});
}

} // namespace ovik
