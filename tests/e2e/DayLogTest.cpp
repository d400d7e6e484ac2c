// The day log in the running program: real windows on an X server of the
// case's own, with an EWMH window manager (openbox), switched with xdotool.
#include "Harness.h"

#include "ScopedEnvironment.h"
#include "Wait.h"
#include "X11TestWindows.h"
#include "XDisplay.h"

#include "Core/DayLog.h"
#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "FakeHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>

#include <sys/prctl.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

using DayLog = OvikE2eTest;

// A private Xvfb with openbox on it; DISPLAY points there while it lives.
class PrivateDesktop {
public:
    PrivateDesktop()
    {
        QTemporaryFile displayFile;
        if (!displayFile.open())
            return;
        m_xvfb.setProgram(QStringLiteral("sh"));
        m_xvfb.setArguments({QStringLiteral("-c"),
                             QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>'%1'")
                                 .arg(displayFile.fileName())});
        // Both servers end with the test program, however it ends.
        for (QProcess* p : {&m_xvfb, &m_openbox})
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_xvfb.start();
        QByteArray number;
        // Generous limits: on a busy machine both servers take their time.
        for (int i = 0; i < 300 && number.isEmpty(); ++i) {
            QThread::msleep(100);
            QFile file(displayFile.fileName());
            if (file.open(QIODevice::ReadOnly))
                number = file.readAll().trimmed();
        }
        if (number.isEmpty())
            return;
        m_display = ":" + number;
        m_env.set("DISPLAY", m_display);
        m_openbox.setProgram(QStringLiteral("openbox"));
        m_openbox.setArguments({QStringLiteral("--sm-disable")});
        m_openbox.start();
        // Running once it has named itself on the root.
        for (int i = 0; i < 600; ++i) {
            if (hasWindowManager()) {
                m_ok = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~PrivateDesktop()
    {
        for (QProcess* p : {&m_openbox, &m_xvfb}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    bool ok() const { return m_ok; }

private:
    static bool hasWindowManager()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        bool found = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const char* name = "_NET_SUPPORTING_WM_CHECK";
            xcb_intern_atom_reply_t* atom =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
            if (atom) {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                found = reply && xcb_get_property_value_length(reply) >= 4;
                free(reply);
            }
            free(atom);
        }
        xcb_disconnect(c);
        return found;
    }

    ovik::test::ScopedEnvironment m_env;
    QProcess m_xvfb;
    QProcess m_openbox;
    QByteArray m_display;
    bool m_ok = false;
};

bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(15000) && tool.exitCode() == 0;
}

// A ready meeting with a summary in the store at `createdAt`.
bool seedMeeting(const QString& storePath, const QString& title, const QString& uid, const QDateTime& createdAt)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    if (!container)
        return false;
    auto* session = new RecordingSession(title, SessionSource::macMeeting, uid, createdAt);
    session->setState(SessionState::ready);
    session->setDuration(600);
    container->mainContext()->insert(session);
    auto* note = new SessionNote("- " + title);
    note->setSummaryMarkdown(title + " went well.");
    session->setNote(note);
    container->mainContext()->save();
    return true;
}

// The daily note of the vault for `day` (yyyy-MM-dd), once the relay loop's
// pass has written it; empty when none came.
QString dailyNote(const QString& vault, const QString& day)
{
    const QString path = vault + "/OVIK/Daily/" + day + ".md";
    if (!test::waitUntil([&] { return QFile::exists(path); }, kStartTimeoutMs))
        return QString();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}


TEST_F(DayLog, TwoWindowsSwitchedWithXdotoolNameBothInTodaysTimeline)
{
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "openbox is missing (scripts/install-deps)";
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.ok());

