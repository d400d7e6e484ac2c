// A recording deleted from the library and put back from the desktop's trash
// the way trash-restore does it (its folder moved back to the path its
// .trashinfo names, the .trashinfo removed): at the next start it comes back
// as the recording it was, and nothing reaches the transcription, the
// summarizer or the mail service for it again. A folder put back without the
// copy its delete left is adopted with a pass as a crash leftover is, but its
// minutes are not mailed a second time.
#include "Harness.h"
#include "Speech.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Core/SessionsDirectory.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <iostream>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kUid = QStringLiteral("6D2B9E41-7C3A-4F58-B1E0-9A4C2D7F8E13");
const QString kGoneA = QStringLiteral("0B6F3A52-1D4E-4C77-9A21-5E8D0C3B7F60");
const QString kGoneB = QStringLiteral("A93E7C15-42B8-4F0D-8C6A-D1F2E3B4C5A6");
const QString kComposioSendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
// A cloud pass and its e-mail on two busy cores.
constexpr int kPassTimeoutMs = 180000;

class TrashRestore : public OvikE2eTest {
protected:
    // What the fakes had received at one moment.
    struct Counts {
        int transcriptions = 0;
        int notes = 0;
        int mails = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    // A user with the cloud engine, both keys, the summary e-mail through a
    // Gmail connection, and a meeting folder the last run did not save (the
    // launch makes a recording of it with a pass, as a stop does).
    void arrange()
    {
        setLanguage(OvikLanguageChoice::english);
        writeHomeFile(".ovik/voice-keys.json", R"({"openAI":"sk-e2e-openai-tr","anthropic":"sk-ant-e2e-tr"})");
        settings().setString("transcriptionEngine", "cloudDiarized");
        openAI = &fakeService("openAIHost");
        openAI->setFallback([](const test::HttpRequest&) {
            return test::HttpReply::json(R"({"language":"en","segments":[
                {"text":"We keep the budget for the launch.","start":0,"end":2.5,"speaker":"A"},
                {"text":"Then I send the plan on Friday.","start":2.5,"end":4,"speaker":"B"}]})");
        });
        anthropic = &fakeService(OvikCloud::anthropicHostKey);
        // A second pass would get other notes: a recording that comes back
        // as it was keeps the first ones.
        anthropic->setFallback([asked = 0](const test::HttpRequest&) mutable {
            const QJsonObject input{
                {"title", ++asked == 1 ? "Budget review" : "Budget review, asked again"},
                {"tldr", "The budget stays for the launch."},
                {"decisions", QJsonArray{"Keep the budget"}},
                {"actionItems", QJsonArray{QJsonObject{{"text", "Send the plan"}, {"assigneeName", "Ana"}}}},
            };
            return test::HttpReply::json(anthropicToolUse("record_meeting_notes", input));
        });
        composio = &fakeService(OvikCloud::composioHostKey);
        composio->on("POST", kComposioSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
        writeHomeFile(".ovik/connections.json",
                      R"({"userId":"e2e-user","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_e2e"}})");
        settings().setString("summaryEmailRecipient", "lee@example.com");

        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("we keep the budget for the launch"), speech));
        ASSERT_TRUE(QDir().mkpath(recordingFolder()));
        ASSERT_TRUE(QFile::copy(speech, recordingFolder() + QStringLiteral("/microphone.m4a")));
    }

    QString recordingFolder() const { return sessionsDirectory() + QLatin1Char('/') + kUid; }

    // The recordings whose minutes the program remembers mailing.
    QStringList mailedMarks() const
    {
        return settings().object(QStringLiteral("summaryEmailedSessionUIDs")).value_or(QVariant()).toStringList();
    }
    // Marks of two meetings mailed long ago, deleted and gone from the
    // trash since.
    void addMarksOfGoneMeetings()
    {
        QStringList marks = mailedMarks();
        marks << kGoneA << kGoneB;
        settings().setObject(QStringLiteral("summaryEmailedSessionUIDs"), marks);
    }
    QString trash() { return home().dataHome() + QStringLiteral("/Trash"); }

    Counts counts() const
    {
        Counts now;
        for (const test::HttpRequest& request : openAI->requests())
            now.transcriptions += request.path.startsWith("/v1/audio/transcriptions") ? 1 : 0;
        now.notes = anthropic->requestCount();
        for (const test::HttpRequest& request : composio->requests())
            now.mails += request.path == kComposioSendPath ? 1 : 0;
        return now;
    }
    static std::string describe(const Counts& c)
    {
        return "transcriptions " + std::to_string(c.transcriptions) + ", notes " + std::to_string(c.notes)
               + ", mails " + std::to_string(c.mails);
    }

    // The recording as the store file holds it: its values, its note and
    // its transcript.
    QStringList stored()
    {
        StoreFile store(storePath());
        if (!store.isOpen())
            return {};
        QStringList rows;
        for (const QVariantList& row : store.rows(
                 "SELECT r.title, r.createdAt, r.updatedAt, r.duration, r.directoryName, r.stateRaw, r.sourceRaw, "
                 "r.transcriptSource, r.participantsJSON, r.processingError, r.qualityPassPending, "
                 "n.roughMarkdown, n.summaryMarkdown, n.enhancedMarkdown, n.decisionsJSON, n.actionItemsJSON "
                 "FROM RecordingSession r LEFT JOIN SessionNote n ON n.id = r.note"))
            for (const QVariant& value : row)
                rows << value.toString();
        for (const QVariantList& row : store.rows("SELECT g.text, g.start, g.\"end\", g.channelRaw, g.speakerKey, "
                                                  "g.isFinal, s.name, s.email FROM StoredSegment g "
                                                  "LEFT JOIN SpeakerRecord s ON s.id = g.speaker ORDER BY g.start"))
            for (const QVariant& value : row)
                rows << value.toString();
        return rows;
    }
    int recordings()
    {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT COUNT(*) FROM RecordingSession").toInt() : -1;
    }

    // The launch made the recording, its notes, its e-mail and its note in
    // the notes folder.
    void makeTheRecording()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitForTrace("^recording: adopted unsaved folder " + kUid + "$", kPassTimeoutMs));
        ASSERT_TRUE(waitFor([&] { return counts().mails == 1; }, kPassTimeoutMs))
            << "the minutes were not mailed: " << describe(counts());
        ASSERT_TRUE(waitFor([&] { return notesFolder().size() == 1; }, kWaitTimeoutMs))
            << "not one meeting note: " << notesFolder().join(", ").toStdString();
        StoreFile store(storePath());
        ASSERT_TRUE(store.isOpen());
        ASSERT_EQ(store.value("SELECT title FROM RecordingSession").toString(), "Budget review");
        ASSERT_GT(store.value("SELECT COUNT(*) FROM StoredSegment").toInt(), 0);
    }

    // What the user made of the recording afterwards, written into the
    // store while the program is stopped: a speaker named and linked to a
    // person, notes edited by hand, an action item linked to a to-do and a
    // calendar event, a participant.
    void editAsTheUserDid()
    {
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        const QList<RecordingSession*> sessions = context->fetch(FetchDescriptor<RecordingSession>());
        ASSERT_EQ(sessions.size(), 1);
        RecordingSession* session = sessions.first();
        auto* mina = context->insert(new SpeakerRecord("Mina Park", "#FF8800", QStringLiteral("mina@example.com")));
        StoredSegment* first = session->segmentsByStart().first();
        first->setSpeakerKey(QStringLiteral("Mina Park"));
        first->setSpeaker(mina);
        session->note()->setEnhancedMarkdown(QStringLiteral("## Notes\n- edited by hand"));
        session->note()->setActionItemsJSON(QByteArray(
            R"([{"text":"Send the plan","assigneeName":"Mina Park","todoTaskUID":"T-1","calendarEventID":"E-1"}])"));
        session->setParticipants({MeetingParticipant::make("Mina Park", QStringLiteral("mina@example.com"),
                                                           MeetingParticipant::Origin::typed)});
        session->touch();
        context->save();
    }

    // The Delete key on the recording's row in the library.
    void deleteByKey()
    {
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen({"sessionDetailView", "transcriptList"})) << "the meeting page did not open";
        display().tap(XK_Delete);
        ASSERT_TRUE(waitFor([&] { return recordings() == 0; }, kWaitTimeoutMs)) << "the recording is still stored";
        ASSERT_TRUE(QFileInfo(trash() + "/files/" + kUid + "/meeting.md").isFile());
    }

    // What trash-restore does: the folder back to the path of its record,
    // the record removed.
    void restoreFromTrash()
    {
        QFile info(trash() + "/info/" + kUid + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
        QString path;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("Path="))
                path = QUrl::fromPercentEncoding(line.mid(5));
        info.close();
        ASSERT_EQ(path, recordingFolder());
        ASSERT_FALSE(QFileInfo::exists(path));
        ASSERT_TRUE(QDir().rename(trash() + "/files/" + kUid, path));
        ASSERT_TRUE(QFile::remove(info.fileName()));
    }

    // The meeting notes the program wrote into the notes folder (no vault
    // is set), beside the folder's README.
    QStringList notesFolder()
    {
        return QDir(home().home() + QStringLiteral("/Documents/OVIK"))
            .entryList({"* budget-review*.md"}, QDir::Files, QDir::Name);
    }
    QString noteText()
    {
        const QStringList notes = notesFolder();
        QFile file(home().home() + QStringLiteral("/Documents/OVIK/") + (notes.isEmpty() ? QString() : notes.first()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::FakeHttpServer* openAI = nullptr;
    test::FakeHttpServer* anthropic = nullptr;
    test::FakeHttpServer* composio = nullptr;
};

TEST_F(TrashRestore, ARestoredRecordingComesBackAsItWasAndNothingIsSentAgain)
{
    arrange();
    makeTheRecording();
    ASSERT_TRUE(stop());
    editAsTheUserDid();
    ASSERT_TRUE(start());
    const QStringList before = stored();
    ASSERT_TRUE(before.contains("## Notes\n- edited by hand")) << before.join(" | ").toStdString();
    ASSERT_TRUE(before.contains("mina@example.com")) << before.join(" | ").toStdString();
    const QStringList note = notesFolder();
    const Counts made = counts();
    std::cout << "made: " << describe(made) << std::endl;

    deleteByKey();
    EXPECT_TRUE(QFileInfo(trash() + "/files/" + kUid + "/recording.json").isFile()) << "no copy in the trash";
    ASSERT_TRUE(stop());
    restoreFromTrash();
    addMarksOfGoneMeetings();

    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^recording: restored " + kUid + " from the copy its delete left, \\d+ segments$",
                             kWaitTimeoutMs));
    // The marks of the meetings that cannot come back are gone; its own stays.
    EXPECT_TRUE(waitForTrace("^recording: mailed-minutes marks forgotten, their recordings can no longer come back: 2$",
                             kWaitTimeoutMs));
    EXPECT_EQ(mailedMarks().join(", ").toStdString(), kUid.toStdString());
    ASSERT_TRUE(waitFor([&] { return recordings() == 1; }, kWaitTimeoutMs));
    EXPECT_EQ(stored(), before);
    // The library shows it again, with its page.
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    EXPECT_TRUE(expectOnScreen({"sessionDetailView", "transcriptList"})) << "the meeting page did not open";
    EXPECT_TRUE(stop());

    // Nothing was asked, sent or written again for it.
    const Counts after = counts();
    std::cout << "after the restore: " << describe(after) << std::endl;
    EXPECT_EQ(after, made) << "made: " << describe(made) << "; after: " << describe(after);
    EXPECT_TRUE(traceLines().filter(QRegularExpression("adopted unsaved folder " + kUid + "$")).size() == 1);
    // Its note is the one file it had (the nightly digest may have brought
    // the user's edits into it meanwhile).
    EXPECT_EQ(notesFolder(), note);
    EXPECT_TRUE(noteText().contains("The budget stays for the launch.")) << noteText().toStdString();
    EXPECT_EQ(stored(), before);
}

