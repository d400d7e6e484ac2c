// The relay pass and the tick: two devices in one process meeting through one
// fake repository, the to-do merge table, the loop's job order and the
// debounce, on an injected clock.
#include "App/Relay/RelaySync.h"

#include "App/Recording/PassRetryScheduler.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Store/AudioAsset.h"
#include "Store/ChatLogEntry.h"
#include "Store/ChatWire.h"
#include "Store/RelayCodec.h"
#include "Store/RecordingSession.h"
#include "Store/SessionDeletions.h"
#include "Store/SessionNote.h"
#include "Store/SessionWire.h"
#include "Store/StoredSegment.h"
#include "Store/TaskWire.h"
#include "Store/TodoTask.h"

#include "AwaitTask.h"
#include "RelayTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>

#include <QCoro/QCoroTimer>

using namespace ovik;
using namespace ovik::test;

namespace {

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).addSecs(minutes * 60);
}

TodoTask* addTodo(ModelContext& context, const QString& title, TaskState state, const QDateTime& updatedAt,
                  const QString& source = QStringLiteral("user"))
{
    auto* task = new TodoTask(title, QString(), TaskActionKind::research, QStringLiteral("classified"), source, updatedAt);
    task->setState(state);
    task->setUpdatedAt(updatedAt);
    context.insert(task);
    return task;
}

QList<TodoTask*> todos(ModelContext& context)
{
    return context.fetch(FetchDescriptor<TodoTask>());
}

TodoTask* todoTitled(ModelContext& context, const QString& title)
{
    for (TodoTask* task : todos(context))
        if (task->title() == title)
            return task;
    return nullptr;
}

RecordingSession* addMeeting(ModelContext& context, const QString& title, const QDateTime& updatedAt)
{
    auto* session = new RecordingSession(title, SessionSource::macMeeting,
                                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), updatedAt);
    context.insert(session);
    session->setState(SessionState::ready);
    session->setDuration(120);
    auto* first = new StoredSegment(QStringLiteral("Hello everyone"), 0, 2, CaptureChannel::microphone,
                                    QStringLiteral("Speaker 1"), true);
    auto* second = new StoredSegment(QStringLiteral("Let's begin"), 2, 4, CaptureChannel::systemAudio,
                                     QStringLiteral("Speaker 2"), true);
    context.insert(first);
    context.insert(second);
    session->setSegments({first, second});
    auto* note = new SessionNote(QStringLiteral("- rough"));
    note->setSummaryMarkdown(QStringLiteral("We agreed to ship."));
    context.insert(note);
    session->setNote(note);
    session->setUpdatedAt(updatedAt);
    return session;
}

RecordingSession* sessionNamed(ModelContext& context, const QString& directoryName)
{
    for (RecordingSession* session : context.fetch(FetchDescriptor<RecordingSession>()))
        if (session->directoryName() == directoryName)
            return session;
    return nullptr;
}

ChatLogEntry* addTurn(ModelContext& context, const QString& conversation, const QString& role, const QString& text,
                      const QDateTime& createdAt)
{
    auto* entry = new ChatLogEntry(role, text, conversation, std::nullopt, std::nullopt, createdAt);
    context.insert(entry);
    return entry;
}

// The trace log's lines, without their time stamps.
QStringList traceLines()
{
    QFile log(TraceLog::filePath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            lines.append(QString::fromUtf8(line.mid(blank + 1)));
    }
    return lines;
}

QStringList turnKeys(ModelContext& context, const QString& conversation)
{
    QStringList keys;
    for (ChatLogEntry* entry : context.fetch(FetchDescriptor<ChatLogEntry>()))
        if (entry->conversationId() == conversation)
            keys.append(entry->roleRaw() + QLatin1Char('|') + entry->text());
    keys.sort();
    return keys;
}

class RelaySyncTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        a = std::make_unique<RelayDevice>(QStringLiteral("a"), home(), server, api, clock);
        b = std::make_unique<RelayDevice>(QStringLiteral("b"), home(), server, api, clock);
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        TempHomeTest::TearDown();
    }

    void pass(RelayDevice& device)
    {
        device.context().save();
        awaitTask(device.relay->syncNow());
    }

    int requestsFor(const QString& pathEnd, const QByteArray& method = "GET") const
    {
        int count = 0;
        for (const HttpRequest& request : server.requests())
            if (request.method == method && request.path.endsWith(pathEnd))
                ++count;
        return count;
    }

    FakeHttpServer server;
    FakeContentsApi api{server};
    ManualRelayClock clock;
    std::unique_ptr<RelayDevice> a;
    std::unique_ptr<RelayDevice> b;
};

// ---- to-dos ------------------------------------------------------------------

TEST_F(RelaySyncTest, MergeFollowsTheStageTable)
{
    enum Outcome { take, newer, keep };
    // Rows: remote state; columns: local open … trashed.
    const QList<TaskState> states{TaskState::open, TaskState::tossed, TaskState::running, TaskState::needsUser,
                                  TaskState::failed, TaskState::done, TaskState::trashed};
    const QList<QList<Outcome>> table{
        {newer, keep, keep, keep, keep, keep, keep},
        {take, newer, keep, keep, keep, keep, keep},
        {take, take, newer, keep, keep, keep, keep},
        {take, take, take, newer, newer, keep, keep},
        {take, take, take, newer, newer, keep, keep},
        {take, take, take, take, take, newer, keep},
        {take, take, take, take, take, take, newer},
    };
    ModelContext& context = a->context();
    clock.setNow(at(60));
    for (int r = 0; r < states.size(); ++r) {
        for (int l = 0; l < states.size(); ++l) {
            // Each cell twice: the remote copy older and newer than the local one.
            for (bool remoteNewer : {false, true}) {
                TodoTask* local = addTodo(context, QStringLiteral("local"), states[l], at(10));
                TaskWire wire(*local);
                wire.title = QStringLiteral("remote");
                wire.stateRaw = toRaw(states[r]);
                wire.updatedAt = remoteNewer ? at(20) : at(5);
                a->relay->mergeTasks({wire}, context);
                const bool applied = local->title() == QLatin1String("remote");
                const bool expected = table[r][l] == take || (table[r][l] == newer && remoteNewer);
                EXPECT_EQ(applied, expected) << "remote " << toRaw(states[r]).toStdString() << " local "
                                             << toRaw(states[l]).toStdString() << " newer " << remoteNewer;
                context.remove(local);
            }
        }
    }
}

TEST_F(RelaySyncTest, MergeEdgeCases)
{
    ModelContext& context = a->context();
    clock.setNow(at(0).addDays(30));
    TodoTask* open = addTodo(context, QStringLiteral("open"), TaskState::open, at(10));
    TodoTask* done = addTodo(context, QStringLiteral("done"), TaskState::done, at(10));
    TodoTask* oldTrash = addTodo(context, QStringLiteral("old trash"), TaskState::trashed, clock.now().addSecs(-604801));
    TodoTask* freshTrash = addTodo(context, QStringLiteral("fresh trash"), TaskState::trashed, clock.now().addSecs(-604700));
    const QUuid oldTrashUid = oldTrash->uid();

    TaskWire unknown(*open);
    unknown.stateRaw = QStringLiteral("archived");
    unknown.updatedAt = at(20);
    TaskWire unknownOnDone(*done);
    unknownOnDone.stateRaw = QStringLiteral("archived");
    unknownOnDone.updatedAt = at(20);
    TaskWire equalDate(*open);
    equalDate.title = QStringLiteral("same date");
    equalDate.updatedAt = at(20);
    TaskWire arrived;
    arrived.uid = QUuid::createUuid();
    arrived.title = QStringLiteral("from phone");
    arrived.createdAt = at(1);
    arrived.updatedAt = at(2);
    arrived.stateRaw = QStringLiteral("mystery");
    arrived.actionKindRaw = QStringLiteral("draft");
    arrived.sourceRaw = QStringLiteral("iphone");
    TaskWire remoteOldTrash = arrived;
    remoteOldTrash.uid = QUuid::createUuid();
    remoteOldTrash.stateRaw = QStringLiteral("trashed");
    remoteOldTrash.updatedAt = clock.now().addDays(-8);

    const QList<TaskWire> written = a->relay->mergeTasks({unknown, unknownOnDone, equalDate, arrived, remoteOldTrash}, context);

    // An unknown state updates an older open to-do; then a record of the
    // same millisecond is the one of the two the tie picks, as the other
    // device picks it.
    const bool sameDateWins = equalDate.winsTieOver(equalDate.encode(), unknown, unknown.encode());
    EXPECT_EQ(open->stateRaw(), sameDateWins ? "open" : "archived");
    EXPECT_EQ(open->state(), TaskState::open);
    EXPECT_EQ(open->title(), sameDateWins ? "same date" : "open");
    EXPECT_NE(sameDateWins, unknown.winsTieOver(unknown.encode(), equalDate, equalDate.encode()));
    EXPECT_EQ(done->state(), TaskState::done);
    TodoTask* inserted = nullptr;
    for (TodoTask* task : todos(context))
        if (task->uid() == arrived.uid)
            inserted = task;
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->title(), "from phone");
    EXPECT_EQ(inserted->sourceRaw(), "iphone");
    EXPECT_EQ(inserted->actionKindRaw(), "draft");
    QSet<QUuid> writtenUids;
    for (const TaskWire& wire : written)
        writtenUids.insert(wire.uid);
    EXPECT_FALSE(writtenUids.contains(oldTrashUid)) << "trashed more than 7 days ago";
    EXPECT_FALSE(writtenUids.contains(remoteOldTrash.uid));
    EXPECT_TRUE(writtenUids.contains(freshTrash->uid()));
    EXPECT_EQ(written.size(), 4);
    EXPECT_FALSE(context.hasChanges()) << "the merge saves";
}

