// Meetings recorded in the running program from ovik: links: espeak-ng speech
// played into the test server's microphone and system audio, the recording
// started and stopped by second processes, and what follows seen from
// outside: the store file, the channel files, the summarizer, the Composio
// mail service, the vault note, the desktop notification, the trace log.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/OvikCloud.h"
#include "Transcribe/AudioFiles.h"

#include "FakeNotificationServer.h"
#include "Speech.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

#include <sys/resource.h>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

const QString kComposioSendPath = QStringLiteral("/api/v3/tools/execute/GMAIL_SEND_EMAIL");
const QString kRecipient = QStringLiteral("lee@example.com");

// A pass over a recording of this length (and the on-device recognizer's
// model loading) takes a while on two busy cores.
constexpr int kPassTimeoutMs = 240000;

QByteArray notesReply()
{
    const QJsonObject input{
        {"title", "Budget review"},
        {"tldr", "The launch is next month."},
        {"decisions", QJsonArray{"Launch next month"}},
        {"actionItems", QJsonArray{QJsonObject{{"text", "Send the marketing plan"}, {"assigneeName", "Ana"}}}},
    };
    const QJsonObject reply{
        {"id", "msg_e2e"},
        {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"}, {"name", "record_meeting_notes"},
                                           {"input", input}}}},
        {"usage", QJsonObject{{"input_tokens", 100}, {"output_tokens", 50}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

class Recording : public OvikE2eTest {
protected:
    void SetUp() override
    {
        OvikE2eTest::SetUp();
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
            GTEST_SKIP() << "PulseAudio test service not running";
    }

    // The account as a user sets it up for meetings: English, an Anthropic
    // key, the summary e-mail through a Gmail connection, a vault.
    void arrange()
    {
        setLanguage(OvikLanguageChoice::english);
        settings().setString("transcribeLocale", "en-US");
        settings().setString("ownerName", "Jiwoo");
        writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-rec"})");

        anthropic = &fakeService(OvikCloud::anthropicHostKey);
        anthropic->on("POST", "/v1/messages", test::HttpReply::json(notesReply()));

        composio = &fakeService(OvikCloud::composioHostKey);
        composio->on("POST", kComposioSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})"));
        writeHomeFile(".ovik/connections.json",
                      R"({"userId":"e2e-user","composioApiKey":"ck_e2e","connectedAccounts":{"GMAIL":"ca_e2e"}})");
        settings().setString("summaryEmailRecipient", kRecipient);

        vault = home().home() + "/Vault";
        QDir().mkpath(vault);
        settings().setString("obsidianVaultPath", vault);
    }

    // Plays one sentence into each channel, one after the other, with the
    // event loop (and so the fake services) running.
    bool speak(const QString& owner, const QString& other)
    {
        const QString folder = home().tempDir();
        const QString pause = folder + "/pause.wav";
        const QString ownerParts = folder + "/owner-part.wav";
        const QString otherParts = folder + "/other-part.wav";
        const QString ownerFile = folder + "/owner.wav";
        const QString otherFile = folder + "/other.wav";
        if (!test::makeSilenceWav(pause, 0.8) || !test::makeSpeechWav(owner, ownerParts)
            || !test::makeSpeechWav(other, otherParts))
            return false;
        for (const auto& [part, file] : {std::pair{ownerParts, ownerFile}, std::pair{otherParts, otherFile}}) {
            QProcess sox;
            sox.start("sox", {pause, part, pause, file});
            if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
                return false;
        }
        for (const auto& [file, sink] : {std::pair{ownerFile, qEnvironmentVariable("OVIK_TEST_MIC_SINK")},
                                         std::pair{otherFile, qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK")}}) {
            const qint64 player = test::startPlayingIntoSink(file, sink);
            if (player == 0 || !waitFor([player] { return ::kill(pid_t(player), 0) != 0; }, 60000))
                return false;
        }
        return true;
    }

    // Starts playing `seconds` of a 440 Hz tone into both channels at once;
    // the players' process ids, none when the tone could not be made.
    QList<qint64> playToneIntoBothChannels(int seconds)
    {
        const QString tone = home().tempDir() + "/tone.wav";
        QProcess sox;
        sox.start("sox", {"-n", "-r", "16000", "-c", "1", tone, "synth", QString::number(seconds), "sine", "440",
                          "vol", "0.3"});
        if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
            return {};
        QList<qint64> players;
        for (const char* sink : {"OVIK_TEST_MIC_SINK", "OVIK_TEST_SYSTEM_SINK"})
            players << test::startPlayingIntoSink(tone, qEnvironmentVariable(sink));
        return players;
    }

    // The recordings in the store file: title, state, pass pending, error,
    // folder name.
    QList<QVariantList> recordings()
    {
        StoreFile store(storePath());
        if (!store.isOpen())
            return {};
        return store.rows("SELECT title, stateRaw, qualityPassPending, processingError, directoryName "
                          "FROM RecordingSession");
    }

    // Waits until the store holds one recording whose pass is over.
    bool waitForPassToEnd()
    {
        return waitFor(
            [this] {
                const QList<QVariantList> rows = recordings();
                return rows.size() == 1 && rows[0][2].toInt() == 0;
            },
            kPassTimeoutMs);
    }

    QStringList vaultNotes() const
    {
        QStringList notes;
        QDirIterator it(vault + "/OVIK", {"*.md"}, QDir::Files);
        while (it.hasNext())
            notes << it.next();
        return notes;
    }

    test::FakeHttpServer* anthropic = nullptr;
    test::FakeHttpServer* composio = nullptr;
    QString vault;
};

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A meeting started and stopped by links from other processes is saved with
// its channel files, transcribed again after the stop, summarized, e-mailed,
// written into the vault and announced; a second "record" while recording
// changes nothing.
TEST_F(Recording, AMeetingRecordedFromLinksGetsItsNotesOut)
{
    arrange();
    ASSERT_TRUE(start());
    test::FakeNotificationServer* notifications = notificationServer();
    ASSERT_TRUE(notifications);

    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^url: record$"));

    ASSERT_TRUE(speak("thank you for coming to the meeting today", "i think we should hire two more people"));
    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^url: stop$"));
    EXPECT_EQ(traceLines().filter(QRegularExpression("^url: record$")).size(), 2);
    EXPECT_EQ(traceLines().filter(QRegularExpression("^record started")).size(), 1)
        << "a record link while recording started another recording";

    ASSERT_TRUE(waitForPassToEnd()) << "recordings: " << recordings().size();
    const QList<QVariantList> rows = recordings();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "Budget review");
    EXPECT_EQ(rows[0][1].toString(), "ready");
    EXPECT_TRUE(rows[0][3].isNull()) << rows[0][3].toString().toStdString();
    const QString folder = rows[0][4].toString();

    // Both channel files are on disk, with more than a header in them.
    const QString sessions = QFileInfo(storePath()).absolutePath() + "/sessions/" + folder;
    EXPECT_GT(QFileInfo(sessions + "/microphone.m4a").size(), 4096);
    EXPECT_GT(QFileInfo(sessions + "/systemAudio.m4a").size(), 4096);
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.value("SELECT count(*) FROM AudioAsset").toInt(), 2);
        EXPECT_GT(store.value("SELECT count(*) FROM StoredSegment").toInt(), 0);
        EXPECT_EQ(store.value("SELECT count(*) FROM StoredSegment WHERE isFinal = 0").toInt(), 0);
    }

    // The summarizer was asked once with the transcript of the pass.
    ASSERT_EQ(anthropic->requestCount(), 1);
    EXPECT_EQ(anthropic->lastRequest().header("x-api-key"), "sk-ant-e2e-rec");

    // The summary went out through the Gmail connection to the recipient.
    ASSERT_TRUE(waitFor([this] { return composio->requestCount() > 0; }, kWaitTimeoutMs));
    const test::HttpRequest mail = composio->lastRequest();
    EXPECT_EQ(mail.header("x-api-key"), "ck_e2e");
    const QJsonObject body = QJsonDocument::fromJson(mail.body).object();
    EXPECT_EQ(body.value("connected_account_id").toString(), "ca_e2e") << mail.body.toStdString();
    EXPECT_TRUE(mail.body.contains(kRecipient.toUtf8())) << mail.body.toStdString();
    EXPECT_TRUE(mail.body.contains("Budget review")) << mail.body.toStdString();

    // The vault holds the meeting note.
    ASSERT_TRUE(waitFor([this] { return !vaultNotes().isEmpty(); }, kWaitTimeoutMs));
    EXPECT_TRUE(fileText(vaultNotes().first()).contains("The launch is next month."));

    // The desktop was told.
    ASSERT_TRUE(notifications->waitForNotifications(1, kWaitTimeoutMs));
    const test::FakeNotificationServer::Notification shown = notifications->received().last();
    EXPECT_EQ(shown.summary, "✅ Notes ready");
    EXPECT_EQ(shown.body, "Budget review — summary + 1 action");
    EXPECT_EQ(shown.hints.value("sessionUID").toString(), folder);

    EXPECT_TRUE(stop());
}

