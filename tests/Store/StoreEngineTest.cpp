/*
 * Checks the store against real SQLite files: a test inserts objects through a context, saves,
 * mostly reopens the same file, and compares what is read with what was written. The fixture holds
 * the shared state, a container and its main context; reopen() replaces both, so tests fetch their
 * objects again after it. Several tests also go behind the store's back through a second SQLite
 * connection, to shape an older or damaged file, to make a save fail, or to learn which rows were
 * already in memory. Queries over members are compared with the same answer worked out from the
 * loaded lists, first with changes pending, then saved, then reopened.
 */
#include "StoreTestSupport.h"

#include "Core/TraceLog.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/Observation.h"
#include "Store/QueryModel.h"
#include "Store/ReplyProposal.h"
#include "Store/StoreError.h"
#include "Store/TodoTask.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>
#include <thread>
#include <QStandardPaths>

#include <sqlite3.h>

using namespace ovik;
using namespace ovik::test;

namespace {

// The empty request has no predicate and no limit, so this counts the whole model. Pending changes
// count too: after an unsaved remove() the number is already lower.
int countOf(ModelContext* context, const ModelInfo& model)
{
    return context->fetchCount(model, FetchRequest{});
}

// Runs SQL on the store file through a second connection.
void execOnFile(const QString& path, const char* sql)
{
    // The ASSERT below returns from this helper alone, so a caller goes on after a failed open.
    // The second connection sees what has been saved to the file and knows nothing of changes
    // still pending in a context.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs the statements between semicolons one after the other and stops at the
    // first that fails, so a single call can drop two columns.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // sqlite3_free accepts null, which is what error still holds when the SQL succeeded.
    sqlite3_free(error);
    sqlite3_close(db);
}

// The titles of recordings, in their order, joined for a comparison.
std::string titles(const QList<RecordingSession*>& list)
{
    QStringList out;
    for (RecordingSession* session : list)
        out << session->title();
    // Some titles contain the separator themselves, such as "loaded, not final". The joined text
    // therefore serves for comparing whole lists and cannot be split back into titles.
    return out.join(QStringLiteral(", ")).toStdString();
}

// Gives the first recording with this title. A fatal assertion cannot be used in a function that
// returns a value, so a missing title is recorded as a failure and null is returned.
RecordingSession* named(const QList<RecordingSession*>& list, const char* title)
{
    for (RecordingSession* session : list)
        if (session->title() == QString::fromUtf8(title))
            return session;
    ADD_FAILURE() << "no recording " << title;
    return nullptr;
}

// The first saved segment of the recording `owner`, found through a second
// connection to the file (of those whose isFinal is `isFinal`, when given);
// loaded into `context` alone.
StoredSegment* firstSavedSegment(ModelContext* context, const QString& path, RecordingSession* owner,
                                 std::optional<bool> isFinal = std::nullopt)
{
    // The row is looked up over SQL because asking the owner for its segments would load the whole
    // list, and the callers need that list to stay unloaded. The lookup goes by saved values, so a
    // pending change to isFinal or to the owner is not seen here.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* s = nullptr;
    // A parameter that is never bound is NULL in SQLite. Without isFinal the test "?2 IS NULL"
    // therefore holds for each row, and only the owner narrows the search.
    sqlite3_prepare_v2(db, "SELECT id FROM StoredSegment WHERE _owner = ?1 AND (?2 IS NULL OR isFinal = ?2) ORDER BY id LIMIT 1",
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, owner ? owner->persistentModelID().row : 0);
    if (isFinal)
        sqlite3_bind_int(s, 2, *isFinal ? 1 : 0);
    // Row 0 stands for "nothing found"; the lookup by identifier then gives null and the
    // expectation below reports it with the owner's title.
    const qint64 row = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Loading by identifier brings in this one object and leaves the owner's list as it was.
    auto* segment = context->model<StoredSegment>({StoredSegment::modelIndex, row});
    EXPECT_NE(segment, nullptr) << "no such segment of " << (owner ? owner->title().toStdString() : "nothing");
    return segment;
}

} // namespace

using StoreEngine = StoreTest;

// A store written before the recording's origin and the janitor's mark were
// kept (their columns missing) opens: the columns are added, its rows read
// as made here with their audio never cleared, and the new values are kept.
TEST_F(StoreEngine, AStoreFromBeforeAPropertyOpensWithItsColumnAdded)
{
    // The row is written with the full set of columns first; the older layout is then made from it
    // by dropping two of them.
    context->insert(makeSession(QStringLiteral("older"), 1));
    context->save();
    // The store is closed before its table is altered, so the missing columns are met by a fresh
    // opening and not by a connection that already knows the table.
    container.reset();
    // The version kept in the file is not touched, so the opening has to notice the difference
    // from the columns themselves.
    execOnFile(storePath(), "ALTER TABLE RecordingSession DROP COLUMN recordedElsewhere; "
                            "ALTER TABLE RecordingSession DROP COLUMN audioClearedAt;");
    reopen();
    RecordingSession* session = context->fetch(FetchDescriptor<RecordingSession>()).value(0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->title(), "older");
    // A column added to existing rows has no saved value for them: the flag must read as false and
    // the optional date as absent, not as some date.
    EXPECT_FALSE(session->recordedElsewhere());
    EXPECT_EQ(session->audioClearedAt(), std::nullopt);
    // Reading defaults would also work if the columns existed in memory alone. Writing both values
    // and reopening once more shows that they are really in the file.
    session->setRecordedElsewhere(true);
    session->setAudioClearedAt(at(5000));
    context->save();
    reopen();
    session = context->fetch(FetchDescriptor<RecordingSession>()).value(0);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->recordedElsewhere());
    EXPECT_EQ(session->audioClearedAt(), at(5000));
}

// A store written before chat turns kept whether they told a failure opens
// with the column added: its turns read as replies, and the mark of a new
// failure turn is kept.
TEST_F(StoreEngine, AChatLogFromBeforeTheFailureMarkOpensWithItsTurnsAsReplies)
{
    context->insert(new ChatLogEntry(QStringLiteral("assistant"), QStringLiteral("older reply"), QStringLiteral("c"),
                                     std::nullopt, std::nullopt, at(10)));
    context->save();
    // As with the recordings above, the file must be closed before the column is dropped.
    container.reset();
    execOnFile(storePath(), "ALTER TABLE ChatLogEntry DROP COLUMN isFailure;");
    reopen();
    ChatLogEntry* older = context->fetch(FetchDescriptor<ChatLogEntry>()).value(0);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->text(), "older reply");
    EXPECT_FALSE(older->isFailure());
    auto* failed = context->insert(new ChatLogEntry(QStringLiteral("assistant"), QStringLiteral("why not"),
                                                    QStringLiteral("c"), std::nullopt, std::nullopt, at(11)));
    // The failure mark is no constructor argument here; it is set on the inserted object and goes
    // to the file with the same save.
    failed->setIsFailure(true);
    context->save();
    reopen();
    // Fetches promise no order without a sort. By createdAt the older turn, at(10), is turns[0]
    // and the failed one, at(11), is turns[1].
    FetchDescriptor<ChatLogEntry> byTime;
    byTime.sortBy.append({QStringLiteral("createdAt"), SortOrder::Forward});
    const QList<ChatLogEntry*> turns = context->fetch(byTime);
    ASSERT_EQ(turns.size(), 2);
    EXPECT_FALSE(turns[0]->isFailure());
    EXPECT_TRUE(turns[1]->isFailure());
}