    writeHomeFile(".local/share/applications/org.example.Drafts.desktop",
                  "[Desktop Entry]\nType=Application\nName=Drafts\nStartupWMClass=OvikDrafts\nExec=true\n");
    writeHomeFile(".local/share/applications/org.example.Ledger.desktop",
                  "[Desktop Entry]\nType=Application\nName=Ledger\nStartupWMClass=OvikLedger\nExec=true\n");
    settings().setBool("dayTrackerEnabled", true);
    settings().setBool("dayTrackerSnapshots", false);
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());

    ovik::test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const quint32 drafts = windows.create({QRect(40, 40, 300, 200), 0xcc3333, QByteArray("A private draft"),
                                           QByteArray("drafts\0OvikDrafts\0", 18), std::nullopt, true});
    const quint32 ledger = windows.create({QRect(400, 40, 300, 200), 0x3333cc, QByteArray("Ledger"),
                                           QByteArray("ledger\0OvikLedger\0", 18), std::nullopt, true});
    windows.sync();

    const QString timeline = home().dataHome() + "/OvikVoice/daylog/"
                             + QDate::currentDate().toString("yyyy-MM-dd") + "/timeline.jsonl";
    const auto bundles = [&] {
        QStringList list;
        QFile file(timeline);
        if (!file.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (auto entry = DayLogTimelineEntry::fromJson(QJsonDocument::fromJson(line).object()))
                list << entry->bundleId + "/" + entry->appName;
        return list;
    };
    // Input keeps the user present; each activation is its own sample.
    for (quint32 window : {drafts, ledger}) {
        ASSERT_TRUE(xdotool({"mousemove", "600", "400"}));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
        const QString expected = window == drafts ? "OvikDrafts/Drafts" : "OvikLedger/Ledger";
        EXPECT_TRUE(waitFor([&] { return bundles().contains(expected); }, kWaitTimeoutMs)) << bundles().join(", ").toStdString();
    }
    const QStringList lines = bundles();
    EXPECT_LT(lines.indexOf("OvikDrafts/Drafts"), lines.lastIndexOf("OvikLedger/Ledger"));
    // Window titles never reach the file.
    QFile file(timeline);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("private draft"));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(stop());
}

TEST_F(DayLog, TheRelayLoopsFirstPassWritesTheMeetingAndTheDailyNoteIntoTheVault)
{
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString("obsidianVaultPath", vault);
    settings().setInteger("nightlyDigestHour", 0);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-digest"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QJsonObject insight{{"headline", "A focused day"},
                              {"insights", QJsonArray{"The roadmap and the budget point the same way"}},
                              {"openLoops", QJsonArray{}},
                              {"tomorrow", QJsonArray{"Send the budget"}}};
    anthropic.on("POST", "/v1/messages", test::HttpReply::json(anthropicToolUse("t", insight)));

    // A ready meeting of today in the store.
    const QDateTime startOfToday(QDate::currentDate(), QTime(0, 0, 1));
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath());
        ASSERT_TRUE(container);
        auto* session = new RecordingSession("Roadmap review", SessionSource::macMeeting,
                                             "3F0C7A52-9B1E-4D6A-8C2F-5E7D9A1B3C4D", startOfToday);
        session->setState(SessionState::ready);
        session->setDuration(1500);
        container->mainContext()->insert(session);
        auto* note = new SessionNote("- roadmap");
        note->setSummaryMarkdown(QString("The roadmap holds for the quarter. Ana said \"R&D <core>\" stays."));
        session->setNote(note);
        container->mainContext()->save();
    }

    ASSERT_TRUE(start());
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString daily = vault + "/OVIK/Daily/" + today + ".md";
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(daily); }, kStartTimeoutMs));
    QFile file(daily);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString note = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(note.startsWith("---\ndate: " + today + "\nsource: ovik\ntype: daily\n---\n")) << note.toStdString();
    EXPECT_TRUE(note.contains("1 meeting · 25 min total")) << note.toStdString();
    EXPECT_TRUE(note.contains("## What OVIK noticed\n\n**A focused day**")) << note.toStdString();
    EXPECT_TRUE(note.contains("The roadmap holds for the quarter.")) << note.toStdString();
    EXPECT_TRUE(note.contains("- [[" + today + " roadmap-review]]")) << note.toStdString();
    EXPECT_TRUE(QFile::exists(vault + "/OVIK/" + today + " roadmap-review.md"));
    // The model reads the entry as it was said, with no entity in it.
    const QString asked = QJsonDocument::fromJson(anthropic.lastRequest().body)
                              .object()
                              .value("messages")[0]
                              .toObject()
                              .value("content")[0]
                              .toObject()
                              .value("text")
                              .toString();
    EXPECT_TRUE(asked.contains("The roadmap holds for the quarter. Ana said \"R&D <core>\" stays.")) << asked.toStdString();
    EXPECT_FALSE(asked.contains("&amp;") || asked.contains("&lt;") || asked.contains("&quot;")) << asked.toStdString();
    EXPECT_TRUE(stop());
    EXPECT_EQ(settings().string("nightlyDigestLastDay"), today);
}

