// What the device that recorded a meeting still owes, the other device
// tells: two devices, each a real `ovik` with a home of its own, share one
// fake of the repository contents API and one fake OpenAI whose answers the
// test chooses as it goes.
#include "Harness.h"
#include "TwoHomes.h"
#include "Wait.h"
#include "XDisplay.h"

#include "ScreenLayout.h"
#include "Speech.h"

#include "FakeContentsApi.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;
using namespace ovik::e2e::fakes;

namespace {

const QString kOpenAIKey = QStringLiteral("sk-e2e-waits-8d41f07b");
const QSize kScreen(1366, 768);
const QSize kMinimumWindow(1142, 640);

const QByteArray kTranscript = R"({"language":"en","segments":[
    {"text":"Let us ship the release on Friday.","start":0,"end":2,"speaker":"A"}]})";
const QByteArray kNothingHeard = R"({"language":"en","segments":[]})";
const QByteArray kNotes =
    R"({"output_text":"{\"title\":\"Release plan\",\"tldr\":\"Ship the release on Friday.\",\"sections\":[],\"decisions\":[\"Ship on Friday\"],\"actionItems\":[],\"openQuestions\":[],\"enhancedNotesMarkdown\":null}"})";
const QByteArray kServerError = R"({"error":{"message":"The server had an error","type":"server_error"}})";

// Two devices on one relay and one fake OpenAI. A records; what OpenAI
// answers it is set before each of A's launches.
class RelayWaits : public TwoHomesTest {
protected:
    enum class OpenAI { fails, transcribesWithoutNotes, hearsNothing, answers };

    void SetUp() override
    {
        TwoHomesTest::SetUp();
        m_openAI = &fakeService("openAIHost");
        m_openAI->setFallback([this](const test::HttpRequest& request) {
            const bool transcription = isTranscription(request);
            switch (m_mode) {
            case OpenAI::fails: return test::HttpReply::json(kServerError, 500);
            case OpenAI::transcribesWithoutNotes:
                return transcription ? test::HttpReply::json(kTranscript) : test::HttpReply::json(kServerError, 500);
            case OpenAI::hearsNothing:
                return transcription ? test::HttpReply::json(kNothingHeard) : test::HttpReply::json(kNotes);
            case OpenAI::answers: return test::HttpReply::json(transcription ? kTranscript : kNotes);
            }
            return test::HttpReply::json("{}", 404);
        });
    }

    int transcriptions() const { return fakes::transcriptions(*m_openAI); }
    int notesAsked() const { return fakes::notesAsked(*m_openAI); }
    int openAIRequests() const { return int(m_openAI->requests().size()); }

    void arrange(OvikLanguageChoice language)
    {
        setLanguage(language);
        settings().setString("githubHost", m_github->baseUrl());
        settings().setString("openAIHost", m_openAI->baseUrl());
        settings().setString("relayRepo", m_api->repo());
        settings().setString("transcriptionEngine", "cloudDiarized");
        // The live transcript on this computer, in English.
        settings().setString("transcribeLocale", "en-US");
        settings().setString("passRetryDelays", "900,900,900");
        settings().setBool("autoEmailSummary", false);
        settings().setBool("autoObsidianExport", false);
    }
    bool row(const QString& where)
    {
        StoreFile store(storePath());
        return store.isOpen()
               && store.value("SELECT COUNT(*) FROM RecordingSession WHERE directoryName = '" + m_folder + "' AND "
                              + where)
                          .toInt()
                      == 1;
    }
    int storeCount(const QString& sql)
    {
        StoreFile store(storePath());
        return store.isOpen() ? store.value(sql).toInt() : -1;
    }
    QJsonObject wire()
    {
        return QJsonDocument::fromJson(api().file(QStringLiteral("sessions/") + m_folder + QStringLiteral(".json"))
                                           .value_or(QByteArray()))
            .object();
    }

