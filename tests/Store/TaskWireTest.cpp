/*
 * Checks the record a to-do travels as: its exact bytes, what decoding accepts, what applying it
 * changes in a local to-do, and which of two edits wins within one second. Records are built from
 * to-dos inserted in the fixture's store, encoded, decoded and, in the apply tests, written onto
 * another to-do. The tie cases work on the encoded bytes as well as the fields, so encoding has to
 * be repeatable.
 */
#include "StoreTestSupport.h"
#include "WireFixtures.h"

#include "Store/RelayCodec.h"
#include "Store/TaskWire.h"
#include "Store/TodoTask.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class TaskWires : public StoreTest {
protected:
    // The two to-dos whose records tasks.json holds.
    TodoTask* sendDeck()
    {
        auto* task = new TodoTask(QStringLiteral("Send Q3 deck to Jin/Mina"), QStringLiteral("Attach the final PDF"),
                                  TaskActionKind::send, QStringLiteral("Needs approval"), QStringLiteral("inbound"),
                                  utc("2025-03-04T09:15:00Z"));
        task->setUid(QUuid(QStringLiteral("0f8e2c3a-5b1d-4c7e-9a2b-3c4d5e6f7a8b")));
        task->setState(TaskState::running);
        task->setUrgency(TaskUrgency::today);
        task->setResultMarkdown(QStringLiteral("Sent to **Jin**"));
        task->setDueAt(utc("2025-03-10T09:00:00Z"));
        // The fraction matters: the date in the record holds whole seconds, so the 750 ms survive
        // only through the separate milliseconds key.
        task->setUpdatedAt(utc("2025-03-04T10:20:30.750Z"));
        return context->insert(task);
    }
    TodoTask* weeklyReport()
    {
        auto* task = new TodoTask(QStringLiteral("주간 보고서 정리"), QString(), TaskActionKind::manual, QString(),
                                  QStringLiteral("user"), utc("2025-03-05T00:00:00Z"));
        // The case of the letters is lost here, since QUuid holds the value and not its text; the
        // case in the encoded record is the encoder's choice.
        task->setUid(QUuid(QStringLiteral("A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF")));
        return context->insert(task);
    }
    // What the relay creates for a record whose uid matches no local to-do.
    TodoTask* placeholderFor(const TaskWire& wire)
    {
        // The current time is only a filler: apply() replaces it with the record's dates.
        return new TodoTask(wire.title, QString(), TaskActionKind::manual, QString(), QStringLiteral("user"),
                            QDateTime::currentDateTimeUtc());
    }
};

TEST_F(TaskWires, ListEncodesToTheFixtureBytesAndDecodesBack)
{
    const QList<TaskWire> wires{TaskWire(*sendDeck()), TaskWire(*weeklyReport())};
    const QByteArray expected = storeFixture(QStringLiteral("tasks.json"));
    EXPECT_EQ(TaskWire::encodeList(wires), expected);
    // A tie within one millisecond is settled by a hash of the bytes, so the same record must
    // encode alike each time.
    EXPECT_EQ(TaskWire::encodeList(wires), TaskWire::encodeList(wires));

    const auto decoded = TaskWire::decodeList(expected);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    // Everything survives, the milliseconds of the change beside its
    // whole-second date.
    const TaskWire& first = wires[0];
    EXPECT_EQ(decoded->at(0), first);
    EXPECT_EQ(decoded->at(0).updatedAt, utc("2025-03-04T10:20:30.750Z"));
    EXPECT_EQ(decoded->at(1), wires[1]);
    // The weekly report never had a result, and that must come back as absent, not as an empty
    // text.
    EXPECT_EQ(decoded->at(1).resultMarkdown, std::nullopt);

    const auto single = TaskWire::decode(wires[0].encode());
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, first);
}

