/*
 * Runs a chat conversation: takes the user's turn, gets an answer from a language model, shows it
 * part by part, and carries out what the answer asks for. A turn passes from send() or
 * askAboutScreen() to startReply(), which starts a detached replyTask coroutine. Agent events come
 * back through applyAgentEvent(), the end through finishReply(), and tool calls through runTool().
 * The session's message list is the source, and messagesDidChange() must follow a change to it so
 * that the list model catches up. A tool that needs permission suspends in askConsent() until
 * answerConsent() or declinePendingConsents() finds it in a table shared by all sessions.
 * Coroutines hold the session by shared_ptr, so a session replaced in its handle lives until its
 * running work is over.
 */
#include "App/Chat/ChatSession.h"

#include "App/AppServices.h"
#include "App/Chat/ChatToolbox.h"
#include "App/Chat/StreamEnd.h"
#include "App/Chat/ToolStepLabel.h"
#include "App/Shared/CodexRunner.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Focus/VitalsEngine.h"
#include "App/Inbound/CalendarEventCreator.h"
#include "App/Relay/RelaySync.h"
#include "Core/DateText.h"
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/ScopedSleep.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ActionDrafts.h"
#include "Intelligence/ChatTools.h"
#include "Intelligence/ClaudeAgent.h"
#include "Intelligence/ClaudeChat.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/MemoryExtractor.h"
#include "Store/ChatLogEntry.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/Predicate.h"
#include "Store/ActionProposal.h"
#include "Store/ReplyProposal.h"
#include "Store/TaskTypes.h"
#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsError.h"
#include "Vitals/VitalsPrompt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QStringList>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// Null while the app has no container. Callers test for it and go on without the store, so
// chatting works although nothing is logged.
ModelContext* storeContext()
{
    ModelContainer* container = AppServices::shared().container();
    return container ? container->mainContext() : nullptr;
}

// Empty until setPushSchedulerForTesting() fills it. schedulePush() goes to RelaySync as long as
// it is empty.
ChatSession::PushScheduler& pushScheduler()
{
    static ChatSession::PushScheduler scheduler;
    return scheduler;
}

void schedulePush()
{
    if (pushScheduler())
        pushScheduler()(3);
    else
        RelaySync::shared().scheduleSync(3);
}

