// Two devices that agree: each a real `ovik` with a home of its own (one
// running at a time), meeting through one fake of the repository contents
// API. A transcript made from part of a recording's audio does not replace
// a fuller one, and changes made on both in the same second meet on one
// version.
#include "Harness.h"
#include "TwoHomes.h"
#include "Wait.h"
#include "XDisplay.h"

#include "ScreenLayout.h"
#include "Speech.h"

#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/RelayCodec.h"
#include "Store/SessionNote.h"
#include "Store/SessionWire.h"
#include "Store/StoredSegment.h"

#include "FakeContentsApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <X11/keysym.h>

#include <memory>

using namespace ovik;
using namespace ovik::e2e;
using namespace ovik::e2e::fakes;

namespace {

const QString kOpenAIKey = QStringLiteral("sk-e2e-agrees-71c0b3e4");
const QSize kScreen(1366, 768);

// Writes of `path` in the repository.
int putsOf(const test::FakeHttpServer& github, const QString& path)
{
    int count = 0;
    for (const test::HttpRequest& request : github.requests())
        count += request.method == "PUT" && request.path.endsWith("/contents/" + path.toUtf8()) ? 1 : 0;
    return count;
}

// Two homes on one relay (see TwoHomes.h).
class RelayAgrees : public TwoHomesTest {
protected:

    void arrange(OvikLanguageChoice language, const test::FakeHttpServer* openAI)
    {
        setLanguage(language);
        settings().setString("githubHost", m_github->baseUrl());
        settings().setString("relayRepo", m_api->repo());
        if (openAI) {
            settings().setString("openAIHost", openAI->baseUrl());
            settings().setString("transcriptionEngine", "cloudDiarized");
        }
        // No live transcript here: the words a recording holds are the
        // seeded ones.
        settings().setString("transcribeLocale", "ko-KR");
        settings().setString("passRetryDelays", "600,600,600");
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
    bool row(const QString& folder, const QString& where)
    {
        StoreFile store(storePath());
        return store.isOpen()
               && store.value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName = '" + folder + "' AND " + where)
                          .toInt()
                      == 1;
    }
    // The recording `folder`'s wire as this home's store builds it (the
    // program not running).
    QByteArray storedWire(const QString& folder)
    {
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        for (RecordingSession* session : container->mainContext()->fetch(FetchDescriptor<RecordingSession>()))
            if (session->directoryName() == folder)
                return SessionWire(*session).encode();
        return {};
    }
    // Opens the first recording's page in the main window.
    ::testing::AssertionResult openFirstRecording(const QStringList& parts)
    {
        if (waitForWindow("^OVIK$").isNull())
            return ::testing::AssertionFailure() << "no main window";
        if (handOver({}).exitCode != 0)
            return ::testing::AssertionFailure() << "the window did not come forward";
        if (auto opened = openHomeSection(QStringLiteral("library")); !opened)
            return opened;
        if (const ::testing::AssertionResult tabbed = tabIntoTheRecordingsList(); !tabbed)
            return tabbed;
        display().tap(XK_Down);
        return expectOnScreen(parts, kWaitTimeoutMs, "OVIK");
    }
    QString screenshot(const QString& name) { return keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), name); }

private:
};

// ---- a pass over part of the audio -------------------------------------

const QString kMeeting = QStringLiteral("5E2A7C10-3B4D-4F6A-8E9B-0C1D2E3F4A5B");
const QByteArray kNotesThere =
    R"({"output_text":"{\"title\":\"Release sync\",\"tldr\":\"Made from both sides on device B.\",\"sections\":[],\"decisions\":[],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";
const QString kOwnerWords = QStringLiteral("Let us ship the release on Friday.");
const QString kOtherSideWords = QStringLiteral("Friday works for the store review.");
const QByteArray kNotesHere =
    R"({"output_text":"{\"title\":\"Release sync\",\"tldr\":\"Made from both sides on device A.\",\"sections\":[],\"decisions\":[],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";

// A channel file's transcript as A's service gives it, once it answers:
// the request names the file it carries.
QByteArray transcriptOf(const test::HttpRequest& request)
{
    const bool other = request.body.contains("systemAudio.m4a");
    return QStringLiteral(R"({"language":"en","segments":[{"text":"%1","start":%2,"end":%3,"speaker":"%4"}]})")
        .arg(other ? kOtherSideWords : kOwnerWords, other ? "2" : "0", other ? "4" : "2", other ? "B" : "A")
        .toUtf8();
}

// A meeting on device A whose pass failed: both channel files (speech, in
// the container the capture writes), waiting for its pass.
void seedWaitingMeeting(const QString& storePath)
{
    const QString audio = sessionsDirectory() + QLatin1Char('/') + kMeeting;
    ASSERT_TRUE(QDir().mkpath(audio));
    for (const auto& [name, words] : {std::pair{QStringLiteral("microphone"), QStringLiteral("let us ship on friday")},
                                      std::pair{QStringLiteral("systemAudio"), QStringLiteral("friday works for us")}}) {
        ASSERT_TRUE(test::makeSpeechWav(words, audio + "/" + name + ".wav"));
        ASSERT_TRUE(QFile::rename(audio + "/" + name + ".wav", audio + "/" + name + ".m4a"));
    }
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(QStringLiteral("Release sync"), SessionSource::macMeeting, kMeeting,
                                         QDateTime::currentDateTimeUtc().addSecs(-3600));
    session->setState(SessionState::ready);
    session->setDuration(4);
    session->setMeetingApp(QStringLiteral("Zoom"));
    context->insert(session);
    // The microphone's file first: the upload goes in this order.
    session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, kMeeting + "/microphone.m4a", 4));
    session->appendToAudioAssets(new AudioAsset(CaptureChannel::systemAudio, kMeeting + "/systemAudio.m4a", 4));
    session->setQualityPassPending(true);
    session->setProcessingError(QStringLiteral("The transcript couldn't be made"));
    session->setNote(new SessionNote(QString()));
    session->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-3000));
    context->save();
}