TEST_F(TaskWires, RoundTripOntoANewToDoCopiesEverythingButUidAndDueDate)
{
    TodoTask* source = sendDeck();
    const auto wire = TaskWire::decode(TaskWire(*source).encode());
    ASSERT_TRUE(wire);

    TodoTask* copy = placeholderFor(*wire);
    // Taken before apply() to show that apply() leaves the uid alone. The caller sets it
    // afterwards, as the test does next.
    const QUuid ownUid = copy->uid();
    wire->apply(*copy);
    EXPECT_EQ(copy->uid(), ownUid);
    copy->setUid(wire->uid);
    context->insert(copy);
    context->save();
    // From here on the rows are fetched afresh, so the comparisons are with what was saved and not
    // with `source` and `copy` in memory.
    reopen();

    const QList<TodoTask*> tasks = context->fetch(FetchDescriptor<TodoTask>());
    ASSERT_EQ(tasks.size(), 2);
    // Both rows share one uid and the fetch asks for no order, so the due date tells them apart:
    // the record does not carry it, and only the original has one.
    TodoTask* stored = tasks[0]->dueAt() ? tasks[1] : tasks[0];
    TodoTask* original = tasks[0]->dueAt() ? tasks[0] : tasks[1];
    EXPECT_EQ(stored->uid(), original->uid());
    EXPECT_EQ(stored->title(), original->title());
    EXPECT_EQ(stored->detail(), original->detail());
    EXPECT_EQ(stored->createdAt(), original->createdAt());
    EXPECT_EQ(stored->updatedAt(), utc("2025-03-04T10:20:30.750Z"));
    EXPECT_EQ(stored->state(), TaskState::running);
    EXPECT_EQ(stored->actionKind(), TaskActionKind::send);
    EXPECT_EQ(stored->urgency(), TaskUrgency::today);
    EXPECT_EQ(stored->autonomyRationale(), QStringLiteral("Needs approval"));
    EXPECT_EQ(stored->resultMarkdown(), QStringLiteral("Sent to **Jin**"));
    EXPECT_EQ(stored->sourceRaw(), QStringLiteral("inbound"));
    EXPECT_EQ(stored->dueAt(), std::nullopt);

    // The record read back is never newer than the row it came from, so it
    // does not win over it.
    EXPECT_LE(wire->updatedAt, original->updatedAt());
    // Both sides are running and changed at 10:20:30.750, and an equal record must lose; otherwise
    // a to-do would be overwritten by its own echo.
    EXPECT_FALSE(remoteTaskWins(original->stateRaw(), original->updatedAt(), wire->stateRaw, wire->updatedAt));
}

TEST_F(TaskWires, ApplyOverwritesUnconditionallyWithTheUrgencyAndResultRules)
{
    TodoTask* task = sendDeck();
    const QUuid uid = task->uid();
    // The local urgency and change date are set apart from the record's, so each check below shows
    // which side the value came from.
    task->setUrgency(TaskUrgency::now);
    task->setUpdatedAt(utc("2025-06-01T00:00:00Z"));

    TaskWire wire = TaskWire(*weeklyReport());
    wire.urgencyRaw.reset();
    wire.resultMarkdown.reset();
    // No TaskState matches this text, so the raw value is kept while state() reads as open.
    wire.stateRaw = QStringLiteral("archived");
    wire.updatedAt = utc("2025-01-01T00:00:00Z");
    wire.apply(*task);

    EXPECT_EQ(task->uid(), uid);
    EXPECT_EQ(task->dueAt(), utc("2025-03-10T09:00:00Z"));
    EXPECT_EQ(task->urgencyRaw(), QStringLiteral("now"));           // absent urgency keeps the local one
    EXPECT_EQ(task->resultMarkdown(), std::nullopt);                // absent result clears it
    EXPECT_EQ(task->updatedAt(), utc("2025-01-01T00:00:00Z"));      // older, still taken
    EXPECT_EQ(task->stateRaw(), QStringLiteral("archived"));        // stored as it came
    EXPECT_EQ(task->state(), TaskState::open);
    EXPECT_EQ(task->title(), QStringLiteral("주간 보고서 정리"));
    // An empty detail is a value like any other and replaces the local "Attach the final PDF";
    // only an absent urgency keeps what was there.
    EXPECT_EQ(task->detail(), QString());
    EXPECT_EQ(task->sourceRaw(), QStringLiteral("user"));

    wire.urgencyRaw = QStringLiteral("today");
    wire.apply(*task);
    EXPECT_EQ(task->urgency(), TaskUrgency::today);
}