// One recording and one task carry a value of each kind through a save and a reopening: non-Latin
// text, an absent optional, a fraction, a flag, raw bytes, a date with milliseconds and a unique
// id.
TEST_F(StoreEngine, SavedValuesOfEveryTypeReadBackAfterReopening)
{
    auto* session = context->insert(makeSession(QStringLiteral("회의 ✓"), 1700000000));
    session->setProcessingError(QStringLiteral("boom"));
    session->setDuration(12.5);
    session->setQualityPassPending(true);
    // The length is given because the bytes contain a zero. Handled as a C string, the value would
    // end after "[]" and come back with 2 bytes in place of 4.
    session->setParticipantsJSON(QByteArray("[]\0x", 4));
    auto* task = context->insert(new TodoTask(QStringLiteral("t"), QString(), TaskActionKind::draft, QString(),
                                              QStringLiteral("user"), at(1700000100)));
    // The 123 milliseconds would be lost if dates were kept in whole seconds.
    task->setDueAt(QDateTime::fromMSecsSinceEpoch(1700000200123, Qt::UTC));
    const QUuid uid = task->uid();
    context->save();
    // Identifiers are plain values and outlive the objects they were taken from, so they can find
    // the same rows in the reopened store.
    const PersistentIdentifier sessionId = session->persistentModelID();
    const PersistentIdentifier taskId = task->persistentModelID();

    reopen();
    auto* s = context->model<RecordingSession>(sessionId);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->title(), QStringLiteral("회의 ✓"));
    EXPECT_EQ(s->createdAt(), at(1700000000));
    EXPECT_EQ(s->processingError(), QStringLiteral("boom"));
    // This optional was never set. It must come back as absent, which is different from an empty
    // text.
    EXPECT_EQ(s->meetingApp(), std::nullopt);
    EXPECT_DOUBLE_EQ(s->duration(), 12.5);
    EXPECT_TRUE(s->qualityPassPending());
    EXPECT_EQ(s->participantsJSON(), QByteArray("[]\0x", 4));
    auto* t = context->model<TodoTask>(taskId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->uid(), uid);
    EXPECT_EQ(t->dueAt(), QDateTime::fromMSecsSinceEpoch(1700000200123, Qt::UTC));
    EXPECT_EQ(t->resultMarkdown(), std::nullopt);
    // A persistent identifier of another model or a missing row gives nothing.
    EXPECT_EQ(context->model<TodoTask>(sessionId), nullptr);
    // The model is right but no row 999 was ever written, so the lookup has to fail on the row
    // alone.
    EXPECT_EQ(context->model({taskId.model, 999}), nullptr);
    // The text form must lose neither the model nor the row, or an identifier kept as text would
    // no longer find its object.
    EXPECT_EQ(PersistentIdentifier::fromString(taskId.toString()), taskId);
}

// The context keeps one object for a row, so a change made through one pointer is seen by whoever
// fetched the same row. The reopening makes the objects come from the file and not from the
// insertion.
TEST_F(StoreEngine, OneObjectPerStoredRow)
{
    context->insert(makeSession(QStringLiteral("a"), 1));
    context->save();
    reopen();
    const auto first = context->fetch(FetchDescriptor<RecordingSession>());
    const auto second = context->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(first.size(), 1);
    // These compare pointers, not values: a second object with equal contents would fail here.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(context->model(first[0]->persistentModelID()), first[0]);
    EXPECT_EQ(first[0]->modelContext(), context);
}

// An object made with new has no context and no valid identifier. Insertion gives it a context,
// and the insertion spreads over relationships to objects that have none yet.
TEST_F(StoreEngine, ObjectBelongsToNoContextUntilInserted)
{
    auto* session = makeSession(QStringLiteral("a"), 1);
    auto* note = new SessionNote(QString());
    EXPECT_EQ(session->modelContext(), nullptr);
    EXPECT_FALSE(session->persistentModelID().isValid());
    context->insert(session);
    EXPECT_EQ(session->modelContext(), context);
    // Assigning a new object to a relationship of an inserted one inserts it.
    session->setNote(note);
    EXPECT_EQ(note->modelContext(), context);
    // The note was never passed to insert(), yet this one save must write it together with the
    // recording and the link between them.
    context->save();
    reopen();
    auto sessions = context->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(sessions.size(), 1);
    ASSERT_NE(sessions[0]->note(), nullptr);
    // In Qt a null and an empty QString compare equal, so this holds whichever of the two the file
    // gives back.
    EXPECT_EQ(sessions[0]->note()->roughMarkdown(), QString());
}

// The cascade has to reach members that were never loaded: after the reopening only the recording
// itself is fetched, and its 2 audio files, 50 segments and note are rows in the file. Speakers
// are shared between recordings and must survive.
TEST_F(StoreEngine, DeletingASessionCascadesAndLeavesSpeakers)
{
    auto* speaker = context->insert(new SpeakerRecord(QStringLiteral("Ann"), QStringLiteral("#7C3AED")));
    auto* doomed = context->insert(makeSession(QStringLiteral("doomed"), 1, 2, 50, true));
    auto* kept = context->insert(makeSession(QStringLiteral("kept"), 2, 1, 3, true));
    // segments().front() is "words 0", the segment with the latest start. That is why the speaker
    // is looked for at the back of segmentsByStart() further down.
    doomed->segments().front()->setSpeaker(speaker);
    kept->segments().front()->setSpeaker(speaker);
    context->save();
    reopen();

    const auto sessions = context->fetch(FetchDescriptor<RecordingSession>(Field("title") == QStringLiteral("doomed")));
    ASSERT_EQ(sessions.size(), 1);
    context->remove(sessions[0]);
    // Pending deletion: reads already leave the members out.
    EXPECT_EQ(countOf(context, StoredSegment::staticModelInfo()), 3);
    // Before the removal the file holds 53 segments, 3 audio files and 2 notes. The members of
    // "kept" are what remains: 3, 1 and 1.
    EXPECT_EQ(countOf(context, AudioAsset::staticModelInfo()), 1);
    EXPECT_EQ(countOf(context, SessionNote::staticModelInfo()), 1);
    context->save();
    reopen();
    EXPECT_EQ(countOf(context, RecordingSession::staticModelInfo()), 1);
    EXPECT_EQ(countOf(context, StoredSegment::staticModelInfo()), 3);
    EXPECT_EQ(countOf(context, AudioAsset::staticModelInfo()), 1);
    EXPECT_EQ(countOf(context, SessionNote::staticModelInfo()), 1);
    // The speaker was also referred to by a segment of the deleted recording; that reference must
    // not drag it along.
    EXPECT_EQ(countOf(context, SpeakerRecord::staticModelInfo()), 1);
    const auto left = context->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(left.size(), 1);
    const auto segments = left[0]->segmentsByStart(); // "words 0" starts last
    ASSERT_EQ(segments.size(), 3);
    ASSERT_NE(segments.back()->speaker(), nullptr);
    EXPECT_EQ(segments.back()->speaker()->name(), QStringLiteral("Ann"));
    // Only one segment of "kept" was given a speaker, so the others must still read as having
    // none.
    EXPECT_EQ(segments.front()->speaker(), nullptr);
}

// The counterpart for members already in memory: here the objects themselves have to learn of the
// deletion, not just their rows.
TEST_F(StoreEngine, DeletingLoadedMembersAlsoCascades)
{
    auto* session = context->insert(makeSession(QStringLiteral("s"), 1, 2, 5, true));
    context->save();
    // The pointers are taken before remove(), so that the objects can still be looked at after the
    // recording is gone.
    const auto segments = session->segments();
    const SessionNote* note = session->note();
    context->remove(session);
    EXPECT_TRUE(note->isDeleted());
    for (const StoredSegment* segment : segments)
        EXPECT_TRUE(segment->isDeleted());
    context->save();
    EXPECT_EQ(countOf(context, StoredSegment::staticModelInfo()), 0);
    // The save takes the object out of its context but does not free it. Pointers held elsewhere
    // stay usable, and the text last read is still there.
    EXPECT_EQ(session->modelContext(), nullptr);
    EXPECT_EQ(segments.front()->text(), QStringLiteral("words 0")); // still a valid object
}

// Deleting the "many" side must not touch the object it points to while another segment still uses
// it.
TEST_F(StoreEngine, DeletingASegmentLeavesItsSpeakerForOtherSegments)
{
    auto* speaker = new SpeakerRecord(QStringLiteral("Bo"), QStringLiteral("#000000"));
    auto* session = context->insert(makeSession(QStringLiteral("s"), 1, 0, 2));
    const auto segments = session->segmentsByStart();
    segments[0]->setSpeaker(speaker); // inserts the speaker
    segments[1]->setSpeaker(speaker);
    context->save();
    context->remove(segments[0]);
    // The loaded list drops the segment at once, from 2 to 1, without waiting for the save.
    EXPECT_EQ(session->segments().size(), 1);
    context->save();
    reopen();
    const auto speakers = context->fetch(FetchDescriptor<SpeakerRecord>());
    ASSERT_EQ(speakers.size(), 1);
    const auto left = context->fetch(FetchDescriptor<StoredSegment>());
    ASSERT_EQ(left.size(), 1);
    // The one-object-per-row rule makes the pointer comparison valid: the link must lead to the
    // very speaker the fetch returned.
    EXPECT_EQ(left[0]->speaker(), speakers[0]);
}

