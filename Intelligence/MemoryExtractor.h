#pragma once

#include "Intelligence/ForcedTool.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QJsonDocument;

// A forced-tool generator: one forced tool call to the Anthropic Messages
// API through the client of ForcedToolCall.h. The endpoint is the account's
// Anthropic endpoint at the moment the value is made (the second
// constructor takes one explicitly).
namespace ovik {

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

} // namespace ovik
