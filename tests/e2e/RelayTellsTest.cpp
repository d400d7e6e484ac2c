// What one device learned about a recording, the other is told: two devices,
// each a real `ovik` with a home of its own, share one fake of the
// repository contents API and one fake OpenAI.
#include "Harness.h"
#include "TwoHomes.h"
#include "Wait.h"
#include "XDisplay.h"

#include "ScreenLayout.h"
#include "Speech.h"

#include "Core/SessionsDirectory.h"

#include "FakeContentsApi.h"
#include "FakeNotificationServer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <algorithm>

using namespace ovik;
using namespace ovik::e2e;
using namespace ovik::e2e::fakes;

namespace {

using RelayTells = OvikE2eTest;

const QString kOpenAIKey = QStringLiteral("sk-e2e-tells-5c2a91d0");
const QString kNoSpeech = QStringLiteral("No speech was found in this recording.");
const QString kChatNoSpeech = QStringLiteral(
    "No speech was found in this recording, so there's no transcript or notes: I only know the title, the time and "
    "the length.");
const QString kSent = QString::fromUtf8("Audio is in the brain — other devices can download it");

// Uploads of channel files: the writes into the relay's audio folder.
int audioUploads(const test::FakeHttpServer& github)
{
    int count = 0;
    for (const test::HttpRequest& request : github.requests())
        count += request.method == "PUT" && request.path.contains("/contents/audio/") ? 1 : 0;
    return count;
}

const QSize kScreen(1366, 768);
const QSize kMinimumWindow(1142, 640);

} // namespace

