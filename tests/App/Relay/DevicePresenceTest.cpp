// Device heartbeats: when this device uploads and reads, what the list holds,
// and the strip's texts as tables in both languages.
#include "App/Relay/DevicePresence.h"

#include "Core/OvikLanguageResolver.h"
#include "Store/RelayCodec.h"

#include "AwaitTask.h"
#include "RelayTestSupport.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace ovik;
using namespace ovik::test;

namespace {

QByteArray heartbeatFile(const QString& device, const QDateTime& seen, const QString& extra = QString())
{
    return QStringLiteral(R"({"appVersion":"2.1","device":"%1","lastSeenAt":"%2","systemVersion":"iOS 19"%3})")
        .arg(device, seen.toString(Qt::ISODate), extra)
        .toUtf8();
}

DeviceHeartbeat beat(const QString& device, const QDateTime& seen, std::optional<QDateTime> solm = {},
                     std::optional<bool> recording = {})
{
    return DeviceHeartbeat{device, seen, QStringLiteral("2.1"), QStringLiteral("iOS 19"), solm, recording};
}

class DevicePresenceTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        ASSERT_TRUE(server.listen());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        device = std::make_unique<RelayDevice>(QStringLiteral("a"), home(), server, api, clock);
    }
    void TearDown() override
    {
        device.reset();
        TempHomeTest::TearDown();
    }
    void sync(const QDateTime& now)
    {
        awaitTask(device->presence->sync(device->client(api, server), now));
    }
    QDateTime t0() const { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC); }

    FakeHttpServer server;
    FakeContentsApi api{server};
    ManualRelayClock clock;
    std::unique_ptr<RelayDevice> device;
};

TEST_F(DevicePresenceTest, FirstSyncUploadsThenReadsAndALaterOneOnlyMovesThisMac)
{
    api.writeFile(QStringLiteral("devices/iphone.json"), heartbeatFile("iphone", t0().addSecs(-600)));
    api.writeFile(QStringLiteral("devices/mac.json"), heartbeatFile("mac", t0().addDays(-3)));  // stale, ours
    api.writeFile(QStringLiteral("devices/README.md"), "notes");
    api.writeFile(QStringLiteral("devices/watch.json"), R"({"device":"watch","lastSeenAt":"2026-03-02T08:00:00Z","systemVersion":"x"})");
    api.writeFile(QStringLiteral("devices/ipad.json"), heartbeatFile("ipad", t0().addSecs(-60)));
    server.clearRequests();
    sync(t0());

    EXPECT_EQ(api.commitMessages().last(), "mac checking in");
    const auto mine = RelayCodec::decodeObject(*api.file(QStringLiteral("devices/mac.json")));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->keys(), (QStringList{"appVersion", "device", "isRecording", "lastSeenAt", "systemVersion"}));
    EXPECT_EQ(mine->value("isRecording").toBool(true), false);
    EXPECT_EQ(mine->value("appVersion").toString(), DevicePresence::appVersion());
    const QList<DeviceHeartbeat> devices = device->presence->devices();
    QStringList ids;
    for (const DeviceHeartbeat& heartbeat : devices)
        ids.append(heartbeat.device);
    EXPECT_EQ(ids, (QStringList{"mac", "ipad", "iphone"})) << "this computer first, then latest seen; no appVersion, no entry";
    EXPECT_EQ(devices[0].lastSeenAt, t0());
    for (const HttpRequest& request : server.requests())
        EXPECT_FALSE(request.path.endsWith("README.md"));

    server.clearRequests();
    QSignalSpy changed(device->presence.get(), &DevicePresence::devicesChanged);
    sync(t0().addSecs(60));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(device->presence->devices()[0].lastSeenAt, t0().addSecs(60));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DevicePresenceTest, PullAndPushIntervalsAtTheirBoundaries)
{
    struct Case {
        int seconds;
        bool pulls;
        bool pushes;
    };
    const QList<Case> cases{{299, false, false}, {300, true, false}, {899, true, false}, {900, true, true}};
    for (const Case& c : cases) {
        device = std::make_unique<RelayDevice>(QStringLiteral("a"), home(), server, api, clock);
        sync(t0());
        server.clearRequests();
        sync(t0().addSecs(c.seconds));
        bool pulled = false;
        bool pushed = false;
        for (const HttpRequest& request : server.requests()) {
            pulled = pulled || (request.method == "GET" && request.path.endsWith("/contents/devices"));
            pushed = pushed || request.method == "PUT";
        }
        EXPECT_EQ(pulled, c.pulls) << c.seconds;
        EXPECT_EQ(pushed, c.pushes) << c.seconds;
    }
}

