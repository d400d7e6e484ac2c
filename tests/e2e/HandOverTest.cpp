// One instance per user: a second start hands its ovik: URLs to the running
// program and ends.
#include "Harness.h"
#include "Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace ovik;
using namespace ovik::e2e;

using HandOverCase = OvikE2eTest;

TEST_F(HandOverCase, UrlsReachTheRunningProgram)
{
    setLanguage(OvikLanguageChoice::english);
    ASSERT_TRUE(start());
    const qint64 running = pid();

    const HandOver record = handOver({"ovik://record"});
    EXPECT_FALSE(record.crashed);
    EXPECT_EQ(record.exitCode, 0) << record.stderrText.toStdString();
    EXPECT_TRUE(waitForTrace("^url: record$"));

    const HandOver stopUrl = handOver({"ovik:stop"});
    EXPECT_EQ(stopUrl.exitCode, 0) << stopUrl.stderrText.toStdString();
    EXPECT_TRUE(waitForTrace("^url: stop$"));

    // A start without a URL brings the running program forward and ends too.
    EXPECT_EQ(handOver({}).exitCode, 0);
    EXPECT_TRUE(isRunning());
    EXPECT_EQ(pid(), running);
    EXPECT_EQ(processLog().count("started for account"), 1) << "a second instance started instead of handing over";
    EXPECT_TRUE(stop());
}

// Two starts close together, the second carrying ovik://record (as when a
// link is opened while the program is starting), ten times at gaps of 0 to
// 135 ms: each time exactly one process runs on the store, the other hands
// its link over and ends, and the link makes exactly one recording.
TEST_F(HandOverCase, DoubleStartsLeaveOneOwnerAndOneRecording)
{
    if (qEnvironmentVariableIsEmpty("OVIK_TEST_MIC_SINK"))
        GTEST_SKIP() << "PulseAudio test service not running";
    setLanguage(OvikLanguageChoice::english);
    settings().setString("transcribeLocale", "en-US");
    const auto count = [this](const char* pattern) {
        return traceLines().filter(QRegularExpression(QString::fromLatin1(pattern))).size();
    };
    const QString sessions = QFileInfo(storePath()).absolutePath() + "/sessions";
    const auto folders = [&sessions] { return QDir(sessions).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    // A recording stopped before any of its audio reached the disk leaves
    // nothing worth keeping, and the next launch removes its folder: each
    // round's recording is stopped once its microphone file holds more than
    // a header's worth, which on a busy machine can take a few seconds.
    const auto holdsAudio = [&](const QStringList& before) {
        for (const QString& folder : folders())
            if (!before.contains(folder) && QFileInfo(sessions + "/" + folder + "/microphone.m4a").size() > 4096)
                return true;
        return false;
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QStringList before = folders();
        const DoubleStart starts = doubleStart({}, {"ovik://record"}, round * 15);
        ASSERT_TRUE(starts.failure.isEmpty()) << starts.failure.toStdString();
        ASSERT_EQ(starts.owners, 1) << "two processes ran on one store";
        ASSERT_EQ(starts.ended, 1);
        EXPECT_EQ(starts.exitCode, 0);
        ASSERT_TRUE(isRunning());
        ASSERT_TRUE(waitForTrace("^record started, channels: ", 60000));
        ASSERT_TRUE(waitFor([&] { return count("^record started, channels: ") == round + 1; }, kWaitTimeoutMs))
            << "recordings started: " << count("^record started, channels: ");
        EXPECT_EQ(count("^url: record$"), round + 1);
        ASSERT_TRUE(waitFor([&] { return holdsAudio(before); }, kWaitTimeoutMs)) << "no audio reached the disk";
        EXPECT_EQ(handOver({"ovik://stop"}).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return count("^url: stop$") == round + 1; }, kWaitTimeoutMs));
        ASSERT_TRUE(stop());
    }
    const QStringList kept = folders();
    EXPECT_EQ(kept.size(), 10) << kept.join(", ").toStdString();
}