// The default transcription language (Korean) in the English interface, on
// a computer whose on-device engine knows English only: the recording runs
// on both channels without an alert, the record screen's line says in
// English why there is no live transcript and what would give one, and the
// saved recording's page opens with its audio waiting for the same reason.
TEST_F(Recording, TheDefaultLanguageRecordsWithoutALiveTranscriptAndSaysWhy)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace(R"(^record started, channels: \["microphone", "systemAudio"\]$)", 60000));
    EXPECT_TRUE(waitForTrace(
        "^record: no live transcription for ko-KR on this computer: "
        + QRegularExpression::escape("Live transcription of Korean isn't available on this computer — the recording "
                                     "goes on. For a transcript, choose English as the transcription language in "
                                     "Settings › My Info, or add an OpenAI key and use the cloud engine.")
        + "$"));
    EXPECT_TRUE(openHomeSection(QStringLiteral("library")));
    const QImage screen = waitForWindow("^OVIK$");
    if (!screen.isNull())
        keepScreenshot(screen, "record-screen-without-live-transcript");

    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^library: page ", 90000)) << "the saved recording's page did not open";
    ASSERT_TRUE(waitFor([this] { return recordings().size() == 1 && recordings()[0][1].toString() == "ready"; },
                        kWaitTimeoutMs));
    const QList<QVariantList> rows = recordings();
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toString(),
              "Korean can't be transcribed on this computer, so there's no transcript. The audio is kept — choose "
              "English as the transcription language in Settings › My Info, or add an OpenAI key and choose the "
              "cloud engine, and it's transcribed right away.");
    EXPECT_TRUE(traceLines().filter(QRegularExpression("^library: page " + rows[0][4].toString() + "$")).size() == 1);
    EXPECT_TRUE(traceLines().filter(QRegularExpression("^record: error shown: ")).isEmpty())
        << traceLines().join('\n').toStdString();
    const QImage page = waitForWindow("^OVIK$");
    if (!page.isNull())
        keepScreenshot(page, "page-waiting-for-its-transcript");
    EXPECT_TRUE(stop());
}