// The same meeting holding both sides' live words, the transcript A made
// while recording.
void seedWaitingMeetingWithLiveWords(const QString& storePath)
{
    seedWaitingMeeting(storePath);
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    RecordingSession* session = container->mainContext()->fetch(FetchDescriptor<RecordingSession>()).value(0);
    ASSERT_TRUE(session);
    session->appendToSegments(new StoredSegment(kOwnerWords, 0, 2, CaptureChannel::microphone, std::nullopt, false));
    session->appendToSegments(
        new StoredSegment(kOtherSideWords, 2, 4, CaptureChannel::systemAudio, QStringLiteral("Ana"), false));
    session->setTranscriptSource(QStringLiteral("live:en-US"));
    session->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-3000));
    container->mainContext()->save();
}

} // namespace

// A's upload of a meeting's audio stops after microphone.m4a (the relay
// refuses systemAudio.m4a). B downloads what the relay has: its download
// line says that the other side's audio did not come, and its page says
// which side is here, that the rest has to be sent from the device that
// recorded it, offers no pass and keeps both sides' live words; B sends
// nothing to transcribe and asks for no notes. A sends the rest; B's
// download brings it and its pass runs over both files (two uploads, one
// set of notes). A then takes B's transcript in and stops waiting, asking
// for nothing more.
TEST_F(RelayAgrees, PartOfTheAudioIsToldAsPartAndTranscribedOnlyOnceTheRestIsSent)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& openAIOfA = fakeService("openAIHost");
    openAIOfA.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"error":{"message":"The server had an error","type":"server_error"}})", 500);
    });
    test::FakeHttpServer& openAIOfB = fakeService("openAIHost");
    openAIOfB.setFallback([](const test::HttpRequest& request) {
        return test::HttpReply::json(isTranscription(request) ? transcriptOf(request) : kNotesThere);
    });
    const QString relayFile = QStringLiteral("sessions/") + kMeeting + QStringLiteral(".json");
    const QString microphoneUpload = QStringLiteral("audio/") + kMeeting + QStringLiteral("/microphone.m4a");
    const QString systemUpload = QStringLiteral("audio/") + kMeeting + QStringLiteral("/systemAudio.m4a");
    bool refused = false;
    api().intercept = [&](const test::HttpRequest& request, const QString& path) -> std::optional<test::HttpReply> {
        if (request.method == "PUT" && path == systemUpload) {
            refused = true;
            return test::HttpReply::json(R"({"message":"Server Error"})", 502);
        }
        return std::nullopt;
    };
    // The words of the current home's store, in order, one line each.
    const auto segments = [&] {
        StoreFile store(storePath());
        QStringList texts;
        for (const QVariantList& line : store.rows("SELECT text FROM StoredSegment ORDER BY start"))
            texts.append(line.value(0).toString());
        return texts.join(QLatin1Char('\n')).toStdString();
    };
    const std::string bothSides = (kOwnerWords + QLatin1Char('\n') + kOtherSideWords).toStdString();
    const auto expectAbsent = [&](std::initializer_list<const char*> names, const char* where) {
        const test::ScreenProbe seen = probe();
        for (const char* absent : names)
            EXPECT_FALSE(seen.item(absent)) << absent << " " << where;
    };

    // Device A: the meeting waits with both sides' live words; A sends its
    // audio, and the upload stops after the microphone's file.
    arrange(OvikLanguageChoice::english, &openAIOfA);
    seedWaitingMeetingWithLiveWords(storePath());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile).value_or(QByteArray())).object();
        return wire.value("noTranscriptReason").toString() == "waiting"
               && wire.value("audioChannels").toArray() == QJsonArray{"microphone", "systemAudio"};
    })) << "the meeting did not travel as waiting, with its two channel files: "
        << api().file(relayFile).value_or("").toStdString();
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "sendAudioButton"}));
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitFor([&] { return refused; }, kWaitTimeoutMs)) << "the second file was not sent";
    ASSERT_TRUE(waitForItem("relayStatusText", kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(stop());
    ASSERT_EQ(api().paths(QStringLiteral("audio/") + kMeeting), QStringList{microphoneUpload});
    EXPECT_EQ(notesAsked(openAIOfA), 0);
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // Device B takes the meeting in and downloads the one file there.
    arrange(OvikLanguageChoice::english, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(row(kMeeting, "recordedElsewhere = 1 AND noTranscriptReasonRaw = 'waiting' AND "
                              "recordedChannelsRaw = 'microphone,systemAudio'"));
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "downloadAudioButton"}));
    ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText",
                            QString::fromUtf8("Downloaded the microphone's audio only — the other side's audio isn't "
                                              "in the brain. Send it from the device that recorded this, then "
                                              "download again"),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    ASSERT_TRUE(expectOnScreen({"partialAudioNotice", "elsewhereNotice", "downloadAudioButton"}, kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitForText("partialAudioText",
                            QString::fromUtf8("Only part of the audio is on this device: the microphone's audio. The "
                                              "other side's audio has to be sent from the device that recorded this "
                                              "— then download again here. Until then it isn't transcribed here."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    EXPECT_TRUE(waitForText("elsewhereNoticeText",
                            QStringLiteral("The transcript below is the one made while recording. The final one "
                                           "shows up here once that device has made it."),
                            kWaitTimeoutMs, "OVIK"));
    expectAbsent({"elsewhereTranscribeButton", "retryButton", "errorRetryButton", "errorBanner", "processingBanner"},
                 "on B with part of the audio");
    screenshot("part-of-the-audio-on-b");
    // Both sides' words, further down the page.
    const std::optional<test::ProbeItem> page = waitForItem("sessionDetailView", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(page);
    for (const QString& words : {kOwnerWords, kOtherSideWords})
        EXPECT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const test::ProbeItem& item : seen.items)
                    if (item.text.contains(words))
                        return true;
                display().wheel(int(page->screenRect.center().x()), int(page->screenRect.center().y()), 3);
                return false;
            },
            words));
    ASSERT_TRUE(stop());
    EXPECT_EQ(segments(), bothSides) << "B's live words of a side were replaced";
    EXPECT_TRUE(row(kMeeting, "qualityPassPending = 0 AND transcriptSource IS NULL"));
    EXPECT_EQ(transcriptions(openAIOfB), 0) << "B sent part of the audio to be transcribed";
    EXPECT_EQ(notesAsked(openAIOfB), 0) << "B asked for notes from part of the audio";
    // B's page in Korean, at its next launch.
    arrange(OvikLanguageChoice::korean, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "partialAudioNotice", "downloadAudioButton"}));
    EXPECT_TRUE(waitForText("partialAudioText",
                            QString::fromUtf8("이 기기에는 오디오가 일부만 있어요: 마이크 소리. 상대방 소리는 녹음한 "
                                              "기기에서 보내야 해요 — 보낸 뒤 여기서 다시 가져오세요. 그때까지 "
                                              "여기서는 전사하지 않아요."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    expectAbsent({"elsewhereTranscribeButton", "retryButton", "errorRetryButton"}, "on B in Korean");
    screenshot("part-of-the-audio-on-b-korean");
    ASSERT_TRUE(stop());
    // And with the window at its minimum size: the notice wraps, nothing is
    // cut or drawn over another.
    const QSize minimum(1142, 640);
    settings().setString("mainWindowGeometry", QStringLiteral("40,60,%1,%2").arg(minimum.width()).arg(minimum.height()));
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "partialAudioNotice", "partialAudioText"}));
    {
        const test::ScreenProbe seen = probe();
        const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
        ASSERT_TRUE(main);
        EXPECT_EQ(main->geometry.size(), minimum);
        EXPECT_EQ(test::layoutFaults(seen), QStringList());
    }
    screenshot("part-of-the-audio-on-b-korean-minimum");
    ASSERT_TRUE(stop());
    settings().remove("mainWindowGeometry");
    EXPECT_EQ(openAIOfB.requests().size(), 0u);
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // Device A sends the rest.
    api().intercept = nullptr;
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "sendAudioButton"}));
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio is in the brain — other devices can download it"),
                            kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(stop());
    ASSERT_EQ(api().paths(QStringLiteral("audio/") + kMeeting), (QStringList{microphoneUpload, systemUpload}));
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // B's download brings it, and B's pass runs over both files.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    arrange(OvikLanguageChoice::english, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "downloadAudioButton"}));
    ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(expectOnScreen({"elsewhereNotice", "elsewhereTranscribeButton"}, kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    expectAbsent({"partialAudioNotice", "downloadAudioButton"}, "on B with all of the audio");
    screenshot("all-of-the-audio-on-b");
    ASSERT_TRUE(clickWhenStill("elsewhereTranscribeButton"));
    ASSERT_TRUE(waitFor(
        [&] {
            return row(kMeeting, "qualityPassPending = 0 AND transcriptSource LIKE 'cloudDiarized:%' AND "
                                 "transcriptChannelsRaw = 'microphone,systemAudio'");
        },
        180000))
        << "B's pass did not run over both files";
    EXPECT_EQ(segments(), bothSides);
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile).value_or(QByteArray())).object();
        return wire.value("transcriptChannels").toArray() == QJsonArray{"microphone", "systemAudio"}
               && wire.value("summaryMarkdown").toString().contains("Made from both sides on device B.");
    })) << "B's transcript did not go up: " << api().file(relayFile).value_or("").toStdString();
    ASSERT_TRUE(expectOnScreen({"transcriptHeading", "noteCards"}, kWaitTimeoutMs, "OVIK"));
    screenshot("pass-over-all-of-the-audio-on-b");
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAIOfB), 2) << "one upload per channel file";
    EXPECT_EQ(notesAsked(openAIOfB), 1);
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // A takes B's transcript in and waits no longer; it asks for nothing.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    const int askedOfA = int(openAIOfA.requests().size());
    arrange(OvikLanguageChoice::korean, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        return row(kMeeting, "qualityPassPending = 0 AND transcriptChannelsRaw = 'microphone,systemAudio'");
    })) << "A did not take B's transcript in";
    EXPECT_EQ(segments(), bothSides);
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading", "noteCards"}));
    screenshot("pass-over-all-of-the-audio-seen-on-a-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(int(openAIOfA.requests().size()), askedOfA) << "A asked the service again";
}

