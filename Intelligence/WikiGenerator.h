#pragma once

#include "Intelligence/ForcedTool.h"

#include <QByteArray>
#include <QDateTime>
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
