/*
 * Carries out to-dos that may run without the user, and classifies them with the model. run()
 * accepts a to-do and marks it running, then TaskEngineWork::start checks it again on the next
 * turn of the event loop and either asks the model for a text or hands the work to an agent
 * process. Both ways end in finish(). Classification runs separately and can change a to-do's kind
 * between these steps. To-dos and the engine may be deleted while an answer is awaited, so the
 * work holds them through QPointer and tests them again after each wait.
 */
#include "App/Todos/TaskEngine.h"

#include "App/Shared/CodexRunner.h"
#include "App/Companion/CompanionProgress.h"
#include "Core/ChatMessage.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TextCharacters.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/AutonomyClassifier.h"
#include "Intelligence/ClaudeChat.h"
#include "Intelligence/LlmHttp.h"
#include "Store/ModelContext.h"
#include "Store/TodoTask.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace ovik {

namespace {

// Null unless a test has installed an engine; shared() then falls back to its own instance.
TaskEngine* g_shared = nullptr;

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// How much of an agent's output stays on its to-do.
constexpr qsizetype kOutputTail = 1500;

QString uidText(const QUuid& uid)
{
    return uid.toString(QUuid::WithoutBraces);
}

// An empty key counts as none, so callers only have to test whether there is a value.
std::optional<QString> anthropicCredential()
{
    std::optional<QString> key = OvikCloud::anthropicKey();
    if (key && key->isEmpty())
        return std::nullopt;
    return key;
}

} // namespace

// ---- errors ------------------------------------------------------------------

TaskEngine::TaskError::TaskError(Case kind)
    : OvikError(QStringLiteral("TaskEngine.TaskError"), int(kind), QStringLiteral("noKey"))
{
}

TaskEngine::TaskError TaskEngine::TaskError::noKey()
{
    return TaskError(Case::noKey);
}

// ---- the instance ------------------------------------------------------------

TaskEngine& TaskEngine::shared()
{
    if (g_shared)
        return *g_shared;
    // Created at first use and never deleted, so it does not depend on the order of destruction at
    // exit.
    static TaskEngine* lazy = new TaskEngine(nullptr);
    return *lazy;
}

void TaskEngine::setSharedForTesting(TaskEngine* engine)
{
    g_shared = engine;
}

TaskEngine* TaskEngine::create(QQmlEngine*, QJSEngine*)
{
    TaskEngine* engine = &shared();
    // Keeps the QML engine from deleting the singleton that C++ code shares.
    QJSEngine::setObjectOwnership(engine, QJSEngine::CppOwnership);
    return engine;
}

TaskEngine::TaskEngine(QObject* parent)
    : QObject(parent)
{
}

TaskEngine::~TaskEngine()
{
    // Only the installed engine clears the pointer; the end of another one leaves the override in
    // place.
    if (g_shared == this)
        g_shared = nullptr;
}

void TaskEngine::setPushScheduler(PushScheduler scheduler)
{
    m_push = std::move(scheduler);
}

void TaskEngine::requestPush() const
{
    // Without a scheduler, as in an engine that never got one, changes are saved but no push is
    // asked for.
    if (m_push)
        m_push(3);
}

void TaskEngine::raiseRunning()
{
    // Raised once per started run and lowered once when that run ends, also when its to-do was
    // deleted meanwhile. A way out of a run that misses lowerRunning() would leave the count too
    // high for good.
    ++m_runningCount;
    emit runningCountChanged();
}

void TaskEngine::lowerRunning()
{
    --m_runningCount;
    emit runningCountChanged();
}

// ---- texts -------------------------------------------------------------------

const QStringList& TaskEngine::failedClassificationPrefixes()
{
    // These must stay the beginnings of the texts that classifyTask() and noKeyText() write,
    // because retryFailedClassifications() recognises a failure only by them. Both languages are
    // listed, since a rationale keeps the language in which it was written.
    static const QStringList prefixes = {
        QStringLiteral("Couldn't classify"),
        QString::fromUtf8("분류 실패"),
        QStringLiteral("No Anthropic key"),
        QString::fromUtf8("Anthropic 키가 없어요"),
    };
    return prefixes;
}

QString TaskEngine::noKeyText()
{
    return pick("Anthropic 키가 없어요 (설정에서 추가해 주세요)", "No Anthropic key (add one in Settings)");
}

QString TaskEngine::startingText()
{
    return pick("▸ 시작합니다…", "▸ Starting…");
}

QString TaskEngine::chatModel()
{
    // Read at every request, so a changed setting applies from the next one on.
    return UserDefaults::standard().stringOr(QStringLiteral("chatModel"), QStringLiteral("claude-sonnet-5"));
}

