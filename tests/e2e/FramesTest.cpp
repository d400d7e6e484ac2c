// The main window under a window manager that draws frames (openbox), on
// the screens people have: the window with its frame lies inside the
// screen, its sidebar's last controls show, the notch's bar and the
// floating orb cover none of its controls, and a restart brings it back
// where it was left. The chat window, too, fits with its frame and comes
// back where it was left. Checked from outside: the window's geometry and frame
// as the X server and the window manager report them, and the controls on
// screen by name.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QProcess>
#include <QThread>

#include <X11/keysym.h>

using namespace ovik;
using namespace ovik::e2e;

namespace {

class Frames : public OvikE2eTest {
protected:
    // The main window (or the program's window titled `title`) once the
    // window manager has framed it and it holds still; absent when it never
    // does. The program places its window once
    // the window manager has framed it; on a loaded machine (or in the
    // sanitizer build) that can come well after the frame first shows, so
    // the window counts as still only when it has not moved for two seconds.
    static constexpr int kStillReadings = 10;

    std::optional<XDisplay::Window> settledMainWindow(const QString& title = QStringLiteral("OVIK"))
    {
        std::optional<XDisplay::Window> last;
        QRect lastFrame;
        int still = 0;
        waitFor(
            [&] {
                std::optional<XDisplay::Window> now;
                for (const XDisplay::Window& w : display().windowsOf(pid()))
                    if (w.title == title)
                        now = w;
                const bool framed = now && !display().frameExtents(now->id).isNull();
                const QRect frame = now ? display().frameGeometry(*now) : QRect();
                still = framed && last && frame == lastFrame && now->width == last->width ? still + 1 : 0;
                last = now;
                lastFrame = frame;
                if (still < kStillReadings)
                    QThread::msleep(200);
                return still >= kStillReadings || !isRunning();
            },
            kWaitTimeoutMs);
        if (still < kStillReadings)
            return std::nullopt;
        return last;
    }

    // Opens the chat window with its hotkey; the window once framed and
    // still.
    std::optional<XDisplay::Window> openChatWindow()
    {
        display().chord({XK_Control_L, XK_Shift_L}, XK_j);
        if (!waitForItem("chatWindowView", kWaitTimeoutMs, "OVIK Chat"))
            return std::nullopt;
        return settledMainWindow(QStringLiteral("OVIK Chat"));
    }

    static QString describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // The interactive controls of the main window whose visible part on the
    // screen meets `area`.
    static QStringList controlsUnder(const test::ScreenProbe& seen, const QRectF& area)
    {
        QStringList found;
        const test::ProbeWindow* main = seen.windowTitled(QStringLiteral("OVIK"));
        if (!main)
            return {QStringLiteral("(no main window)")};
        for (const test::ProbeItem& item : seen.itemsOf(main->index)) {
            if (!item.interactive || !item.layer.isEmpty())
                continue;
            const QRectF visible = item.visibleRect().translated(item.screenRect.topLeft() - item.rect.topLeft());
            if (visible.isEmpty())
                continue;
            const QRectF overlap = visible.intersected(area);
            if (overlap.width() > 0.5 && overlap.height() > 0.5)
                found << item.objectName + ' ' + describe(visible.toAlignedRect());
        }
        return found;
    }