// The opposite direction: the speaker owns no segments, so deleting it clears their references and
// leaves the segments in place.
TEST_F(StoreEngine, DeletingASpeakerLeavesSegmentsWithoutSpeaker)
{
    auto* session = context->insert(makeSession(QStringLiteral("s"), 1, 0, 2));
    auto* speaker = context->insert(new SpeakerRecord(QStringLiteral("Cy"), QStringLiteral("#111111")));
    for (StoredSegment* segment : session->segments())
        segment->setSpeaker(speaker);
    context->save();
    reopen();
    const auto speakers = context->fetch(FetchDescriptor<SpeakerRecord>());
    auto* loaded = context->fetch(FetchDescriptor<StoredSegment>()).front(); // one in memory, one not
    context->remove(speakers[0]);
    // A segment in memory must lose the reference immediately, or it would go on pointing to a
    // deleted speaker until the save.
    EXPECT_EQ(loaded->speaker(), nullptr);
    context->save();
    // After the save the references must be cleared in the file as well, which only a fresh read
    // can show.
    reopen();
    for (StoredSegment* segment : context->fetch(FetchDescriptor<StoredSegment>()))
        EXPECT_EQ(segment->speaker(), nullptr);
}

// A fetch combines the rows of the file with the changes in memory: objects that now match join,
// those that stopped matching or were removed go, and order and limit apply to the combined
// result.
TEST_F(StoreEngine, FetchFiltersSortsAndLimitsIncludingPendingChanges)
{
    for (int i = 1; i <= 5; ++i) {
        auto* s = context->insert(makeSession(QStringLiteral("s%1").arg(i), i * 100));
        // Odd numbers become "dayLog" and even ones "voiceMemo", so the filter starts with s1, s3
        // and s5, created at 100, 300 and 500.
        s->setSourceRaw(i % 2 ? QStringLiteral("dayLog") : QStringLiteral("voiceMemo"));
    }
    context->save();
    reopen();
    const FetchDescriptor<RecordingSession> dayLogs(Field("sourceRaw") == QStringLiteral("dayLog"),
                                                    {{QStringLiteral("createdAt"), SortOrder::Reverse}});
    auto titles = [&](const FetchDescriptor<RecordingSession>& d) {
        QStringList list;
        for (auto* s : context->fetch(d))
            list << s->title();
        return list;
    };
    EXPECT_EQ(titles(dayLogs), (QStringList{"s5", "s3", "s1"}));

    // An unsaved insertion, a written object and a deletion count at once.
    context->insert(makeSession(QStringLiteral("new"), 250))->setSourceRaw(QStringLiteral("dayLog"));
    // Sorted by title the list is new, s1, s2, s3, s4, s5, which fixes the indexes used below:
    // all[2] is s2, all[3] is s3 and all[5] is s5.
    auto all = context->fetch(FetchDescriptor<RecordingSession>({}, {{QStringLiteral("title")}}));
    ASSERT_EQ(all[0]->title(), QStringLiteral("new"));
    all[2]->setSourceRaw(QStringLiteral("dayLog")); // s2
    all[5]->setCreatedAt(at(50));                   // s5 moves to the end
    context->remove(all[3]);                        // s3
    // The creation times are now 250, 200, 100 and 50. s2 came in by a changed value, s3 is gone,
    // and s5 stays in the result but falls from first to last.
    EXPECT_EQ(titles(dayLogs), (QStringList{"new", "s2", "s1", "s5"}));
    auto limited = dayLogs;
    limited.fetchLimit = 2;
    // The limit must be applied after the pending changes are merged. The first two matching rows
    // of the file are s5 and s3, neither of which belongs here.
    EXPECT_EQ(titles(limited), (QStringList{"new", "s2"}));
    EXPECT_EQ(context->fetchCount(dayLogs), 4);
    context->save();
    // Once saved, the file alone has to give the answers that file and memory gave together
    // before.
    reopen();
    EXPECT_EQ(titles(limited), (QStringList{"new", "s2"}));
    EXPECT_EQ(context->fetchCount(dayLogs), 4);
}

// With changes not saved yet, a fetch with a limit reads from the file no
// more rows than it keeps, and a count reads none: the rows read are the
// ones whose title a later change behind the store's back does not reach.
TEST_F(StoreEngine, ALimitedFetchAndACountReadOnlyWhatTheyKeepWhileChangesArePending)
{
    for (int i = 1; i <= 20; ++i)
        context->insert(makeSession(QStringLiteral("s%1").arg(i), i * 100));
    context->save();
    reopen();
    // The five oldest in memory and written (one of them now the newest),
    // one deleted, one new.
    QList<RecordingSession*> oldest = context->fetch(
        FetchDescriptor<RecordingSession>(Field("createdAt") <= at(500), {{QStringLiteral("createdAt")}}));
    // The condition includes its bound: createdAt <= 500 takes in s1 to s5.
    ASSERT_EQ(oldest.size(), 5);
    for (RecordingSession* session : oldest)
        session->setTitle(session->title() + QStringLiteral(" written"));
    // s1 is still the oldest in the file but the newest in memory, so trusting the file's order
    // for loaded rows would misplace it.
    oldest[0]->setCreatedAt(at(9000));
    context->remove(oldest[4]);
    context->insert(makeSession(QStringLiteral("new"), 5000));
    const FetchDescriptor<RecordingSession> newestFirst({}, {{QStringLiteral("createdAt"), SortOrder::Reverse}});

    FetchDescriptor<RecordingSession> newestThree = newestFirst;
    newestThree.fetchLimit = 3;
    // By time these are s1 at 9000, new at 5000 and s20 at 2000. Two of the three places go to
    // objects in memory, leaving one row to be read from the file.
    EXPECT_EQ(titles(context->fetch(newestThree)), "s1 written, new, s20");
    // Of 20 saved recordings one is removed and one new is added, so the count is 20 again.
    EXPECT_EQ(context->fetchCount(newestFirst), 20);
    // Five titles were given the ending, but s5 was then removed, which leaves s1 to s4. The file
    // contains none of these endings yet.
    EXPECT_EQ(context->fetchCount(FetchDescriptor<RecordingSession>(Field("title").contains(QStringLiteral("written")))), 4);
    newestThree.fetchLimit = 1;
    EXPECT_EQ(titles(context->fetch(newestThree)), "s1 written");

    // What those read: s20 alone of the rows not loaded before.
    execOnFile(storePath(), "UPDATE RecordingSession SET title = title || ' on file'");
    // Objects in memory keep the title they were loaded with, while a row loaded from now on shows
    // the new ending. After leaving out the ones written or inserted here, a title without the
    // ending means that the row was loaded earlier.
    QStringList read;
    for (RecordingSession* session : context->fetch(newestFirst))
        if (!session->title().endsWith(QStringLiteral(" on file")) && !session->title().endsWith(QStringLiteral(" written"))
            && session->title() != QStringLiteral("new"))
            read << session->title();
    // Had one of the counts or limited fetches loaded further rows, s19 or others would appear
    // here too.
    EXPECT_EQ(read.join(QStringLiteral(", ")).toStdString(), "s20");

    // The same answers once saved.
    context->save();
    newestThree.fetchLimit = 3;
    EXPECT_EQ(titles(context->fetch(newestThree)), "s1 written, new, s20");
    EXPECT_EQ(context->fetchCount(newestFirst), 20);
}