TEST_F(RelaySyncTest, TodosMadeAndMovedOnBothDevicesConverge)
{
    clock.setNow(at(30));
    TodoTask* report = addTodo(a->context(), QStringLiteral("Write report"), TaskState::open, at(1));
    addTodo(a->context(), QStringLiteral("Book flights"), TaskState::open, at(2));
    addTodo(b->context(), QStringLiteral("Call the bank"), TaskState::open, at(3));
    pass(*a);
    EXPECT_EQ(api.commitMessages(), (QStringList{"sync from mac", "mac checking in"})) << "no recordings or chats yet";
    pass(*b);
    pass(*a);
    EXPECT_EQ(todos(a->context()).size(), 3);
    EXPECT_EQ(todos(b->context()).size(), 3);

    // B finishes the report; A, later, reopens its copy with a newer edit.
    TodoTask* reportOnB = todoTitled(b->context(), QStringLiteral("Write report"));
    ASSERT_TRUE(reportOnB);
    reportOnB->setState(TaskState::done);
    reportOnB->setUpdatedAt(at(10));
    report->setState(TaskState::running);
    report->setUpdatedAt(at(20));
    pass(*b);
    pass(*a);
    pass(*b);
    EXPECT_EQ(report->state(), TaskState::done) << "a later stage wins over a newer edit";
    EXPECT_EQ(reportOnB->state(), TaskState::done);
    const auto remote = TaskWire::decodeList(*api.file(QStringLiteral("tasks.json")));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->size(), 3);
    for (const TaskWire& wire : *remote) {
        if (wire.title == QLatin1String("Write report")) {
            EXPECT_EQ(wire.stateRaw, "done");
        }
    }
    EXPECT_FALSE(a->relay->lastError());
    EXPECT_EQ(a->relay->lastSyncAt(), clock.now());
}

// One to-do edited on both devices within one second (the relay's dates
// keep whole seconds), 400 ms apart each way round, or in the same
// millisecond: whichever device passes first, both keep the later edit
// (of one millisecond, the same one), and once they agree no pass writes
// tasks.json again.
TEST_F(RelaySyncTest, EditsOfOneToDoInOneSecondMeetOnTheLaterOne)
{
    struct Case {
        const char* name;
        int msOnA;
        int msOnB;
        bool aFirst;
    };
    const Case cases[] = {
        {"B later, A first", 300, 700, true},
        {"B later, B first", 300, 700, false},
        {"A later, A first", 700, 300, true},
        {"A later, B first", 700, 300, false},
        {"the same millisecond", 500, 500, true},
    };
    const auto tasksWrites = [this] { return requestsFor(QStringLiteral("tasks.json"), "PUT"); };
    int minute = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNow(at(minute));
        const QString title = QStringLiteral("Send the deck %1").arg(minute);
        TodoTask* onA = addTodo(a->context(), title, TaskState::open, at(minute - 20));
        pass(*a);
        pass(*b);
        TodoTask* onB = todoTitled(b->context(), title);
        ASSERT_TRUE(onB);

        const QDateTime second = at(minute - 10);
        onA->setTitle(title + QStringLiteral(" (edited on A)"));
        onA->setUpdatedAt(second.addMSecs(c.msOnA));
        onB->setTitle(title + QStringLiteral(" (edited on B)"));
        onB->setUpdatedAt(second.addMSecs(c.msOnB));
        RelayDevice& first = c.aFirst ? *a : *b;
        RelayDevice& other = c.aFirst ? *b : *a;
        pass(first);
        pass(other);
        pass(first);
        EXPECT_EQ(onA->title().toStdString(), onB->title().toStdString()) << "the devices disagree";
        EXPECT_EQ(onA->updatedAt(), onB->updatedAt());
        if (c.msOnA != c.msOnB)
            EXPECT_EQ(onA->title(), title + (c.msOnA > c.msOnB ? QStringLiteral(" (edited on A)")
                                                                : QStringLiteral(" (edited on B)")));
        const auto remote = TaskWire::decodeList(*api.file(QStringLiteral("tasks.json")));
        ASSERT_TRUE(remote);
        bool found = false;
        for (const TaskWire& wire : *remote)
            if (wire.uid == onA->uid()) {
                found = true;
                EXPECT_EQ(wire.title.toStdString(), onA->title().toStdString()) << "the relay holds another";
            }
        EXPECT_TRUE(found);
        // Settled: further passes write nothing.
        const int settled = tasksWrites();
        pass(other);
        pass(first);
        pass(other);
        EXPECT_EQ(tasksWrites(), settled) << "tasks.json written again at rest";
        minute += 60;
    }
}

TEST_F(RelaySyncTest, AConflictOnTasksIsMergedOnceMoreWithoutLoss)
{
    clock.setNow(at(30));
    addTodo(a->context(), QStringLiteral("From A"), TaskState::open, at(1));
    pass(*a);
    addTodo(a->context(), QStringLiteral("Second from A"), TaskState::open, at(2));

    // B writes between A's read and A's write.
    TaskWire fromB;
    fromB.uid = QUuid::createUuid();
    fromB.title = QStringLiteral("From B");
    fromB.createdAt = at(3);
    fromB.updatedAt = at(3);
    fromB.stateRaw = QStringLiteral("open");
    fromB.actionKindRaw = QStringLiteral("manual");
    fromB.autonomyRationale = QStringLiteral("x");
    fromB.sourceRaw = QStringLiteral("iphone");
    bool interfered = false;
    api.beforeWrite = [&](const QString& path) {
        if (path != QLatin1String("tasks.json") || interfered)
            return;
        interfered = true;
        const QByteArray current = *api.file(path);
        QList<TaskWire> list = *TaskWire::decodeList(current);
        list.append(fromB);
        api.writeFile(path, TaskWire::encodeList(list), QStringLiteral("sync from iphone"));
    };
    pass(*a);
    EXPECT_TRUE(interfered);
    EXPECT_FALSE(a->relay->lastError()) << "the second write settles it";
    EXPECT_TRUE(todoTitled(a->context(), QStringLiteral("From B")));
    QStringList titles;
    const auto written = TaskWire::decodeList(*api.file(QStringLiteral("tasks.json")));
    ASSERT_TRUE(written);
    for (const TaskWire& wire : *written)
        titles.append(wire.title);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"From A", "From B", "Second from A"}));
}

// A to-do step that fails (the file cannot be read, or does not decode)
// reports its error, leaves tasks.json as it was, and the recordings and
// chats are exchanged all the same; the next good pass clears the error.
TEST_F(RelaySyncTest, AFailedTasksStepIsReportedAndTheOtherStepsStillRun)
{
    struct Case {
        const char* name;
        bool serverError;
    };
    for (const Case& c : {Case{"a server error", true}, Case{"an undecodable file", false}}) {
        SCOPED_TRACE(c.name);
        for (const QString& path : api.paths())
            api.removeFile(path);
        a = std::make_unique<RelayDevice>(QStringLiteral("a-") + QString::fromLatin1(c.name).replace(' ', '-'), home(),
                                          server, api, clock);
        clock.setNow(at(30));
        addMeeting(a->context(), QStringLiteral("Standup"), at(5));
        addTurn(a->context(), QStringLiteral("conv-1"), QStringLiteral("user"), QStringLiteral("hello"), at(20));
        addTodo(a->context(), QStringLiteral("local to-do"), TaskState::open, at(6));
        const QByteArray undecodable = R"([{"uid":"x"}])";
        bool failing = true;
        if (c.serverError) {
            api.intercept = [&](const HttpRequest&, const QString& path) -> std::optional<HttpReply> {
                if (failing && path == QLatin1String("tasks.json"))
                    return HttpReply::json(R"({"message":"Server Error"})", 500);
                return std::nullopt;
            };
        } else {
            api.writeFile(QStringLiteral("tasks.json"), undecodable);
        }
        QSignalSpy errors(a->relay.get(), &RelaySync::lastErrorChanged);
        pass(*a);
        ASSERT_TRUE(a->relay->lastError());
        if (c.serverError) {
            EXPECT_TRUE(a->relay->lastError()->contains(QStringLiteral("500"))) << a->relay->lastError()->toStdString();
        }
        EXPECT_FALSE(a->relay->lastSyncAt());
        EXPECT_EQ(api.paths(QStringLiteral("sessions")).size(), 1) << "the recordings step ran";
        EXPECT_EQ(api.paths(QStringLiteral("chats")), QStringList{QStringLiteral("chats/conv-1.json")})
            << "the chats step ran";
        if (!c.serverError) {
            EXPECT_EQ(api.file(QStringLiteral("tasks.json")), undecodable) << "the other device's file is left alone";
        }

        failing = false;
        if (!c.serverError)
            api.writeFile(QStringLiteral("tasks.json"), "[]");
        clock.setNow(at(31));
        pass(*a);
        EXPECT_FALSE(a->relay->lastError());
        EXPECT_EQ(a->relay->lastSyncAt(), at(31));
        EXPECT_EQ(errors.count(), 2) << "set once, cleared once";
        ASSERT_TRUE(api.file(QStringLiteral("tasks.json")));
        EXPECT_TRUE(api.file(QStringLiteral("tasks.json"))->contains("local to-do"));
        api.intercept = nullptr;
    }
}