// ---- changes of the same second ------------------------------------------

namespace {

struct TieRow {
    const char* name;
    QString folder;
    QString title;
    int hoursAgo;          // when it was recorded
    QString roughOnA;
    int msOnA;             // A's change, after the row's second
    QString roughOnB;
    int msOnB;
    bool onRelayAlready;   // the relay holds A's version as it stands
};

// The row's meeting in a store, as that device holds it: a final transcript
// and a note with `rough`, changed at `changed`.
// `base` is one moment for both devices' seeds: a creation time read from the
// clock at each seed could fall in another second on the other device, and
// make the two same-content versions differ.
void seedTieRow(const QString& storePath, const TieRow& row, const QString& rough, const QDateTime& base,
                const QDateTime& changed, bool elsewhere)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(row.title, SessionSource::macMeeting, row.folder,
                                         base.addSecs(-3600 * row.hoursAgo));
    session->setState(SessionState::ready);
    session->setDuration(600);
    session->setRecordedElsewhere(elsewhere);
    context->insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("Let's look at the action items."), 0, 3,
                                                CaptureChannel::microphone, QStringLiteral("Speaker 1"), true));
    session->appendToSegments(new StoredSegment(QStringLiteral("I'll take the first one."), 3, 6,
                                                CaptureChannel::systemAudio, QStringLiteral("Speaker 2"), true));
    session->setTranscriptSource(QStringLiteral("cloudDiarized:en-US"));
    auto* note = new SessionNote(rough);
    note->setSummaryMarkdown(QStringLiteral("Action items were shared out."));
    session->setNote(note);
    session->setUpdatedAt(changed);
    context->save();
}

} // namespace

