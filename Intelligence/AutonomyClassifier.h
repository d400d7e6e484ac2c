#pragma once

#include "Core/OvikError.h"

#include "Store/TaskTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

// Judges one to-do through one forced tool call, classify_task: what kind of
// action it needs, how urgent it is, why, what the companion would do, and
// the deadline the text states.
class AutonomyClassifier {
public:
    struct Judgment {
        TaskActionKind actionKind = TaskActionKind::manual;
        TaskUrgency urgency = TaskUrgency::soon;
        QString rationale;
        QString executionPlan;
        std::optional<QDateTime> dueAt;  // local midnight of the stated day
    };

    class ClassifierError : public OvikError {
    public:
        enum class Case { api = 0, badResponse = 1 };
        // Keeps up to 200 characters of the body; the description shows 140.
        static ClassifierError api(int status, const QString& bodyText);
        static ClassifierError badResponse();

        Case kind() const noexcept { return Case(code()); }
        int status() const noexcept { return m_status; }
        const QString& bodyText() const noexcept { return m_bodyText; }

    private:
        ClassifierError(Case kind, const QString& description, int status = 0, QString bodyText = QString());
        int m_status = 0;
        QString m_bodyText;
    };

    // The endpoint is the account's Anthropic endpoint.
    AutonomyClassifier(QString apiKey, QString model);
    AutonomyClassifier(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 60;

    // Throws ClassifierError; transport and JSON syntax errors as they come.
    QCoro::Task<Judgment> classify(QString title, QString detail) const;

    static QString prompt(const QString& title, const QString& detail, const QDateTime& now);
    static QJsonObject tool();
    static QJsonObject requestBody(const QString& model, const QString& title, const QString& detail,
                                   const QDateTime& now);
    static Judgment judgment(const QJsonObject& input);
};

} // namespace ovik