    // Device A records a short meeting and stops; its pass then ends as
    // `landed` says (a row condition).
    void recordOnA(const QString& landed)
    {
        arrange(OvikLanguageChoice::english);
        ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api().token()));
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
        ASSERT_TRUE(waitFor(
            [&] {
                StoreFile store(storePath());
                const QList<QVariantList> rows =
                    store.rows("SELECT directoryName FROM RecordingSession WHERE stateRaw = 'ready' AND " + landed);
                m_folder = rows.size() == 1 ? rows[0][0].toString() : QString();
                return !m_folder.isEmpty();
            },
            180000))
            << "the pass did not end as expected: " << landed.toStdString();
    }

    // The recording's page on the device running now, its transcript on
    // screen unless `transcriptShown` is false (below the fold).
    void openThePage(bool transcriptShown = true)
    {
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen(transcriptShown ? QStringList{"sessionDetailView", "transcriptHeading"}
                                                   : QStringList{"sessionDetailView"},
                                   kWaitTimeoutMs, "OVIK"));
    }
    void expectAbsent(std::initializer_list<const char*> names, const char* where)
    {
        const test::ScreenProbe seen = probe();
        for (const char* absent : names)
            EXPECT_FALSE(seen.item(absent)) << absent << " " << where;
    }
    // The page once more, in Korean with the window at its minimum size:
    // `notice` is on it, and nothing is cut or overlaps.
    void lookAtTheMinimumSize(const char* notice, const QString& name)
    {
        settings().setString("mainWindowGeometry",
                             QStringLiteral("40,60,%1,%2").arg(kMinimumWindow.width()).arg(kMinimumWindow.height()));
        ASSERT_TRUE(start());
        ASSERT_FALSE(waitForWindow("^OVIK$").isNull());
        ASSERT_EQ(handOver({}).exitCode, 0);
        ASSERT_TRUE(openHomeSection(QStringLiteral("library")));
        ASSERT_TRUE(tabIntoTheRecordingsList());
        display().tap(XK_Down);
        ASSERT_TRUE(expectOnScreen({"sessionDetailView"}, kWaitTimeoutMs, "OVIK"));
        EXPECT_TRUE(waitForItem(notice, kWaitTimeoutMs, "OVIK")) << probe().describe().toStdString();
        const test::ScreenProbe seen = probe();
        const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
        ASSERT_TRUE(main);
        EXPECT_EQ(main->geometry.size(), kMinimumWindow);
        EXPECT_EQ(test::layoutFaults(seen), QStringList());
        picture(name);
        ASSERT_TRUE(stop());
        settings().remove("mainWindowGeometry");
    }
    void picture(const QString& name) { keepScreenshot(display().grabScreen(QRect(QPoint(0, 0), kScreen)), name); }
    // The notice's top above the transcript's heading.
    void expectAboveTheTranscript(const char* notice)
    {
        const test::ScreenProbe seen = probe();
        const std::optional<test::ProbeItem> told = seen.item(notice);
        const std::optional<test::ProbeItem> heading = seen.item("transcriptHeading");
        ASSERT_TRUE(told && heading);
        EXPECT_LT(told->screenRect.top(), heading->screenRect.top()) << notice << " below the transcript";
    }

    OpenAI m_mode = OpenAI::fails;
    QString m_folder;

private:
    test::FakeHttpServer* m_openAI = nullptr;
};

} // namespace

