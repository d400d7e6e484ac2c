// A recording folder back from the trash at launch: with the copy its delete
// left it comes back as the recording it was, without a pass; without one
// (or with one that cannot be read) it is adopted as an unsaved folder. And
// the minutes e-mail goes out by itself once per recording.
#include "App/Recording/FinalPassRunner.h"

#include "RecordingTestSupport.h"
#include "Speech.h"

#include "Core/AccountDefaults.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Store/AudioAsset.h"
#include "Store/RecordingCopy.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <sys/inotify.h>
#include <unistd.h>

using namespace ovik;
using namespace ovik::test;

namespace {

const QString kUid = QStringLiteral("3C1D2E4F-6A7B-4C8D-9E0F-1A2B3C4D5E6F");

class RestoredFolder : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // The cloud engine without a key: a started pass shows at once as
        // the missing-key message, and nothing leaves the machine.
        UserDefaults::standard().setString("transcriptionEngine", "cloudDiarized");
        auto& o = FinalPassRunner::outlets();
        o.notifyNotesReady = [this](const QString& title, int, const QString&) { outside << "notified " + title; };
        o.sendSummary = [this](QString to, QString title, MeetingNotes, QDateTime,
                               FinalPassRunner::Outlets::HandingOver handingOver) -> QCoro::Task<bool> {
            outside << "mailed " + title + " to " + to;
            if (!sendReaches && !sendFails)
                co_return false;
            QCoro::Task<bool> handing = handingOver();
            if (!co_await std::move(handing))
                co_return false;
            if (sendFails)
                throw ComposioEmailSender::EmailError::makeHttp(502, "bad gateway");
            co_return true;
        };
        o.exportNote = [this](RecordingSession* session, const QString&) {
            outside << "exported " + session->title();
            return std::function<void()>();
        };
    }

    QString folder() const { return sessionsDirectory() + "/" + kUid; }

    // The meeting as the store held it before its delete, with its audio.
    RecordingSession* meeting()
    {
        auto* session = new RecordingSession("Budget review", SessionSource::macMeeting, kUid,
                                             QDateTime::fromMSecsSinceEpoch(1757000000123, Qt::UTC));
        session->setState(SessionState::ready);
        session->setDuration(61.5);
        session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
        session->setParticipants({MeetingParticipant::make("Mina", std::nullopt, MeetingParticipant::Origin::typed)});
        QDir().mkpath(folder());
        // Speech (read by its content whatever the file's name).
        const QString audio = folder() + "/microphone.m4a";
        EXPECT_TRUE(makeSpeechWav("we keep the budget", audio + ".wav") && QFile::rename(audio + ".wav", audio));
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, kUid + "/microphone.m4a", 61.5));
        auto* mina = context()->insert(new SpeakerRecord("Mina Park", "#FF8800"));
        auto* segment = new StoredSegment("We keep the budget.", 1, 3, CaptureChannel::systemAudio,
                                          QStringLiteral("Mina Park"), true);
        session->appendToSegments(segment);
        segment->setSpeaker(mina);
        auto* note = new SessionNote("rough");
        note->setSummaryMarkdown(QStringLiteral("The budget stays."));
        note->setActionItemsJSON(QByteArray(R"([{"text":"Send the deck","todoTaskUID":"T-1"}])"));
        session->setNote(note);
        context()->insert(session);
        context()->save();
        return session;
    }

    // Deletes the meeting the way the library does, leaving its folder with
    // meeting.md and (unless `bytes` is empty) `bytes` as its copy.
    void deleteLeaving(RecordingSession* session, const std::optional<QByteArray>& bytes)
    {
        QFile text(folder() + "/meeting.md");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("# Budget review\n");
        text.close();
        if (bytes) {
            QFile copy(folder() + "/recording.json");
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(*bytes);
        }
        context()->remove(session);
        context()->save();
    }

    QStringList outside;
    bool sendFails = false;
    bool sendReaches = true;
};