// A meeting recorded on device A whose pass hears no speech; A sends its
// audio. Device B takes the recording in and downloads the audio: its page
// says no speech was found and offers no paid "Retry now", its library
// counts nothing as missing a transcript, its chat promises no transcript,
// and "Send audio to my other devices" uploads nothing, the relay holding
// that audio already. Nothing is sent to OpenAI from B, not at its launch
// nor at the next one (in Korean).
TEST_F(RelayTells, ARecordingWhosePassFoundNoSpeechIsToldSoOnTheOtherDevice)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest& request) {
        if (isTranscription(request))
            return test::HttpReply::json(R"({"language":"en","segments":[]})");
        return test::HttpReply::json("{}", 404);
    });
    const auto arrange = [&](OvikLanguageChoice language) {
        setLanguage(language);
        settings().setString("githubHost", github.baseUrl());
        settings().setString("openAIHost", openAI.baseUrl());
        settings().setString("relayRepo", api.repo());
        settings().setString("transcriptionEngine", "cloudDiarized");
        // No live transcript on this computer in Korean: the pass's empty
        // one is all the recording gets.
        settings().setString("transcribeLocale", "ko-KR");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
    };

    // Device A records; its pass hears nothing.
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));
    ASSERT_TRUE(start());
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
    ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
    ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
    pause(3000);  // long enough to be transcribed
    ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    QString folder;
    ASSERT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            const QList<QVariantList> rows = store.rows(
                "SELECT directoryName FROM RecordingSession WHERE stateRaw = 'ready' AND qualityPassPending = 0 AND "
                "transcriptSource LIKE 'cloudDiarized:%' AND processingError = '" + kNoSpeech + "'");
            folder = rows.size() == 1 ? rows[0][0].toString() : QString();
            return !folder.isEmpty();
        },
        180000))
        << "the pass did not find no speech";
    ASSERT_EQ(transcriptions(openAI), 1);
    const QString relayFile = QStringLiteral("sessions/") + folder + QStringLiteral(".json");
    ASSERT_TRUE(waitLong([&] { return api.file(relayFile).has_value(); })) << "the recording did not travel";
    EXPECT_TRUE(waitLong([&] {
        const std::optional<QByteArray> file = api.file(relayFile);
        return QJsonDocument::fromJson(*file).object().value("transcriptSource").toString().startsWith("cloudDiarized:");
    })) << "the wire does not say that the pass found no speech: " << api.file(relayFile)->toStdString();
    const QJsonObject wire = QJsonDocument::fromJson(*api.file(relayFile)).object();
    EXPECT_TRUE(wire.value("segments").toArray().isEmpty());
    EXPECT_FALSE(wire.contains("processingError"));

    // A sends the recording's audio to the relay from its page.
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(waitForText("errorText", kNoSpeech, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", kSent, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    const QStringList channels = api.paths(QStringLiteral("audio/") + folder);
    ASSERT_FALSE(channels.isEmpty());
    const int uploadsFromA = audioUploads(github);
    EXPECT_EQ(uploadsFromA, channels.size());
    ASSERT_TRUE(stop());

    // Device B: a home of its own (A's folders are put aside; the key ring
    // of the desktop session stays, with the same account's keys).
    for (const QString& aside : {home().dataHome() + QStringLiteral("/OvikVoiceBeta"),
                                 home().dataHome() + QStringLiteral("/OvikVoice"),
                                 home().configHome() + QStringLiteral("/ovik")}) {
        if (QFileInfo::exists(aside)) {
            ASSERT_TRUE(QDir().rename(aside, aside + QStringLiteral("-device-a"))) << aside.toStdString();
        }
    }
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    const auto takenIn = [&](const QString& where) {
        StoreFile store(storePath());
        return store.isOpen() && store.value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName = '" + folder
                                             + "' AND recordedElsewhere = 1" + where)
                                         .toInt() == 1;
    };
    ASSERT_TRUE(waitLong([&] { return takenIn(QString()); })) << "B did not take the recording in";
    EXPECT_TRUE(takenIn(QStringLiteral(" AND transcriptSource LIKE 'cloudDiarized:%'")))
        << "B did not take in that the pass found no speech";
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"sessionDetailView", "otherDeviceNotice", "downloadAudioButton"}, kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(expectOnScreen({"player", "playButton", "sendAudioButton"}, kWaitTimeoutMs, "OVIK"));
    // Audio a pass could use is here now (a file over 4096 bytes).
    qint64 largest = 0;
    for (const QString& channel : channels)
        largest = std::max(largest, QFileInfo(sessionsDirectory() + QLatin1Char('/') + folder + QLatin1Char('/')
                                              + QFileInfo(channel).fileName())
                                        .size());
    EXPECT_GT(largest, 4096);

    // With its audio here, the page says what A's said: no speech, no
    // transcript to wait for, nothing to retry; the library counts nothing.
    EXPECT_TRUE(waitForText("errorText", kNoSpeech, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    {
        const test::ScreenProbe seen = probe();
        for (const char* absent : {"retryState", "retryButton", "retryDescription", "errorRetryButton", "waitingState",
                                   "recoveryBanner", "bannerTitle", "rebuildButton"})
            EXPECT_FALSE(seen.item(absent)) << absent << " on the other device";
    }
    keepScreenshot(waitForWindow("^OVIK$"), "no-speech-on-the-other-device");

    // "Send audio to my other devices" sends nothing back.
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", kSent, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    EXPECT_EQ(audioUploads(github), uploadsFromA) << "the audio just downloaded went up again";

    // The chat about it promises no transcript.
    ASSERT_TRUE(openMeetingChatOnThePage(folder));
    EXPECT_TRUE(waitForText("emptyDescription", kChatNoSpeech, kWaitTimeoutMs)) << probe().describe().toStdString();
    keepScreenshot(waitForWindow("^OVIK$"), "no-speech-chat-on-the-other-device");
    display().tap(XK_Escape);
    EXPECT_TRUE(waitForItemGone("meetingChatSheet"));
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAI), 1) << "B sent the audio to OpenAI";

    // The next launch, in Korean, the window at its minimum size, by keys
    // alone: the same, and still nothing sent.
    setLanguage(OvikLanguageChoice::korean);
    settings().setString("mainWindowGeometry",
                         QStringLiteral("40,60,%1,%2").arg(kMinimumWindow.width()).arg(kMinimumWindow.height()));
    const int passes = passesSeen(github);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return passesSeen(github) > passes; }));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_EQ(handOver({}).exitCode, 0);
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    EXPECT_TRUE(waitForText("errorText", QString::fromUtf8("녹음에서 말소리를 찾지 못했어요."), kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    {
        const test::ScreenProbe seen = probe();
        const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
        ASSERT_TRUE(main);
        EXPECT_EQ(main->geometry.size(), kMinimumWindow);
        for (const char* absent : {"retryState", "retryButton", "recoveryBanner", "bannerTitle"})
            EXPECT_FALSE(seen.item(absent)) << absent << " after a restart";
        EXPECT_EQ(test::layoutFaults(seen), QStringList());
    }
    keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), "no-speech-on-the-other-device-korean-minimum");
    // Tab reaches the send button; Space presses it, and nothing goes up.
    QStringList path;
    bool reached = false;
    for (int press = 0; press < 80 && !reached; ++press) {
        display().tap(XK_Tab);
        display().sync();
        std::optional<test::ProbeItem> item;
        waitFor([&] { return (item = focusedIn(probe(), QStringLiteral("OVIK"))).has_value(); }, 3000);
        path << (item ? item->objectName : QStringLiteral("(nothing)"));
        reached = item && item->objectName == QLatin1String("sendAudioButton");
    }
    ASSERT_TRUE(reached) << path.join(QStringLiteral(" > ")).toStdString();
    display().tap(XK_space);
    EXPECT_TRUE(waitForText("relayStatusText", kSent, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAI), 1) << "B's launch sent the audio to OpenAI";
    EXPECT_EQ(audioUploads(github), uploadsFromA);
}