TEST_F(DayLog, APngSavedIntoTheScreenshotsFolderIsTakenUpOnce)
{
    setLanguage(OvikLanguageChoice::english);
    const QString folder = home().home() + "/Shots";
    writeHomeFile("Shots/before.png", "\x89PNG old");
    settings().setString("screenshotFolder", folder);
    ASSERT_TRUE(start());

    // Saved the way screenshot tools do: a hidden file, then renamed.
    writeHomeFile("Shots/.Screenshot.png.tmp", "\x89PNG new");
    ASSERT_TRUE(QFile::rename(folder + "/.Screenshot.png.tmp", folder + "/Screenshot.png"));
    EXPECT_TRUE(waitForTrace("^screenshot watcher: 1 new$"));
    EXPECT_TRUE(waitForTrace("^screenshot: Screenshot\\.png$"));
    EXPECT_TRUE(stop());
    const QStringList lines = traceLines().filter(QRegularExpression("^screenshot"));
    EXPECT_EQ(lines, (QStringList{"screenshot watcher: 1 new", "screenshot: Screenshot.png"}));
}

TEST_F(DayLog, TheDayPageShowsTodaysApplicationsInTheHomeWindow)
{
    setLanguage(OvikLanguageChoice::english);
    // Today's timeline: two applications, the second used longer.
    const QDateTime now = QDateTime::currentDateTime();
    const double reference = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    const auto seconds = [&](int minutesAgo) {
        return (double(now.addSecs(-60 * minutesAgo).toMSecsSinceEpoch()) - reference) / 1000.0;
    };
    const QString day = now.date().toString("yyyy-MM-dd");
    writeHomeFile(".local/share/OvikVoice/daylog/" + day + "/timeline.jsonl",
                  QString("{\"timestamp\":%1,\"bundleId\":\"org.example.Alpha\",\"appName\":\"Alpha\"}\n"
                          "{\"timestamp\":%2,\"bundleId\":\"org.example.Beta\",\"appName\":\"Beta\"}\n")
                      .arg(seconds(20), 0, 'f', 3)
                      .arg(seconds(15), 0, 'f', 3)
                      .toUtf8());
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("day"));

    // Each application's colour: the sum of its id's code points, modulo 8,
    // in the page's palette.
    const QList<QRgb> palette{0x007aff, 0xff9500, 0x34c759, 0xaf52de, 0xff2d55, 0x30b0c7, 0x5856d6, 0x00c7be};
    const auto colourOf = [&](const QString& id) {
        int sum = 0;
        for (QChar c : id)
            sum += c.unicode();
        return palette[sum % 8];
    };
    const QRgb alpha = colourOf("org.example.Alpha");
    const QRgb beta = colourOf("org.example.Beta");
    ASSERT_NE(alpha, beta);
    // The day page, by its named parts: the timeline's bar of two segments
    // and its list naming both applications.
    ASSERT_TRUE(expectOnScreen({"dayPage", "dayTimelineBar", "dayTimelineList"}, kWaitTimeoutMs, "OVIK"));
    std::optional<test::ProbeItem> timeline;
    ASSERT_TRUE(waitForScreen(
        [&](const test::ScreenProbe& seen) {
            timeline = seen.item("dayTimelineBar");
            const std::optional<test::ProbeItem> list = seen.item("dayTimelineList");
            int segments = 0;
            for (const test::ProbeItem& segment : seen.itemsNamed("dayTimelineSegment"))
                segments += timeline && seen.liesInside(segment, *timeline) && seen.insideWindow(segment) ? 1 : 0;
            return timeline && list && segments == 2 && seen.itemInside(*list, "dayAppName", "Alpha")
                   && seen.itemInside(*list, "dayAppName", "Beta");
        },
        "the day's timeline with Alpha and Beta"));
    // The bar draws each application in its colour.
    const QRect barArea = timeline->visibleRect().toAlignedRect();
    const QImage shot = waitForScreenshot([&](const QImage& image) {
        const QImage bar = image.copy(barArea);
        return pixelsNear(bar, alpha, 12) > 150 && pixelsNear(bar, beta, 12) > 150;
    });
    keepScreenshot(shot, "day-page");
    const QImage bar = shot.copy(barArea);
    EXPECT_GT(pixelsNear(bar, alpha, 12), 150);
    EXPECT_GT(pixelsNear(bar, beta, 12), 150);
    // Beta, used longer, takes the wider share of the bar.
    EXPECT_GT(pixelsNear(bar, beta, 12), pixelsNear(bar, alpha, 12));
    EXPECT_TRUE(stop());
}