// Each pass says whether its recordings step took the relay's recordings in:
// not when their listing failed (the relay down), and so when it was read.
TEST_F(RelaySyncTest, APassSaysWhetherItsRecordingsWereTakenIn)
{
    a = std::make_unique<RelayDevice>(QStringLiteral("a-pulls"), home(), server, api, clock);
    clock.setNow(at(30));
    addMeeting(a->context(), QStringLiteral("Standup"), at(5));
    QSignalSpy pulled(a->relay.get(), &RelaySync::recordingsPulled);
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "the listing fails" : "the listing is read");
        api.intercept = [down](const HttpRequest& request, const QString& path) -> std::optional<HttpReply> {
            if (down && request.method == "GET" && path == QLatin1String("sessions"))
                return HttpReply::json(R"({"message":"Server Error"})", 503);
            return std::nullopt;
        };
        pulled.clear();
        pass(*a);
        ASSERT_EQ(pulled.count(), 1);
        EXPECT_EQ(pulled.first().first().toBool(), !down);
        EXPECT_EQ(api.paths(QStringLiteral("sessions")).size(), down ? 0 : 1);
    }
    api.intercept = nullptr;
}

TEST_F(RelaySyncTest, DuplicateUidsAreRepairedAtStart)
{
    TodoTask* first = addTodo(a->context(), QStringLiteral("first"), TaskState::open, at(1));
    TodoTask* second = addTodo(a->context(), QStringLiteral("second"), TaskState::open, at(2));
    second->setUid(first->uid());
    a->context().save();
    const QUuid uid = first->uid();
    a->relay->start(&a->context());
    a->relay->stop();
    const QList<TodoTask*> all = todos(a->context());
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0]->uid(), all[1]->uid());
    EXPECT_TRUE(all[0]->uid() == uid || all[1]->uid() == uid) << "one keeps it";
    EXPECT_FALSE(a->context().hasChanges());
}

// ---- recordings ---------------------------------------------------------------

TEST_F(RelaySyncTest, AReadyRecordingReachesTheOtherDeviceAndARenameComesBack)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Design review"), at(5));
    const QString uid = meeting->directoryName();
    auto* live = new RecordingSession(QStringLiteral("Still recording"), SessionSource::macMeeting,
                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), at(6));
    a->context().insert(live);
    pass(*a);
    EXPECT_EQ(api.paths(QStringLiteral("sessions")), QStringList{QStringLiteral("sessions/") + uid + ".json"})
        << "only ready recordings with content travel";
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("session sync from mac")));

    pass(*b);
    RecordingSession* copy = sessionNamed(b->context(), uid);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), "Design review");
    EXPECT_EQ(copy->state(), SessionState::ready);
    ASSERT_EQ(copy->segments().size(), 2);
    ASSERT_TRUE(copy->note());
    EXPECT_EQ(copy->note()->summaryMarkdown().value_or(QString()), "We agreed to ship.");
    EXPECT_TRUE(copy->audioAssets().isEmpty());

    // Neither device downloads the file again while it is unchanged, nor
    // rewrites its settings file.
    server.clearRequests();
    const int commits = api.commitCount();
    const auto settingsOf = [this](const char* device) {
        QFile file(home().root() + QLatin1Char('/') + QLatin1String(device) + QStringLiteral("/settings.conf"));
        return QFileInfo(file).exists() && file.open(QIODevice::ReadOnly)
                   ? std::optional<std::pair<QByteArray, QDateTime>>({file.readAll(), QFileInfo(file).lastModified()})
                   : std::nullopt;
    };
    const auto settingsA = settingsOf("a");
    const auto settingsB = settingsOf("b");
    ASSERT_TRUE(settingsA && settingsB);
    pass(*a);
    pass(*b);
    EXPECT_EQ(requestsFor(uid + QStringLiteral(".json")), 0);
    EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), 0);
    EXPECT_EQ(api.commitCount() - commits, 0) << "nothing changed, nothing written: " << api.commitMessages().join(", ").toStdString();
    EXPECT_EQ(settingsOf("a"), settingsA) << "the stored maps are rewritten only when they change";
    EXPECT_EQ(settingsOf("b"), settingsB);

    // A change to any carried field alone (a segment's text) is uploaded.
    meeting->segments()[0]->setText(QStringLiteral("Hello, everyone"));
    pass(*a);
    EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), 1);
    EXPECT_TRUE(SessionWire::decode(*api.file(QStringLiteral("sessions/") + uid + ".json"))->segments[0].text == "Hello, everyone");

    // B names the first speaker; the rename travels back to A.
    for (StoredSegment* segment : copy->segments())
        if (segment->speakerKey() == QLatin1String("Speaker 1"))
            segment->setSpeakerKey(QStringLiteral("Mina"));
    copy->setUpdatedAt(at(20));
    pass(*b);
    pass(*a);
    QStringList speakers;
    for (StoredSegment* segment : meeting->segments())
        speakers.append(segment->speakerKey().value_or(QString()));
    speakers.sort();
    EXPECT_EQ(speakers, (QStringList{"Mina", "Speaker 2"}));
    EXPECT_EQ(meeting->updatedAt(), at(20));
}

// A recording whose final pass heard no speech, as a stop leaves it (a note
// with empty rough notes) or without any note: it travels, and the other
// device learns that its transcript is there, empty, rather than missing.
TEST_F(RelaySyncTest, ARecordingWhosePassFoundNoSpeechTellsTheOtherDevice)
{
    clock.setNow(at(30));
    QStringList uids;
    for (const bool withNote : {true, false}) {
        auto* silent = new RecordingSession(withNote ? QStringLiteral("Quiet room") : QStringLiteral("Quiet, no note"),
                                            SessionSource::voiceMemo,
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), at(5));
        a->context().insert(silent);
        silent->setState(SessionState::ready);
        silent->setDuration(3);
        silent->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
        silent->setProcessingError(QStringLiteral("No speech was found in this recording."));
        if (withNote)
            silent->setNote(new SessionNote(QString()));
        uids.append(silent->directoryName());
    }
    pass(*a);
    for (const QString& uid : uids) {
        SCOPED_TRACE(uid.toStdString());
        const std::optional<QByteArray> file = api.file(QStringLiteral("sessions/") + uid + ".json");
        ASSERT_TRUE(file) << "a recording without speech travels";
        EXPECT_EQ(QJsonDocument::fromJson(*file).object().value("transcriptSource").toString(), "cloudDiarized:en-US");
    }

    pass(*b);
    for (const QString& uid : uids) {
        SCOPED_TRACE(uid.toStdString());
        RecordingSession* copy = sessionNamed(b->context(), uid);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->transcribedByAPass());
        EXPECT_TRUE(copy->segments().isEmpty());
        EXPECT_EQ(copy->processingError(), std::nullopt) << "the message stays on the device of the pass";
    }
    // Neither device writes the recordings again.
    server.clearRequests();
    pass(*b);
    pass(*a);
    for (const QString& uid : uids)
        EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), 0);
}

