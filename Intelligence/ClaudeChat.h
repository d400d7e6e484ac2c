#pragma once

#include "Intelligence/ActionDrafts.h"
#include "Intelligence/ChatError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace ovik {

struct ChatMessage;

// The plain (non-streaming) Anthropic chat client: one conversation with the
// companion prompt, the current date and time and an optional extra system
// text; returns the reply text. Also holds the companion prompt and the
// readers of the reply tags.
class ClaudeChat {
public:
    using ChatError = ClaudeChatError;

    // The endpoint is the account's Anthropic endpoint.
    ClaudeChat(QString apiKey, QString model, QString extraSystem);
    ClaudeChat(QString apiKey, QString model, QString extraSystem, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    QString extraSystem;
    double timeoutSeconds = 60;

    // Throws ClaudeChatError, the transport error, or a JSON error for a
    // successful reply that is not JSON.
    QCoro::Task<QString> send(QList<ChatMessage> messages, int maxTokens) const;

    static const QString& systemPrompt();
    // "\nRight now it is yyyy-MM-dd (EEEE) HH:mm in the user's time zone (<zone>)."
    static QString dateLine(const QDateTime& now);
    // The prompt, the date line and `extraSystem`, nothing between them.
    static QString systemText(const QString& extraSystem, const QDateTime& now);
    // One message of the Messages API: text and image parts as blocks; a
    // message without such parts becomes one text block of a single space.
    static QJsonObject apiMessage(const ChatMessage& message);
    static QJsonObject requestBody(const QString& model, int maxTokens, const QString& system,
                                   const QList<ChatMessage>& messages);

    static std::optional<QString> browserTask(const QString& reply);
    static QString strippingTags(const QString& reply);
    static QString strippingBrowserTag(const QString& reply);
    static std::optional<CalendarEventDraft> calendarDraft(const QString& reply);
    static std::optional<CalendarEventDraft> unreadableCalendarDraft(const QString& reply);
    static std::optional<EmailActionDraft> emailDraft(const QString& reply);
    static std::optional<MealActionDraft> mealDraft(const QString& reply);
};

// The chat client for accounts with only an OpenAI key: the whole
// conversation to the Responses API, the bare companion prompt as
// instructions, free text back.
class OpenAIChat {
public:
    using ChatError = OpenAIChatError;

    // The endpoint is the public Responses endpoint.
    OpenAIChat(QString apiKey, QString model);
    OpenAIChat(QString apiKey, QString model, QUrl endpoint);

    QString apiKey;
    QString model;
    QUrl endpoint;
    double timeoutSeconds = 60;

    // Throws OpenAIChatError, the transport error, or a JSON error for a
    // successful reply that is not JSON.
    QCoro::Task<QString> send(QList<ChatMessage> messages, int maxTokens) const;

    static QJsonObject inputMessage(const ChatMessage& message);
    static QJsonObject requestBody(const QString& model, int maxTokens, const QList<ChatMessage>& messages);
};

} // namespace ovik