// With snapshots on at one a minute, the tracker saves a private JPEG of the
// screen into today's folder; "Wrap up today" on the day page sends the
// day's timeline and that snapshot to the fake model and keeps its account
// in the library as a wrap-up, with a copy in the vault.
TEST_F(DayLog, ASnapshotOfTheScreenGoesWithTheWrapUpIntoTheLibrary)
{
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("dayTrackerEnabled", true);
    settings().setBool("dayTrackerSnapshots", true);
    settings().setInteger("dayTrackerIntervalMin", 1);
    settings().setBool("screenCaptureAllowed", true);  // the user allowed the screen earlier
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString("obsidianVaultPath", vault);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-wrapup"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QJsonObject digest{{"titleSuffix", "Roadmap day"},
                             {"summaryMarkdown", "Worked through the roadmap in the editor."},
                             {"unfinished", QJsonArray{"Reply to the budget thread"}},
                             {"progress", QJsonArray{"Roadmap draft half done"}}};
    anthropic.on("POST", "/v1/messages", test::HttpReply::json(anthropicToolUse("write_day_digest", digest)));
    ASSERT_TRUE(start());
    // The right rail folded: the picture positions below are those of the
    // content column without it.
    {
        const std::optional<test::ProbeItem> railToggle = waitForItem("rightRailToggle");
        ASSERT_TRUE(railToggle) << "no right-rail toggle";
        clickItem(*railToggle);
        ASSERT_TRUE(waitForItemGone("companionTodoRail"));
    }

    // The user is at the screen: input within the idle limit of every tick.
    const QString folder = home().dataHome() + "/OvikVoice/daylog/" + QDate::currentDate().toString("yyyy-MM-dd");
    QStringList shots;
    int step = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            display().movePointer(300 + (++step % 2) * 10, 300);
            shots = QDir(folder).entryList({"*.jpg"}, QDir::Files);
            return !shots.isEmpty();
        },
        180000))
        << "no snapshot in " << folder.toStdString();
    QFile shot(folder + "/" + shots.first());
    ASSERT_TRUE(shot.open(QIODevice::ReadOnly));
    const QByteArray jpeg = shot.readAll();
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8\xff")) << "not a JPEG";
    EXPECT_TRUE(QRegularExpression("^\\d{4}\\.jpg$").match(shots.first()).hasMatch()) << shots.first().toStdString();
    EXPECT_EQ(shot.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);

    ASSERT_TRUE(openHomeSection("day"));
    // The day page's "Wrap up today" button, by name.
    const std::optional<test::ProbeItem> wrapUp = waitForItem("dayWrapUp");
    ASSERT_TRUE(wrapUp) << "no Wrap up button on the day page";
    EXPECT_EQ(wrapUp->text, "Wrap up today");
    clickItem(*wrapUp);
    EXPECT_TRUE(waitFor([&] { return anthropic.requestCount() > 0; }, kWaitTimeoutMs))
        << "the click on the Wrap up button asked the model nothing";

    const QString title = QString("하루 정리 — %1월 %2일 (Roadmap day)")
                              .arg(QDate::currentDate().month())
                              .arg(QDate::currentDate().day());
    const auto saved = [&] {
        StoreFile store(storePath());
        return store.value("SELECT count(*) FROM RecordingSession WHERE sourceRaw = 'dayLog' AND title = '" + title + "'")
                   .toInt();
    };
    ASSERT_TRUE(waitFor([&] { return saved() == 1; }, kWaitTimeoutMs)) << "no wrap-up in the library";
    ASSERT_EQ(anthropic.requestCount(), 1);
    const QByteArray request = anthropic.lastRequest().body;
    EXPECT_TRUE(request.contains("image/jpeg")) << "the snapshot did not go with the request";
    EXPECT_TRUE(request.contains(jpeg.left(48).toBase64().left(60))) << "not the saved snapshot";
    EXPECT_TRUE(waitFor([&] { return !filesContaining("Worked through the roadmap in the editor.").filter(vault).isEmpty(); },
                        kWaitTimeoutMs))
        << "no copy in the vault";
    keepScreenshot(waitForScreenshot([](const QImage&) { return true; }), "day-wrapped-up");
    EXPECT_TRUE(stop());
    StoreFile store(storePath());
    EXPECT_EQ(store.value("SELECT count(*) FROM SessionNote WHERE summaryMarkdown LIKE '%Worked through the roadmap%'").toInt(), 1);
}