// Folds an empty string into nullopt, so later code can ask whether a key exists by testing the
// optional alone.
std::optional<QString> nonEmpty(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// Empty optional when there is no usable credential. The value goes out together with
// OvikCloud::anthropicMessagesURL(), both in replyTask and in extractionTask.
std::optional<QString> anthropicCredential()
{
    return nonEmpty(OvikCloud::anthropicKey());
}

// Looked up for the account that is current at the moment of the call, so switching accounts
// changes the key of the next reply.
std::optional<QString> openAIKey()
{
    return nonEmpty(KeychainStore::read(ApiKeyKind::openAI, AccountStore::currentAccountId()));
}

// Read from the settings at each call, so a changed model takes effect with the next reply and
// leaves a running one alone.
QString chatModel()
{
    return UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
}

// A missing store and a failed fetch both give an empty list. Memories are an extra to the prompt,
// and their loss must not stop the reply.
QList<MemoryFact*> allMemoryFacts()
{
    ModelContext* context = storeContext();
    if (!context)
        return {};
    try {
        return context->fetch(FetchDescriptor<MemoryFact>());
    } catch (const std::exception&) {
        return {};
    }
}

// An absent status becomes an empty string, which is how the view's row tells a part that is not a
// tool step.
QString toolStatusRaw(const std::optional<ChatMessage::Part::ToolStatus>& status)
{
    if (!status)
        return QString();
    switch (*status) {
    case ChatMessage::Part::ToolStatus::running:
        return QStringLiteral("running");
    case ChatMessage::Part::ToolStatus::done:
        return QStringLiteral("done");
    case ChatMessage::Part::ToolStatus::failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QString kindRaw(ChatMessage::Part::Kind kind)
{
    switch (kind) {
    case ChatMessage::Part::Kind::text:
        return QStringLiteral("text");
    case ChatMessage::Part::Kind::image:
        return QStringLiteral("image");
    case ChatMessage::Part::Kind::thought:
        return QStringLiteral("thought");
    case ChatMessage::Part::Kind::tool:
        return QStringLiteral("tool");
    }
    return QString();
}

// Everything one reply needs, gathered before it starts. The task gets its own copy, so turns
// added to the session or settings changed while it runs do not alter the request.
struct ReplyInputs {
    // Id of the empty assistant message that this reply fills. Events and the final text find
    // their message by it, not by position.
    QUuid pendingId;
    std::optional<QString> anthropicKey;
    std::optional<QString> openAIKey;
    QString model;
    QString context;
    // The messages up to and including the user's newest turn, without the pending placeholder.
    QList<ChatMessage> history;
};

} // namespace

// Private access for the coroutines of this file.
struct ChatSessionAccess {
    static void setThinking(ChatSession& s, bool v) { s.setThinking(v); }
    static void setProposed(ChatSession& s, const std::optional<QString>& t) { s.setProposedBrowserTask(t); }
    static void setCodexRunning(ChatSession& s, bool v) { s.setCodexRunning(v); }
    static qsizetype indexOf(const ChatSession& s, const QUuid& id) { return s.indexOf(id); }
    static QList<ChatMessage>& messages(ChatSession& s) { return s.m_messages; }
    static void changed(ChatSession& s) { s.messagesDidChange(); }
};

namespace {

// The agent (Anthropic) failed and the OpenAI chat asked instead failed
// too: what each did, in the interface language, as a recording's pass
// tells it; a refused or unsendable Anthropic key is named with the way to
// it. The services' own words stay out.
QString bothFailedText(const std::exception& agentError, const std::exception& openAIError)
{
    using Trouble = UserFacingError::Trouble;
    const QString anthropic = QStringLiteral("Anthropic");
    // Kept for the second half of the text as well: insteadSentence() gets both troubles, so it
    // can word the second failure in view of the first.
    const Trouble first = UserFacingError::trouble(agentError);
    QString text;
    const bool firstUnreadable = UserFacingError::isUnreadableReply(agentError);
    // Tested before the general troubles because a key rule error brings its own full message,
    // which already says where the key goes. Adding the key sentence as in the refused case would
    // say it twice.
    if (dynamic_cast<const KeyRuleError*>(&agentError))
        text = UserFacingError::message(agentError);  // what the kept key is, and where the key goes
    else if (firstUnreadable)
        text = UserFacingError::unreadableSentence(anthropic);
    else if (first == Trouble::keyRefused)
        text = UserFacingError::troubleSentence(first, anthropic) + QLatin1Char(' ')
               + UserFacingError::checkKeySentence(anthropic);
    else
        text = UserFacingError::troubleSentence(first, anthropic);
    // Null unless the OpenAI key broke a key rule. In that case the error's own line is used, with
    // no service trouble worked out.
    const auto* unsent = dynamic_cast<const KeyRuleError*>(&openAIError);
    const QString openAI = QStringLiteral("OpenAI");
    return text + QLatin1Char(' ')
           + (unsent                                          ? unsent->line()
              : UserFacingError::isUnreadableReply(openAIError) ? UserFacingError::unreadableInsteadSentence(openAI, firstUnreadable)
                                                                : UserFacingError::insteadSentence(
                                                                      UserFacingError::trouble(openAIError), openAI, first));
}

// The reply that tells why no answer came.
void endReplyWithText(const std::shared_ptr<ChatSession>& self, const QUuid& pendingId, const QString& text)
{
    // The text must be in the message before thinking ends and replyEnded goes out, so that
    // listeners find the finished reply.
    self->finishReply(pendingId, text, true);
    ChatSessionAccess::setThinking(*self, false);
    emit self->replyEnded();
}

// Runs one tool call for the agent. The step's label is first renewed from the complete input,
// then the toolbox runs the tool and may call back for consent. The arguments are taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<ClaudeAgent::ToolResult> runTool(std::shared_ptr<ChatSession> self, QUuid pendingId, QString name,
                                             QString inputJSON)
{
    self->relabelToolStep(pendingId, name, inputJSON);
    std::weak_ptr<ChatSession> weak = self;
    // The asker holds the session weakly, so a toolbox that keeps it does not keep the session. If
    // the session is gone there is nobody to ask, and the answer is no.
    ChatToolbox::ConsentAsker ask = [weak, pendingId](ConsentRequest request) -> QCoro::Task<bool> {
        const std::shared_ptr<ChatSession> session = weak.lock();
        if (!session)
            co_return false;
        QCoro::Task<bool> answer =
            session->askConsent(pendingId, request.toolName, request.question, request.subject);
        co_return co_await std::move(answer);
    };
    QCoro::Task<ToolOutcome> call = ChatToolbox::run(name, inputJSON, std::move(ask));
    const ToolOutcome outcome = co_await std::move(call);
    co_return ClaudeAgent::ToolResult{outcome.summary, outcome.output, outcome.ok};
}

// Produces one reply from start to end. The Anthropic agent is tried first, and OpenAI is asked
// when there is no Anthropic key or the agent threw. The finished text is then searched for action
// tags, which are carried out one after another. It ends with thinking switched off and replyEnded
// sent, also on the failure paths. The parameters are values because startReply() returns while
// this is still suspended.
QCoro::Task<> replyTask(std::shared_ptr<ChatSession> self, ReplyInputs in)
{
    std::optional<QString> raw;
    std::exception_ptr agentFailure;
    if (in.anthropicKey) {
        const ClaudeAgent agent(*in.anthropicKey, in.model, OvikCloud::anthropicMessagesURL());
        const QString system = ClaudeChat::systemText(in.context, QDateTime::currentDateTime());
        const QUuid pendingId = in.pendingId;
        std::weak_ptr<ChatSession> weak = self;
        // The tool handler holds the session strongly and the event handler below weakly: a tool
        // call must be able to finish its work, while an event for a vanished session can be
        // dropped.
        ClaudeAgent::ToolHandler tools = [self, pendingId](QString name, QString input) {
            return runTool(self, pendingId, std::move(name), std::move(input));
        };
        ClaudeAgent::EventHandler events = [weak, pendingId](const ClaudeAgentEvent& event) {
            if (const std::shared_ptr<ChatSession> session = weak.lock())
                session->applyAgentEvent(event, pendingId);
        };
        std::optional<QString> failure;
        try {
            QCoro::Task<QString> run = agent.run(system, in.history, chatToolList(), true, 1600, 6, tools, events);
            raw = co_await std::move(run);
        } catch (const std::exception& error) {
            failure = UserFacingError::message(error);
            // Kept as an exception_ptr because its type is needed later: bothFailedText() tells a
            // key rule error from other troubles by dynamic_cast.
            agentFailure = std::current_exception();
        }
        // With no OpenAI key there is no second service, so the agent's own failure is the final
        // word.
        if (!raw && !in.openAIKey) {
            endReplyWithText(self, in.pendingId, failure.value_or(QString()));
            co_return;
        }
    }
    // Reached with no text either because there is no Anthropic key or because the agent failed.
    // An agent that returned text, even an empty one, has set raw and skips this.
    if (!raw && in.openAIKey) {
        // The OpenAI chat carries the companion prompt alone: no context,
        // time or memories.
        const OpenAIChat chat(*in.openAIKey, QStringLiteral("gpt-4o-mini"));
        try {
            QCoro::Task<QString> send = chat.send(in.history, 1500);
            raw = co_await std::move(send);
        } catch (const std::exception& error) {
            QString told = UserFacingError::message(error);
            // Two failures need a text that names both. When OpenAI was the first choice, its own
            // message is enough.
            if (agentFailure) {
                try {
                    // Throwing it again is the way to get a typed reference out of an
                    // exception_ptr.
                    std::rethrow_exception(agentFailure);
                } catch (const std::exception& agentError) {
                    told = bothFailedText(agentError, error);
                }
            }
            endReplyWithText(self, in.pendingId, told);
            co_return;
        }
    }
    // True just when both keys were absent: a service that was asked has either set raw or already
    // returned with its failure. startReply() checks for keys before, but reads them a second time
    // for the task, and they may be gone by then.
    const bool noKey = !raw;
    if (!raw)
        raw = pick("OpenAI 또는 Anthropic 키가 필요해요.", "An OpenAI or Anthropic key is required.");

    // The user sees the text without tags, while raw keeps them for the drafts read below. A reply
    // made of tags alone becomes empty here and gets the placeholder text.
    QString visible = ClaudeChat::strippingTags(*raw);
    if (visible.isEmpty())
        visible = pick("(응답 없음)", "(No response)");
    // Comes before the actions so that their confirmations, which are appended as new messages,
    // stand below the reply they belong to.
    self->finishReply(in.pendingId, visible, noKey);
    ChatSessionAccess::setProposed(*self, ClaudeChat::browserTask(*raw));
    // A calendar tag whose start cannot be read goes to the action too, which
    // says so instead of leaving the reply's "(No response)" alone.
    std::optional<CalendarEventDraft> calendar = ClaudeChat::calendarDraft(*raw);
    if (!calendar)
        calendar = ClaudeChat::unreadableCalendarDraft(*raw);
    if (calendar) {
        // Each action is awaited before the next starts. Their messages therefore appear in the
        // order calendar, email, meal, and thinking stays on until the last is done, which makes
        // send() refuse a new turn meanwhile.
        QCoro::Task<> step = self->addCalendarEvent(*calendar);
        co_await std::move(step);
    }
    if (const std::optional<EmailActionDraft> email = ClaudeChat::emailDraft(*raw)) {
        QCoro::Task<> step = self->handleEmailDraft(*email);
        co_await std::move(step);
    }
    if (const std::optional<MealActionDraft> meal = ClaudeChat::mealDraft(*raw)) {
        QCoro::Task<> step = self->logMeal(*meal);
        co_await std::move(step);
    }
    ChatSessionAccess::setThinking(*self, false);
    emit self->replyEnded();
}

// Asks the extractor for facts in the transcript and stores them as memories from the chat. The
// facts already known go along with the request. A failed call counts as no facts found.
QCoro::Task<> extractionTask(std::shared_ptr<ChatSession> self, QString key, QString model, QString transcript,
                             QList<QString> known)
{
    const MemoryExtractor extractor(key, model, OvikCloud::anthropicMessagesURL());
    QList<MemoryExtractor::Extracted> facts;
    try {
        QCoro::Task<QList<MemoryExtractor::Extracted>> call = extractor.extract(transcript, known);
        facts = co_await std::move(call);
    } catch (const std::exception&) {
        facts.clear();
    }
    if (!facts.isEmpty()) {
        if (ModelContext* context = storeContext()) {
            // One timestamp for the whole batch, so facts from the same conversation share their
            // creation time.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const MemoryExtractor::Extracted& fact : facts)
                context->insert(new MemoryFact(fact.text, fact.kind, QStringLiteral("chat"), now));
            try {
                context->save();
            } catch (const std::exception&) {
                // Dropped, like the failed call.
            }
        }
    }
    // Sent whether facts were found, none were found or the call failed, so a listener can wait
    // for it without a case for errors.
    emit self->extractionEnded();
}

// One question waiting for the user's answer.
struct PendingConsent {
    // Weak, so that a question left in the table does not keep its session alive.
    std::weak_ptr<ChatSession> session;
    // Shared by the table and the waiting coroutine: answerConsent() completes it, and
    // askConsent() resumes from it.
    std::shared_ptr<StreamEnd> end = std::make_shared<StreamEnd>();
    // Stays false unless the user agrees, so every other way of ending the wait counts as a
    // refusal. Written before end is completed and read after.
    bool allowed = false;
};

// consent id → question; main thread only. The table is never destroyed: a
// question still waiting when the program ends keeps its reply task to the
// end, instead of dropping the only hold on that task as static objects are
// destroyed at exit.
QHash<QString, std::shared_ptr<PendingConsent>>& pendingConsents()
{
    static auto* table = new QHash<QString, std::shared_ptr<PendingConsent>>();
    return *table;
}

} // namespace

// ---- ChatMessageModel --------------------------------------------------------

int ChatMessageModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const QVariantMap& row = m_rows.at(index.row());
    switch (role) {
    case MessageIdRole:
        return row.value(QStringLiteral("id"));
    case RoleRole:
        return row.value(QStringLiteral("role"));
    case IsPendingRole:
        return row.value(QStringLiteral("isPending"));
    case PartsRole:
        return row.value(QStringLiteral("parts"));
    // Hands out the whole row, which is also how a delegate gets isFailure, as that has no role of
    // its own.
    case MessageRole:
        return row;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return {{MessageIdRole, "messageId"}, {RoleRole, "role"}, {IsPendingRole, "isPending"},
            {PartsRole, "parts"}, {MessageRole, "message"}};
}

// Turns a message into plain values for the view. Absent text, mediaType, toolName and
// confirmation become invalid variants, while absent imageUrl, toolStatus and consentId become
// empty strings, so the view has to test the two groups differently.
QVariantMap ChatMessageModel::toVariant(const ChatMessage& message)
{
    QVariantList parts;
    for (const ChatMessage::Part& part : message.parts) {
        QVariantMap p;
        p.insert(QStringLiteral("kind"), kindRaw(part.kind));
        p.insert(QStringLiteral("text"), part.text ? QVariant(*part.text) : QVariant());
        if (part.imageData) {
            // Images travel inside the row as data URLs, with PNG assumed when no type is set. The
            // three bytes of "Hi!" would give "data:image/png;base64,SGkh".
            const QString type = part.mediaType.value_or(QStringLiteral("image/png"));
            p.insert(QStringLiteral("imageUrl"), QStringLiteral("data:") + type + QStringLiteral(";base64,")
                                                     + QString::fromLatin1(part.imageData->toBase64()));
        } else {
            p.insert(QStringLiteral("imageUrl"), QString());
        }
        p.insert(QStringLiteral("mediaType"), part.mediaType ? QVariant(*part.mediaType) : QVariant());
        p.insert(QStringLiteral("toolName"), part.toolName ? QVariant(*part.toolName) : QVariant());
        p.insert(QStringLiteral("toolStatus"), toolStatusRaw(part.toolStatus));
        p.insert(QStringLiteral("confirmation"), part.confirmation ? QVariant(*part.confirmation) : QVariant());
        p.insert(QStringLiteral("consentId"), part.consentId.value_or(QString()));
        parts.append(p);
    }
    return {{QStringLiteral("id"), message.id().toString(QUuid::WithoutBraces)},
            {QStringLiteral("role"), toRaw(message.role)},
            {QStringLiteral("isPending"), message.isPending},
            {QStringLiteral("isFailure"), message.isFailure},
            {QStringLiteral("parts"), parts}};
}

// Brings the rows in line with the messages using the smallest signals that fit, so the view keeps
// its delegates and scroll position while a reply streams. From rows a, b to a, b, c with b
// changed, it sends dataChanged for row 1 and an insert of row 2.
void ChatMessageModel::sync(const QList<ChatMessage>& messages)
{
    QList<QVariantMap> rows;
    rows.reserve(messages.size());
    for (const ChatMessage& message : messages)
        rows.append(toVariant(message));
    const auto idOf = [](const QVariantMap& row) { return row.value(QStringLiteral("id")).toString(); };
    // Updating in place is allowed only if the old rows are still the start of the new list, by id
    // and in order. A shorter list or a different id, as after restore() or a cleared
    // conversation, leads to a full reset.
    bool prefix = rows.size() >= m_rows.size();
    for (qsizetype i = 0; prefix && i < m_rows.size(); ++i)
        prefix = idOf(m_rows.at(i)) == idOf(rows.at(i));
    if (!prefix) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Compares the whole maps, so one streamed chunk signals the one row it changed and not
        // the conversation.
        if (m_rows.at(i) != rows.at(i)) {
            m_rows[i] = rows.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (rows.size() > m_rows.size()) {
        // The range is inclusive and counted before the rows grow: going from 2 to 4 rows
        // announces 2 to 3. Qt requires this call before m_rows is touched.
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(rows.size() - 1));
        m_rows.append(rows.mid(m_rows.size()));
        endInsertRows();
    }
}

// ---- ChatSession ---------------------------------------------------------------

std::shared_ptr<ChatSession> ChatSession::make(const QString& conversationId)
{
    // Deleted from the event loop: the last holder may be a connection of
    // the session's own signals.
    return std::shared_ptr<ChatSession>(new ChatSession(conversationId), [](ChatSession* s) { s->deleteLater(); });
}

// The list model is a child of the session and goes with it. Sessions are made through make(),
// because startReply() and the actions call shared_from_this(), which needs a shared_ptr as owner.
ChatSession::ChatSession(const QString& conversationId)
    : m_conversationId(conversationId), m_model(new ChatMessageModel(this))
{
}

ChatSession::~ChatSession() = default;

// Replaces the push for the whole process, not for one session. An empty scheduler brings
// RelaySync back.
void ChatSession::setPushSchedulerForTesting(PushScheduler scheduler)
{
    pushScheduler() = std::move(scheduler);
}

QString ChatSession::lastMessageId() const
{
    return m_messages.isEmpty() ? QString() : m_messages.last().id().toString(QUuid::WithoutBraces);
}

// -1 means there are no messages. 0 is a real value: a pending reply has no parts until its first
// event.
int ChatSession::lastPartCount() const
{
    return m_messages.isEmpty() ? -1 : int(m_messages.last().parts.size());
}

// An invalid variant when there is no message, no part, or a last part without text such as an
// image, as distinct from an empty text.
QVariant ChatSession::lastPartText() const
{
    if (m_messages.isEmpty() || m_messages.last().parts.isEmpty() || !m_messages.last().parts.last().text)
        return {};
    return *m_messages.last().parts.last().text;
}

QVariantMap ChatSession::messageAt(int index) const
{
    if (index < 0 || index >= m_messages.size())
        return {};
    return ChatMessageModel::toVariant(m_messages.at(index));
}

// Gives -1 for an unknown id. The result holds just until m_messages changes, so code that waits
// or runs later looks the id up again instead of keeping the index.
qsizetype ChatSession::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_messages.size(); ++i)
        if (m_messages.at(i).id() == id)
            return i;
    return -1;
}

