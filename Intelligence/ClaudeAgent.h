#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik {

struct ChatMessage;

// A tool offered to the agent; `schemaJSON` is its input JSON schema as text.
struct ClaudeToolSpec {
    QString name;
    QString description;
    QString schemaJSON;
};

// What the agent reports while a reply streams in.
struct ClaudeAgentEvent {
    enum class Kind { thinking, text, toolStarted, toolFinished, webSearch, finished };

    Kind kind = Kind::finished;
    QString piece;      // thinking, text
    QString id;         // toolStarted, toolFinished
    QString name;       // toolStarted, toolFinished
    QString inputJSON;  // toolStarted (always empty)
    QString summary;    // toolFinished
    bool ok = false;    // toolFinished
    QString query;      // webSearch
    std::optional<QString> stopReason;  // finished

    static ClaudeAgentEvent thinking(QString piece);
    static ClaudeAgentEvent text(QString piece);
    static ClaudeAgentEvent toolStarted(QString id, QString name, QString inputJSON);
    static ClaudeAgentEvent toolFinished(QString id, QString name, QString summary, bool ok);
    static ClaudeAgentEvent webSearch(QString query);
    static ClaudeAgentEvent finished(std::optional<QString> stopReason);

    bool operator==(const ClaudeAgentEvent&) const = default;
};

// The tool-using Anthropic client behind the chat assistant: streams each
// reply with extended thinking, runs the tools the model asks for one at a
// time through the caller's handler, sends their results back together with
// the model's own turn, and repeats up to a round limit.
class ClaudeAgent {
public:
    struct ToolCall {
        QString id;
        QString name;
        QString inputJSON;
        bool operator==(const ToolCall&) const = default;
    };

    // One content block of the reply being assembled, by block index.
    struct Block {
        QString type;
        QString text;
        QString thinking;
        QString signature;
        QString toolId;
        QString toolName;
        QString inputJSON;
        QJsonObject raw;  // the block as the stream announced it
    };

    struct ToolResult {
        QString summary;  // short, for display
        QString output;   // for the model
        bool ok = true;
    };

    using ToolHandler = std::function<QCoro::Task<ToolResult>(QString name, QString inputJSON)>;
    using EventHandler = std::function<void(const ClaudeAgentEvent&)>;

    struct Round {
        QString text;
        QJsonArray content;  // the model's turn, to send back
        QList<ToolCall> toolCalls;
        std::optional<QString> stopReason;
    };

    // Reads the "data:" lines of one streamed reply and assembles the turn.
    class RoundAssembler {
    public:
        explicit RoundAssembler(EventHandler onEvent);
        // Throws ClaudeChatError (status 0) on an "error" event.
        void handleLine(const QString& line);
        Round finish() const;

    private:
        EventHandler m_onEvent;
        QMap<qint64, Block> m_blocks;
        std::optional<QString> m_stopReason;
    };

    ClaudeAgent(QString apiKey, QString model, QUrl endpoint);
    // Endpoint from the account's Anthropic endpoint.
    ClaudeAgent(QString apiKey, QString model);

    QString apiKey;
    QString model;
    QUrl endpoint;
    int timeoutMs = 180'000;  // without a byte arriving

    // Runs the conversation and returns the whole reply text (the texts of
    // all rounds, joined without separator). Fails with ClaudeChatError or
    // the transport error; `finished` is reported only on a normal end.
    QCoro::Task<QString> run(QString system, QList<ChatMessage> messages,
                             QList<ClaudeToolSpec> tools, bool webSearch, int thinkingBudget,
                             int maxRounds, ToolHandler toolHandler, EventHandler onEvent) const;

    // The same with the conversation already as Messages API objects.
    QCoro::Task<QString> runApiMessages(QString system, QJsonArray conversation,
                                        QList<ClaudeToolSpec> tools, bool webSearch,
                                        int thinkingBudget, int maxRounds,
                                        ToolHandler toolHandler, EventHandler onEvent) const;

    // One streamed request.
    QCoro::Task<Round> streamRound(QString system, QJsonArray conversation,
                                   QList<ClaudeToolSpec> tools, bool webSearch,
                                   int thinkingBudget, EventHandler onEvent) const;

    // The request body of one round.
    static QJsonObject roundBody(const QString& model, const QString& system,
                                 const QJsonArray& conversation,
                                 const QList<ClaudeToolSpec>& tools, bool webSearch,
                                 int thinkingBudget);

    static constexpr int toolOutputLimit = 12000;
};

} // namespace ovik
