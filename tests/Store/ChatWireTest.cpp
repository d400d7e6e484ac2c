/*
 * Turns chat entries into the JSON wire form and merges such a wire back into a store, checking
 * each direction against fixture files or hand-made turns. Entries are inserted into a context
 * first; a ChatWire built from them sorts and summarises them, encode() and decode() carry it
 * across, and apply() adds the turns that the given local entries lack and returns how many it
 * added. A turn is recognised by role and whole second, never by text, which is what lets a
 * conversation travel to another device and back without doubling. Changes made by apply() are
 * saved by the caller before the store is read again.
 */
#include "StoreTestSupport.h"
#include "WireFixtures.h"

#include "Store/ChatLogEntry.h"
#include "Store/ChatWire.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class ChatWires : public StoreTest {
protected:
    // An absent project and an empty one are different inputs here, and the tests use both:
    // std::nullopt leaves the name out, QString() stores an empty one. The pointer is handed to
    // the context and stays usable after a save.
    ChatLogEntry* entry(const QString& role, const QString& text, const char* time,
                        const std::optional<QString>& project = std::nullopt,
                        const std::optional<QByteArray>& image = std::nullopt,
                        const QString& conversation = QStringLiteral("window-2025-03-04"))
    {
        return context->insert(new ChatLogEntry(role, text, conversation, project, image, utc(time)));
    }

    // The conversation that chat-wire.json describes, in the order a caller
    // might hand it over (not by time).
    QList<ChatLogEntry*> conversation()
    {
        // Later tests depend on these positions: 0 is the latest turn (5.250 s), 1 the earliest
        // (1.900 s) and the one with a picture, 2 the reply between them and the one with a
        // project name. Sorted by time they read 1, 2, 0. Each call inserts three new entries, so
        // a test calls this once.
        return {
            entry(QStringLiteral("user"), QStringLiteral("Thanks"), "2025-03-04T10:00:05.250Z", QString()),
            entry(QStringLiteral("user"), QStringLiteral("What's in this photo?"), "2025-03-04T10:00:01.900Z",
                  std::nullopt, QByteArray("\xFF\xD8 jpeg")),
            entry(QStringLiteral("assistant"), QStringLiteral("A whiteboard with the Q3 plan/budget."),
                  "2025-03-04T10:00:03Z", QStringLiteral("Launch")),
        };
    }

    QList<ChatLogEntry*> stored(const QString& conversationId = QStringLiteral("window-2025-03-04"))
    {
        // No sort order is given, so callers look at sizes and contents, not at positions.
        FetchDescriptor<ChatLogEntry> all;
        QList<ChatLogEntry*> result;
        for (ChatLogEntry* e : context->fetch(all))
            if (e->conversationId() == conversationId)
                result.append(e);
        return result;
    }
};

