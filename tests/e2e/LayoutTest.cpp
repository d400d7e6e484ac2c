// Every screen fits: the home window's sections, a meeting's page (a video
// call whose audio was cleared), the record screen, the sheets and the
// program's other windows, opened in English and in Korean
// on screens of several sizes, and the first-run story's scenes in each of
// the companion's skins, checked through the screen self-test. A case
// fails when a visible control lies outside its window, two interactive
// controls overlap, a text is cut without its elision mark, or a visible
// text is too faint against what it is drawn on (below 4.5 : 1, or 3 : 1 for
// large text; disabled controls aside). The pictures
// stay in the build folder (e2e-screenshots/Layout.<Case>-<size>-<language>-<screen>.png).
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include "Core/AccountDefaults.h"
#include "Core/OvikCloud.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <iostream>
#include <utility>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The title of the meeting the sweep opens in the library.
const QString kVideoCall = QStringLiteral("Quarterly roadmap review with the partner team");

// A finished video call (its app named) with a transcript and notes whose
// audio the retention rule has cleared: its page shows the call's chip in
// the header and the card that says the audio is gone.
void seedClearedVideoCall(const QString& storePath)
{
    QDir().mkpath(QFileInfo(storePath).absolutePath());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(storePath);
    ModelContext* context = container->mainContext();
    auto* session = new RecordingSession(kVideoCall, SessionSource::macMeeting,
                                         QStringLiteral("5E6F7081-92A3-44B5-86C7-D8E9F0A1B2C3"),
                                         QDateTime(QDate(2025, 9, 24), QTime(16, 45), Qt::LocalTime));
    session->setState(SessionState::ready);
    session->setDuration(3725);
    session->setMeetingApp(QStringLiteral("Zoom"));
    context->insert(session);
    session->appendToSegments(new StoredSegment(QStringLiteral("Let's walk through the roadmap for the next quarter."),
                                                2, 8, CaptureChannel::microphone, std::nullopt, true));
    session->appendToSegments(new StoredSegment(QStringLiteral("We would like the export feature a month earlier."),
                                                9, 15, CaptureChannel::systemAudio, QStringLiteral("Ana"), true));
    auto* note = new SessionNote(QString());
    note->setSummaryMarkdown(QStringLiteral("The partner team asked for the export feature a month earlier."));
    note->setDecisionsJSON(QByteArrayLiteral("[\"Move the export feature to October\"]"));
    session->setNote(note);
    context->save();
}