namespace {

// A fake OpenAI that counts what it is asked: transcriptions (one upload per
// channel file) and everything else (the notes).
struct CountedOpenAI {
    test::FakeHttpServer& server;
    int uploads() const { return transcriptions(server); }
    int notes() const
    {
        int count = 0;
        for (const test::HttpRequest& request : server.requests())
            count += request.method == "POST" && !isTranscription(request) ? 1 : 0;
        return count;
    }
};

const QByteArray kTranscriptThere = R"({"language":"ko","segments":[
    {"text":"금요일에 배포해요.","start":0,"end":2,"speaker":"A"}]})";
const QByteArray kNotesThere =
    R"({"output_text":"{\"title\":\"배포 회의\",\"tldr\":\"Made on device B.\",\"sections\":[],\"decisions\":[\"Ship on Friday\"],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";

// The moment the last failure of `folder` in `lines` said its timed try
// comes; invalid when none said so.
QDateTime nextTimedTry(const QStringList& lines, const QString& folder)
{
    const QRegularExpression said(QStringLiteral("^final pass failed for ") + QRegularExpression::escape(folder)
                                  + QStringLiteral(" .*, tries again by itself at (\\S+)$"));
    QDateTime at;
    for (const QString& line : lines)
        if (const QRegularExpressionMatch match = said.match(line); match.hasMatch())
            at = QDateTime::fromString(match.captured(1), Qt::ISODate);
    return at;
}

// Two devices on one relay, each with a fake OpenAI of its own: A's fails,
// B's answers. A records; its pass fails and waits for a timed try; A sends
// its audio. B takes the recording in as waiting on A, downloads the audio
// and presses Retry now: two uploads and one notes request, and the
// recording goes back to the relay. Each step is checked as it goes.
class RelayTellsTwoDevices : public TwoHomesTest {
protected:
    void SetUp() override
    {
        TwoHomesTest::SetUp();
        m_openAIOfA = std::make_unique<CountedOpenAI>(CountedOpenAI{fakeService("openAIHost")});
        m_openAIOfA->server.setFallback([](const test::HttpRequest&) {
            return test::HttpReply::json(R"({"error":{"message":"The server had an error","type":"server_error"}})",
                                         500);
        });
        m_openAIOfB = std::make_unique<CountedOpenAI>(CountedOpenAI{fakeService("openAIHost")});
        m_openAIOfB->server.setFallback([](const test::HttpRequest& request) {
            return test::HttpReply::json(isTranscription(request) ? kTranscriptThere : kNotesThere);
        });
    }

    CountedOpenAI& openAIOfA() { return *m_openAIOfA; }
    CountedOpenAI& openAIOfB() { return *m_openAIOfB; }

    void arrange(OvikLanguageChoice language, const CountedOpenAI& openAI)
    {
        setLanguage(language);
        settings().setString("githubHost", m_github->baseUrl());
        settings().setString("openAIHost", openAI.server.baseUrl());
        settings().setString("relayRepo", m_api->repo());
        settings().setString("transcriptionEngine", "cloudDiarized");
        settings().setString("transcribeLocale", "ko-KR");
        settings().setString("passRetryDelays", "90,90,90");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
    }
    bool row(const QString& folder, const QString& where)
    {
        StoreFile store(storePath());
        return store.isOpen()
               && store.value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName = '" + folder + "' AND " + where)
                          .toInt()
                      == 1;
    }
    QString failedSummary() const { return QStringLiteral("⚠️ Recording saved, processing failed"); }
    bool failureShown(const QString& recording)
    {
        test::FakeNotificationServer* notices = notificationServer();
        if (!notices)
            return false;
        for (const test::FakeNotificationServer::Notification& n : notices->shown())
            if (n.hints.value(QStringLiteral("sessionUID")).toString() == recording && n.summary == failedSummary())
                return true;
        return false;
    }
    QString relayFile() const { return QStringLiteral("sessions/") + m_folder + QStringLiteral(".json"); }

    // Device A records and fails, sends the audio and stops; B transcribes
    // it and stops. Leaves B's folders put aside as "-device-b" and A's as
    // "-device-a"; `folder`, the wires A and B wrote and B's uploads are
    // kept.
    void transcribeOnB()
    {
        // Device A records; its pass fails and waits for a timed try.
        arrange(OvikLanguageChoice::english, openAIOfA());
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));
        ASSERT_TRUE(start());
        ASSERT_TRUE(notificationServer());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        const QString speech = home().tempDir() + QStringLiteral("/speech.wav");
        ASSERT_TRUE(test::makeSpeechWav(QStringLiteral("let us ship the release on friday"), speech));
        ASSERT_TRUE(test::playIntoSink(speech, qEnvironmentVariable("OVIK_TEST_MIC_SINK")));
        pause(3000);  // long enough to be transcribed
        ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
        ASSERT_TRUE(waitFor(
            [&] {
                StoreFile store(storePath());
                const QList<QVariantList> rows = store.rows(
                    "SELECT directoryName FROM RecordingSession WHERE stateRaw = 'ready' AND qualityPassPending = 1 AND "
                    "processingError IS NOT NULL");
                m_folder = rows.size() == 1 ? rows[0][0].toString() : QString();
                return !m_folder.isEmpty();
            },
            180000))
            << "the pass did not fail";
        ASSERT_TRUE(waitForTrace("^final pass failed for " + QRegularExpression::escape(m_folder)
                                 + " .*, tries again by itself at "));
        ASSERT_TRUE(waitFor([&] { return failureShown(m_folder); }, 60000)) << "the failure was not told";
        ASSERT_TRUE(waitLong([&] {
            const std::optional<QByteArray> file = api().file(relayFile());
            return file && QJsonDocument::fromJson(*file).object().value("noTranscriptReason").toString() == "waiting";
        })) << "the recording did not travel as waiting";
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen({"errorText", "errorRetryButton"}, kWaitTimeoutMs, "OVIK"));
        ASSERT_TRUE(clickWhenStill("sendAudioButton"));
        ASSERT_TRUE(waitForText("relayStatusText", kSent, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
        ASSERT_TRUE(stop());
        const std::optional<QByteArray> wireOfA = api().file(relayFile());
        ASSERT_TRUE(wireOfA);
        m_wireOfA = *wireOfA;
        EXPECT_GT(openAIOfA().uploads(), 0);
        EXPECT_EQ(openAIOfA().notes(), 0);

        // Device B takes it in as waiting on A, downloads the audio and
        // makes the transcript and the notes.
        ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
        arrange(OvikLanguageChoice::english, openAIOfB());
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitLong([&] { return row(m_folder, "recordedElsewhere = 1 AND noTranscriptReasonRaw = 'waiting'"); }))
            << "B did not take the recording in as waiting on A";
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen({"elsewhereState", "elsewhereTitle", "elsewhereMessage", "downloadAudioButton"},
                                   kWaitTimeoutMs, "OVIK"));
        EXPECT_FALSE(probe().item("emptyState")) << "told as transcribed with nothing said";
        keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), "waiting-on-a-seen-on-b");
        ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
        ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs,
                                "OVIK"));
        ASSERT_TRUE(clickWhenStill("retryButton"));
        ASSERT_TRUE(waitFor(
            [&] { return row(m_folder, "qualityPassPending = 0 AND transcriptSource LIKE 'cloudDiarized:%'"); }, 180000))
            << "B's pass did not make the transcript";
        ASSERT_TRUE(waitLong([&] {
            const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile()).value_or(QByteArray())).object();
            return wire.value("transcriptSource").toString().startsWith("cloudDiarized:")
                   && !wire.value("segments").toArray().isEmpty() && !wire.contains("noTranscriptReason")
                   && wire.contains("summaryMarkdown");
        })) << "B's transcript did not go back to the relay: " << api().file(relayFile()).value_or("").toStdString();
        ASSERT_TRUE(stop());
        m_uploadsOfB = openAIOfB().uploads();
        EXPECT_GT(m_uploadsOfB, 0);
        EXPECT_EQ(openAIOfB().notes(), 1);
        m_wireOfB = *api().file(relayFile());
        ASSERT_TRUE(putAside(QStringLiteral("-device-b")));
        m_transcribed = true;
    }

    // A holds B's transcript and notes, waits no more and tells no error.
    void expectBsTranscriptOnA()
    {
        EXPECT_TRUE(row(m_folder, "qualityPassPending = 0 AND processingError IS NULL AND transcriptSource LIKE "
                                  "'cloudDiarized:%' AND noTranscriptReasonRaw IS NULL"));
        StoreFile store(storePath());
        EXPECT_GT(store.value("SELECT COUNT(*) FROM StoredSegment WHERE text = '금요일에 배포해요.'").toInt(), 0);
        EXPECT_EQ(store.value("SELECT COUNT(*) FROM SessionNote WHERE summaryMarkdown LIKE '%Made on device B.%'").toInt(),
                  1);
    }

    QString m_folder;
    QByteArray m_wireOfA;
    QByteArray m_wireOfB;
    int m_uploadsOfB = 0;
    bool m_transcribed = false;