// The Delete key, reached by Tab, says under the list that the meeting went
// to the trash; its Undo brings the meeting back at once as it was (its
// values, notes, transcript and speakers, its audio), out of the trash, and
// sends nothing again.
TEST_F(TrashRestore, TheDeleteKeySaysWhatWentToTheTrashAndUndoBringsItBackWhole)
{
    arrange();
    makeTheRecording();
    ASSERT_TRUE(stop());
    editAsTheUserDid();
    ASSERT_TRUE(start());
    const QStringList before = stored();
    ASSERT_TRUE(before.contains("## Notes\n- edited by hand")) << before.join(" | ").toStdString();
    const QString audio = recordingFolder() + QStringLiteral("/microphone.m4a");
    const qint64 audioBytes = QFileInfo(audio).size();
    ASSERT_GT(audioBytes, 0);
    const Counts made = counts();

    deleteByKey();
    const std::optional<test::ProbeItem> notice =
        waitForText("trashedNoticeText", QString::fromUtf8("“Budget review” went to the trash."), kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(notice) << probe().describe().toStdString();
    ASSERT_TRUE(expectOnScreen({"trashedNotice", "undoDeleteButton", "trashedNoticeClose"}, kWaitTimeoutMs, "OVIK"));
    keepScreenshot(waitForWindow("^OVIK$"), "trashed-notice");
    ASSERT_FALSE(QFileInfo::exists(recordingFolder()));

    ASSERT_TRUE(clickItemNamed("undoDeleteButton", "OVIK"));
    ASSERT_TRUE(waitFor([&] { return recordings() == 1; }, kWaitTimeoutMs)) << "Undo did not bring the meeting back";
    EXPECT_TRUE(waitForTrace("^library: put a recording back from the trash, \\d+ segments$"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(QFileInfo(audio).size(), audioBytes) << "the audio did not come back";
    EXPECT_FALSE(QFileInfo::exists(trash() + "/files/" + kUid)) << "still in the trash";
    EXPECT_FALSE(QFileInfo::exists(trash() + "/info/" + kUid + ".trashinfo")) << "the trash still lists it";
    EXPECT_FALSE(QFileInfo::exists(recordingFolder() + "/recording.json"));
    EXPECT_FALSE(QFileInfo::exists(recordingFolder() + "/meeting.md"));
    EXPECT_EQ(mailedMarks(), QStringList{kUid});
    // Its page shows again, and the notice has gone.
    EXPECT_TRUE(waitForText("pageTitle", "Budget review", kWaitTimeoutMs, "OVIK"));
    EXPECT_TRUE(waitForItemGone("trashedNotice"));
    keepScreenshot(waitForWindow("^OVIK$"), "undone");
    ASSERT_TRUE(stop());
    EXPECT_EQ(counts(), made) << "made: " << describe(made) << "; after: " << describe(counts());
    EXPECT_EQ(stored(), before);
}

TEST_F(TrashRestore, AFolderRestoredWithoutItsCopyIsAdoptedButNotMailedAgain)
{
    arrange();
    makeTheRecording();
    const Counts made = counts();
    std::cout << "made: " << describe(made) << std::endl;

    deleteByKey();
    ASSERT_TRUE(stop());
    // An older trash entry: the folder holds its audio and meeting.md only.
    QFile::remove(trash() + "/files/" + kUid + "/recording.json");
    ASSERT_FALSE(QFileInfo::exists(trash() + "/files/" + kUid + "/recording.json"));
    // A launch while it is in the trash forgets the marks of what cannot
    // come back, and keeps its own: its mark is all that stands between a
    // copy-less folder and a second e-mail.
    addMarksOfGoneMeetings();
    ASSERT_EQ(mailedMarks(), (QStringList{kUid, kGoneA, kGoneB}));
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^recording: mailed-minutes marks forgotten, their recordings can no longer come back: 2$",
                             kWaitTimeoutMs));
    EXPECT_EQ(mailedMarks().join(", ").toStdString(), kUid.toStdString());
    ASSERT_TRUE(stop());
    restoreFromTrash();

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^recording: adopted unsaved folder " + kUid + "$", kPassTimeoutMs));
    // Its pass runs as today…
    ASSERT_TRUE(waitFor([&] { return counts().notes > made.notes; }, kPassTimeoutMs))
        << "no pass: " << describe(counts());
    // …and ends where the e-mail would go out: not a second time.
    EXPECT_TRUE(waitForTrace("^recording: the minutes of " + kUid + " were mailed before, not again$", kPassTimeoutMs));
    EXPECT_TRUE(waitFor([&] {
        StoreFile store(storePath());
        return store.isOpen() && store.value("SELECT qualityPassPending FROM RecordingSession").toInt() == 0
               && store.value("SELECT title FROM RecordingSession").toString() == "Budget review, asked again";
    }, kPassTimeoutMs));
    EXPECT_TRUE(stop());
    const Counts after = counts();
    std::cout << "after the restore: " << describe(after) << std::endl;
    EXPECT_EQ(after.mails, made.mails) << "the minutes were mailed again";
    EXPECT_GT(after.transcriptions, made.transcriptions);
    EXPECT_EQ(mailedMarks().join(", ").toStdString(), kUid.toStdString());
}

} // namespace
