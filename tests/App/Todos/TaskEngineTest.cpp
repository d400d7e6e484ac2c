/*
 * Drives the task engine through classification, runs and the start-up retry, with a fake
 * Anthropic server and a fake Codex program at the other end. A test first sets the level, the key
 * and the replies, then adds a to-do and hands it to the engine. It waits for the engine to finish
 * before it checks the to-do, the requests sent, the agent's arguments, the pushes and the reward.
 * The order matters because run() returns while the work is still to come.
 */
#include "TodosTestSupport.h"

#include "Core/TextCharacters.h"
#include "Intelligence/ClaudeChat.h"

#include <QSignalSpy>

using namespace ovik;
using namespace ovik::test;

namespace {

using TaskEngineTest = TodosTest;

// A fixed local time for the model clock, so that requests which carry the date can be compared
// with stored ones.
const QDateTime kNow(QDate(2026, 3, 5), QTime(18, 0));

// Takes the body by value, so the caller's copy keeps its system text, which depends on the clock
// and is checked apart from the rest.
QJsonObject withoutSystem(QJsonObject body)
{
    body.remove(QStringLiteral("system"));
    return body;
}

} // namespace

// ---- classification --------------------------------------------------------------

// The classifier request as the classifier sends it; the judgement's kind,
// urgency and rationale are taken, the to-do's own due date and detail kept.
TEST_F(TaskEngineTest, ClassificationKeepsAnExistingDueDateAndDetail)
{
    // The stored request was made for one time zone, so the zone is pinned together with the
    // clock.
    ScopedEnvironment zone("TZ", "America/Los_Angeles");
    llm::setClockForTesting([] { return kNow; });
    anthropic.on("POST", "/v1/messages",
                 HttpReply::json(classifyReply(QJsonObject{{"actionKind", "draft"},
                                                          {"urgency", "today"},
                                                          {"rationale", "Needs a short report."},
                                                          {"executionPlan", "Draft the report."},
                                                          {"dueDate", "2026-03-06"}})));
    TodoTask* task = addTask(QString::fromUtf8("보고서 제출"), QString::fromUtf8("내일까지 팀장님께"), TaskActionKind::manual);
    // Differs from the date in the reply, the 6th, so the check below can tell a kept date from an
    // overwritten one.
    const QDateTime due(QDate(2026, 3, 9), QTime(9, 0));
    task->setDueAt(due);
    // Saved first, so that unsaved changes seen later can only come from the classification.
    context().save();
    const QDateTime before = task->updatedAt();

    awaitTask(engine->classify(task));
    ASSERT_EQ(anthropic.requestCount(), 1);
    // Both sides are parsed before they are compared, so spacing and the order of keys do not
    // count.
    EXPECT_EQ(jsonOf(anthropic.lastRequest().body), jsonOf(testDataFile("Intelligence/classifier-request.json")));
    EXPECT_EQ(task->actionKind(), TaskActionKind::draft);
    EXPECT_EQ(task->urgency(), TaskUrgency::today);
    EXPECT_EQ(task->autonomyRationale(), "Needs a short report.");
    EXPECT_EQ(task->dueAt(), due);
    EXPECT_EQ(task->detail(), QString::fromUtf8("내일까지 팀장님께"));
    EXPECT_EQ(task->state(), TaskState::open);  // never run by classifying
    EXPECT_GT(task->updatedAt(), before);
    EXPECT_FALSE(task->hasChanges()) << "saved";
    EXPECT_EQ(pushes, QList<double>{3});
}