// A's pass fails and A keeps the transcript it made while recording. B shows
// that transcript with the word, above it, that the device which recorded it
// still makes the final one, and no error or Retry of its own. When A's next
// pass finds no speech, A's wire changes with it, and B drops the wait and
// tells what A found. B sends nothing to OpenAI.
TEST_F(RelayWaits, ALiveTranscriptWhosePassFailedIsToldAsWaitingOnTheDeviceThatRecordedIt)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    m_mode = OpenAI::fails;
    recordOnA("qualityPassPending = 1 AND processingError IS NOT NULL");
    ASSERT_FALSE(m_folder.isEmpty());
    ASSERT_GT(storeCount("SELECT COUNT(*) FROM StoredSegment WHERE isFinal = 0"), 0) << "no live transcript kept";
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject told = wire();
        return told.value("noTranscriptReason").toString() == "waiting"
               && told.value("waitingFor").toString() == "transcript" && !told.value("segments").toArray().isEmpty();
    })) << "the wire does not say that A waits for its transcript: "
        << QJsonDocument(wire()).toJson().toStdString();
    const QDateTime waitedAt = QDateTime::fromString(wire().value("updatedAt").toString(), Qt::ISODate);
    // A sends the recording's audio to the relay from its page.
    openThePage(false);
    ASSERT_TRUE(clickWhenStill("sendAudioButton"));
    ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio is in the brain — other devices can download it"),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    ASSERT_TRUE(stop());

    // Device B, in English and then in Korean.
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    const int askedBeforeB = openAIRequests();
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        const bool korean = language == OvikLanguageChoice::korean;
        SCOPED_TRACE(korean ? "Korean" : "English");
        arrange(language);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitLong([&] { return row("recordedElsewhere = 1 AND noTranscriptReasonRaw = 'waiting'"); }))
            << "B did not take the recording in as waiting on A";
        openThePage();
        ASSERT_TRUE(expectOnScreen({"elsewhereNotice", "elsewhereNoticeTitle", "elsewhereNoticeText"}, kWaitTimeoutMs,
                                   "OVIK"));
        EXPECT_TRUE(waitForText("elsewhereNoticeTitle",
                                korean ? QString::fromUtf8("녹음한 기기에서 전사를 기다리고 있어요")
                                       : QStringLiteral("Waiting on the device that recorded this"),
                                kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        expectAboveTheTranscript("elsewhereNotice");
        expectAbsent({"elsewhereState", "emptyState", "errorBanner", "errorRetryButton", "retryState", "retryButton",
                      "notesElsewhereNotice", "processingBanner"},
                     "on B beside A's live transcript");
        picture(korean ? "live-transcript-waiting-on-a-seen-on-b-korean" : "live-transcript-waiting-on-a-seen-on-b");
        if (!korean) {
            // After Download the wait is still told, and the transcript can
            // be made here instead.
            EXPECT_FALSE(probe().item("elsewhereTranscribeButton"));
            ASSERT_TRUE(clickWhenStill("downloadAudioButton"));
            ASSERT_TRUE(waitForText("relayStatusText", QString::fromUtf8("Audio downloaded — tap play"), kWaitTimeoutMs,
                                    "OVIK"));
            ASSERT_TRUE(expectOnScreen({"elsewhereNotice", "elsewhereTranscribeButton"}, kWaitTimeoutMs, "OVIK"));
            EXPECT_TRUE(waitForText("elsewhereNoticeText",
                                    QStringLiteral("The transcript below is the one made while recording. The final "
                                                   "one shows up here once that device has made it — or transcribe "
                                                   "the audio here now."),
                                    kWaitTimeoutMs, "OVIK"))
                << probe().describe().toStdString();
            expectAbsent({"errorBanner", "errorRetryButton", "retryButton"}, "on B after Download");
            picture("live-transcript-waiting-on-a-seen-on-b-after-download");
        }
        ASSERT_TRUE(stop());
    }
    lookAtTheMinimumSize("elsewhereNotice", "live-transcript-waiting-on-a-seen-on-b-korean-minimum");
    EXPECT_EQ(openAIRequests(), askedBeforeB) << "B asked OpenAI";
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // A again: its pass runs at launch and finds no speech.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    m_mode = OpenAI::hearsNothing;
    arrange(OvikLanguageChoice::english);
    const int transcriptionsBefore = transcriptions();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return row("qualityPassPending = 0 AND noTranscriptReasonRaw = 'noSpeech'"); }))
        << "A's pass did not find no speech";
    EXPECT_GT(transcriptions(), transcriptionsBefore);
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject told = wire();
        return told.value("noTranscriptReason").toString() == "noSpeech" && !told.contains("waitingFor");
    })) << QJsonDocument(wire()).toJson().toStdString();
    EXPECT_GT(QDateTime::fromString(wire().value("updatedAt").toString(), Qt::ISODate), waitedAt)
        << "the pass that found nothing left the recording's change time as it was";
    ASSERT_TRUE(stop());
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // B takes in what A found: no more waiting.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    const int askedWhileA = openAIRequests();
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return row("noTranscriptReasonRaw = 'noSpeech'"); }))
        << "B still waits on A after A's pass found no speech";
    openThePage(false);
    EXPECT_TRUE(waitForText("errorText",
                            QStringLiteral("The high-quality pass found no speech, so the transcript your device made "
                                           "while recording was kept — it's below. No summary was made."),
                            kWaitTimeoutMs, "OVIK"))
        << probe().describe().toStdString();
    expectAbsent({"elsewhereNotice", "notesElsewhereNotice", "elsewhereState", "retryButton", "errorRetryButton"},
                 "on B after A's pass found no speech");
    picture("no-speech-beside-the-live-transcript-seen-on-b");
    ASSERT_TRUE(stop());
    EXPECT_EQ(openAIRequests(), askedWhileA) << "B asked OpenAI";
}