// The model is brought up to date before the signal, so a handler of messagesChanged already reads
// the new rows.
void ChatSession::messagesDidChange()
{
    m_model->sync(m_messages);
    emit messagesChanged();
}

// Signals real changes alone, so the places that switch thinking off may do so without checking
// first. The other setters below work the same way.
void ChatSession::setThinking(bool thinking)
{
    if (m_isThinking == thinking)
        return;
    m_isThinking = thinking;
    emit isThinkingChanged();
}

void ChatSession::setProposedBrowserTask(const std::optional<QString>& task)
{
    if (m_proposedBrowserTask == task)
        return;
    m_proposedBrowserTask = task;
    emit proposedBrowserTaskChanged();
}

void ChatSession::setCodexRunning(bool running)
{
    if (m_codexRunning == running)
        return;
    m_codexRunning = running;
    emit codexRunningChanged();
}

void ChatSession::setDraftText(const QString& text)
{
    if (m_draftText == text)
        return;
    m_draftText = text;
    emit draftTextChanged();
}

// Sends the draft as a user turn. A draft of spaces, or one written while a reply is running, is
// refused and stays in the field.
void ChatSession::send()
{
    const QString text = m_draftText.trimmed();
    if (text.isEmpty() || m_isThinking)
        return;
    setDraftText(QString());
    // The turn must be in m_messages before startReply(), which copies the list as the history for
    // the model.
    m_messages.append(ChatMessage(QUuid::createUuid(), ChatMessage::Role::user, {ChatMessage::Part::makeText(text)}, false));
    // Lets extractMemoriesIfNeeded() run later. Without it the session counts as merely reopened.
    m_hasNewTurns = true;
    messagesDidChange();
    logTurn(QStringLiteral("user"), text, std::nullopt);
    startReply();
}

