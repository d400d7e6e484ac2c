#pragma once

#include "Intelligence/ForcedTool.h"
#include "Core/MeetingNotes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// A forced-tool generator: one forced tool call to the Anthropic Messages
// API through the client of ForcedToolCall.h. The endpoint is the account's
// Anthropic endpoint at the moment the value is made (the second
// constructor takes one explicitly).
namespace ovik {

// An action plan read from an image (or a text).
struct CapturePlan {
    QString title;
    QString insightMarkdown;
    QList<MeetingNotes::ActionItem> actionItems;
    QString offerLine;

    QJsonObject toJson() const;
    static std::optional<CapturePlan> fromJson(const QJsonObject& object);
};

class ClaudeVisionPlanner {
public:
    class VisionError : public GeneratorError {
    public:
        static VisionError api(int status, const QString& bodyText);
        static VisionError imageTooLarge();
        static VisionError noToolUse();
    private:
        using GeneratorError::GeneratorError;
    };

    // Files of this many bytes and more are refused (their Base64 is 5 MiB).
    static constexpr qint64 imageFileLimit = 3932160;

    ClaudeVisionPlanner(QString apiKey, QString model);
    ClaudeVisionPlanner(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 60;

    // Progress lines for diagnostics; set once at start-up, absent by default.
    static std::function<void(const QString&)> debugLog;

    QCoro::Task<CapturePlan> plan(QByteArray imageData, QString mediaType, std::optional<QString> context) const;
    // Reads the file (a read failure throws FileError); refuses one of
    // `imageFileLimit` bytes or more with imageTooLarge, without a request.
    QCoro::Task<CapturePlan> plan(QString imagePath, std::optional<QString> context) const;
    QCoro::Task<CapturePlan> planText(QString text) const;

    // From the file name's extension, lower-cased; "image/png" otherwise.
    static QString mediaType(const QString& path);
    static QString instruction(const std::optional<QString>& context);
    static QJsonObject tool();
    static QJsonObject imageRequestBody(const QString& model, const QByteArray& imageData, const QString& mediaType,
                                        const std::optional<QString>& context);
    static QJsonObject textRequestBody(const QString& model, const QString& text);
    static CapturePlan planFromInput(const QJsonObject& input);  // throws llm::JsonDecodingError
};

} // namespace ovik