    // The default window on a `screen`-sized desktop with openbox and the
    // notch: everything the issue names.
    void checkDefaultPlacement(const QSize& screen)
    {
        ASSERT_TRUE(withScreen(screen));
        ASSERT_TRUE(withFramedWindows());
        withNotch();
        settings().setBool("includeSystemAudio", false);
        settings().setString("transcribeLocale", "en-US");
        setLanguage(OvikLanguageChoice::english);
        ASSERT_TRUE(start());
        ASSERT_TRUE(expectOnScreen({"companionHomeView", "homeSidebar", "settingsButton", "rightRailToggle"}));
        const std::optional<XDisplay::Window> main = settledMainWindow();
        ASSERT_TRUE(main) << "the main window was never framed and still";
        const QRect desk(QPoint(0, 0), screen);
        const QRect frame = display().frameGeometry(*main);
        EXPECT_GT(display().frameExtents(main->id).top(), 0) << "openbox drew no title bar";
        keepScreenshot(display().grabScreen(desk), QStringLiteral("home"));
        EXPECT_TRUE(desk.contains(frame)) << "the framed window " << describe(frame).toStdString()
                                          << " leaves the screen " << describe(desk).toStdString();

        // The sidebar's last control and the account menu's last item show whole.
        const std::optional<test::ProbeItem> settingsButton = waitForItem("settingsButton");
        ASSERT_TRUE(settingsButton);
        EXPECT_TRUE(desk.contains(settingsButton->screenRect.toAlignedRect()))
            << "Settings " << describe(settingsButton->screenRect.toAlignedRect()).toStdString();
        ASSERT_TRUE(clickItemNamed("chipButton"));
        const std::optional<test::ProbeItem> logout = waitForItem("logoutItem");
        ASSERT_TRUE(logout) << "the account menu did not open";
        EXPECT_TRUE(desk.contains(logout->screenRect.toAlignedRect()))
            << "Log out " << describe(logout->screenRect.toAlignedRect()).toStdString();
        display().tap(XK_Escape);
        ASSERT_TRUE(waitForItemGone("logoutItem"));

        // The floating orb's face covers no control of the main window.
        const std::optional<test::ProbeItem> orb = waitForItem("orbFace");
        ASSERT_TRUE(orb) << "no floating orb";
        const QStringList underOrb = controlsUnder(probe(), orb->screenRect);
        EXPECT_TRUE(underOrb.isEmpty()) << "under the orb " << describe(orb->screenRect.toAlignedRect()).toStdString()
                                        << ":\n" << underOrb.join('\n').toStdString();

        // While recording, the notch's bar covers none of them either.
        ASSERT_EQ(handOver({"ovik://record"}).exitCode, 0);
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        const std::optional<test::ProbeItem> capsule = waitForItem("recordingLabel", kWaitTimeoutMs, "OVIK Notch");
        ASSERT_TRUE(capsule) << "the notch shows no recording bar:\n" << probe().describe().toStdString();
        const std::optional<test::ProbeItem> bar = waitForItem("notchBackdrop", kWaitTimeoutMs, "OVIK Notch");
        ASSERT_TRUE(bar);
        const QStringList underBar = controlsUnder(probe(), bar->screenRect);
        EXPECT_TRUE(underBar.isEmpty()) << "under the notch's bar " << describe(bar->screenRect.toAlignedRect()).toStdString()
                                        << ":\n" << underBar.join('\n').toStdString();
        keepScreenshot(display().grabScreen(desk), QStringLiteral("recording"));
        ASSERT_EQ(handOver({"ovik://stop"}).exitCode, 0);
        ASSERT_TRUE(stop());
    }

    // Moves and resizes the window as a user would, through the window
    // manager (xdotool asks it).
    bool moveAndResize(const XDisplay::Window& window, const QRect& to)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowsize"), QString::number(window.id), QString::number(to.width()),
                                  QString::number(to.height()), QStringLiteral("windowmove"),
                                  QString::number(window.id), QString::number(to.x()), QString::number(to.y())})
            == 0;
    }
};

} // namespace

TEST_F(Frames, DefaultWindowFitsA1366x768ScreenWithItsFrame) { checkDefaultPlacement(QSize(1366, 768)); }
TEST_F(Frames, DefaultWindowFitsA1920x1080ScreenWithItsFrame) { checkDefaultPlacement(QSize(1920, 1080)); }
TEST_F(Frames, DefaultWindowFitsA2560x1440ScreenWithItsFrame) { checkDefaultPlacement(QSize(2560, 1440)); }

// A new user: nothing stored, the first-run story's window fits with its
// frame; once the program has run, its place is stored.
TEST_F(Frames, NewUsersWindowFitsWithItsFrame)
{
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    withNothingWritten();
    ASSERT_TRUE(start());
    const std::optional<XDisplay::Window> main = settledMainWindow();
    ASSERT_TRUE(main);
    const QRect frame = display().frameGeometry(*main);
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(frame)) << describe(frame).toStdString();
    ASSERT_TRUE(stop());
    EXPECT_TRUE(settings().string("mainWindowGeometry").has_value());
}