// A pass whose summarizer fails is kept waiting with its error shown and the
// failure announced; the next launch retries it and the notes go out.
TEST_F(Recording, AFailedPassIsRetriedAtTheNextLaunch)
{
    arrange();
    anthropic->on("POST", "/v1/messages", test::HttpReply::json(R"({"error":{"message":"overloaded"}})", 529));
    ASSERT_TRUE(start());
    test::FakeNotificationServer* notifications = notificationServer();
    ASSERT_TRUE(notifications);

    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(speak("good morning everyone thank you for joining", "we will ship the new product next week"));
    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);

    ASSERT_TRUE(waitFor([this] { return anthropic->requestCount() > 0; }, kPassTimeoutMs));
    ASSERT_TRUE(waitFor(
        [this] {
            const QList<QVariantList> rows = recordings();
            return rows.size() == 1 && !rows[0][3].isNull();
        },
        kWaitTimeoutMs));
    QList<QVariantList> rows = recordings();
    EXPECT_EQ(rows[0][1].toString(), "ready");
    EXPECT_EQ(rows[0][2].toInt(), 1) << "the failed pass no longer waits for a retry";
    ASSERT_TRUE(notifications->waitForNotifications(1, kWaitTimeoutMs));
    EXPECT_EQ(notifications->received().last().summary, "⚠️ Recording saved, processing failed");
    EXPECT_EQ(composio->requestCount(), 0);
    ASSERT_TRUE(stop());
    const int failedTries = anthropic->requestCount();

    // The service is back; the launch sweep runs the pass again.
    anthropic->on("POST", "/v1/messages", test::HttpReply::json(notesReply()));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForPassToEnd());
    rows = recordings();
    EXPECT_EQ(rows[0][0].toString(), "Budget review");
    EXPECT_TRUE(rows[0][3].isNull()) << rows[0][3].toString().toStdString();
    EXPECT_GT(anthropic->requestCount(), failedTries);
    EXPECT_TRUE(waitFor([this] { return composio->requestCount() == 1; }, kWaitTimeoutMs));
    EXPECT_TRUE(stop());
}