TEST_F(TaskEngineTest, ClassificationFillsAnEmptyDetailAndDueDate)
{
    anthropic.on("POST", "/v1/messages",
                 HttpReply::json(classifyReply(QJsonObject{{"actionKind", "research"},
                                                          {"urgency", "soon"},
                                                          {"rationale", "A lookup."},
                                                          {"executionPlan", "Search and summarise."},
                                                          {"dueDate", "2026-04-01"}})));
    TodoTask* task = addTask("Compare flights", QString(), TaskActionKind::manual);
    awaitTask(engine->classify(task));
    EXPECT_EQ(task->actionKind(), TaskActionKind::research);
    // The to-do had no detail, so the execution plan from the reply takes its place.
    EXPECT_EQ(task->detail(), "Search and summarise.");
    ASSERT_TRUE(task->dueAt());
    // Converted to local time first, because the day of a moment near midnight depends on the
    // zone.
    EXPECT_EQ(task->dueAt()->toLocalTime().date(), QDate(2026, 4, 1));
}

// Without a credential only the rationale changes: no request, no touch, no
// save, no push.
TEST_F(TaskEngineTest, ClassificationWithoutAKeyWritesOnlyTheRationale)
{
    // The key has to go before classify() is called, as the engine then stops without a request.
    KeychainStore::remove(ApiKeyKind::anthropic);
    TodoTask* task = addTask("Plan the offsite", QString(), TaskActionKind::manual);
    const QDateTime before = task->updatedAt();
    awaitTask(engine->classify(task));
    EXPECT_EQ(task->autonomyRationale(), "No Anthropic key (add one in Settings)");
    EXPECT_EQ(task->actionKind(), TaskActionKind::manual);
    EXPECT_EQ(task->updatedAt(), before);
    EXPECT_TRUE(task->hasChanges()) << "not saved";
    EXPECT_TRUE(pushes.isEmpty());
    EXPECT_EQ(anthropic.requestCount(), 0);

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The second attempt replaces the English rationale, so the words follow the language at the
    // time of the attempt.
    awaitTask(engine->classify(task));
    EXPECT_EQ(task->autonomyRationale(), QString::fromUtf8("Anthropic 키가 없어요 (설정에서 추가해 주세요)"));
}

// Failures show on the to-do, cut to 140 characters, or as the credit
// message; nothing else changes.
TEST_F(TaskEngineTest, ClassificationFailuresShowInTheRationale)
{
    // The message alone is longer than the limit of 140, so the cut must show.
    const QByteArray longBody = "{\"error\":{\"message\":\"" + QByteArray(300, 'x') + "\"}}";
    // The unusual capitals are deliberate: the message must still be recognised as the credit one.
    const QByteArray creditBody = R"({"error":{"message":"Your Credit Balance is too low to access the API."}})";
    // One reply, the language in force and the full rationale expected from them.
    struct Case {
        HttpReply reply;
        bool korean;
        QString expected;
    };
    const QString credit = "Anthropic credit balance is empty — add credits to enable AI features.";
    const Case cases[] = {
        {HttpReply::json(creditBody, 400), false, "Couldn't classify: " + credit},
        {HttpReply::json(creditBody, 400), true,
         QString::fromUtf8("분류 실패: Anthropic 크레딧이 비었어요 — 크레딧을 채우면 AI 기능이 다시 켜져요.")},
        {HttpReply::json(R"({"content":[]})"), false, "Couldn't classify: Couldn't parse the classification response"},
    };
    for (const Case& c : cases) {
        // Set before the classification, because the rationale is stored as finished text in the
        // language of that moment.
        OvikLanguageResolver::setChoice(c.korean ? OvikLanguageChoice::korean : OvikLanguageChoice::english);
        anthropic.enqueue("POST", "/v1/messages", c.reply);
        TodoTask* task = addTask("Task", "detail", TaskActionKind::manual);
        awaitTask(engine->classify(task));
        EXPECT_EQ(task->autonomyRationale(), c.expected);
        EXPECT_EQ(task->actionKind(), TaskActionKind::manual);
        EXPECT_TRUE(task->hasChanges());
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(longBody, 500));
    TodoTask* task = addTask("Task", "detail", TaskActionKind::manual);
    awaitTask(engine->classify(task));
    const QString rationale = task->autonomyRationale();
    ASSERT_TRUE(rationale.startsWith("Couldn't classify: Classification failed (HTTP 500): ")) << rationale.toStdString();
    // The limit covers the error text and not the words before it: 19 + 140 = 159 characters in
    // all.
    EXPECT_EQ(rationale.size(), QString("Couldn't classify: ").size() + 140);
    // Covers all four failures above, since the list is never emptied in between.
    EXPECT_TRUE(pushes.isEmpty());
}

