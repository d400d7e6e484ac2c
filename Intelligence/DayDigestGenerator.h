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

} // namespace ovik