// Half a minute after midnight in Korea (nine hours ahead of UTC: UTC's date
// is still yesterday's), with the nightly digest's hour at midnight: the
// relay loop's first pass writes the daily note of the local day, with the
// meeting of its first minute and not the one of yesterday's last.
TEST_F(DayLog, JustAfterMidnightInKoreaTheDailyNoteIsTheLocalDays)
{
    ASSERT_TRUE(useClock({.local = QTime(0, 0, 30), .name = "KST"}));
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString("obsidianVaultPath", vault);
    settings().setInteger("nightlyDigestHour", 0);
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(seedMeeting(storePath(), "Dawn standup", "0A4C3C16-2F5B-4E8E-9E53-1B7B2C9D0E01",
                            QDateTime(today, QTime(0, 0, 5)).toUTC()));
    ASSERT_TRUE(seedMeeting(storePath(), "Late review", "0A4C3C16-2F5B-4E8E-9E53-1B7B2C9D0E02",
                            QDateTime(today.addDays(-1), QTime(23, 50)).toUTC()));

    ASSERT_TRUE(start());
    const QString day = today.toString("yyyy-MM-dd");
    const QString note = dailyNote(vault, day);
    ASSERT_FALSE(note.isEmpty()) << "no daily note for " << day.toStdString() << " in "
                                 << QDir(vault + "/OVIK/Daily").entryList(QDir::Files).join(", ").toStdString();
    EXPECT_TRUE(note.startsWith("---\ndate: " + day + "\n")) << note.toStdString();
    EXPECT_TRUE(note.contains("1 meeting")) << note.toStdString();
    EXPECT_TRUE(note.contains("Dawn standup")) << note.toStdString();
    EXPECT_FALSE(note.contains("Late review")) << note.toStdString();
    EXPECT_FALSE(QFile::exists(vault + "/OVIK/Daily/" + today.addDays(-1).toString("yyyy-MM-dd") + ".md"));
    EXPECT_TRUE(stop());
    EXPECT_EQ(settings().string("nightlyDigestLastDay"), day);
}

