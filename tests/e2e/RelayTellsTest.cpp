// What one device learned about a recording, the other is told: two devices,
// each a real `ovik` with a home of its own, share one fake of the
// repository contents API and one fake OpenAI.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "ScreenLayout.h"
#include "Speech.h"

#include "Core/SessionsDirectory.h"

#include "FakeContentsApi.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <X11/keysym.h>

#include <algorithm>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using RelayTells = OvikE2eTest;

const QString kOpenAIKey = QStringLiteral("sk-e2e-tells-5c2a91d0");
const QString kNoSpeech = QStringLiteral("No speech was found in this recording.");
const QString kChatNoSpeech = QStringLiteral(
    "No speech was found in this recording, so there's no transcript or notes: I only know the title, the time and "
    "the length.");
const QString kSent = QString::fromUtf8("Audio is in the brain — other devices can download it");

bool isTranscription(const test::HttpRequest& request)
{
    return request.path == QLatin1String("/v1/audio/transcriptions");
}

int transcriptions(const test::FakeHttpServer& openAI)
{
    int count = 0;
    for (const test::HttpRequest& request : openAI.requests())
        count += isTranscription(request) ? 1 : 0;
    return count;
}

// Uploads of channel files: the writes into the relay's audio folder.
int audioUploads(const test::FakeHttpServer& github)
{
    int count = 0;
    for (const test::HttpRequest& request : github.requests())
        count += request.method == "PUT" && request.path.contains("/contents/audio/") ? 1 : 0;
    return count;
}

// Relay passes that reached their chats step (after the recordings' step).
int passesSeen(const test::FakeHttpServer& github)
{
    int listings = 0;
    for (const test::HttpRequest& request : github.requests())
        listings += request.method == "GET" && request.path.endsWith("/contents/chats") ? 1 : 0;
    return listings;
}

bool waitLong(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, kStartTimeoutMs * 2);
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
        if (QFileInfo::exists(aside))
            ASSERT_TRUE(QDir().rename(aside, aside + QStringLiteral("-device-a"))) << aside.toStdString();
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