// A table of recordings changed on A and on B: in the same second with
// different notes, in the same second with the same notes (the relay holds
// that version already), and a second apart. After A's pass, B's and A's
// again, both stores and the relay's file hold the same bytes for each; the
// tie with the same content is written by neither device.
TEST_F(RelayAgrees, ChangesOfTheSameSecondMeetOnOneVersionOnBothDevicesAndTheRelay)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 1800, Qt::UTC);
    const TieRow rows[] = {
        {"same second, different notes", QStringLiteral("1A2B3C4D-5E6F-4A70-8B91-A2B3C4D5E6F7"),
         QStringLiteral("Action items"), 1, QStringLiteral("- Mina sends the deck (edited on A)"), 200,
         QStringLiteral("- Speaker 2 is Ana (named on B)"), 800, false},
        {"same second, same notes", QStringLiteral("2B3C4D5E-6F70-4B81-9CA2-B3C4D5E6F708"), QStringLiteral("Budget"),
         2, QStringLiteral("- the same words on both"), 100, QStringLiteral("- the same words on both"), 900, true},
        {"a second apart", QStringLiteral("3C4D5E6F-7081-4C92-ADB3-C4D5E6F70819"), QStringLiteral("Hiring"), 3,
         QStringLiteral("- edited on A first"), 900, QStringLiteral("- edited on B a moment later"), 1000, false},
    };
    const auto path = [](const TieRow& row) { return QStringLiteral("sessions/") + row.folder + QStringLiteral(".json"); };

    // Both homes hold their versions; the relay holds what it held.
    arrange(OvikLanguageChoice::english, nullptr);
    for (const TieRow& row : rows)
        seedTieRow(storePath(), row, row.roughOnA, second, second.addMSecs(row.msOnA), false);
    for (const TieRow& row : rows)
        if (row.onRelayAlready)
            api().writeFile(path(row), storedWire(row.folder), QStringLiteral("session sync from mac"));
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english, nullptr);
    for (const TieRow& row : rows)
        seedTieRow(storePath(), row, row.roughOnB, second, second.addMSecs(row.msOnB), true);
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));

    // A's pass, B's, and A's again.
    for (const char* device : {"a", "b", "a"}) {
        SCOPED_TRACE(device);
        const QString suffix = QStringLiteral("-device-") + QLatin1String(device);
        ASSERT_TRUE(bringBack(suffix));
        arrange(OvikLanguageChoice::english, nullptr);
        ASSERT_TRUE(startAndPass());
        ASSERT_TRUE(stop());
        ASSERT_TRUE(putAside(suffix));
    }

    QHash<QString, QByteArray> onA;
    QHash<QString, QByteArray> onB;
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    for (const TieRow& row : rows)
        onA.insert(row.folder, storedWire(row.folder));
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    for (const TieRow& row : rows)
        onB.insert(row.folder, storedWire(row.folder));
    for (const TieRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(onA.value(row.folder).isEmpty());
        EXPECT_EQ(onA.value(row.folder).toStdString(), onB.value(row.folder).toStdString()) << "the devices disagree";
        EXPECT_EQ(api().file(path(row)).value_or(QByteArray()).toStdString(), onA.value(row.folder).toStdString())
            << "the relay holds another";
    }
    const TieRow& same = rows[1];
    EXPECT_EQ(putsOf(github(), path(same)), 0) << "a tie with the same content was written";
    const TieRow& apart = rows[2];
    EXPECT_TRUE(QJsonDocument::fromJson(api().file(path(apart)).value_or(QByteArray()))
                    .object()
                    .value("roughMarkdown")
                    .toString()
                    .contains("edited on B a moment later"));

    // Each device's page of the tied meeting, in English and Korean.
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        for (const char* device : {"b", "a"}) {
            SCOPED_TRACE(device);
            const QString suffix = QStringLiteral("-device-") + QLatin1String(device);
            if (QLatin1String(device) == QLatin1String("a")) {
                ASSERT_TRUE(putAside(QStringLiteral("-device-b")));
                ASSERT_TRUE(bringBack(suffix));
            }
            arrange(language, nullptr);
            ASSERT_TRUE(startAndPass());
            ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading"}));
            screenshot(QStringLiteral("same-second-on-%1-%2")
                           .arg(QLatin1String(device), language == OvikLanguageChoice::korean ? "ko" : "en"));
            ASSERT_TRUE(stop());
            if (QLatin1String(device) == QLatin1String("a")) {
                ASSERT_TRUE(putAside(suffix));
                ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
            }
        }
    }
    EXPECT_EQ(putsOf(github(), path(same)), 0);
}

