/*
 * Checks the listing of programs that record an input against a live PulseAudio service, with
 * parecord child processes as the other programs. The fixture skips both tests when
 * OVIK_TEST_MIC_SOURCE is unset or empty. One test compares the listing while three recordings
 * run, one of them by this process; the other names a server socket that does not exist and
 * expects an empty list from one call and an error from the other.
 */
#include "Capture/CaptureError.h"
#include "Capture/MicActivity.h"
#include "Capture/MicCapture.h"

#include "CaptureTestSupport.h"
#include "TempHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class MicActivityTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SOURCE"))
            GTEST_SKIP() << "PulseAudio test service not running";
    }

    static bool lists(qint64 pid)
    {
        for (const auto& u : MicActivity::activeInputUsers()) {
            if (u.pid == pid)
                return true;
        }
        return false;
    }
};

} // namespace

// Another program recording the microphone is listed under its program
// name; one recording an output's monitor is not, and this program's own
// recording never is.
TEST_F(MicActivityTest, ListsOtherProgramsRecordingAnInput)
{
    MicCapture own;
    own.start(home().tempDir(), {});
    EXPECT_FALSE(lists(QCoreApplication::applicationPid()));

    QProcess mic;
    QProcess monitor;
    mic.start("parecord", {"--device=" + qEnvironmentVariable("OVIK_TEST_MIC_SOURCE"), "/dev/null"});
    monitor.start("parecord", {"--device=" + qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK") + ".monitor", "/dev/null"});
    ASSERT_TRUE(mic.waitForStarted(5000));
    ASSERT_TRUE(monitor.waitForStarted(5000));

    std::optional<MicActivity::MicUser> found;
    // A started process has not necessarily opened its recording stream yet, so the listing is
    // polled for up to five seconds.
    waitUntil(
        [&] {
            for (const auto& u : MicActivity::activeInputUsers()) {
                if (u.pid == mic.processId())
                    found = u;
            }
            return found.has_value();
        },
        5000);
    ASSERT_TRUE(found);
    // parecord is another name of pacat: the program's own name is listed.
    const QString program = QFileInfo(QStandardPaths::findExecutable("parecord")).canonicalFilePath();
    EXPECT_EQ(found->bundleID, std::optional<QString>(QFileInfo(program).fileName()));
    EXPECT_FALSE(lists(monitor.processId()));
    EXPECT_FALSE(lists(QCoreApplication::applicationPid()));
    // Three is the number of recordings started here: this process's own, the one of the input and
    // the one of the monitor.
    EXPECT_GE(MicActivity::processObjects().size(), 3);

    mic.terminate();
    monitor.terminate();
    mic.waitForFinished(5000);
    monitor.waitForFinished(5000);
    // QProcess::processId() is 0 once the process has ended, so the pid saved in found is the one
    // that shows the entry has gone.
    EXPECT_TRUE(waitUntil([&] { return !lists(mic.processId()) && !lists(found->pid); }, 5000));
    own.stop();
}

TEST_F(MicActivityTest, UnreachableServerGivesNoUsers)
{
    ScopedEnvironment server("PULSE_SERVER", QString("unix:" + home().root() + "/none").toUtf8());
    EXPECT_TRUE(MicActivity::activeInputUsers().isEmpty());
    try {
        MicActivity::processObjects();
        FAIL() << "listed a missing server";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.kind(), CaptureError::ioProcFailed);
        EXPECT_NE(e.status(), 0);
    }
}