private:
    std::unique_ptr<CountedOpenAI> m_openAIOfA;
    std::unique_ptr<CountedOpenAI> m_openAIOfB;
};

} // namespace

// B's upload reaches the relay while A runs (the test holds it back until
// A's launch has failed once more and planned its next timed try). A takes
// it in: it no longer waits, drops its error, its timed try and the failure
// told on the desktop, keeps B's transcript, source and notes, and sends
// nothing to its OpenAI after the pull: not at the time of the timed try,
// not at its next launch.
TEST_F(RelayTellsTwoDevices, ATranscriptMadeOnTheOtherDeviceEndsTheWaitHere)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    transcribeOnB();
    ASSERT_TRUE(m_transcribed);
    const QString folder = m_folder;

    // Device A again; B's upload is held back until A has failed once more.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    api().writeFile(relayFile(), m_wireOfA, QStringLiteral("session sync from mac"));
    arrange(OvikLanguageChoice::english, openAIOfA());
    const int failuresBefore = int(traceLines().filter(QStringLiteral("final pass failed for ") + folder).size());
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return traceLines().filter(QStringLiteral("final pass failed for ") + folder).size() > failuresBefore; },
                        120000))
        << "A's launch did not try the waiting recording";
    const QDateTime timedTry = nextTimedTry(traceLines(), folder);
    ASSERT_TRUE(timedTry.isValid()) << "no timed try planned";
    ASSERT_TRUE(waitFor([&] { return failureShown(folder); }, 60000)) << "the failure is not on the desktop";
    api().writeFile(relayFile(), m_wireOfB, QStringLiteral("session sync from mac"));
    ASSERT_TRUE(waitLong([&] { return row(folder, "qualityPassPending = 0"); })) << "A still waits";
    const int uploadsAtThePull = openAIOfA().uploads();
    const int notesAtThePull = openAIOfA().notes();
    expectBsTranscriptOnA();
    EXPECT_TRUE(waitForTrace("^relay: " + QRegularExpression::escape(folder)
                             + " was transcribed on another device, it no longer waits for a pass here$"));
    // The failure told on the desktop is no longer true.
    EXPECT_TRUE(waitFor([&] { return !failureShown(folder); }, 60000)) << "the failure stays on the desktop";

    // A's page tells B's transcript and notes, and no failure.
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"transcriptHeading", "transcriptSource", "noteCards"}, kWaitTimeoutMs, "OVIK"));
    {
        const test::ScreenProbe seen = probe();
        for (const char* absent : {"errorBanner", "errorRetryButton", "retryState", "retryButton", "waitingState",
                                   "elsewhereState", "processingBanner", "recoveryBanner"})
            EXPECT_FALSE(seen.item(absent)) << absent << " on A after B's transcript came";
    }
    keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), "transcribed-on-b-seen-on-a");

    // The time of the timed try passes, and a relay pass after it.
    const int passes = passesSeen(github());
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTimeUtc() > timedTry.addSecs(5) && passesSeen(github()) > passes; },
                        300000));
    {
        const QStringList lines = traceLines();
        const qsizetype pulled = lines.lastIndexOf(QRegularExpression("relay: " + QRegularExpression::escape(folder) + " .*"));
        ASSERT_GE(pulled, 0);
        EXPECT_EQ(lines.mid(pulled).filter(QStringLiteral("final pass: trying ") + folder).size(), 0)
            << "a timed try ran after the pull";
    }
    EXPECT_EQ(openAIOfA().uploads(), uploadsAtThePull) << "A sent the audio again after the pull";
    EXPECT_EQ(openAIOfA().notes(), notesAtThePull);
    ASSERT_TRUE(stop());

    // And at A's next launch, in Korean.
    setLanguage(OvikLanguageChoice::korean);
    const int passesBefore = passesSeen(github());
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return passesSeen(github()) > passesBefore; }));
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"transcriptHeading", "noteCards"}, kWaitTimeoutMs, "OVIK"));
    EXPECT_FALSE(probe().item("errorBanner"));
    keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), "transcribed-on-b-seen-on-a-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(openAIOfA().uploads(), uploadsAtThePull) << "A's launch sent the audio again";
    EXPECT_EQ(openAIOfA().notes(), 0) << "A asked for notes";
    EXPECT_EQ(openAIOfB().uploads(), m_uploadsOfB);
    EXPECT_EQ(openAIOfB().notes(), 1);
    EXPECT_TRUE(row(folder, "qualityPassPending = 0 AND processingError IS NULL"));
}