// The values of the members of each recording's audio list, asked of the
// file for the lists not loaded: the answer is the one the lists in memory
// give, with every kind of pending change to the members, before and after
// saving them, and no member is loaded for it.
TEST_F(StoreEngine, MemberValuesAgreeWithTheListsInMemory)
{
    // The path begins with the recording's own directory. Comparisons below keep only the file
    // name, so the expected texts do not depend on that directory.
    const auto addAudio = [](RecordingSession* session, const QString& file, double duration) {
        auto* asset = new AudioAsset(CaptureChannel::microphone, session->directoryName() + QLatin1Char('/') + file, duration);
        session->appendToAudioAssets(asset);
        return asset;
    };
    // Each title names the change its recording will undergo later, and the number is how many
    // audio files it starts with. Durations run from 10 upwards: f0 has 10, f1 has 11.
    for (const auto& [title, files] : std::initializer_list<std::pair<const char*, int>>{
             {"two", 2}, {"none", 0}, {"one written", 1}, {"one deleted", 1}, {"one moved away", 1},
             {"receives the moved one", 0}, {"given one", 0}, {"loaded", 2}}) {
        RecordingSession* session = context->insert(makeSession(QString::fromUtf8(title), 1000));
        for (int i = 0; i < files; ++i)
            addAudio(session, QStringLiteral("f%1.m4a").arg(i), 10 + i);
    }
    context->save();
    reopen();
    FetchDescriptor<RecordingSession> byTitle;
    byTitle.sortBy.append({QStringLiteral("title")});
    // The order here is the order of the values in each answer, so value(0) is the path and
    // value(1) the duration.
    const QStringList wanted{QStringLiteral("relativePath"), QStringLiteral("duration")};
    // "title: file duration, file duration" for each recording.
    const auto described = [](const QList<RecordingSession*>& sessions, const QList<QList<QVariantList>>& values) {
        // The two lists run in parallel: the values at index i belong to sessions[i], and a
        // recording without members must still have its place in the answer.
        QStringList out;
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            QStringList members;
            for (const QVariantList& member : values.value(i))
                members << QFileInfo(member.value(0).toString()).fileName() + QLatin1Char(' ') + member.value(1).toString();
            out << sessions[i]->title() + QStringLiteral(": ") + members.join(QStringLiteral(", "));
        }
        return out.join(QStringLiteral("; ")).toStdString();
    };
    // The same asked later, the file's part read on another thread.
    const auto later = [&](const QList<RecordingSession*>& sessions) {
        // The request is made on the context's own thread and only the function it returns runs on
        // the other. join() comes before values is read, so the two threads never use it at the
        // same time.
        const std::function<QList<QList<QVariantList>>()> read =
            context->memberValuesLater(sessions, QStringLiteral("audioAssets"), wanted);
        QList<QList<QVariantList>> values;
        std::thread reader([&] { values = read(); });
        reader.join();
        return values;
    };
    const auto inMemory = [](const QList<RecordingSession*>& sessions) {
        // audioAssets() loads the list of each recording it is asked for. This answer must
        // therefore come after those that are meant to be given for unloaded lists.
        QList<QList<QVariantList>> out;
        for (RecordingSession* session : sessions) {
            QList<QVariantList> members;
            for (AudioAsset* asset : session->audioAssets())
                members.append({asset->relativePath(), asset->duration()});
            out.append(members);
        }
        return out;
    };

    // Nothing loaded: the file answers, and no member is read for it.
    QList<RecordingSession*> sessions = context->fetch(byTitle);
    // With nothing pending, the immediate and the later way must give the same answer from the
    // file.
    EXPECT_EQ(described(sessions, later(sessions)),
              described(sessions, context->memberValues(sessions, QStringLiteral("audioAssets"), wanted)));
    const std::string saved = described(sessions, context->memberValues(sessions, QStringLiteral("audioAssets"), wanted));
    EXPECT_EQ(saved, "given one: ; loaded: f0.m4a 10, f1.m4a 11; none: ; one deleted: f0.m4a 10; one moved away: f0.m4a 10; "
                     "one written: f0.m4a 10; receives the moved one: ; two: f0.m4a 10, f1.m4a 11");
    // A hundred is added to each duration in the file only. An asset that is loaded for the first
    // time after this shows 110 for f0, while one loaded earlier would still show 10.
    execOnFile(storePath(), "UPDATE AudioAsset SET duration = duration + 100");
    EXPECT_DOUBLE_EQ(named(sessions, "two")->audioAssets().value(0)->duration(), 110) << "its files were read before";

    // Changes not saved yet while the lists stay unloaded.
    reopen();
    // The added hundred is saved in the file, so from here on untouched assets have durations of
    // 110 and 111.
    sessions = context->fetch(byTitle);
    // A saved member of the recording, loaded alone through the file.
    const auto firstOf = [&](const char* title) {
        // Finds the row over SQL and loads that asset by its identifier, which leaves the
        // recording's list unloaded.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(storePath()).constData(), &db);
        sqlite3_stmt* first = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM AudioAsset WHERE _owner = ? ORDER BY id LIMIT 1", -1, &first, nullptr);
        sqlite3_bind_int64(first, 1, named(sessions, title)->persistentModelID().row);
        const qint64 row = sqlite3_step(first) == SQLITE_ROW ? sqlite3_column_int64(first, 0) : 0;
        sqlite3_finalize(first);
        sqlite3_close(db);
        auto* asset = context->model<AudioAsset>({AudioAsset::modelIndex, row});
        EXPECT_NE(asset, nullptr) << title;
        return asset;
    };
    (void)named(sessions, "loaded")->audioAssets();
    // From here each recording gets a different pending change: a written value, a deletion, a
    // move between two recordings, and an added member. One list is loaded beforehand and one
    // recording is entirely new.
    firstOf("one written")->setDuration(7);
    context->remove(firstOf("one deleted"));
    // Appending an asset to one recording takes it away from its former one. The file still names
    // the former owner until the save, so both answers have to be corrected from memory.
    named(sessions, "receives the moved one")->appendToAudioAssets(firstOf("one moved away"));
    addAudio(named(sessions, "given one"), QStringLiteral("new.m4a"), 3);
    sessions << context->insert(makeSession(QStringLiteral("new one"), 5, 1));
    // Asked before inMemory() loads the lists, so that the file and the pending changes have to
    // produce this answer together.
    const QList<QList<QVariantList>> pending = context->memberValues(sessions, QStringLiteral("audioAssets"), wanted);
    EXPECT_EQ(described(sessions, pending), described(sessions, inMemory(sessions)));
    EXPECT_EQ(described(sessions, later(sessions)), described(sessions, pending)) << "asked later";
    // The written asset shows 7 and not the file's 110, and the moved one keeps its 110 under its
    // new owner. "new one" comes last because it was appended to the list after the sorted fetch:
    // answers follow the order of the list passed in.
    EXPECT_EQ(described(sessions, pending),
              "given one: new.m4a 3; loaded: f0.m4a 110, f1.m4a 111; none: ; one deleted: ; one moved away: ; "
              "one written: f0.m4a 7; receives the moved one: f0.m4a 110; two: f0.m4a 110, f1.m4a 111; new one: a.m4a 10");

    context->save();
    EXPECT_EQ(described(sessions, context->memberValues(sessions, QStringLiteral("audioAssets"), wanted)),
              described(sessions, pending)) << "saved";
    reopen();
    // The new recording is now part of the fetch and takes its place by title.
    sessions = context->fetch(byTitle);
    EXPECT_EQ(described(sessions, context->memberValues(sessions, QStringLiteral("audioAssets"), wanted)),
              described(sessions, inMemory(sessions))) << "reopened";
    EXPECT_EQ(described(sessions, later(sessions)), described(sessions, inMemory(sessions))) << "reopened, later";

    // "note" leads to a single object and has no list to read; below it, "title" is no property of
    // an audio file. Both must be refused and not answered with empty lists.
    EXPECT_THROW(context->memberValues(sessions, QStringLiteral("note"), wanted), StoreError);
    EXPECT_THROW(context->memberValues(sessions, QStringLiteral("audioAssets"), {QStringLiteral("title")}), StoreError);
}

