#include "App/Todos/TodoHousekeeping.h"

#include "App/Companion/OvikSkin.h"

#include "TodosTestSupport.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class TodoHousekeepingTest : public TodosTest {
protected:
    void SetUp() override
    {
        TodosTest::SetUp();
        defaults = std::make_unique<UserDefaults>(home().configHome() + "/sweep.conf");
    }

    // An open to-do created `ageSeconds` before now and last updated
    // `untouchedSeconds` before now.
    TodoTask* suggestion(const QString& title, qint64 ageSeconds, qint64 untouchedSeconds,
                         const QString& source = QStringLiteral("gmail"))
    {
        auto* task = new TodoTask(title, QString(), TaskActionKind::research, "r", source, now.addSecs(-ageSeconds));
        task->setUpdatedAt(now.addSecs(-untouchedSeconds));
        context().insert(task);
        context().save();
        return task;
    }

    QStringList sweepTraces() const
    {
        QFile file(TraceLog::filePath());
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.contains("todo triage"))
                    lines.append(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        return lines;
    }

    const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(TodoHousekeepingTest, TheSweepKeepsToSixHours)
{
    TodoTask* stale = suggestion("Old lead", 400000, 300000);
    const double last = now.toSecsSinceEpoch() - 21600;
    defaults->setDouble(todoTriageLastSweepKey, last);
    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now, *defaults), 0);
    EXPECT_EQ(stale->state(), TaskState::open);
    EXPECT_EQ(defaults->doubleValue(todoTriageLastSweepKey), last);

    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now.addSecs(1), *defaults), 1);
    EXPECT_EQ(stale->state(), TaskState::trashed);
    EXPECT_EQ(defaults->doubleValue(todoTriageLastSweepKey), double(now.addSecs(1).toSecsSinceEpoch()));

    // Nothing to retire: the time is stored all the same, nothing is logged.
    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now.addSecs(30000), *defaults), 0);
    EXPECT_EQ(defaults->doubleValue(todoTriageLastSweepKey), double(now.addSecs(30000).toSecsSinceEpoch()));
    EXPECT_EQ(sweepTraces(), QStringList{"todo triage: retired 1 stale/duplicate suggestions"});
}

TEST_F(TodoHousekeepingTest, StaleAfterThreeUntouchedDays)
{
    TodoTask* edge = suggestion("Edge", 500000, 259200);
    TodoTask* past = suggestion("Past", 500000, 259201);
    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now, *defaults), 1);
    EXPECT_EQ(edge->state(), TaskState::open);
    EXPECT_EQ(past->state(), TaskState::trashed);
    EXPECT_EQ(past->resultMarkdown(),
              "Cleaned up automatically after three untouched days — hand it back to me any time");
    EXPECT_GT(past->updatedAt(), now) << "touched";
    EXPECT_FALSE(past->hasChanges()) << "saved";
}

TEST_F(TodoHousekeepingTest, TitleKeys)
{
    const struct {
        const char* title;
        const char* key;
    } cases[] = {
        {"Reply to Ana", "reply to ana"},
        {"  REPLY to ana (Gmail) ", "reply to ana"},
        {"Reply (2) to (x) Ana", "reply  to  ana"},
        {"(only)", ""},
        {"Unclosed (paren", "unclosed (paren"},
        {"\n Tabs\t", "tabs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(todoTitleKey(QString::fromUtf8(c.title)), QString::fromUtf8(c.key)) << c.title;
}

// Of several suggestions with one key the newest survives; the user's own
// to-dos and those of the user's devices are never touched and never make a
// suggestion a duplicate.
TEST_F(TodoHousekeepingTest, DuplicatesAndExemptSources)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    TodoTask* newest = suggestion("Reply to Ana (Slack)", 100, 100);
    TodoTask* older = suggestion("reply to ana", 200, 200);
    TodoTask* oldest = suggestion(" Reply To Ana ", 300, 300);
    TodoTask* mine = suggestion("Plan trip", 10, 10, "user");
    TodoTask* afterMine = suggestion("plan trip", 400, 400);
    TodoTask* fromPhone = suggestion("Old phone note", 900000, 900000, "iphone");
    TodoTask* fromMac = suggestion("Old mac note", 900000, 900000, "mac");
    TodoTask* fromUpper = suggestion("Old upper note", 900000, 900000, "User");  // not exempt: exact match
    TodoTask* a = suggestion("(a)", 50, 50);
    TodoTask* b = suggestion("(b)", 60, 60);

    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now, *defaults), 4);
    EXPECT_EQ(newest->state(), TaskState::open);
    EXPECT_EQ(older->state(), TaskState::trashed);
    EXPECT_EQ(older->resultMarkdown(), QString::fromUtf8("중복 제안이라 자동 정리했어요"));
    EXPECT_EQ(oldest->state(), TaskState::trashed);
    EXPECT_EQ(mine->state(), TaskState::open);
    EXPECT_EQ(afterMine->state(), TaskState::open);
    EXPECT_EQ(fromPhone->state(), TaskState::open);
    EXPECT_EQ(fromMac->state(), TaskState::open);
    EXPECT_EQ(fromUpper->state(), TaskState::trashed);
    EXPECT_EQ(a->state(), TaskState::open);
    EXPECT_EQ(b->state(), TaskState::trashed);
}