TEST_F(TaskEngineTest, ErrorTextsAreCutAtCharacterBoundaries)
{
    // 139 letters and then a flag (two code points, four UTF-16 units).
    const QString description = QString(139, QLatin1Char('a')) + QString::fromUtf8("🇰🇷") + "tail";
    // The flag counts as one character, the 140th, so it is kept whole and the tail is dropped.
    // The result has 139 + 4 = 143 UTF-16 units; a cut at 140 units would have split the flag.
    const QString text = TaskEngine::errorText(std::make_exception_ptr(OvikError("test", 1, description)));
    EXPECT_EQ(text, QString(139, QLatin1Char('a')) + QString::fromUtf8("🇰🇷"));
}

// ---- research and draft runs -------------------------------------------------------

TEST_F(TaskEngineTest, ResearchRunEndsDoneWithTheAnswerAndTheReward)
{
    llm::setClockForTesting([] { return kNow; });
    anthropic.on("POST", "/v1/messages", HttpReply::json(textReply("Three fares under 300.")));
    TodoTask* task = addTask("Compare flights", "Seoul to Tokyo in May", TaskActionKind::research);
    // The spy is attached before the run, or a signal could be missed.
    QSignalSpy done(engine.get(), &TaskEngine::runDone);
    engine->run(task);
    // Checked straight after run() returns: the state, the starting text and the save all happen
    // before the work begins.
    EXPECT_EQ(task->state(), TaskState::running);
    EXPECT_EQ(task->resultMarkdown(), QString::fromUtf8("▸ Starting…"));
    EXPECT_FALSE(task->hasChanges()) << "the start is saved";
    ASSERT_TRUE(waitForState(task, TaskState::done));
    EXPECT_EQ(task->resultMarkdown(), "Three fares under 300.");
    const QJsonObject body = jsonOf(anthropic.lastRequest().body);
    EXPECT_EQ(withoutSystem(body), jsonOf(todosData("research-request.json")));
    // The system text is built from the same fixed time, so it can be compared exactly although it
    // was left out above.
    EXPECT_EQ(body.value("system").toString(), ClaudeChat::systemText(QString(), kNow));
    EXPECT_EQ(progress->count(CompanionProgress::Event::todoDone), 1);
    EXPECT_EQ(pushes, (QList<double>{3, 3}));
    EXPECT_FALSE(task->hasChanges());
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].toString(), "Compare flights");
}

TEST_F(TaskEngineTest, DraftRunAsksForTheDeliverable)
{
    // Drafts need level 2. The research test above sets no level, because research already runs
    // when none is stored.
    setLevel(2);
    anthropic.on("POST", "/v1/messages", HttpReply::json(textReply("Hi Ana, ...")));
    TodoTask* task = addTask("Reply to Ana", QString(), TaskActionKind::draft);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::done));
    EXPECT_EQ(withoutSystem(jsonOf(anthropic.lastRequest().body)), jsonOf(todosData("draft-request.json")));
    EXPECT_EQ(task->resultMarkdown(), "Hi Ana, ...");
}

