// The relay in the running program: two devices, each a real `ovik` with a
// home of its own, meet through one fake of the repository contents API.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/SessionsDirectory.h"

#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include "FakeContentsApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/keysym.h>

#include <algorithm>
#include <iostream>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Relay = OvikE2eTest;

const QString kFolder = QStringLiteral("8C1D2E3F-4A5B-4C6D-8E7F-90A1B2C3D4E5");

// A finished meeting with a transcript and notes in a store file.
void seedMeeting(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Quarterly planning"), SessionSource::macMeeting, kFolder,
                                         QDateTime(QDate(2026, 2, 10), QTime(15, 0), Qt::UTC));
    session->setState(SessionState::ready);
    session->setDuration(1800);
    context->insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("Let's set the goals for the quarter."), 1, 5,
                                                CaptureChannel::microphone, QStringLiteral("Speaker 1"), true));
    auto* note = new SessionNote(QStringLiteral("- goals"));
    note->setSummaryMarkdown(QStringLiteral("Three goals agreed."));
    session->setNote(note);
    session->setUpdatedAt(QDateTime(QDate(2026, 2, 10), QTime(15, 40), Qt::UTC));
    context->save();
}

bool waitLong(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, kStartTimeoutMs * 2);
}

// This device's check-in in the repository, as a peer reads it; empty when
// there is none.
QJsonObject heartbeat(const test::FakeContentsApi& api)
{
    const std::optional<QByteArray> bytes = api.file(QStringLiteral("devices/mac.json"));
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

// Relay passes that reached their chats step (which follows the
// recordings' step): the listings of the chats folder.
int passesSeen(const test::FakeHttpServer& github)
{
    int listings = 0;
    for (const test::HttpRequest& request : github.requests())
        listings += request.method == "GET" && request.path.endsWith("/contents/chats") ? 1 : 0;
    return listings;
}

// A recording as the phone writes it (its own order of keys), with one
// line of transcript.
QJsonObject phoneWire(const QString& title)
{
    const QJsonObject segment{{"text", "Remember the milk."}, {"start", 0}, {"end", 2}, {"channelRaw", "microphone"}};
    return QJsonObject{{"uid", kFolder},
                       {"title", title},
                       {"createdAt", "2026-02-10T15:00:00Z"},
                       {"updatedAt", "2026-02-10T15:40:00Z"},
                       {"stateRaw", "ready"},
                       {"sourceRaw", "voiceMemo"},
                       {"duration", 42},
                       {"segments", QJsonArray{segment}}};
}

} // namespace

TEST_F(Relay, AFinishedMeetingInOneDevicesStoreReachesTheOthers)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const QString relayFile = QStringLiteral("sessions/") + kFolder + QStringLiteral(".json");

    // Device A: its store holds the finished meeting.
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    seedMeeting(storePath());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return api.file(relayFile).has_value(); })) << api.commitMessages().join(", ").toStdString();
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("sync from mac")));
    EXPECT_TRUE(api.commitMessages().contains(QStringLiteral("session sync from mac")));
    EXPECT_TRUE(waitLong([&] { return api.file(QStringLiteral("devices/mac.json")).has_value(); }));
    ASSERT_TRUE(stop());
    for (const test::HttpRequest& request : github.requests()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + api.token().toUtf8());
        EXPECT_FALSE(request.target.contains(api.token().toUtf8())) << "the token never goes into a URL";
    }
    EXPECT_TRUE(filesContaining(api.token().toUtf8()).filter(QStringLiteral(".log")).isEmpty())
        << "the token is in no log";

    // Device B: a home of its own (A's folders are put aside; the key ring
    // of the desktop session stays, with the same account's token).
    for (const QString& folder : {home().dataHome() + QStringLiteral("/OvikVoiceBeta"),
                                  home().dataHome() + QStringLiteral("/OvikVoice"),
                                  home().configHome() + QStringLiteral("/ovik")}) {
        if (QFileInfo::exists(folder)) {
            ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-device-a"))) << folder.toStdString();
        }
    }
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("githubHost"), github.baseUrl());
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    const int sessionPushes = int(api.commitMessages().count(QStringLiteral("session sync from mac")));
    const int chatListings = passesSeen(github);
    ASSERT_TRUE(start());
    // B takes the file in and saves it; its pass goes on to the chats
    // without writing the recording back: the file holds it already.
    ASSERT_TRUE(waitLong([&] { return passesSeen(github) > chatListings; }))
        << api.commitMessages().join(", ").toStdString();
    EXPECT_EQ(api.commitMessages().count(QStringLiteral("session sync from mac")), sessionPushes)
        << api.commitMessages().join(", ").toStdString();
    ASSERT_TRUE(stop());

    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
    const QList<RecordingSession*> sessions = container->mainContext()->fetch(FetchDescriptor<RecordingSession>());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0]->directoryName(), kFolder);
    EXPECT_EQ(sessions[0]->title(), "Quarterly planning");
    EXPECT_EQ(sessions[0]->state(), SessionState::ready);
    ASSERT_EQ(sessions[0]->segments().size(), 1);
    EXPECT_EQ(sessions[0]->segments()[0]->text(), "Let's set the goals for the quarter.");
    ASSERT_TRUE(sessions[0]->note());
    EXPECT_EQ(sessions[0]->note()->summaryMarkdown().value_or(QString()), "Three goals agreed.");
    EXPECT_TRUE(sessions[0]->audioAssets().isEmpty());
}