namespace {

// A recording changed on both devices (and, for some, by a device that
// writes no milliseconds, whose wire the relay holds): which change each
// store and the relay hold once the passes are done.
struct LaterRow {
    const char* name;
    QString folder;
    int hoursAgo;
    int msOnA;                    // A's change, after the table's second
    int msOnB;
    std::optional<int> olderAt;   // the older device's change, in whole seconds after it
    const char* kept;             // "a", "b", "older", or "either" of A and B
};

const QString kEditedOnA = QStringLiteral("- Mina sends the deck (edited on A)");
const QString kEditedOnB = QStringLiteral("- Speaker 2 is Ana (named on B)");
const QString kEditedThere = QStringLiteral("- the budget moves to May (edited on the phone)");

} // namespace

// A table of recordings changed on A and on B within one second, 100 ms,
// 800 ms and 0 ms apart, each way round, and beside a wire from a device that
// writes no milliseconds. After A's pass, B's and A's again, every store and
// the relay's file hold the later change (of changes of one millisecond, the
// same one), and passes after that write nothing.
TEST_F(RelayAgrees, TheLaterOfTwoChangesInOneSecondIsKeptEverywhereAndNothingIsWrittenAgain)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 1800, Qt::UTC);
    const LaterRow rows[] = {
        {"B 100 ms after A", QStringLiteral("1FD9646E-76CE-4F03-9B61-B1D2F150E49C"), 1, 300, 400, std::nullopt, "b"},
        {"A 100 ms after B", QStringLiteral("D80D0DE1-57C6-4964-892E-20A025F23719"), 2, 400, 300, std::nullopt, "a"},
        {"B 800 ms after A", QStringLiteral("6BB77F83-88FF-4E15-8672-91765B2CC6B3"), 3, 100, 900, std::nullopt, "b"},
        {"A 800 ms after B", QStringLiteral("24F1BF36-1CB4-4A89-9A68-6CEA09CEA568"), 4, 900, 100, std::nullopt, "a"},
        {"0 ms apart", QStringLiteral("0061492B-C47E-4956-A71D-0F67644E1A21"), 5, 500, 500, std::nullopt, "either"},
        {"the older device's wire a second later", QStringLiteral("56A58F91-4D07-4CDF-8B81-50197AEBFB5E"), 6, 900, 200,
         1, "older"},
        {"A a second after the older device's wire", QStringLiteral("4A7BC525-5D0F-4DE8-989F-2553D83E4E42"), 7, 1300,
         200, 0, "a"},
        {"the older device's wire of the same second", QStringLiteral("AD43AE10-6218-4814-8647-76BB74C865F4"), 8, 600,
         100, 0, "either"},
    };
    const auto path = [](const LaterRow& row) { return QStringLiteral("sessions/") + row.folder + QStringLiteral(".json"); };
    const auto tieRow = [](const LaterRow& row) {
        return TieRow{row.name, row.folder, QStringLiteral("Action items"), row.hoursAgo, {}, 0, {}, 0, false};
    };
    const auto sessionPuts = [&] {
        int count = 0;
        for (const LaterRow& row : rows)
            count += putsOf(github(), path(row));
        return count;
    };

    // A's and B's versions; the older device's on the relay.
    arrange(OvikLanguageChoice::english, nullptr);
    for (const LaterRow& row : rows)
        seedTieRow(storePath(), tieRow(row), kEditedOnA, second, second.addMSecs(row.msOnA), false);
    for (const LaterRow& row : rows) {
        if (!row.olderAt)
            continue;
        std::optional<QJsonObject> there = RelayCodec::decodeObject(storedWire(row.folder));
        ASSERT_TRUE(there);
        there->insert(QStringLiteral("roughMarkdown"), kEditedThere);
        there->insert(QStringLiteral("updatedAt"), RelayCodec::date(second.addSecs(*row.olderAt)));
        there->remove(QStringLiteral("updatedAtMilliseconds"));
        api().writeFile(path(row), RelayCodec::encode(*there), QStringLiteral("session sync from mac"));
    }
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english, nullptr);
    for (const LaterRow& row : rows)
        seedTieRow(storePath(), tieRow(row), kEditedOnB, second, second.addMSecs(row.msOnB), true);
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));

    const auto passOn = [&](const char* device) {
        SCOPED_TRACE(device);
        const QString suffix = QStringLiteral("-device-") + QLatin1String(device);
        ASSERT_TRUE(bringBack(suffix));
        arrange(OvikLanguageChoice::english, nullptr);
        ASSERT_TRUE(startAndPass());
        ASSERT_TRUE(stop());
        ASSERT_TRUE(putAside(suffix));
    };
    const auto wiresOn = [&](const char* device) {
        const QString suffix = QStringLiteral("-device-") + QLatin1String(device);
        QHash<QString, QByteArray> wires;
        if (!bringBack(suffix))
            return wires;
        for (const LaterRow& row : rows)
            wires.insert(row.folder, storedWire(row.folder));
        putAside(suffix);
        return wires;
    };
    for (const char* device : {"a", "b", "a"})
        passOn(device);

    const QHash<QString, QByteArray> onA = wiresOn("a");
    const QHash<QString, QByteArray> onB = wiresOn("b");
    for (const LaterRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(onA.value(row.folder).isEmpty());
        EXPECT_EQ(onA.value(row.folder).toStdString(), onB.value(row.folder).toStdString()) << "the devices disagree";
        const QByteArray relayed = api().file(path(row)).value_or(QByteArray());
        const QString rough = QJsonDocument::fromJson(relayed).object().value("roughMarkdown").toString();
        const std::string kept = row.kept;
        if (kept == "either")
            EXPECT_TRUE(rough == kEditedOnA || rough == kEditedOnB || (row.olderAt && rough == kEditedThere))
                << rough.toStdString();
        else
            EXPECT_EQ(rough.toStdString(), (kept == "a" ? kEditedOnA : kept == "b" ? kEditedOnB : kEditedThere).toStdString());
        // The relay holds what the stores hold, as each would send it.
        const std::optional<SessionWire> relayWire = SessionWire::decode(relayed);
        ASSERT_TRUE(relayWire);
        EXPECT_EQ(relayWire->asStoredHere().encode().toStdString(), onA.value(row.folder).toStdString())
            << "the relay holds another";
    }

    // At rest: passes on each write nothing more, and change nothing.
    const int putsSettled = sessionPuts();
    for (const char* device : {"b", "a", "b"})
        passOn(device);
    EXPECT_EQ(sessionPuts(), putsSettled) << "written again at rest";
    EXPECT_EQ(wiresOn("a"), onA);
    EXPECT_EQ(wiresOn("b"), onB);

    // Each device's page of the first recording, B's later edit, in English
    // and Korean.
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        for (const char* device : {"a", "b"}) {
            SCOPED_TRACE(device);
            const QString suffix = QStringLiteral("-device-") + QLatin1String(device);
            ASSERT_TRUE(bringBack(suffix));
            arrange(language, nullptr);
            ASSERT_TRUE(startAndPass());
            ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading"}));
            screenshot(QStringLiteral("later-edit-on-%1-%2")
                           .arg(QLatin1String(device), language == OvikLanguageChoice::korean ? "ko" : "en"));
            ASSERT_TRUE(stop());
            ASSERT_TRUE(putAside(suffix));
        }
    }
    EXPECT_EQ(sessionPuts(), putsSettled);
}