// The recording went across before its pass found no speech was carried
// (the same change, so not newer), or beside an edit made on the other
// device since: either way the other device takes in what the pass found,
// and writes back only what it holds of its own.
TEST_F(RelaySyncTest, WhatAPassFoundTravelsEvenInAWireThatIsNotNewer)
{
    clock.setNow(at(30));
    struct Case {
        const char* name;
        bool editedOnB;
        int writesBack;  // B's uploads of the recording after taking it in
    };
    const Case cases[] = {
        {"the same change, written before the key", false, 0},
        {"renamed on the other device since", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* silent = new RecordingSession(QStringLiteral("Quiet room"), SessionSource::voiceMemo,
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), at(5));
        a->context().insert(silent);
        silent->setState(SessionState::ready);
        silent->setNote(new SessionNote(QString()));
        const QString uid = silent->directoryName();
        const QString path = QStringLiteral("sessions/") + uid + ".json";
        // As a device of before wrote it, and B took it in.
        SessionWire before(*silent);
        api.writeFile(path, before.encode(), QStringLiteral("session sync from mac"));
        pass(*b);
        RecordingSession* copy = sessionNamed(b->context(), uid);
        ASSERT_TRUE(copy);
        ASSERT_FALSE(copy->transcribedByAPass());
        if (c.editedOnB) {
            copy->setTitle(QStringLiteral("Quiet room (B)"));
            copy->setUpdatedAt(at(20));
        }
        // A's pass finds nothing; the recording's date stays.
        silent->setTranscriptSource(QStringLiteral("localFree:en-US"));
        pass(*a);
        ASSERT_EQ(QJsonDocument::fromJson(*api.file(path)).object().value("transcriptSource").toString(),
                  "localFree:en-US");

        server.clearRequests();
        pass(*b);
        EXPECT_TRUE(copy->transcribedByAPass());
        EXPECT_EQ(copy->transcriptSource(), QStringLiteral("localFree:en-US"));
        EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), c.writesBack);
        pass(*a);
        EXPECT_TRUE(silent->transcribedByAPass());
        EXPECT_EQ(silent->title(), c.editedOnB ? "Quiet room (B)" : "Quiet room");
        // Settled: nothing more goes either way.
        server.clearRequests();
        pass(*b);
        pass(*a);
        EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), 0);
    }
}

// A recording waits on A for its pass, which failed there and is to be
// tried again by itself; B takes it in as waiting on A, transcribes it and
// makes its notes. A takes B's transcript and notes in, and with them the
// end of its wait: it no longer waits, drops its error, its failure and its
// timed try, keeps B's source, and nothing of it travels again either way.
TEST_F(RelaySyncTest, APassDoneOnTheOtherDeviceEndsTheWaitOnThisOne)
{
    clock.setNow(at(30));
    auto* waiting = new RecordingSession(QStringLiteral("Standup"), SessionSource::voiceMemo,
                                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), at(5));
    a->context().insert(waiting);
    waiting->setState(SessionState::ready);
    waiting->setDuration(16);
    waiting->setNote(new SessionNote(QString()));
    waiting->setQualityPassPending(true);
    const QString uid = waiting->directoryName();
    const QString path = QStringLiteral("sessions/") + uid + ".json";
    PassFailure failure;
    failure.trouble = UserFacingError::Trouble::busy;
    failure.service = QStringLiteral("OpenAI");
    const PassFailure kept = PassRetryScheduler::shared().passFailed(uid, failure);
    waiting->setProcessingError(kept.storedMessage);
    ASSERT_TRUE(PassRetryScheduler::shared().hasPlannedTry(uid));
    pass(*a);
    ASSERT_EQ(QJsonDocument::fromJson(*api.file(path)).object().value("noTranscriptReason").toString(), "waiting");

    pass(*b);
    RecordingSession* copy = sessionNamed(b->context(), uid);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->noTranscriptReason(), NoTranscriptReason::waiting);
    EXPECT_FALSE(copy->qualityPassPending());
    // B's pass, as it stores its transcript and notes.
    copy->setSegments({b->context().insert(new StoredSegment(QStringLiteral("We ship on Friday."), 0, 3,
                                                             CaptureChannel::microphone, QStringLiteral("A"), true))});
    copy->setTranscriptSource(QStringLiteral("cloudDiarized:ko-KR"));
    copy->setNoTranscriptReason(std::nullopt);
    copy->note()->setSummaryMarkdown(QStringLiteral("Friday."));
    copy->setUpdatedAt(at(25));
    pass(*b);
    const QJsonObject written = QJsonDocument::fromJson(*api.file(path)).object();
    EXPECT_EQ(written.value("transcriptSource").toString(), "cloudDiarized:ko-KR");
    EXPECT_FALSE(written.contains("noTranscriptReason"));

    pass(*a);
    EXPECT_FALSE(waiting->qualityPassPending());
    EXPECT_EQ(waiting->processingError(), std::nullopt);
    EXPECT_EQ(waiting->transcriptSource(), QStringLiteral("cloudDiarized:ko-KR"));
    ASSERT_EQ(waiting->segments().size(), 1);
    EXPECT_EQ(waiting->note()->summaryMarkdown(), QStringLiteral("Friday."));
    EXPECT_FALSE(PassRetryScheduler::shared().hasPlannedTry(uid));
    EXPECT_FALSE(PassRetryScheduler::shared().failureOf(uid));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("relay: ") + uid
                                      + " was transcribed on another device, it no longer waits for a pass here"));

    server.clearRequests();
    pass(*a);
    pass(*b);
    EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), 0);
}

// Recordings whose pass made their transcript before the wire carried its
// source were uploaded without it, and without the milliseconds of their
// change: they are not uploaded again for those keys alone, while any later
// change of theirs goes with them.
TEST_F(RelaySyncTest, ATranscriptsSourceAloneSendsNoRecordingAgain)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Design review"), at(5));
    meeting->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    a->context().save();
    const QString name = meeting->directoryName() + QStringLiteral(".json");
    // As the device wrote it before: the file without the key, and its
    // fingerprint of that file.
    QJsonObject before = SessionWire(*meeting).toJson();
    before.remove(QStringLiteral("transcriptSource"));
    before.remove(QStringLiteral("updatedAtMilliseconds"));
    const QString sha = api.writeFile(QStringLiteral("sessions/") + name, RelayCodec::encode(before),
                                      QStringLiteral("session sync from mac"));
    a->settings.setObject(QString::fromLatin1(RelaySync::sessionShasKey), QVariantMap{{name, sha}});
    a->settings.setObject(QString::fromLatin1(RelaySync::sessionPushedHashesKey),
                          QVariantMap{{name, RelaySync::sessionFingerprint(QJsonDocument(before).toJson(QJsonDocument::Compact))}});

    server.clearRequests();
    pass(*a);
    EXPECT_EQ(requestsFor(name, "PUT"), 0) << "sent again for its transcript's source alone";

    meeting->setTitle(QStringLiteral("Design review, renamed"));
    meeting->setUpdatedAt(at(10));
    pass(*a);
    EXPECT_EQ(requestsFor(name, "PUT"), 1);
    EXPECT_EQ(QJsonDocument::fromJson(*api.file(QStringLiteral("sessions/") + name)).object().value("transcriptSource").toString(),
              "cloudDiarized:en-US");
    EXPECT_TRUE(QJsonDocument::fromJson(*api.file(QStringLiteral("sessions/") + name)).object().contains("updatedAtMilliseconds"));
}

// The channel files a meeting was made of travel with it: the other device
// keeps them, and neither device writes the recording again for them, nor
// for a file downloaded there, nor (the device that uploaded it before they
// travelled) for the key alone.
TEST_F(RelaySyncTest, TheChannelFilesOfAMeetingTravelAndSendNothingAgain)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Design review"), at(5));
    const QString uid = meeting->directoryName();
    for (const CaptureChannel channel : {CaptureChannel::microphone, CaptureChannel::systemAudio}) {
        auto* asset = new AudioAsset(channel, uid + QLatin1Char('/') + toRaw(channel) + QStringLiteral(".m4a"), 120);
        a->context().insert(asset);
        meeting->appendToAudioAssets(asset);
    }
    a->context().save();
    pass(*a);
    const QString name = uid + QStringLiteral(".json");
    EXPECT_EQ(QJsonDocument::fromJson(*api.file(QStringLiteral("sessions/") + name)).object().value("audioChannels"),
              QJsonArray({"microphone", "systemAudio"}));
    pass(*b);
    RecordingSession* copy = sessionNamed(b->context(), uid);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->recordedChannels(), (QStringList{"microphone", "systemAudio"}));
    EXPECT_TRUE(copy->audioAssets().isEmpty());

    // B downloads the microphone's file alone.
    auto* downloaded = new AudioAsset(CaptureChannel::microphone, uid + QStringLiteral("/microphone.m4a"), 120);
    b->context().insert(downloaded);
    copy->appendToAudioAssets(downloaded);
    b->context().save();
    EXPECT_EQ(copy->sidesMissingHere(), QStringList{"systemAudio"});
    server.clearRequests();
    pass(*b);
    pass(*a);
    EXPECT_EQ(requestsFor(name, "PUT"), 0);

    // As A wrote it before the key (and before the milliseconds of its
    // change, which came to the wire in the same round): not sent again for
    // the keys alone.
    QJsonObject before = SessionWire(*meeting).toJson();
    before.remove(QStringLiteral("audioChannels"));
    before.remove(QStringLiteral("updatedAtMilliseconds"));
    const QString sha = api.writeFile(QStringLiteral("sessions/") + name, RelayCodec::encode(before),
                                      QStringLiteral("session sync from mac"));
    a->settings.setObject(QString::fromLatin1(RelaySync::sessionShasKey), QVariantMap{{name, sha}});
    a->settings.setObject(QString::fromLatin1(RelaySync::sessionPushedHashesKey),
                          QVariantMap{{name, RelaySync::sessionFingerprint(QJsonDocument(before).toJson(QJsonDocument::Compact))}});
    server.clearRequests();
    pass(*a);
    EXPECT_EQ(requestsFor(name, "PUT"), 0) << "sent again for its channel files alone";
}