// A quit while the summary mail is being sent: the reward and the mark of the
// mailed minutes are kept already. Relaunched with the recording's notes owed
// again (its pass runs again at launch), the minutes are not mailed a second
// time: one mail at the fake Composio over the quit and the relaunch.
TEST_F(Recording, AQuitWhileTheSummaryIsMailedKeepsTheRewardAndMailsItOnce)
{
    arrange();
    test::HttpReply held = test::HttpReply::json(R"({"successful":true,"data":{"id":"m1"}})");
    held.held = true;
    composio->on("POST", kComposioSendPath, held);
    const auto mails = [this] {
        int count = 0;
        for (const test::HttpRequest& request : composio->requests())
            count += request.method == "POST" && request.path == kComposioSendPath ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ASSERT_TRUE(speak("thank you for coming to the meeting today", "i think we should hire two more people"));
    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return mails() == 1; }, kPassTimeoutMs)) << "the summary was not mailed";
    const QList<QVariantList> rows = recordings();
    ASSERT_EQ(rows.size(), 1);
    const QString folder = rows[0][4].toString();
    // The mail is under way, its answer held back: the program quits.
    ASSERT_TRUE(stop());
    EXPECT_EQ(traceLines().filter(QRegularExpression("^companion: awarded meetingSummarized for account default$")).size(),
              1)
        << "the reward was not written before the quit";
    const QStringList marked = settings().object("summaryEmailedSessionUIDs").value_or(QVariant()).toStringList();
    EXPECT_TRUE(marked.contains(folder)) << "the mailed mark was lost: " << marked.join(", ").toStdString();

    // The notes are owed again (as after a rebuild): the launch's pass makes
    // them, and mails nothing.
    ASSERT_TRUE(execute(storePath(), "UPDATE RecordingSession SET qualityPassPending = 1"));
    composio->on("POST", kComposioSendPath, test::HttpReply::json(R"({"successful":true,"data":{"id":"m2"}})"));
    const int summariesBefore = anthropic->requestCount();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitForPassToEnd());
    ASSERT_TRUE(waitFor([&] { return anthropic->requestCount() > summariesBefore; }, kWaitTimeoutMs));
    EXPECT_TRUE(waitForTrace("^recording: the minutes of " + QRegularExpression::escape(folder)
                             + " were mailed before, not again$"));
    EXPECT_TRUE(stop());
    EXPECT_EQ(mails(), 1) << "the minutes were mailed again";
}

// OVIK_RECOVER reports what it found and ends.
TEST_F(Recording, RecoverSwitchReportsAnEmptyLibrary)
{
    setLanguage(OvikLanguageChoice::english);
    setEnvironment("OVIK_RECOVER", "free");
    ASSERT_TRUE(start());
    EXPECT_TRUE(waitForTrace("^recover: engine=\\S+ sessions=0 audio=0min$"));
    EXPECT_TRUE(waitForTrace("^recover: started 0$"));
    EXPECT_TRUE(waitForTrace("^recover: ALL DONE$"));
    EXPECT_TRUE(stop());
}