// A's pass makes the transcript but its notes fail. The wire says A waits
// only for the notes; B shows the transcript and says the notes are still
// being made on the device that recorded it. A's next launch makes the notes
// from its stored transcript (no audio sent again); B then shows them and
// drops the line. B sends nothing to OpenAI.
TEST_F(RelayWaits, NotesStillOwedByTheDeviceThatRecordedAreToldUntilTheyArrive)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    ASSERT_TRUE(withScreen(kScreen));
    ASSERT_TRUE(withFramedWindows());
    m_mode = OpenAI::transcribesWithoutNotes;
    recordOnA("qualityPassPending = 1 AND transcriptSource LIKE 'cloudDiarized:%'");
    ASSERT_FALSE(m_folder.isEmpty());
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject told = wire();
        return told.value("noTranscriptReason").toString() == "waiting" && told.value("waitingFor").toString() == "notes"
               && !told.value("segments").toArray().isEmpty();
    })) << "the wire does not say that A waits for the notes only: " << QJsonDocument(wire()).toJson().toStdString();
    ASSERT_TRUE(stop());
    const int uploadsOfA = transcriptions();
    EXPECT_GT(uploadsOfA, 0);

    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));
    const int askedBeforeB = openAIRequests();
    for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
        const bool korean = language == OvikLanguageChoice::korean;
        SCOPED_TRACE(korean ? "Korean" : "English");
        arrange(language);
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitLong([&] { return row("recordedElsewhere = 1 AND noTranscriptReasonRaw = 'waitingForNotes'"); }))
            << "B did not take in that A waits for the notes";
        openThePage();
        ASSERT_TRUE(expectOnScreen({"notesElsewhereNotice", "notesElsewhereText"}, kWaitTimeoutMs, "OVIK"));
        EXPECT_TRUE(waitForText("notesElsewhereText",
                                korean ? QString::fromUtf8("녹음한 기기에서 아직 노트를 만들고 있어요.")
                                       : QStringLiteral("The notes are still being made on the device that recorded this."),
                                kWaitTimeoutMs, "OVIK"))
            << probe().describe().toStdString();
        expectAboveTheTranscript("notesElsewhereNotice");
        expectAbsent({"elsewhereNotice", "elsewhereState", "errorBanner", "errorRetryButton", "retryButton",
                      "processingBanner"},
                     "on B beside A's transcript without notes");
        picture(korean ? "notes-owed-by-a-seen-on-b-korean" : "notes-owed-by-a-seen-on-b");
        ASSERT_TRUE(stop());
    }
    lookAtTheMinimumSize("notesElsewhereNotice", "notes-owed-by-a-seen-on-b-korean-minimum");
    EXPECT_EQ(openAIRequests(), askedBeforeB) << "B asked OpenAI";
    ASSERT_TRUE(putAside(QStringLiteral("-device-b")));

    // A's next launch makes the notes.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-a")));
    m_mode = OpenAI::answers;
    const int notesBefore = notesAsked();
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] { return row("qualityPassPending = 0 AND processingError IS NULL"); }))
        << "A did not make its notes";
    ASSERT_TRUE(waitLong([&] {
        const QJsonObject told = wire();
        return !told.contains("noTranscriptReason") && !told.contains("waitingFor")
               && told.value("summaryMarkdown").toString().contains("Ship the release on Friday.");
    })) << QJsonDocument(wire()).toJson().toStdString();
    ASSERT_TRUE(stop());
    EXPECT_EQ(transcriptions(), uploadsOfA) << "A sent its audio again for the notes";
    EXPECT_EQ(notesAsked(), notesBefore + 1);
    ASSERT_TRUE(putAside(QStringLiteral("-device-a")));

    // B shows A's notes and no longer says they are being made.
    ASSERT_TRUE(bringBack(QStringLiteral("-device-b")));
    const int askedAfterA = openAIRequests();
    arrange(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitLong([&] {
        return row("noTranscriptReasonRaw IS NULL")
               && storeCount("SELECT COUNT(*) FROM SessionNote WHERE summaryMarkdown LIKE '%Ship the release on Friday.%'")
                      == 1;
    })) << "B did not take A's notes in";
    openThePage();
    ASSERT_TRUE(expectOnScreen({"noteCards"}, kWaitTimeoutMs, "OVIK"));
    expectAbsent({"notesElsewhereNotice", "elsewhereNotice", "errorBanner"}, "on B once A's notes came");
    picture("notes-from-a-seen-on-b");
    ASSERT_TRUE(stop());
    EXPECT_EQ(openAIRequests(), askedAfterA) << "B asked OpenAI";
}