TEST_F(RelaySyncTest, InterleavedRecordingWritesMeetA409AndSettleWithTheLaterEdit)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Planning"), at(5));
    const QString uid = meeting->directoryName();
    const QString path = QStringLiteral("sessions/") + uid + ".json";
    pass(*a);
    pass(*b);
    RecordingSession* copy = sessionNamed(b->context(), uid);
    ASSERT_TRUE(copy);

    // A edits the title; B, later, edits it too and writes between A's
    // listing and A's upload.
    meeting->setTitle(QStringLiteral("Planning (A)"));
    meeting->setUpdatedAt(at(10));
    copy->setTitle(QStringLiteral("Planning (B)"));
    copy->setUpdatedAt(at(12));
    b->context().save();
    bool interfered = false;
    api.beforeWrite = [&](const QString& written) {
        if (written == path && !interfered) {
            interfered = true;
            api.writeFile(path, SessionWire(*copy).encode(), QStringLiteral("session sync from mac"));
        }
    };
    const int putsBefore = requestsFor(uid + QStringLiteral(".json"), "PUT");
    pass(*a);
    ASSERT_TRUE(interfered);
    EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT") - putsBefore, 1);
    EXPECT_EQ(SessionWire::decode(*api.file(path))->title, "Planning (B)") << "A's stale upload was refused";
    EXPECT_EQ(meeting->title(), "Planning (A)");
    api.beforeWrite = nullptr;

    clock.setNow(at(31));
    pass(*a);
    pass(*b);
    EXPECT_EQ(meeting->title(), "Planning (B)") << "the later edit wins";
    EXPECT_EQ(copy->title(), "Planning (B)");
    EXPECT_EQ(SessionWire::decode(*api.file(path))->title, "Planning (B)");
}

// Two devices change one recording in the same second (the relay's dates
// keep whole seconds): after one pass each way, whichever device passes
// first, both hold the later change, to the millisecond, and the relay's
// file holds its bytes; changes of the same millisecond meet on one of the
// two. The same change made on both sends nothing from the second, and
// changes a second apart still go to the later one.
TEST_F(RelaySyncTest, ChangesOfTheSameSecondMeetOnOneVersion)
{
    struct Case {
        const char* name;
        QString roughOnA;
        int msOnA;
        QString roughOnB;
        int msOnB;
        bool aFirst;
        int puts;  // uploads of the recording after the changes
        std::optional<QString> kept;
    };
    const Case cases[] = {
        {"different notes, A first", QStringLiteral("A's action item"), 200, QStringLiteral("B's speaker"), 700, true,
         -1, std::nullopt},
        {"different notes, B first", QStringLiteral("A's action item"), 200, QStringLiteral("B's speaker"), 700, false,
         -1, std::nullopt},
        {"A 100 ms later, A first", QStringLiteral("A's action item"), 300, QStringLiteral("B's speaker"), 200, true,
         -1, std::nullopt},
        {"A 100 ms later, B first", QStringLiteral("A's action item"), 300, QStringLiteral("B's speaker"), 200, false,
         -1, std::nullopt},
        {"the same millisecond, A first", QStringLiteral("A's action item"), 400, QStringLiteral("B's speaker"), 400,
         true, -1, std::nullopt},
        {"the same millisecond, B first", QStringLiteral("A's action item"), 400, QStringLiteral("B's speaker"), 400,
         false, -1, std::nullopt},
        {"the same notes", QStringLiteral("the same words"), 100, QStringLiteral("the same words"), 900, true, 1,
         QStringLiteral("the same words")},
        {"a second apart", QStringLiteral("A's action item"), 900, QStringLiteral("B's speaker"), 1000, true, 2,
         QStringLiteral("B's speaker")},
    };
    int minute = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNow(at(minute));
        RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Planning"), at(minute - 20));
        const QString uid = meeting->directoryName();
        const QString path = QStringLiteral("sessions/") + uid + ".json";
        pass(*a);
        pass(*b);
        RecordingSession* copy = sessionNamed(b->context(), uid);
        ASSERT_TRUE(copy);

        const QDateTime second = at(minute - 10);
        meeting->note()->setRoughMarkdown(c.roughOnA);
        meeting->setUpdatedAt(second.addMSecs(c.msOnA));
        copy->note()->setRoughMarkdown(c.roughOnB);
        copy->setUpdatedAt(second.addMSecs(c.msOnB));
        // The version the rule keeps: the later change, and where even the
        // milliseconds are equal, the one the hash of the two files picks.
        const SessionWire wireOfA(*meeting);
        const SessionWire wireOfB(*copy);
        const bool aWins = c.msOnA != c.msOnB ? c.msOnA > c.msOnB
                                              : wireOfA.winsTieOver(wireOfA.encode(), wireOfB, wireOfB.encode());
        const int putsBefore = requestsFor(uid + QStringLiteral(".json"), "PUT");
        RelayDevice& first = c.aFirst ? *a : *b;
        RelayDevice& other = c.aFirst ? *b : *a;
        pass(first);
        pass(other);
        pass(first);
        const std::string onA = SessionWire(*meeting).encode().toStdString();
        const std::string onB = SessionWire(*copy).encode().toStdString();
        EXPECT_EQ(onA, onB) << "the devices disagree";
        EXPECT_EQ(api.file(path).value_or(QByteArray()).toStdString(), onA) << "the relay holds another version";
        EXPECT_EQ(meeting->note()->roughMarkdown(), c.kept.value_or(aWins ? c.roughOnA : c.roughOnB));
        if (c.puts >= 0)
            EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT") - putsBefore, c.puts);
        else
            EXPECT_LE(requestsFor(uid + QStringLiteral(".json"), "PUT") - putsBefore, 2);
        // Settled: further passes send nothing.
        const int settled = requestsFor(uid + QStringLiteral(".json"), "PUT");
        pass(other);
        pass(first);
        EXPECT_EQ(requestsFor(uid + QStringLiteral(".json"), "PUT"), settled);
        EXPECT_EQ(SessionWire(*meeting).encode().toStdString(), onA);
        minute += 60;
    }
}

