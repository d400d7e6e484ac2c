// Audio on demand: a recording's channel files up from one device and down
// on another, the size limit, unsafe names, and the texts of each outcome.
#include "App/Relay/AudioRelay.h"

#include "Core/CaptureTypes.h"
#include "Store/AudioAsset.h"
#include "Core/OvikLanguageResolver.h"
#include "Store/RecordingSession.h"

#include "AwaitTask.h"
#include "RelayTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>

using namespace ovik;
using namespace ovik::test;

namespace {

using State = AudioRelay::Activity::State;

// Two simulated devices share one fake server and contents API, while each has its own AudioRelay,
// sessions folder and store. Both stores hold a session with the same uid, so what the sender
// uploads under audio/<uid>/ is what the receiver looks for. The sender's disk starts without
// audio; a test calls addChannel() for each file it needs.
class AudioRelayTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The server must be listening before the loop below reads baseUrl(), and a failed listen
        // ends the setup here.
        ASSERT_TRUE(server.listen());
        a = std::make_unique<RelayDevice>(QStringLiteral("a"), home(), server, api, clock);
        b = std::make_unique<RelayDevice>(QStringLiteral("b"), home(), server, api, clock);
        // Both sides get a relay built the same way. The factory holds its own copies of token,
        // repo and base, so it stays usable after the loop's locals are gone, and each call gives
        // a fresh GitHubRelay by value.
        for (auto* pair : {&senderSide, &receiverSide}) {
            pair->relay = std::make_unique<AudioRelay>(nullptr);
            const QString token = api.token(), repo = api.repo(), base = server.baseUrl();
            pair->relay->setRelayFactory([=] { return std::optional<GitHubRelay>(GitHubRelay(token, repo, base)); });
        }
        senderSide.folder = home().root() + QStringLiteral("/a/sessions");
        receiverSide.folder = home().root() + QStringLiteral("/b/sessions");
        // The capture copies the path, so changing Side::folder later in a test would not reach
        // the relay.
        senderSide.relay->setSessionsFolder([f = senderSide.folder] { return f; });
        receiverSide.relay->setSessionsFolder([f = receiverSide.folder] { return f; });
        // Set before addSession(), which reads it. The same string names the session, its folder
        // on disk, its folder in the relay and the key for activity().
        uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        recorded = addSession(a->context());
        received = addSession(b->context());
        // Taken in from the relay on the receiving device.
        received->setRecordedElsewhere(true);
    }
    void TearDown() override
    {
        // The relays go first, then the devices whose contexts hold the sessions the relays worked
        // on, and the temporary home last.
        senderSide.relay.reset();
        receiverSide.relay.reset();
        a.reset();
        b.reset();
        TempHomeTest::TearDown();
    }

    // The session is handed to the context and the fixture never deletes it; the returned pointer
    // is only good while that device lives.
    RecordingSession* addSession(ModelContext& context)
    {
        auto* session = new RecordingSession(QStringLiteral("Weekly sync"), SessionSource::macMeeting, uid, QDateTime::currentDateTimeUtc());
        session->setDuration(95);
        context.insert(session);
        context.save();
        return session;
    }
    // A channel file of `size` bytes in the sender's folder, as an asset.
    void addChannel(const QString& name, CaptureChannel channel, qint64 size)
    {
        // Only the sender's folder is created. The receiver's is left to the download, which lets
        // a test check that a fruitless download makes none.
        QDir().mkpath(senderSide.folder + "/" + uid);
        QFile file(senderSide.folder + "/" + uid + "/" + name);
        // A failed assertion returns from this helper alone, so the calling test goes on without
        // the asset.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, '\0');
        // The name's length shifts the pattern, so the two channels differ in content even at
        // equal size: microphone.m4a (14 characters) starts 14, 21, 28 and systemAudio.m4a (15)
        // starts 15, 22, 29. Values wrap at 256.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + name.size());
        file.write(bytes);
        // The asset's path is relative to the sessions folder, so it reads the same on both
        // devices. The file is closed when the helper returns, which puts all the bytes on disk
        // before a test starts an upload.
        auto* asset = new AudioAsset(channel, uid + "/" + name, 95);
        a->context().insert(asset);
        recorded->appendToAudioAssets(asset);
        a->context().save();
    }

    struct Side {
        std::unique_ptr<AudioRelay> relay;
        QString folder;
    };
    FakeHttpServer server;
    // Built from server, so it has to be declared after it.
    FakeContentsApi api{server};
    ManualRelayClock clock;
    std::unique_ptr<RelayDevice> a;
    std::unique_ptr<RelayDevice> b;
    Side senderSide;
    Side receiverSide;
    QString uid;
    // Plain pointers into the stores of a and b, set in SetUp().
    RecordingSession* recorded = nullptr;
    RecordingSession* received = nullptr;
};