// The relay cannot be reached at launch: its failed pull does not run the
// launch's sweep of the waiting passes, which holds for the longest hold;
// the trace says that no pull came in and how many failed, and nowhere that
// one came in.
TEST_F(RelayWaits, ARelayDownAtLaunchHoldsTheLaunchSweepForTheLongestHold)
{
    test::FakeHttpServer& down = fakeService("githubHost");
    down.setFallback([](const test::HttpRequest&) {
        return test::HttpReply::json(R"({"message":"Server Error"})", 503);
    });
    setLanguage(OvikLanguageChoice::english);
    settings().setString("githubHost", down.baseUrl());
    settings().setString("relayRepo", "owner/relay");
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), QStringLiteral("ghp_e2eDownRelay0000000000000000000000")));
    const qint64 launched = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForTrace("^final pass: the launch sweep waits for the relay's first pull of the recordings$"));
    ASSERT_TRUE(waitForTrace("^final pass: the relay's pull failed, the launch sweep waits for one that comes in$",
                             kStartTimeoutMs));
    const auto listings = [&] {
        int count = 0;
        for (const test::HttpRequest& request : down.requests())
            count += request.method == "GET" && request.path.endsWith("/contents/sessions") ? 1 : 0;
        return count;
    };
    EXPECT_GE(listings(), 1) << "the failed pull did not ask the relay";
    ASSERT_TRUE(waitForTrace(
        "^final pass: no pull of the relay came in within 60 s \\(\\d+ failed\\), the launch sweep runs$", 150000));
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - launched, 60000);
    const QStringList lines = traceLines();
    EXPECT_TRUE(lines.filter(QRegularExpression("pull is in")).isEmpty()) << "told as a pull that came in";
    EXPECT_TRUE(lines.filter(QRegularExpression("took too long")).isEmpty());
    ASSERT_TRUE(stop());
}