TEST_F(TodoHousekeepingTest, AStaleNewestAndAnOlderDuplicateCountTwo)
{
    TodoTask* newer = suggestion("Follow up", 300000, 300000);
    TodoTask* older = suggestion("follow up", 400000, 10);
    EXPECT_EQ(sweepTodoSuggestionsIfDue(context(), now, *defaults), 2);
    EXPECT_EQ(newer->resultMarkdown(),
              "Cleaned up automatically after three untouched days — hand it back to me any time");
    EXPECT_EQ(older->resultMarkdown(), "Cleaned up automatically — a duplicate suggestion");
    EXPECT_EQ(sweepTraces(), QStringList{"todo triage: retired 2 stale/duplicate suggestions"});
}

// Days between local dates: the label turns at local midnight, not 24 hours
// after now.
TEST_F(TodoHousekeepingTest, DueLabelsAcrossLocalMidnight)
{
    ScopedEnvironment zone("TZ", "Asia/Seoul");
    const QDateTime lateEvening(QDate(2026, 5, 10), QTime(23, 30));  // local time
    const QColor hi = OvikSkin::current().hi;
    const QColor orange("#ff9500");
    const struct {
        QDateTime due;
        const char* english;
        const char* korean;
        DueLabel::Tone tone;
    } cases[] = {
        {QDateTime(QDate(2026, 5, 10), QTime(23, 59)), "Today", "오늘", DueLabel::Tone::near},
        {QDateTime(QDate(2026, 5, 10), QTime(0, 0)), "Today", "오늘", DueLabel::Tone::near},
        {QDateTime(QDate(2026, 5, 11), QTime(0, 1)), "Tomorrow", "내일", DueLabel::Tone::near},
        {QDateTime(QDate(2026, 5, 9), QTime(23, 59)), "1 day overdue", "1일 지남", DueLabel::Tone::overdue},
        {QDateTime(QDate(2026, 5, 9), QTime(0, 0)), "1 day overdue", "1일 지남", DueLabel::Tone::overdue},
        {QDateTime(QDate(2026, 5, 7), QTime(12, 0)), "3 days overdue", "3일 지남", DueLabel::Tone::overdue},
        {QDateTime(QDate(2026, 5, 12), QTime(0, 0)), "in 2 days", "D-2", DueLabel::Tone::later},
        {QDateTime(QDate(2026, 6, 9), QTime(8, 0)), "in 30 days", "D-30", DueLabel::Tone::later},
    };
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        const DueLabel english = dueLabel(c.due, lateEvening);
        EXPECT_EQ(english.text, c.english) << c.due.toString().toStdString();
        EXPECT_EQ(english.tone, c.tone);
        if (c.tone == DueLabel::Tone::near) {
            EXPECT_EQ(english.color, hi);
        }
        if (c.tone == DueLabel::Tone::overdue) {
            EXPECT_EQ(english.color, orange);
        }
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(dueLabel(c.due, lateEvening).text, QString::fromUtf8(c.korean));
    }
    // The same moment in UTC: one minute past local midnight is tomorrow.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(dueLabel(QDateTime(QDate(2026, 5, 10), QTime(15, 1), Qt::UTC), lateEvening).text, "Tomorrow");
}

TEST_F(TodoHousekeepingTest, TheOrderOfTheTodosThatNeedTheUser)
{
    auto make = [&](TaskUrgency urgency, std::optional<QDateTime> due, qint64 age) {
        auto* task = new TodoTask("t", QString(), TaskActionKind::manual, QString(), "user", now.addSecs(-age));
        task->setUrgency(urgency);
        task->setDueAt(due);
        return std::unique_ptr<TodoTask>(task);
    };
    const QDateTime tomorrow = now.addDays(1);
    const auto nowUrgent = make(TaskUrgency::now, std::nullopt, 10);
    const auto todayUndated = make(TaskUrgency::today, std::nullopt, 5);
    const auto todayDated = make(TaskUrgency::today, tomorrow, 500);
    const auto todayEarlier = make(TaskUrgency::today, now, 900);
    const auto someday = make(TaskUrgency::someday, now, 1);
    const auto newer = make(TaskUrgency::soon, std::nullopt, 1);
    const auto older = make(TaskUrgency::soon, std::nullopt, 2);
    const auto unknown = make(TaskUrgency::soon, std::nullopt, 3);
    unknown->setUrgencyRaw("whenever");  // reads as soon

    EXPECT_TRUE(todoSortsBefore(*nowUrgent, *todayDated));
    EXPECT_TRUE(todoSortsBefore(*todayDated, *todayUndated)) << "dated first, even when created earlier";
    EXPECT_FALSE(todoSortsBefore(*todayUndated, *todayDated));
    EXPECT_TRUE(todoSortsBefore(*todayEarlier, *todayDated));
    EXPECT_TRUE(todoSortsBefore(*newer, *older));
    EXPECT_FALSE(todoSortsBefore(*older, *newer));
    EXPECT_TRUE(todoSortsBefore(*older, *unknown));
    EXPECT_TRUE(todoSortsBefore(*unknown, *someday));
}