// On the day the clocks go back in Berlin (03:00 summer time becomes 02:00,
// a day of 25 hours), with the nightly digest due: the daily note holds the
// meetings of the day's first and last hours, not yesterday's last.
TEST_F(DayLog, OnTheDayTheClocksGoBackTheDailyNoteHoldsTheWholeDay)
{
    ASSERT_TRUE(useClock({.offsetMinutes = 60, .name = "CET", .change = CaseClock::Change::back, .changeAt = QTime(3, 0), .daylightName = "CEST"}));
    setLanguage(OvikLanguageChoice::english);
    const QString vault = home().home() + "/Vault";
    ASSERT_TRUE(QDir().mkpath(vault));
    settings().setString("obsidianVaultPath", vault);
    settings().setInteger("nightlyDigestHour", 0);
    const QDate today = QDate::currentDate();
    const QDateTime midnight = today.startOfDay();
    ASSERT_EQ(midnight.secsTo(today.addDays(1).startOfDay()), 25 * 3600) << "not the day the clocks go back";
    ASSERT_TRUE(seedMeeting(storePath(), "First hour sync", "5B0E2C8A-8D61-4C1B-A6E7-2F3D4C5B6A01",
                            QDateTime(today, QTime(0, 20)).toUTC()));
    ASSERT_TRUE(seedMeeting(storePath(), "Last hour wrap", "5B0E2C8A-8D61-4C1B-A6E7-2F3D4C5B6A02",
                            QDateTime(today, QTime(23, 10)).toUTC()));
    ASSERT_TRUE(seedMeeting(storePath(), "Yesterday late", "5B0E2C8A-8D61-4C1B-A6E7-2F3D4C5B6A03",
                            QDateTime(today.addDays(-1), QTime(23, 40)).toUTC()));

    ASSERT_TRUE(start());
    const QString day = today.toString("yyyy-MM-dd");
    const QString note = dailyNote(vault, day);
    ASSERT_FALSE(note.isEmpty()) << "no daily note for " << day.toStdString();
    EXPECT_TRUE(note.contains("2 meetings")) << note.toStdString();
    EXPECT_TRUE(note.contains("First hour sync")) << note.toStdString();
    EXPECT_TRUE(note.contains("Last hour wrap")) << note.toStdString();
    EXPECT_FALSE(note.contains("Yesterday late")) << note.toStdString();
    EXPECT_TRUE(stop());
}