// A was off while B transcribed. At its next launch the retries of its
// unfinished passes wait for the relay's first pull, which brings B's
// transcript: the waiting recording is not sent to A's OpenAI again, no
// notes are asked for, and the failure told on the desktop goes.
TEST_F(RelayTellsTwoDevices, ALaunchAfterTheOtherDeviceTranscribedPaysNothingAgain)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    transcribeOnB();
    ASSERT_TRUE(m_transcribed);
    const QString folder = m_folder;
    const int uploadsBefore = openAIOfA().uploads();

    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english, openAIOfA());
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^final pass: the launch sweep waits for the relay's first pull of the recordings$"));
    ASSERT_TRUE(waitLong([&] { return row(folder, "qualityPassPending = 0"); })) << "A still waits";
    EXPECT_TRUE(waitForTrace("^final pass: the relay's first pull is in, the launch sweep runs$"));
    expectBsTranscriptOnA();
    EXPECT_TRUE(waitFor([&] { return !failureShown(folder); }, 60000)) << "the failure stays on the desktop";
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
    ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
    ASSERT_TRUE(tabIntoTheRecordingsList());
    display().tap(XK_Down);
    ASSERT_TRUE(expectOnScreen({"transcriptHeading", "transcriptSource", "noteCards"}, kWaitTimeoutMs, "OVIK"));
    EXPECT_FALSE(probe().item("errorRetryButton"));
    ASSERT_TRUE(stop());
    EXPECT_EQ(traceLines().filter(QStringLiteral("final pass: trying ") + folder).size(), 0);
    EXPECT_EQ(openAIOfA().uploads(), uploadsBefore) << "A's launch sent the audio again";
    EXPECT_EQ(openAIOfA().notes(), 0) << "A asked for notes";
    EXPECT_EQ(openAIOfB().notes(), 1);
}
