// A recording deleted on one device, with three homes on one fake of the
// repository contents API (each a real `ovik`, one running at a time): the
// device that deleted it takes it off the relay, also when it deleted it
// offline, and never sends it again; the device that still holds it keeps
// it as its own and sends none of its changes; a device that joins later
// does not take it in. Put back from the trash, it travels again.
#include "Harness.h"
#include "TwoHomes.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeContentsApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <X11/keysym.h>

#include <iostream>
#include <memory>

using namespace ovik;
using namespace ovik::e2e;
using namespace ovik::e2e::fakes;

namespace {

const QString kMeeting = QStringLiteral("7B1C2D3E-4F50-4A61-9B72-C83D94EA05F6");
const QString kTitle = QStringLiteral("Quarterly roadmap");
const QSize kScreen(1366, 768);

// Requests of `method` for the repository path `path`.
int asked(const test::FakeHttpServer& github, const QByteArray& method, const QString& path)
{
    int count = 0;
    for (const test::HttpRequest& request : github.requests())
        count += request.method == method && request.path.endsWith("/contents/" + path.toUtf8()) ? 1 : 0;
    return count;
}

// What reached the relay for the recording: its file and its mark.
struct Requests {
    int fileReads = 0;
    int fileWrites = 0;
    int fileDeletes = 0;
    int markWrites = 0;
    int markDeletes = 0;
    friend bool operator==(const Requests&, const Requests&) = default;
};

std::ostream& operator<<(std::ostream& out, const Requests& r)
{
    return out << "file: " << r.fileReads << " GET, " << r.fileWrites << " PUT, " << r.fileDeletes
               << " DELETE; mark: " << r.markWrites << " PUT, " << r.markDeletes << " DELETE";
}

class RelayDeleted : public TwoHomesTest {
protected:
    QString file() const { return QStringLiteral("sessions/") + kMeeting + QStringLiteral(".json"); }
    QString mark() const { return QStringLiteral("deleted-sessions/") + kMeeting + QStringLiteral(".json"); }

    Requests requests()
    {
        return {asked(github(), "GET", file()), asked(github(), "PUT", file()), asked(github(), "DELETE", file()),
                asked(github(), "PUT", mark()), asked(github(), "DELETE", mark())};
    }

    // A user of the relay with nothing else set up (no transcription, no
    // mail, no vault).
    void arrange(OvikLanguageChoice language)
    {
        setLanguage(language);
        settings().setString("githubHost", m_github->baseUrl());
        settings().setString("relayRepo", m_api->repo());
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
    }
    // Starts the current home and waits for its first relay pass to end.
    ::testing::AssertionResult startAndPass()
    {
        const int before = passesSeen(github());
        if (auto started = start(); !started)
            return started;
        if (!waitLong([&] { return passesSeen(github()) > before; }))
            return ::testing::AssertionFailure() << "no relay pass ended";
        return ::testing::AssertionSuccess();
    }
    // A finished meeting, made on this device: its transcript and notes.
    void seedMeeting()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ModelContext* context = container->mainContext();
        const QDateTime made = QDateTime::currentDateTimeUtc().addSecs(-7200);
        auto* session = new RecordingSession(kTitle, SessionSource::macMeeting, kMeeting, made);
        session->setState(SessionState::ready);
        session->setDuration(600);
        context->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("Let's go over the roadmap for next quarter."), 0, 4,
                                                    CaptureChannel::microphone, QStringLiteral("Speaker 1"), true));
        session->appendToSegments(new StoredSegment(QStringLiteral("The search feature moves to May."), 4, 8,
                                                    CaptureChannel::systemAudio, QStringLiteral("Speaker 2"), true));
        session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
        auto* note = new SessionNote(QStringLiteral("- roadmap"));
        note->setSummaryMarkdown(QStringLiteral("Search moves to May."));
        session->setNote(note);
        session->setUpdatedAt(made.addSecs(900));
        context->save();
    }
    // The recording's title in this home's store; empty when it holds none.
    QString storedTitle()
    {
        StoreFile store(storePath());
        return store.isOpen()
                   ? store.value("SELECT title FROM RecordingSession WHERE directoryName = '" + kMeeting + "'").toString()
                   : QString();
    }
    int recordings()
    {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT COUNT(*) FROM RecordingSession").toInt() : -1;
    }
    // A rename made there while the program was not running, as a change
    // the relay would send.
    void renameWhileStopped(const QString& title)
    {
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        for (RecordingSession* session : container->mainContext()->fetch(FetchDescriptor<RecordingSession>()))
            if (session->directoryName() == kMeeting) {
                session->setTitle(title);
                session->touch();
            }
        container->mainContext()->save();
    }
    QString trash() { return home().dataHome() + QStringLiteral("/Trash"); }

    ::testing::AssertionResult openLibrary()
    {
        if (waitForWindow("^OVIK$").isNull())
            return ::testing::AssertionFailure() << "no main window";
        if (handOver({}).exitCode != 0)
            return ::testing::AssertionFailure() << "the window did not come forward";
        return openHomeSection(QStringLiteral("library"));
    }
    // The library as the user sees it, kept as a picture.
    void lookAtLibrary(const QStringList& shown, const QString& picture)
    {
        ASSERT_TRUE(openLibrary());
        ASSERT_TRUE(expectOnScreen(shown, kWaitTimeoutMs, "OVIK"));
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), picture);
    }
    // The Delete key on the recording's row, which moves it to the trash.
    void deleteByKey()
    {
        ASSERT_TRUE(openLibrary());
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen({"sessionDetailView", "transcriptList"})) << "the meeting page did not open";
        display().tap(XK_Delete);
        ASSERT_TRUE(waitFor([&] { return recordings() == 0; }, kWaitTimeoutMs)) << "the recording is still stored";
        ASSERT_TRUE(QFileInfo(trash() + "/files/" + kMeeting + "/recording.json").isFile());
    }
    // What trash-restore does: the folder back where its record says.
    void restoreFromTrash()
    {
        QFile info(trash() + "/info/" + kMeeting + ".trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
        QString path;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("Path="))
                path = QUrl::fromPercentEncoding(line.mid(5));
        info.close();
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(QDir().rename(trash() + "/files/" + kMeeting, path));
        ASSERT_TRUE(QFile::remove(info.fileName()));
    }
};

} // namespace