TEST_F(DevicePresenceTest, AStatusChangeForcesAnUploadTwoSecondsLater)
{
    device->relay->start(&device->context());
    device->relay->stop();
    sync(t0());
    const QDateTime solm = t0().addSecs(-120);
    device->presence->updateStatus(solm, false);
    EXPECT_EQ(clock.pendingDueTimes(), std::vector<double>{2});
    EXPECT_FALSE(device->presence->lastPushedAt());
    EXPECT_EQ(device->presence->devices()[0].solmStartedAt, solm);

    device->presence->updateStatus(solm, false);  // the same again
    EXPECT_FALSE(device->presence->lastPushedAt());
    clock.advance(2);
    ASSERT_TRUE(waitUntil([&] { return device->presence->lastPushedAt().has_value(); }, 20000));
    EXPECT_EQ(clock.pendingDueTimes().size(), 0u);
    device->presence->updateStatus(solm, false);
    EXPECT_TRUE(device->presence->lastPushedAt()) << "an unchanged status schedules nothing";
    EXPECT_EQ(clock.pendingDueTimes().size(), 0u);

    device->presence->updateStatus(solm, true);  // only the flag
    EXPECT_FALSE(device->presence->lastPushedAt());
    EXPECT_EQ(device->presence->devices()[0].recording(), true);
    // The pass that pushed goes on to read the other devices: it ends before
    // the case does, instead of waiting on a server that is gone.
    EXPECT_TRUE(waitUntil([&] { return !device->relay->isSyncing(); }, 20000));
}