TEST_F(RestoredFolder, ComesBackAsTheRecordingItWasWithoutAPass)
{
    RecordingSession* original = meeting();
    RecordingCopy copy(*original);
    copy.minutesMailed = true;
    copy.vaultExported = true;
    deleteLeaving(original, copy.encode());
    // The marks were lost meanwhile (another settings file): the copy has them.
    UserDefaults::standard().remove("summaryEmailedSessionUIDs");

    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 1);
    const QList<RecordingSession*> stored = sessions();
    ASSERT_EQ(stored.size(), 1);
    RecordingSession* back = stored.first();
    EXPECT_EQ(back->title(), "Budget review");
    EXPECT_EQ(back->createdAt(), QDateTime::fromMSecsSinceEpoch(1757000000123, Qt::UTC));
    EXPECT_EQ(back->duration(), 61.5);
    EXPECT_EQ(back->source(), SessionSource::macMeeting);
    EXPECT_EQ(back->state(), SessionState::ready);
    EXPECT_EQ(back->transcriptSource(), QStringLiteral("cloudDiarized:en-US"));
    ASSERT_EQ(back->participants().size(), 1);
    EXPECT_EQ(back->participants().first().name, "Mina");
    ASSERT_EQ(back->segments().size(), 1);
    EXPECT_EQ(back->segments().first()->text(), "We keep the budget.");
    EXPECT_EQ(back->segments().first()->speakerKey(), QStringLiteral("Mina Park"));
    ASSERT_TRUE(back->segments().first()->speaker());
    EXPECT_EQ(back->segments().first()->speaker()->name(), "Mina Park");
    EXPECT_EQ(back->note()->summaryMarkdown(), QStringLiteral("The budget stays."));
    EXPECT_EQ(back->note()->actionItemsJSON(), QByteArray(R"([{"text":"Send the deck","todoTaskUID":"T-1"}])"));
    ASSERT_EQ(back->audioAssets().size(), 1);
    // No pass, nothing outside.
    EXPECT_FALSE(back->qualityPassPending());
    EXPECT_FALSE(back->processingError()) << "a pass was started";
    EXPECT_TRUE(FinalPassRunner::inFlight().isEmpty());
    EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    EXPECT_TRUE(MailedMinutes::contains(kUid));
    EXPECT_TRUE(VaultDigest::contains(kUid));
    // What the delete wrote is gone; the audio stays.
    EXPECT_FALSE(QFileInfo::exists(folder() + "/recording.json"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/meeting.md"));
    EXPECT_TRUE(QFileInfo::exists(folder() + "/microphone.m4a"));
    EXPECT_TRUE(traceLines().contains("recording: restored " + kUid + " from the copy its delete left, 1 segments"));
    EXPECT_TRUE(traceLines().filter("adopted unsaved folder").isEmpty());
    // Known now: the next launch leaves it be.
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
}

// A folder whose copy is missing or cannot be read is adopted as a crash
// would have left it: a new recording of its audio whose pass starts; a
// copy that was there but unusable is named in the trace.
TEST_F(RestoredFolder, WithoutAUsableCopyItIsAdoptedAsAnUnsavedFolder)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> copy;
        const char* traced;  // the reason in the trace; none for no copy
    };
    const QList<Case> cases{
        {"noCopy", std::nullopt, nullptr},
        {"damaged", QByteArray("{\"version\":1,\"session\":"), "not a JSON object"},
        {"newerVersion", QByteArray(R"({"version":9})"), "version 9, this program reads 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceLog::resetForTesting();
        QFile::remove(TraceLog::filePath());
        deleteLeaving(meeting(), c.copy);
        EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 1);
        const QList<RecordingSession*> stored = sessions();
        ASSERT_EQ(stored.size(), 1);
        RecordingSession* adopted = stored.first();
        EXPECT_TRUE(adopted->title().startsWith("Recording ")) << adopted->title().toStdString();
        EXPECT_TRUE(adopted->segments().isEmpty());
        EXPECT_EQ(adopted->processingError(), FinalPassRunner::noKeyMessage()) << "no pass started";
        EXPECT_TRUE(traceLines().contains("recording: adopted unsaved folder " + kUid));
        const QStringList unread = traceLines().filter(QRegularExpression("^recording: the copy in "));
        if (c.traced) {
            EXPECT_EQ(unread, QStringList{"recording: the copy in " + kUid + " cannot be read (" + c.traced
                                          + "), the folder is adopted from its audio instead"});
        } else {
            EXPECT_TRUE(unread.isEmpty());
        }
        context()->remove(adopted);
        context()->save();
        QDir(folder()).removeRecursively();
    }
}