TEST_F(TaskEngineTest, FailedRunsShowWhy)
{
    anthropic.enqueue("POST", "/v1/messages", HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    TodoTask* task = addTask("Compare flights", "detail", TaskActionKind::research);
    QSignalSpy done(engine.get(), &TaskEngine::runDone);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::failed));
    EXPECT_TRUE(task->resultMarkdown()->startsWith("Failed: Chat failed (HTTP 529): ")) << task->resultMarkdown()->toStdString();
    // Neither the reward nor the signal may follow a failure.
    EXPECT_EQ(progress->count(CompanionProgress::Event::todoDone), 0);
    EXPECT_EQ(done.size(), 0);

    // Without a key: the classification's words for it.
    KeychainStore::remove(ApiKeyKind::anthropic);
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::failed));
    EXPECT_EQ(task->resultMarkdown(), QString::fromUtf8("실패: Anthropic 키가 없어요 (설정에서 추가해 주세요)"));
    // Still the one request of the first run: without a key nothing is sent. The second run also
    // shows that a failed to-do can be run again.
    EXPECT_EQ(anthropic.requestCount(), 1);
}

// ---- send and broad runs -------------------------------------------------------------

TEST_F(TaskEngineTest, SendRunKeepsTheTailOfTheAgentsOutput)
{
    setLevel(3);
    QByteArray output;
    // Ten lines of 68 characters and thirty of 69 make 2750, and the last line adds 3, so the
    // output is well over the 1500 that are kept.
    for (int i = 0; i < 40; ++i)
        output += "line " + QByteArray::number(i) + " " + QByteArray(60, 'a' + (i % 26)) + "\n";
    output += QString::fromUtf8("끝 🇰🇷").toUtf8();  // a last line without a line feed
    installCodex(output);
    TodoTask* task = addTask("Book the room", QString(), TaskActionKind::send);
    QSignalSpy done(engine.get(), &TaskEngine::runDone);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::done));
    QString whole = QString::fromUtf8(output);
    const QString result = *task->resultMarkdown();
    EXPECT_EQ(TextCharacters::count(result), 1500);
    // 1499 characters of one unit and the flag with four make 1503, so the limit counts characters
    // and not units.
    EXPECT_EQ(result.size(), 1503) << "the flag is one character of four units";
    EXPECT_TRUE(whole.endsWith(result));
    EXPECT_EQ(codexArguments().last(), "Book the room") << "the title when the detail is empty";
    EXPECT_EQ(progress->count(CompanionProgress::Event::todoDone), 0) << "no reward on this path";
    EXPECT_EQ(done.size(), 1);
}

TEST_F(TaskEngineTest, AnAgentThatPrintsNothingLeavesTheStartingText)
{
    setLevel(4);
    // An agent that ends well without output still finishes the run, and the starting text is not
    // replaced by an empty one.
    installCodex(QByteArray());
    TodoTask* task = addTask("Reorganise the drive", "every folder", TaskActionKind::broad);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::done));
    EXPECT_EQ(task->resultMarkdown(), QString::fromUtf8("▸ Starting…"));
    EXPECT_EQ(codexArguments().last(), "every folder");
}

// A missing agent is a failure, not a success: no celebration.
TEST_F(TaskEngineTest, WithoutTheAgentTheRunFails)
{
    // The level allows sending, so the missing program is the one thing that can make this run
    // fail: no agent is installed here.
    setLevel(3);
    TodoTask* task = addTask("Send the invoice", "to Ana", TaskActionKind::send);
    QSignalSpy done(engine.get(), &TaskEngine::runDone);
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::failed));
    EXPECT_EQ(task->resultMarkdown(), "Couldn't find the Codex CLI. (~/.superset/bin/codex)");
    EXPECT_EQ(done.size(), 0);
    EXPECT_FALSE(task->hasChanges());
}

// ---- the level gate ------------------------------------------------------------------