// A kept token that is another service's key or an invite code (kept by an
// earlier version) goes to no request: each pass stops at its first step
// without sending, and says why.
TEST_F(Relay, AKeptTokenThatIsAnotherServicesKeyIsNeverSent)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    struct Kept {
        const char* token;
        const char* trace;
    };
    const Kept kept[] = {
        {"sk-ant-api03-e2e-relay-93f1", "^relay: the to-do step failed: KeyRuleError 2: GitHub key not sent: an Anthropic key in the "
                                        "GitHub field$"},
        {"sk-proj-e2e-relay-0d5e", "^relay: the to-do step failed: KeyRuleError 2: GitHub key not sent: an OpenAI key in the "
                                   "GitHub field$"},
        {"ak_e2eRelayComposio6c1f", "^relay: the to-do step failed: KeyRuleError 2: GitHub key not sent: a Composio key in "
                                    "the GitHub field$"},
        {"jane.doe@example.com.1766140000.e2einvitetokenrelay27b9",
         "^relay: the to-do step failed: KeyRuleError 3: GitHub key not sent: an invite code in the GitHub field$"},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.token);
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), QString::fromLatin1(k.token)));
        ASSERT_TRUE(start());
        EXPECT_TRUE(waitForTrace(QString::fromLatin1(k.trace), kStartTimeoutMs * 2));
        ASSERT_TRUE(stop());
        EXPECT_EQ(requestsCarrying(github, k.token), 0);
    }
    EXPECT_EQ(github.requestCount(), 0);
}

// The check-in follows the recorder: a recording started by a link shows as
// recording on the other devices, and its stop clears that again.
TEST_F(Relay, TheCheckInFollowsARecordingsStartAndStop)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("transcribeLocale"), QStringLiteral("en-US"));
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());

    // The launch's pass checks in, not recording.
    ASSERT_TRUE(waitLong([&] { return !heartbeat(api).isEmpty(); })) << api.commitMessages().join(", ").toStdString();
    EXPECT_FALSE(heartbeat(api).value("isRecording").toBool());
    EXPECT_EQ(heartbeat(api).value("device").toString(), "mac");
    EXPECT_EQ(heartbeat(api).value("appVersion").toString(), QStringLiteral(OVIK_VERSION));

    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", kStartTimeoutMs));
    ASSERT_TRUE(waitLong([&] { return heartbeat(api).value("isRecording").toBool(); }))
        << QJsonDocument(heartbeat(api)).toJson().toStdString();

    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject now = heartbeat(api);
        return now.contains("isRecording") && !now.value("isRecording").toBool();
    })) << QJsonDocument(heartbeat(api)).toJson().toStdString();
    EXPECT_TRUE(stop());
}

