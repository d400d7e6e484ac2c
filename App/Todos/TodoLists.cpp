#include "App/Todos/TodoLists.h"

#include "App/AppServices.h"
#include "App/Todos/TaskEngine.h"
#include "App/Todos/TodoHousekeeping.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/RelativeTime.h"
#include "Core/UserDefaults.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/QueryModel.h"
#include "Store/ReplyProposal.h"
#include "Store/TodoTask.h"

#include <QQmlEngine>

#include <algorithm>

namespace ovik {

namespace {

// What the rail lists as handled for the user: a to-do the program ran to
// its end. Every run leaves a result (it starts with one), and a failed
// to-do only ever comes from a run; a to-do the user ticked off is done
// without one.
bool handledForTheUser(const TodoTask& task)
{
    return task.state() == TaskState::failed
        || (task.state() == TaskState::done && task.resultMarkdown().has_value());
}

QVariantList variants(const QList<QObject*>& objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (QObject* object : objects) {
        // The store owns its objects; the views only look at them.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        list.append(QVariant::fromValue(object));
    }
    return list;
}

template <typename T>
QList<T*> typed(const QVariantList& list)
{
    QList<T*> out;
    for (const QVariant& value : list)
        out.append(static_cast<T*>(value.value<QObject*>()));
    return out;
}

Predicate stateIsNot(std::initializer_list<const char*> states)
{
    Predicate predicate;
    bool first = true;
    for (const char* state : states) {
        Predicate term = Field(QStringLiteral("stateRaw")) != QString::fromLatin1(state);
        predicate = first ? term : (predicate && term);
        first = false;
    }
    return predicate;
}

// Whether an open to-do is the user's to do rather than the companion's
// suggestion.
bool needsUser(const TodoTask& task)
{
    return isUserTodoSource(task.sourceRaw()) || task.actionKind() == TaskActionKind::manual
        || task.state() == TaskState::needsUser;
}

} // namespace

// ---- the lists ---------------------------------------------------------------

TodoLists::TodoLists(QObject* parent)
    : QObject(parent)
{
    // The level in force as soon as Settings changes it, not only when a
    // to-do changes next.
    connect(&AppServices::shared(), &AppServices::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String(autonomyLevelKey))
            readLevel();
    });
}

void TodoLists::readLevel()
{
    const int level = TodoActions::storedLevelRaw();
    if (level == m_levelRaw)
        return;
    m_levelRaw = level;
    emit levelChanged();
}

TodoLists::~TodoLists() = default;

void TodoLists::setContext(ModelContext* context)
{
    m_context = context;
    if (m_complete)
        rebuild();
}

void TodoLists::setColumn(bool column)
{
    if (m_column == column)
        return;
    m_column = column;
    emit columnChanged();
    if (m_complete)
        rebuild();
}

void TodoLists::componentComplete()
{
    m_complete = true;
    if (!m_context && AppServices::shared().container())
        m_context = AppServices::shared().container()->mainContext();
    rebuild();
}

void TodoLists::rebuild()
{
    m_tasks.reset();
    m_finished.reset();
    m_replies.reset();
    if (m_context) {
        const SortDescriptor newestCreated{QStringLiteral("createdAt"), SortOrder::Reverse};
        const SortDescriptor newestUpdated{QStringLiteral("updatedAt"), SortOrder::Reverse};
        if (m_column) {
            m_tasks = std::make_unique<Query<TodoTask>>(
                m_context, FetchDescriptor<TodoTask>(stateIsNot({"done", "trashed"}), {newestCreated}));
            m_finished = std::make_unique<Query<TodoTask>>(
                m_context, FetchDescriptor<TodoTask>(Field(QStringLiteral("stateRaw")) == QStringLiteral("done"),
                                                     {newestUpdated}));
        } else {
            m_tasks = std::make_unique<Query<TodoTask>>(
                m_context, FetchDescriptor<TodoTask>(stateIsNot({"done", "failed", "trashed"}), {newestCreated}));
            m_finished = std::make_unique<Query<TodoTask>>(
                m_context, FetchDescriptor<TodoTask>(Predicate::all(), {newestUpdated}));
        }
        m_replies = std::make_unique<Query<ReplyProposal>>(
            m_context, FetchDescriptor<ReplyProposal>(Field(QStringLiteral("stateRaw")) == QStringLiteral("proposed"),
                                                      {newestCreated}));
        for (QueryModel* model : {m_tasks.get(), m_finished.get(), m_replies.get()}) {
            // A re-fetch reports its difference as row changes; every one of
            // them may move a to-do between the lists.
            connect(model, &QAbstractItemModel::rowsInserted, this, &TodoLists::recompute);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &TodoLists::recompute);
            connect(model, &QAbstractItemModel::rowsMoved, this, &TodoLists::recompute);
            connect(model, &QAbstractItemModel::dataChanged, this, &TodoLists::recompute);
            connect(model, &QAbstractItemModel::modelReset, this, &TodoLists::recompute);
        }
    }
    refresh();
}

void TodoLists::refresh()
{
    m_refreshing = true;
    for (QueryModel* model : {m_tasks.get(), m_finished.get(), m_replies.get()})
        if (model)
            model->refresh();
    m_refreshing = false;
    recompute();
}