// Emptying the audio lists of recordings: the loaded members go as remove()
// takes them, the saved ones not loaded are deleted by the save without
// being loaded, reads leave them out meanwhile, and a member moved into an
// emptied list stays.
TEST_F(StoreEngine, RemovingMembersEmptiesListsWithoutLoadingThem)
{
    // The numbers are audio files and add up to 9. Four of the recordings are emptied, holding 2 +
    // 2 + 2 + 1 = 7 of them.
    for (const auto& [title, files] : std::initializer_list<std::pair<const char*, int>>{
             {"emptied", 2}, {"emptied, loaded", 2}, {"emptied, one loaded alone", 2}, {"kept", 1}, {"gives one", 1},
             {"emptied, then given one", 1}})
        context->insert(makeSession(QString::fromUtf8(title), 1000, files));
    context->save();
    reopen();
    FetchDescriptor<RecordingSession> byTitle;
    byTitle.sortBy.append({QStringLiteral("title")});
    QList<RecordingSession*> sessions = context->fetch(byTitle);
    const auto countOfAssets = [&] { return context->fetchCount(FetchDescriptor<AudioAsset>()); };
    ASSERT_EQ(countOfAssets(), 9);
    (void)named(sessions, "emptied, loaded")->audioAssets();
    // One member loaded on its own, not through its recording's list.
    sqlite3* db = nullptr;
    // The row is found through a second connection because asking the recording for its audio
    // files would load its whole list, and this case needs one loaded member in a list that is
    // not.
    sqlite3_open(QFile::encodeName(storePath()).constData(), &db);
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM AudioAsset WHERE _owner = ? ORDER BY id LIMIT 1", -1, &first, nullptr);
    sqlite3_bind_int64(first, 1, named(sessions, "emptied, one loaded alone")->persistentModelID().row);
    const qint64 aloneRow = sqlite3_step(first) == SQLITE_ROW ? sqlite3_column_int64(first, 0) : 0;
    sqlite3_finalize(first);
    sqlite3_close(db);
    auto* alone = context->model<AudioAsset>({AudioAsset::modelIndex, aloneRow});
    ASSERT_NE(alone, nullptr);
    AudioAsset* moved = nullptr;
    // The recording being watched has two audio files, neither loaded. Emptying its list has to be
    // announced as one write to the recording, not one for each file.
    QSignalSpy written(named(sessions, "emptied"), &StoredObject::propertyWritten);
    context->removeMembers(QList<RecordingSession*>{named(sessions, "emptied"), named(sessions, "emptied, loaded"),
                                                   named(sessions, "emptied, one loaded alone"),
                                                   named(sessions, "emptied, then given one")},
                           QStringLiteral("audioAssets"));
    EXPECT_EQ(written.count(), 1);
    // Its recording's list was never loaded, so the removal must also look among the objects in
    // memory for members of an emptied list.
    EXPECT_TRUE(alone->isDeleted());
    // The rows are still in the file at this point. Loading a list now must not bring them back.
    for (const char* title : {"emptied", "emptied, loaded", "emptied, one loaded alone", "emptied, then given one"})
        EXPECT_TRUE(named(sessions, title)->audioAssets().isEmpty()) << title;
    // Of the 9 files 7 are pending deletion; the ones left belong to "kept" and "gives one".
    EXPECT_EQ(countOfAssets(), 2);
    EXPECT_EQ(context->fetch(FetchDescriptor<AudioAsset>()).size(), 2);
    moved = named(sessions, "gives one")->audioAssets().value(0);
    ASSERT_NE(moved, nullptr);
    // This recording's former file awaits deletion while the moved one arrives. A save that wrote
    // the new owner first and then deleted each row of that owner would take the moved file as
    // well.
    named(sessions, "emptied, then given one")->appendToAudioAssets(moved);
    EXPECT_TRUE(context->hasChanges());

    context->save();
    EXPECT_EQ(countOfAssets(), 2);
    // The object must also stay alive in memory, not only its row in the file.
    EXPECT_FALSE(moved->isDeleted());
    reopen();
    // Fetched again from the file, the move must have emptied "gives one" and left its file with
    // the new owner.
    sessions = context->fetch(byTitle);
    EXPECT_EQ(countOfAssets(), 2);
    EXPECT_EQ(named(sessions, "kept")->audioAssets().size(), 1);
    EXPECT_EQ(named(sessions, "emptied, then given one")->audioAssets().size(), 1);
    for (const char* title : {"emptied", "emptied, loaded", "emptied, one loaded alone", "gives one"})
        EXPECT_TRUE(named(sessions, title)->audioAssets().isEmpty()) << title;

    // Segments point to their speakers: they go only through remove().
    EXPECT_THROW(context->removeMembers(sessions, QStringLiteral("segments")), StoreError);
    EXPECT_THROW(context->removeMembers(sessions, QStringLiteral("note")), StoreError);
}

// A predicate is evaluated on objects in memory while they are unsaved and in the file once they
// are saved. Both ways must give the same titles, above all for absent values and for upper and
// lower case.
TEST_F(StoreEngine, PredicateOperatorsAgreeForSavedAndUnsavedObjects)
{
    // The name goes into the failure message, and the expected titles are in alphabetical order
    // because the fetch sorts by title.
    struct Case {
        const char* name;
        Predicate predicate;
        QStringList expected;
    };
    // Absent values are where SQL differs: there a comparison with NULL is neither true nor false,
    // so a plain "not equal" would leave out Alpha and Gamma, which have no error. Here the
    // comparison counts as different, and its negation is true for them. The "É" case needs more
    // than SQLite's LIKE, which by default ignores case for ASCII letters only.
    const QList<Case> cases = {
        {"equal", Field("title") == QStringLiteral("Beta"), {"Beta"}},
        {"not equal includes absent", Field("processingError") != QStringLiteral("x"), {"Alpha", "Beta", "Gamma"}},
        {"absent", Field("processingError").isNull(), {"Alpha", "Gamma"}},
        {"present", Field("processingError").isNotNull(), {"Beta"}},
        {"less than a number", Field("duration") < 20, {"Alpha"}},
        {"at least a date", Field("createdAt") >= at(200), {"Beta", "Gamma"}},
        {"ordering false for absent", Field("processingError") > QStringLiteral("a"), {"Beta"}},
        {"contains ignores case", Field("title").contains(QStringLiteral("AMM")), {"Gamma"}},
        {"contains non-Latin", Field("processingError").contains(QStringLiteral("É")), {"Beta"}},
        {"in", Field("title").isIn({QStringLiteral("Alpha"), QStringLiteral("Gamma")}), {"Alpha", "Gamma"}},
        {"and or not",
         (Field("duration") > 5 && !(Field("title") == QStringLiteral("Gamma"))) || Field("title") == QStringLiteral("Alpha"),
         {"Alpha", "Beta"}},
        {"not of absent comparison", !(Field("processingError") == QStringLiteral("x")), {"Alpha", "Beta", "Gamma"}},
        {"boolean", Field("qualityPassPending") == true, {"Gamma"}},
    };
    // Alpha has duration 10 and time 100, Beta 30 and 200, Gamma 30 and 300. Only Beta has an
    // error text, and only Gamma has the flag set.
    auto seed = [&] {
        auto* a = context->insert(makeSession(QStringLiteral("Alpha"), 100));
        a->setDuration(10);
        auto* b = context->insert(makeSession(QStringLiteral("Beta"), 200));
        b->setDuration(30);
        b->setProcessingError(QStringLiteral("bé"));
        auto* g = context->insert(makeSession(QStringLiteral("Gamma"), 300));
        g->setDuration(30);
        g->setQualityPassPending(true);
    };
    seed();
    // The first round runs on the inserted objects before any save. The save and reopening at its
    // end make the second round read the same three from the file.
    for (int saved = 0; saved < 2; ++saved) {
        for (const Case& c : cases) {
            QStringList titles;
            for (auto* s : context->fetch(FetchDescriptor<RecordingSession>(c.predicate, {{QStringLiteral("title")}})))
                titles << s->title();
            EXPECT_EQ(titles, c.expected) << c.name << (saved ? " (saved)" : " (unsaved)");
        }
        context->save();
        reopen();
    }
}