// A meeting waiting on A holds both sides' live words and both files; the
// relay holds the microphone's file alone and the transcript another device
// made of it, which says its pass heard the microphone alone. A takes that
// wire's notes in but keeps both sides' words, keeps waiting for its own
// pass and offers it, and asks for no notes over the partial transcript
// (in English, and at the next launch in Korean).
TEST_F(RelayAgrees, ATranscriptOfTheMicrophoneAloneLeavesBothSidesLiveWordsAndTheWaitHere)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& openAI = fakeService("openAIHost");
    openAI.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"error":{"message":"The server had an error","type":"server_error"}})", 500);
    });
    arrange(OvikLanguageChoice::english, &openAI);
    seedWaitingMeeting(storePath());
    {
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        RecordingSession* session = container->mainContext()->fetch(FetchDescriptor<RecordingSession>()).value(0);
        ASSERT_TRUE(session);
        session->appendToSegments(new StoredSegment(kOwnerWords, 0, 2, CaptureChannel::microphone, std::nullopt, false));
        session->appendToSegments(
            new StoredSegment(kOtherSideWords, 2, 4, CaptureChannel::systemAudio, QStringLiteral("Ana"), false));
        session->setTranscriptSource(QStringLiteral("live:en-US"));
        session->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-3000));
        container->mainContext()->save();
    }
    // What the other device left on the relay: the one file that went up,
    // and the transcript and notes its pass made of it.
    api().writeFile(QStringLiteral("audio/") + kMeeting + QStringLiteral("/microphone.m4a"),
                    [] {
                        QFile file(sessionsDirectory() + QLatin1Char('/') + kMeeting + QStringLiteral("/microphone.m4a"));
                        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    }(),
                    QStringLiteral("audio for Release sync"));
    SessionWire there;
    there.uid = kMeeting;
    there.title = QStringLiteral("Release sync");
    there.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    there.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-600);
    there.stateRaw = QStringLiteral("ready");
    there.sourceRaw = QStringLiteral("macMeeting");
    there.duration = 4;
    there.meetingApp = QStringLiteral("Zoom");
    SessionWire::SegmentWire alone;
    alone.text = QStringLiteral("Ship it on Friday, from the microphone alone.");
    alone.end = 2;
    alone.channelRaw = QStringLiteral("microphone");
    alone.speakerKey = QStringLiteral("Me");
    alone.isFinal = true;
    there.segments = {alone};
    there.roughMarkdown = QString();
    there.summaryMarkdown = QStringLiteral("Made from the microphone on device B.");
    there.transcriptSource = QStringLiteral("cloudDiarized:en-US");
    there.transcriptChannels = QStringList{QStringLiteral("microphone")};
    api().writeFile(QStringLiteral("sessions/") + kMeeting + QStringLiteral(".json"), there.encode(),
                    QStringLiteral("session sync from mac"));

    const auto expectBothSidesWaiting = [&] {
        StoreFile store(storePath());
        QStringList texts;
        for (const QVariantList& line : store.rows("SELECT text FROM StoredSegment ORDER BY start"))
            texts.append(line.value(0).toString());
        EXPECT_EQ(texts.join(QLatin1Char('\n')).toStdString(),
                  (kOwnerWords + QLatin1Char('\n') + kOtherSideWords).toStdString())
            << "A's words were replaced";
        EXPECT_TRUE(row(kMeeting, "qualityPassPending = 1 AND transcriptSource = 'live:en-US'")) << "A stopped waiting";
    };
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        StoreFile store(storePath());
        return store.value("SELECT COUNT(*) FROM SessionNote WHERE summaryMarkdown LIKE '%Made from the microphone%'")
                   .toInt()
               == 1;
    })) << "A did not take the other device's wire in";
    EXPECT_TRUE(waitForTrace("^final pass: the relay's first pull is in, the launch sweep runs$"));
    expectBothSidesWaiting();
    EXPECT_EQ(traceLines().filter(QRegularExpression("relay: " + kMeeting + " was transcribed on another device")).size(),
              0);
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorRetryButton"}));
    screenshot("live-words-kept-on-a");
    // Both sides' words, further down the page.
    const std::optional<test::ProbeItem> page = waitForItem("sessionDetailView", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(page);
    for (const QString& words : {kOwnerWords, kOtherSideWords})
        EXPECT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const test::ProbeItem& item : seen.items)
                    if (item.text.contains(words))
                        return true;
                display().wheel(int(page->screenRect.center().x()), int(page->screenRect.center().y()), 3);
                return false;
            },
            words));
    screenshot("live-words-kept-on-a-below");
    ASSERT_TRUE(stop());
    EXPECT_EQ(notesAsked(openAI), 0) << "A asked for notes over the partial transcript";

    setLanguage(OvikLanguageChoice::korean);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorRetryButton"}));
    screenshot("live-words-kept-on-a-korean");
    ASSERT_TRUE(stop());
    expectBothSidesWaiting();
    EXPECT_EQ(notesAsked(openAI), 0);
}