void TodoLists::recompute()
{
    if (m_refreshing)
        return;
    readLevel();
    QList<TodoTask*> mine;
    QList<QObject*> suggestions;
    QList<QObject*> finished;
    if (m_tasks) {
        for (StoredObject* object : m_tasks->objects()) {
            auto* task = static_cast<TodoTask*>(object);
            if (needsUser(*task))
                mine.append(task);
            else
                suggestions.append(task);
        }
    }
    std::stable_sort(mine.begin(), mine.end(),
                     [](const TodoTask* a, const TodoTask* b) { return todoSortsBefore(*a, *b); });
    if (m_finished) {
        for (StoredObject* object : m_finished->objects()) {
            auto* task = static_cast<TodoTask*>(object);
            if (m_column) {
                if (finished.size() < 3)
                    finished.append(task);
            } else if (handledForTheUser(*task) && finished.size() < 8) {
                finished.append(task);
            }
        }
    }
    QList<QObject*> replies;
    if (m_replies) {
        for (StoredObject* object : m_replies->objects())
            replies.append(object);
    }
    m_mine = variants(QList<QObject*>(mine.begin(), mine.end()));
    m_suggestions = variants(suggestions);
    m_handled = m_column ? QVariantList() : variants(finished);
    m_completed = m_column ? variants(finished) : QVariantList();
    m_proposals = variants(replies);
    emit listsChanged();
}

QList<TodoTask*> TodoLists::mineTasks() const
{
    return typed<TodoTask>(m_mine);
}

QList<TodoTask*> TodoLists::suggestionTasks() const
{
    return typed<TodoTask>(m_suggestions);
}

QList<TodoTask*> TodoLists::handledTasks() const
{
    return typed<TodoTask>(m_handled);
}

QList<TodoTask*> TodoLists::completedTasks() const
{
    return typed<TodoTask>(m_completed);
}

bool TodoLists::add(const QString& draft)
{
    const QString title = draft.trimmed();
    if (title.isEmpty() || !m_context)
        return false;
    auto* task = new TodoTask(title, QString(), TaskActionKind::manual, QString(), QStringLiteral("user"),
                              QDateTime::currentDateTimeUtc());
    m_context->insert(task);
    TaskEngine::save(*task);
    TaskEngine::shared().classifyLater(task);
    return true;
}

// ---- the rows' actions and texts -----------------------------------------------

TodoActions* TodoActions::create(QQmlEngine*, QJSEngine*)
{
    return new TodoActions();
}

TodoActions::TodoActions(QObject* parent)
    : QObject(parent)
{
}

void TodoActions::complete(TodoTask* task) const
{
    if (!task)
        return;
    task->setState(TaskState::done);
    task->touch();
    TaskEngine::save(*task);
    TaskEngine::shared().requestPush();
}

void TodoActions::trash(TodoTask* task) const
{
    if (!task)
        return;
    task->setState(TaskState::trashed);
    task->touch();
    TaskEngine::save(*task);
    TaskEngine::shared().requestPush();
}

void TodoActions::toss(TodoTask* task) const
{
    if (task)
        TaskEngine::shared().run(task);
}

int TodoActions::storedLevelRaw()
{
    return toRaw(currentAutonomyLevel());
}

QString TodoActions::levelTitle(int levelRaw)
{
    return title(autonomyLevelFromRaw(levelRaw).value_or(AutonomyLevel::readOnly));
}

bool TodoActions::offersToss(const QString& actionKindRaw, const QString& stateRaw, int levelRaw)
{
    if (fromRaw<TaskState>(stateRaw).value_or(TaskState::open) != TaskState::open)
        return false;
    const TaskActionKind kind = fromRaw<TaskActionKind>(actionKindRaw).value_or(TaskActionKind::manual);
    const AutonomyLevel level = autonomyLevelFromRaw(levelRaw).value_or(AutonomyLevel::readOnly);
    if (kind == TaskActionKind::manual || level == AutonomyLevel::off)
        return false;
    return level >= requiredLevel(kind);
}

bool TodoActions::showsNeedsYou(const QString& actionKindRaw, const QString& stateRaw, const QString& rationale,
                                int levelRaw)
{
    return !offersToss(actionKindRaw, stateRaw, levelRaw)
        && fromRaw<TaskActionKind>(actionKindRaw).value_or(TaskActionKind::manual) == TaskActionKind::manual
        && fromRaw<TaskState>(stateRaw).value_or(TaskState::open) == TaskState::open && !rationale.isEmpty();
}

QVariantMap TodoActions::dueLabel(const QVariant& dueAt, const QVariant& now)
{
    if (!dueAt.isValid() || dueAt.isNull())
        return {};
    const QDateTime reference = now.toDateTime();
    const DueLabel label =
        ovik::dueLabel(dueAt.toDateTime(), reference.isValid() ? reference : QDateTime::currentDateTime());
    return {{QStringLiteral("text"), label.text}, {QStringLiteral("color"), label.color}};
}

QString TodoActions::urgencyTag(const QString& urgencyRaw)
{
    return label(fromRaw<TaskUrgency>(urgencyRaw).value_or(TaskUrgency::soon));
}

QString TodoActions::suggestionsLabel(int count)
{
    return OvikLanguageResolver::pick(QStringLiteral("OVIK 제안 ") + QString::number(count),
                                      count == 1 ? QStringLiteral("1 OVIK suggestion")
                                                 : QString::number(count) + QStringLiteral(" OVIK suggestions"));
}

QString TodoActions::ago(const QDateTime& moment, const QDateTime& reference)
{
    return relativeTimeText(moment, reference.isValid() ? reference : QDateTime::currentDateTime());
}

QString TodoActions::stateOf(const QString& stateRaw)
{
    return toRaw(fromRaw<TaskState>(stateRaw).value_or(TaskState::open));
}

} // namespace ovik