// Starts over in memory with a screenshot as the first turn, so earlier messages do not go to the
// model. Rows already logged under this conversation id are not removed.
void ChatSession::askAboutScreen(const QByteArray& imageData, const QString& mediaType,
                                 const std::optional<QString>& question)
{
    m_messages.clear();
    const QString asked = question.value_or(
        QStringLiteral("I'm looking at this screen. Tell me what you see and what I should do. I'll ask follow-up "
                       "questions after this."));
    m_messages.append(ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                                  {ChatMessage::Part::image(imageData, mediaType), ChatMessage::Part::makeText(asked)},
                                  false));
    m_hasNewTurns = true;
    messagesDidChange();
    // The log gets a short label in place of the long default question, so a reopened conversation
    // shows the label as the user's text.
    logTurn(QStringLiteral("user"), question.value_or(QStringLiteral("Asked about this screen")), imageData);
    startReply();
}

// Replaces the messages with those from the log and resets the state tied to the old ones. Each
// message gets a new id, so an open list is reset instead of updated row by row.
void ChatSession::restore(const QList<ChatLogEntry*>& rows)
{
    QList<ChatMessage> restored;
    for (ChatLogEntry* row : rows) {
        QList<ChatMessage::Part> parts;
        if (const std::optional<QByteArray> image = row->imageData())
            parts.append(ChatMessage::Part::image(*image, QStringLiteral("image/jpeg")));
        if (!row->text().isEmpty())
            parts.append(ChatMessage::Part::makeText(row->text()));
        // A row with neither image nor text still needs a part, so that a restored message has at
        // least one. A single space stands in.
        if (parts.isEmpty())
            parts.append(ChatMessage::Part::makeText(QStringLiteral(" ")));
        ChatMessage message(QUuid::createUuid(),
                            row->roleRaw() == QLatin1String("user") ? ChatMessage::Role::user
                                                                    : ChatMessage::Role::assistant,
                            parts, false);
        // A reply that told why no answer came stays one when reopened.
        message.isFailure = !row->isUser() && row->isFailure();
        restored.append(message);
    }
    m_messages = restored;
    messagesDidChange();
    setDraftText(QString());
    setThinking(false);
    setProposedBrowserTask(std::nullopt);
    setCodexRunning(false);
    // Restored turns are not new: extraction stays off until the user sends something, and may
    // then run once more.
    m_memoriesExtracted = false;
    m_hasNewTurns = false;
}