// A wrong descriptor must raise an error and not come back as an empty result, which would look
// like "nothing found".
TEST_F(StoreEngine, BadDescriptorsAreRefused)
{
    // The four refusals are an unknown property in a condition, an unknown property in a sort, a
    // date compared with text, and a text search in a number.
    EXPECT_THROW(context->fetch(FetchDescriptor<RecordingSession>(Field("nope") == 1)), StoreError);
    EXPECT_THROW(context->fetch(FetchDescriptor<RecordingSession>({}, {{QStringLiteral("nope")}})), StoreError);
    EXPECT_THROW(context->fetch(FetchDescriptor<RecordingSession>(Field("createdAt") == QStringLiteral("x"))), StoreError);
    EXPECT_THROW(context->fetch(FetchDescriptor<RecordingSession>(Field("duration").contains(QStringLiteral("1")))),
                 StoreError);
    // Text that looks like SQL is only ever a value.
    context->insert(makeSession(QStringLiteral("x' OR 1=1 --"), 1));
    context->save();
    // Pasted into the SQL, the quote would close the literal and OR 1=1 would match the saved row,
    // giving 1. As a value it equals no title, so the count is 0; the full title below matches
    // once.
    EXPECT_EQ(context->fetchCount(FetchDescriptor<RecordingSession>(Field("title") == QStringLiteral("' OR 1=1 --"))), 0);
    EXPECT_EQ(context->fetchCount(FetchDescriptor<RecordingSession>(Field("title") == QStringLiteral("x' OR 1=1 --"))), 1);
}

// Which recordings have no segments, asked of the file for the lists not
// loaded: the answer is the one the lists in memory give, with every kind
// of pending change to the members, before and after saving them, and the
// segments of the others are not read for it.
TEST_F(StoreEngine, WithoutMembersAgreesWithTheListsInMemory)
{
    // The number is how many segments each recording starts with, and the titles again tell what
    // will happen to them.
    for (const auto& [title, segments] : std::initializer_list<std::pair<const char*, int>>{
             {"talked", 3}, {"silent", 0}, {"one of two deleted", 2}, {"its one deleted", 1}, {"its one moved", 1},
             {"given one", 0}, {"receives the moved one", 0}, {"loaded and talked", 2}, {"loaded and silent", 0}})
        context->insert(makeSession(QString::fromUtf8(title), 1000, 0, segments));
    context->save();
    reopen();
    FetchDescriptor<RecordingSession> byTitle;
    byTitle.sortBy.append({QStringLiteral("title")});
    // Works out the same answer from the loaded lists. segments() loads them, so the store has to
    // be asked first.
    const auto silentInMemory = [](const QList<RecordingSession*>& list) {
        QList<RecordingSession*> out;
        for (RecordingSession* session : list)
            if (session->segments().isEmpty())
                out << session;
        return out;
    };

    // Nothing loaded: the file answers, and reads no segment for it (those
    // removed behind the store's back afterwards are not in memory).
    QList<RecordingSession*> sessions = context->fetch(byTitle);
    // The result keeps the order of the list passed in, which here is by title.
    EXPECT_EQ(titles(context->withoutMembers(sessions, QStringLiteral("segments"))),
              "given one, loaded and silent, receives the moved one, silent");
    // The check depends on the timing: had the query loaded these segments, the list in memory
    // would still show them after the rows are gone.
    execOnFile(storePath(), "DELETE FROM StoredSegment WHERE _owner = (SELECT id FROM RecordingSession WHERE "
                            "title = 'talked')");
    EXPECT_TRUE(named(sessions, "talked")->segments().isEmpty()) << "its segments were read before";

    // Changes not saved yet: members deleted and moved while their owners'
    // lists stay unloaded, a member added, new recordings.
    reopen();
    sessions = context->fetch(byTitle);
    // A saved segment of the recording, found through the file.
    const auto firstSegmentOf = [&](const char* title) {
        // Loads one segment through the file, so the removals and the move below happen while the
        // owners' lists are not loaded.
        return firstSavedSegment(context, storePath(), named(sessions, title));
    };
    (void)named(sessions, "loaded and talked")->segments();
    (void)named(sessions, "loaded and silent")->segments();
    // Deleting one of two leaves this recording with a segment, so it must not be reported; the
    // next one loses its only segment and must be.
    context->remove(firstSegmentOf("one of two deleted"));
    context->remove(firstSegmentOf("its one deleted"));
    named(sessions, "receives the moved one")->appendToSegments(firstSegmentOf("its one moved"));
    named(sessions, "given one")
        ->appendToSegments(new StoredSegment(QStringLiteral("hello"), 0, 1, CaptureChannel::microphone, std::nullopt, true));
    // New recordings have no row in the file yet, so the answer for them can come from memory
    // alone.
    sessions << context->insert(makeSession(QStringLiteral("new and silent"), 5))
             << context->insert(makeSession(QStringLiteral("new and talked"), 6, 0, 1));
    const QList<RecordingSession*> pending = context->withoutMembers(sessions, QStringLiteral("segments"));
    // "talked" is in the list because its segments were deleted from the file above. "given one"
    // and "receives the moved one" have left it: each now has a segment that the file does not yet
    // give it.
    EXPECT_EQ(titles(pending), "its one deleted, its one moved, loaded and silent, silent, talked, new and silent");
    EXPECT_EQ(titles(pending), titles(silentInMemory(sessions)));

    context->save();
    EXPECT_EQ(titles(context->withoutMembers(sessions, QStringLiteral("segments"))), titles(pending)) << "saved";
    reopen();
    sessions = context->fetch(byTitle);
    const QList<RecordingSession*> reopened = context->withoutMembers(sessions, QStringLiteral("segments"));
    // The same recordings as before the save; "new and silent" has only moved from the end to its
    // place by title.
    EXPECT_EQ(titles(reopened), "its one deleted, its one moved, loaded and silent, new and silent, silent, talked");
    EXPECT_EQ(titles(reopened), titles(silentInMemory(sessions))) << "reopened";

    // Only a to-many relationship can be asked about.
    EXPECT_THROW(context->withoutMembers(sessions, QStringLiteral("note")), StoreError);
    // Not a relationship of the recording at all, as opposed to "note" above, which is one but
    // holds a single object.
    EXPECT_THROW(context->withoutMembers(sessions, QStringLiteral("nope")), StoreError);
}