// The size and place the user left the window at come back at the next
// launch; a stored place off the screen (another monitor, a larger screen
// before) comes back clamped into it, frame included.
TEST_F(Frames, RestartKeepsTheWindowsSizeAndPlace)
{
    ASSERT_TRUE(withScreen(QSize(1366, 768)));
    ASSERT_TRUE(withFramedWindows());
    withNotch();
    setLanguage(OvikLanguageChoice::korean);
    ASSERT_TRUE(start());
    std::optional<XDisplay::Window> main = settledMainWindow();
    ASSERT_TRUE(main);
    const QRect asOpened(main->x, main->y, main->width, main->height);
    // As a user drags it; asked again when the window manager was still busy
    // with the window's first placement.
    bool moved = false;
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        ASSERT_TRUE(moveAndResize(*main, QRect(30, 100, 1180, 650)));
        moved = waitFor([&] {
            main = settledMainWindow();
            return main && QRect(main->x, main->y, main->width, main->height) != asOpened
                && QSize(main->width, main->height) == QSize(1180, 650);
        }, 5000);
    }
    ASSERT_TRUE(moved) << "the window manager did not move the window";
    const QRect left(main->x, main->y, main->width, main->height);
    EXPECT_EQ(left.size(), QSize(1180, 650));
    // Stored within half a second of the move.
    ASSERT_TRUE(waitFor([&] { return settings().string("mainWindowGeometry").has_value(); }, kWaitTimeoutMs));
    ASSERT_TRUE(stop());

    ASSERT_TRUE(start());
    main = settledMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(QRect(main->x, main->y, main->width, main->height), left)
        << "left at " << describe(left).toStdString() << ", back at "
        << describe(QRect(main->x, main->y, main->width, main->height)).toStdString();
    // Laid out for the size it came back at.
    ASSERT_TRUE(expectOnScreen({"companionHomeView", "homeSidebar", "newChatButton", "settingsButton"}));
    test::ScreenProbe seen;
    waitFor([&] {
        seen = probe();
        return test::layoutFaults(seen).isEmpty();
    }, 10000);
    EXPECT_TRUE(test::layoutFaults(seen).isEmpty())
        << test::layoutFaults(seen).join(QLatin1Char('\n')).toStdString() << "\nseen:\n" << seen.describe().toStdString();
    keepScreenshot(display().grabScreen(QRect(0, 0, 1366, 768)), QStringLiteral("restored"));
    ASSERT_TRUE(stop());

    for (const char* stored : {"3000,2000,4000,3000", "-500,-300,900,700", "0,0,1366,768"}) {
        SCOPED_TRACE(stored);
        settings().setString("mainWindowGeometry", QString::fromLatin1(stored));
        ASSERT_TRUE(start());
        main = settledMainWindow();
        ASSERT_TRUE(main);
        const QRect frame = display().frameGeometry(*main);
        EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(frame)) << describe(frame).toStdString();
        // At least the minimum the frame leaves room for.
        EXPECT_GE(main->width, 900);
        ASSERT_TRUE(stop());
    }
}

// The chat window on a screen as low as the main window's minimum: with its
// frame it lies inside the screen; moved and resized, it comes back there
// at the next launch; a stored place off the screen comes back inside it.
TEST_F(Frames, TheChatWindowFitsWithItsFrameAndComesBackWhereItWasLeft)
{
    const QRect desk(0, 0, 1142, 640);
    ASSERT_TRUE(withScreen(desk.size()));
    ASSERT_TRUE(withFramedWindows());
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    std::optional<XDisplay::Window> chat = openChatWindow();
    ASSERT_TRUE(chat) << "the chat window was never framed and still";
    QRect frame = display().frameGeometry(*chat);
    EXPECT_GT(display().frameExtents(chat->id).top(), 0) << "openbox drew no title bar";
    keepScreenshot(display().grabScreen(desk), QStringLiteral("chat-window"));
    EXPECT_TRUE(desk.contains(frame)) << "the framed chat window " << describe(frame).toStdString()
                                      << " leaves the screen " << describe(desk).toStdString();

    // Moved and resized as a user would; stored, and back at the next launch.
    const QRect wanted(60, 80, 480, 420);
    bool moved = false;
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        ASSERT_TRUE(moveAndResize(*chat, wanted));
        moved = waitFor([&] {
            chat = settledMainWindow(QStringLiteral("OVIK Chat"));
            return chat && QSize(chat->width, chat->height) == wanted.size();
        }, 5000);
    }
    ASSERT_TRUE(moved) << "the window manager did not resize the chat window";
    const QRect left(chat->x, chat->y, chat->width, chat->height);
    ASSERT_TRUE(waitFor([&] { return settings().string("chatWindowGeometry") == QStringLiteral("%1,%2,%3,%4")
                                                                                 .arg(left.x()).arg(left.y())
                                                                                 .arg(left.width()).arg(left.height()); },
                        kWaitTimeoutMs))
        << "stored: " << settings().string("chatWindowGeometry").value_or("(nothing)").toStdString();
    ASSERT_TRUE(stop());

    ASSERT_TRUE(start());
    chat = openChatWindow();
    ASSERT_TRUE(chat);
    EXPECT_EQ(QRect(chat->x, chat->y, chat->width, chat->height), left)
        << "left at " << describe(left).toStdString() << ", back at "
        << describe(QRect(chat->x, chat->y, chat->width, chat->height)).toStdString();
    ASSERT_TRUE(stop());

    settings().setString("chatWindowGeometry", QStringLiteral("900,500,700,900"));
    ASSERT_TRUE(start());
    chat = openChatWindow();
    ASSERT_TRUE(chat);
    frame = display().frameGeometry(*chat);
    EXPECT_TRUE(desk.contains(frame)) << "a stored place off the screen came back at " << describe(frame).toStdString();
    ASSERT_TRUE(stop());
}
