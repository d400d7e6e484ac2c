/*
 * Turns a screenshot, an image or text, a day's notes, a timeline, a conversation or a list of
 * memories into a structured result by forcing the model to call one tool. The six clients share
 * one path: a public const method copies the client into a free coroutine, a static method builds
 * the prompt or body, sendForcedTool() posts it and checks the status, and the tool input found in
 * the reply is decoded. Each schema constant and the function that reads its input form a pair and
 * have to change together. ClaudeVisionPlanner::debugLog is the one mutable variable here that
 * calls share.
 */
#include "Intelligence/Generators.h"

#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QStringList>

namespace ovik {

namespace {

// Read by MeetingRosterReader::Wire::decode: the two members under "required" are the ones it
// insists on, and activeSpeaker may be left out. If decode insisted on another member without a
// change here, replies that fit the schema would fail to decode.
const char* const rosterToolJson = R"JSON({"name": "record_meeting_roster", "description": "Record the participants visible in this video-call screenshot.", "input_schema": {"type": "object", "properties": {"isVideoCall": {"type": "boolean", "description": "true only when the screenshot clearly shows a video-call UI (Google Meet, Zoom, Teams, FaceTime…)"}, "participants": {"type": "array", "items": {"type": "string"}, "description": "Participant names EXACTLY as written on tiles or the people panel. Exclude the user's own tile (labeled 'You', '나', '(you)'). Empty when no names are readable."}, "activeSpeaker": {"type": "string", "description": "The participant whose tile is highlighted as currently speaking (colored border / waveform icon), if identifiable and not the user themselves. Omit when unsure."}}, "required": ["isVideoCall", "participants"]}})JSON";
// planFromInput() reads these member names. Only "text" is required of an action item, so
// assigneeName has to stay optional on the reading side.
const char* const visionToolJson = R"JSON({"name": "record_capture_plan", "description": "Record the analysis and action plan for the image.", "input_schema": {"type": "object", "properties": {"title": {"type": "string", "description": "A short title summarizing the image content, in English"}, "insightMarkdown": {"type": "string", "description": "What the image is and why it matters — extract the key information, in English markdown"}, "offerLine": {"type": "string", "description": "One line to offer to the user (e.g. 'I organized 3 to-dos into an action plan')"}, "actionItems": {"type": "array", "items": {"type": "object", "properties": {"text": {"type": "string"}, "assigneeName": {"type": "string"}}, "required": ["text"]}}}, "required": ["title", "insightMarkdown", "offerLine", "actionItems"]}})JSON";
// DailyInsight::decode needs all four members, but item counts such as 0-5 are stated only in
// descriptions for the model; decode takes lists of any length.
const char* const insightToolJson = R"JSON({"name": "write_daily_insight", "description": "Record what connects the day's conversations.", "input_schema": {"type": "object", "properties": {"headline": {"type": "string", "description": "One sentence naming what this day was actually about"}, "insights": {"type": "array", "items": {"type": "string"}, "description": "0-5 observations that span more than one conversation, each citing which ones"}, "openLoops": {"type": "array", "items": {"type": "string"}, "description": "0-5 things raised and left unresolved, with where they were raised"}, "tomorrow": {"type": "array", "items": {"type": "string"}, "description": "0-4 concrete things to carry into tomorrow"}}, "required": ["headline", "insights", "openLoops", "tomorrow"]}})JSON";
// The "requested three sections" are the ones digestInstruction lists, so the two texts depend on
// each other. The progress and unfinished lists come on top of them and are added by
// DayDigest::noteMarkdown.
const char* const digestToolJson = R"JSON({"name": "write_day_digest", "description": "Write a factual Korean digest of the user's day.", "input_schema": {"type": "object", "properties": {"titleSuffix": {"type": "string", "description": "A short Korean title suffix, 2-8 words"}, "summaryMarkdown": {"type": "string", "description": "Korean markdown with the requested three sections"}, "unfinished": {"type": "array", "items": {"type": "string"}}, "progress": {"type": "array", "items": {"type": "string"}}}, "required": ["titleSuffix", "summaryMarkdown", "unfinished", "progress"]}})JSON";
// facts() does not check kind against this enum, and it reads a missing or non-string kind as
// "fact" although the schema requires the member.
const char* const memoryToolJson = R"JSON({"name": "record_memories", "description": "Record durable facts about the user worth remembering long-term.", "input_schema": {"type": "object", "properties": {"memories": {"type": "array", "description": "0-5 NEW facts. Empty if nothing durable was learned.", "items": {"type": "object", "properties": {"text": {"type": "string", "description": "One self-contained fact in English, ≤ 140 chars"}, "kind": {"type": "string", "enum": ["user", "preference", "project", "fact"]}}, "required": ["text", "kind"]}}}, "required": ["memories"]}})JSON";
const char* const wikiToolJson = R"JSON({"name": "write_user_wiki", "description": "Write the user's warm, data-grounded biography wiki in Korean markdown.", "input_schema": {"type": "object", "properties": {"markdown": {"type": "string", "description": "Warm Korean markdown with the requested sections. Do not invent unsupported facts."}}, "required": ["markdown"]}})JSON";
// userText() puts the date directly between this text and insightPurpose, hence the trailing space
// here and the leading comma there.
const char* const insightOpening = R"T(You are OVIK, reading back over your user's whole day. Below are the meeting and voice notes captured on )T";
const char* const insightPurpose = R"T(, already summarised individually. Your job is the part a single note cannot do: what connects them.)T";
// One array element per rule; userText() joins them with line breaks, so a new rule needs only a
// new element that starts with its own "- ".
const char* const insightRules[] = {
    R"T(- Only write observations that span MORE THAN ONE conversation, or that contradict something said elsewhere in the day. Anything true of a single meeting already lives in that meeting's note — repeating it is noise.)T",
    R"T(- Cite where each observation comes from, by meeting title.)T",
    R"T(- Never pad. If the day genuinely has no cross-cutting insight, return an empty `insights` array. An empty section is honest; a filler bullet like "several topics were discussed" teaches the user to stop reading these.)T",
    R"T(- `openLoops` means something was raised and left unresolved — not simply an action item that already exists as a task.)T",
    R"T(- Do not invent names, numbers, commitments or dates that are not below.)T",
    R"T(- No preamble, no encouragement, no summary of the summary.)T",
};
const char* const digestInstruction = R"T(너는 OVIK. 아래 타임라인과 화면 스냅샷으로 사용자의 오늘 하루를 정리해라. 섹션: ## 오늘 한 일 (간결한 불릿, 구체적으로), ## 어디까지 했는지 (진행 중이던 작업의 마지막 상태), ## 놓쳤을 수 있는 것 (화면에서 보인 미완료/미답변/에러 등). 사실만, 추측은 '~로 보임'으로 표시.)T";
// Ends inside an open bullet: prompt() continues it with the first known fact or with "(none)".
const char* const memoryOpening = R"T(Below is a conversation between the user and their AI companion. Extract only NEW durable facts worth remembering long-term (who they are, preferences, ongoing projects, commitments). Skip anything transient or already known.

Already known:
- )T";

// Parses the constant again on every call. Text that is not a JSON object comes back as an empty
// object without an error, so a slip in a schema constant would show only in the request.
QJsonObject parsedTool(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QString generatorDomain(const char* name)
{
    return QString::fromLatin1(name);
}

// The prefix has to end with an open bracket, since the closing one is added here: "Day digest
// failed (HTTP ", 429 and "busy" give "Day digest failed (HTTP 429): busy".
QString apiText(const char* prefix, int status, const QString& bodyText)
{
    return QString::fromUtf8(prefix) + QString::number(status) + QStringLiteral("): ") + bodyText;
}

// Sends a forced-tool request; a status outside 200…299 (or a reply that is
// not HTTP) becomes the client's api error built by `apiError`, a success
// records usage under `source` (none when empty) and returns the parsed reply.
template <typename ApiError>
QCoro::Task<QJsonDocument> sendForcedTool(QUrl endpoint, QString apiKey, QString model, double timeoutSeconds,
                                          llm::ContentTypeSpelling spelling, QJsonObject body, QString source,
                                          ApiError apiError, int excerptLength,
                                          std::function<void(const QString&)> log = {})
{
    // The time-out is kept in seconds and handed on in whole milliseconds, so 1.5 becomes 1500 and
    // a fraction of a millisecond is cut off.
    const QNetworkRequest request = llm::anthropicRequest(endpoint, apiKey, int(timeoutSeconds * 1000),
                                                          llm::AnthropicBeta::none,
                                                          QString::fromLatin1(llm::anthropicVersion), spelling);
    const QByteArray bytes = llm::compactJson(body);
    // An empty std::function throws when called, so each use is guarded. The log gets sizes only,
    // not the body or the key.
    if (log)
        log(QStringLiteral("request built, body=") + QString::number(bytes.size()) + QStringLiteral(" bytes; sending"));
    const llm::HttpResult reply = co_await llm::post(request, bytes);
    if (log)
        log(QStringLiteral("response received: ") + QString::number(reply.body.size()) + QStringLiteral(" bytes"));
    // The status is checked before parsing because an error body need not be JSON. A reply with no
    // status is reported as 0, and the text is cut to excerptLength.
    if (!reply.isSuccess())
        throw apiError(reply.status.value_or(0), llm::bodyExcerpt(reply.body, excerptLength));
    // Usage is recorded before the body is parsed, so a successful reply still counts when
    // parseJsonReply() throws on it.
    if (!source.isEmpty())
        llm::recordUsage(QStringLiteral("anthropic"), model, source, reply.body);
    co_return llm::parseJsonReply(reply.body);
}

// The tool input as an object; a non-object (or absent) input is `orElse`.
template <typename Error>
QJsonObject inputObject(const std::optional<QJsonValue>& input, Error orElse)
{
    // An absent block, a missing input, null, an array and a string all end in the same error
    // here. The caller builds orElse up front, even when it is not thrown.
    if (!input || !input->isObject())
        throw orElse;
    return input->toObject();
}

} // namespace

// --- meeting roster ------------------------------------------------------------

QJsonObject MeetingRoster::toJson() const
{
    QJsonArray names;
    for (const QString& n : participants)
        names.append(n);
    QJsonObject o{{"participants", names}};
    // A missing speaker is left out rather than written as null; fromJson reads both forms back as
    // no speaker.
    if (activeSpeaker)
        o.insert("activeSpeaker", *activeSpeaker);
    return o;
}

std::optional<MeetingRoster> MeetingRoster::fromJson(const QJsonObject& object)
{
    // Reads what toJson() writes. A missing or mistyped participants member, a participant that is
    // not a string or a mistyped speaker makes the whole roster nullopt instead of throwing.
    try {
        MeetingRoster r;
        r.participants = llm::requiredStringList(object, QStringLiteral("participants"));
        r.activeSpeaker = llm::optionalString(object, QStringLiteral("activeSpeaker"));
        return r;
    } catch (const llm::JsonDecodingError&) {
        return std::nullopt;
    }
}

// Keeps the answer as the model gave it, including isVideoCall, on which roster() bases its
// decision; the cleaning is done there. Decoding errors pass through to whoever awaits the task.
MeetingRosterReader::Wire MeetingRosterReader::Wire::decode(const QJsonObject& input)
{
    Wire w;
    w.isVideoCall = llm::requiredBool(input, QStringLiteral("isVideoCall"));
    w.participants = llm::requiredStringList(input, QStringLiteral("participants"));
    w.activeSpeaker = llm::optionalString(input, QStringLiteral("activeSpeaker"));
    return w;
}

MeetingRosterReader::RosterError MeetingRosterReader::RosterError::api(int status, const QString& bodyText)
{
    return RosterError(generatorDomain("MeetingRosterReader.RosterError"), Case::api,
                       apiText("Roster read failed (HTTP ", status, bodyText), status, bodyText);
}

MeetingRosterReader::RosterError MeetingRosterReader::RosterError::noToolUse()
{
    return RosterError(generatorDomain("MeetingRosterReader.RosterError"), Case::noToolUse,
                       QStringLiteral("Couldn't parse the roster response"));
}

// Delegates with the endpoint looked up now; the value is stored, so an account endpoint that
// changes later affects only readers made after that.
MeetingRosterReader::MeetingRosterReader(QString apiKey_, QString model_)
    : MeetingRosterReader(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

MeetingRosterReader::MeetingRosterReader(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QJsonObject MeetingRosterReader::tool()
{
    return parsedTool(rosterToolJson);
}

QJsonObject MeetingRosterReader::requestBody(const QString& model, const QByteArray& screenshot,
                                             const QString& mediaType)
{
    // The image comes first because the text refers to it as "this". mediaType is sent as given
    // and not compared with the bytes.
    return llm::forcedToolBody(
        model, 512, tool(),
        QJsonArray{llm::imageBlock(mediaType, screenshot),
                   llm::textBlock(QStringLiteral(
                       "This is a screenshot taken during a video call. Extract the visible participant roster."))});
}

MeetingRoster MeetingRosterReader::roster(const Wire& wire)
{
    MeetingRoster r;
    // Without a call on screen the names are ignored even if the model listed some, and the result
    // has no participants and no speaker.
    if (!wire.isVideoCall)
        return r;
    for (const QString& name : wire.participants) {
        // Outer spaces are trimmed and blank names dropped, while order and duplicates stay: [" A
        // ", "  ", "B", "B"] becomes ["A", "B", "B"].
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            r.participants.append(trimmed);
    }
    // The speaker is taken over untrimmed and is not matched against the participants, so it may
    // be a name that the list does not hold.
    r.activeSpeaker = wire.activeSpeaker;
    return r;
}

namespace {
// A free function with by-value parameters: the coroutine frame owns the copy of the reader and
// the picture, so neither has to outlive the read() call. A member coroutine would hold only the
// this pointer across co_await.
QCoro::Task<MeetingRoster> readRoster(MeetingRosterReader self, QByteArray screenshot, QString mediaType)
{
    const QJsonDocument reply = co_await sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::capitalized,
        MeetingRosterReader::requestBody(self.model, screenshot, mediaType), QStringLiteral("roster"),
        &MeetingRosterReader::RosterError::api, 300);
    // The false argument lets stray non-object elements in front of the tool_use block be skipped
    // rather than spoil the reply.
    const QJsonObject input = inputObject(llm::firstToolUseInput(reply, false),
                                          MeetingRosterReader::RosterError::noToolUse());
    co_return MeetingRosterReader::roster(MeetingRosterReader::Wire::decode(input));
}
} // namespace

QCoro::Task<MeetingRoster> MeetingRosterReader::read(QByteArray screenshot, QString mediaType) const
{
    return readRoster(*this, std::move(screenshot), std::move(mediaType));
}

// --- vision planner ------------------------------------------------------------

std::function<void(const QString&)> ClaudeVisionPlanner::debugLog;

QJsonObject CapturePlan::toJson() const
{
    QJsonArray items;
    for (const auto& item : actionItems)
        items.append(item.toJson());
    return QJsonObject{{"title", title}, {"insightMarkdown", insightMarkdown}, {"actionItems", items}, {"offerLine", offerLine}};
}

std::optional<CapturePlan> CapturePlan::fromJson(const QJsonObject& object)
{
    // Reads the form toJson() writes, action items included, and answers nullopt where
    // planFromInput() would throw.
    try {
        CapturePlan p;
        p.title = llm::requiredString(object, QStringLiteral("title"));
        p.insightMarkdown = llm::requiredString(object, QStringLiteral("insightMarkdown"));
        p.offerLine = llm::requiredString(object, QStringLiteral("offerLine"));
        for (const QJsonValue& v : llm::requiredArray(object, QStringLiteral("actionItems"))) {
            // toObject() on a non-object gives an empty object, so isObject() is tested too:
            // without it the outcome would rest on how ActionItem::fromJson treats an empty
            // object. One bad item discards the whole plan.
            const auto item = MeetingNotes::ActionItem::fromJson(v.toObject());
            if (!v.isObject() || !item)
                return std::nullopt;
            p.actionItems.append(*item);
        }
        return p;
    } catch (const llm::JsonDecodingError&) {
        return std::nullopt;
    }
}

ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::api(int status, const QString& bodyText)
{
    return VisionError(generatorDomain("ClaudeVisionPlanner.VisionError"), Case::api,
                       apiText("Image analysis failed (HTTP ", status, bodyText), status, bodyText);
}

ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::imageTooLarge()
{
    return VisionError(generatorDomain("ClaudeVisionPlanner.VisionError"), Case::imageTooLarge,
                       QStringLiteral("Image is too large (5MB limit)"));
}

ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::noToolUse()
{
    return VisionError(generatorDomain("ClaudeVisionPlanner.VisionError"), Case::noToolUse,
                       QStringLiteral("Couldn't parse the image analysis response"));
}

ClaudeVisionPlanner::ClaudeVisionPlanner(QString apiKey_, QString model_)
    : ClaudeVisionPlanner(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

ClaudeVisionPlanner::ClaudeVisionPlanner(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QString ClaudeVisionPlanner::mediaType(const QString& path)
{
    // Goes by the last suffix of the name, ignoring case, and does not look at the content:
    // "scan.v2.JPEG" gives image/jpeg. An unknown or missing suffix ends as image/png.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("heic"))
        return QStringLiteral("image/heic");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/png");
}

QString ClaudeVisionPlanner::instruction(const std::optional<QString>& context)
{
    QString text = QStringLiteral(
        "Read this image, figure out what it is, and create an actionable action plan. Accurately extract the text, "
        "schedule, to-dos, and numbers on screen, and write it in English.");
    // An empty context counts as none, but one made of spaces is appended as it is.
    if (context && !context->isEmpty())
        text += QStringLiteral("\n\nAdditional context: ") + *context;
    return text;
}

QJsonObject ClaudeVisionPlanner::tool()
{
    return parsedTool(visionToolJson);
}

QJsonObject ClaudeVisionPlanner::imageRequestBody(const QString& model, const QByteArray& imageData,
                                                  const QString& mediaType, const std::optional<QString>& context)
{
    return llm::forcedToolBody(model, 2048, tool(),
                               QJsonArray{llm::imageBlock(mediaType, imageData), llm::textBlock(instruction(context))});
}

// Uses the same tool and token limit as the image request, so planFromInput() can decode the
// replies to both.
QJsonObject ClaudeVisionPlanner::textRequestBody(const QString& model, const QString& text)
{
    return llm::forcedToolBody(
        model, 2048, tool(),
        QJsonArray{llm::textBlock(QStringLiteral("Read the following content, figure out what it is, and create an "
                                                 "actionable action plan. Write it in English.\n\n")
                                  + text)});
}

CapturePlan ClaudeVisionPlanner::planFromInput(const QJsonObject& input)
{
    CapturePlan plan;
    plan.title = llm::requiredString(input, QStringLiteral("title"));
    plan.insightMarkdown = llm::requiredString(input, QStringLiteral("insightMarkdown"));
    plan.offerLine = llm::requiredString(input, QStringLiteral("offerLine"));
    for (const QJsonValue& v : llm::requiredArray(input, QStringLiteral("actionItems"))) {
        // Tested before toObject(), which would turn a string or number into an empty object and
        // make the error name "text" instead of "actionItems".
        if (!v.isObject())
            throw llm::JsonDecodingError::wrongType(QStringLiteral("actionItems"));
        MeetingNotes::ActionItem item;
        item.text = llm::requiredString(v.toObject(), QStringLiteral("text"));
        item.assigneeName = llm::optionalString(v.toObject(), QStringLiteral("assigneeName"));
        plan.actionItems.append(item);
    }
    return plan;
}

namespace {
QCoro::Task<CapturePlan> sendPlan(ClaudeVisionPlanner self, QJsonObject body)
{
    // debugLog is copied into the call here, so replacing the static hook during a request affects
    // only later requests.
    const QJsonDocument reply = co_await sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::capitalized,
        std::move(body), QStringLiteral("vision"), &ClaudeVisionPlanner::VisionError::api, 300,
        ClaudeVisionPlanner::debugLog);
    // Strict here: a non-object element ahead of the tool_use block makes the reply count as
    // having no tool call.
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, true);
    // Separates two failures: no block, or a block without input, is noToolUse, whereas an input
    // that is present but null, a list or a string is a decoding error.
    if (!input || input->isUndefined())
        throw ClaudeVisionPlanner::VisionError::noToolUse();
    if (!input->isObject())
        throw llm::JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't a JSON object."));
    co_return ClaudeVisionPlanner::planFromInput(input->toObject());
}

// Both plan() overloads come through here, directly or by way of planFile(), while planText() goes
// straight to sendPlan() and so logs no entry line.
QCoro::Task<CapturePlan> planImage(ClaudeVisionPlanner self, QByteArray imageData, QString mediaType,
                                   std::optional<QString> context)
{
    if (ClaudeVisionPlanner::debugLog)
        ClaudeVisionPlanner::debugLog(QStringLiteral("plan() entered, image=") + QString::number(imageData.size())
                                      + QStringLiteral(" bytes"));
    co_return co_await sendPlan(self, ClaudeVisionPlanner::imageRequestBody(self.model, imageData, mediaType, context));
}

QCoro::Task<CapturePlan> planFile(ClaudeVisionPlanner self, QString imagePath, std::optional<QString> context)
{
    QFile file(imagePath);
    // The file's existence decides which error is reported: one that exists but can't be opened
    // counts as a permission problem, anything else as no such file.
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.exists() ? FileError::fileReadNoPermission : FileError::fileReadNoSuchFile,
                        QStringLiteral("The file couldn't be opened: ") + file.errorString());
    const QByteArray data = file.readAll();
    // The limit itself is already too large: a file of exactly imageFileLimit bytes is refused.
    // The check belongs to the path overload and runs after the whole file is read, before a
    // request is made.
    if (data.size() >= ClaudeVisionPlanner::imageFileLimit)
        throw ClaudeVisionPlanner::VisionError::imageTooLarge();
    co_return co_await planImage(self, data, ClaudeVisionPlanner::mediaType(imagePath), std::move(context));
}
} // namespace

QCoro::Task<CapturePlan> ClaudeVisionPlanner::plan(QByteArray imageData, QString mediaType,
                                                   std::optional<QString> context) const
{
    return planImage(*this, std::move(imageData), std::move(mediaType), std::move(context));
}

QCoro::Task<CapturePlan> ClaudeVisionPlanner::plan(QString imagePath, std::optional<QString> context) const
{
    return planFile(*this, std::move(imagePath), std::move(context));
}

QCoro::Task<CapturePlan> ClaudeVisionPlanner::planText(QString text) const
{
    return sendPlan(*this, textRequestBody(model, text));
}

// --- daily insight -------------------------------------------------------------

QString DailyInsight::markdown() const
{
    // Lines are collected and joined once; an empty element makes a blank line, and as the last
    // one it makes the closing line break. With the app in English, headline "H" and one open loop
    // "x" give "## What OVIK noticed", blank, "**H**", blank, "### Still open", "- x" and a final
    // line break. The top heading is written even when isEmpty() is true.
    QStringList lines;
    lines << QStringLiteral("## ") + OvikLanguageResolver::pick(QString::fromUtf8("OVIK가 본 오늘"), QStringLiteral("What OVIK noticed"))
          << QString();
    if (!headline.trimmed().isEmpty())
        lines << QStringLiteral("**") + headline.trimmed() + QStringLiteral("**") << QString();
    // The insights sit right under the headline without a heading of their own, unlike the two
    // lists below.
    if (!insights.isEmpty()) {
        for (const QString& i : insights)
            lines << QStringLiteral("- ") + i;
        lines << QString();
    }
    if (!openLoops.isEmpty()) {
        lines << QStringLiteral("### ") + OvikLanguageResolver::pick(QString::fromUtf8("아직 안 닫힌 것"), QStringLiteral("Still open"));
        for (const QString& l : openLoops)
            lines << QStringLiteral("- ") + l;
        lines << QString();
    }
    if (!tomorrow.isEmpty()) {
        lines << QStringLiteral("### ") + OvikLanguageResolver::pick(QString::fromUtf8("내일로"), QStringLiteral("Into tomorrow"));
        // Written as unchecked task-list items, so Markdown viewers that know task lists show a
        // box for each point.
        for (const QString& t : tomorrow)
            lines << QStringLiteral("- [ ] ") + t;
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

DailyInsight DailyInsight::decode(const QJsonObject& input)
{
    // The members must be there, but the lists may be empty: a reply with three empty lists
    // decodes and makes isEmpty() true, whatever the headline says.
    DailyInsight d;
    d.headline = llm::requiredString(input, QStringLiteral("headline"));
    d.insights = llm::requiredStringList(input, QStringLiteral("insights"));
    d.openLoops = llm::requiredStringList(input, QStringLiteral("openLoops"));
    d.tomorrow = llm::requiredStringList(input, QStringLiteral("tomorrow"));
    return d;
}

DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::api(int status, const QString& bodyText)
{
    return InsightError(generatorDomain("DailyInsightGenerator.InsightError"), Case::api,
                        apiText("Daily insight failed (HTTP ", status, bodyText), status, bodyText);
}

DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::noToolUse()
{
    return InsightError(generatorDomain("DailyInsightGenerator.InsightError"), Case::noToolUse,
                        QStringLiteral("Couldn't parse the daily insight response"));
}

DailyInsightGenerator::InsightError DailyInsightGenerator::InsightError::nothingToRead()
{
    // The wording follows the app language at the moment the error is made, unlike the fixed
    // English texts of the api and noToolUse errors.
    return InsightError(generatorDomain("DailyInsightGenerator.InsightError"), Case::nothingToRead,
                        OvikLanguageResolver::pick(QString::fromUtf8("정리할 기록이 없어요."),
                                                   QStringLiteral("Nothing recorded to read back.")));
}

DailyInsightGenerator::DailyInsightGenerator(QString apiKey_, QString model_)
    : DailyInsightGenerator(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

DailyInsightGenerator::DailyInsightGenerator(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

QString DailyInsightGenerator::userText(const QString& notes, const QString& date, const std::optional<QString>& context)
{
    QString text = QString::fromUtf8(insightOpening) + date + QString::fromUtf8(insightPurpose);
    // The output language is asked for in the prompt because the schema of this tool says nothing
    // about it.
    text += QStringLiteral("\n\nWrite everything in ")
        + (OvikLanguageResolver::isKorean() ? QString::fromUtf8("한국어") : QStringLiteral("English"));
    text += QStringLiteral(".\n\nRules:\n");
    QStringList rules;
    for (const char* rule : insightRules)
        rules << QString::fromUtf8(rule);
    text += rules.join(QLatin1Char('\n'));
    if (context)
        text += QStringLiteral("\n\nFor context on the user's state that day: ") + *context;
    // Trimming comes before cutting, so leading blank lines use up none of notesLimit. The notes
    // go last, after a "---" line that parts them from rules and context, and a longer text loses
    // its end.
    text += QStringLiteral("\n\n---\n\n") + llm::leadingCharacters(notes.trimmed(), notesLimit);
    return text;
}

QJsonObject DailyInsightGenerator::tool()
{
    return parsedTool(insightToolJson);
}

namespace {
QCoro::Task<DailyInsight> generateInsight(DailyInsightGenerator self, QString notes, QString date,
                                          std::optional<QString> context)
{
    // Runs before anything is built or sent, so blank notes cost no request. Being inside the
    // coroutine, the throw reaches the caller on awaiting the task and not from the generate()
    // call itself.
    if (notes.trimmed().isEmpty())
        throw DailyInsightGenerator::InsightError::nothingToRead();
    const QJsonObject body = llm::forcedToolBody(
        self.model, 2000, DailyInsightGenerator::tool(),
        QJsonArray{llm::textBlock(DailyInsightGenerator::userText(notes, date, context))});
    const QJsonDocument reply = co_await sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower, body,
        QStringLiteral("daily-insight"), &DailyInsightGenerator::InsightError::api, 300);
    // No tool call and an input that is not an object both become noToolUse here; members missing
    // inside the object are left to decode(), which throws JsonDecodingError.
    const QJsonObject input = inputObject(llm::firstToolUseInput(reply, false),
                                          DailyInsightGenerator::InsightError::noToolUse());
    co_return DailyInsight::decode(input);
}
} // namespace

QCoro::Task<DailyInsight> DailyInsightGenerator::generate(QString notes, QString date,
                                                          std::optional<QString> context) const
{
    return generateInsight(*this, std::move(notes), std::move(date), std::move(context));
}

// --- day digest ----------------------------------------------------------------

QString DayDigest::noteMarkdown() const
{
    QStringList parts;
    parts << summaryMarkdown.trimmed();
    // Gives a null string for an empty list, so the heading vanishes along with its items. Each
    // heading passed in brings its own line break.
    auto section = [](const char* heading, const QList<QString>& items) {
        if (items.isEmpty())
            return QString();
        QStringList lines;
        for (const QString& item : items)
            lines << QStringLiteral("- ") + item;
        return QString::fromUtf8(heading) + lines.join(QLatin1Char('\n'));
    };
    parts << section("## 진행 메모\n", progress) << section("## 미완료/확인 필요\n", unfinished);
    // Removes empty strings too, since Qt treats null and empty as equal: a summary of spaces,
    // trimmed above, leaves no gap at the top of the note.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

DayDigestGenerator::DigestError DayDigestGenerator::DigestError::api(int status, const QString& bodyText)
{
    return DigestError(generatorDomain("DayDigestGenerator.DigestError"), Case::api,
                       apiText("Day digest failed (HTTP ", status, bodyText), status, bodyText);
}

DayDigestGenerator::DigestError DayDigestGenerator::DigestError::noToolUse()
{
    return DigestError(generatorDomain("DayDigestGenerator.DigestError"), Case::noToolUse,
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
    return parsedTool(digestToolJson);
}

QJsonObject DayDigestGenerator::requestBody(const QString& model, const QString& timeline,
                                            const QList<QByteArray>& snapshots)
{
    // Only the head of the timeline is kept, up to timelineLimit, so the order in which the caller
    // wrote it decides what is lost.
    QJsonArray content{llm::textBlock(QString::fromUtf8(digestInstruction) + QStringLiteral("\n\n")
                                      + llm::leadingCharacters(timeline, timelineLimit))};
    // The pictures are labelled JPEG without a look at the bytes, so callers have to supply JPEG
    // data. Those past snapshotLimit are dropped without notice.
    for (qsizetype i = 0; i < snapshots.size() && i < snapshotLimit; ++i)
        content.append(llm::imageBlock(QStringLiteral("image/jpeg"), snapshots[i]));
    return llm::forcedToolBody(model, 2400, tool(), content);
}

DayDigest DayDigestGenerator::decode(const QJsonObject& input)
{
    DayDigest d;
    d.titleSuffix = llm::requiredString(input, QStringLiteral("titleSuffix"));
    d.summaryMarkdown = llm::requiredString(input, QStringLiteral("summaryMarkdown"));
    d.unfinished = llm::requiredStringList(input, QStringLiteral("unfinished"));
    d.progress = llm::requiredStringList(input, QStringLiteral("progress"));
    return d;
}

namespace {
QCoro::Task<DayDigest> generateDigest(DayDigestGenerator self, QString timeline, QList<QByteArray> snapshots)
{
    const QJsonDocument reply = co_await sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower,
        DayDigestGenerator::requestBody(self.model, timeline, snapshots), QStringLiteral("day-digest"),
        &DayDigestGenerator::DigestError::api, 300);
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, false);
    // The same split as in sendPlan(): nothing usable is noToolUse, an input of another type is a
    // decoding error.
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

// --- memory extractor ----------------------------------------------------------

MemoryExtractor::ExtractError MemoryExtractor::ExtractError::api(int status)
{
    // Leaves the reply text out of both message and error, so bodyText() is empty; status() still
    // carries the code.
    return ExtractError(generatorDomain("MemoryExtractor.ExtractError"), Case::api,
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
    // Joins the facts with a line break and "- ", and the first takes the bullet that
    // memoryOpening leaves open: ["a", "b"] gives "- a" and "- b", an empty list "- (none)". A
    // long conversation is cut at its end, not its start.
    return QString::fromUtf8(memoryOpening)
        + (known.isEmpty() ? QStringLiteral("(none)") : QStringList(known).join(QStringLiteral("\n- ")))
        + QStringLiteral("\n\nConversation:\n") + llm::leadingCharacters(conversation, conversationLimit);
}

QJsonObject MemoryExtractor::tool()
{
    return parsedTool(memoryToolJson);
}

// Answers an unusable reply with an empty list instead of an error, so a caller can't tell it from
// a reply with no new facts.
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
        // An entry that is not an object throws away the facts already gathered, whereas one with
        // a missing or empty text is only skipped.
        if (!v.isObject())
            return {};
        const QJsonObject m = v.toObject();
        const QJsonValue text = m.value(QStringLiteral("text"));
        if (!text.isString() || text.toString().isEmpty())
            continue;
        const QJsonValue kind = m.value(QStringLiteral("kind"));
        // The entries {"text":"a"}, {"text":""} and {"text":"b","kind":"project"} give "a" as
        // "fact" and "b" as "project".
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
    // Passes no usage source, so sendForcedTool() records none, and an excerpt length of 0 because
    // the lambda drops the text anyway. A bad status or a body that isn't JSON still throws.
    const QJsonDocument reply = co_await sendForcedTool(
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

// --- wiki ------------------------------------------------------------------------

WikiGenerator::WikiError WikiGenerator::WikiError::api(int status, const QString& bodyText)
{
    return WikiError(generatorDomain("WikiGenerator.WikiError"), Case::api,
                     apiText("Wiki generation failed (HTTP ", status, bodyText), status, bodyText);
}

WikiGenerator::WikiError WikiGenerator::WikiError::noToolUse()
{
    return WikiError(generatorDomain("WikiGenerator.WikiError"), Case::noToolUse,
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
    // Converts to local time before taking the date: 23:30 UTC on the 1st reads as the 2nd where
    // local time is nine hours ahead.
    auto day = [](const QDateTime& date) { return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); };
    QStringList memoryLines;
    // Takes the first memoryLimit entries in the order given, without sorting, so a caller that
    // wants the newest kept has to put them first.
    for (qsizetype i = 0; i < memories.size() && i < memoryLimit; ++i)
        memoryLines << QStringLiteral("- [") + memories[i].kind + QStringLiteral("] ") + day(memories[i].date)
                + QStringLiteral(": ") + memories[i].text;
    QStringList sessionLines;
    for (qsizetype i = 0; i < sessions.size() && i < sessionLimit; ++i)
        sessionLines << QStringLiteral("- ") + day(sessions[i].date) + QStringLiteral(": ") + sessions[i].title;
    // Stands in for an empty list, so that neither label is left with nothing under it.
    const QString none = QString::fromUtf8("(없음)");
    // The name stands inside a Korean sentence and the particle that follows is attached to it, so
    // no space may be added between them.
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
                            "\n"
                            "기억:\n")
        + (memoryLines.isEmpty() ? none : memoryLines.join(QLatin1Char('\n')))
        + QString::fromUtf8("\n\n세션:\n") + (sessionLines.isEmpty() ? none : sessionLines.join(QLatin1Char('\n')));
}

QJsonObject WikiGenerator::tool()
{
    return parsedTool(wikiToolJson);
}

namespace {
QCoro::Task<QString> generateWiki(WikiGenerator self, QString name, QList<WikiGenerator::MemoryInput> memories,
                                  QList<WikiGenerator::SessionInput> sessions)
{
    const QJsonObject body = llm::forcedToolBody(
        self.model, 2400, WikiGenerator::tool(),
        QJsonArray{llm::textBlock(WikiGenerator::prompt(name, memories, sessions))});
    const QJsonDocument reply = co_await sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::lower, body,
        QStringLiteral("wiki"), &WikiGenerator::WikiError::api, 240);
    const QJsonObject input = inputObject(llm::firstToolUseInput(reply, true), WikiGenerator::WikiError::noToolUse());
    // Read without requiredString(), so a missing, mistyped or blank text ends as noToolUse and
    // not as a JsonDecodingError. A text that passes is returned untrimmed.
    const QJsonValue markdown = input.value(QStringLiteral("markdown"));
    if (!markdown.isString() || markdown.toString().trimmed().isEmpty())
        throw WikiGenerator::WikiError::noToolUse();
    co_return markdown.toString();
}
} // namespace

QCoro::Task<QString> WikiGenerator::generate(QString name, QList<MemoryInput> memories,
                                             QList<SessionInput> sessions) const
{
    return generateWiki(*this, std::move(name), std::move(memories), std::move(sessions));
}

} // namespace ovik
