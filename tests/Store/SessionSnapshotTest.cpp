/*
 * Holds the JSON form of a SessionSnapshot to a stored fixture byte for byte, and checks which
 * departures from it still decode. Both tests start from designReview(), whose values must match
 * session-snapshot.json, so the two change together. The second test also edits the fixture's text
 * to make its faulty files.
 */
#include "WireFixtures.h"

#include "Store/SessionSnapshot.h"

using namespace ovik;
using namespace ovik::test;

namespace {

SessionSnapshot designReview()
{
    MeetingNotes notes;
    notes.title = QStringLiteral("Design review");
    notes.summaryMarkdown = QStringLiteral("Agreed to ship.");
    notes.decisions = {QStringLiteral("Ship v2")};
    MeetingNotes::ActionItem item;
    item.text = QStringLiteral("Send deck");
    item.assigneeName = QStringLiteral("Mina");
    item.due = utc("2025-03-07T00:00:00Z");
    notes.actionItems = {item};
    // The id goes in with lower-case letters and the start with 400 ms, while the file has an
    // upper-case id and whole seconds, so the byte comparison covers both conversions.
    return SessionSnapshot(QUuid(QStringLiteral("6f9619ff-8b86-4d11-b42d-00c04fc964ff")), QStringLiteral("Design review"),
                           utc("2025-03-04T14:30:00.400Z"),
                           QStringLiteral("**Me**: Agenda first\n**Mina**: Let's ship it."), notes);
}

TEST(SessionSnapshots, EncodeToTheFixtureBytesAndDecodeBack)
{
    const SessionSnapshot snapshot = designReview();
    const QByteArray expected = storeFixture(QStringLiteral("session-snapshot.json"));
    EXPECT_EQ(snapshot.encode(), expected);

    const auto decoded = SessionSnapshot::decode(expected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, snapshot.id);
    EXPECT_EQ(decoded->createdAt, utc("2025-03-04T14:30:00Z"));
    EXPECT_EQ(decoded->transcriptMarkdown, snapshot.transcriptMarkdown);
    ASSERT_TRUE(decoded->notes);
    EXPECT_EQ(decoded->notes->actionItems.value(0).due, utc("2025-03-07T00:00:00Z"));
    // Encoding again gives the same bytes although the 400 ms are gone, since the first encoding
    // had already dropped them.
    EXPECT_EQ(decoded->encode(), expected);
}

TEST(SessionSnapshots, NotesAreLeftOutWhenAbsentAndOtherFaultsFailTheWhole)
{
    SessionSnapshot bare = designReview();
    bare.notes.reset();
    const QByteArray json = bare.encode();
    EXPECT_FALSE(json.contains("notes"));
    // Counts the keys: id, title, createdAt and transcriptMarkdown. The transcript's own colons
    // have no space before them and do not add to it.
    EXPECT_EQ(json.count(" : "), 4);
    const auto decoded = SessionSnapshot::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->notes);

    const QByteArray fixture = storeFixture(QStringLiteral("session-snapshot.json"));
    // Works on a copy, as replace changes the array in place. The searched text must match the
    // fixture's spacing exactly, or the copy stays unedited.
    auto edited = [&](const char* from, const char* to) { return QByteArray(fixture).replace(from, to); };
    EXPECT_FALSE(SessionSnapshot::decode(edited(R"("transcriptMarkdown")", R"("transcript")")));
    // Notes that are present but lack a required key are not treated as absent: the whole snapshot
    // is refused.
    EXPECT_FALSE(SessionSnapshot::decode(edited(R"("summaryMarkdown")", R"("summary")")));
    EXPECT_FALSE(SessionSnapshot::decode(edited(R"("id" : "6F9619FF)", R"("id" : "X6F9619FF)")));
    EXPECT_TRUE(SessionSnapshot::decode(edited(R"("title" : "Design review",)", R"("title" : "Design review", "v" : 1,)")));
    const auto nullNotes = SessionSnapshot::decode(R"({"id":"6F9619FF-8B86-4D11-B42D-00C04FC964FF","title":"t",)"
                                                   R"("createdAt":"2025-03-04T14:30:00Z","transcriptMarkdown":"",)"
                                                   R"("notes":null})");
    // A null reads as no notes, and neither the compact spacing nor the empty transcript is a
    // fault.
    ASSERT_TRUE(nullNotes);
    EXPECT_FALSE(nullNotes->notes);
}

} // namespace