TEST_F(AudioRelayTest, ChannelFilesGoUpFromOneDeviceAndDownAsAssetsOnTheOther)
{
    addChannel(QStringLiteral("microphone.m4a"), CaptureChannel::microphone, 70000);
    addChannel(QStringLiteral("systemAudio.m4a"), CaptureChannel::systemAudio, 1200);
    // The spy has to exist before the upload starts, or the first progress changes would go
    // uncounted.
    QSignalSpy uploads(senderSide.relay.get(), &AudioRelay::activityChanged);
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid),
              (AudioRelay::Activity{State::done, QStringLiteral("Audio is in the brain — other devices can download it")}));
    EXPECT_EQ(api.paths("audio"), (QStringList{"audio/" + uid + "/microphone.m4a", "audio/" + uid + "/systemAudio.m4a"}));
    EXPECT_EQ(api.commitMessages().last(), "audio for Weekly sync");
    EXPECT_GE(uploads.count(), 3) << "Uploading 1/2…, 2/2…, done";

    // A second upload sends only what changed: the microphone file, which
    // replaces its copy (the sha from the listing).
    const auto puts = [this] {
        // Counts over the server's whole request log, which both devices share. The number only
        // grows, so the checks compare it with an earlier count.
        int count = 0;
        for (const HttpRequest& request : server.requests())
            count += request.method == "PUT" && request.path.contains("/contents/audio/") ? 1 : 0;
        return count;
    };
    const int firstPuts = puts();
    EXPECT_EQ(firstPuts, 2);
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid),
              (AudioRelay::Activity{State::done, QStringLiteral("Audio is in the brain — other devices can download it")}));
    EXPECT_EQ(puts(), firstPuts) << "the relay holds these bytes already";
    {
        // The inner scope closes the file, so the four added bytes are on disk before the next
        // upload reads it.
        QFile changed(senderSide.folder + "/" + uid + "/microphone.m4a");
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("more");
    }
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid).state, State::done);
    // Two PUTs became three: the microphone file went up again and the unchanged systemAudio file
    // did not.
    EXPECT_EQ(puts(), firstPuts + 1);
    EXPECT_EQ(api.file("audio/" + uid + "/microphone.m4a")->right(4), "more");

    // The second round finds both files already in place and must still end as done, with the same
    // text.
    for (int round = 0; round < 2; ++round) {
        awaitTask(receiverSide.relay->download(received));
        EXPECT_EQ(receiverSide.relay->activity(uid),
                  (AudioRelay::Activity{State::done, QStringLiteral("Audio downloaded — tap play")}));
    }
    ASSERT_EQ(received->audioAssets().size(), 2) << "downloading twice adds no second asset";
    EXPECT_EQ(received->audioAssets()[0]->channelRaw(), "microphone");
    EXPECT_EQ(received->audioAssets()[1]->channelRaw(), "systemAudio");
    EXPECT_EQ(received->audioAssets()[1]->relativePath(), uid + "/systemAudio.m4a");
    QFile down(receiverSide.folder + "/" + uid + "/microphone.m4a");
    QFile up(senderSide.folder + "/" + uid + "/microphone.m4a");
    ASSERT_TRUE(down.open(QIODevice::ReadOnly));
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    EXPECT_EQ(down.readAll(), up.readAll());
    EXPECT_EQ(QFileInfo(down).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0) << "private";
    EXPECT_FALSE(b->context().hasChanges());
    // No partly written file may remain under a .relay- name. QDir::Hidden is needed because names
    // with a leading dot are hidden on Unix and would otherwise be left out of the listing.
    EXPECT_TRUE(QDir(receiverSide.folder + "/" + uid).entryList({".relay-*"}, QDir::Hidden | QDir::Files).isEmpty());

    // Sent from the receiving device, the audio it has just downloaded goes
    // nowhere: the relay holds it.
    const int beforeSend = puts();
    const int commits = api.commitCount();
    awaitTask(receiverSide.relay->upload(received));
    EXPECT_EQ(receiverSide.relay->activity(uid),
              (AudioRelay::Activity{State::done, QStringLiteral("Audio is in the brain — other devices can download it")}));
    EXPECT_EQ(puts(), beforeSend);
    EXPECT_EQ(api.commitCount(), commits);
}