// A recording whose audio stayed on the other device: the playback bar's
// "Download" button fetches the channel file from the repository into the
// recording's folder and attaches it in the store.
TEST_F(Relay, ThePlaybackBarsDownloadButtonFetchesTheAudio)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const QByteArray audio = QByteArray(20000, 'm');
    api.writeFile(QStringLiteral("audio/") + kFolder + QStringLiteral("/microphone.m4a"), audio);
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    // The storage janitor has just run: its automatic run, due in a new
    // home 15 s after the window, takes the audio of a recording past the
    // 30 days of retention that has its transcript, as this one once its
    // download has come, and would do so while the case still reads it.
    settings().setObject(QStringLiteral("storageJanitorLastRun"), QDateTime::currentDateTimeUtc());
    seedMeeting(storePath());
    {
        // Recorded elsewhere: no length and no channel files here.
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        const QList<RecordingSession*> sessions = container->mainContext()->fetch(FetchDescriptor<RecordingSession>());
        ASSERT_EQ(sessions.size(), 1);
        sessions[0]->setDuration(0);
        sessions[0]->setRecordedElsewhere(true);
        container->mainContext()->save();
    }
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);  // brings the window forward with the keyboard
    const QList<XDisplay::Window> shown = display().windowsOf(pid());
    ASSERT_FALSE(shown.isEmpty());
    // The home window's sidebar row of the library, then the first row of its list.
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);  // opens the recording's page
    ASSERT_TRUE(waitForTrace("^library: page "));
    // The recording's page, by its named parts: its header and its audio
    // bar, which says the audio is on the other device and offers Download.
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "pageHeader", "audioBar", "otherDeviceNotice",
                                "audioRelayControls", "downloadAudioButton"},
                               kWaitTimeoutMs, "OVIK"));
    const std::optional<test::ProbeItem> button = waitForText("downloadAudioButton", "Download", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(button) << "no Download button on the page";
    ASSERT_TRUE(button->enabled);
    keepScreenshot(waitForWindow("^OVIK$"), "download-button");
    clickItem(*button);

    const QString local = sessionsDirectory() + QLatin1Char('/') + kFolder + QStringLiteral("/microphone.m4a");
    ASSERT_TRUE(waitFor(
        [&] {
            QFile file(local);
            return file.open(QIODevice::ReadOnly) && file.readAll() == audio;
        },
        kWaitTimeoutMs))
        << "the channel file did not arrive";
    StoreFile store(storePath());
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    EXPECT_TRUE(waitFor([&] { return store.value("SELECT COUNT(*) FROM AudioAsset").toInt() == 1; }, kWaitTimeoutMs));
    EXPECT_EQ(store.value("SELECT relativePath FROM AudioAsset").toString(), kFolder + QStringLiteral("/microphone.m4a"));
    bool listed = false;
    for (const test::HttpRequest& request : github.requests())
        listed = listed || (request.method == "GET" && request.target.contains("/contents/audio/" + kFolder.toUtf8()));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(stop());
}