namespace {

// The length of the audio a file decodes to, in seconds; negative when none
// can be read.
double decodedSeconds(const QString& path)
{
    try {
        AudioFileReader reader(path);
        if (reader.sampleRate() <= 0 || reader.channelCount() <= 0)
            return -1;
        qint64 frames = 0;
        while (!reader.atEnd()) {
            const std::vector<float> samples = reader.read(65536);
            if (samples.empty())
                break;
            frames += qint64(samples.size()) / reader.channelCount();
        }
        return double(frames) / reader.sampleRate();
    } catch (...) {
        return -1;
    }
}

// The time stamp (Unix seconds) of the first trace line that matches.
std::optional<double> traceStamp(const QString& traceFile, const QRegularExpression& pattern)
{
    QFile file(traceFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && pattern.match(QString::fromUtf8(line.mid(space + 1))).hasMatch())
            return line.left(space).toDouble();
    }
    return std::nullopt;
}

} // namespace

// SIGTERM (a logout, a service manager's stop, Ctrl+C) ten seconds into a
// recording: the program saves the recording as the stop button does before
// it exits, both channel files holding the whole span up to the signal; the
// next launch runs its pass.
TEST_F(Recording, SigtermWhileRecordingSavesTheRecordingFirst)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));

    // Ten seconds of sound into both channels, played to its end.
    const QList<qint64> players = playToneIntoBothChannels(10);
    ASSERT_EQ(players.size(), 2);
    for (qint64 player : players) {
        ASSERT_NE(player, 0);
        ASSERT_TRUE(waitFor([player] { return ::kill(pid_t(player), 0) != 0; }, 60000));
    }

    const QString traceFile = home().dataHome() + "/OvikVoice/trace.log";
    const std::optional<double> startedAt = traceStamp(traceFile, QRegularExpression("^record started, channels: "));
    ASSERT_TRUE(startedAt);
    const double signalledAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    ASSERT_TRUE(stop());  // SIGTERM, exit code 0
    const double span = signalledAt - *startedAt;
    ASSERT_GE(span, 10.0);

    EXPECT_TRUE(traceLines().contains("quit: finishing the recording first"));
    EXPECT_TRUE(traceLines().contains("quit: finished the recording"));
    const QList<QVariantList> rows = recordings();
    ASSERT_EQ(rows.size(), 1) << "no recording was saved at the quit";
    EXPECT_EQ(rows[0][2].toInt(), 1) << "the saved recording does not wait for its pass";
    const QString folder = rows[0][4].toString();
    {
        StoreFile store(storePath());
        EXPECT_EQ(store.value("SELECT count(*) FROM AudioAsset").toInt(), 2);
        EXPECT_NEAR(store.value("SELECT duration FROM RecordingSession").toDouble(), span, 0.5);
    }
    const QString sessions = QFileInfo(storePath()).absolutePath() + "/sessions/" + folder;
    for (const char* name : {"microphone.m4a", "systemAudio.m4a"}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(decodedSeconds(sessions + "/" + name), span, 0.5);
    }

    // The next launch takes the waiting recording up like any interrupted one
    // and makes its transcript on the device, at a low priority that a busy
    // machine serves last.
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor(
        [this] {
            const QList<QVariantList> now = recordings();
            return now.size() == 1 && now[0][1].toString() != "processing";
        },
        180000));
    EXPECT_EQ(recordings().size(), 1);
    EXPECT_TRUE(stop());
}

