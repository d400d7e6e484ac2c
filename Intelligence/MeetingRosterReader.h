#pragma once

#include "Intelligence/ForcedTool.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// A forced-tool generator: one forced tool call to the Anthropic Messages
// API through the client of ForcedToolCall.h. The endpoint is the account's
// Anthropic endpoint at the moment the value is made (the second
// constructor takes one explicitly).
namespace ovik {

// Who is in a video call, read from a screenshot of the meeting window.
struct MeetingRoster {
    QList<QString> participants;
    std::optional<QString> activeSpeaker;

    QJsonObject toJson() const;  // "activeSpeaker" only when present
    static std::optional<MeetingRoster> fromJson(const QJsonObject& object);
    bool operator==(const MeetingRoster&) const = default;
};

class MeetingRosterReader {
public:
    struct Wire {
        bool isVideoCall = false;
        QList<QString> participants;
        std::optional<QString> activeSpeaker;
        static Wire decode(const QJsonObject& input);  // throws llm::JsonDecodingError
    };
    class RosterError : public GeneratorError {
    public:
        static RosterError api(int status, const QString& bodyText);
        static RosterError noToolUse();
    private:
        using GeneratorError::GeneratorError;
    };

    MeetingRosterReader(QString apiKey, QString model);
    MeetingRosterReader(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 45;

    QCoro::Task<MeetingRoster> read(QByteArray screenshot, QString mediaType) const;

    static QJsonObject tool();
    static QJsonObject requestBody(const QString& model, const QByteArray& screenshot, const QString& mediaType);
    static MeetingRoster roster(const Wire& wire);
};

} // namespace ovik