// False when there is no store, the fetch failed or the conversation has no rows. The session is
// left as it was in those cases, and the caller can treat them alike as a new conversation.
bool ChatSession::restoreFromLog()
{
    trace(QStringLiteral("chat: opened ") + m_conversationId);
    ModelContext* context = storeContext();
    if (!context)
        return false;
    QList<ChatLogEntry*> rows;
    try {
        // Oldest first, because restore() keeps the order it is given and the history goes to the
        // model in that order.
        rows = context->fetch(FetchDescriptor<ChatLogEntry>(Field(QStringLiteral("conversationId")) == m_conversationId,
                                                            {{QStringLiteral("createdAt"), SortOrder::Forward}}));
    } catch (const std::exception&) {
        rows.clear();
    }
    if (rows.isEmpty())
        return false;
    restore(rows);
    return true;
}

// Writes one turn to the store. Without a store the turn stays in memory alone. The failure flag
// is kept so that a reply that explains an error still shows as one after reopening.
void ChatSession::logTurn(const QString& role, const QString& text, const std::optional<QByteArray>& imageData,
                          bool failure)
{
    ModelContext* context = storeContext();
    if (!context)
        return;
    auto* entry = new ChatLogEntry(role, text, m_conversationId, std::nullopt, imageData, QDateTime::currentDateTimeUtc());
    entry->setIsFailure(failure);
    context->insert(entry);
    try {
        context->save();
    } catch (const std::exception&) {
        // A push is asked for only after a successful save, as there would be nothing new on disk
        // to send.
        return;
    }
    schedulePush();
}

// Adds a complete assistant message, shows it and logs it. Used for confirmations of actions and
// for a reply whose placeholder has gone.
void ChatSession::appendAssistantMessage(const QString& text)
{
    m_messages.append(
        ChatMessage(QUuid::createUuid(), ChatMessage::Role::assistant, {ChatMessage::Part::makeText(text)}, false));
    messagesDidChange();
    logTurn(QStringLiteral("assistant"), text, std::nullopt);
}

// Starts the answer to the last turn in m_messages. With no key at all it says so and returns
// before thinking is set, so the user can send again at once.
void ChatSession::startReply()
{
    const std::optional<QString> anthropic = anthropicCredential();
    const std::optional<QString> openAI = openAIKey();
    if (!anthropic && !openAI) {
        appendAssistantMessage(pick("OpenAI 또는 Anthropic 키가 필요해요 — 설정에서 추가해 주세요.",
                                    "An OpenAI or Anthropic key is required — add one in Settings."));
        return;
    }
    setThinking(true);
    setProposedBrowserTask(std::nullopt);

    ReplyInputs in;
    in.model = chatModel();
    // Copied before the placeholder is appended. Otherwise the model would get an empty assistant
    // turn as the newest message.
    in.history = m_messages;
    const VitalsEngine& vitals = VitalsEngine::shared();
    // The memories come before the vitals. A context block of the session, if set, is then put in
    // front of both, behind a blank line.
    QString context = MemoryPrompt::block(allMemoryFacts())
                      + VitalsPrompt::chatContext(vitals.today(), vitals.focusWindows(),
                                                  QDateTime::currentDateTime(), vitals.calendar());
    if (m_contextBlock)
        context = QStringLiteral("\n\n") + *m_contextBlock + context;
    in.context = context;
    in.pendingId = QUuid::createUuid();
    m_messages.append(ChatMessage(in.pendingId, ChatMessage::Role::assistant, {}, true));
    // Both lists describe parts of the message now pending. Entries from the last reply would
    // point at places in a different message.
    m_toolParts.clear();
    m_unlabelledTools.clear();
    messagesDidChange();
    // Read again by the task, as the keys may go while the hub is busy.
    in.anthropicKey = anthropicCredential();
    in.openAIKey = openAIKey();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. It runs inside this call up to its first suspension, and the shared_ptr it gets
    // keeps the session alive until the end.
    replyTask(shared_from_this(), std::move(in));
}

// Closes the pending message with its final text, logs it and gives out progress awards.
void ChatSession::finishReply(const QUuid& id, const QString& text, bool failure)
{
    const qsizetype index = indexOf(id);
    // The placeholder is gone when the list was cleared or restored while the reply ran. The text
    // is then added as a new message, so the answer is not lost.
    if (index < 0) {
        appendAssistantMessage(text);
        return;
    }
    ChatMessage& message = m_messages[index];
    message.isFailure = failure;
    QList<ChatMessage::Part> parts;
    // Streamed text is replaced by the final text, which has no tags, while thoughts, tool steps
    // and images stay. Thought, text, tool, text becomes thought, tool, final text.
    for (const ChatMessage::Part& part : message.parts)
        if (part.kind != ChatMessage::Part::Kind::text)
            parts.append(part);
    parts.append(ChatMessage::Part::makeText(text));
    message.parts = parts;
    message.isPending = false;
    // Copied because messagesDidChange() runs handlers that may change m_messages, after which the
    // reference message could no longer be used.
    const QList<ChatMessage::Part> finished = message.parts;
    messagesDidChange();
    logTurn(QStringLiteral("assistant"), text, std::nullopt, failure);
    CompanionProgress& progress = CompanionProgress::shared();
    progress.award(CompanionProgress::Event::chatTurn);
    for (const ChatMessage::Part& part : finished) {
        // A tool step earns its award by having ended well. Running and failed steps are passed
        // over.
        if (part.kind != ChatMessage::Part::Kind::tool || part.toolStatus != ChatMessage::Part::ToolStatus::done)
            continue;
        if (part.toolName == QStringLiteral("save_note"))
            progress.award(CompanionProgress::Event::noteSaved);
        else if (part.toolName == QStringLiteral("run_browser_task"))
            progress.award(CompanionProgress::Event::browserTask);
    }
}