// Which recordings have no final segment: the file answers for the lists
// not loaded, in one query that loads no segment, and agrees with the lists
// in memory through every kind of pending change, saved and reopened.
TEST_F(StoreEngine, WithoutMembersMatchingAPredicateAgreesWithTheListsInMemory)
{
    // title -> the isFinal of each of its segments
    const std::initializer_list<std::pair<const char*, std::vector<bool>>> table{
        {"final", {true, true}},         {"not final", {false, false}},  {"none", {}},
        {"mixed", {false, true}},        {"its final deleted", {true, false}}, {"made final", {false}},
        {"given a final", {false}},      {"loaded, not final", {false}}, {"final made not", {true}}};
    // makeSession() adds no segments here, so each recording has exactly those of its row in the
    // table.
    for (const auto& [title, finals] : table) {
        RecordingSession* session = context->insert(makeSession(QString::fromUtf8(title), 1000));
        for (bool isFinal : finals)
            session->appendToSegments(
                new StoredSegment(QStringLiteral("w"), 0, 1, CaptureChannel::microphone, std::nullopt, isFinal));
    }
    context->save();
    reopen();
    FetchDescriptor<RecordingSession> byTitle;
    byTitle.sortBy.append({QStringLiteral("title")});
    // The condition is read against the segment's properties, not the recording's. A recording is
    // returned when none of its segments meets it.
    const Predicate final = Field(QStringLiteral("isFinal")) == true;
    const auto withoutFinalInMemory = [](const QList<RecordingSession*>& list) {
        QList<RecordingSession*> out;
        for (RecordingSession* session : list) {
            const QList<StoredSegment*> segments = session->segments();
            // none_of is true for an empty list, so a recording without segments counts as having
            // no final one, and "none" is expected in the results.
            if (std::none_of(segments.begin(), segments.end(), [](StoredSegment* s) { return s->isFinal(); }))
                out << session;
        }
        return out;
    };

    // Nothing loaded: the file answers, and no segment is read for it.
    QList<RecordingSession*> sessions = context->fetch(byTitle);
    // "mixed" and "its final deleted" each have one final segment beside one that is not, and a
    // single match is enough to leave a recording out.
    EXPECT_EQ(titles(context->withoutMembers(sessions, QStringLiteral("segments"), final)),
              "given a final, loaded, not final, made final, none, not final");
    execOnFile(storePath(), "DELETE FROM StoredSegment WHERE _owner = (SELECT id FROM RecordingSession WHERE "
                            "title = 'final')");
    EXPECT_TRUE(named(sessions, "final")->segments().isEmpty()) << "its segments were read before";

    // Pending: a final segment deleted, a segment made final and one made
    // not, a final one added, a loaded list, new recordings.
    reopen();
    sessions = context->fetch(byTitle);
    // isFinal is compared with the saved value, so the segment is found by what it was before the
    // changes made here.
    const auto firstWhere = [&](const char* title, bool isFinal) {
        return firstSavedSegment(context, storePath(), named(sessions, title), isFinal);
    };
    (void)named(sessions, "loaded, not final")->segments();
    // What remains is a segment that is not final, so the recording enters the result although its
    // list is not empty.
    context->remove(firstWhere("its final deleted", true));
    // The file still says the opposite for this segment and the next. A query that trusted the
    // file would report "made final" and miss "final made not".
    firstWhere("made final", false)->setIsFinal(true);
    firstWhere("final made not", true)->setIsFinal(false);
    named(sessions, "given a final")
        ->appendToSegments(new StoredSegment(QStringLiteral("w"), 0, 1, CaptureChannel::microphone, std::nullopt, true));
    RecordingSession* newFinal = context->insert(makeSession(QStringLiteral("new, final"), 5));
    newFinal->appendToSegments(
        new StoredSegment(QStringLiteral("w"), 0, 1, CaptureChannel::microphone, std::nullopt, true));
    // The 2 segments that makeSession() gives the second one are not final, so it is expected in
    // the result and "new, final" is not.
    sessions << newFinal << context->insert(makeSession(QStringLiteral("new, not final"), 6, 0, 2));
    const QList<RecordingSession*> pending = context->withoutMembers(sessions, QStringLiteral("segments"), final);
    // "final" lost its segments on the file above.
    EXPECT_EQ(titles(pending), "final, final made not, its final deleted, loaded, not final, none, not final, new, not final");
    EXPECT_EQ(titles(pending), titles(withoutFinalInMemory(sessions)));

    context->save();
    EXPECT_EQ(titles(context->withoutMembers(sessions, QStringLiteral("segments"), final)), titles(pending)) << "saved";
    reopen();
    sessions = context->fetch(byTitle);
    const QList<RecordingSession*> reopened = context->withoutMembers(sessions, QStringLiteral("segments"), final);
    // After the reopening the order is by title again, which puts "new, not final" between
    // "loaded, not final" and "none".
    EXPECT_EQ(titles(reopened), "final, final made not, its final deleted, loaded, not final, new, not final, none, not final");
    EXPECT_EQ(titles(reopened), titles(withoutFinalInMemory(sessions))) << "reopened";

    // The predicate is over the members' model; values are only values.
    EXPECT_THROW(context->withoutMembers(sessions, QStringLiteral("segments"), Field(QStringLiteral("title")) == 1),
                 StoreError);
    // No segment has this text, so all recordings are returned. If the quote could end the
    // literal, OR 1=1 would match each segment and the recordings that have some would be missing.
    EXPECT_EQ(context->withoutMembers(sessions, QStringLiteral("segments"),
                                      Field(QStringLiteral("text")) == QStringLiteral("w' OR 1=1 --"))
                  .size(),
              sessions.size());
}

// A write counts as a change even when the value stays the same: it signals, names the property
// written and marks the object as changed. Observation works by property and reports once.
TEST_F(StoreEngine, WritesAlwaysNotifyAndReadsAreObserved)
{
    auto* session = context->insert(makeSession(QStringLiteral("same"), 1));
    // The object is saved first, so the hasChanges() below can only come from the write of the
    // equal title.
    context->save();
    QSignalSpy titleSpy(session, &RecordingSession::titleChanged);
    QSignalSpy writeSpy(session, &StoredObject::propertyWritten);
    session->setTitle(QStringLiteral("same"));
    EXPECT_EQ(titleSpy.count(), 1);
    ASSERT_EQ(writeSpy.count(), 1);
    // The signal's first argument is the number of the property, which lets a listener tell a
    // title from a duration.
    EXPECT_EQ(writeSpy.at(0).at(0).toInt(), int(RecordingSession::Attr::title));
    EXPECT_TRUE(session->hasChanges());

    int changes = 0;
    // The first function is run and the properties it reads are remembered; the second is called
    // at the next write to one of them. It is called once, so of the two title writes below only
    // the first is counted.
    withObservationTracking([&] { (void)session->title(); }, [&] { ++changes; });
    session->setDuration(3); // not read: no call
    EXPECT_EQ(changes, 0);
    session->setTitle(QStringLiteral("same")); // equal value still counts
    session->setTitle(QStringLiteral("other"));
    EXPECT_EQ(changes, 1); // once
}

// The query follows the context and not only the file: a change shows up before it is saved.
// Updates arrive a little later than the write, so the test waits for each one.
TEST_F(StoreEngine, LiveQueryFollowsPendingAndSavedChanges)
{
    Query<RecordingSession> query(context, FetchDescriptor<RecordingSession>(Field("stateRaw") == QStringLiteral("ready"),
                                                                             {{QStringLiteral("createdAt"), SortOrder::Reverse}}));
    EXPECT_EQ(query.count(), 0);
    auto* a = context->insert(makeSession(QStringLiteral("a"), 1));
    a->setState(SessionState::ready);
    ASSERT_TRUE(waitUntil([&] { return query.count() == 1; }));
    auto* b = context->insert(makeSession(QStringLiteral("b"), 2));
    b->setState(SessionState::ready);
    ASSERT_TRUE(waitUntil([&] { return query.count() == 2; }));
    EXPECT_EQ(query.at(0), b);
    // roleNames() maps numbers to names, so key() goes the other way and finds the role a view
    // would use for "title".
    EXPECT_EQ(query.data(query.index(0), query.roleNames().key("title")).toString(), QStringLiteral("b"));
    context->save();

    QSignalSpy moved(&query, &QAbstractItemModel::rowsMoved);
    // The time goes from 1 to 3, past b's 2, so a must move to the top. It has to be reported as
    // one moved row, which lets a view keep the row's state; a reset would lose it.
    a->setCreatedAt(at(3));
    ASSERT_TRUE(waitUntil([&] { return query.at(0) == a; }));
    EXPECT_EQ(moved.count(), 1);
    // b still exists but no longer meets the condition, so its row must go; a below goes because
    // it is removed, with no save in between.
    b->setState(SessionState::failed);
    ASSERT_TRUE(waitUntil([&] { return query.count() == 1; }));
    context->remove(a);
    ASSERT_TRUE(waitUntil([&] { return query.count() == 0; }));
}

