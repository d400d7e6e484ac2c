#include "App/Todos/TodoLists.h"

#include "App/AppServices.h"
#include "Store/ReplyProposal.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include "TodosTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class TodoListsTest : public TodosTest {
protected:
    std::unique_ptr<TodoLists> lists(bool column)
    {
        auto l = std::make_unique<TodoLists>();
        l->setContext(&context());
        l->setColumn(column);
        l->componentComplete();
        return l;
    }

    TodoTask* todo(const QString& title, TaskActionKind kind, const QString& source, TaskState state = TaskState::open,
                   qint64 age = 100)
    {
        auto* task = new TodoTask(title, QString(), kind, QString(), source,
                                  QDateTime::currentDateTimeUtc().addSecs(-age));
        task->setState(state);
        task->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-age));
        context().insert(task);
        context().save();
        return task;
    }

    static QStringList titles(const QList<TodoTask*>& tasks)
    {
        QStringList out;
        for (TodoTask* t : tasks)
            out.append(t->title());
        return out;
    }
};

} // namespace

// Needs you: the user's and the devices' to-dos, manual ones and those that
// need the user, in the to-do order; suggestions: the companion's others,
// newest first; the rail leaves failed ones out of its open lists.
TEST_F(TodoListsTest, TheRailSplitsItsLists)
{
    TodoTask* mine = todo("mine", TaskActionKind::research, "user", TaskState::open, 50);
    todo("phone", TaskActionKind::research, "iphone", TaskState::open, 40);
    todo("manual suggestion", TaskActionKind::manual, "gmail", TaskState::open, 30);
    todo("needs user", TaskActionKind::send, "slack", TaskState::needsUser, 20);
    TodoTask* urgent = todo("urgent", TaskActionKind::manual, "mac", TaskState::open, 500);
    urgent->setUrgency(TaskUrgency::now);
    todo("suggestion old", TaskActionKind::research, "gmail", TaskState::open, 90);
    TodoTask* suggestion = todo("suggestion new", TaskActionKind::draft, "slack", TaskState::tossed, 10);
    todo("failed suggestion", TaskActionKind::research, "gmail", TaskState::failed, 5);
    todo("trashed", TaskActionKind::research, "user", TaskState::trashed, 5);
    context().save();

    auto rail = lists(false);
    EXPECT_EQ(titles(rail->mineTasks()), (QStringList{"urgent", "needs user", "manual suggestion", "phone", "mine"}));
    EXPECT_EQ(titles(rail->suggestionTasks()), (QStringList{"suggestion new", "suggestion old"}));
    EXPECT_EQ(titles(rail->handledTasks()), QStringList{"failed suggestion"});

    // A suggestion whose kind becomes manual moves; one the program ran to
    // its end (done with a result) leaves for Handled.
    suggestion->setActionKind(TaskActionKind::manual);
    ASSERT_TRUE(waitUntil([&] { return rail->suggestionTasks().size() == 1; }));
    EXPECT_TRUE(titles(rail->mineTasks()).contains("suggestion new"));
    mine->setResultMarkdown(QStringLiteral("The answer"));
    mine->setState(TaskState::done);
    mine->touch();
    ASSERT_TRUE(waitUntil([&] { return rail->handledTasks().size() == 2; }));
    EXPECT_EQ(rail->handledTasks().first()->title(), "mine");
}

// A to-do the user ticked off is done, and leaves the open lists, but the
// program did not handle it: it is not listed under Handled, neither at
// once nor when the lists are made anew.
TEST_F(TodoListsTest, WhatTheUserTickedOffIsNotHandledForThem)
{
    TodoTask* manual = todo("buy milk", TaskActionKind::manual, "user");
    TodoTask* suggestion = todo("draft the reply", TaskActionKind::draft, "slack");
    TodoTask* ran = todo("research prices", TaskActionKind::research, "gmail", TaskState::done, 300);
    ran->setResultMarkdown(QStringLiteral("Prices are up 3 %."));
    context().save();
    auto rail = lists(false);
    ASSERT_EQ(titles(rail->handledTasks()), QStringList{"research prices"});

    TodoActions actions;
    actions.complete(manual);
    actions.complete(suggestion);
    ASSERT_TRUE(waitUntil([&] { return rail->mineTasks().isEmpty() && rail->suggestionTasks().isEmpty(); }));
    EXPECT_EQ(titles(rail->handledTasks()), QStringList{"research prices"});
    EXPECT_EQ(titles(lists(false)->handledTasks()), QStringList{"research prices"});
    // The column's "Completed" still lists them all.
    EXPECT_EQ(titles(lists(true)->completedTasks()), (QStringList{"draft the reply", "buy milk", "research prices"}));
}