// A modification date beyond now plus a small skew never wins a merge: not
// for a recording, not for a to-do; a believable date beats such a date held
// locally.
TEST_F(RelaySyncTest, AFarFutureDateNeverWinsAMerge)
{
    const QDateTime now = at(30);
    const QDateTime far = QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime skew = now.addSecs(RelaySync::futureSkewSeconds);
    struct Case {
        const char* name;
        QDateTime candidate;
        QDateTime held;
        bool wins;
    };
    const QList<Case> cases{
        {"later", at(20), at(10), true},
        {"earlier", at(10), at(20), false},
        {"equal", at(10), at(10), false},
        {"ahead within the skew", skew, at(10), true},
        {"just past the skew", skew.addSecs(1), at(10), false},
        {"far future", far, at(10), false},
        {"a believable date over a far-future one", at(10), far, true},
        {"far future over far future", far.addDays(1), far, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelaySync::changedLater(c.candidate, c.held, now), c.wins) << c.name;

    clock.setNow(now);
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Planning"), at(5));
    const QString path = QStringLiteral("sessions/") + meeting->directoryName() + ".json";
    pass(*a);
    ASSERT_TRUE(api.file(path));

    // Another device's copy dated 2099 leaves the title and summary alone.
    SessionWire future = *SessionWire::decode(*api.file(path));
    future.title = QStringLiteral("Overwritten");
    future.updatedAt = far;
    api.writeFile(path, future.encode(), QStringLiteral("session sync from phone"));
    clock.setNow(at(31));
    pass(*a);
    EXPECT_EQ(meeting->title(), "Planning");
    ASSERT_TRUE(meeting->note());
    EXPECT_EQ(meeting->note()->summaryMarkdown().value_or(QString()), "We agreed to ship.");
    EXPECT_EQ(meeting->updatedAt(), at(5));

    // A believable edit from the other device wins over a local 2099 date.
    meeting->setUpdatedAt(far);
    a->context().save();
    SessionWire edit = future;
    edit.title = QStringLiteral("Planning, renamed");
    edit.updatedAt = at(32);
    api.writeFile(path, edit.encode(), QStringLiteral("session sync from phone"));
    clock.setNow(at(33));
    pass(*a);
    EXPECT_EQ(meeting->title(), "Planning, renamed");

    // The same for a to-do at the same stage.
    TodoTask* todo = addTodo(a->context(), QStringLiteral("Send the minutes"), TaskState::open, at(10));
    TaskWire wire(*todo);
    wire.title = QStringLiteral("Overwritten");
    wire.updatedAt = far;
    a->relay->mergeTasks({wire}, a->context());
    EXPECT_EQ(todo->title(), "Send the minutes");
}

// ---- chats --------------------------------------------------------------------

// ---- deleted recordings ---------------------------------------------------------

namespace {

// The library's Delete as the relay sees it: the recording leaves the
// store, and its name is noted in the device's settings.
void deleteHere(RelayDevice& device, RecordingSession* session)
{
    SessionDeletions::note(device.settings, session->directoryName(), device.relay->now());
    device.context().remove(session);
    device.context().save();
}

HttpReply unavailable()
{
    return HttpReply::json(R"({"message":"Service Unavailable"})", 503);
}

} // namespace

// A deletes a recording B holds, first while the relay cannot be reached.
// Back online, A leaves a mark beside the folder and deletes the file. B
// keeps its copy and sends none of its changes; a device that joins later
// does not take it in. A file written again by a device that knows no marks
// is not read, and A deletes it again.
TEST_F(RelaySyncTest, ADeletedRecordingLeavesTheRelayAndIsNeitherTakenInNorSentAgain)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Design review"), at(5));
    const QString uid = meeting->directoryName();
    const QString file = QStringLiteral("sessions/") + uid + QStringLiteral(".json");
    const QString mark = QStringLiteral("deleted-sessions/") + uid + QStringLiteral(".json");
    const auto asked = [this](const QString& path, const QByteArray& method = "GET") {
        return requestsFor(QStringLiteral("/contents/") + path, method);
    };
    pass(*a);
    pass(*b);
    RecordingSession* copy = sessionNamed(b->context(), uid);
    ASSERT_TRUE(copy);

    deleteHere(*a, meeting);
    api.intercept = [](const HttpRequest&, const QString&) { return std::optional<HttpReply>(unavailable()); };
    server.clearRequests();
    pass(*a);
    EXPECT_EQ(asked(file, "DELETE"), 0);
    api.intercept = nullptr;
    ASSERT_TRUE(api.file(file));

    clock.setNow(at(50));
    server.clearRequests();
    pass(*a);
    EXPECT_FALSE(api.file(file));
    EXPECT_EQ(asked(file, "DELETE"), 1);
    EXPECT_EQ(asked(mark, "PUT"), 1);
    EXPECT_EQ(RelayCodec::decodeObject(api.file(mark).value_or(QByteArray())),
              (QJsonObject{{"deletedAt", "2026-03-02T08:30:00Z"}, {"uid", uid}}))
        << "the mark tells when the recording was deleted";
    EXPECT_EQ(api.commitMessages().count(QStringLiteral("session deleted from mac")), 2);
    EXPECT_TRUE(api.paths(QStringLiteral("sessions")).isEmpty());

    // B: its copy stays, and a change made to it stays there.
    copy->setTitle(QStringLiteral("Design review, renamed on B"));
    copy->setUpdatedAt(at(55));
    clock.setNow(at(60));
    server.clearRequests();
    pass(*b);
    ASSERT_TRUE(sessionNamed(b->context(), uid));
    EXPECT_EQ(sessionNamed(b->context(), uid)->title(), "Design review, renamed on B");
    EXPECT_EQ(asked(file, "PUT") + asked(file, "DELETE") + asked(mark, "PUT") + asked(mark, "DELETE"), 0);

    // A device that joins now, and the later passes of all three.
    RelayDevice c(QStringLiteral("c"), home(), server, api, clock);
    for (int round = 0; round < 2; ++round) {
        pass(c);
        pass(*a);
        pass(*b);
    }
    EXPECT_FALSE(sessionNamed(c.context(), uid));
    EXPECT_FALSE(sessionNamed(a->context(), uid));
    EXPECT_EQ(asked(file) + asked(file, "PUT") + asked(file, "DELETE") + asked(mark, "PUT") + asked(mark, "DELETE"), 0);
    EXPECT_FALSE(api.file(file));

    // A device that knows no marks sends the file again. C does not read
    // it, also in a pass that cannot read the marks (that pass takes nothing
    // in); A deletes it again.
    api.writeFile(file, SessionWire(*copy).encode(), QStringLiteral("session sync from mac"));
    server.clearRequests();
    api.intercept = [](const HttpRequest& request, const QString& path) {
        return request.method == "GET" && path == QLatin1String("deleted-sessions") ? std::optional(unavailable())
                                                                                     : std::nullopt;
    };
    QSignalSpy pulled(c.relay.get(), &RelaySync::recordingsPulled);
    pass(c);
    ASSERT_EQ(pulled.count(), 1);
    EXPECT_FALSE(pulled.first().first().toBool());
    api.intercept = nullptr;
    pass(c);
    EXPECT_FALSE(sessionNamed(c.context(), uid));
    EXPECT_EQ(asked(file), 0);
    pass(*a);
    EXPECT_FALSE(sessionNamed(a->context(), uid));
    EXPECT_EQ(asked(file, "DELETE"), 1);
    EXPECT_FALSE(api.file(file));
}

// A recording deleted on A and put back from the trash there (the store
// holds it again, as the next start restores it): its mark goes, its file is
// sent anew, a device that never had it takes it in, and B's changes travel
// again. While the mark cannot be removed, nothing of it is sent.
TEST_F(RelaySyncTest, ARecordingPutBackFromTheTrashTravelsAgain)
{
    clock.setNow(at(30));
    RecordingSession* meeting = addMeeting(a->context(), QStringLiteral("Design review"), at(5));
    const QString uid = meeting->directoryName();
    const QString file = QStringLiteral("sessions/") + uid + QStringLiteral(".json");
    const QString mark = QStringLiteral("deleted-sessions/") + uid + QStringLiteral(".json");
    const auto asked = [this](const QString& path, const QByteArray& method = "GET") {
        return requestsFor(QStringLiteral("/contents/") + path, method);
    };
    pass(*a);
    pass(*b);
    const SessionWire kept(*meeting);
    deleteHere(*a, meeting);
    pass(*a);
    ASSERT_TRUE(api.file(mark));
    ASSERT_FALSE(api.file(file));

    auto* back = new RecordingSession(kept.title, SessionSource::macMeeting, uid, at(5));
    kept.apply(*back, a->context());
    a->context().insert(back);
    bool refuse = true;
    api.intercept = [&](const HttpRequest& request, const QString& path) {
        return refuse && request.method == "DELETE" && path == mark ? std::optional(unavailable()) : std::nullopt;
    };
    server.clearRequests();
    pass(*a);
    EXPECT_EQ(asked(mark, "DELETE"), 1);
    EXPECT_EQ(asked(file, "PUT"), 0) << "sent while its mark stands";
    EXPECT_TRUE(SessionDeletions::all(a->settings).contains(uid));

    refuse = false;
    pass(*a);
    EXPECT_FALSE(api.file(mark));
    EXPECT_EQ(asked(file, "PUT"), 1);
    EXPECT_EQ(SessionWire::decode(api.file(file).value_or(QByteArray())), kept);
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("session restored from mac")));
    EXPECT_TRUE(SessionDeletions::all(a->settings).isEmpty());

    RelayDevice c(QStringLiteral("c"), home(), server, api, clock);
    pass(c);
    ASSERT_TRUE(sessionNamed(c.context(), uid));
    EXPECT_EQ(sessionNamed(c.context(), uid)->title(), "Design review");

    server.clearRequests();
    pass(*b);
    pass(*a);
    EXPECT_EQ(asked(file, "PUT"), 0) << "B holds what the file holds";
    RecordingSession* onB = sessionNamed(b->context(), uid);
    ASSERT_TRUE(onB);
    onB->setTitle(QStringLiteral("Design review, renamed on B"));
    onB->setUpdatedAt(at(40));
    clock.setNow(at(45));
    pass(*b);
    pass(c);
    EXPECT_EQ(asked(file, "PUT"), 1);
    EXPECT_EQ(sessionNamed(c.context(), uid)->title(), "Design review, renamed on B");
}

TEST_F(RelaySyncTest, ChatsMergeToTheUnionWithoutDuplicateTurns)
{
    clock.setNow(at(600));
    addTurn(a->context(), QStringLiteral("conv-1"), QStringLiteral("user"), QStringLiteral("hi from A"), at(1));
    addTurn(a->context(), QStringLiteral("conv-1"), QStringLiteral("assistant"), QStringLiteral("hello"), at(2));
    addTurn(b->context(), QStringLiteral("conv-1"), QStringLiteral("user"), QStringLiteral("hi from B"), at(3));
    addTurn(b->context(), QStringLiteral("conv-2"), QStringLiteral("user"), QStringLiteral("other"), at(4));
    // An id that would name a path outside the folder is never pushed.
    addTurn(a->context(), QStringLiteral("../escape"), QStringLiteral("user"), QStringLiteral("no"), at(5));
    pass(*a);
    pass(*b);
    pass(*a);
    pass(*b);
    const QStringList expected{"assistant|hello", "user|hi from A", "user|hi from B"};
    EXPECT_EQ(turnKeys(a->context(), QStringLiteral("conv-1")), expected);
    EXPECT_EQ(turnKeys(b->context(), QStringLiteral("conv-1")), expected);
    EXPECT_EQ(turnKeys(a->context(), QStringLiteral("conv-2")), QStringList{"user|other"});
    EXPECT_EQ(api.paths(QStringLiteral("chats")), (QStringList{"chats/conv-1.json", "chats/conv-2.json"}));
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("chat sync from mac")));

    // At rest: nothing fetched or written again.
    server.clearRequests();
    pass(*a);
    pass(*b);
    EXPECT_EQ(requestsFor(QStringLiteral("conv-1.json")), 0);
    EXPECT_EQ(requestsFor(QStringLiteral("conv-1.json"), "PUT"), 0);
}

