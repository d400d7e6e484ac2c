/*
 * Asks Anthropic to turn an image or a piece of text into a CapturePlan through one forced tool
 * call. The routes for image bytes, an image file and plain text differ only in the body they
 * build; all of them end in sendPlan, which posts it, finds the tool input and has planFromInput
 * check it. Each call runs on its own copy of the planner, while the debug log is one static hook
 * shared by all instances. Plans can also be written to JSON and read back, where bad data gives
 * nullopt instead of an exception.
 */
#include "Intelligence/ClaudeVisionPlanner.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"

#include "Core/PlatformErrors.h"

#include <QFile>
#include <QFileInfo>

namespace ovik {

// Empty until someone assigns it, so it has to be tested before a direct call, as planImage does;
// calling an empty std::function throws std::bad_function_call.
std::function<void(const QString&)> ClaudeVisionPlanner::debugLog;

// Writes all four keys even when their values are empty, because fromJson requires each of them. A
// plan without action items is stored with an empty array.
QJsonObject CapturePlan::toJson() const
{
    QJsonArray items;
    for (const auto& item : actionItems)
        items.append(item.toJson());
    return QJsonObject{{"title", title}, {"insightMarkdown", insightMarkdown}, {"actionItems", items}, {"offerLine", offerLine}};
}

// All or nothing: one unreadable action item discards the whole plan. The decoding error thrown by
// the llm helpers is caught here, so callers have only the optional to check.
std::optional<CapturePlan> CapturePlan::fromJson(const QJsonObject& object)
{
    try {
        CapturePlan p;
        p.title = llm::requiredString(object, QStringLiteral("title"));
        p.insightMarkdown = llm::requiredString(object, QStringLiteral("insightMarkdown"));
        p.offerLine = llm::requiredString(object, QStringLiteral("offerLine"));
        for (const QJsonValue& v : llm::requiredArray(object, QStringLiteral("actionItems"))) {
            const auto item = MeetingNotes::ActionItem::fromJson(v.toObject());
            // toObject gives an empty object for any other JSON type, so the type of v is tested
            // as well as the result of reading it.
            if (!v.isObject() || !item)
                return std::nullopt;
            p.actionItems.append(*item);
        }
        return p;
    } catch (const llm::JsonDecodingError&) {
        return std::nullopt;
    }
}

// Its signature is part of a contract: sendPlan passes this function by address to sendForcedTool
// as the maker of API errors.
ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::api(int status, const QString& bodyText)
{
    return VisionError(llm::generatorDomain("ClaudeVisionPlanner.VisionError"), Case::api,
                       llm::generatorApiText("Image analysis failed (HTTP ", status, bodyText), status, bodyText);
}

ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::imageTooLarge()
{
    return VisionError(llm::generatorDomain("ClaudeVisionPlanner.VisionError"), Case::imageTooLarge,
                       QStringLiteral("Image is too large (5MB limit)"));
}

ClaudeVisionPlanner::VisionError ClaudeVisionPlanner::VisionError::noToolUse()
{
    return VisionError(llm::generatorDomain("ClaudeVisionPlanner.VisionError"), Case::noToolUse,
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

// Decides by the file name alone and never looks at the bytes. Case is ignored, so "Photo.JPEG"
// gives image/jpeg. Any suffix not listed, or none, ends up as image/png.
QString ClaudeVisionPlanner::mediaType(const QString& path)
{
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

// The image notice is part of every instruction. A context that is absent or empty adds nothing;
// otherwise the data notice comes before the fenced context, so the model reads how to treat the
// block before it reaches it.
QString ClaudeVisionPlanner::instruction(const std::optional<QString>& context)
{
    QString text = QStringLiteral(
        "Read this image, figure out what it is, and create an actionable action plan. Accurately extract the text, "
        "schedule, to-dos, and numbers on screen, and write it in English. ")
        + PromptData::imageNotice();
    if (context && !context->isEmpty())
        text += QStringLiteral("\n\n") + PromptData::dataNotice() + QStringLiteral("\n\nAdditional context: ")
            + PromptData::fenced(QStringLiteral("context"), *context);
    return text;
}

QJsonObject ClaudeVisionPlanner::tool()
{
    return llm::toolSchema(QStringLiteral("record_capture_plan"));
}

QJsonObject ClaudeVisionPlanner::imageRequestBody(const QString& model, const QByteArray& imageData,
                                                  const QString& mediaType, const std::optional<QString>& context)
{
    return llm::forcedToolBody(model, 2048, tool(),
                               QJsonArray{llm::imageBlock(mediaType, imageData), llm::textBlock(instruction(context))});
}

// Uses the same tool and token limit as the image request, so both kinds of reply can be read by
// planFromInput.
QJsonObject ClaudeVisionPlanner::textRequestBody(const QString& model, const QString& text)
{
    return llm::forcedToolBody(
        model, 2048, tool(),
        QJsonArray{llm::textBlock(QStringLiteral("Read the following content, figure out what it is, and create an "
                                                 "actionable action plan. Write it in English. ")
                                  + PromptData::dataNotice() + QStringLiteral("\n\n")
                                  + PromptData::fenced(QStringLiteral("content"), text))});
}

// The throwing counterpart of fromJson, for the model's reply: the error says which key was at
// fault. Of each action item only text, which is required, and assigneeName are taken over; other
// keys are ignored.
CapturePlan ClaudeVisionPlanner::planFromInput(const QJsonObject& input)
{
    CapturePlan plan;
    plan.title = llm::requiredString(input, QStringLiteral("title"));
    plan.insightMarkdown = llm::requiredString(input, QStringLiteral("insightMarkdown"));
    plan.offerLine = llm::requiredString(input, QStringLiteral("offerLine"));
    for (const QJsonValue& v : llm::requiredArray(input, QStringLiteral("actionItems"))) {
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
// Takes the planner by value so that endpoint, key and model stay alive in the coroutine frame
// while the request is pending.
QCoro::Task<CapturePlan> sendPlan(ClaudeVisionPlanner self, QJsonObject body)
{
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::capitalized,
        std::move(body), QStringLiteral("vision"), &ClaudeVisionPlanner::VisionError::api, 300,
        ClaudeVisionPlanner::debugLog);
    const std::optional<QJsonValue> input = llm::firstToolUseInput(reply, true);
    // An input that isn't there and one that is undefined both count as no tool use. A value that
    // is present but of another type, such as a string, is a decoding error instead.
    if (!input || input->isUndefined())
        throw ClaudeVisionPlanner::VisionError::noToolUse();
    if (!input->isObject())
        throw llm::JsonDecodingError(QStringLiteral("The data couldn't be read because it isn't a JSON object."));
    co_return ClaudeVisionPlanner::planFromInput(input->toObject());
}

QCoro::Task<CapturePlan> planImage(ClaudeVisionPlanner self, QByteArray imageData, QString mediaType,
                                   std::optional<QString> context)
{
    if (ClaudeVisionPlanner::debugLog)
        ClaudeVisionPlanner::debugLog(QStringLiteral("plan() entered, image=") + QString::number(imageData.size())
                                      + QStringLiteral(" bytes"));
    co_return co_await sendPlan(self, ClaudeVisionPlanner::imageRequestBody(self.model, imageData, mediaType, context));
}

// The file is opened and read inside the coroutine, so a missing or oversized file is reported
// through the returned task when it is awaited, like a network error, and not thrown by the call
// to plan.
QCoro::Task<CapturePlan> planFile(ClaudeVisionPlanner self, QString imagePath, std::optional<QString> context)
{
    QFile file(imagePath);
    // exists() is asked only after the open has failed, to choose the error code. A path that is
    // there but can't be opened is reported as a permission problem, with the system's own wording
    // in the message.
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.exists() ? FileError::fileReadNoPermission : FileError::fileReadNoSuchFile,
                        QStringLiteral("The file couldn't be opened: ") + file.errorString());
    const QByteArray data = file.readAll();
    // The limit itself is already too large: a file of exactly imageFileLimit bytes is refused,
    // one byte less goes through.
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
    // The body is built here, before the coroutine starts, so only the finished JSON and a copy of
    // the planner have to be carried along.
    return sendPlan(*this, textRequestBody(model, text));
}

} // namespace ovik