// The minutes e-mail goes out by itself once per recording: a pass run
// again sends nothing more; a send that failed or found no mail connector
// marks nothing.
TEST_F(RestoredFolder, TheMinutesAreMailedByThemselvesOnce)
{
    AccountDefaults::setString(QStringLiteral("lee@example.com"), "summaryEmailRecipient");
    struct Case {
        const char* name;
        bool markedBefore;
        bool fails;
        bool reaches;
        int sentFirst;
        int sentAgain;  // by the second pass
    };
    const QList<Case> cases{
        {"sent", false, false, true, 1, 0},
        {"mailedBefore", true, false, true, 0, 0},
        {"failed", false, true, true, 1, 1},
        {"noMailConnector", false, false, false, 1, 1},
    };
    MeetingNotes notes;
    notes.title = "Budget review";
    notes.summaryMarkdown = "The budget stays.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().remove("summaryEmailedSessionUIDs");
        if (c.markedBefore)
            MailedMinutes::insert(kUid);
        sendFails = c.fails;
        sendReaches = c.reaches;
        RecordingSession* session = meeting();
        outside.clear();
        awaitTask(FinalPassRunner::emailSummaryIfEnabled(session, notes));
        EXPECT_EQ(outside.size(), c.sentFirst);
        outside.clear();
        awaitTask(FinalPassRunner::emailSummaryIfEnabled(session, notes));
        EXPECT_EQ(outside.size(), c.sentAgain);
        EXPECT_EQ(MailedMinutes::contains(kUid), !c.fails && c.reaches);
        context()->remove(session);
        context()->save();
        QDir(folder()).removeRecursively();
    }
    EXPECT_TRUE(traceLines().contains("recording: the minutes of " + kUid + " were mailed before, not again"));
}

} // namespace

// The launch forgets the marks of mailed minutes that nothing can bring back
// any more, and keeps every other: a recording in the library, a folder in
// the trash (with its copy or without, under its own name or another), a
// folder put back in a sessions folder, this account's or another's.
TEST_F(RestoredFolder, TheLaunchForgetsTheMailedMarksOfRecordingsThatCannotComeBack)
{
    const QString trash = home().dataHome() + "/Trash";
    QDir().mkpath(trash + "/files");
    QDir().mkpath(trash + "/info");
    const auto trashed = [&](const QString& uid, const QString& entry, bool copy, bool filesThere) {
        if (filesThere) {
            QDir().mkpath(trash + "/files/" + entry);
            QFile text(trash + "/files/" + entry + "/meeting.md");
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("# Budget review\n");
            if (copy) {
                QFile json(trash + "/files/" + entry + "/recording.json");
                ASSERT_TRUE(json.open(QIODevice::WriteOnly));
                json.write("{}");
            }
        }
        QFile info(trash + "/info/" + entry + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(sessionsDirectory() + "/" + uid, "/")
                   + "\nDeletionDate=2026-12-01T10:00:00\n");
    };
    const auto folderIn = [](const QString& root, const QString& uid) {
        ASSERT_TRUE(QDir().mkpath(root + "/" + uid));
        QFile text(root + "/" + uid + "/meeting.md");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("# Budget review\n");
    };
    const auto stored = [&](const QString& uid) {
        auto* session = new RecordingSession("Kept", SessionSource::voiceMemo, uid, clock.now());
        session->setState(SessionState::ready);
        context()->insert(session);
        context()->save();
    };
    struct Case {
        const char* where;
        std::function<void(const QString& uid)> arrange;
        bool kept;
    };
    const QList<Case> cases{
        {"in the library", stored, true},
        {"in the library with its folder", [&](const QString& uid) { stored(uid); folderIn(sessionsDirectory(), uid); }, true},
        {"in the trash with its copy", [&](const QString& uid) { trashed(uid, uid, true, true); }, true},
        {"in the trash without a copy", [&](const QString& uid) { trashed(uid, uid, false, true); }, true},
        {"in the trash under another name", [&](const QString& uid) { trashed(uid, uid + ".2", true, true); }, true},
        {"put back from the trash", [&](const QString& uid) { folderIn(sessionsDirectory(), uid); }, true},
        {"in another account's folder",
         [&](const QString& uid) { folderIn(home().dataHome() + "/OvikVoiceBeta/accounts/acct-2/sessions", uid); }, true},
        {"a trash record without its files", [&](const QString& uid) { trashed(uid, uid, true, false); }, false},
        {"gone", [](const QString&) {}, false},
    };
    UserDefaults::standard().remove("summaryEmailedSessionUIDs");
    QStringList uids;
    for (const Case& c : cases) {
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        c.arrange(uid);
        MailedMinutes::insert(uid);
        uids << uid;
    }
    const auto marks = [] {
        return UserDefaults::standard().object("summaryEmailedSessionUIDs").value_or(QVariant()).toStringList().join(", ");
    };
    ASSERT_EQ(marks(), uids.join(", "));

    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
    QStringList expected;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(MailedMinutes::contains(uids[i]), cases[i].kept) << cases[i].where;
        if (cases[i].kept)
            expected << uids[i];
    }
    EXPECT_EQ(marks(), expected.join(", ")) << "the kept marks keep their order";
    EXPECT_TRUE(traceLines().contains(
        "recording: mailed-minutes marks forgotten, their recordings can no longer come back: 2"));

    // Nothing more to forget at the next launch: the settings file stays
    // as it is.
    const QDateTime written = QFileInfo(UserDefaults::standardFilePath()).lastModified();
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
    EXPECT_EQ(marks(), expected.join(", "));
    EXPECT_EQ(QFileInfo(UserDefaults::standardFilePath()).lastModified(), written);

    // A store that cannot be read forgets nothing (the marks of the library's
    // recordings included) and adopts nothing.
    context()->remove(meeting());  // its folder with audio stays behind
    context()->save();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE RecordingSession RENAME TO RecordingSession_aside", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
    EXPECT_EQ(marks(), expected.join(", "));
    EXPECT_TRUE(traceLines().contains("recording: the recordings could not be read, no folder is adopted"));
}