// A save that fails must lose nothing: the changes stay pending, the failure is raised and written
// to the trace log, and the same context can save again once the cause is gone.
TEST_F(StoreEngine, FailedSaveIsReportedTracedAndCanBeRetried)
{
    // The log is emptied first, so the message found below comes from this failure and not from an
    // earlier test.
    TraceLog::resetForTesting();
    context->insert(new MemoryFact(QStringLiteral("likes tea"), QStringLiteral("fact"), QStringLiteral("chat"), at(1)));
    // The trigger refuses each new row of this table, which makes the save fail inside SQLite
    // while the object itself is in order.
    execOnFile(storePath(), "CREATE TRIGGER refuse BEFORE INSERT ON MemoryFact BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(context->save(), StoreError);
    EXPECT_TRUE(context->hasChanges());
    QFile log(TraceLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("store: save failed"));
    execOnFile(storePath(), "DROP TRIGGER refuse");
    // The object is not inserted again; this save has to write what the failed one left pending.
    context->save();
    EXPECT_FALSE(context->hasChanges());
    reopen();
    // Exactly 1 shows that the failed attempt left no row behind and the second one wrote the
    // object once.
    EXPECT_EQ(countOf(context, MemoryFact::staticModelInfo()), 1);
}

// A file that is not a database must raise an error on opening, and a store held in memory must
// offer the same saves, counts and cascades as one on disk.
TEST_F(StoreEngine, FileThatIsNoStoreIsRefusedAndTheMemoryStoreWorks)
{
    container.reset();
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 8192 equal bytes make a file of plausible size that lacks the header each SQLite database
    // starts with.
    file.write(QByteArray(8192, 'x'));
    file.close();
    EXPECT_THROW(ModelContainer::open(storePath()), StoreError);

    container = ModelContainer::openInMemory();
    context = container->mainContext();
    EXPECT_TRUE(container->isInMemory());
    auto* session = context->insert(makeSession(QStringLiteral("m"), 1, 1, 3, true));
    context->save();
    EXPECT_EQ(context->fetchCount(FetchDescriptor<StoredSegment>()), 3);
    // The recording takes its 3 segments and its note with it, as it does in a store on disk.
    context->remove(session);
    context->save();
    EXPECT_EQ(context->fetchCount(FetchDescriptor<StoredSegment>()), 0);
    EXPECT_EQ(context->fetchCount(FetchDescriptor<SessionNote>()), 0);
}

// A file whose header is sound but whose pages are not would open and show
// recordings without their segments; it is refused before anything is
// written, and stays byte for byte as it was.
TEST_F(StoreEngine, DamagedPagesAreRefusedAndTheFileIsLeftAsItWas)
{
    // 400 segments are needed to spread the table over several pages, so that one can be damaged
    // while the rest stays readable.
    context->insert(makeSession(QStringLiteral("long meeting"), 1, 0, 400, true));
    context->save();
    // Closing the last connection brings the write-ahead log into the main file, so the page
    // looked for below is found there.
    container.reset();

    int leafPage = 0;
    int pageSize = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        // dbstat lists the pages of each table. OFFSET 1 takes the second leaf, so if the table
        // fitted on one page there would be no row and the check after the query would stop the
        // test.
        sqlite3_stmt* s = nullptr;
        // A leaf of the segments' table: the root and the schema stay readable.
        sqlite3_prepare_v2(db, "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat "
                               "WHERE name='StoredSegment' AND pagetype='leaf' LIMIT 1 OFFSET 1", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        leafPage = sqlite3_column_int(s, 0);
        pageSize = sqlite3_column_int(s, 1);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Page 1 holds the file header and the schema. Damaging it would test the case of a file that
    // is no database, not this one.
    ASSERT_GT(leafPage, 1);
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so with a size of 4096 page 3 begins at byte 2 * 4096 = 8192.
        ASSERT_TRUE(file.seek(qint64(leafPage - 1) * pageSize));
        // Exactly one page is overwritten in place; the length of the file stays the same and its
        // neighbours stay whole.
        file.write(QByteArray(pageSize, char(0x5a)));
    }
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Taken after the damage and before the opening, this is the state the refused opening must
    // leave behind.
    const QByteArray before = file.readAll();
    file.close();

    // The error is caught by hand because its code and its message are both checked; EXPECT_THROW
    // would check the type alone.
    try {
        ModelContainer::open(storePath());
        FAIL() << "opened a damaged store";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::openFailed);
        EXPECT_TRUE(error.message().contains(QStringLiteral("damaged"))) << error.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before) << "the damaged file was written to";
}

// A sound file that a crash left with its write-ahead log still open passes
// the check and keeps what was saved.
TEST_F(StoreEngine, SoundFileWithAPendingLogPassesTheCheck)
{
    context->insert(makeSession(QStringLiteral("kept"), 1, 0, 3));
    context->save();
    // The log must still exist here, or the copy would be an ordinary closed database and the test
    // would prove nothing.
    ASSERT_TRUE(QFile::exists(storePath() + QStringLiteral("-wal")));
    // Both files are copied while the store is open, which gives the pair a crash would leave.
    // SQLite finds a log by the database's name followed by "-wal", so the copies have to keep
    // that pattern.
    QFile::copy(storePath(), storePath() + QStringLiteral(".copy"));
    QFile::copy(storePath() + QStringLiteral("-wal"), storePath() + QStringLiteral(".copy-wal"));
    // Closing comes after copying because it would empty the log into the main file.
    container.reset();
    auto copy = ModelContainer::open(storePath() + QStringLiteral(".copy"));
    EXPECT_EQ(copy->mainContext()->fetchCount(FetchDescriptor<StoredSegment>()), 3);
}

// A readable store with another version is refused with an error code of its own, so a caller can
// tell it from a file that cannot be opened or is damaged.
TEST_F(StoreEngine, AnotherSchemaVersionIsRefused)
{
    container.reset();
    execOnFile(storePath(), "UPDATE _meta SET value='2.0.0' WHERE key='version'");
    try {
        ModelContainer::open(storePath());
        FAIL() << "opened a store of another version";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::incompatibleSchema);
    }
}

// An identifier kept from a deleted object must never lead to a later one. By default SQLite takes
// the highest row number plus one, so an emptied table would start again at 1 and the old
// identifier would find the new recording.
TEST_F(StoreEngine, RowsOfDeletedObjectsAreNotReused)
{
    auto* first = context->insert(makeSession(QStringLiteral("a"), 1));
    context->save();
    const PersistentIdentifier old = first->persistentModelID();
    context->remove(first);
    context->save();
    // The reopening matters: the numbers already used must be remembered in the file, not only by
    // the running store.
    reopen();
    auto* second = context->insert(makeSession(QStringLiteral("b"), 2));
    context->save();
    EXPECT_NE(second->persistentModelID(), old);
    EXPECT_EQ(context->model(old), nullptr);
}

// Covers where an account's store lies, that opening creates it, and what happens when the file
// there cannot be used.
TEST_F(StoreEngine, AccountStoreFilesAndFallback)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(ModelContainer::storeFilePath(QStringLiteral("default")), data + QStringLiteral("/OvikVoiceBeta/ovik-beta.store"));
    // An empty account name counts as the default one.
    EXPECT_EQ(ModelContainer::storeFilePath(QString()), data + QStringLiteral("/OvikVoiceBeta/ovik-beta.store"));
    EXPECT_EQ(ModelContainer::storeFilePath(QStringLiteral("3f9a01bc")),
              data + QStringLiteral("/OvikVoice/accounts/3f9a01bc/ovik.store"));
    // The name becomes a directory in the path, so one that would lead out of the accounts'
    // directory gives an empty path.
    EXPECT_EQ(ModelContainer::storeFilePath(QStringLiteral("../x")), QString());

    QString failure;
    auto store = ModelContainer::openForAccount(QStringLiteral("3f9a01bc"), &failure);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_FALSE(store->isInMemory());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/OvikVoice/accounts/3f9a01bc/ovik.store")));
    store.reset();

    QFile junk(ModelContainer::storeFilePath(QStringLiteral("default")));
    // Opening a QFile for writing does not create missing directories.
    QDir().mkpath(QFileInfo(junk).absolutePath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    // Where open() throws for such a file, this call gives a working store in memory and puts the
    // reason into failure. A caller that ignores the reason would not notice that nothing is kept
    // on disk.
    store = ModelContainer::openForAccount(QStringLiteral("default"), &failure);
    EXPECT_TRUE(store->isInMemory());
    EXPECT_FALSE(failure.isEmpty());
}

// A query can outlive the store it reads from. When the container goes, the query has to let go of
// its objects and tell its views, so that none of them touches a recording that no longer exists.
TEST_F(StoreEngine, LiveQueryEmptiesWhenItsStoreCloses)
{
    context->insert(makeSession(QStringLiteral("a"), 1));
    context->insert(makeSession(QStringLiteral("b"), 2));
    context->save();
    Query<RecordingSession> newest(context, FetchDescriptor<RecordingSession>(
                                                {}, {{QStringLiteral("createdAt"), SortOrder::Reverse}}, 1));
    // Two recordings match, but the limit of 1 keeps only the newest, b at time 2.
    ASSERT_EQ(newest.count(), 1);
    EXPECT_EQ(newest.at(0)->title(), QStringLiteral("b"));
    QSignalSpy reset(&newest, &QAbstractItemModel::modelReset);
    container.reset();
    // The emptying is announced as a single reset, and it has happened by the time reset()
    // returns, without waiting as the other live updates do.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(newest.count(), 0);
    // Asking for a row that is no longer there gives null.
    EXPECT_EQ(newest.get(0), nullptr);
}
