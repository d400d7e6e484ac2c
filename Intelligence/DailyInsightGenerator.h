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

} // namespace ovik