// Adds one event of the agent to the message with this id while the reply streams. Events for a
// message that is no longer in the list are dropped.
void ChatSession::applyAgentEvent(const ClaudeAgentEvent& event, const QUuid& messageId)
{
    const qsizetype index = indexOf(messageId);
    if (index < 0)
        return;
    QList<ChatMessage::Part>& parts = m_messages[index].parts;
    using Kind = ChatMessage::Part::Kind;
    // Joins a chunk to the last part if that is of the same kind, else starts a new part. "Hel"
    // and "lo" become one text part, but a tool step between them would leave two.
    const auto appendChunk = [&parts](Kind kind, const QString& piece) {
        if (!parts.isEmpty() && parts.last().kind == kind) {
            parts.last().text = parts.last().text.value_or(QString()) + piece;
            return;
        }
        parts.append(kind == Kind::thought ? ChatMessage::Part::thought(piece) : ChatMessage::Part::makeText(piece));
    };
    switch (event.kind) {
    case ClaudeAgentEvent::Kind::thinking:
        appendChunk(Kind::thought, event.piece);
        break;
    case ClaudeAgentEvent::Kind::text:
        appendChunk(Kind::text, event.piece);
        break;
    case ClaudeAgentEvent::Kind::toolStarted:
        // Noted before the append, so the size is the index the new part will get: with two parts
        // present the step is number 2. Parts are only appended while the reply streams, so the
        // index keeps its meaning.
        m_toolParts.insert(event.id, parts.size());
        // Queued for relabelToolStep(), which is called with the tool's name but not with this id.
        m_unlabelledTools.append({event.id, event.name});
        parts.append(ChatMessage::Part::tool(event.name, toolStepLabel(event.name, event.inputJSON),
                                             ChatMessage::Part::ToolStatus::running));
        break;
    case ClaudeAgentEvent::Kind::toolFinished: {
        const auto found = m_toolParts.constFind(event.id);
        // Skips a finish for a step that was not seen to start in this reply, or whose place no
        // longer exists.
        if (found == m_toolParts.constEnd() || *found >= parts.size())
            return;
        ChatMessage::Part& part = parts[*found];
        // A step leaves the running state once. A second finish, or an index that now holds
        // another kind of part, changes nothing.
        if (part.kind != Kind::tool || part.toolStatus != ChatMessage::Part::ToolStatus::running)
            return;
        part.text = event.summary;
        part.toolStatus = event.ok ? ChatMessage::Part::ToolStatus::done : ChatMessage::Part::ToolStatus::failed;
        break;
    }
    case ClaudeAgentEvent::Kind::webSearch:
        // Arrives as a step already done. It is not entered in m_toolParts, because no finish
        // event is matched to it.
        parts.append(ChatMessage::Part::tool(QStringLiteral("web_search"), webSearchLabel(event.query),
                                             ChatMessage::Part::ToolStatus::done));
        break;
    case ClaudeAgentEvent::Kind::finished:
        // Nothing to show: the whole text comes as the result of the agent's run, and
        // finishReply() puts it in place.
        return;
    }
    messagesDidChange();
}

// Shows a question on a tool step and suspends until it is answered. The coroutine resumes through
// answerConsent(), called by the user's choice or by declinePendingConsents() when the surface
// goes.
QCoro::Task<bool> ChatSession::askConsent(QUuid messageId, QString toolName, QString question, QString subject)
{
    // The newest running step of the tool in the message carries the question.
    const qsizetype index = indexOf(messageId);
    qsizetype partIndex = -1;
    if (index >= 0) {
        const QList<ChatMessage::Part>& parts = m_messages.at(index).parts;
        // Steps that already carry a question are passed over, so two open calls of the same tool
        // get a question each.
        for (qsizetype i = parts.size() - 1; i >= 0 && partIndex < 0; --i) {
            const ChatMessage::Part& part = parts.at(i);
            if (part.kind == ChatMessage::Part::Kind::tool && part.toolName == toolName
                && part.toolStatus == ChatMessage::Part::ToolStatus::running && !part.consentId)
                partIndex = i;
        }
    }
    // Without a step there is no place to show the question and nobody could answer it, so the
    // tool is refused instead of waiting without end.
    if (partIndex < 0)
        co_return false;

    const QString consentId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto pending = std::make_shared<PendingConsent>();
    pending->session = weak_from_this();
    // Must be in the table before messagesDidChange() shows the question, since an answer is
    // looked up by this id and one for an unknown id is ignored.
    pendingConsents().insert(consentId, pending);
    ChatMessage::Part& step = m_messages[index].parts[partIndex];
    step.consentId = consentId;
    step.confirmation = question + QStringLiteral("\n") + subject;
    messagesDidChange();
    trace(QStringLiteral("chat: asks before ") + toolName);

    // The session may be gone once the wait is over. After it, the coroutine uses its own locals
    // and this pointer, not this.
    std::weak_ptr<ChatSession> weak = weak_from_this();
    co_await untilEnded(pending->end);
    const bool allowed = pending->allowed;
    trace(QStringLiteral("chat: ") + toolName + (allowed ? QStringLiteral(" allowed") : QStringLiteral(" cancelled")));
    // The question leaves the step; the step itself goes on to its outcome.
    if (const std::shared_ptr<ChatSession> self = weak.lock()) {
        // Looked up again by consent id, because messages may have been added or replaced during
        // the wait and the earlier indexes may no longer fit.
        for (ChatMessage& message : self->m_messages) {
            for (ChatMessage::Part& part : message.parts) {
                if (part.consentId == consentId) {
                    part.consentId.reset();
                    part.confirmation.reset();
                    self->messagesDidChange();
                }
            }
        }
    }
    co_return allowed;
}

// take() removes the question as it is answered, so a second click or a late decline finds nothing
// and cannot change the first answer.
void ChatSession::answerConsent(const QString& consentId, bool allow)
{
    const std::shared_ptr<PendingConsent> pending = pendingConsents().take(consentId);
    if (!pending)
        return;
    // Must be set before complete(), which may resume the waiting coroutine that reads it.
    pending->allowed = allow;
    pending->end->complete();
}

// Refuses the open questions of this session, so their tools can end. Questions whose session no
// longer exists are cleared along with them.
void ChatSession::declinePendingConsents()
{
    // The ids are gathered first because answerConsent() removes entries from the table, which
    // must not happen while it is being iterated.
    QStringList mine;
    for (auto it = pendingConsents().cbegin(); it != pendingConsents().cend(); ++it) {
        const std::shared_ptr<ChatSession> owner = it.value()->session.lock();
        if (!owner || owner.get() == this)
            mine.append(it.key());
    }
    for (const QString& id : mine)
        answerConsent(id, false);
}

// Renews a step's label from the input the tool is really called with, which may be fuller than
// what the start event had. Steps are matched by name, oldest first: if save_note started as a and
// then as b, the first call labels a and the second b.
void ChatSession::relabelToolStep(const QUuid& messageId, const QString& name, const QString& inputJSON)
{
    for (qsizetype i = 0; i < m_unlabelledTools.size(); ++i) {
        if (m_unlabelledTools.at(i).second != name)
            continue;
        // Taken off the queue even if the step cannot be relabelled below, so the next call of the
        // same tool goes to the next step.
        const QString id = m_unlabelledTools.takeAt(i).first;
        const qsizetype index = indexOf(messageId);
        const qsizetype part = m_toolParts.value(id, -1);
        if (index < 0 || part < 0 || part >= m_messages.at(index).parts.size())
            return;
        ChatMessage::Part& step = m_messages[index].parts[part];
        // A step that has ended shows its outcome, which the label must not overwrite.
        if (step.toolStatus != ChatMessage::Part::ToolStatus::running)
            return;
        step.text = toolStepLabel(name, inputJSON);
        messagesDidChange();
        return;
    }
}