TEST_F(TodoListsTest, HandledKeepsTheEightUpdatedLast)
{
    for (int i = 0; i < 9; ++i)
        todo(QString("done %1").arg(i), TaskActionKind::research, "gmail", TaskState::done, 1000 - i)
            ->setResultMarkdown(QStringLiteral("result %1").arg(i));
    context().save();
    auto rail = lists(false);
    const QStringList handled = titles(rail->handledTasks());
    ASSERT_EQ(handled.size(), 8);
    EXPECT_EQ(handled.first(), "done 8");
    EXPECT_FALSE(handled.contains("done 0"));
}

// The column keeps failed to-dos in its lists and shows the three done ones
// updated last.
TEST_F(TodoListsTest, TheColumnSplitsItsLists)
{
    todo("failed suggestion", TaskActionKind::research, "gmail", TaskState::failed, 5);
    todo("mine", TaskActionKind::research, "user");
    for (int i = 0; i < 4; ++i)
        todo(QString("done %1").arg(i), TaskActionKind::research, "user", TaskState::done, 1000 - i);
    auto column = lists(true);
    EXPECT_EQ(titles(column->mineTasks()), QStringList{"mine"});
    EXPECT_EQ(titles(column->suggestionTasks()), QStringList{"failed suggestion"});
    EXPECT_EQ(titles(column->completedTasks()), (QStringList{"done 3", "done 2", "done 1"}));
    EXPECT_TRUE(column->handledTasks().isEmpty());
}

TEST_F(TodoListsTest, ProposalsWaitingForApproval)
{
    auto* waiting = new ReplyProposal("slack", "C1", "1.0", "Ana", "Can you?", "Sure.");
    auto* sent = new ReplyProposal("gmail", "", "", "Bo", "Hi", "Hello");
    sent->setStateRaw("sent");
    context().insert(waiting);
    context().insert(sent);
    context().save();
    auto rail = lists(false);
    ASSERT_EQ(rail->proposals().size(), 1);
    EXPECT_EQ(rail->proposals().first().value<QObject*>(), waiting);
}

// A stored level outside 0 to 4 draws the lists under readOnly.
TEST_F(TodoListsTest, LevelInUse)
{
    for (const auto& [stored, expected] : QList<std::pair<qint64, int>>{{7, 1}, {-1, 1}, {0, 0}, {4, 4}}) {
        setLevel(stored);
        auto rail = lists(false);
        EXPECT_EQ(rail->levelRaw(), expected) << stored;
        EXPECT_EQ(TodoActions::levelTitle(rail->levelRaw()),
                  expected == 1 ? "Read & organize only" : expected == 0 ? "Off (suggestions only)" : "Full delegation (ovik it)");
    }
}

// A level written in Settings reaches lists already drawn at once, with no
// to-do changed; another setting's write leaves them as they are.
TEST_F(TodoListsTest, LevelFollowsTheSettingAtOnce)
{
    setLevel(1);
    todo("draft", TaskActionKind::draft, "user");
    auto rail = lists(false);
    const QMetaObject* type = rail->metaObject();
    QSignalSpy level(rail.get(), type->property(type->indexOfProperty("levelRaw")).notifySignal());
    setLevel(2);
    emit AppServices::shared().settingChanged(QStringLiteral("chatModel"));
    EXPECT_EQ(rail->levelRaw(), 1);
    emit AppServices::shared().settingChanged(QStringLiteral("autonomyLevel"));
    EXPECT_EQ(rail->levelRaw(), 2);
    EXPECT_EQ(level.count(), 1);
    EXPECT_TRUE(TodoActions::offersToss("draft", "open", rail->levelRaw()));
}