// A recording pulled from another device through the relay, with its length
// and no audio here: its page says the recording lives on the other device
// and offers Download (never that its audio was cleared); once the download
// has worked, the player and the send button show at once, on the same page.
TEST_F(Relay, ARecordingFromAnotherDeviceOffersItsAudioAndPlaysItOnceDownloaded)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const QJsonObject wire = phoneWire(QStringLiteral("Groceries"));
    api.writeFile(QStringLiteral("sessions/") + kFolder + QStringLiteral(".json"), QJsonDocument(wire).toJson(),
                  QStringLiteral("session sync from phone"));
    const QByteArray audio = QByteArray(20000, 'p');
    api.writeFile(QStringLiteral("audio/") + kFolder + QStringLiteral("/microphone.m4a"), audio);
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    // The storage janitor has just run: its automatic run, due in a new
    // home 15 s after the window, takes the audio of a recording past the
    // 30 days of retention that has its transcript, as this one once its
    // download has come, and would do so while the case still reads it.
    settings().setObject(QStringLiteral("storageJanitorLastRun"), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());
    const auto pulled = [&] {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName='" + kFolder
                                            + "' AND recordedElsewhere = 1").toInt()
                              : 0;
    };
    ASSERT_TRUE(waitLong([&] { return pulled() == 1; })) << "the recording was not taken in as another device's";
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "audioBar", "otherDeviceNotice", "downloadAudioButton"},
                               kWaitTimeoutMs, "OVIK"));
    EXPECT_TRUE(waitForText("otherDeviceTitle", "Recording lives on another device", kWaitTimeoutMs, "OVIK"));
    {
        const test::ScreenProbe seen = probe();
        for (const char* absent : {"retentionNotice", "retentionTitle", "player", "sendAudioButton"})
            EXPECT_FALSE(seen.item(absent)) << absent << " before the download";
    }
    keepScreenshot(waitForWindow("^OVIK$"), "other-device-before-download");
    const std::optional<test::ProbeItem> button = waitForText("downloadAudioButton", "Download", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(button);
    clickItem(*button);

    // The same page, not reopened: the player and the send button, no
    // Download any more.
    EXPECT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs, "OVIK"));
    EXPECT_TRUE(expectOnScreen({"player", "playButton", "sendAudioButton"}, kWaitTimeoutMs, "OVIK"));
    EXPECT_TRUE(waitForScreen(
        [](const test::ScreenProbe& seen) {
            return !seen.item("downloadAudioButton") && !seen.item("otherDeviceNotice");
        },
        "no Download after the download"));
    keepScreenshot(waitForWindow("^OVIK$"), "other-device-after-download");
    QFile local(sessionsDirectory() + QLatin1Char('/') + kFolder + QStringLiteral("/microphone.m4a"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), audio);
    EXPECT_TRUE(stop());
}

// A recording another device wrote with a blank title: it arrives with the
// default title of its own start, not of the moment it arrived, and nothing
// is written back for it, not by the launch's pass nor by the pass of the
// next tick.
TEST_F(Relay, ABlankTitledRecordingFromAnotherDeviceKeepsItsOwnDateAndIsNotWrittenBack)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    const QDateTime started(QDate(2026, 2, 10), QTime(15, 0), Qt::UTC);
    const QString relayFile = QStringLiteral("sessions/") + kFolder + QStringLiteral(".json");
    // As the phone writes it: no title, its own order of keys.
    QJsonObject wire = phoneWire(QString());
    wire.insert("roughMarkdown", "");
    wire.insert("summaryMarkdown", "Milk.");
    api.writeFile(relayFile, QJsonDocument(wire).toJson(QJsonDocument::Indented), QStringLiteral("session sync from phone"));
    const int commits = api.commitCount();

    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());
    const auto storedTitle = [&] {
        StoreFile store(storePath());
        return store.isOpen() ? store.value("SELECT title FROM RecordingSession WHERE directoryName='" + kFolder + "'")
                                    .toString()
                              : QString();
    };
    ASSERT_TRUE(waitLong([&] { return !storedTitle().isEmpty(); })) << api.commitMessages().join(", ").toStdString();
    EXPECT_EQ(storedTitle().toStdString(), RecordingSession::defaultTitle(started).toStdString());
    // The passes right after the launch and the next tick's, a minute
    // later: three in all.
    ASSERT_TRUE(waitLong([&] { return passesSeen(github) >= 3; })) << passesSeen(github);
    ASSERT_TRUE(stop());

    int writes = 0;
    for (const test::HttpRequest& request : github.requests())
        writes += request.method == "PUT" && request.path.endsWith("/contents/" + relayFile.toUtf8()) ? 1 : 0;
    std::cout << "passes: " << passesSeen(github) << ", writes of the recording: " << writes
              << ", commits: " << api.commitMessages().mid(commits).join(", ").toStdString() << std::endl;
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(api.commitMessages().mid(commits).filter(QStringLiteral("session sync")).isEmpty())
        << api.commitMessages().mid(commits).join(", ").toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(*api.file(relayFile)).object() == wire) << "the file is the other device's";
    EXPECT_EQ(storedTitle().toStdString(), RecordingSession::defaultTitle(started).toStdString());
}
