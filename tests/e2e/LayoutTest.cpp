// Every screen fits: the home window's sections, the record screen, the
// sheets and the program's other windows, opened in English and in Korean
// on screens of several sizes, checked through the screen self-test. A case
// fails when a visible control lies outside its window, two interactive
// controls overlap, or a text is cut without its elision mark. The pictures
// stay in the build folder (e2e-screenshots/Layout.<Case>-<size>-<language>-<screen>.png).
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QRegularExpression>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

class Layout : public OvikE2eTest {
protected:
    // Opens every screen in both languages on an X screen of `screen` and
    // checks each; `sizeName` names the pictures.
    void sweep(const QSize& screen, const QString& sizeName, bool atMinimum = false)
    {
        m_atMinimum = atMinimum;
        ASSERT_TRUE(withScreen(screen));
        // The notch panel is a fixed 680 points tall: it is checked on the
        // screens that hold it, not on one just as high as the minimum.
        if (screen.height() >= 680)
            withNotch();
        settings().setString("transcribeLocale", "en-US");
        settings().setBool("includeSystemAudio", false);
        for (const OvikLanguageChoice language : {OvikLanguageChoice::english, OvikLanguageChoice::korean}) {
            const QString lang = language == OvikLanguageChoice::english ? QStringLiteral("en") : QStringLiteral("ko");
            SCOPED_TRACE(lang.toStdString());
            m_prefix = sizeName + '-' + lang + '-';
            setLanguage(language);
            ASSERT_TRUE(start());
            ASSERT_TRUE(expectOnScreen({"companionHomeView", "homeSidebar", "companionStage"}));
            checkScreen("home");
            sweepSections();
            sweepRecordScreen();
            sweepSheets();
            sweepWindows();
            ASSERT_TRUE(stop());
        }
    }

private:
    // Waits until the screen shows no fault (animations settle) and fails
    // with the faults of the last look when it does not.
    void checkScreen(const QString& name)
    {
        test::ScreenProbe seen;
        QStringList faults;
        waitFor(
            [&] {
                seen = probe();
                faults = seen.error.isEmpty() ? test::layoutFaults(seen) : QStringList{seen.error};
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
        EXPECT_TRUE(faults.isEmpty()) << (m_prefix + name).toStdString() << ":\n"
                                      << faults.join('\n').toStdString() << "\nseen:\n"
                                      << seen.describe().toStdString();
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

    QString m_prefix;
    bool m_atMinimum = false;
};

} // namespace

// The window's minimum (sidebar, the narrowest content and the right rail;
// the first-run story's height): a screen just as large, where the default
// size is the minimum.
TEST_F(Layout, EveryScreenFitsAtTheMinimumSize) { sweep(QSize(1142, 640), "minimum", true); }
// The default size on the 1440 x 900 screen the other cases use.
TEST_F(Layout, EveryScreenFitsAtTheDefaultSize) { sweep(QSize(1440, 900), "default"); }
TEST_F(Layout, EveryScreenFitsOnA1366x768Screen) { sweep(QSize(1366, 768), "1366x768"); }
TEST_F(Layout, EveryScreenFitsOnA2560x1440Screen) { sweep(QSize(2560, 1440), "2560x1440"); }
