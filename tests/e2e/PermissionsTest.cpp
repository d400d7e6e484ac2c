// The permission coach in the running program: the home window's
// microphone notice opens the desktop's sound settings, or, where the
// desktop has none, the coach's floating panel.
#include "Harness.h"
#include "Wait.h"
#include "XDisplay.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

using namespace ovik;
using namespace ovik::e2e;

namespace {

// The notice's "Open Settings" capsule.
const QRgb kOrange = QColor(0xFF, 0xA5, 0x00).rgb();

// The middle of the pixels near `colour` inside `area`; (-1, -1) when there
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
        const QImage before = waitForWindow("^OVIK$");
        if (before.isNull())
            return ::testing::AssertionFailure() << "no main window";
        if (centreOf(before, kOrange, QRect(before.width() / 2, 0, before.width() / 2, 220), 12, 200).x() >= 0)
            return ::testing::AssertionFailure() << "something orange where the notice's button will be";
        handOver({"ovik://record"});
        if (::testing::AssertionResult failed = waitForTrace("^record start failed: microphonePermissionDenied$");
            !failed)
            return failed;
        QPoint button(-1, -1);
        const QImage notice = waitForWindow("^OVIK$", [&](const QImage& p) {
            button = centreOf(p, kOrange, QRect(p.width() / 2, 0, p.width() / 2, 220), 12, 200);
            return button.x() >= 0;
        });
        if (notice.isNull())
            return ::testing::AssertionFailure() << "no microphone notice with its settings button";
        keepScreenshot(notice, "microphone-notice");
        for (const XDisplay::Window& w : display().windowsOf(pid())) {
            if (w.title == "OVIK") {
                display().click(w.x + button.x(), w.y + button.y());
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no main window";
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
    const QImage panel = waitForWindow("^OVIK Permission$", [](const QImage& p) {
        return p.width() == 460 && p.height() == 190 && pixelsNear(p, qRgb(255, 255, 255), 40) > 200;
    });
    ASSERT_FALSE(panel.isNull()) << "no coach panel";
    keepScreenshot(panel, "coach-panel");
    EXPECT_TRUE(stop());
}
