// One instance per user: a second start hands its ovik: URLs to the running
// program and ends.
#include "Harness.h"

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