QString TaskEngine::modelPrompt(TaskActionKind kind, const QString& title, const QString& detail)
{
    // Any kind other than draft gets the research wording; start() sends only research and draft
    // this way.
    if (kind == TaskActionKind::draft)
        return QStringLiteral("Write the deliverable for the following task (email/message/document draft) so it's "
                              "ready to use as-is. In English. Title: ")
            + title + QStringLiteral(". Description: ") + detail;
    return QStringLiteral("Research and summarize the following task, distilling just the key points. In English. "
                          "Title: ")
        + title + QStringLiteral(". Description: ") + detail;
}

QString TaskEngine::errorText(const std::exception_ptr& error)
{
    // `error` must hold an exception, as rethrowing a null pointer is undefined. The callers come
    // here only without a result, when their catch block has filled it.
    try {
        std::rethrow_exception(error);
    } catch (const TaskError&) {
        // The error has no text of its own: the classification's words for it.
        return noKeyText();
    } catch (...) {
    }
    const QString description = llm::describe(error);
    // Compared in lower case, so "Your Credit Balance is too low" also gets the readable text.
    if (description.toLower().contains(QStringLiteral("credit balance")))
        return pick("Anthropic 크레딧이 비었어요 — 크레딧을 채우면 AI 기능이 다시 켜져요.",
                    "Anthropic credit balance is empty — add credits to enable AI features.");
    // Other errors are cut to 140 characters, because the text is shown on the to-do itself.
    return TextCharacters::prefix(description, 140);
}

void TaskEngine::save(TodoTask& task)
{
    ModelContext* context = task.modelContext();
    // A to-do that belongs to no context has nowhere to be saved.
    if (!context)
        return;
    try {
        context->save();
    } catch (...) {
        // The change stays in memory; the next save takes it along.
    }
}

// ---- the model's answer ------------------------------------------------------

QCoro::Task<QString> TaskEngine::modelResult(TaskActionKind kind, QString title, QString detail)
{
    // Title and detail are taken by value, so the coroutine has its own copies while it is
    // suspended. The exception for a missing key reaches answer() at its co_await and ends as the
    // text on the failed to-do.
    const std::optional<QString> key = anthropicCredential();
    if (!key)
        throw TaskError::noKey();
    const ClaudeChat chat(*key, chatModel(), QString(), OvikCloud::anthropicMessagesURL());
    QList<ChatMessage> messages;
    messages.append(ChatMessage(QUuid::createUuid(), ChatMessage::Role::user,
                                {ChatMessage::Part::makeText(modelPrompt(kind, title, detail))}, false));
    // Named, not a temporary inside co_await: GCC 12 mishandles those.
    QCoro::Task<QString> sending = chat.send(std::move(messages), 1200);
    co_return co_await sending;
}

// ---- a run ---------------------------------------------------------------------

// The work of one accepted run, from its start on the event loop to its end.
struct TaskEngineWork {
    // Ends a run on every path: touch, save, push, the celebration of a done
    // to-do, and the count.
    static void finish(const QPointer<TaskEngine>& engine, const QPointer<TodoTask>& task, const QUuid& uid)
    {
        // The to-do and the engine are tested separately, as either may be gone. Touching comes
        // before saving, so that the new time is stored with the result.
        if (task) {
            task->touch();
            TaskEngine::save(*task);
            trace(QStringLiteral("todos: run of ") + uidText(uid) + QStringLiteral(" ended ") + task->stateRaw());
        }
        if (!engine)
            return;
        // Reached for a deleted to-do as well: the run still has to be ended and the count
        // lowered.
        engine->requestPush();
        if (task && task->state() == TaskState::done)
            emit engine->runDone(task->title());
        engine->endRun(uid);
        engine->lowerRunning();
    }

    static QCoro::Task<> answer(QPointer<TaskEngine> engine, QPointer<TodoTask> task, QUuid uid,
                                TaskActionKind kind, QString title, QString detail)
    {
        std::optional<QString> result;
        std::exception_ptr failure;
        try {
            // The request is awaited inside the try block, so a missing key, a network error and a
            // refused request all end up in `failure` and none leaves the coroutine, whose Task
            // nobody awaits.
            QCoro::Task<QString> answering = TaskEngine::modelResult(kind, title, detail);
            result = co_await answering;
        } catch (...) {
            failure = std::current_exception();
        }
        // The to-do may have been deleted during the wait. The answer is then dropped, and only
        // finish() is left to do.
        if (task) {
            if (result) {
                task->setResultMarkdown(*result);
                task->setState(TaskState::done);
                CompanionProgress::shared().award(CompanionProgress::Event::todoDone);
            } else {
                task->setResultMarkdown(pick("실패: ", "Failed: ") + TaskEngine::errorText(failure));
                task->setState(TaskState::failed);
            }
        }
        finish(engine, task, uid);
    }