TEST_F(ChatWires, ConversationEncodesToTheFixtureBytes)
{
    const ChatWire wire(QStringLiteral("window-2025-03-04"), conversation());
    // A comparison of bytes, so key order, spacing and escaping count as well as the values.
    EXPECT_EQ(wire.encode(), storeFixture(QStringLiteral("chat-wire.json")));
    // The time of the latest turn, milliseconds included, although that entry was handed over
    // first.
    EXPECT_EQ(wire.updatedAt, utc("2025-03-04T10:00:05.250Z"));
    // One "role|milliseconds since 1970" per turn in time order, joined by commas, then "|" and
    // the project name. 10:00:01.900 becomes 1741082401900.
    EXPECT_EQ(wire.fingerprint(),
              QStringLiteral("user|1741082401900,assistant|1741082403000,user|1741082405250|Launch"));

    // A changed text alone leaves the fingerprint; a changed time does not.
    ChatWire edited = wire;
    edited.turns[1].text = QStringLiteral("something else");
    EXPECT_EQ(edited.fingerprint(), wire.fingerprint());
    // One millisecond is enough: the fingerprint is finer than the whole seconds of the encoded
    // dates.
    edited.turns[1].createdAt = edited.turns[1].createdAt.addMSecs(1);
    EXPECT_NE(edited.fingerprint(), wire.fingerprint());

    const ChatWire empty(QStringLiteral("abc"), {});
    EXPECT_EQ(empty.encode(), storeFixture(QStringLiteral("chat-wire-empty.json")));
    // No turns and no project leave just the separator between the two parts.
    EXPECT_EQ(empty.fingerprint(), QStringLiteral("|"));
    const auto decoded = ChatWire::decode(storeFixture(QStringLiteral("chat-wire-empty.json")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, empty);
}

TEST_F(ChatWires, BuildKeepsGivenOrderForEqualTimesAndTakesTheFirstNamedProject)
{
    // Given at seconds 2, 0, 1 and 1. Sorting has to be stable for "a2" to stay ahead of "a3",
    // which has the same time.
    const QList<ChatLogEntry*> entries{
        entry(QStringLiteral("assistant"), QStringLiteral("b"), "2025-03-04T10:00:02Z", QStringLiteral("Q")),
        entry(QStringLiteral("user"), QStringLiteral("a"), "2025-03-04T10:00:00Z"),
        entry(QStringLiteral("user"), QStringLiteral("a2"), "2025-03-04T10:00:01Z", QString()),
        entry(QStringLiteral("assistant"), QStringLiteral("a3"), "2025-03-04T10:00:01Z", QStringLiteral("P"),
              std::nullopt, QStringLiteral("other")),
    };
    const ChatWire wire(QStringLiteral("c"), entries);
    QStringList texts;
    for (const ChatWire::Turn& turn : wire.turns)
        texts.append(turn.text);
    EXPECT_EQ(texts, (QStringList{"a", "a2", "a3", "b"}));
    // The search for a name follows time, not the given order: "Q" is given first but belongs to
    // the latest turn, "a" has no name, the empty name of "a2" is skipped, and "a3" supplies "P".
    EXPECT_EQ(wire.projectName, QStringLiteral("P"));
    // The id comes from the argument alone. The entry that belongs to "other" is neither filtered
    // out nor consulted for it.
    EXPECT_EQ(wire.conversationId, QStringLiteral("c"));

    const ChatWire unnamed(QStringLiteral("c"), {entries[1], entries[2]});
    EXPECT_EQ(unnamed.projectName, std::nullopt);
    // Without a name the key is left out altogether, not written as null or as an empty string.
    EXPECT_FALSE(unnamed.encode().contains("projectName"));
    EXPECT_EQ(unnamed.fingerprint(), QStringLiteral("user|1741082400000,user|1741082401000|"));
}

TEST_F(ChatWires, RoundTripAddsTheTurnsOnceAndNothingWhenTheyComeBack)
{
    // This device made the conversation, with fractions of a second.
    const QList<ChatLogEntry*> mine = conversation();
    context->save();
    const QByteArray sent = ChatWire(QStringLiteral("window-2025-03-04"), mine).encode();

    // Another device receives it ...
    auto other = ModelContainer::open(QDir(home().dataHome()).filePath(QStringLiteral("other.store")));
    // A second store file in the same temporary home plays the other device, so nothing is shared
    // between the two contexts but the encoded bytes.
    ModelContext& theirs = *other->mainContext();
    const auto received = ChatWire::decode(sent);
    ASSERT_TRUE(received);
    // No local entries are passed, so all three turns count as new.
    EXPECT_EQ(received->apply({}, theirs), 3);
    theirs.save();
    QList<ChatLogEntry*> theirEntries = theirs.fetch(FetchDescriptor<ChatLogEntry>());
    ASSERT_EQ(theirEntries.size(), 3);
    for (const ChatLogEntry* e : theirEntries) {
        // The wire says only that a turn had a picture; the picture's bytes stay with the device
        // that made it.
        EXPECT_EQ(e->imageData(), std::nullopt);
        // Each inserted turn takes the wire's one project name, also the two whose originals had
        // none.
        EXPECT_EQ(e->projectName(), QStringLiteral("Launch"));
        EXPECT_EQ(e->conversationId(), QStringLiteral("window-2025-03-04"));
    }
    // Applying the same wire to its own result must add nothing, so receiving a file twice does no
    // harm.
    EXPECT_EQ(received->apply(theirEntries, theirs), 0);

    // ... and sends its own wire back: the turns carry whole seconds now, and
    // still none of them is taken for a new one.
    const auto back = ChatWire::decode(ChatWire(QStringLiteral("window-2025-03-04"), theirEntries).encode());
    ASSERT_TRUE(back);
    // The local times still have their fractions, such as 1.900 s, while the wire has whole
    // seconds, so matching has to ignore the fraction. The 0 counts insertions only: this same
    // call fills in missing project names.
    EXPECT_EQ(back->apply(mine, *context), 0);
    context->save();
    EXPECT_EQ(stored().size(), 3);
    // The local entries with no project name took the wire's.
    for (const ChatLogEntry* e : stored())
        EXPECT_EQ(e->projectName(), QStringLiteral("Launch"));
    // A matched entry keeps its own picture and its exact time; the poorer copy from the wire
    // overwrites neither.
    EXPECT_EQ(mine[1]->imageData(), QByteArray("\xFF\xD8 jpeg"));
    EXPECT_EQ(mine[0]->createdAt(), utc("2025-03-04T10:00:05.250Z"));
}

TEST_F(ChatWires, MergeInsertsNewTurnsOnceWithThePlaceholderAndFillsMissingProjects)
{
    // The three states of a project name, in this order: absent, empty, and set to something other
    // than the wire's.
    const QList<ChatLogEntry*> local{
        entry(QStringLiteral("user"), QStringLiteral("none"), "2025-03-04T09:00:00Z", std::nullopt, std::nullopt,
              QStringLiteral("c")),
        entry(QStringLiteral("assistant"), QStringLiteral("empty"), "2025-03-04T09:00:01Z", QString(), std::nullopt,
              QStringLiteral("c")),
        entry(QStringLiteral("user"), QStringLiteral("other"), "2025-03-04T09:00:02Z", QStringLiteral("Q"),
              std::nullopt, QStringLiteral("c")),
    };
    // Filled in by hand, because the case needs a turn that occurs twice and texts that differ
    // from the local ones.
    ChatWire wire;
    wire.conversationId = QStringLiteral("c");
    wire.projectName = QStringLiteral("P");
    wire.updatedAt = utc("2025-03-04T09:00:09Z");
    wire.turns = {
        {QStringLiteral("user"), QStringLiteral("held, other text"), utc("2025-03-04T09:00:00Z"), false},
        {QStringLiteral("user"), QString(), utc("2025-03-04T09:00:05Z"), true},
        {QStringLiteral("user"), QString(), utc("2025-03-04T09:00:05Z"), true},         // twice in one wire
        {QStringLiteral("assistant"), QStringLiteral("same second, other role"), utc("2025-03-04T09:00:02Z"), false},
        {QStringLiteral("user"), QStringLiteral("with picture"), utc("2025-03-04T09:00:07Z"), true},
    };
    // The first turn matches local[0] by role and second in spite of its text. The two picture
    // turns at 09:00:05 count once, the assistant turn shares its second with local[2] but not its
    // role, and the last is new: 1 + 1 + 1 = 3.
    EXPECT_EQ(wire.apply(local, *context), 3);
    context->save();

    QStringList texts;
    for (const ChatLogEntry* e : stored(QStringLiteral("c")))
        texts.append(e->text());
    EXPECT_EQ(texts.size(), 6);
    // A turn that had a picture and no text gets this note as its text, so it does not show up
    // blank. "with picture" has text of its own and keeps it.
    EXPECT_TRUE(texts.contains(QStringLiteral("(이미지는 원래 기기에 있어요)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("with picture")));
    EXPECT_TRUE(texts.contains(QStringLiteral("same second, other role")));
    EXPECT_EQ(local[0]->text(), QStringLiteral("none"));
    for (const ChatLogEntry* e : stored(QStringLiteral("c")))
        EXPECT_EQ(e->imageData(), std::nullopt);

    EXPECT_EQ(local[0]->projectName(), QStringLiteral("P"));
    EXPECT_EQ(local[1]->projectName(), QStringLiteral("P"));
    EXPECT_EQ(local[2]->projectName(), QStringLiteral("Q"));

    // Without a project name, or with an empty one, nothing is renamed.
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(QString())}) {
        // Cleared on each pass, since the earlier apply() had set "P" and a leftover name would
        // hide whether this wire touches it.
        local[0]->setProjectName(std::nullopt);
        ChatWire unnamed = wire;
        unnamed.projectName = name;
        // All turns are held by now. The picture turn is found again although its stored text is
        // the note and the wire's is empty, because text plays no part in matching.
        EXPECT_EQ(unnamed.apply(stored(QStringLiteral("c")), *context), 0);
        EXPECT_EQ(local[0]->projectName(), std::nullopt);
    }
}

TEST_F(ChatWires, DecodingRefusesMalformedFiles)
{
    const QByteArray fixture = storeFixture(QStringLiteral("chat-wire.json"));
    // Replaces each occurrence in a copy. A pattern that does not occur leaves the fixture as it
    // was, which decodes, so the patterns must follow the fixture's spacing, " : " included.
    auto edited = [&](const char* from, const char* to) { return QByteArray(fixture).replace(from, to); };
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // Unknown keys are passed over, but a missing flag, a number in place of a boolean and a
    // fractional date are each refused. The last case also inserts the closing brace, so that the
    // JSON stays well formed and the type of "turns" is what is refused.
    const Case cases[] = {
        {"fixture", fixture, true},
        {"null project", edited(R"("Launch")", "null"), true},
        {"unknown key", edited(R"("turns")", R"("v" : 2, "turns")"), true},
        {"turn without image flag", edited(R"("hadImage" : true,)", ""), false},
        {"image flag as number", edited(R"("hadImage" : true)", R"("hadImage" : 1)"), false},
        {"date with a fraction", edited("10:00:03Z", "10:00:03.000Z"), false},
        {"no updatedAt", edited(R"("updatedAt")", R"("updated")"), false},
        {"turns not an array", edited(R"("turns" : [)", R"("turns" : {"x" : [)").replace("\n  ],", "\n  ]},"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatWire::decode(c.json).has_value(), c.decodes) << c.name;
    // A null project reads as no name, not as an empty one.
    EXPECT_EQ(ChatWire::decode(edited(R"("Launch")", "null"))->projectName, std::nullopt);
}

} // namespace
