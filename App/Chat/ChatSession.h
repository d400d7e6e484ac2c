#pragma once

#include "Core/ChatMessage.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class ChatLogEntry;
struct ClaudeAgentEvent;
struct CalendarEventDraft;
struct EmailActionDraft;
struct MealActionDraft;

// The messages of a chat session as a list model for the views: one row per
// message, kept in place while a message grows so that a view keyed by the
// message keeps its own state. Roles: messageId, role ("user" or
// "assistant"), isPending, parts (a list of maps: kind, text, imageUrl,
// mediaType, toolName, toolStatus) and message (all of them as one map).
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, RoleRole, IsPendingRole, PartsRole, MessageRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new list: rows of messages that stay are updated in place,
    // appended messages are inserted; any other change resets the model.
    void sync(const QList<ChatMessage>& messages);

    static QVariantMap toVariant(const ChatMessage& message);

private:
    QList<QVariantMap> m_rows;
};

// One conversation of a chat surface: the messages on screen, the text being
// typed, whether a reply is being produced, the browser task the last reply
// proposed and whether it runs. Logs every user and assistant turn as a
// ChatLogEntry in the hub's store under its conversation id, produces each
// reply with the streaming agent (or the OpenAI chat), acts on the reply's
// tags and, when a surface leaves the conversation, extracts long-term
// memories from it once.
//
// Always owned through a shared pointer (make()): a surface holds one (in
// QML through ChatSessionHandle), and every reply, extraction or browser
// task holds another until it ends, so closing a surface mid-reply never
// touches a destroyed session. Main thread only.
class ChatSession : public QObject, public std::enable_shared_from_this<ChatSession> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ChatSessionHandle")
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(QAbstractListModel* messageModel READ messageModel CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString lastMessageId READ lastMessageId NOTIFY messagesChanged)
    Q_PROPERTY(int lastPartCount READ lastPartCount NOTIFY messagesChanged)
    Q_PROPERTY(QVariant lastPartText READ lastPartText NOTIFY messagesChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(QString proposedBrowserTask READ proposedBrowserTaskText NOTIFY proposedBrowserTaskChanged)
    Q_PROPERTY(bool hasProposedBrowserTask READ hasProposedBrowserTask NOTIFY proposedBrowserTaskChanged)
    Q_PROPERTY(bool codexRunning READ codexRunning NOTIFY codexRunningChanged)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(QString contextBlock READ contextBlockText WRITE setContextBlockText)

public:
    static std::shared_ptr<ChatSession> make(const QString& conversationId);
    ~ChatSession() override;

    const QString& conversationId() const { return m_conversationId; }
    const QList<ChatMessage>& messages() const { return m_messages; }
    QAbstractListModel* messageModel() const { return m_model; }
    int messageCount() const { return int(m_messages.size()); }
    QString lastMessageId() const;
    int lastPartCount() const;
    QVariant lastPartText() const;
    Q_INVOKABLE QVariantMap messageAt(int index) const;

    bool isThinking() const { return m_isThinking; }
    const std::optional<QString>& proposedBrowserTask() const { return m_proposedBrowserTask; }
    QString proposedBrowserTaskText() const { return m_proposedBrowserTask.value_or(QString()); }
    bool hasProposedBrowserTask() const { return m_proposedBrowserTask.has_value(); }
    bool codexRunning() const { return m_codexRunning; }
    const QString& draftText() const { return m_draftText; }
    void setDraftText(const QString& text);
    bool memoriesExtracted() const { return m_memoriesExtracted; }
    bool hasNewTurns() const { return m_hasNewTurns; }
    const std::optional<QString>& contextBlock() const { return m_contextBlock; }
    void setContextBlock(const std::optional<QString>& block) { m_contextBlock = block; }
    QString contextBlockText() const { return m_contextBlock.value_or(QString()); }
    void setContextBlockText(const QString& block) { m_contextBlock = block; }

    // Sends the draft, trimmed, as the user's turn; a blank draft or a send
    // while a reply runs does nothing.
    Q_INVOKABLE void send();
    // Starts the conversation over with a question about a screen image.
    void askAboutScreen(const QByteArray& imageData, const QString& mediaType, const std::optional<QString>& question);
    // Makes the rows (in the given order) the conversation.
    void restore(const QList<ChatLogEntry*>& rows);
    // Restores the stored turns of this conversation (the hub's store, in
    // `createdAt` order, ties in the order they were stored) when there are
    // any; returns whether there were.
    Q_INVOKABLE bool restoreFromLog();
    // Shows the question and what would be done on the running step of the
    // tool in the message and waits for the user's answer (answerConsent);
    // false when they cancel, when every surface leaves the conversation
    // (declinePendingConsents) or when there is no such step to show it on.
    QCoro::Task<bool> askConsent(QUuid messageId, QString toolName, QString question, QString subject);
    // The user's answer to a step's question, by the step's consent id; an
    // id that waits for nothing is ignored.
    static void answerConsent(const QString& consentId, bool allow);
    // Every question of this conversation still waiting is answered no.
    void declinePendingConsents();
    // Runs the proposed browser task through the codex agent.
    Q_INVOKABLE void runProposedBrowserTask();
    // Sends the conversation to memory extraction once, when the user took
    // part in it and it has two messages or more.
    Q_INVOKABLE void extractMemoriesIfNeeded();

    // ---- the reply pipeline --------------------------------------------------
    void startReply();
    void appendAssistantMessage(const QString& text);
    // `failure`: an assistant turn that tells why no answer came.
    void logTurn(const QString& role, const QString& text, const std::optional<QByteArray>& imageData,
                 bool failure = false);
    // `failure`: the text tells why no answer came.
    void finishReply(const QUuid& id, const QString& text, bool failure = false);
    // Applies one agent event to the pending message (nothing when it is
    // gone). Tool steps are matched by their tool-use id.
    void applyAgentEvent(const ClaudeAgentEvent& event, const QUuid& messageId);
    // The tool handler got the full input of a call: the oldest running step
    // of that tool still showing its announcement is labelled from it.
    void relabelToolStep(const QUuid& messageId, const QString& name, const QString& inputJSON);
    QCoro::Task<> addCalendarEvent(CalendarEventDraft draft);
    QCoro::Task<> handleEmailDraft(EmailActionDraft draft);
    // Logs the meal of a meal tag in the shared vitals engine's day of the
    // meal's time and says so; a meal without calories or nutrients only
    // sets the engine's status message.
    QCoro::Task<> logMeal(MealActionDraft draft);

    // What asks the relay for a push after a logged turn (default: the shared
    // relay, in 3 s). Tests replace it; an empty function restores it.
    using PushScheduler = std::function<void(double seconds)>;
    static void setPushSchedulerForTesting(PushScheduler scheduler);

signals:
    void messagesChanged();
    void isThinkingChanged();
    void proposedBrowserTaskChanged();
    void codexRunningChanged();
    void draftTextChanged();
    // A reply ended (every road), after its tag actions.
    void replyEnded();
    // A memory extraction ended (stored, empty or failed).
    void extractionEnded();

private:
    explicit ChatSession(const QString& conversationId);
    friend struct ChatSessionAccess;

    qsizetype indexOf(const QUuid& id) const;
    void messagesDidChange();
    void setThinking(bool thinking);
    void setProposedBrowserTask(const std::optional<QString>& task);
    void setCodexRunning(bool running);

    QString m_conversationId;
    QList<ChatMessage> m_messages;
    ChatMessageModel* m_model = nullptr;
    bool m_isThinking = false;
    std::optional<QString> m_proposedBrowserTask;
    bool m_codexRunning = false;
    QString m_draftText;
    bool m_memoriesExtracted = false;
    bool m_hasNewTurns = false;
    std::optional<QString> m_contextBlock;
    // The running tool steps of the pending message: tool-use id → part
    // index, and the ids still showing their announcement, oldest first.
    QHash<QString, qsizetype> m_toolParts;
    QList<std::pair<QString, QString>> m_unlabelledTools;  // (id, name)
};

// The QML side's hold on a chat session: `session` is the conversation of
// `conversationId` (a new, empty session whenever the id is set), kept alive
// for as long as this handle or one of the session's tasks holds it.
class ChatSessionHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY sessionChanged)
    Q_PROPERTY(ovik::ChatSession* session READ session NOTIFY sessionChanged)
public:
    explicit ChatSessionHandle(QObject* parent = nullptr);
    ~ChatSessionHandle() override;

    QString conversationId() const;
    void setConversationId(const QString& id);
    ChatSession* session() const { return m_session.get(); }
    std::shared_ptr<ChatSession> sharedSession() const { return m_session; }

    // A new conversation under a fresh UUID string (upper-case, with hyphens).
    Q_INVOKABLE void startNew();
    // "window-" and today's day key.
    Q_INVOKABLE static QString windowConversationId();
    Q_INVOKABLE static QString freshConversationId();

signals:
    void sessionChanged();

private:
    std::shared_ptr<ChatSession> m_session;
};

} // namespace ovik