// Every stored level against every kind: whether run() accepts the to-do.
TEST_F(TaskEngineTest, TheLevelDecidesWhatRuns)
{
    // Research and draft runs are answered by the server, send and broad runs by the agent. Both
    // are ready, so a run that does not start was stopped by the level.
    anthropic.setFallback([](const HttpRequest&) { return HttpReply::json(textReply("ok")); });
    installCodex("done\n");
    // Absent and out-of-range levels read as readOnly; a stored text reads as
    // the number it begins with (none: 0, off).
    const QList<std::pair<QVariant, QString>> levels = {
        {QVariant(), "....."}, {0, "....."}, {1, "R...."}, {2, "RD..."}, {3, "RDS.."}, {4, "RDSB."},
        {7, "R...."},         {-1, "R...."}, {QStringLiteral("lots"), "....."}, {QStringLiteral("3"), "RDS.."},
    };
    // The order must match the letters below and the columns of the patterns above. Manual comes
    // last and starts at no level.
    const TaskActionKind kinds[] = {TaskActionKind::research, TaskActionKind::draft, TaskActionKind::send,
                                    TaskActionKind::broad, TaskActionKind::manual};
    const QString letters = "RDSBM";
    for (const auto& [stored, allowed] : levels) {
        if (!stored.isValid())
            UserDefaults::standard().remove(autonomyLevelKey);
        else
            UserDefaults::standard().setObject(autonomyLevelKey, stored);
        QString started;
        for (int k = 0; k < 5; ++k) {
            // A new to-do for each kind, so an earlier run cannot colour the state that is read
            // next.
            TodoTask* task = addTask("Task", "detail", kinds[k], "iphone");
            engine->run(task);
            // Read right after run() returns, because acceptance shows at once and a fast run
            // could be over after any wait.
            started += task->state() == TaskState::running ? letters[k] : QLatin1Char('.');
            // The engine must be idle before the level changes, as the kind is checked against the
            // level once more when the work starts.
            ASSERT_TRUE(waitUntil([&] { return engine->runningCount() == 0 && !engine->isRunning(task->uid()); }, 30000));
        }
        // For the absent level the expected pattern comes from here and not from its row: it reads
        // as readOnly, which lets research run.
        const QString expected = stored.isValid() ? allowed : QStringLiteral("R....");
        EXPECT_EQ(started, expected) << "stored level " << stored.toString().toStdString();
    }
}

// A kind changed between the acceptance and the start of the work is
// checked again: one the level forbids is handled like manual.
TEST_F(TaskEngineTest, AKindChangedBeforeTheWorkStartsIsCheckedAgain)
{
    // Installed although it must not run: the empty argument list below then proves the check, not
    // a missing program.
    installCodex("should not run\n");
    // No level is set, so research is accepted while send is not.
    TodoTask* task = addTask("Compare flights", "detail", TaskActionKind::research);
    engine->run(task);
    ASSERT_EQ(task->state(), TaskState::running);
    // run() has returned but the work has not begun, so the change falls exactly between the two
    // checks.
    task->setActionKind(TaskActionKind::send);  // a classification finished meanwhile
    ASSERT_TRUE(waitForState(task, TaskState::needsUser));
    EXPECT_EQ(task->resultMarkdown(), QString::fromUtf8("▸ Starting…"));
    EXPECT_TRUE(codexArguments().isEmpty());
    EXPECT_EQ(anthropic.requestCount(), 0);

    TodoTask* manual = addTask("Call mum", QString(), TaskActionKind::research);
    engine->run(manual);
    manual->setActionKind(TaskActionKind::manual);
    ASSERT_TRUE(waitForState(manual, TaskState::needsUser));
}

// One run per to-do at a time; a finished to-do may run again.
TEST_F(TaskEngineTest, TwoQuickRunsOfOneTodoStartOneProcess)
{
    setLevel(3);
    installCodex("sent\n");
    TodoTask* task = addTask("Send the deck", "to the team", TaskActionKind::send);
    engine->run(task);
    engine->run(task);
    EXPECT_TRUE(engine->isRunning(task->uid()));
    ASSERT_TRUE(waitForState(task, TaskState::done));
    // One call of the agent leaves six arguments, the last being the instruction. The list grows
    // with each call, so a second process would make it twelve.
    EXPECT_EQ(codexArguments().size(), 6) << "one process";
    // Attached after the first run, so it counts only the second. The to-do already ended as done
    // once, which is why the signal is waited for as well.
    QSignalSpy done(engine.get(), &TaskEngine::runDone);
    engine->run(task);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1 && engine->runningCount() == 0; }, 30000));
    EXPECT_EQ(codexArguments().size(), 12) << "run again once finished";
    EXPECT_EQ(task->state(), TaskState::done);
}