// A kill in the first moments of a recording leaves channel files with no
// audio in them: the next launch removes them with a trace line (or, when
// the first audio had already reached the disk, adopts the recording).
TEST_F(Recording, ChannelFilesOfAKilledRecordingAreNeverLeftBehind)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    ASSERT_TRUE(start());
    EXPECT_EQ(handOver({"ovik://record"}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
    ::kill(pid_t(pid()), SIGKILL);
    ASSERT_TRUE(waitFor([this] { return !isRunning(); }, kWaitTimeoutMs));

    const QString root = QFileInfo(storePath()).absolutePath() + "/sessions";
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QString folder = folders.first();

    ASSERT_TRUE(start());
    const QString removed = "^recording: removed the (channel files of " + folder + ", they hold no audio|empty folder "
                            + folder + ")$";
    const QString adopted = "^recording: adopted unsaved folder " + folder + "$";
    ASSERT_TRUE(waitForTrace(removed + "|" + adopted));
    if (traceLines().filter(QRegularExpression(removed)).isEmpty()) {
        EXPECT_EQ(recordings().size(), 1);
    } else {
        EXPECT_FALSE(QDir(root + "/" + folder).exists());
        EXPECT_TRUE(recordings().isEmpty());
    }
    EXPECT_TRUE(stop());
}

// The disk fills up in the middle of a recording (a file-size limit on the
// running program is how a full disk looks to its writers): the notch and the
// record screen say so in the user's language, and once there is room again
// the stop saves the recording with everything that reached the disk.
TEST_F(Recording, AFullDiskMidRecordingIsToldAndWhatWasWrittenIsSaved)
{
    withNotch();
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    ASSERT_TRUE(start());
    // A new recording from the main window, so that its record screen shows.
    ASSERT_FALSE(waitForWindow("^OVIK$").isNull()) << "no main window";
    ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
    display().chord({XK_Control_L}, XK_n);
    ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));

    const QList<qint64> players = playToneIntoBothChannels(40);
    ASSERT_EQ(players.size(), 2);

    // Room for a few more seconds of each channel and of the trace log: a
    // file that grows past the limit fails its write as on a full disk.
    const QString sessionsRoot = QFileInfo(storePath()).absolutePath() + "/sessions";
    auto channelBytes = [&] {
        qint64 largest = 0;
        for (QDirIterator it(sessionsRoot, {"*.m4a"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            largest = std::max(largest, QFileInfo(it.next()).size());
        return largest;
    };
    ASSERT_TRUE(waitFor([&] { return channelBytes() > 0; }, 60000)) << "no audio reached the channel files";
    const qint64 traceBytes = QFileInfo(home().dataHome() + "/OvikVoice/trace.log").size();
    const rlim_t room = rlim_t(std::max(channelBytes(), traceBytes) + 128 * 1024);
    rlimit full{room, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid_t(pid()), RLIMIT_FSIZE, &full, nullptr), 0);

    ASSERT_TRUE(waitForTrace("^record: writing the (microphone|systemAudio) file failed, the disk is full$", 120000))
        << "limit " << room << " bytes, channel files at " << channelBytes();
    EXPECT_TRUE(waitForTrace("^notch: notice The disk is full, so the recording is no longer being written\\. What was "
                             "recorded until now is kept"));
    // The record screen says it too.
    const std::optional<test::ProbeItem> told = waitForItem("errorText");
    ASSERT_TRUE(told) << probe().describe().toStdString();
    EXPECT_TRUE(told->text.startsWith("The disk is full")) << told->text.toStdString();

    // Space comes back; the user stops the recording.
    rlimit room_again{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid_t(pid()), RLIMIT_FSIZE, &room_again, nullptr), 0);
    for (qint64 player : players)
        ::kill(pid_t(player), SIGTERM);
    EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
    ASSERT_TRUE(waitFor([this] { return recordings().size() == 1; }, kWaitTimeoutMs)) << "the recording was not saved";
    const QString folder = recordings()[0][4].toString();
    const QString sessions = QFileInfo(storePath()).absolutePath() + "/sessions/" + folder;
    for (const char* name : {"microphone.m4a", "systemAudio.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = sessions + "/" + name;
        ASSERT_TRUE(QFileInfo::exists(path));
        // What reached the disk before it filled still plays.
        EXPECT_GT(decodedSeconds(path), 1.0);
    }
    EXPECT_TRUE(stop());
}