// The launch looks in the trash only for the marks of recordings the store
// does not hold (an inotify watch on the trash's records sees every look):
// with no mark, or with marks of stored recordings only, it reads nothing
// there. A name listed twice goes either way.
TEST_F(RestoredFolder, TheLaunchReadsTheTrashOnlyForMarksOfRecordingsNotStored)
{
    const auto stored = [&](const QString& uid) {
        auto* session = new RecordingSession("Kept", SessionSource::voiceMemo, uid, clock.now());
        session->setState(SessionState::ready);
        context()->insert(session);
        context()->save();
        return uid;
    };
    const QString trash = home().dataHome() + "/Trash";
    const auto trashed = [&](const QString& uid) {
        EXPECT_TRUE(QDir().mkpath(trash + "/files/" + uid));
        EXPECT_TRUE(QDir().mkpath(trash + "/info"));
        QFile info(trash + "/info/" + uid + ".trashinfo");
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(sessionsDirectory() + "/" + uid, "/") + "\n");
        return uid;
    };
    const auto uid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    const QString inLibrary = stored(uid());
    const QString inTrash = trashed(uid());
    const QString gone = uid();
    const struct {
        const char* what;
        QStringList marks;
        bool trashRead;
        QStringList kept;
    } cases[] = {
        {"no mark", {}, false, {}},
        {"stored recordings only", {inLibrary}, false, {inLibrary}},
        {"one stored twice", {inLibrary, inLibrary}, false, {inLibrary}},
        {"one in the trash", {inLibrary, inTrash}, true, {inLibrary, inTrash}},
        {"one gone", {gone, inLibrary, inTrash, inTrash}, true, {inLibrary, inTrash}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standard().remove("summaryEmailedSessionUIDs");
        if (!c.marks.isEmpty())
            UserDefaults::standard().setObject("summaryEmailedSessionUIDs", c.marks);
        const int watch = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(trash + "/info").constData(), IN_OPEN | IN_ACCESS), 0);
        EXPECT_EQ(awaitTask(FinalPassRunner::adoptOrphanRecordings(context(), "Me", {})), 0);
        char events[4096];
        EXPECT_EQ(read(watch, events, sizeof events) > 0, c.trashRead);
        close(watch);
        EXPECT_EQ(UserDefaults::standard().object("summaryEmailedSessionUIDs").value_or(QVariant()).toStringList(),
                  c.kept);
    }
}
