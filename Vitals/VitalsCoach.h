#pragma once

#include "Intelligence/ForcedTool.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

struct DailyVitals;
struct FocusWindow;

// The coach's advice on sleep and the timing of deep work, in Korean.
struct VitalsCoachResult {
    QString headline;
    QList<QString> sleepAdvice;
    QList<QString> focusAdvice;
    QString oneThing;
    QDateTime generatedAt;  // when the reply arrived

    // {"headline", "sleepAdvice", "focusAdvice", "oneThing", "generatedAt"
    // (ISO 8601)}; all five required when reading.
    QJsonObject toJson() const;
    static std::optional<VitalsCoachResult> fromJson(const QJsonObject& object);
    friend bool operator==(const VitalsCoachResult&, const VitalsCoachResult&) = default;
};

// Asks the Anthropic Messages API for advice from the user's recent days and
// focus map, through the forced tool write_vitals_advice. The health figures
// of the history block go to the provider; that is what the coach is for.
class VitalsCoach {
public:
    class CoachError : public GeneratorError {
    public:
        // "Vitals coach failed (HTTP <status>): <body>".
        static CoachError api(int status, const QString& bodyText);
        static CoachError noToolUse();
        static CoachError notEnoughData();

    private:
        using GeneratorError::GeneratorError;
    };

    // The tool input as the model returns it; every key required.
    struct Wire {
        QString headline;
        QList<QString> sleepAdvice;
        QList<QString> focusAdvice;
        QString oneThing;
        static Wire decode(const QJsonObject& input);  // throws llm::JsonDecodingError
    };

    static constexpr int historyLimit = 12000;  // user-perceived characters
    static constexpr int maxTokens = 1600;

    // Without an endpoint: the account's Anthropic endpoint, resolved now.
    VitalsCoach(QString apiKey, QString model);
    VitalsCoach(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 90;

    // Throws CoachError, or a transport, JSON or decoding error unchanged.
    QCoro::Task<VitalsCoachResult> advise(QList<DailyVitals> history, QList<FocusWindow> windows,
                                          QTimeZone calendar) const;
    // The same from a finished history block; an empty block fails with
    // notEnoughData without a request.
    QCoro::Task<VitalsCoachResult> advise(QString historyBlock) const;

    // The instruction lines that open the prompt, ending with an empty line.
    static QString instruction();
    // The instruction followed by the block cut to `historyLimit` characters.
    static QString prompt(const QString& historyBlock);
    static QJsonObject tool();
    static QJsonObject requestBody(const QString& model, const QString& historyBlock);
};

} // namespace ovik