// Across midnight in Korea while the program runs: the day log writes what
// is used before midnight into that day's folder and what is used after it
// into the new day's.
TEST_F(DayLog, AcrossMidnightInKoreaTheDayLogTurnsToTheNewDaysFolder)
{
    if (QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "openbox is missing (scripts/install-deps)";
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    // A minute and a half before midnight: the program is up well before it.
    ASSERT_TRUE(useClock({.local = QTime(23, 58, 30), .name = "KST"}));
    writeHomeFile(".local/share/applications/org.example.Drafts.desktop",
                  "[Desktop Entry]\nType=Application\nName=Drafts\nStartupWMClass=OvikDrafts\nExec=true\n");
    writeHomeFile(".local/share/applications/org.example.Ledger.desktop",
                  "[Desktop Entry]\nType=Application\nName=Ledger\nStartupWMClass=OvikLedger\nExec=true\n");
    settings().setBool("dayTrackerEnabled", true);
    settings().setBool("dayTrackerSnapshots", false);
    setLanguage(OvikLanguageChoice::english);
    const QDate before = QDate::currentDate();
    ASSERT_TRUE(start());

    ovik::test::X11TestWindows windows;
    ASSERT_TRUE(windows.ok());
    const quint32 drafts = windows.create({QRect(40, 40, 300, 200), 0xcc3333, QByteArray("Drafts"),
                                           QByteArray("drafts\0OvikDrafts\0", 18), std::nullopt, true});
    const quint32 ledger = windows.create({QRect(400, 40, 300, 200), 0x3333cc, QByteArray("Ledger"),
                                           QByteArray("ledger\0OvikLedger\0", 18), std::nullopt, true});
    windows.sync();
    const auto bundles = [&](const QDate& day) {
        QStringList list;
        QFile file(home().dataHome() + "/OvikVoice/daylog/" + day.toString("yyyy-MM-dd") + "/timeline.jsonl");
        if (!file.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (auto entry = DayLogTimelineEntry::fromJson(QJsonDocument::fromJson(line).object()))
                list << entry->bundleId;
        return list;
    };
    const auto use = [&](quint32 window) {
        return xdotool({"mousemove", "600", "400"}) && xdotool({"windowactivate", "--sync", QString::number(window)});
    };

    ASSERT_TRUE(use(drafts));
    ASSERT_TRUE(waitFor([&] { return bundles(before).contains("OvikDrafts"); }, kWaitTimeoutMs))
        << bundles(before).join(", ").toStdString();
    ASSERT_EQ(QDate::currentDate(), before) << "the program came up after midnight";
    ASSERT_TRUE(waitFor([&] { return QDate::currentDate() != before; }, 150000));
    const QDate after = QDate::currentDate();
    ASSERT_EQ(after, before.addDays(1));
    ASSERT_TRUE(use(ledger));
    ASSERT_TRUE(waitFor([&] { return bundles(after).contains("OvikLedger"); }, kWaitTimeoutMs))
        << bundles(after).join(", ").toStdString();
    EXPECT_FALSE(bundles(before).contains("OvikLedger")) << "after midnight went into the day before";
    EXPECT_FALSE(bundles(after).contains("OvikDrafts")) << "before midnight went into the new day";

    EXPECT_TRUE(stop());
}

// "Wrap up today" pressed just after midnight in Korea, the program having
// run since before it: the model is told the new day's use only (not the
// day before's), and the wrap-up is kept under the new day's date.
TEST_F(DayLog, AWrapUpJustAfterMidnightInKoreaIsTheNewDays)
{
    ASSERT_TRUE(useClock({.local = QTime(23, 58, 30), .name = "KST"}));
    setLanguage(OvikLanguageChoice::english);
    settings().setBool("dayTrackerEnabled", true);
    settings().setBool("dayTrackerSnapshots", false);
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-midnight"})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    const QJsonObject digest{{"titleSuffix", "After midnight"},
                             {"summaryMarkdown", "Balanced the ledger after midnight."},
                             {"unfinished", QJsonArray{}},
                             {"progress", QJsonArray{}}};
    anthropic.on("POST", "/v1/messages", test::HttpReply::json(anthropicToolUse("write_day_digest", digest)));
    // The two days' timelines: the day before used Drafts to its last
    // minutes, the new day Ledger from its first seconds.
    const QDate before = QDate::currentDate();
    const QDate after = before.addDays(1);
    const double reference = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    const auto entry = [&](const QDate& day, const QTime& time, const char* app) {
        const double seconds = (double(QDateTime(day, time).toMSecsSinceEpoch()) - reference) / 1000.0;
        return QString("{\"timestamp\":%1,\"bundleId\":\"org.example.%2\",\"appName\":\"%2\"}\n")
            .arg(seconds, 0, 'f', 3)
            .arg(app)
            .toUtf8();
    };
    writeHomeFile(".local/share/OvikVoice/daylog/" + before.toString("yyyy-MM-dd") + "/timeline.jsonl",
                  entry(before, QTime(23, 40), "Drafts") + entry(before, QTime(23, 55), "Drafts"));
    writeHomeFile(".local/share/OvikVoice/daylog/" + after.toString("yyyy-MM-dd") + "/timeline.jsonl",
                  entry(after, QTime(0, 0, 5), "Ledger") + entry(after, QTime(0, 0, 20), "Ledger"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(openHomeSection("day"));
    const std::optional<test::ProbeItem> wrapUp = waitForItem("dayWrapUp");
    ASSERT_TRUE(wrapUp) << "no Wrap up button on the day page";
    ASSERT_EQ(QDate::currentDate(), before) << "the program came up after midnight";
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTime() > QDateTime(after, QTime(0, 0, 30)); }, 150000));
    ASSERT_EQ(anthropic.requestCount(), 0);
    clickItem(*wrapUp);
    ASSERT_TRUE(waitFor([&] { return anthropic.requestCount() > 0; }, kWaitTimeoutMs))
        << "the click on the Wrap up button asked the model nothing";
    const QByteArray asked = anthropic.lastRequest().body;
    EXPECT_TRUE(asked.contains("Ledger")) << asked.left(2000).toStdString();
    EXPECT_FALSE(asked.contains("Drafts")) << asked.left(2000).toStdString();
    const QString title = QString("하루 정리 — %1월 %2일 (After midnight)").arg(after.month()).arg(after.day());
    EXPECT_TRUE(waitFor(
        [&] {
            StoreFile store(storePath());
            return store.value("SELECT count(*) FROM RecordingSession WHERE sourceRaw = 'dayLog' AND title = '" + title
                               + "'")
                       .toInt()
                   == 1;
        },
        kWaitTimeoutMs))
        << "no wrap-up titled " << title.toStdString();
    EXPECT_TRUE(stop());
}

} // namespace