// A makes a meeting and B takes it in. A deletes it while the relay cannot
// be reached, and at its next start, online, leaves the relay's mark and
// deletes the file. B keeps its copy, and a rename made there is not sent;
// C, a device that joins afterwards, does not take it in; A never sends it
// again. Put back from A's trash, it travels again and reaches C.
TEST_F(RelayDeleted, ADeletedRecordingIsNotTakenInByADeviceThatJoinsLaterNorSentAgain)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));

    // A: the meeting goes up.
    arrange(OvikLanguageChoice::english);
    seedMeeting();
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return api().file(file()).has_value(); })) << "the meeting did not go up";
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    const Requests uploaded = requests();
    ASSERT_EQ(uploaded.fileWrites, 1);

    // B takes it in.
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return storedTitle() == kTitle; })) << "B did not take the meeting in";
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // A deletes it offline: the relay answers nothing.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english);
    api().intercept = [](const test::HttpRequest&, const QString&) {
        return std::optional(test::HttpReply::json(R"({"message":"Service Unavailable"})", 503));
    };
    ASSERT_TRUE(start());
    deleteByKey();
    ASSERT_TRUE(stop());
    api().intercept = nullptr;
    EXPECT_EQ(requests().fileDeletes, 0);
    ASSERT_TRUE(api().file(file()));

    // Online at its next start: the mark, then the file goes.
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return !api().file(file()) && api().file(mark()); }))
        << "the relay still holds the meeting: " << requests();
    EXPECT_EQ(requests().fileDeletes, 1);
    EXPECT_EQ(requests().markWrites, 1);
    EXPECT_TRUE(api().paths(QStringLiteral("sessions")).isEmpty());
    lookAtLibrary({"sessionListView", "emptyPlaceholder"}, "a-after-the-delete");
    ASSERT_TRUE(stop());
    arrange(OvikLanguageChoice::korean);
    ASSERT_TRUE(startAndPass());
    lookAtLibrary({"sessionListView", "emptyPlaceholder"}, "a-after-the-delete-korean");
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    const Requests deleted = requests();
    std::cout << "after A's delete: " << deleted << std::endl;

    // B keeps its copy; a rename made there stays there.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    renameWhileStopped(QStringLiteral("Quarterly roadmap (B's notes)"));
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(startAndPass());
    lookAtLibrary({"sessionListView", "sessionRow", "rowTitle"}, "b-after-the-delete");
    EXPECT_TRUE(waitForText("rowTitle", QStringLiteral("Quarterly roadmap (B's notes)"), kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(stop());
    arrange(OvikLanguageChoice::korean);
    ASSERT_TRUE(startAndPass());
    lookAtLibrary({"sessionListView", "sessionRow", "rowTitle"}, "b-after-the-delete-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(storedTitle(), "Quarterly roadmap (B's notes)");
    // Nothing of B's went to the trash (the desktop's trash of this home
    // holds A's delete alone).
    EXPECT_EQ(QDir(trash() + "/info").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(requests(), deleted) << "B wrote the meeting or its mark";
    EXPECT_FALSE(api().file(file()));
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // C joins: the meeting is not taken in, nor its file read.
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(startAndPass());
    lookAtLibrary({"sessionListView", "emptyPlaceholder"}, "c-joins-after-the-delete");
    ASSERT_TRUE(stop());
    arrange(OvikLanguageChoice::korean);
    ASSERT_TRUE(startAndPass());
    lookAtLibrary({"sessionListView", "emptyPlaceholder"}, "c-joins-after-the-delete-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(recordings(), 0);
    EXPECT_EQ(requests(), deleted) << "C read or wrote the meeting";
    ASSERT_TRUE(putAside(QStringLiteral("-device-c")));

    // Put back from A's trash, it goes up again once its mark is lifted.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    restoreFromTrash();
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^recording: restored " + kMeeting + " from the copy its delete left, 2 segments$"));
    ASSERT_TRUE(waitLong([&] { return api().file(file()) && !api().file(mark()); }))
        << "the meeting put back did not go up: " << requests();
    ASSERT_TRUE(stop());
    EXPECT_EQ(requests().fileWrites, uploaded.fileWrites + 1);
    EXPECT_EQ(requests().markDeletes, 1);
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // C takes it in now.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-c")));
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(startAndPass());
    EXPECT_TRUE(waitLong([&] { return storedTitle() == kTitle; })) << "C did not take the meeting put back in";
    ASSERT_TRUE(stop());
}