    static void handOff(const QPointer<TaskEngine>& engine, const QPointer<TodoTask>& task, const QUuid& uid,
                        const QString& instruction)
    {
        // The engine is the parent, so an agent still at work is deleted along with it.
        auto* agent = new CodexTask(engine.data());
        // Shared, because the handler changes the text at every line and it has to last as long as
        // the connection.
        auto log = std::make_shared<QString>();
        QObject::connect(agent, &CodexTask::line, agent, [task, log](const QString& line) {
            if (!log->isEmpty())
                log->append(QLatin1Char('\n'));
            // With 1490 characters kept and a line of 30 added, the text has 1521 with the line
            // break, and the first 21 are cut off.
            log->append(line);
            // Only the tail is ever shown; what is cut off is not needed again.
            *log = TextCharacters::suffix(*log, kOutputTail);
            if (task)
                task->setResultMarkdown(*log);
        });
        // Only the outcome `ran` counts as done; any other marks the to-do as failed. What the
        // agent wrote stays on it in both cases.
        QObject::connect(agent, &CodexTask::finished, agent, [engine, task, uid, agent](CodexTask::Outcome outcome) {
            if (task)
                task->setState(outcome == CodexTask::Outcome::ran ? TaskState::done : TaskState::failed);
            finish(engine, task, uid);
            // Not deleted at once, because this handler runs inside the agent's own signal.
            agent->deleteLater();
        });
        // Started after both connections are made, so that no line and no early end is missed.
        agent->start(instruction);
    }

    static void start(QPointer<TaskEngine> engine, QPointer<TodoTask> task, QUuid uid)
    {
        if (!engine)
            return;
        engine->raiseRunning();
        // The to-do was deleted between run() and this turn. There is nothing to save, but the run
        // is still ended and the count goes back down.
        if (!task) {
            engine->endRun(uid);
            engine->lowerRunning();
            return;
        }
        // The kind as it is now: a classification may have changed it since
        // the run was accepted, and the level must still allow the new one.
        const TaskActionKind kind = task->actionKind();
        // A to-do accepted as research and since classified as manual, for example, goes back to
        // the user here instead of staying marked as running.
        if (!task->canRunAutonomously(currentAutonomyLevel())) {
            task->setState(TaskState::needsUser);
            finish(engine, task, uid);
            return;
        }
        switch (kind) {
        case TaskActionKind::research:
        case TaskActionKind::draft:
            // The returned Task is dropped on purpose: a QCoro coroutine starts at once and goes
            // on by itself. answer() calls finish() when it is through.
            answer(engine, task, uid, kind, task->title(), task->detail());
            return;
        case TaskActionKind::send:
        case TaskActionKind::broad:
            // The detail is the instruction, and the title stands in when there is none: "Book a
            // room" without detail is handed over as just that.
            handOff(engine, task, uid, task->detail().isEmpty() ? task->title() : task->detail());
            return;
        case TaskActionKind::manual:
            break;
        }
        // Manual work has no automatic way, so the to-do is given back to the user.
        task->setState(TaskState::needsUser);
        finish(engine, task, uid);
    }
};

// Does only the quick part of a run: the to-do is marked, saved and pushed before the call
// returns, so views show it running at once. A to-do that the current level does not allow is left
// untouched.
void TaskEngine::run(TodoTask* task)
{
    if (!task || !task->canRunAutonomously(currentAutonomyLevel()))
        return;
    const QUuid uid = task->uid();
    // A second press during a run is ignored. The uid is the key and not the pointer, so another
    // object for the same to-do is held back as well.
    if (m_inFlight.contains(uid))
        return;
    m_inFlight.insert(uid);
    task->setState(TaskState::running);
    task->setResultMarkdown(startingText());
    task->touch();
    save(*task);
    requestPush();
    trace(QStringLiteral("todos: run of ") + uidText(uid) + QStringLiteral(" started as ") + task->actionKindRaw());
    // The timer belongs to the engine and does not fire once that is gone. The to-do has no such
    // tie, so it is held through a QPointer and tested in start().
    QTimer::singleShot(0, this, [engine = QPointer<TaskEngine>(this), task = QPointer<TodoTask>(task), uid] {
        TaskEngineWork::start(engine, task, uid);
    });
}

// ---- classification ----------------------------------------------------------

