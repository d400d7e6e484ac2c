// The copy a deleted recording leaves in its folder: it reads back as the
// recording it was, and anything else is no copy.
#include "StoreTestSupport.h"

#include "Store/RecordingCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::test;

namespace {

// Used as the recording's id, as its folder name and as the first part of its audio paths; a copy
// is accepted only in the folder that matches its id.
const QString kUid = QStringLiteral("0B7F3C2A-5D4E-4F60-8A1B-2C3D4E5F6A7B");

class RecordingCopies : public StoreTest {
protected:
    // Gives the path only; a test that needs the folder on disk creates it itself or through
    // writeFile().
    QString folder() { return home().dataHome() + QStringLiteral("/sessions/") + kUid; }

    // A recording with everything the user made or paid for: renamed
    // speakers (one linked to a speaker record), notes with action items
    // linked to a to-do and a calendar event, participants, what made the
    // transcript, two channel files, times to the millisecond.
    RecordingSession* meeting()
    {
        // The quotes and the slash in the title must survive JSON escaping, and the 123 ms at the
        // end of the time would reveal a copy that rounds to seconds.
        auto* session = new RecordingSession(QStringLiteral("Budget \"Q3\" / review"), SessionSource::macMeeting, kUid,
                                             QDateTime::fromMSecsSinceEpoch(1757000000123, Qt::UTC));
        context->insert(session);
        session->setState(SessionState::ready);
        session->setDuration(125.75);
        session->setMeetingApp(QStringLiteral("Zoom"));
        session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
        session->setProcessingError(QStringLiteral("Email send failed (HTTP 502): bad gateway"));
        session->setParticipants({MeetingParticipant::make(QStringLiteral("Mina"), QStringLiteral("mina@example.com"),
                                                           MeetingParticipant::Origin::typed)});
        // Asset paths start with the folder name. Neither file exists yet: a test that wants an
        // asset restored has to write its file first.
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, kUid + QStringLiteral("/microphone.m4a"), 125));
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::systemAudio, kUid + QStringLiteral("/systemAudio.m4a"), 124.5));
        // The speaker is a record of its own in the store, not part of the session, so it is still
        // there to be linked again after the session is deleted.
        auto* mina = context->insert(new SpeakerRecord(QStringLiteral("Mina Park"), QStringLiteral("#FF8800"),
                                                       QStringLiteral("mina@example.com")));
        // Added before the segment that starts at 0, so the order of adding differs from the order
        // in time and segmentsByStart() has something to sort.
        auto* reply = new StoredSegment(QStringLiteral("We keep the budget."), 12.25, 14.5, CaptureChannel::systemAudio,
                                        QStringLiteral("Mina Park"), true);
        session->appendToSegments(reply);
        reply->setSpeaker(mina);
        // This speaker has a name but no speaker record, the counterpart to the linked segment
        // above; it must come back with its key and a null speaker.
        session->appendToSegments(new StoredSegment(QStringLiteral("Agenda first."), 0, 3.5, CaptureChannel::microphone,
                                                    QStringLiteral("Jun"), true));
        auto* note = new SessionNote(QStringLiteral("- rough"));
        note->setEnhancedMarkdown(QStringLiteral("## Notes\n- edited by hand"));
        note->setSummaryMarkdown(QStringLiteral("The budget stays."));
        note->setDecisionsJSON(QByteArray(R"(["Keep the budget"])"));
        // Kept as raw bytes, which the first test compares exactly, so a changed key order or
        // added spacing would show.
        note->setActionItemsJSON(QByteArray(
            R"([{"text":"Send the deck","assigneeName":"Mina Park","todoTaskUID":"T-1","calendarEventID":"E-1"}])"));
        session->setNote(note);
        // About 15 minutes after the creation time, so a restore that mixes up the two times, or
        // puts in the current one, fails.
        session->setUpdatedAt(QDateTime::fromMSecsSinceEpoch(1757000900456, Qt::UTC));
        context->save();
        return session;
    }

    // Returns void because a fatal gtest assertion needs that; if the file cannot be opened, only
    // this helper ends and the calling test goes on. An existing file is truncated, so the same
    // name can be written again with other content.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Three stages: the file as written, the copy as read back from it, and the recording made from
