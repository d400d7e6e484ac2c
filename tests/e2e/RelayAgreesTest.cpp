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
const QByteArray kMicrophoneThere = R"({"language":"en","segments":[
    {"text":"Ship it on Friday, from the microphone alone.","start":0,"end":2,"speaker":"A"}]})";
const QByteArray kNotesThere =
    R"({"output_text":"{\"title\":\"Release sync\",\"tldr\":\"Made from the microphone on device B.\",\"sections\":[],\"decisions\":[],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";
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

} // namespace

// A's upload of a meeting's audio stops after microphone.m4a (the relay
// refuses systemAudio.m4a). B downloads what the relay has and transcribes
// it: its wire says its pass heard the microphone alone. A takes B's notes
// in but not that transcript, keeps waiting and still offers its own pass;
// it asks for no notes over the partial transcript. A's pass then hears
// both files, and its transcript replaces B's partial one on B. Each
// service is asked once for what it did: B one upload and one set of notes,
// A two uploads (one per file) and one set of notes.
TEST_F(RelayAgrees, APassOverTheMicrophoneAloneLeavesTheOtherDeviceWaitingForItsOwn)
{
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    bool aAnswers = false;
    test::FakeHttpServer& openAIOfA = fakeService("openAIHost");
    openAIOfA.setFallback([&aAnswers](const test::HttpRequest& request) {
        if (!aAnswers)
            return test::HttpReply::json(R"({"error":{"message":"The server had an error","type":"server_error"}})",
                                         500);
        return test::HttpReply::json(isTranscription(request) ? transcriptOf(request) : kNotesHere);
    });
    test::FakeHttpServer& openAIOfB = fakeService("openAIHost");
    openAIOfB.setFallback([](const test::HttpRequest& request) {
        return test::HttpReply::json(isTranscription(request) ? kMicrophoneThere : kNotesThere);
    });
    const QString relayFile = QStringLiteral("sessions/") + kMeeting + QStringLiteral(".json");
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

    // Device A: the meeting waits; A sends its audio, and the upload stops
    // after the microphone's file.
    arrange(OvikLanguageChoice::english, &openAIOfA);
    seedWaitingMeeting(storePath());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("openAI"), kOpenAIKey));
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        const std::optional<QByteArray> file = api().file(relayFile);
        return file && QJsonDocument::fromJson(*file).object().value("noTranscriptReason").toString() == "waiting";
    })) << "the meeting did not travel as waiting";
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "sendAudioButton"}));
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitFor([&] { return refused; }, kWaitTimeoutMs)) << "the second file was not sent";
    ASSERT_TRUE(waitForItem("relayStatusText", kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(stop());
    ASSERT_EQ(api().paths(QStringLiteral("audio/") + kMeeting),
              QStringList{QStringLiteral("audio/") + kMeeting + QStringLiteral("/microphone.m4a")});
    EXPECT_EQ(notesAsked(openAIOfA), 0);
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // Device B takes the meeting in, downloads the one file there and
    // transcribes it.
    arrange(OvikLanguageChoice::english, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(row(kMeeting, "recordedElsewhere = 1 AND noTranscriptReasonRaw = 'waiting'"));
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "downloadAudioButton"}));
    ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs, "OVIK"));
    ASSERT_TRUE(clickWhenStill("retryButton")) << probe().describe().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            return row(kMeeting, "qualityPassPending = 0 AND transcriptSource LIKE 'cloudDiarized:%' AND "
                                 "transcriptChannelsRaw = 'microphone'");
        },
        180000))
        << "B's pass did not keep the microphone's transcript";
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile).value_or(QByteArray())).object();
        return wire.value("transcriptSource").toString().startsWith("cloudDiarized:")
               && wire.value("transcriptChannels").toArray() == QJsonArray{"microphone"}
               && wire.contains("summaryMarkdown");
    })) << "B's wire does not say what its pass heard: " << api().file(relayFile).value_or("").toStdString();
    ASSERT_TRUE(expectOnScreen({"transcriptHeading", "noteCards"}, kWaitTimeoutMs, "OVIK"));
    screenshot("partial-pass-on-b");
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAIOfB), 1) << "B sent more than the microphone's file";
    EXPECT_EQ(notesAsked(openAIOfB), 1);
    // B's page in Korean.
    arrange(OvikLanguageChoice::korean, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading"}));
    screenshot("partial-pass-on-b-korean");
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // Device A again: it takes B's notes in, not B's transcript, and still
    // waits for its own pass.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    arrange(OvikLanguageChoice::english, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] {
        StoreFile store(storePath());
        return store.value("SELECT COUNT(*) FROM SessionNote WHERE summaryMarkdown LIKE '%Made from the microphone%'")
                   .toInt()
               == 1;
    })) << "A did not take B's wire in";
    EXPECT_TRUE(waitForTrace("^final pass: the relay's first pull is in, the launch sweep runs$"));
    EXPECT_EQ(segments(), std::string()) << "A took the microphone's transcript for the meeting's";
    EXPECT_TRUE(row(kMeeting, "qualityPassPending = 1 AND transcriptSource IS NULL")) << "A stopped waiting";
    EXPECT_EQ(traceLines().filter(QRegularExpression("relay: " + kMeeting + " was transcribed on another device")).size(),
              0);
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorRetryButton"}));
    screenshot("partial-pass-seen-on-a");
    ASSERT_TRUE(stop());
    EXPECT_EQ(notesAsked(openAIOfA), 0) << "A asked for notes over B's partial transcript";
    // The same in Korean, at A's next launch.
    arrange(OvikLanguageChoice::korean, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "errorRetryButton"}));
    screenshot("partial-pass-seen-on-a-korean");
    EXPECT_TRUE(row(kMeeting, "qualityPassPending = 1 AND transcriptSource IS NULL"));
    EXPECT_EQ(segments(), std::string());
    EXPECT_EQ(notesAsked(openAIOfA), 0);

    // A's service answers now, and Retry now hears both files.
    aAnswers = true;
    const int uploadsOfA = transcriptions(openAIOfA);
    ASSERT_TRUE(clickWhenStill("errorRetryButton"));
    ASSERT_TRUE(waitFor(
        [&] {
            return row(kMeeting, "qualityPassPending = 0 AND transcriptChannelsRaw = 'microphone,systemAudio' AND "
                                 "transcriptSource LIKE 'cloudDiarized:%'");
        },
        180000))
        << "A's own pass did not run over both files";
    EXPECT_EQ(segments(), bothSides);
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject wire = QJsonDocument::fromJson(api().file(relayFile).value_or(QByteArray())).object();
        return wire.value("transcriptChannels").toArray() == QJsonArray{"microphone", "systemAudio"};
    })) << "A's transcript did not go up: " << api().file(relayFile).value_or("").toStdString();
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAIOfA) - uploadsOfA, 2);
    EXPECT_EQ(notesAsked(openAIOfA), 1);

    // The next launch of A, in Korean.
    arrange(OvikLanguageChoice::korean, &openAIOfA);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading"}));
    screenshot("full-pass-on-a-korean");
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // B takes A's transcript in place of its partial one, and is asked for
    // nothing more (in Korean).
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    arrange(OvikLanguageChoice::korean, &openAIOfB);
    ASSERT_TRUE(startAndPass());
    ASSERT_TRUE(waitLong([&] { return row(kMeeting, "transcriptChannelsRaw = 'microphone,systemAudio'"); }))
        << "B kept its partial transcript";
    EXPECT_EQ(segments(), bothSides);
    ASSERT_TRUE(openFirstRecording({"sessionDetailView", "transcriptHeading"}));
    screenshot("full-pass-seen-on-b-korean");
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(openAIOfB), 1);
    EXPECT_EQ(notesAsked(openAIOfB), 1);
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