// Adds the event, or proposes it when autonomy is off, and reports the result as a chat message.
// Errors end up in that message and do not reach replyTask, so the email and meal of the same
// reply still get their turn.
QCoro::Task<> ChatSession::addCalendarEvent(CalendarEventDraft draft)
{
    std::shared_ptr<ChatSession> self = shared_from_this();
    // Empty when the start text cannot be read. replyTask sends such drafts here on purpose, and
    // the message quotes the text as the model wrote it.
    const std::optional<QDateTime> start = draft.startDate();
    if (!start) {
        self->appendAssistantMessage(QString::fromUtf8("⚠️ 캘린더 등록 실패: 시작 시간을 해석하지 못했어요 (") + draft.start
                                     + QStringLiteral(")"));
        co_return;
    }
    const QString when = DateText::day(start->toLocalTime().date()) + QLatin1Char(' ')
        + DateText::time(start->toLocalTime().time());
    if (currentAutonomyLevel() == AutonomyLevel::off) {
        // At level off nothing is written on the user's behalf: the event
        // waits in the bell as a proposal the user accepts or declines.
        ModelContext* context = storeContext();
        if (!context)
            co_return;
        // The start is written as local time to the minute, with no offset. A missing duration
        // becomes 60 minutes, the same default as in the direct route below, so an accepted
        // proposal and an immediate event have equal length.
        QJsonObject payload{{QStringLiteral("title"), draft.title},
                            {QStringLiteral("start"), start->toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm"))},
                            {QStringLiteral("durationMinutes"), draft.durationMinutes.value_or(60)}};
        if (draft.location)
            payload.insert(QStringLiteral("location"), *draft.location);
        if (draft.description)
            payload.insert(QStringLiteral("description"), *draft.description);
        context->insert(new ActionProposal(
            QStringLiteral("calendar"), QStringLiteral("chat"), QStringLiteral("OVIK"), draft.title,
            QString::fromUtf8("챗에서 제안한 일정: ") + draft.title,
            pick("'", "Add '") + draft.title + pick("' 일정을 ", "' on ") + when
                + pick("에 캘린더에 추가할까요?", " to your calendar?"),
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))));
        try {
            context->save();
        } catch (const std::exception&) {
            // Kept in the context; the next save carries it.
        }
        self->appendAssistantMessage(QString::fromUtf8("📅 일정을 제안했어요 — ") + draft.title + QStringLiteral(", ") + when
                                     + QString::fromUtf8(". 오른쪽 위 알림에서 승인하면 캘린더에 추가돼요. (자율도가 '끔'이라 "
                                                         "바로 추가하지 않았어요.)"));
        co_return;
    }
    try {
        QCoro::Task<QString> create = CalendarEventCreator::createEvent(
            draft.title, *start, draft.durationMinutes.value_or(60), draft.location, draft.description.value_or(QString()));
        co_await std::move(create);
        self->appendAssistantMessage(QString::fromUtf8("✅ 캘린더에 추가했어요 — ") + draft.title + QStringLiteral(", ") + when);
    } catch (const std::exception& error) {
        self->appendAssistantMessage(QString::fromUtf8("⚠️ 캘린더 등록 실패: ") + UserFacingError::message(error));
    }
}

// Sends the email at once if the autonomy level is sendRoutine or higher. At a lower level it
// becomes a reply proposal that waits for approval. The comparison relies on the order of the
// AutonomyLevel values.
QCoro::Task<> ChatSession::handleEmailDraft(EmailActionDraft draft)
{
    std::shared_ptr<ChatSession> self = shared_from_this();
    const AutonomyLevel level = currentAutonomyLevel();
    if (level < AutonomyLevel::sendRoutine) {
        ModelContext* context = storeContext();
        if (!context)
            co_return;
        auto* proposal = new ReplyProposal(QStringLiteral("gmail"), draft.to, QString(), draft.to,
                                           QString::fromUtf8("챗에서 작성: ") + draft.subject, draft.body);
        proposal->setSubject(draft.subject);
        context->insert(proposal);
        try {
            context->save();
        } catch (const std::exception&) {
            // Kept in the context; the message still stands.
        }
        self->appendAssistantMessage(
            QString::fromUtf8("✉️ 초안을 준비했어요 — ") + draft.to + QStringLiteral(", \"") + draft.subject
            + QString::fromUtf8("\". 투두 레일의 답장 대기에서 한 번에 승인하면 발송돼요. (자율도를 '루틴 처리+발송'으로 올리면 바로 보냅니다.)"));
        co_return;
    }
    // One text for two cases: no saved connection at all, and a send that fails because the
    // service knows no linked account.
    const QString notConnected = QString::fromUtf8("⚠️ Gmail 연결이 없어 보낼 수 없었어요 — 커넥터에서 Gmail을 연결해 주세요.");
    const std::optional<ComposioEmailSender> sender = ComposioEmailSender::fromSavedConnections();
    if (!sender) {
        self->appendAssistantMessage(notConnected);
        co_return;
    }
    try {
        // The mail goes out in the HTML form of the body, while the proposal above keeps the body
        // as written.
        QCoro::Task<> send = sender->send(draft.to, draft.subject, draft.htmlBody());
        co_await std::move(send);
        self->appendAssistantMessage(QString::fromUtf8("📤 보냈어요 — ") + draft.to + QStringLiteral(", \"") + draft.subject
                                     + QStringLiteral("\""));
    } catch (const std::exception& error) {
        // Composio lists no Gmail account: as without a sender.
        self->appendAssistantMessage(ConnectorError::isNotLinked(error)
                                         ? notConnected
                                         : QString::fromUtf8("⚠️ 이메일 발송 실패: ") + UserFacingError::message(error));
    }
}