// that copy once the original is deleted and the store reopened.
TEST_F(RecordingCopies, ARecordingComesBackAsItWasFromItsCopy)
{
    RecordingSession* original = meeting();
    RecordingCopy copy(*original);
    // Both marks are set on the copy itself, after it was made from the recording, so the checks
    // further down show that they travel through the file.
    copy.minutesMailed = true;
    copy.vaultExported = true;
    QDir().mkpath(folder());
    ASSERT_TRUE(copy.write(folder()));
    const QFileInfo written(folder() + QStringLiteral("/recording.json"));
    // Read and write for the owner and nothing for anyone else. Qt reports the rights of the owner
    // and of the current user separately, so one mode of 0600 appears as four flags.
    EXPECT_EQ(written.permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Exact bytes: the canonical encoder's.
    QFile file(written.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), copy.encode());

    const RecordingCopyFound found = RecordingCopy::read(folder());
    ASSERT_TRUE(found.copy) << found.why.toStdString();
    // Comparing the encoded bytes compares all encoded fields at once, without going through them
    // one by one.
    EXPECT_EQ(found.copy->encode(), copy.encode());
    EXPECT_TRUE(found.copy->minutesMailed);
    EXPECT_TRUE(found.copy->vaultExported);

    // The recording is deleted; one audio file is still in its folder.
    const QString title = original->title();
    // The expected values are taken before the delete, because the original must not be read after
    // it.
    const QDateTime createdAt = original->createdAt();
    const QDateTime updatedAt = original->updatedAt();
    // The dereference needs participants to be set, which meeting() does.
    const QByteArray participants = *original->participantsJSON();
    context->remove(original);
    context->save();
    // Only the microphone file is put on disk. The copy also lists systemAudio.m4a, whose absence
    // must cost the restored recording that one asset and nothing else.
    writeFile(QStringLiteral("microphone.m4a"), QByteArray(5000, 'a'));

    // makeSession() builds the session but does not store it; inserting and saving are left to the
    // caller.
    RecordingSession* back = found.copy->makeSession(kUid, folder(), *context);
    context->insert(back);
    context->save();
    // Reopening makes the checks read what was saved instead of objects still in memory. Pointers
    // from before are not used again; the session is fetched anew.
    reopen();
    const QList<RecordingSession*> stored = context->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(stored.size(), 1);
    RecordingSession* session = stored.first();
    EXPECT_EQ(session->title(), title);
    EXPECT_EQ(session->createdAt(), createdAt);
    EXPECT_EQ(session->updatedAt(), updatedAt);
    EXPECT_EQ(session->directoryName(), kUid);
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(session->source(), SessionSource::macMeeting);
    EXPECT_EQ(session->duration(), 125.75);
    EXPECT_EQ(session->meetingApp(), QStringLiteral("Zoom"));
    EXPECT_EQ(session->transcriptSource(), QStringLiteral("cloudDiarized:en-US"));
    EXPECT_EQ(session->processingError(), QStringLiteral("Email send failed (HTTP 502): bad gateway"));
    // The original was ready, so nothing is pending; one copied while processing comes back with
    // this set.
    EXPECT_FALSE(session->qualityPassPending());
    EXPECT_EQ(session->participantsJSON(), participants);
    const QList<StoredSegment*> segments = session->segmentsByStart();
    ASSERT_EQ(segments.size(), 2);
    // "Agenda first." starts at 0 and the reply at 12.25, so the segment that was added second
    // comes first here.
    EXPECT_EQ(segments[0]->text(), QStringLiteral("Agenda first."));
    EXPECT_EQ(segments[0]->speakerKey(), QStringLiteral("Jun"));
    EXPECT_EQ(segments[0]->channelRaw(), QStringLiteral("microphone"));
    EXPECT_EQ(segments[0]->speaker(), nullptr);
    EXPECT_EQ(segments[1]->text(), QStringLiteral("We keep the budget."));
    EXPECT_EQ(segments[1]->start(), 12.25);
    EXPECT_EQ(segments[1]->end(), 14.5);
    EXPECT_EQ(segments[1]->channelRaw(), QStringLiteral("systemAudio"));
    EXPECT_EQ(segments[1]->speakerKey(), QStringLiteral("Mina Park"));
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(segments[1]->speaker(), nullptr);
    EXPECT_EQ(segments[1]->speaker()->email(), QStringLiteral("mina@example.com"));
    EXPECT_TRUE(segments[1]->isFinal());
    ASSERT_NE(session->note(), nullptr);
    EXPECT_EQ(session->note()->roughMarkdown(), QStringLiteral("- rough"));
    EXPECT_EQ(session->note()->enhancedMarkdown(), QStringLiteral("## Notes\n- edited by hand"));
    EXPECT_EQ(session->note()->summaryMarkdown(), QStringLiteral("The budget stays."));
    EXPECT_EQ(session->note()->decisionsJSON(), QByteArray(R"(["Keep the budget"])"));
    EXPECT_EQ(session->note()->actionItemsJSON(),
              QByteArray(R"([{"text":"Send the deck","assigneeName":"Mina Park","todoTaskUID":"T-1","calendarEventID":"E-1"}])"));
    // Only the audio still on disk comes back as an asset.
    ASSERT_EQ(session->audioAssets().size(), 1);
    EXPECT_EQ(session->audioAssets().first()->relativePath(), kUid + QStringLiteral("/microphone.m4a"));
    // The duration comes from the copy: the file on disk is filled with the letter "a" and holds
    // no audio that could be measured.
    EXPECT_EQ(session->audioAssets().first()->duration(), 125);
    // A restore that made its own record for Mina instead of finding the old one would leave 2
    // here.
    EXPECT_EQ(context->fetchCount(FetchDescriptor<SpeakerRecord>()), 1) << "the speaker record is reused";
}

