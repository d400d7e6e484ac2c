// The permission coach in the running program: the home window's
// microphone notice opens the desktop's sound settings, or, where the
// desktop has none, the coach's floating panel.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

using namespace ovik;
using namespace ovik::e2e;

namespace {

class Permissions : public OvikE2eTest {
protected:
    // A program whose sound server has no microphone: a recording fails
    // with the microphone notice.
    void withoutMicrophone() { setEnvironment("PULSE_SERVER", "unix:" + home().root() + "/no-sound-server"); }

    // A fake settings program on PATH that writes its arguments, one a line,
    // to <name>.args beside it.
    QString addFakeProgram(const QString& name)
    {
        const QString bin = home().root() + "/fake-bin";
        QDir().mkpath(bin);
        const QString out = bin + "/" + name + ".args";
        QFile script(bin + "/" + name);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.toUtf8() + ".tmp\" && mv \"" + out.toUtf8()
                     + ".tmp\" \"" + out.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setEnvironment("PATH", bin + ":" + qEnvironmentVariable("PATH"));
        return out;
    }

    // Starts a recording, waits for the microphone notice and presses its
    // "Open Settings".
    ::testing::AssertionResult pressOpenSettings()
    {
        if (::testing::AssertionResult home = expectOnScreen({"homeToolbar", "bannerColumn"}, kWaitTimeoutMs, "OVIK");
            !home)
            return home;
        if (waitForItem("bannerAction", 0))
            return ::testing::AssertionFailure() << "a banner offers an action before the recording";
        // The missing-key notice above it leaves after 8 s and the banners
        // move up: the press waits for it, so that it lands where it aims.
        if (::testing::AssertionResult gone = waitForItemGone("noticeBanner"); !gone)
            return gone;
        handOver({"ovik://record"});
        if (::testing::AssertionResult failed = waitForTrace("^record start failed: microphonePermissionDenied$");
            !failed)
            return failed;
        // The home window's error banner speaks of the microphone and offers
        // the settings.
        // The banner slides and fades in: the press waits until its button
        // stands still (the same place in two looks in a row).
        std::optional<test::ProbeItem> action;
        std::optional<QRectF> lastPlace;
        if (::testing::AssertionResult shown = waitForScreen(
                [&](const test::ScreenProbe& seen) {
                    const test::ProbeWindow* home = seen.windowTitled("OVIK");
                    const std::optional<test::ProbeItem> banner = home ? seen.item("errorBanner", home->index) : std::nullopt;
                    if (!banner)
                        return false;
                    const std::optional<test::ProbeItem> text = seen.itemInside(*banner, "bannerText");
                    action = seen.itemInside(*banner, "bannerAction");
                    if (!(text && text->text.contains("microphone", Qt::CaseInsensitive) && action
                          && seen.itemInside(*action, QString(), "Open Settings") && seen.insideWindow(*action)))
                        return false;
                    const bool still = lastPlace == action->screenRect;
                    lastPlace = action->screenRect;
                    return still;
                },
                "the microphone notice with its Open Settings");
            !shown)
            return shown;
        keepScreenshot(waitForWindow("^OVIK$"), "microphone-notice");
        clickItem(*action);
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// On GNOME the notice's button starts gnome-control-center on its sound page.
TEST_F(Permissions, MicrophoneNoticeOpensTheDesktopsSoundSettings)
{
    setLanguage(OvikLanguageChoice::english);
    withoutMicrophone();
    setEnvironment("XDG_CURRENT_DESKTOP", "GNOME");
    const QString args = addFakeProgram("gnome-control-center");
    ASSERT_TRUE(start());
    ASSERT_TRUE(pressOpenSettings());
    ASSERT_TRUE(waitForTrace("^permission: guide microphone \\(settings opened\\)$"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(args); }, kWaitTimeoutMs));
    QFile file(args);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "sound\n");
    EXPECT_FALSE(traceLines().contains(QRegularExpression("^permission: panel ")));
    EXPECT_TRUE(stop());
}

// Without a settings program the coach's panel says what to do.
TEST_F(Permissions, WithoutSoundSettingsTheCoachShowsItsPanel)
{
    setLanguage(OvikLanguageChoice::english);
    withoutMicrophone();
    setEnvironment("XDG_CURRENT_DESKTOP", "XFCE");
    setEnvironment("PATH", "/usr/bin:/bin");
    ASSERT_TRUE(start());
    ASSERT_TRUE(pressOpenSettings());
    ASSERT_TRUE(waitForTrace("^permission: guide microphone$"));
    ASSERT_TRUE(waitForTrace("^permission: panel microphone$"));
    // The coach's panel, by its named parts: the close button and what to do.
    ASSERT_TRUE(expectOnScreen({"permissionPanelClose", "permissionPanelHeadline"}, kWaitTimeoutMs, "OVIK Permission"))
        << "no coach panel";
    const test::ScreenProbe seen = probe();
    const test::ProbeWindow* window = seen.windowTitled("OVIK Permission");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->geometry.size(), QSize(460, 190));
    const std::optional<test::ProbeItem> headline = seen.item("permissionPanelHeadline", window->index);
    ASSERT_TRUE(headline);
    EXPECT_TRUE(headline->text.contains("microphone", Qt::CaseInsensitive)) << headline->text.toStdString();
    const QImage panel = waitForWindow("^OVIK Permission$");
    ASSERT_FALSE(panel.isNull()) << "no picture of the coach panel";
    keepScreenshot(panel, "coach-panel");
    EXPECT_TRUE(stop());
}