TEST_F(AudioRelayTest, TheSizeLimitIsInclusive)
{
    // A small limit keeps the test files small. The 90MB in the expected messages is fixed wording
    // and does not follow this value.
    senderSide.relay->setSizeLimit(4096);
    receiverSide.relay->setSizeLimit(4096);
    addChannel(QStringLiteral("microphone.m4a"), CaptureChannel::microphone, 4096);
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid).state, State::done);

    // One byte over the limit. The microphone file is already in the relay, yet the one oversized
    // file makes the whole upload end as failed, with its name in the text.
    addChannel(QStringLiteral("systemAudio.m4a"), CaptureChannel::systemAudio, 4097);
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid),
              (AudioRelay::Activity{State::failed, QStringLiteral("systemAudio.m4a is over the 90MB relay limit")}));
    EXPECT_FALSE(api.file("audio/" + uid + "/systemAudio.m4a"));

    // A download refuses a file over the same limit.
    api.writeFile("audio/" + uid + "/systemAudio.m4a", QByteArray(4097, 'x'));
    // The oversized file was put straight into the fake API, since the sender's own limit would
    // have stopped it. The refusal here comes from the receiver's limit, which is set separately.
    awaitTask(receiverSide.relay->download(received));
    EXPECT_EQ(receiverSide.relay->activity(uid),
              (AudioRelay::Activity{State::failed, QStringLiteral("systemAudio.m4a is over the 90MB relay limit")}));
    EXPECT_FALSE(QFile::exists(receiverSide.folder + "/" + uid + "/systemAudio.m4a"));
}

TEST_F(AudioRelayTest, UnsafeListedNamesWriteNothingOutsideTheSessionsFolder)
{
    api.writeFile("audio/" + uid + "/microphone.m4a", "audio");
    // Names that would leave the recording's folder once decoded.
    api.intercept = [&](const HttpRequest& request, const QString& path) -> std::optional<HttpReply> {
        // Only the folder listing is replaced. From the recording's folder, ../x would land beside
        // it in the sessions folder, and a/b would need a subfolder a.
        if (request.method == "GET" && path == "audio/" + uid)
            return HttpReply::json(QStringLiteral(R"([{"name":"../x","sha":"1"},{"name":"a/b","sha":"2"},)"
                                                  R"({"name":"microphone.m4a","sha":"3"}])").toUtf8());
        // An empty optional leaves the request to the fake API, which serves the microphone file
        // stored above.
        return std::nullopt;
    };
    awaitTask(receiverSide.relay->download(received));
    // Unsafe names are passed over without failing the download, so the one good file still
    // arrives.
    EXPECT_EQ(receiverSide.relay->activity(uid).state, State::done);
    EXPECT_FALSE(QFile::exists(receiverSide.folder + "/x"));
    EXPECT_FALSE(QFile::exists(receiverSide.folder + "/" + uid + "/a/b"));
    EXPECT_FALSE(QDir(receiverSide.folder + "/" + uid + "/a").exists());
    // Hidden files and directories are listed too, so a stray item of either kind would break the
    // match.
    EXPECT_EQ(QDir(receiverSide.folder + "/" + uid).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"microphone.m4a"});
    ASSERT_EQ(received->audioAssets().size(), 1);
}

