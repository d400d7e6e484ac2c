// The focus feature in the running program: the SOLM report's self-test
// window, and a day measured on the phone arriving through the relay.
#include "Harness.h"

#include "FakeContentsApi.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Focus = OvikE2eTest;

// A day as the phone writes it into the relay folder.
const QByteArray kPhoneDay = R"({
  "day" : "2026-03-10",
  "deepMeasures" : [],
  "device" : "iphone",
  "focusSessions" : [],
  "focusWindows" : [],
  "meals" : [],
  "metrics" : {
    "hrv" : [],
    "restingHeartRate" : 57,
    "steps" : 9120
  },
  "scores" : {
    "drivers" : [],
    "readiness" : 74
  },
  "updatedAt" : "2026-03-10T07:30:00Z"
})";

TEST_F(Focus, TheSampleReportSwitchShowsTheSolmReport)
{
    setLanguage(OvikLanguageChoice::english);
    setEnvironment(QStringLiteral("OVIK_SELFTEST_SOLMREPORT"), QStringLiteral("1"));
    ASSERT_TRUE(start());
    // The first card's recommended choice is drawn in the report's blue.
    const QImage report = waitForWindow(QStringLiteral("^SOLM Report$"), [](const QImage& image) {
        return pixelsNear(image, qRgb(33, 140, 242), 30) > 40;
    }, kStartTimeoutMs);
    ASSERT_FALSE(report.isNull());
    EXPECT_GE(report.width(), 500);
    keepScreenshot(report, QStringLiteral("solm-report"));
    EXPECT_TRUE(stop());
}

TEST_F(Focus, APhonesDayInTheRelayIsWrittenAtTheFirstPass)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    api.writeFile(QStringLiteral("vitals/2026-03-10.json"), kPhoneDay, QStringLiteral("vitals sync from iphone"));
    setLanguage(OvikLanguageChoice::english);
    settings().setString(QStringLiteral("relayRepo"), api.repo());
    ASSERT_TRUE(storeKeyRingSecret(QStringLiteral("github"), api.token()));
    ASSERT_TRUE(start());

    const QString dayFile = home().dataHome() + QStringLiteral("/OvikVoice/vitals/2026-03-10.json");
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dayFile); }, kStartTimeoutMs * 2));
    QFile file(dayFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject day = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(day.value("day").toString(), "2026-03-10");
    EXPECT_EQ(day.value("metrics").toObject().value("restingHeartRate").toDouble(), 57);
    EXPECT_EQ(day.value("scores").toObject().value("readiness").toInt(), 74);
    // The pulled day is remembered, so the next pass does not fetch it again.
    ASSERT_TRUE(test::waitUntil([&] { return settings().contains(QStringLiteral("relayVitalsShas")); },
                                kStartTimeoutMs));
    EXPECT_TRUE(stop());
}

} // namespace