class Layout : public OvikE2eTest {
protected:
    // Opens every screen in both languages on an X screen of `screen` and
    // checks each, and the notch's dashboard; `sizeName` names the pictures.
    void sweep(const QSize& screen, const QString& sizeName, bool atMinimum = false)
    {
        m_atMinimum = atMinimum;
        m_screenSize = screen;
        // The screen is chosen once, before the first launch.
        if (!std::exchange(m_screenChosen, true)) {
            ASSERT_TRUE(withScreen(screen));
            if (m_framed) {
                ASSERT_TRUE(withFramedWindows());
            }
        }
        // The notch panel is a fixed 680 points tall: it is checked on the
        // screens that hold it, not on one just as high as the minimum.
        if (screen.height() >= 680)
            withNotch();
        settings().setString("transcribeLocale", "en-US");
        settings().setBool("includeSystemAudio", false);
        seedClearedVideoCall(storePath());
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            m_prefix = sizeName + '-' + lang + '-';
            setLanguage(language);
            ASSERT_TRUE(start());
            ASSERT_TRUE(expectOnScreen({"companionHomeView", "homeSidebar", "companionStage"}));
            checkScreen("home");
            sweepSections();
            sweepMeetingPage();
            sweepCondition("condition");
            sweepRecordScreen();
            sweepSheets();
            sweepSettingsControls();
            sweepLogoutDialog();
            sweepWindows();
            ASSERT_TRUE(stop());
            sweepMeasuredCondition();
        }
        if (screen.height() >= 680)
            sweepNotchDashboard();
    }

    // The same sweep on a desktop whose window manager draws frames
    // (openbox): the main window lies inside the screen with its frame.
    void sweepFramed(const QSize& screen, const QString& sizeName)
    {
        m_framed = true;
        sweepTour(screen, sizeName);
        sweep(screen, sizeName);
    }

    // The guided tour's first bubble (its title, its faint "Skip" and its
    // step button), on a launch whose tour is not done yet, in both
    // languages. The tour is marked done again afterwards.
    void sweepTour(const QSize& screen, const QString& sizeName)
    {
        m_screenSize = screen;
        m_screenChosen = true;
        ASSERT_TRUE(withScreen(screen));
        if (m_framed) {
            ASSERT_TRUE(withFramedWindows());
        }
        AccountDefaults::setBool(true, QStringLiteral("macOnboarded"), settings());
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            m_prefix = sizeName + '-' + lang + '-';
            setLanguage(language);
            AccountDefaults::setBool(false, QStringLiteral("companionTourDone"), settings());
            ASSERT_TRUE(start());
            const QStringList bubble{"tourBubble", "tourTitle", "tourSkip", "tourSkipLabel", "tourNext"};
            ASSERT_TRUE(expectOnScreen(bubble, kWaitTimeoutMs, "OVIK Orb"));
            checkScreen("tour", bubble);
            ASSERT_TRUE(stop());
        }
        AccountDefaults::setBool(true, QStringLiteral("companionTourDone"), settings());
    }