TEST_F(TaskWires, DecodingAcceptsNullOptionalsAndUnknownKeysAndRefusesTheRest)
{
    // Left without its closing brace so that a case can append more keys before ending the object.
    const QByteArray base = R"({"uid":"0F8E2C3A-5B1D-4C7E-9A2B-3C4D5E6F7A8B","title":"t","detail":"d",)"
                            R"("createdAt":"2025-03-04T09:15:00Z","updatedAt":"2025-03-04T09:15:00Z",)"
                            R"("stateRaw":"open","actionKindRaw":"manual","autonomyRationale":"",)"
                            R"("sourceRaw":"user")";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // QByteArray::replace changes its object, hence the copies of `base`. The date cases search
    // for the time together with the "stateRaw" key after it, which matches updatedAt alone and
    // leaves createdAt valid.
    const Case cases[] = {
        {"plain", base + "}", true},
        {"null urgency and result", base + R"(,"urgencyRaw":null,"resultMarkdown":null})", true},
        {"unknown keys", base + R"(,"dueAt":"2025-03-10T09:00:00Z","colour":3})", true},
        {"lower-case uid", QByteArray(base).replace("0F8E2C3A", "0f8e2c3a") + "}", true},
        {"no detail", QByteArray(base).replace(R"("detail":"d",)", "") + "}", false},
        {"uid not a UUID", QByteArray(base).replace("0F8E2C3A-", "0F8E2C3A") + "}", false},
        {"date with a fraction", QByteArray(base).replace("09:15:00Z\",\"stateRaw", "09:15:00.5Z\",\"stateRaw") + "}", false},
        {"date without zone", QByteArray(base).replace("09:15:00Z\",\"stateRaw", "09:15:00\",\"stateRaw") + "}", false},
        {"urgency of the wrong type", base + R"(,"urgencyRaw":1})", false},
        {"title null", QByteArray(base).replace(R"("title":"t")", R"("title":null)") + "}", false},
        {"not an object", "[]", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        const auto wire = TaskWire::decode(c.json);
        EXPECT_EQ(wire.has_value(), c.decodes) << c.name;
        if (wire) {
            // Holds for each case that decodes, because none gives these keys a value: null and a
            // missing key both read as absent.
            EXPECT_EQ(wire->urgencyRaw, std::nullopt) << c.name;
            EXPECT_EQ(wire->resultMarkdown, std::nullopt) << c.name;
        }
    }

    // One bad record spoils the whole list.
    EXPECT_TRUE(TaskWire::decodeList("[" + base + "}]"));
    EXPECT_FALSE(TaskWire::decodeList("[" + base + "}," + QByteArray(base).replace(R"("stateRaw":"open")", R"("stateRaw":2)") + "}]"));
    EXPECT_FALSE(TaskWire::decodeList("[" + base + "},3]"));
    // A single valid record is not a list of one; the array is required.
    EXPECT_FALSE(TaskWire::decodeList(base + "}"));
}

} // namespace

