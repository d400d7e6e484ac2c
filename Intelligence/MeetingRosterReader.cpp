#include "Intelligence/MeetingRosterReader.h"
#include "Core/PromptData.h"

#include "Intelligence/ForcedToolCall.h"

namespace ovik {

QJsonObject MeetingRoster::toJson() const
{
    QJsonArray names;
    for (const QString& n : participants)
        names.append(n);
    QJsonObject o{{"participants", names}};
    if (activeSpeaker)
        o.insert("activeSpeaker", *activeSpeaker);
    return o;
}

std::optional<MeetingRoster> MeetingRoster::fromJson(const QJsonObject& object)
{
    try {
        MeetingRoster r;
        r.participants = llm::requiredStringList(object, QStringLiteral("participants"));
        r.activeSpeaker = llm::optionalString(object, QStringLiteral("activeSpeaker"));
        return r;
    } catch (const llm::JsonDecodingError&) {
        return std::nullopt;
    }
}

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
    return RosterError(llm::generatorDomain("MeetingRosterReader.RosterError"), Case::api,
                       llm::generatorApiText("Roster read failed (HTTP ", status, bodyText), status, bodyText);
}

MeetingRosterReader::RosterError MeetingRosterReader::RosterError::noToolUse()
{
    return RosterError(llm::generatorDomain("MeetingRosterReader.RosterError"), Case::noToolUse,
                       QStringLiteral("Couldn't parse the roster response"));
}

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
    return llm::toolSchema(QStringLiteral("record_meeting_roster"));
}

QJsonObject MeetingRosterReader::requestBody(const QString& model, const QByteArray& screenshot,
                                             const QString& mediaType)
{
    return llm::forcedToolBody(
        model, 512, tool(),
        QJsonArray{llm::imageBlock(mediaType, screenshot),
                   llm::textBlock(QStringLiteral(
                       "This is a screenshot taken during a video call. Extract the visible participant roster. ")
                                  + PromptData::imageNotice())});
}

MeetingRoster MeetingRosterReader::roster(const Wire& wire)
{
    MeetingRoster r;
    if (!wire.isVideoCall)
        return r;
    for (const QString& name : wire.participants) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            r.participants.append(trimmed);
    }
    r.activeSpeaker = wire.activeSpeaker;
    return r;
}

namespace {
QCoro::Task<MeetingRoster> readRoster(MeetingRosterReader self, QByteArray screenshot, QString mediaType)
{
    const QJsonDocument reply = co_await llm::sendForcedTool(
        self.endpoint, self.apiKey, self.model, self.timeoutSeconds, llm::ContentTypeSpelling::capitalized,
        MeetingRosterReader::requestBody(self.model, screenshot, mediaType), QStringLiteral("roster"),
        &MeetingRosterReader::RosterError::api, 300);
    const QJsonObject input = llm::inputObject(llm::firstToolUseInput(reply, false),
                                          MeetingRosterReader::RosterError::noToolUse());
    co_return MeetingRosterReader::roster(MeetingRosterReader::Wire::decode(input));
}
} // namespace

QCoro::Task<MeetingRoster> MeetingRosterReader::read(QByteArray screenshot, QString mediaType) const
{
    return readRoster(*this, std::move(screenshot), std::move(mediaType));
}

} // namespace ovik