private:
    // The names of `shown` that the screen does not show, each with why: a
    // control not visible, or a text that is faded out or that the contrast
    // rule cannot measure (nothing known under it).
    static QStringList missing(const test::ScreenProbe& seen, const QStringList& shown)
    {
        QStringList absent;
        for (const QString& name : shown) {
            const std::optional<test::ProbeItem> item = seen.item(name);
            if (!item || item->visibleRect().isEmpty())
                absent << name + QStringLiteral(" (not visible)");
            else if (item->role == QLatin1String("text") && item->opacity < 0.99)
                absent << name + QStringLiteral(" (fading, opacity %1)").arg(item->opacity);
            else if (item->role == QLatin1String("text") && !test::textContrast(*item))
                absent << name + QStringLiteral(" (its contrast is not measured)");
        }
        return absent;
    }

    // Waits until the screen shows no fault (animations settle) and fails
    // with the faults of the last look when it does not. The controls
    // named in `shown` must be on screen (and their texts measured) in the
    // very look that is judged, and still there once the pictures are
    // taken, so that neither the rule nor the pictures judge a screen that
    // closed on its own.
    void checkScreen(const QString& name, const QStringList& shown = {})
    {
        test::ScreenProbe seen;
        QStringList faults;
        waitFor(
            [&] {
                seen = probe();
                faults = seen.error.isEmpty() ? test::layoutFaults(seen) + test::contrastFaults(seen)
                                              : QStringList{seen.error};
                faults += missing(seen, shown);
                return faults.isEmpty() || !isRunning();
            },
            10000);
        const QList<XDisplay::Window> windows = display().windowsOf(pid());
        for (const XDisplay::Window& window : windows) {
            QString which = window.title;
            which.replace(QRegularExpression(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption),
                          QStringLiteral("_"));
            keepScreenshot(display().grab(window), m_prefix + name + (window.title == "OVIK" ? QString() : '-' + which));
        }
        // The main window always fits its screen.
        if (const test::ProbeWindow* main = seen.windowTitled("OVIK")) {
            EXPECT_TRUE(main->screenGeometry.contains(main->geometry))
                << (m_prefix + name).toStdString() << ": the main window is larger than its screen";
            EXPECT_GE(main->geometry.width(), main->minimum.width());
            if (m_atMinimum) {
                EXPECT_EQ(main->geometry.size(), main->minimum) << "the window is not at its minimum size";
            }
        }
        if (m_framed)
            checkFrame(name);
        if (!shown.isEmpty()) {
            // The named texts' measures go to the log, for the record.
            for (const QString& named : shown)
                if (const std::optional<test::ProbeItem> item = seen.item(named))
                    if (const std::optional<test::TextContrast> c = test::textContrast(*item))
                        std::cout << (m_prefix + name).toStdString() << ": " << named.toStdString() << " \""
                                  << item->text.left(40).toStdString() << "\" " << c->text.name().toStdString()
                                  << " on " << c->background.name().toStdString() << " at "
                                  << QString::number(c->ratio, 'f', 2).toStdString() << " : 1\n";
            const QStringList gone = missing(probe(), shown);
            EXPECT_TRUE(gone.isEmpty()) << (m_prefix + name).toStdString()
                                        << ": gone by the time of the pictures: " << gone.join(", ").toStdString();
        }
        EXPECT_TRUE(faults.isEmpty()) << (m_prefix + name).toStdString() << ":\n"
                                      << faults.join('\n').toStdString() << "\nseen:\n"
                                      << seen.describe().toStdString();
    }

    // The main window with the frame the window manager reports for it
    // lies inside the screen.
    void checkFrame(const QString& name)
    {
        const QRect screen(QPoint(0, 0), m_screenSize);
        for (const XDisplay::Window& window : display().windowsOf(pid())) {
            if (window.title != QLatin1String("OVIK"))
                continue;
            const QRect framed = display().frameGeometry(window);
            EXPECT_FALSE(display().frameExtents(window.id).isNull()) << "openbox drew no frame";
            EXPECT_TRUE(screen.contains(framed))
                << (m_prefix + name).toStdString() << ": the framed main window (" << framed.x() << ',' << framed.y()
                << ' ' << framed.width() << 'x' << framed.height() << ") leaves the screen";
        }
    }

    // The Settings sheet's controls further down (the transcription
    // engine's choices), reached with Tab, which scrolls them into view.
    void sweepSettingsControls()
    {
        ASSERT_TRUE(clickItemNamed("settingsButton"));
        ASSERT_TRUE(waitForItem("settingsSheet"));
        ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
        bool focused = false;
        for (int press = 0; press < 120 && !focused; ++press) {
            display().tap(XK_Tab);
            focused = waitFor([this] {
                const std::optional<test::ProbeItem> choice = probe().item("engineLocal");
                return choice && choice->focus;
            }, 300);
        }
        ASSERT_TRUE(focused) << "Tab never reached the transcription engine's choices";
        checkScreen("settings-transcription");
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("settingsSheet"));
    }

    // The dashboard's controls and texts, by name: its buttons ("Brief me"
    // with its label, record, SOLM), the chat column's empty caption ("No
    // conversations yet…"), the briefing card's hint and the usage meter's
    // caption ("updated …").
    inline static const QStringList kDashboard{
        "notchDashboard", "dashboardRecord", "solmToggle", "solmLabel", "todoColumn", "briefButton",
        "briefButtonLabel", "emptyText", "newChatButton", "emptyChatText", "aiUsageMeter", "usageStatus"};

    // The log-out confirmation, opened from the account menu's "Log out":
    // its red destructive label at rest and under the pointer (the lightest
    // face the button takes), then cancelled with Escape.
    void sweepLogoutDialog()
    {
        ASSERT_TRUE(clickItemNamed("chipButton"));
        ASSERT_TRUE(clickItemNamed("logoutItem"));
        const QStringList dialog{"logoutMessage", "logoutCancel", "logoutConfirm"};
        ASSERT_TRUE(expectOnScreen(dialog));
        checkScreen("logout-dialog", dialog);
        const std::optional<test::ProbeItem> confirm = waitForItem("logoutConfirm");
        ASSERT_TRUE(confirm);
        const QPoint over = confirm->screenRect.center().toPoint();
        display().movePointer(over.x(), over.y());
        checkScreen("logout-dialog-hovered", dialog);
        // The red label itself (the text the button draws inside it) is
        // among the texts the rule measured, under the pointer.
        const test::ScreenProbe seen = probe();
        const std::optional<test::ProbeItem> button = seen.item("logoutConfirm");
        ASSERT_TRUE(button);
        std::optional<test::TextContrast> label;
        for (const test::ProbeItem& item : seen.items)
            if (item.role == QLatin1String("text") && item.window == button->window && !item.text.isEmpty()
                && button->screenRect.contains(item.screenRect.center()))
                label = test::textContrast(item);
        ASSERT_TRUE(label) << "the confirm button's label is not measured:\n" << seen.describe().toStdString();
        std::cout << (m_prefix + "logout-dialog-hovered").toStdString() << ": logoutConfirm label "
                  << label->text.name().toStdString() << " on " << label->background.name().toStdString() << " at "
                  << QString::number(label->ratio, 'f', 2).toStdString() << " : 1\n";
        EXPECT_GE(label->ratio, 4.5);
        display().movePointer(m_screenSize.width() - 2, m_screenSize.height() - 2);
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("logoutConfirm"));
    }

    // The notch's dashboard, opened by its self-test, in both languages.
    void sweepNotchDashboard()
    {
        setEnvironment("OVIK_SELFTEST_DASHBOARD", "1");
        // With a key (for a stand-in model service) there is no missing-key
        // notice, and the notch is idle when the self-test asks for the
        // dashboard.
        fakeService(OvikCloud::anthropicHostKey);
        writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":"sk-ant-e2e-layout"})");
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            m_prefix = m_prefix.section('-', 0, 0) + '-' + lang + '-';
            setLanguage(language);
            // The pointer rests away from the notch: the dashboard folds
            // away when the pointer moves over the notch's window outside it.
            display().movePointer(m_screenSize.width() - 2, m_screenSize.height() - 2);
            ASSERT_TRUE(start());
            ASSERT_TRUE(expectOnScreen(kDashboard, kWaitTimeoutMs, "OVIK Notch"));
            // Held open the way a user holds it: the pointer over it.
            const std::optional<test::ProbeItem> board = waitForItem("notchDashboard", kWaitTimeoutMs, "OVIK Notch");
            ASSERT_TRUE(board);
            const QPoint rest = board->screenRect.center().toPoint();
            display().movePointer(rest.x(), rest.y());
            checkScreen("notch-dashboard", kDashboard);
            ASSERT_TRUE(stop());
        }
    }

    // The library's page of the seeded video call: its header with the
    // call's chip, and the card that says its audio was cleared.
    void sweepMeetingPage()
    {
        ASSERT_TRUE(openSection("library"));
        std::optional<test::ProbeItem> row;
        ASSERT_TRUE(waitForScreen(
            [&](const test::ScreenProbe& seen) {
                for (const test::ProbeItem& item : seen.itemsNamed("sessionRow"))
                    if (seen.itemInside(item, QString(), kVideoCall) && seen.insideWindow(item)) {
                        row = item;
                        return true;
                    }
                return false;
            },
            "the seeded video call's row"));
        clickItem(*row);
        const QStringList page{"pageTitle", "pageHeader", "headerDate", "headerDuration", "videoCallText",
                               "retentionTitle"};
        ASSERT_TRUE(expectOnScreen(page));
        checkScreen("meeting-page", page);
        ASSERT_TRUE(openSection("home"));
    }

    void sweepSections()
    {
        const test::ScreenProbe seen = probe();
        QStringList sections;
        for (const test::ProbeItem& item : seen.items)
            if (item.objectName.startsWith("sectionRow_"))
                sections << item.objectName.mid(QStringLiteral("sectionRow_").size());
        EXPECT_TRUE(sections.contains("library")) << seen.describe().toStdString();
        for (const QString& section : sections) {
            SCOPED_TRACE(section.toStdString());
            const std::optional<test::ProbeItem> row = waitForItem("sectionRow_" + section);
            ASSERT_TRUE(row);
            clickItem(*row);
            // The home section is the one the window opens on.
            if (section != "home") {
                ASSERT_TRUE(waitForTrace("^home: section " + section + "$"));
            }
            checkScreen(section);
        }
        const std::optional<test::ProbeItem> home = waitForItem("sectionRow_home");
        ASSERT_TRUE(home);
        clickItem(*home);
    }

    // The Condition section once more: its measure buttons, and the same
    // with the right rail folded.
    void sweepCondition(const QString& state)
    {
        ASSERT_TRUE(openSection("condition"));
        ASSERT_TRUE(expectOnScreen({"conditionPage", "refreshButton"}));
        checkMeasureButtons(state);
        toggleRail();
        ASSERT_TRUE(waitForItemGone("rightRailColumn"));
        scrollConditionToTop();
        checkScreen(state + "-rail-folded");
        checkMeasureButtons(state + "-rail-folded");
        toggleRail();
        ASSERT_TRUE(waitForItem("rightRailSlot"));
        ASSERT_TRUE(openSection("home"));
    }

    // A launch with today's measured day (a readiness score) in the vitals
    // folder: the Condition section with its ring, both ways. The day is
    // taken away again afterwards.
    void sweepMeasuredCondition()
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString dayFile = writeHomeFile(".local/share/OvikVoice/vitals/" + today + ".json", phonesMeasuredDay(today));
        ASSERT_TRUE(start());
        ASSERT_TRUE(openSection("condition"));
        ASSERT_TRUE(waitFor([this] {
            const std::optional<test::ProbeItem> ring = probe().item("ringNumber");
            return ring && ring->text == "74";
        }, kWaitTimeoutMs)) << "the measured day did not reach the section";
        checkScreen("condition-measured");
        sweepCondition("condition-measured");
        ASSERT_TRUE(stop());
        QFile::remove(dayFile);
    }

    // Scrolls the Condition page until its 1, 3 and 5 minute buttons show
    // whole, checks the screen there, and scrolls back to the top.
    void checkMeasureButtons(const QString& name)
    {
        const std::optional<test::ProbeItem> page = waitForItem("conditionPage");
        ASSERT_TRUE(page);
        const QPoint middle = page->screenRect.center().toPoint();
        const auto whole = [](const std::optional<test::ProbeItem>& item) {
            return item && item->visibleRect().height() >= item->rect.height() - 0.5;
        };
        bool shown = false;
        for (int turn = 0; turn < 40 && !shown; ++turn) {
            const test::ScreenProbe seen = probe();
            const std::optional<test::ProbeItem> last = seen.item("length_300");
            shown = whole(seen.item("length_60")) && whole(last);
            if (!shown)
                display().wheel(middle.x(), middle.y(), last && last->rect.top() < page->rect.top() ? -1 : 1);
        }
        ASSERT_TRUE(shown) << "the measure buttons never showed whole:\n" << probe().describe().toStdString();
        checkScreen(name + "-measure");
        scrollConditionToTop();
    }

    void scrollConditionToTop()
    {
        const std::optional<test::ProbeItem> page = waitForItem("conditionPage");
        ASSERT_TRUE(page);
        const QPoint middle = page->screenRect.center().toPoint();
        display().wheel(middle.x(), middle.y(), -60);
    }

    ::testing::AssertionResult openSection(const QString& section)
    {
        const std::optional<test::ProbeItem> row = waitForItem("sectionRow_" + section);
        if (!row)
            return ::testing::AssertionFailure() << "no sidebar row " << section.toStdString();
        clickItem(*row);
        if (section == "home")
            return waitForItem("companionStage") ? ::testing::AssertionSuccess()
                                                 : ::testing::AssertionFailure() << "the home section did not show";
        return waitForTrace("^home: section " + section + "$");
    }

    // Presses the right rail's toggle from the keyboard: on the screens that
    // hold the notch panel, the panel lies over the toolbar's right half.
    void toggleRail()
    {
        ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
        bool focused = false;
        for (int press = 0; press < 80 && !focused; ++press) {
            display().tap(XK_Tab);
            focused = waitFor([this] {
                const std::optional<test::ProbeItem> toggle = probe().item("rightRailToggle");
                return toggle && toggle->focus;
            }, 300);
        }
        ASSERT_TRUE(focused) << "Tab never reached the right rail's toggle";
        display().tap(XK_space);
    }

    void sweepRecordScreen()
    {
        ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
        display().chord({XK_Control_L}, XK_n);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        ASSERT_TRUE(expectOnScreen({"recordingLayout", "statusBar", "stopButton", "liveTranscript", "notesEditor"}));
        checkScreen("record-screen");
        const std::optional<test::ProbeItem> stopButton = waitForItem("stopButton");
        ASSERT_TRUE(stopButton);
        clickItem(*stopButton);
        ASSERT_TRUE(waitForItemGone("recordingLayout", 90000));
        checkScreen("after-recording");
    }

    void sweepSheets()
    {
        const std::optional<test::ProbeItem> home = waitForItem("sectionRow_home");
        ASSERT_TRUE(home);
        clickItem(*home);
        for (const char* opener : {"settingsButton", "skinsButton"}) {
            SCOPED_TRACE(opener);
            const std::optional<test::ProbeItem> button = waitForItem(opener);
            ASSERT_TRUE(button);
            clickItem(*button);
            const QString sheet = QString::fromLatin1(opener) == "settingsButton" ? "settingsSheet" : "skinsSheet";
            const std::optional<test::ProbeItem> shown = waitForItem(sheet);
            ASSERT_TRUE(shown) << sheet.toStdString() << " did not open";
            checkScreen(sheet);
            ASSERT_EQ(handOver({}).exitCode, 0);  // the window has the keyboard
            display().tap(XK_Escape);
            ASSERT_TRUE(waitForItemGone(sheet));
        }
    }

    void sweepWindows()
    {
        // The chat window and the connectors window.
        ASSERT_EQ(handOver({}).exitCode, 0);
        display().chord({XK_Control_L, XK_Shift_L}, XK_j);
        EXPECT_TRUE(waitFor([this] { return probe().windows.size() >= 2 && probeHasWindowOtherThanMain(); }, kWaitTimeoutMs));
        EXPECT_EQ(handOver({"ovik://connectors"}).exitCode, 0);
        EXPECT_TRUE(waitForTrace("^url: connectors$"));
        checkScreen("windows");
    }

    bool probeHasWindowOtherThanMain()
    {
        for (const test::ProbeWindow& w : probe().windows)
            if (w.title != "OVIK" && !w.title.startsWith("OVIK Orb"))
                return true;
        return false;
    }