namespace {

QCoro::Task<> classifyTask(QPointer<TaskEngine> engine, QPointer<TodoTask> task)
{
    if (!task)
        co_return;
    const std::optional<QString> key = anthropicCredential();
    if (!key) {
        // This text begins with one of the failure prefixes, which lets a later retry find the
        // to-do.
        task->setAutonomyRationale(TaskEngine::noKeyText());
        co_return;
    }
    const AutonomyClassifier classifier(*key, TaskEngine::chatModel(), OvikCloud::anthropicMessagesURL());
    // Copied before the wait, because the to-do may no longer exist afterwards, while the trace
    // lines still need its uid.
    const QUuid uid = task->uid();
    const QString title = task->title();
    const QString detail = task->detail();
    std::optional<AutonomyClassifier::Judgment> judgment;
    std::exception_ptr failure;
    try {
        QCoro::Task<AutonomyClassifier::Judgment> classifying = classifier.classify(title, detail);
        judgment = co_await classifying;
    } catch (...) {
        failure = std::current_exception();
    }
    // Deleted during the wait, so neither the judgment nor the failure has a place to go.
    if (!task)
        co_return;
    if (!judgment) {
        // Only the rationale changes on failure; kind, urgency, due time and detail stay as they
        // were.
        task->setAutonomyRationale(pick("분류 실패: ", "Couldn't classify: ") + TaskEngine::errorText(failure));
        trace(QStringLiteral("todos: classification of ") + uidText(uid) + QStringLiteral(" failed"));
        co_return;
    }
    task->setActionKind(judgment->actionKind);
    task->setUrgency(judgment->urgency);
    // Replaces an earlier failure text, so the to-do is no longer picked for a retry.
    task->setAutonomyRationale(judgment->rationale);
    // What the to-do already has wins over the model: a due time or a detail that is set is kept,
    // and only an empty one is filled in. A plan filled in here becomes the instruction when the
    // to-do is handed to an agent.
    if (!task->dueAt())
        task->setDueAt(judgment->dueAt);
    if (task->detail().isEmpty())
        task->setDetail(judgment->executionPlan);
    task->touch();
    TaskEngine::save(*task);
    trace(QStringLiteral("todos: classified ") + uidText(uid) + QStringLiteral(" as ") + task->actionKindRaw());
    if (engine)
        engine->requestPush();
}

QCoro::Task<> retryAll(QPointer<TaskEngine> engine, QList<QPointer<TodoTask>> tasks)
{
    // One request after the other, not all at once. The guards are tested anew at each turn, since
    // the engine or a later to-do may be deleted while an earlier one is awaited; a deleted to-do
    // is skipped, a deleted engine ends the whole series.
    for (const QPointer<TodoTask>& task : tasks) {
        if (!engine)
            co_return;
        if (!task)
            continue;
        QCoro::Task<> classifying = classifyTask(engine, task);
        co_await classifying;
    }
}

} // namespace

QCoro::Task<> TaskEngine::classify(TodoTask* task)
{
    // The work is in a free coroutine that takes guarded pointers, so it does not touch `this`
    // after a wait.
    return classifyTask(QPointer<TaskEngine>(this), QPointer<TodoTask>(task));
}

void TaskEngine::classifyLater(TodoTask* task)
{
    QTimer::singleShot(0, this, [engine = QPointer<TaskEngine>(this), task = QPointer<TodoTask>(task)] {
        // Runs on without being awaited; classifyTask() catches errors of the request itself and
        // writes them to the to-do.
        if (engine && task)
            classifyTask(engine, task);
    });
}

void TaskEngine::retryFailedClassifications(ModelContext* context)
{
    if (!context)
        return;
    QList<TodoTask*> open;
    try {
        // Only to-dos still open are retried; those running, finished or waiting for the user keep
        // their rationale. When the fetch fails, nothing is retried this time.
        open = context->fetch(FetchDescriptor<TodoTask>(Field(QStringLiteral("stateRaw")) == QStringLiteral("open")));
    } catch (...) {
        return;
    }
    QList<QPointer<TodoTask>> selected;
    for (TodoTask* task : open) {
        const QString rationale = task->autonomyRationale();
        for (const QString& prefix : failedClassificationPrefixes()) {
            if (rationale.startsWith(prefix, Qt::CaseSensitive)) {
                selected.append(task);
                // One match is enough, and stopping here keeps a to-do from being selected twice.
                break;
            }
        }
    }
    if (selected.isEmpty())
        return;
    trace(QStringLiteral("todos: retrying ") + QString::number(selected.size()) + QStringLiteral(" classifications"));
    // The list moves into the coroutine, which outlives this call and works on guarded pointers,
    // not on the plain ones from the fetch.
    retryAll(QPointer<TaskEngine>(this), std::move(selected));
}

} // namespace ovik