// A blank quick add adds nothing; a real one adds the user's to-do, saved,
// and makes one classification request.
TEST_F(TodoListsTest, QuickAdd)
{
    anthropic.setFallback([](const HttpRequest&) {
        return HttpReply::json(classifyReply(QJsonObject{{"actionKind", "research"}, {"urgency", "today"},
                                                         {"rationale", "Look it up."}, {"executionPlan", "Search."}}));
    });
    auto rail = lists(false);
    EXPECT_FALSE(rail->add(" \n\t "));
    EXPECT_EQ(context().fetchCount(FetchDescriptor<TodoTask>()), 0);
    EXPECT_TRUE(rail->add("  Compare flights \n"));
    const QList<TodoTask*> tasks = context().fetch(FetchDescriptor<TodoTask>());
    ASSERT_EQ(tasks.size(), 1);
    TodoTask* task = tasks.first();
    EXPECT_EQ(task->title(), "Compare flights");
    EXPECT_EQ(task->sourceRaw(), "user");
    EXPECT_EQ(task->actionKind(), TaskActionKind::manual);
    EXPECT_FALSE(task->hasChanges());
    ASSERT_TRUE(waitUntil([&] { return task->autonomyRationale() == "Look it up."; }, 30000));
    EXPECT_EQ(anthropic.requestCount(), 1);
    EXPECT_EQ(task->state(), TaskState::open) << "adding never runs";
    EXPECT_EQ(titles(rail->mineTasks()), QStringList{"Compare flights"});
}

// The rows' actions: complete and delete change the state, save and push;
// Toss goes through the engine.
TEST_F(TodoListsTest, RowActions)
{
    TodoActions actions;
    TodoTask* task = todo("Call Ana", TaskActionKind::manual, "user");
    const QDateTime before = task->updatedAt();
    actions.complete(task);
    actions.complete(task);
    EXPECT_EQ(task->state(), TaskState::done);
    EXPECT_GT(task->updatedAt(), before);
    EXPECT_FALSE(task->hasChanges());
    actions.trash(task);
    EXPECT_EQ(task->state(), TaskState::trashed);
    EXPECT_EQ(pushes, (QList<double>{3, 3, 3}));
    EXPECT_EQ(context().fetchCount(FetchDescriptor<TodoTask>()), 1) << "deleting keeps the to-do, trashed";

    TodoTask* manual = todo("Manual", TaskActionKind::manual, "user");
    actions.toss(manual);
    EXPECT_EQ(manual->state(), TaskState::open) << "the engine refuses what the level forbids";
}

TEST_F(TodoListsTest, WhatARowOffers)
{
    // Toss where the level allows the kind and the state is open.
    EXPECT_TRUE(TodoActions::offersToss("research", "open", 1));
    EXPECT_FALSE(TodoActions::offersToss("draft", "open", 1));
    EXPECT_TRUE(TodoActions::offersToss("draft", "open", 2));
    EXPECT_FALSE(TodoActions::offersToss("send", "open", 2));
    EXPECT_TRUE(TodoActions::offersToss("send", "open", 3));
    EXPECT_FALSE(TodoActions::offersToss("broad", "open", 3));
    EXPECT_TRUE(TodoActions::offersToss("broad", "open", 4));
    EXPECT_FALSE(TodoActions::offersToss("research", "open", 0));
    EXPECT_FALSE(TodoActions::offersToss("manual", "open", 4));
    EXPECT_FALSE(TodoActions::offersToss("research", "failed", 4));
    EXPECT_TRUE(TodoActions::offersToss("research", "bogus", 1)) << "an unknown state reads as open";
    // The needs-you marker: no Toss, manual, open, a rationale.
    EXPECT_TRUE(TodoActions::showsNeedsYou("manual", "open", "Call in person", 0));
    EXPECT_FALSE(TodoActions::showsNeedsYou("manual", "open", "", 1));
    EXPECT_FALSE(TodoActions::showsNeedsYou("manual", "done", "x", 1));
    EXPECT_FALSE(TodoActions::showsNeedsYou("research", "open", "x", 0));
    EXPECT_EQ(TodoActions::suggestionsLabel(1), "1 OVIK suggestion");
    EXPECT_EQ(TodoActions::suggestionsLabel(12), "12 OVIK suggestions");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(TodoActions::suggestionsLabel(1), QString::fromUtf8("OVIK 제안 1"));
}