// The relay holds only one of the recording's two channel files (the
// upload of the other stopped): the download brings that one and says, in
// the interface language, which side did not come and where the rest comes
// from; a download once the other file is there brings it and says the
// audio is here.
TEST_F(AudioRelayTest, ADownloadOfPartOfTheChannelFilesSaysWhichSideDidNotCome)
{
    addChannel(QStringLiteral("microphone.m4a"), CaptureChannel::microphone, 7000);
    addChannel(QStringLiteral("systemAudio.m4a"), CaptureChannel::systemAudio, 7000);
    const QString other = "audio/" + uid + "/systemAudio.m4a";
    api.intercept = [&](const HttpRequest& request, const QString& path) -> std::optional<HttpReply> {
        // Only the PUT of systemAudio.m4a is refused, so the microphone file is the one that gets
        // through.
        if (request.method == "PUT" && path == other)
            return HttpReply::json(R"({"message":"Server Error"})", 502);
        return std::nullopt;
    };
    awaitTask(senderSide.relay->upload(recorded));
    ASSERT_EQ(api.paths("audio"), QStringList{"audio/" + uid + "/microphone.m4a"});
    // Tells the receiving session that two sides were recorded. With only the microphone here,
    // sidesMissingHere() then gives systemAudio.
    received->setRecordedChannels(QStringList{"microphone", "systemAudio"});

    const struct {
        OvikLanguageChoice language;
        const char* text;
    } languages[] = {
        {OvikLanguageChoice::english,
         "Downloaded the microphone's audio only — the other side's audio isn't in the brain. Send it from the device "
         "that recorded this, then download again"},
        {OvikLanguageChoice::korean,
         "마이크 소리만 가져왔어요 — 상대방 소리는 브레인에 없어요. 녹음한 기기에서 보낸 뒤 다시 가져오세요"},
    };
    // The second pass starts with the microphone file already downloaded and must still report the
    // missing side. A partial result counts as failed although the file that came is kept.
    for (const auto& language : languages) {
        OvikLanguageResolver::setChoice(language.language);
        awaitTask(receiverSide.relay->download(received));
        EXPECT_EQ(receiverSide.relay->activity(uid),
                  (AudioRelay::Activity{State::failed, QString::fromUtf8(language.text)}));
    }
    // The choice is set through the class and outlasts the loop, so English is restored before the
    // English text below is compared.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    ASSERT_EQ(received->audioAssets().size(), 1);
    EXPECT_EQ(received->sidesMissingHere(), QStringList{"systemAudio"});

    // The other file is sent, and comes.
    api.intercept = nullptr;
    awaitTask(senderSide.relay->upload(recorded));
    awaitTask(receiverSide.relay->download(received));
    EXPECT_EQ(receiverSide.relay->activity(uid),
              (AudioRelay::Activity{State::done, QStringLiteral("Audio downloaded — tap play")}));
    EXPECT_EQ(received->audioAssets().size(), 2);
    EXPECT_TRUE(received->sidesMissingHere().isEmpty());
}

TEST_F(AudioRelayTest, OutcomesWithoutATransfer)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // No addChannel() call has been made yet, so the session has no assets to send.
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid), (AudioRelay::Activity{State::failed, QStringLiteral("No local audio on this device")}));

    awaitTask(receiverSide.relay->download(received));
    EXPECT_EQ(receiverSide.relay->activity(uid),
              (AudioRelay::Activity{State::failed,
                                    QStringLiteral("No audio in the brain yet — upload it from the device that recorded this")}));
    EXPECT_FALSE(QDir(receiverSide.folder + "/" + uid).exists()) << "no folder made";
    // The recording's own device, whose clean-up removed its audio, is not
    // told to upload from the device that recorded it.
    recorded->setAudioClearedAt(QDateTime::currentDateTimeUtc());
    // The relay is as empty as for the receiver above. The text differs because this session was
    // not marked as recorded elsewhere.
    awaitTask(senderSide.relay->download(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid),
              (AudioRelay::Activity{State::failed,
                                    QStringLiteral("This recording was made on this computer, and its audio isn't in the brain")}));

    AudioRelay unconfigured(nullptr);
    unconfigured.setRelayFactory([] { return std::optional<GitHubRelay>(); });
    // The session still has no assets here, yet the text is about configuration: the missing relay
    // is reported ahead of missing audio.
    awaitTask(unconfigured.upload(recorded));
    EXPECT_EQ(unconfigured.activity(uid), (AudioRelay::Activity{State::failed, QStringLiteral("Relay isn't configured (Settings → Sync)")}));
    awaitTask(unconfigured.download(received));
    EXPECT_EQ(unconfigured.activity(uid).text, "Relay isn't configured (Settings → Sync)");

    // A refused upload shows the relay's own text.
    addChannel(QStringLiteral("microphone.m4a"), CaptureChannel::microphone, 10);
    api.intercept = [](const HttpRequest& request, const QString&) -> std::optional<HttpReply> {
        if (request.method == "PUT")
            return HttpReply::json(R"({"message":"Bad credentials"})", 401);
        return std::nullopt;
    };
    awaitTask(senderSide.relay->upload(recorded));
    EXPECT_EQ(senderSide.relay->activity(uid).state, State::failed);
    // Only the start is compared, so the wording after the status code is left open.
    EXPECT_TRUE(senderSide.relay->activity(uid).text.startsWith("Relay failed (HTTP 401): "))
        << senderSide.relay->activity(uid).text.toStdString();
    // The same outcome as a map keyed by uid, with the state given as a word instead of the enum.
    const QVariantMap shown = senderSide.relay->activityValue().value(uid).toMap();
    EXPECT_EQ(shown.value("state").toString(), "failed");
}

} // namespace