protected:
    // The first-run story, each scene checked like the screens above: the
    // parcel and the first question in both languages, then the scenes
    // that wear the hatched skin once per skin. Each of those launches
    // stands at the reveal with the answers given and a salt of its own
    // (the skin follows from the answers and the salt), and walks on with
    // the keyboard: Return on the reveal and the naming, Escape on the
    // powers and the connect scene.
    void sweepStory(const QSize& screen = QSize(), const QString& sizeName = QStringLiteral("default"))
    {
        if (screen.isValid()) {
            ASSERT_TRUE(withScreen(screen));
        }
        withFirstRun();
        settings().setBool("includeSystemAudio", false);
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            m_prefix = "story-" + sizeName + '-' + lang + '-';
            setLanguage(language);
            AccountDefaults::setString(std::nullopt, QStringLiteral("hatchProgress"), settings());
            ASSERT_TRUE(start());
            ASSERT_TRUE(expectOnScreen({"arrivalScene", "openBoxButton"}, kWaitTimeoutMs, "OVIK"));
            checkScreen("arrival");
            ASSERT_EQ(handOver({}).exitCode, 0);  // the window takes the keyboard
            display().tap(XK_Return);
            ASSERT_TRUE(expectOnScreen({"interviewScene", "questionTitle"}, kWaitTimeoutMs, "OVIK"));
            checkScreen("interview");
            ASSERT_TRUE(stop());
        }

        const int skins = 6;
        QStringList seen;
        for (int salt = 0; salt < 60 && seen.size() < skins; ++salt) {
            const OvikLanguageChoice language = seen.size() % 2 ? OvikLanguageChoice::korean : OvikLanguageChoice::english;
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            setLanguage(language);
            const QJsonObject progress{{"scene", "reveal"},   {"pace", "steady"},         {"tone", "warm"},
                                       {"focus", "meetings"}, {"salt", salt},             {"rerollsLeft", 0},
                                       {"companionName", "Mochi"}, {"ownerName", "Kim"}, {"xp", 0}};
            AccountDefaults::setString(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact)),
                                       QStringLiteral("hatchProgress"), settings());
            ASSERT_TRUE(start());
            const std::optional<test::ProbeItem> line = waitForItem("skinLine", kWaitTimeoutMs, "OVIK");
            ASSERT_TRUE(line) << "the reveal shows no skin";
            const QString skin = line->text.section(QStringLiteral(" · "), 0, 0).trimmed();
            if (skin.isEmpty() || seen.contains(skin)) {
                ASSERT_TRUE(stop());
                continue;
            }
            seen << skin;
            SCOPED_TRACE(skin.toStdString());
            m_prefix = "story-" + sizeName + '-' + skin + '-' + lang + '-';
            checkScreen("reveal");
            ASSERT_EQ(handOver({}).exitCode, 0);
            const auto next = [this](quint32 key, const QString& scene) {
                display().tap(key);
                return waitForTrace("^onboarding: scene " + scene + "$");
            };
            ASSERT_TRUE(next(XK_Return, "naming"));
            checkScreen("naming");
            ASSERT_TRUE(next(XK_Return, "powers"));
            checkScreen("powers");
            ASSERT_TRUE(next(XK_Escape, "connect"));
            checkScreen("connect");
            ASSERT_TRUE(next(XK_Escape, "done"));
            checkScreen("done");
            ASSERT_TRUE(stop());
        }
        EXPECT_EQ(seen.size(), skins) << "skins seen: " << seen.join(", ").toStdString();
    }