// What an earlier version of B left: its pass over the microphone's file
// alone, with notes made from it, on B and on the relay. A's own pass then
// hears both files and finds no speech, and keeps both sides' live words.
// Each page tells what it holds: a summary is not told "No summary was
// made", nor is a transcript of speech told that none was found; B takes A's
// outcome (the later pass, over all of the audio) in place of its partial
// transcript, and the two devices and the relay hold one version.
TEST_F(RelayAgrees, AfterAPartialPassElsewhereAndANoSpeechPassHereBothDevicesHoldOneTranscript)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    test::FakeHttpServer& openAIOfA = fakeService("openAIHost");
    openAIOfA.setFallback([](const test::HttpRequest& request) {
        return test::HttpReply::json(isTranscription(request) ? QByteArray(R"({"language":"en","segments":[]})")
                                                              : kNotesHere);
    });
    test::FakeHttpServer& openAIOfB = fakeService("openAIHost");
    const QString relayFile = QStringLiteral("sessions/") + kMeeting + QStringLiteral(".json");
    const auto segments = [&] {
        StoreFile store(storePath());
        QStringList texts;
        for (const QVariantList& line : store.rows("SELECT text FROM StoredSegment ORDER BY start"))
            texts.append(line.value(0).toString());
        return texts.join(QLatin1Char('\n')).toStdString();
    };
    const std::string bothSides = (kOwnerWords + QLatin1Char('\n') + kOtherSideWords).toStdString();
    const QString keptNoSummaryDenied =
        QString::fromUtf8("The high-quality pass found no speech, so the transcript your device made while recording "
                          "was kept — it's below.");
    // The page's error line as it stands.
    const auto errorText = [&] {
        const std::optional<test::ProbeItem> item = probe().item("errorText");
        return item ? item->text.toStdString() : std::string();
    };
    const QString keptKorean = QString::fromUtf8(
        "고품질 전사가 말소리를 찾지 못해서, 녹음 중에 기기에서 만든 전사를 그대로 뒀어요. 내용은 아래에 그대로 있어요.");

    // The relay holds B's partial pass: the microphone's transcript and the
    // notes made from it.
    SessionWire there;
    there.uid = kMeeting;
    there.title = QStringLiteral("Release sync");
    there.createdAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
    there.updatedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 600, Qt::UTC);
    there.stateRaw = QStringLiteral("ready");
    there.sourceRaw = QStringLiteral("macMeeting");
    there.duration = 4;
    there.meetingApp = QStringLiteral("Zoom");
    SessionWire::SegmentWire alone;
    alone.text = QStringLiteral("Ship it on Friday, from the microphone alone.");
    alone.end = 2;
    alone.channelRaw = QStringLiteral("microphone");
    alone.speakerKey = QStringLiteral("Me");
    alone.isFinal = true;
    there.segments = {alone};
    there.roughMarkdown = QString();
    there.summaryMarkdown = QStringLiteral("Made from the microphone on device B.");
    there.transcriptSource = QStringLiteral("cloudDiarized:en-US");
    there.transcriptChannels = QStringList{QStringLiteral("microphone")};
    there.audioChannels = QStringList{QStringLiteral("microphone"), QStringLiteral("systemAudio")};
    api().writeFile(relayFile, there.encode(), QStringLiteral("session sync from mac"));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));

    // B as it was left: it takes that in.
    arrange(OvikLanguageChoice::english, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        return row(kMeeting, "recordedElsewhere = 1 AND transcriptChannelsRaw = 'microphone'");
    }));
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // Device A: both files and both sides' live words; it takes B's notes
    // in, not B's transcript, and its pass over both finds no speech.
    arrange(OvikLanguageChoice::english, &openAIOfA);
    seedWaitingMeetingWithLiveWords(storePath());
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return row(kMeeting, "qualityPassPending = 0 AND noTranscriptReasonRaw = 'noSpeech'"); }))
        << "A's pass did not find no speech";
    EXPECT_EQ(transcriptions(openAIOfA), 2);
    EXPECT_EQ(notesAsked(openAIOfA), 0);
    EXPECT_EQ(segments(), bothSides);
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile).value_or(QByteArray())).object();
        return wire.value("noTranscriptReason").toString() == "noSpeech";
    })) << api().file(relayFile).value_or("").toStdString();
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorText", "noteCards"}));
    EXPECT_TRUE(waitForText("errorText", keptNoSummaryDenied, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    EXPECT_EQ(errorText(), keptNoSummaryDenied.toStdString()) << "told no summary above a summary";
    screenshot("no-speech-beside-a-summary-on-a");
    ASSERT_TRUE(stop());
    arrange(OvikLanguageChoice::korean, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorText", "noteCards"}));
    EXPECT_TRUE(waitForText("errorText", keptKorean, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    screenshot("no-speech-beside-a-summary-on-a-korean");
    ASSERT_TRUE(stop());
    const QByteArray onA = storedWire(kMeeting);
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // B takes A's outcome in place of its partial transcript.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    arrange(OvikLanguageChoice::english, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return segments() == bothSides; })) << "B kept its partial transcript: " << segments();
    EXPECT_TRUE(row(kMeeting, "noTranscriptReasonRaw = 'noSpeech' AND transcriptSource IS NULL"));
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorText", "noteCards", "transcriptHeading"}));
    EXPECT_TRUE(waitForText("errorText", keptNoSummaryDenied, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    EXPECT_EQ(errorText(), keptNoSummaryDenied.toStdString()) << "told no summary above a summary";
    screenshot("no-speech-from-a-seen-on-b");
    ASSERT_TRUE(stop());
    arrange(OvikLanguageChoice::korean, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorText", "noteCards"}));
    EXPECT_TRUE(waitForText("errorText", keptKorean, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
    screenshot("no-speech-from-a-seen-on-b-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(openAIOfB.requests().size(), 0u) << "B asked the service";

    // One version on both devices and the relay.
    EXPECT_EQ(storedWire(kMeeting).toStdString(), onA.toStdString()) << "the devices disagree";
    EXPECT_EQ(api().file(relayFile).value_or(QByteArray()).toStdString(), onA.toStdString()) << "the relay holds another";
}
