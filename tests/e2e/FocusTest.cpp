// The focus feature in the running program: the SOLM report's self-test
// window, where it opens and how Escape closes it, a day measured on the phone arriving through the relay, the
// stored vitals switch deciding at start-up whether the poll loop runs, and
// the Condition section drawing today's measured day.
#include "Harness.h"

#include "FakeContentsApi.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using Focus = OvikE2eTest;

TEST_F(Focus, TheSampleReportSwitchShowsTheSolmReport)
{
    setLanguage(OvikLanguageChoice::english);
    setEnvironment(QStringLiteral("OVIK_SELFTEST_SOLMREPORT"), QStringLiteral("1"));
    ASSERT_TRUE(start());
    // The report's window, by its named parts: the title and the first
    // attention card with a choice marked as recommended.
    ASSERT_TRUE(expectOnScreen({"solmReportView", "reportTitle", "attentionCard", "cardTitle", "recommendedBadge"},
                               kStartTimeoutMs, "SOLM Report"));
    const test::ScreenProbe seen = probe();
    const test::ProbeWindow* window = seen.windowTitled("SOLM Report");
    ASSERT_TRUE(window);
    EXPECT_GE(window->geometry.width(), 500);
    const std::optional<test::ProbeItem> badge = seen.item("recommendedBadge", window->index);
    ASSERT_TRUE(badge);
    bool inAChoice = false;
    for (const test::ProbeItem& item : seen.items)
        inAChoice = inAChoice || (item.objectName.startsWith("choice_") && seen.liesInside(*badge, item));
    EXPECT_TRUE(inAChoice) << "the recommended mark is not on a choice";
    const QImage report = waitForWindow(QStringLiteral("^SOLM Report$"));
    ASSERT_FALSE(report.isNull());
    keepScreenshot(report, QStringLiteral("solm-report"));
    EXPECT_TRUE(stop());
}

// On a 1366 x 768 desktop with a window manager, the report opens in the
// middle of the screen with its frame inside it, and Escape closes it.
TEST_F(Focus, TheSolmReportOpensCentredAndEscapeClosesIt)
{
    constexpr quint32 kEscape = 0xff1b;
    const QRect screen(0, 0, 1366, 768);
    ASSERT_TRUE(withScreen(screen.size()));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    setEnvironment(QStringLiteral("OVIK_SELFTEST_SOLMREPORT"), QStringLiteral("1"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(expectOnScreen({"solmReportView", "reportTitle"}, kStartTimeoutMs, "SOLM Report"));
    // Once the window manager has framed it and the program has placed it.
    std::optional<XDisplay::Window> report;
    QRect frame;
    const bool centred = waitFor(
        [&] {
            report.reset();
            for (const XDisplay::Window& w : display().windowsOf(pid()))
                if (w.title == QLatin1String("SOLM Report"))
                    report = w;
            if (!report)
                return false;
            frame = display().frameGeometry(*report);
            return frame.top() < report->y && screen.contains(frame)
                && (frame.center() - screen.center()).manhattanLength() <= 4;
        },
        kWaitTimeoutMs);
    ASSERT_TRUE(report) << "no report window";
    keepScreenshot(display().grabScreen(screen), QStringLiteral("solm-report-placed"));
    EXPECT_TRUE(centred) << "the report's frame is at " << frame.x() << "," << frame.y() << " " << frame.width()
                         << "x" << frame.height();

    display().focus(*report);
    display().tap(kEscape);
    EXPECT_TRUE(waitForItemGone("solmReportView")) << "Escape left the report open";
    EXPECT_TRUE(stop());
}

TEST_F(Focus, APhonesDayInTheRelayIsWrittenAtTheFirstPass)
{
    test::FakeHttpServer& github = fakeService("githubHost");
    test::FakeContentsApi api(github);
    api.writeFile(QStringLiteral("vitals/2026-03-10.json"), phonesMeasuredDay(QStringLiteral("2026-03-10")), QStringLiteral("vitals sync from iphone"));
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

// The vitals poll's first refresh publishes the snapshot file for the other
// apps of the group. With the stored switch off it never runs; switched on
// in the settings file, the next start runs it.
TEST_F(Focus, TheStoredVitalsSwitchDecidesAtStartWhetherThePollRuns)
{
    // Where the program keeps what it shares with the other apps of its group.
    const QString snapshot =
        home().dataHome() + QStringLiteral("/group.com.quillmere.ovik.voice/vitals-snapshot.json");
    setLanguage(OvikLanguageChoice::english);
    settings().setBool(QStringLiteral("vitalsEnabled"), false);
    ASSERT_TRUE(start());
    // The switched-on run below publishes within a second or two of start-up.
    QThread::msleep(5000);
    EXPECT_FALSE(QFile::exists(snapshot));
    ASSERT_TRUE(stop());

    settings().setBool(QStringLiteral("vitalsEnabled"), true);
    ASSERT_TRUE(start());
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(snapshot); }, kStartTimeoutMs));
    ASSERT_TRUE(stop());
}

// Today's day, as the relay leaves it in the vitals folder: the Condition
// section's ring takes its readiness band (74: green) instead of the grey of
// a day without scores.
TEST_F(Focus, TheConditionSectionDrawsTodaysMeasuredDay)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    writeHomeFile(".local/share/OvikVoice/vitals/" + today + ".json", phonesMeasuredDay(today));
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection(QStringLiteral("condition")));
    // The section, by its named parts: the ring's card with today's score.
    ASSERT_TRUE(expectOnScreen({"conditionPage", "ringCard", "readinessRing", "ringLabel"}, kWaitTimeoutMs, "OVIK"));
    const std::optional<test::ProbeItem> number = waitForText("ringNumber", "74", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(number) << "the ring does not show today's readiness:\n" << probe().describe().toStdString();
    const std::optional<test::ProbeItem> ring = waitForItem("readinessRing", kWaitTimeoutMs, "OVIK");
    ASSERT_TRUE(ring);
    const QList<XDisplay::Window> windows = display().windowsOf(pid());
    ASSERT_FALSE(windows.isEmpty());
    // The ring itself is drawn in the readiness band's green.
    constexpr QRgb readinessGreen = 0x6be09e;
    const QRect ringArea = ring->visibleRect().toAlignedRect();
    QImage shot;
    EXPECT_TRUE(test::waitUntil([&] {
        shot = display().grab(windows.first());
        return pixelsNear(shot.copy(ringArea), readinessGreen, 12) > 800;
    }, kWaitTimeoutMs)) << "the readiness ring is not drawn in its band's colour";
    keepScreenshot(shot, "condition-today");
    EXPECT_TRUE(stop());
}