private:
    QString m_prefix;
    bool m_atMinimum = false;
    bool m_framed = false;
    bool m_screenChosen = false;
    QSize m_screenSize;
};

} // namespace

// The window's minimum (sidebar, the narrowest content and the right rail;
// the first-run story's height): a screen just as large, where the default
// size is the minimum.
TEST_F(Layout, EveryScreenFitsAtTheMinimumSize) { sweep(QSize(1142, 640), "minimum", true); }
// The default size on the 1440 x 900 screen the other cases use.
TEST_F(Layout, EveryScreenFitsAtTheDefaultSize) { sweep(QSize(1440, 900), "default"); }
// Under a window manager that draws frames, as on a laptop's desktop.
TEST_F(Layout, EveryScreenFitsOnA1366x768Screen) { sweepFramed(QSize(1366, 768), "1366x768"); }
TEST_F(Layout, EveryScreenFitsOnA2560x1440Screen) { sweep(QSize(2560, 1440), "2560x1440"); }

// The first-run story's texts on the skins' colours, on the screen the
// other cases use and on one just as large as the window's minimum.
TEST_F(Layout, TheStoryReadsInEverySkin) { sweepStory(); }
TEST_F(Layout, TheStoryReadsInEverySkinAtTheMinimumSize) { sweepStory(QSize(1142, 640), "minimum"); }
