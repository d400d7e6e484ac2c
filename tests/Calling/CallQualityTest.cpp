/*
 * Checks the arithmetic behind call quality, with no audio or network involved. A snapshot turns
 * round trip, buffering and loss into a mean opinion score and a label, a report averages
 * snapshots and converts them to and from JSON, and the monitor builds snapshots from recorded
 * traffic and jitter statistics. Times are passed to the monitor in microseconds, so round trips
 * can be worked out exactly. Bit rates depend on the real time between snapshots, so they are
 * checked by bounds and ratios.
 */
#include "Calling/CallQuality.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovik;

TEST(CallQuality, MeanOpinionScoresAndLabels)
{
    struct Case {
        double rtt, buffer, loss;
        double mos;
        const char* label;
    };
    // Rows that differ in one value show its effect: at 100 ms and 60 ms, loss of 0, 3 and 5
    // percent gives 4.34, 3.85 and 3.52. Raising the buffer to 200 ms at 5 percent lowers 3.52 to
    // 2.70.
    const Case cases[] = {
        {0, 0, 0, 4.40, "아주 좋음 (일반 통화보다 나음)"},
        {100, 60, 0, 4.34, "아주 좋음 (일반 통화보다 나음)"},
        {100, 60, 0.05, 3.52, "보통 (약간 거슬림)"},
        {300, 200, 0.10, 1.41, "매우 나쁨"},
        {100, 60, 0.03, 3.85, "좋음"},
        {100, 200, 0.05, 2.70, "나쁨 (끊김 체감)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CallQualitySnapshot s;
        s.roundTripMilliseconds = c.rtt;
        s.jitterBufferMilliseconds = c.buffer;
        s.lossRate = c.loss;
        EXPECT_NEAR(s.meanOpinionScore(), c.mos, 0.005);
        EXPECT_EQ(s.qualityLabel(), QString::fromUtf8(c.label));
    }
    CallQualitySnapshot d;
    d.roundTripMilliseconds = 100;
    d.jitterBufferMilliseconds = 60;
    // Half the round trip plus the buffer is 50 + 60 = 110 ms, and the expected delay is 15 ms
    // above that.
    EXPECT_DOUBLE_EQ(d.effectiveDelayMilliseconds(), 125);
}

// With no samples there is nothing to divide by, so averages must come out as 0 and the text must
// still be complete.
TEST(CallQuality, ReportOfNothingShowsZeros)
{
    const CallQualityReport empty;
    EXPECT_EQ(empty.averageMOS(), 0);
    EXPECT_EQ(empty.minimumMOS(), 0);
    EXPECT_EQ(empty.poorFraction(), 0);
    EXPECT_EQ(empty.summaryLines(), (QStringList{"평균 MOS 0.00 / 최저 0.00", "평균 손실률 0.00%",
                                                 "평균 왕복 지연 0ms", "품질 불량 구간 0%"}));
}

TEST(CallQuality, ReportSummarisesItsSamples)
{
    CallQualitySnapshot good; // 4.40
    CallQualitySnapshot bad;
    bad.roundTripMilliseconds = 300;
    bad.jitterBufferMilliseconds = 200;
    bad.lossRate = 0.10; // 1.41
    const CallQualityReport r{{good, bad}};
    EXPECT_NEAR(r.averageMOS(), (good.meanOpinionScore() + bad.meanOpinionScore()) / 2, 1e-12);
    EXPECT_NEAR(r.minimumMOS(), bad.meanOpinionScore(), 1e-12);
    EXPECT_DOUBLE_EQ(r.poorFraction(), 0.5);
    const QStringList lines = r.summaryLines();
    // Plain means over both samples: (0 + 0.10) / 2 is 5 percent and (0 + 300) / 2 is 150 ms.
    EXPECT_EQ(lines[1], "평균 손실률 5.00%");
    EXPECT_EQ(lines[2], "평균 왕복 지연 150ms");
    EXPECT_EQ(lines[3], "품질 불량 구간 50%");

    const auto back = CallQualityReport::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples, r.samples);
    QJsonObject missing = good.toJson();
    missing.remove("underruns");
    // One missing field rejects the whole snapshot instead of being read as zero.
    EXPECT_FALSE(CallQualitySnapshot::fromJson(missing));
}

TEST(CallQualityMonitor, RoundTripFromEchoes)
{
    CallQualityMonitor m;
    m.recordOutbound(1, 100, 1000000);
    m.recordOutbound(3, 100, 1020000);
    m.recordInbound(50, 1, 1080000); // 80 ms
    // If this counted, 90 ms would move the average to 80 + 10 / 8 = 81.25.
    m.recordInbound(50, 1, 1090000); // the same echo again: measured once
    m.recordInbound(50, 99, 1090000); // never filed
    auto s = m.snapshot({});
    EXPECT_DOUBLE_EQ(s.roundTripMilliseconds, 80);
    // The first sample sets the average, and later ones move it by an eighth of the difference: 80
    // + (160 - 80) / 8 = 90.
    m.recordInbound(50, 3, 1020000 + 160000); // 160 ms moves it by an eighth
    s = m.snapshot({});
    EXPECT_DOUBLE_EQ(s.roundTripMilliseconds, 90);
    // Samples of 0 and of 5 s or more are dropped.
    m.recordOutbound(5, 1, 2000000);
    m.recordInbound(1, 5, 2000000);
    m.recordOutbound(6, 1, 2000000);
    m.recordInbound(1, 6, 7000000);
    EXPECT_DOUBLE_EQ(m.snapshot({}).roundTripMilliseconds, 90);
    // Every snapshot() call adds to the history, including the one inside the check above.
    EXPECT_EQ(m.history().size(), 3);
}

TEST(CallQualityMonitor, SnapshotFiguresAndRates)
{
    CallQualityMonitor m;
    CallJitterBuffer::Statistics j;
    j.bufferedFrames = 3;
    j.jitterMilliseconds = 4.5;
    j.received = 90;
    j.concealed = 10;
    j.duplicates = 10;
    j.underruns = 2;
    m.recordInbound(1000, 0, 1);
    m.recordOutbound(1, 2000, 1);
    const auto s = m.snapshot(j);
    // 10 concealed frames beside 90 received make 10 / 100. The buffered 3 frames count as 10 ms
    // each, which gives the 30 ms below.
    EXPECT_DOUBLE_EQ(s.lossRate, 0.1);
    EXPECT_DOUBLE_EQ(s.duplicateRate, 0.1);
    EXPECT_DOUBLE_EQ(s.jitterBufferMilliseconds, 30);
    EXPECT_DOUBLE_EQ(s.jitterMilliseconds, 4.5);
    EXPECT_EQ(s.concealedFrames, 10u);
    EXPECT_EQ(s.underruns, 2u);
    // Taken at once after creation: the window counts as at least 1 ms.
    EXPECT_GT(s.inboundKilobitsPerSecond, 0);
    // 1000 bytes are 8 kilobits, and over the 1 ms minimum that is at most 8000 kbit/s.
    EXPECT_LE(s.inboundKilobitsPerSecond, 1000 * 8 / 1000 / 0.001 + 1e-9);
    // Both directions share one window, so its unknown length cancels out and 2000 against 1000
    // bytes gives 2.
    EXPECT_NEAR(s.outboundKilobitsPerSecond / s.inboundKilobitsPerSecond, 2.0, 1e-9);
    const auto next = m.snapshot(j);
    EXPECT_EQ(next.inboundKilobitsPerSecond, 0); // windows restart
    EXPECT_EQ(m.latestSnapshot(), next);
}