// Two versions of one to-do changed in the same second: the later one to the
// millisecond, else one of the two by the hash of their bytes, alike on both
// sides; a record without the milliseconds (from a device that keeps its
// own in such a tie) is the one both keep. A malformed millisecond key makes
// the record undecodable like any other wrong value.
TEST_F(TaskWires, TheLaterOfTwoEditsOfOneSecondWinsOnEitherSide)
{
    const TaskWire base(*sendDeck());
    // The variants share the uid and everything else, so only the change time and the title can
    // decide between them.
    const auto edit = [&](const char* updatedAt, const QString& title) {
        TaskWire wire = base;
        wire.updatedAt = utc(updatedAt);
        wire.title = title;
        return wire;
    };
    const auto withoutMilliseconds = [](const TaskWire& wire) {
        QJsonObject object = wire.toJson();
        object.remove(QStringLiteral("updatedAtMilliseconds"));
        return RelayCodec::encode(object);
    };
    struct Case {
        const char* name;
        TaskWire a;
        // Empty means that the record's own encoding is used. It is filled where the bytes that
        // arrived lack the milliseconds key.
        QByteArray aBytes;
        TaskWire b;
        const char* winner;  // "a", "b", "one" or "none"
    };
    // The 900 ms are lost with the key, so this reads as 10:20:30.000 and is marked as not exact
    // to the millisecond.
    const TaskWire older = *TaskWire::decode(withoutMilliseconds(edit("2025-03-04T10:20:30.900Z", "On the phone")));
    // The record without milliseconds wins although it reads as .000 against .700. The pair a
    // second apart is only 100 ms apart, .900 to .000, but the whole seconds differ, so it is no
    // tie and neither side claims it.
    const Case cases[] = {
        {"B 400 ms later", edit("2025-03-04T10:20:30.300Z", "On A"), {}, edit("2025-03-04T10:20:30.700Z", "On B"), "b"},
        {"A 400 ms later", edit("2025-03-04T10:20:30.700Z", "On A"), {}, edit("2025-03-04T10:20:30.300Z", "On B"), "a"},
        {"the same millisecond", edit("2025-03-04T10:20:30.500Z", "On A"), {}, edit("2025-03-04T10:20:30.500Z", "On B"),
         "one"},
        {"a record without milliseconds", older, withoutMilliseconds(older), edit("2025-03-04T10:20:30.700Z", "On B"),
         "a"},
        {"the same record", edit("2025-03-04T10:20:30.500Z", "On A"), {}, edit("2025-03-04T10:20:30.500Z", "On A"),
         "none"},
        {"a second apart", edit("2025-03-04T10:20:30.900Z", "On A"), {}, edit("2025-03-04T10:20:31.000Z", "On B"),
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray aBytes = c.aBytes.isEmpty() ? c.a.encode() : c.aBytes;
        // Each side asks whether its own version wins, with the arguments swapped, as two devices
        // would.
        const bool aWins = c.a.winsTieOver(aBytes, c.b, c.b.encode());
        const bool bWins = c.b.winsTieOver(c.b.encode(), c.a, aBytes);
        const std::string winner = c.winner;
        EXPECT_FALSE(aWins && bWins);
        // The hash picks the winner here, so the test asks only that there is one, not which.
        if (winner == "one")
            EXPECT_TRUE(aWins || bWins);
        else
            EXPECT_EQ(std::pair(aWins, bWins), std::pair(winner == "a", winner == "b"));
    }
    EXPECT_FALSE(older.updatedAtToTheMillisecond);
    EXPECT_EQ(older.updatedAt, utc("2025-03-04T10:20:30Z"));

    QJsonObject object = base.toJson();
    // 1000 is one past the last millisecond of a second. Inserting under the same key replaces the
    // previous wrong value, so each is tried alone.
    for (const QJsonValue& wrong : {QJsonValue(1000), QJsonValue(-1), QJsonValue(2.5), QJsonValue(QStringLiteral("7"))}) {
        object.insert(QStringLiteral("updatedAtMilliseconds"), wrong);
        EXPECT_FALSE(TaskWire::decode(RelayCodec::encode(object)));
    }
    object.insert(QStringLiteral("updatedAtMilliseconds"), QJsonValue::Null);
    // Null counts as a missing key, not as a wrong value: the record decodes with its whole-second
    // date.
    const auto nulled = TaskWire::decode(RelayCodec::encode(object));
    ASSERT_TRUE(nulled);
    EXPECT_FALSE(nulled->updatedAtToTheMillisecond);
}