// Where a recording was made and when its audio was cleared come back from
// its copy, so that a restored recording's playback bar tells the same as
// before the delete; a copy written before these were kept reads as made
// here, never cleared.
TEST_F(RecordingCopies, WhereARecordingWasMadeAndItsClearedAudioComeBack)
{
    const QDateTime cleared = QDateTime::fromMSecsSinceEpoch(1757100000000, Qt::UTC);
    // Each mark is set once without the other, and the last case has neither, so a value carried
    // over from one field to the other would show.
    const struct {
        bool elsewhere;
        std::optional<QDateTime> clearedAt;
    } cases[] = {{true, std::nullopt}, {false, cleared}, {false, std::nullopt}};
    // Each round starts and ends without a recording in the store; the check for exactly one
    // stored recording depends on it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elsewhere ? "from another device" : (c.clearedAt ? "audio cleared" : "made here"));
        RecordingSession* original = meeting();
        original->setRecordedElsewhere(c.elsewhere);
        original->setAudioClearedAt(c.clearedAt);
        context->save();
        // Made after the setters, because the copy takes the values as they are at this moment. It
        // is still used after the original is removed, so it must hold values of its own.
        const RecordingCopy copy(*original);
        const std::optional<RecordingCopy> read = RecordingCopy::decode(copy.encode());
        ASSERT_TRUE(read);
        context->remove(original);
        context->save();
        RecordingSession* back = read->makeSession(kUid, folder(), *context);
        context->insert(back);
        context->save();
        reopen();
        const QList<RecordingSession*> stored = context->fetch(FetchDescriptor<RecordingSession>());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first()->recordedElsewhere(), c.elsewhere);
        // Two optionals are compared, so an unset time must come back unset and not as some
        // default date.
        EXPECT_EQ(stored.first()->audioClearedAt(), c.clearedAt);
        // Clears the store for the next round, through the pointer fetched after reopening.
        context->remove(stored.first());
        context->save();
    }

    // A copy from before: neither field in it.
    QJsonObject older = QJsonDocument::fromJson(RecordingCopy(*meeting()).encode()).object();
    // Both fields sit at the top level of the JSON, not inside "session". The version number stays
    // as it is, so decoding has to accept their absence within the same version.
    older.remove(QStringLiteral("recordedElsewhere"));
    older.remove(QStringLiteral("audioClearedAt"));
    const std::optional<RecordingCopy> read = RecordingCopy::decode(QJsonDocument(older).toJson());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->recordedElsewhere);
    EXPECT_FALSE(read->audioClearedAt);
    // A missing field falls back to a default, but one that is there with the wrong type makes the
    // whole copy unreadable.
    older.insert(QStringLiteral("recordedElsewhere"), QStringLiteral("yes"));
    EXPECT_FALSE(RecordingCopy::decode(QJsonDocument(older).toJson())) << "a mark of the wrong type";
}

// A recording the delete caught in its pass waits for a pass again.
TEST_F(RecordingCopies, ARecordingCaughtInItsPassWaitsAgain)
{
    RecordingSession* original = meeting();
    // The state need not be saved: the copy is made from the live object.
    original->setState(SessionState::processing);
    RecordingCopy copy(*original);
    context->remove(original);
    context->save();
    RecordingSession* back = copy.makeSession(kUid, folder(), *context);
    // The processing state is not restored as such, since the pass it stood for is gone. The
    // session comes back ready, with the pending mark asking for a new pass.
    EXPECT_EQ(back->state(), SessionState::ready);
    EXPECT_TRUE(back->qualityPassPending());
    context->insert(back);
}

