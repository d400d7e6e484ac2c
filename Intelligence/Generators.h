#pragma once

#include "Intelligence/ForcedTool.h"

#include "Core/MeetingNotes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The single-purpose generators: each one forced tool call to the Anthropic
// Messages API. Every endpoint is the account's Anthropic endpoint at the
// moment the value is made (the second constructor takes one explicitly).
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

// What connects one day's conversations.
struct DailyInsight {
    QString headline;
    QList<QString> insights;
    QList<QString> openLoops;
    QList<QString> tomorrow;

    bool isEmpty() const { return insights.isEmpty() && openLoops.isEmpty() && tomorrow.isEmpty(); }
    // A Markdown section with headings in the app's language.
    QString markdown() const;
    static DailyInsight decode(const QJsonObject& input);  // throws llm::JsonDecodingError
    bool operator==(const DailyInsight&) const = default;
};

class DailyInsightGenerator {
public:
    class InsightError : public GeneratorError {
    public:
        static InsightError api(int status, const QString& bodyText);
        static InsightError noToolUse();
        static InsightError nothingToRead();
    private:
        using GeneratorError::GeneratorError;
    };

    static constexpr int notesLimit = 24000;

    DailyInsightGenerator(QString apiKey, QString model);
    DailyInsightGenerator(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 120;

    // Throws nothingToRead for blank notes, without a request.
    QCoro::Task<DailyInsight> generate(QString notes, QString date, std::optional<QString> context) const;

    static QString userText(const QString& notes, const QString& date, const std::optional<QString>& context);
    static QJsonObject tool();
};

// The wrap-up of the user's day.
struct DayDigest {
    QString titleSuffix;
    QString summaryMarkdown;
    QList<QString> unfinished;
    QList<QString> progress;

    QString noteMarkdown() const;
    bool operator==(const DayDigest&) const = default;
};

class DayDigestGenerator {
public:
    class DigestError : public GeneratorError {
    public:
        static DigestError api(int status, const QString& bodyText);
        static DigestError noToolUse();
    private:
        using GeneratorError::GeneratorError;
    };

    static constexpr int timelineLimit = 12000;
    static constexpr int snapshotLimit = 10;

    DayDigestGenerator(QString apiKey, QString model);
    DayDigestGenerator(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 90;

    QCoro::Task<DayDigest> generate(QString timeline, QList<QByteArray> snapshots) const;

    static QJsonObject tool();
    static QJsonObject requestBody(const QString& model, const QString& timeline, const QList<QByteArray>& snapshots);
    static DayDigest decode(const QJsonObject& input);  // throws llm::JsonDecodingError
};

// New long-lived facts about the user found in a conversation.
class MemoryExtractor {
public:
    struct Extracted {
        QString text;
        QString kind;
        bool operator==(const Extracted&) const = default;
    };
    class ExtractError : public GeneratorError {
    public:
        static ExtractError api(int status);
    private:
        using GeneratorError::GeneratorError;
    };

    static constexpr int conversationLimit = 6000;

    MemoryExtractor(QString apiKey, QString model);
    MemoryExtractor(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 60;

    // A reply of an unexpected shape gives no facts rather than an error.
    QCoro::Task<QList<Extracted>> extract(QString conversation, QList<QString> known) const;

    static QString prompt(const QString& conversation, const QList<QString>& known);
    static QJsonObject tool();
    static QList<Extracted> facts(const QJsonDocument& reply);
};

// The user's biography wiki, one Korean Markdown page.
class WikiGenerator {
public:
    struct MemoryInput {
        QString text;
        QString kind;
        QDateTime date;
    };
    struct SessionInput {
        QString title;
        QDateTime date;
    };
    class WikiError : public GeneratorError {
    public:
        static WikiError api(int status, const QString& bodyText);
        static WikiError noToolUse();
    private:
        using GeneratorError::GeneratorError;
    };

    static constexpr int memoryLimit = 200;
    static constexpr int sessionLimit = 80;

    WikiGenerator(QString apiKey, QString model);
    WikiGenerator(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 90;

    QCoro::Task<QString> generate(QString name, QList<MemoryInput> memories, QList<SessionInput> sessions) const;

    static QString prompt(const QString& name, const QList<MemoryInput>& memories,
                          const QList<SessionInput>& sessions);
    static QJsonObject tool();
};

} // namespace ovik