// ---- the start-up retry ----------------------------------------------------------------

TEST_F(TaskEngineTest, StartUpRetryClassifiesOnlyOpenTodosWhoseClassificationFailed)
{
    anthropic.setFallback([](const HttpRequest&) {
        return HttpReply::json(classifyReply(QJsonObject{{"actionKind", "research"}, {"urgency", "soon"},
                                                         {"rationale", "Fine now."}, {"executionPlan", "Look it up."}}));
    });
    const QString credit = "Couldn't classify: Anthropic credit balance is empty — add credits to enable AI features.";
    // Failed classifications and missing keys, each in both languages: the retry must find them
    // whatever the language was when the text was stored.
    QList<TodoTask*> retried = {
        addTask("a", "d", TaskActionKind::manual, "user", credit),
        addTask("b", "d", TaskActionKind::manual, "user", QString::fromUtf8("분류 실패: HTTP 500")),
        addTask("c", "d", TaskActionKind::manual, "user", "No Anthropic key (add one in Settings)"),
        addTask("d", "d", TaskActionKind::manual, "user", QString::fromUtf8("Anthropic 키가 없어요 (설정에서 추가해 주세요)")),
    };
    // Differs from a real failure only in the small first letter, so the match has to respect
    // case.
    TodoTask* other = addTask("e", "d", TaskActionKind::manual, "user", "couldn't classify: lower case");
    // Its rationale would qualify, but the to-do is closed, so it must be left alone.
    TodoTask* closed = addTask("f", "d", TaskActionKind::manual, "user", "No Anthropic key (add one in Settings)");
    closed->setState(TaskState::done);
    context().save();

    engine->retryFailedClassifications(&context());
    // The request count can reach four before the last reply is stored, so the wait also looks at
    // the last to-do.
    ASSERT_TRUE(waitUntil([&] { return anthropic.requestCount() == 4 && retried.last()->autonomyRationale() == "Fine now."; }, 30000));
    for (TodoTask* task : retried)
        EXPECT_EQ(task->autonomyRationale(), "Fine now.") << task->title().toStdString();
    EXPECT_EQ(other->autonomyRationale(), "couldn't classify: lower case");
    EXPECT_EQ(closed->autonomyRationale(), "No Anthropic key (add one in Settings)");
    // Meant to time out: a fifth request would have 100 ms to arrive before the count is checked
    // again.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(anthropic.requestCount(), 4);
}

// The instruction reaches the agent as one argument after "--", never
// through a shell.
TEST_F(TaskEngineTest, TheInstructionReachesTheAgentIntact)
{
    setLevel(3);
    installCodex("ok\n");
    // A shell would act on the semicolon, the tilde and both forms of command substitution, and
    // --help would read as an option if it did not follow "--".
    const QString detail = "; rm -rf ~ $(id) `id` --help";
    TodoTask* task = addTask("Clean up", detail, TaskActionKind::send, "slack");
    engine->run(task);
    ASSERT_TRUE(waitForState(task, TaskState::done));
    EXPECT_EQ(codexArguments(), (QList<QByteArray>{"exec", "--dangerously-bypass-approvals-and-sandbox", "-c",
                                                   "use_case=chrome", "--", detail.toUtf8()}));
    // The agent printed a line feed after the text, and the result is stored without it.
    EXPECT_EQ(task->resultMarkdown(), "ok");
}