TEST_F(RelaySyncTest, ChatWindowAndLimit)
{
    clock.setNow(at(0).addDays(40));
    const QDateTime cutoff = clock.now().addSecs(-2592000);
    addTurn(a->context(), QStringLiteral("edge"), QStringLiteral("user"), QStringLiteral("x"), cutoff);
    addTurn(a->context(), QStringLiteral("stale"), QStringLiteral("user"), QStringLiteral("x"), cutoff.addSecs(-1));
    for (int i = 0; i < 60; ++i)
        addTurn(a->context(), QStringLiteral("recent-%1").arg(i), QStringLiteral("user"), QStringLiteral("x"),
                clock.now().addSecs(-i - 1));
    pass(*a);
    const QStringList paths = api.paths(QStringLiteral("chats"));
    EXPECT_EQ(paths.size(), 60) << "the 60 most recent";
    EXPECT_FALSE(paths.contains(QStringLiteral("chats/edge.json"))) << "the 61st";
    EXPECT_FALSE(paths.contains(QStringLiteral("chats/stale.json")));

    // With room in the window, the conversation exactly 30 days old travels.
    for (ChatLogEntry* entry : a->context().fetch(FetchDescriptor<ChatLogEntry>()))
        if (entry->conversationId().startsWith(QLatin1String("recent-")))
            a->context().remove(entry);
    pass(*a);
    EXPECT_TRUE(api.paths(QStringLiteral("chats")).contains(QStringLiteral("chats/edge.json")));
    EXPECT_FALSE(api.paths(QStringLiteral("chats")).contains(QStringLiteral("chats/stale.json")));
}

// ---- the loop and the debounce --------------------------------------------------

class RelayLoopTest : public RelaySyncTest {
protected:
    // Runs the event loop until `count` passes have finished.
    bool waitForPasses(QSignalSpy& spy, int count) { return waitUntil([&] { return spy.count() >= count; }, 20000); }
};

TEST_F(RelayLoopTest, EachTickRunsThePassThenTheJobsInOrderEvenWithoutARelay)
{
    QStringList ran;
    using Kind = RelaySync::TickJob;
    const QList<std::pair<Kind, QString>> jobs{{Kind::nightlyDigest, "digest"}, {Kind::inboundHarvest, "harvest"},
                                                {Kind::vaultImport, "vault"}, {Kind::morningBriefing, "briefing"},
                                                {Kind::todoSweep, "sweep"}};
    for (const auto& [kind, name] : jobs) {
        a->relay->setTickJob(kind, [&ran, name = name](ModelContext&, QDateTime) -> QCoro::Task<> {
            ran.append(name);
            co_return;
        });
    }
    a->relay->setRelayFactory([] { return std::optional<GitHubRelay>(); });
    QSignalSpy ticks(a->relay.get(), &RelaySync::tickFinished);
    QSignalSpy passes(a->relay.get(), &RelaySync::passFinished);
    a->relay->start(&a->context());
    clock.advance(0);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() == 1; }));
    EXPECT_EQ(ran, (QStringList{"harvest", "briefing", "sweep", "vault", "digest"}));
    EXPECT_EQ(passes.count(), 0) << "no relay, no pass";
    EXPECT_FALSE(a->relay->lastSyncAt());
    EXPECT_FALSE(a->relay->lastError());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(clock.pendingDueTimes(), std::vector<double>{60}) << "the next tick 60 s after the work";

    clock.advance(59);
    EXPECT_EQ(ticks.count(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() == 2; }));
    EXPECT_EQ(ran.size(), 10);
    a->relay->stop();
}

TEST_F(RelayLoopTest, TheLoopRunsAPassBeforeItsJobs)
{
    QStringList order;
    QObject::connect(a->relay.get(), &RelaySync::passFinished, [&] { order.append(QStringLiteral("pass")); });
    a->relay->setTickJob(RelaySync::TickJob::todoSweep, [&order](ModelContext&, QDateTime) -> QCoro::Task<> {
        order.append(QStringLiteral("sweep"));
        co_return;
    });
    QSignalSpy ticks(a->relay.get(), &RelaySync::tickFinished);
    a->relay->start(&a->context());
    clock.advance(0);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() == 1; }));
    EXPECT_EQ(order, (QStringList{"pass", "sweep"}));
    EXPECT_TRUE(a->relay->lastSyncAt());
    a->relay->stop();
}

TEST_F(RelayLoopTest, DebounceTable)
{
    a->relay->start(&a->context());
    a->relay->stop();  // only debounced passes here
    QSignalSpy passes(a->relay.get(), &RelaySync::passFinished);

    // Two 3-second requests one second apart: one pass, 4 seconds after the first.
    a->relay->scheduleSync(3);
    clock.advance(1);
    a->relay->scheduleSync(3);
    clock.advance(2.9);
    EXPECT_EQ(passes.count(), 0);
    clock.advance(0.1);
    ASSERT_TRUE(waitForPasses(passes, 1));
    EXPECT_FALSE(a->relay->hasPendingSync());

    // A 2-second request while a 10-second one waits: the pass 2 seconds
    // later, the 10-second one never.
    a->relay->scheduleSync(10);
    clock.advance(1);
    a->relay->scheduleSync(2);
    clock.advance(2);
    ASSERT_TRUE(waitForPasses(passes, 2));
    clock.advance(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.count(), 2);

    // A debounced pass due while another runs is dropped.
    api.intercept = [&](const HttpRequest&, const QString& path) -> std::optional<HttpReply> {
        if (path == QLatin1String("tasks.json")) {
            HttpReply slow = HttpReply::json("[]", 404);
            slow.delayMs = 300;
            return slow;
        }
        return std::nullopt;
    };
    QCoro::Task<> running = a->relay->syncNow();
    EXPECT_TRUE(a->relay->isSyncing());
    a->relay->scheduleSync(0);
    clock.advance(0);
    awaitTask(std::move(running));
    EXPECT_EQ(passes.count(), 3) << "the debounced one returned at its guard";
}

// ---- arrived to-dos -------------------------------------------------------------