TEST_F(DevicePresenceTest, StatusLinesAndNames)
{
    const QDateTime now = t0();
    struct Case {
        DeviceHeartbeat heartbeat;
        std::optional<QString> english;
        std::optional<QString> korean;
    };
    const QList<Case> cases{
        {beat("iphone", now, now.addSecs(-12 * 60)), QStringLiteral("12 min in the SOLM"), QStringLiteral("SOLM 12분째")},
        {beat("iphone", now, now.addSecs(-59)), QStringLiteral("0 min in the SOLM"), QStringLiteral("SOLM 0분째")},
        {beat("iphone", now, now.addSecs(300)), QStringLiteral("0 min in the SOLM"), QStringLiteral("SOLM 0분째")},
        {beat("iphone", now, now.addSecs(-60), true), QStringLiteral("1 min in the SOLM"), QStringLiteral("SOLM 1분째")},
        {beat("iphone", now, {}, true), QStringLiteral("Recording"), QStringLiteral("녹음 중")},
        {beat("iphone", now, {}, false), std::nullopt, std::nullopt},
        {beat("iphone", now), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(DevicePresence::statusLine(c.heartbeat, now), c.english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(DevicePresence::statusLine(c.heartbeat, now), c.korean);
    }
    const QList<std::tuple<QString, QString, QString>> names{
        {"mac", "computer", "컴퓨터"}, {"iphone", "iPhone", "아이폰"}, {"iPhone", "iPhone", "iPhone"}, {"pixel", "pixel", "pixel"}};
    for (const auto& [id, english, korean] : names) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(DevicePresence::displayName(beat(id, now)), english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(DevicePresence::displayName(beat(id, now)), korean);
    }
}

TEST_F(DevicePresenceTest, OrderAndActiveDevice)
{
    const QDateTime now = t0();
    QList<DeviceHeartbeat> list{beat("ipad", now.addSecs(-1800)), beat("pixel", now.addSecs(-10)),
                                beat("iphone", now.addSecs(-10)), beat("mac", now.addSecs(-9999))};
    DevicePresence::sortForDisplay(list);
    QStringList ids;
    for (const DeviceHeartbeat& heartbeat : list)
        ids.append(heartbeat.device);
    EXPECT_EQ(ids, (QStringList{"mac", "pixel", "iphone", "ipad"})) << "equal times keep their order";

    DevicePresence presence(nullptr);
    presence.setDevices({beat("mac", now), beat("iphone", now.addSecs(-1800))});
    EXPECT_FALSE(presence.activeOtherDevice(now)) << "1800 s is not active";
    presence.setDevices({beat("mac", now), beat("iphone", now.addSecs(-1799))});
    EXPECT_TRUE(presence.activeOtherDevice(now));
}

TEST_F(DevicePresenceTest, StripContentInBothLanguages)
{
    const QDateTime now = t0();
    const auto variants = [](const QList<DeviceHeartbeat>& list) {
        QVariantList out;
        for (const DeviceHeartbeat& heartbeat : list)
            out.append(DevicePresence::toVariant(heartbeat));
        return out;
    };
    const QVariantList phoneInSolm =
        variants({beat("mac", now), beat("iphone", now.addSecs(-600), now.addSecs(-12 * 60)), beat("pixel", now.addSecs(-7200))});

    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    QVariantList chips = DevicePresence::chipsOf(phoneInSolm, now);
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].toMap()["label"].toString(), "This computer");
    EXPECT_EQ(chips[0].toMap()["icon"].toString(), "laptopcomputer");
    EXPECT_TRUE(chips[0].toMap()["live"].toBool());
    EXPECT_TRUE(chips[0].toMap()["tooltip"].toString().startsWith("The device you're using · OVIK "));
    EXPECT_EQ(chips[1].toMap()["label"].toString(), "iPhone");
    EXPECT_EQ(chips[1].toMap()["icon"].toString(), "iphone");
    EXPECT_TRUE(chips[1].toMap()["live"].toBool());
    EXPECT_EQ(chips[1].toMap()["tooltip"].toString(), "iPhone · seen 10 minutes ago · OVIK 2.1");
    EXPECT_EQ(chips[2].toMap()["label"].toString(), "pixel");
    EXPECT_EQ(chips[2].toMap()["icon"].toString(), "desktopcomputer");
    EXPECT_FALSE(chips[2].toMap()["live"].toBool());
    EXPECT_FALSE(DevicePresence::showsHint(phoneInSolm));
    EXPECT_TRUE(DevicePresence::showsHint(variants({beat("mac", now)})));
    EXPECT_TRUE(DevicePresence::showsHint({}));
    EXPECT_EQ(DevicePresence::activeLineOf(phoneInSolm, now)["text"].toString(), "12 min in the SOLM on your iPhone");
    EXPECT_TRUE(DevicePresence::activeLineOf(variants({beat("mac", now), beat("iphone", now.addSecs(-60))}), now).isEmpty())
        << "live but idle";
    EXPECT_TRUE(DevicePresence::activeLineOf(variants({beat("mac", now), beat("iphone", now.addSecs(-7200), {}, true)}), now).isEmpty())
        << "recording but not live";

    EXPECT_EQ(DevicePresence::syncLineOf(QStringLiteral("Relay conflict — retrying"), now, now, true)["text"].toString(),
              "Device sync is failing — Relay conflict — retrying");
    EXPECT_EQ(DevicePresence::syncLineOf(QVariant(), now.addSecs(-125), now, false)["text"].toString(), "Synced 2 min, 5 sec ago");
    EXPECT_TRUE(DevicePresence::syncLineOf(QVariant(), now.addSecs(-125), now, true).isEmpty());
    EXPECT_TRUE(DevicePresence::syncLineOf(QVariant(), QVariant(), now, false).isEmpty());

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    chips = DevicePresence::chipsOf(phoneInSolm, now);
    EXPECT_EQ(chips[0].toMap()["label"].toString(), "이 컴퓨터");
    EXPECT_TRUE(chips[0].toMap()["tooltip"].toString().startsWith("지금 쓰고 있는 기기 · OVIK "));
    EXPECT_EQ(chips[1].toMap()["tooltip"].toString(), "아이폰 · 10분 전 확인 · OVIK 2.1");
    EXPECT_EQ(DevicePresence::activeLineOf(phoneInSolm, now)["text"].toString(), "아이폰에서 SOLM 12분째");
    EXPECT_EQ(DevicePresence::hintText(), "아이폰 OVIK를 열면 여기 같이 표시돼요");
    EXPECT_EQ(DevicePresence::syncLineOf(QStringLiteral("E"), QVariant(), now, false)["text"].toString(),
              "기기 동기화가 실패하고 있어요 — E");
    EXPECT_EQ(DevicePresence::syncLineOf(QVariant(), now.addSecs(-45), now, false)["text"].toString(), "45초 전에 맞춰봤어요");
}

TEST_F(DevicePresenceTest, HeartbeatFileForm)
{
    EXPECT_TRUE(DeviceHeartbeat::decode(heartbeatFile("iphone", t0())));
    EXPECT_FALSE(DeviceHeartbeat::decode(heartbeatFile("iphone", t0().addMSecs(500)).replace("Z\"", ".500Z\"")));
    const auto recording = DeviceHeartbeat::decode(heartbeatFile("iphone", t0(), R"(,"isRecording":true,"extra":1)"));
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->recording());
    EXPECT_FALSE(DeviceHeartbeat::decode(heartbeatFile("iphone", t0()).replace("\"appVersion\":\"2.1\",", "")));
}

} // namespace