// Anything but a whole copy of this version made for this folder is no copy,
// and says why; no file is no copy and nothing to say.
TEST_F(RecordingCopies, ADamagedOrForeignCopyIsNoCopy)
{
    RecordingSession* original = meeting();
    const QByteArray good = RecordingCopy(*original).encode();
    QJsonObject object = QJsonDocument::fromJson(good).object();
    // Works on its own copy of the good object, so a change for one case never reaches another. An
    // undefined value means that the key is removed.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = object;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return QJsonDocument(changed).toJson();
    };
    // toObject() returns a copy, so these edits leave the good object alone and take effect only
    // where a case puts them back under "session".
    QJsonObject otherFolder = object.value(QStringLiteral("session")).toObject();
    otherFolder.insert(QStringLiteral("uid"), QStringLiteral("11111111-2222-4333-8444-555555555555"));
    QJsonObject noTitle = object.value(QStringLiteral("session")).toObject();
    noTitle.remove(QStringLiteral("title"));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    // Each case spoils one thing in an otherwise good copy, or gives something that is no JSON
    // object at all, so the expected reason shows which check refused it.
    const QList<Case> cases{
        {"cutOff", good.left(good.size() / 2), "not a JSON object"},
        {"anArray", "[1,2]", "not a JSON object"},
        {"newerVersion", with("version", 2), "version 2, this program reads 1"},
        {"noVersion", with("version", QJsonValue::Undefined), "no version, this program reads 1"},
        {"noTitle", with("session", noTitle), "the recording in it cannot be read"},
        {"mailedAsText", with("minutesMailed", "yes"), "a field is missing or of the wrong type"},
        {"audioNotObjects", with("audio", QJsonArray{1}), "a field is missing or of the wrong type"},
        {"anotherFolder", with("session", otherFolder), "it was made for another folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("recording.json"), c.bytes);
        const RecordingCopyFound found = RecordingCopy::read(folder());
        // Present without a copy means that a file was found but refused; a missing file, at the
        // end of this test, has present false and no reason.
        EXPECT_TRUE(found.present);
        EXPECT_FALSE(found.copy);
        EXPECT_EQ(found.why, QString::fromUtf8(c.why));
    }
    // A folder where the file would be.
    QFile::remove(folder() + QStringLiteral("/recording.json"));
    // The file of the last case has to be removed first, because a directory cannot be created
    // under a name that is taken.
    QDir().mkpath(folder() + QStringLiteral("/recording.json"));
    EXPECT_EQ(RecordingCopy::read(folder()).why, QStringLiteral("it cannot be read as a file"));
    // The directory must go as well, or the last part would not see a folder without a copy.
    QDir(folder() + QStringLiteral("/recording.json")).removeRecursively();
    const RecordingCopyFound none = RecordingCopy::read(folder());
    EXPECT_FALSE(none.present);
    EXPECT_FALSE(none.copy);
    EXPECT_TRUE(none.why.isEmpty());
}

// A file name from the copy becomes a path only as one safe name in the
// recording's own folder.
TEST_F(RecordingCopies, AudioFileNamesStayInTheFolder)
{
    QDir().mkpath(folder());
    writeFile(QStringLiteral("microphone.m4a"), QByteArray(5000, 'a'));
    // This file really exists where "../secret.m4a" leads from the recording's folder, so that
    // entry can be refused only for its name, not because the file is missing.
    QFile outside(home().dataHome() + QStringLiteral("/sessions/secret.m4a"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("x");
    outside.close();
    RecordingCopy copy(*meeting());
    // Each entry is channel, file name and duration. The first name climbs out of the folder, the
    // second is a directory, and the third has an unknown channel although its file exists; only
    // the fourth may become an asset.
    copy.audio = {{QStringLiteral("microphone"), QStringLiteral("../secret.m4a"), 1},
                  {QStringLiteral("microphone"), QStringLiteral(".."), 1},
                  {QStringLiteral("nowhere"), QStringLiteral("microphone.m4a"), 1},
                  {QStringLiteral("microphone"), QStringLiteral("microphone.m4a"), 7}};
    RecordingSession* back = copy.makeSession(kUid, folder(), *context);
    ASSERT_EQ(back->audioAssets().size(), 1);
    EXPECT_EQ(back->audioAssets().first()->relativePath(), kUid + QStringLiteral("/microphone.m4a"));
    // The 7 shows which entry survived: the refused third one names the same file, but with a
    // duration of 1.
    EXPECT_EQ(back->audioAssets().first()->duration(), 7);
    context->insert(back);
}

} // namespace