// Records a meal in the vitals. It awaits nothing, so it runs to its end within the call. A draft
// with nothing to log sets the vitals status message and adds no chat message.
QCoro::Task<> ChatSession::logMeal(MealActionDraft draft)
{
    std::shared_ptr<ChatSession> self = shared_from_this();
    VitalsEngine& vitals = VitalsEngine::shared();
    if (!draft.isLoggable()) {
        vitals.setStatusMessage(VitalsError::description(VitalsError::Case::nothingToWrite));
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    MealEntry meal;
    meal.id = QUuid::createUuid();
    // The same now goes to logMeal() below, so the meal's time and the write are based on one
    // moment, even around midnight.
    meal.at = draft.eatenAt(now);
    meal.label = draft.label;
    meal.calories = draft.calories;
    meal.proteinGrams = draft.proteinGrams;
    meal.carbsGrams = draft.carbsGrams;
    meal.fatGrams = draft.fatGrams;
    meal.note = draft.note;
    // Not yet in the health store. The chat message tells the user that the phone does that at its
    // next sync.
    meal.writtenToHealth = false;
    meal.loggedBy = QStringLiteral("mac");
    // The engine's read-change-write of the meal's day runs under the day
    // files' lock, like every other writer of that day; it then reloads its
    // history and, when sharing, asks the relay for a push in 3 s.
    vitals.logMeal(meal, now);
    self->appendAssistantMessage(QString::fromUtf8("🍽 기록했어요 — 애플 건강에는 아이폰이 다음 동기화에 반영합니다."));
}

// Runs the task the last reply proposed, one at a time. Its output is shown in a pending message
// that is rewritten as lines arrive.
void ChatSession::runProposedBrowserTask()
{
    if (!m_proposedBrowserTask || m_codexRunning)
        return;
    // Copied first, since the next line clears the proposal. Clearing it means a second click
    // finds nothing to start.
    const QString task = *m_proposedBrowserTask;
    setProposedBrowserTask(std::nullopt);
    setCodexRunning(true);
    // These two messages are shown but not logged, so they are absent when the conversation is
    // read back from the store.
    m_messages.append(ChatMessage(QUuid::createUuid(), ChatMessage::Role::assistant,
                                  {ChatMessage::Part::makeText(QString::fromUtf8("🌐 I'll run this in the browser: ") + task)},
                                  false));
    const QUuid pendingId = QUuid::createUuid();
    m_messages.append(ChatMessage(pendingId, ChatMessage::Role::assistant,
                                  {ChatMessage::Part::makeText(QString::fromUtf8("…"))}, true));
    messagesDidChange();

    std::shared_ptr<ChatSession> self = shared_from_this();
    auto output = std::make_shared<QString>();
    // Has no parent and deletes itself when finished. The lambdas hold the session strongly and
    // are bound to the agent, so the session is released when the agent is deleted.
    auto* agent = new CodexTask();
    QObject::connect(agent, &CodexTask::line, agent, [self, output, pendingId](const QString& line) {
        if (!output->isEmpty())
            output->append(QLatin1Char('\n'));
        output->append(line);
        // Looked up for each line, because the conversation may have been cleared while the task
        // runs. The output is still collected.
        const qsizetype index = ChatSessionAccess::indexOf(*self, pendingId);
        if (index < 0)
            return;
        // Shows the tail of the output: of 1500 characters the last 1200 are seen. The full text
        // stays in output, so the tail is cut anew from the whole each time.
        ChatSessionAccess::messages(*self)[index].parts = {
            ChatMessage::Part::makeText(TextCharacters::suffix(*output, 1200))};
        ChatSessionAccess::changed(*self);
    });
    QObject::connect(agent, &CodexTask::finished, agent, [self, pendingId, agent] {
        const qsizetype index = ChatSessionAccess::indexOf(*self, pendingId);
        if (index >= 0) {
            ChatMessage& message = ChatSessionAccess::messages(*self)[index];
            message.isPending = false;
            QString plain = message.plainText();
            // Trims spaces and tabs but not line breaks, and just for the comparison below. The
            // shown text is left as it is.
            while (!plain.isEmpty() && (plain.front() == QLatin1Char(' ') || plain.front() == QLatin1Char('\t')))
                plain.remove(0, 1);
            while (!plain.isEmpty() && (plain.back() == QLatin1Char(' ') || plain.back() == QLatin1Char('\t')))
                plain.chop(1);
            // The placeholder is still there, so no line of output came. It is replaced, or the
            // message would look unfinished.
            if (plain == QString::fromUtf8("…"))
                message.parts = {ChatMessage::Part::makeText(QStringLiteral("Done."))};
            ChatSessionAccess::changed(*self);
        }
        // Outside the check above: even if the message has gone, the flag must fall, or no further
        // browser task could start.
        ChatSessionAccess::setCodexRunning(*self, false);
        agent->deleteLater();
    });
    // Started after both connections are made, so that no line and no finish can be missed.
    agent->start(task);
}

// Looks for lasting facts in the conversation, at most once until restore() resets the flag. It
// needs a turn sent in this session and at least two messages: a chat that was reopened and just
// read is skipped.
void ChatSession::extractMemoriesIfNeeded()
{
    if (m_memoriesExtracted || !m_hasNewTurns || m_messages.size() < 2)
        return;
    // A surface that goes with the quitting program: no event loop is left
    // to carry the request, and the task would wait for good, holding this
    // session with every message.
    if (quitHasBegun())
        return;
    // Set before the request starts, so a second call while it is running does not extract the
    // same facts twice.
    m_memoriesExtracted = true;
    const std::optional<QString> key = anthropicCredential();
    if (!key)
        return;
    // One line per message with the speaker in front, such as "User: hello" followed by "OVIK:
    // hi".
    QStringList lines;
    for (const ChatMessage& message : m_messages)
        lines.append((message.role == ChatMessage::Role::assistant ? QStringLiteral("OVIK") : QStringLiteral("User"))
                     + QStringLiteral(": ") + message.plainText());
    QList<QString> known;
    for (MemoryFact* fact : allMemoryFacts())
        known.append(fact->text());
    // Detached like the reply task. It holds the session through the shared_ptr, so extraction can
    // finish after the surface has let go of it.
    extractionTask(shared_from_this(), *key, chatModel(), lines.join(QLatin1Char('\n')), known);
}

// ---- ChatSessionHandle -----------------------------------------------------------

ChatSessionHandle::ChatSessionHandle(QObject* parent)
    : QObject(parent), m_session(ChatSession::make(freshConversationId()))
{
}

ChatSessionHandle::~ChatSessionHandle()
{
    // The surface goes: questions it showed can no longer be answered.
    if (m_session)
        m_session->declinePendingConsents();
}

QString ChatSessionHandle::conversationId() const
{
    return m_session->conversationId();
}

// Moves the handle to another conversation, starting with an empty session. Setting the current id
// again changes nothing, so it does not drop the messages.
void ChatSessionHandle::setConversationId(const QString& id)
{
    if (id == m_session->conversationId())
        return;
    // Must come before the swap, while the handle still has the old session. A reply waiting for
    // consent would otherwise hold that session with a question nobody can see.
    m_session->declinePendingConsents();
    m_session = ChatSession::make(id);
    emit sessionChanged();
}

// Like setConversationId(), but with a fresh id. A reply still running in the old session goes on
// there and is logged under the old conversation.
void ChatSessionHandle::startNew()
{
    m_session->declinePendingConsents();
    m_session = ChatSession::make(freshConversationId());
    emit sessionChanged();
}

// The id depends on the day alone, so a window opened again on the same day gets the same
// conversation, and the next day begins a new one.
QString ChatSessionHandle::windowConversationId()
{
    return QStringLiteral("window-") + MeetingNoteMarkdown::dayKey(QDateTime::currentDateTime());
}

// Upper case, unlike the ids of messages and consents in this code. Conversation ids are compared
// as plain strings, so the case must be kept wherever one is stored or passed on.
QString ChatSessionHandle::freshConversationId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace ovik