TEST_F(RelaySyncTest, ArrivedTodosAreStartedOrClassifiedOnce)
{
    QList<QString> started;
    QList<QString> classified;
    RelaySync::TaskEngineHooks hooks;
    hooks.run = [&](TodoTask& task) { started.append(task.title()); };
    hooks.classify = [&](TodoTask* task) -> QCoro::Task<> {
        classified.append(task->title());
        task->setActionKind(TaskActionKind::research);
        task->setAutonomyRationale(QStringLiteral("looks like research"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    };
    a->relay->setTaskEngine(hooks);
    a->settings.setInteger(QStringLiteral("autonomyLevel"), int(AutonomyLevel::readOnly));
    ModelContext& context = a->context();
    addTodo(context, QStringLiteral("tossed here"), TaskState::tossed, at(1));
    TodoTask* fromPhone = addTodo(context, QStringLiteral("from phone"), TaskState::open, at(1), QStringLiteral("iphone"));
    fromPhone->setAutonomyRationale(QString());
    TodoTask* fromMac = addTodo(context, QStringLiteral("from mac"), TaskState::open, at(1), QStringLiteral("mac"));
    fromMac->setAutonomyRationale(QString());
    context.save();
    const QDateTime before = fromPhone->updatedAt();

    a->relay->runArrivedTasks(context);
    a->relay->runArrivedTasks(context);  // the next pass while the first classification still runs
    EXPECT_EQ(started, (QList<QString>{"tossed here", "tossed here"})) << "every pass asks the engine again";
    EXPECT_EQ(classified, QList<QString>{"from phone"}) << "not classified twice at once";
    EXPECT_EQ(a->relay->classificationsRunning(), 1);
    EXPECT_TRUE(clock.pendingDueTimes().empty()) << "a to-do the engine leaves tossed arms no pass of its own";

    ASSERT_TRUE(waitUntil([&] { return a->relay->classificationsRunning() == 0; }));
    EXPECT_GT(fromPhone->updatedAt(), before) << "touched";
    EXPECT_FALSE(context.hasChanges()) << "saved";
    EXPECT_EQ(started.last(), "from phone") << "research runs at read-only";
    EXPECT_EQ(clock.pendingDueTimes(), std::vector<double>{3}) << "a pass 3 s later";
}

// Every write of tasks.json is a commit in the user's repository: a pass
// writes it only when the merged list differs from the one the file holds,
// whoever wrote that.
TEST_F(RelaySyncTest, TheTasksFileIsWrittenOnlyWhenItsListChanges)
{
    clock.setNow(at(30));
    const auto tasksWrites = [this] { return requestsFor(QStringLiteral("tasks.json"), "PUT"); };
    struct Step {
        const char* what;
        RelayDevice* device;
        std::function<void()> change;
        int writes; // tasks.json writes of the pass
    };
    const QList<Step> steps{
        {"the first to-do: the file is made", a.get(),
         [&] { addTodo(a->context(), QStringLiteral("Write report"), TaskState::open, at(1)); }, 1},
        {"nothing changed", a.get(), [] {}, 0},
        {"the other device takes the list in and has nothing to add", b.get(), [] {}, 0},
        {"the other device, again", b.get(), [] {}, 0},
        {"a new to-do on the other device", b.get(),
         [&] { addTodo(b->context(), QStringLiteral("Call the bank"), TaskState::open, at(2)); }, 1},
        {"the first device takes it in", a.get(), [] {}, 0},
        {"a to-do moves on", a.get(),
         [&] {
             TodoTask* report = todoTitled(a->context(), QStringLiteral("Write report"));
             ASSERT_TRUE(report);
             report->setState(TaskState::done);
             report->setUpdatedAt(at(20));
         },
         1},
        {"the same list written by another program in another layout", b.get(),
         [&] {
             const std::optional<QByteArray> bytes = api.file(QStringLiteral("tasks.json"));
             ASSERT_TRUE(bytes);
             api.writeFile(QStringLiteral("tasks.json"), QJsonDocument::fromJson(*bytes).toJson(QJsonDocument::Indented));
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const int before = tasksWrites();
        pass(*step.device);
        EXPECT_EQ(tasksWrites() - before, step.writes);
        EXPECT_FALSE(step.device->relay->lastError());
    }
    EXPECT_EQ(todos(a->context()).size(), 2);
    EXPECT_EQ(todos(b->context()).size(), 2);
    EXPECT_EQ(todoTitled(b->context(), QStringLiteral("Write report"))->state(), TaskState::done);
}

// A tossed to-do that the engine starts is carried out soon by a pass of its
// own; one that the autonomy level keeps from starting waits for the next
// tick instead of a pass (and a commit) every ten seconds.
TEST_F(RelayLoopTest, OnlyAStartedTossedTodoArmsAPassOfItsOwn)
{
    struct Row {
        const char* what;
        bool starts;
        int passesIn60s; // after the first
    };
    const QList<Row> rows{
        {"the level allows it: it starts and a pass follows 10 s later", true, 1},
        {"the level forbids it: it stays tossed until the next tick", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QList<QString> started;
        RelaySync::TaskEngineHooks hooks;
        hooks.run = [&](TodoTask& task) {
            started.append(task.title());
            if (row.starts)
                task.setState(TaskState::running);
        };
        a->relay->setTaskEngine(hooks);
        TodoTask* tossed = addTodo(a->context(), QString::fromLatin1(row.what), TaskState::tossed, at(1),
                                   QStringLiteral("iphone"));
        a->context().save();
        QSignalSpy passes(a->relay.get(), &RelaySync::passFinished);
        QSignalSpy ticks(a->relay.get(), &RelaySync::tickFinished);
        a->relay->start(&a->context());
        clock.advance(0);
        ASSERT_TRUE(waitUntil([&] { return ticks.count() == 1; }));
        EXPECT_EQ(started.size(), 1);
        for (int second = 0; second < 59; ++second) {
            clock.advance(1);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitUntil([&] { return !a->relay->isSyncing(); }));
        EXPECT_EQ(passes.count() - 1, row.passesIn60s);
        EXPECT_EQ(ticks.count(), 1) << "the next tick comes 60 s after the first one's work";
        a->relay->stop();
        a->context().remove(tossed);
        a->context().save();
    }
}

} // namespace

// A recording another device wrote is taken in and not written back because
// this device keeps it in its own form (a default title for a blank one, a
// known channel, its own encoding): not by the pass that took it in, not by
// the passes of later ticks. A change made here afterwards is uploaded, and
// so is a recording that keeps something of this device's own beside what
// the file brought.
TEST_F(RelayLoopTest, ARecordingTakenInUnchangedIsNotWrittenBack)
{
    clock.setNow(at(30));
    const auto phoneWire = [&](const QString& title) {
        SessionWire wire;
        wire.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        wire.title = title;
        wire.createdAt = QDateTime(QDate(2026, 2, 10), QTime(15, 0), Qt::UTC);
        wire.updatedAt = QDateTime(QDate(2026, 2, 10), QTime(15, 40), Qt::UTC);
        wire.stateRaw = QStringLiteral("ready");
        wire.sourceRaw = QStringLiteral("voiceMemo");
        wire.duration = 42;
        SessionWire::SegmentWire segment;
        segment.text = QStringLiteral("Remember the milk.");
        segment.end = 2;
        segment.channelRaw = QStringLiteral("microphone");
        segment.isFinal = true;
        wire.segments = {segment};
        wire.roughMarkdown = QString();
        wire.summaryMarkdown = QStringLiteral("Milk.");
        return wire;
    };
    struct Case {
        const char* name;
        std::function<void(SessionWire&)> shape;
        int writesBack;
    };
    const QList<Case> cases{
        {"a blank title", [](SessionWire& w) { w.title = QString(); }, 0},
        {"a title of two lines", [](SessionWire& w) { w.title = QStringLiteral("Groceries\nlist"); }, 0},
        {"an unknown channel, no final mark, a speaker's name",
         [](SessionWire& w) {
             w.segments[0].channelRaw = QStringLiteral("watch");
             w.segments[0].isFinal.reset();
             w.segments[0].speakerName = QStringLiteral("Mina");
         },
         0},
        {"no note at all",
         [](SessionWire& w) {
             w.roughMarkdown.reset();
             w.summaryMarkdown.reset();
         },
         0},
        {"exactly as this device writes it", [](SessionWire&) {}, 0},
    };
    QSignalSpy passes(b->relay.get(), &RelaySync::passFinished);
    QList<SessionWire> wires;
    for (const Case& c : cases) {
        SessionWire wire = phoneWire(QStringLiteral("Groceries"));
        c.shape(wire);
        api.writeFile(QStringLiteral("sessions/") + wire.uid + ".json", wire.encode(), QStringLiteral("session sync from phone"));
        wires.append(wire);
    }
    const int commits = api.commitCount();
    b->relay->start(&b->context());
    clock.advance(0);
    ASSERT_TRUE(waitForPasses(passes, 1));
    for (int tick = 2; tick <= 4; ++tick) {
        clock.advance(RelaySync::tickSeconds);
        ASSERT_TRUE(waitForPasses(passes, tick));
    }
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        RecordingSession* session = sessionNamed(b->context(), wires[i].uid);
        ASSERT_TRUE(session);
        EXPECT_EQ(requestsFor(wires[i].uid + QStringLiteral(".json"), "PUT"), cases[i].writesBack);
    }
    EXPECT_EQ(sessionNamed(b->context(), wires[0].uid)->title(), RecordingSession::defaultTitle(wires[0].createdAt));
    EXPECT_TRUE(api.commitMessages().mid(commits).filter("session sync from mac").isEmpty())
        << api.commitMessages().mid(commits).join(", ").toStdString();

    // Renamed here: the next tick uploads it, once.
    RecordingSession* renamed = sessionNamed(b->context(), wires[0].uid);
    renamed->setTitle(QStringLiteral("Groceries, renamed"));
    renamed->setUpdatedAt(at(31));
    b->context().save();
    clock.advance(RelaySync::tickSeconds);
    ASSERT_TRUE(waitForPasses(passes, 5));
    clock.advance(RelaySync::tickSeconds);
    ASSERT_TRUE(waitForPasses(passes, 6));
    EXPECT_EQ(requestsFor(wires[0].uid + QStringLiteral(".json"), "PUT"), 1);
    EXPECT_EQ(SessionWire::decode(*api.file(QStringLiteral("sessions/") + wires[0].uid + ".json"))->title,
              "Groceries, renamed");

    // A later file from the other device that brings only a live transcript
    // leaves this device's final one in place: the merge goes back.
    SessionWire live = wires[4];
    live.updatedAt = at(32);
    live.segments[0].text = QStringLiteral("remember the");
    live.segments[0].isFinal = false;
    api.writeFile(QStringLiteral("sessions/") + live.uid + ".json", live.encode(), QStringLiteral("session sync from phone"));
    clock.advance(RelaySync::tickSeconds);
    ASSERT_TRUE(waitForPasses(passes, 7));
    EXPECT_EQ(requestsFor(live.uid + QStringLiteral(".json"), "PUT"), 1);
    EXPECT_EQ(SessionWire::decode(*api.file(QStringLiteral("sessions/") + live.uid + ".json"))->segments[0].text,
              "Remember the milk.");
    b->relay->stop();
}
