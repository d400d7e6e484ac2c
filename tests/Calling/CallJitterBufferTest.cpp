#include "Calling/CallJitterBuffer.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

using Out = JitterBufferOutput;

// Inserts frames that all took the same time to arrive (no jitter).
void insertSteady(CallJitterBuffer& b, std::initializer_list<uint32_t> sequences, uint64_t at = 1000000)
{
    for (uint32_t s : sequences)
        b.insert(s, QByteArray::number(s), at, at + 500);
}

} // namespace

TEST(CallJitterBuffer, Scenarios)
{
    struct Step {
        enum { insert, pop } what;
        uint32_t sequence;
        Out expected; // for pops
    };
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
        uint64_t late, duplicates, concealed, underruns;
        double target;
    };
    const auto frame = [](uint32_t s) { return Out::frame(s, QByteArray::number(s)); };
    const auto ins = [](uint32_t s) { return Step{Step::insert, s, {}}; };
    const auto pop = [](Out o) { return Step{Step::pop, 0, o}; };
    const Scenario scenarios[] = {
        {"prebuffers until two frames, then plays the smallest; older ones are late",
         {pop(Out::prebuffering()), ins(11), pop(Out::prebuffering()), ins(10), pop(frame(10)), ins(9),
          pop(frame(11))},
         1, 0, 0, 0, 2},
        {"a gap is concealed, then an underrun raises the target by two",
         {ins(5), ins(7), pop(frame(5)), pop(Out::conceal(6)), pop(frame(7)), pop(Out::prebuffering())},
         0, 0, 1, 1, 4},
        {"after an underrun an older frame is taken again, and playback restarts from the smallest",
         {ins(5), ins(6), pop(frame(5)), pop(frame(6)), pop(Out::prebuffering()), ins(3), ins(4), ins(8), ins(9),
          pop(frame(3)), pop(frame(4)), pop(Out::conceal(5))},
         0, 0, 1, 1, 4},
        {"a copy of a held frame is a duplicate, of a played one late",
         {ins(1), ins(2), ins(2), pop(frame(1)), ins(1), pop(frame(2))}, 1, 1, 0, 0, 2},
        {"reordered frames still play in order",
         {ins(2), ins(1), ins(4), ins(3), pop(frame(1)), pop(frame(2)), pop(frame(3)), pop(frame(4))}, 0, 0, 0, 0,
         2},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        CallJitterBuffer b;
        int index = 0;
        for (const Step& st : sc.steps) {
            SCOPED_TRACE(index++);
            if (st.what == Step::insert)
                insertSteady(b, {st.sequence});
            else
                EXPECT_EQ(b.pop(), st.expected);
        }
        const auto s = b.statistics();
        EXPECT_EQ(s.late, sc.late);
        EXPECT_EQ(s.duplicates, sc.duplicates);
        EXPECT_EQ(s.concealed, sc.concealed);
        EXPECT_EQ(s.underruns, sc.underruns);
        EXPECT_DOUBLE_EQ(s.targetFrames, sc.target);
    }
}

TEST(CallJitterBuffer, UnderrunsRaiseTheTargetUpToTwenty)
{
    CallJitterBuffer b;
    uint32_t next = 0;
    for (int round = 0; round < 15; ++round) {
        const int need = int(std::ceil(b.statistics().targetFrames));
        for (int i = 0; i < need; ++i)
            insertSteady(b, {next++});
        for (int i = 0; i < need; ++i)
            ASSERT_EQ(b.pop().kind, Out::Kind::frame);
        EXPECT_EQ(b.pop(), Out::prebuffering());
    }
    EXPECT_DOUBLE_EQ(b.statistics().targetFrames, 20);
    EXPECT_EQ(b.statistics().underruns, 15u);
}

TEST(CallJitterBuffer, JitterSetsTheDepthAndTheDepthSinksSlowly)
{
    CallJitterBuffer b;
    // Transit times alternate by 20 ms, far more than enough samples for the
    // estimate to settle near 20 ms.
    uint64_t t = 10000000;
    for (uint32_t s = 0; s < 400; ++s) {
        t += 10000;
        const uint64_t transit = (s % 2) ? 25000 : 5000;
        b.insert(s, "p", t - transit, t);
    }
    auto st = b.statistics();
    EXPECT_NEAR(st.jitterMilliseconds, 20.0, 0.01);
    EXPECT_NEAR(st.targetFrames, 8.0, 0.01); // 2 + 20 ms x 3 / 10 ms

    // Steady arrivals pull the jitter down; the target follows at most
    // 0.5 frames per second.
    uint32_t s = 400;
    const uint64_t before = t;
    double lastTarget = st.targetFrames;
    for (int i = 0; i < 100; ++i) {
        t += 10000; // one second in all
        b.insert(s++, "p", t - 25000, t);
        const double target = b.statistics().targetFrames;
        EXPECT_LE(target, lastTarget + 1e-9);
        lastTarget = target;
    }
    st = b.statistics();
    EXPECT_NEAR(st.targetFrames, 8.0 - 0.5 * double(t - before) / 1e6, 0.01);
}

TEST(CallJitterBuffer, SecondFrameOfAPacketMovesJitterTowardsZero)
{
    CallJitterBuffer b;
    b.insert(0, "a", 0, 10000);
    b.insert(2, "a", 20000, 50000); // transit 30 ms after 10 ms: jitter 20/16 ms
    const double after = b.statistics().jitterMilliseconds;
    EXPECT_NEAR(after, 20.0 / 16, 1e-9);
    b.insert(3, "a", 20000, 50000); // same packet: same transit
    EXPECT_NEAR(b.statistics().jitterMilliseconds, after * 15 / 16, 1e-9);
    b.insert(3, "a", 0, 999999); // a duplicate leaves the estimate alone
    EXPECT_NEAR(b.statistics().jitterMilliseconds, after * 15 / 16, 1e-9);
}

TEST(CallJitterBuffer, StatisticsOfAnEmptyBuffer)
{
    CallJitterBuffer b;
    const auto s = b.statistics();
    EXPECT_EQ(s.lossRate(), 0.0);
    EXPECT_EQ(s.bufferedFrames, 0);
    insertSteady(b, {7, 9});
    EXPECT_EQ(b.statistics().highestSequence, 9u);
    EXPECT_EQ(b.statistics().bufferedMilliseconds(), 20.0);
}

TEST(CallJitterBuffer, TheBurstAfterAStallIsCutBackToTheTargetDepth)
{
    // Frames 0 and 1 start playback; then frames arrive in one burst, as
    // they do when the network or the machine stalled. What reaches more
    // than four frames past the target is skipped: playback resumes with the
    // newest `target` frames, so the stall leaves no standing delay.
    struct Case {
        const char* name;
        int popsBeforeBurst;     // after frames 0 and 1 arrived
        uint32_t burstEnd;       // the burst brings frames 2 .. burstEnd
        uint32_t firstAfter;     // the first frame played after the burst
        uint64_t trimmed;
        double target;
    };
    const Case cases[] = {
        {"a burst while playing keeps the newest two", 1, 51, 50, 49, 2},
        {"a burst within the slack plays in full", 1, 6, 1, 0, 2},
        {"a burst after running dry keeps the newest four (the raised target)", 3, 41, 38, 36, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallJitterBuffer b;
        insertSteady(b, {0, 1});
        for (int i = 0; i < c.popsBeforeBurst; ++i)
            b.pop();
        for (uint32_t s = 2; s <= c.burstEnd; ++s)
            insertSteady(b, {s});
        for (uint32_t s = c.firstAfter; s <= c.burstEnd; ++s)
            EXPECT_EQ(b.pop(), Out::frame(s, QByteArray::number(s)));
        const auto st = b.statistics();
        EXPECT_EQ(st.trimmed, c.trimmed);
        EXPECT_EQ(st.concealed, 0u);
        EXPECT_DOUBLE_EQ(st.targetFrames, c.target);
        EXPECT_EQ(st.bufferedFrames, 0);
    }
}

TEST(CallJitterBuffer, FramesOfASkippedStretchArrivingLaterAreLate)
{
    CallJitterBuffer b;
    insertSteady(b, {0, 1});
    b.pop();
    for (uint32_t s = 20; s <= 40; ++s)
        insertSteady(b, {s});
    EXPECT_EQ(b.pop(), Out::frame(39, "39"));
    insertSteady(b, {5, 30});
    EXPECT_EQ(b.statistics().late, 2u);
    EXPECT_EQ(b.pop(), Out::frame(40, "40"));
}

TEST(CallJitterBuffer, HoldsAtMostItsCapacityWhateverThePeerSends)
{
    // Nobody pops (a stalled decoder), and a peer that holds the key sends
    // sequences all over the range: what is held stays bounded, and the
    // newest frames are the ones kept.
    CallJitterBuffer b;
    for (uint32_t i = 0; i < 5000; ++i)
        b.insert(i * 600000u, QByteArray(1920, 'x'), 1000, 1500);
    for (uint32_t t = 0; t < 1000; ++t)
        insertSteady(b, {4000000000u + t});
    const auto st = b.statistics();
    EXPECT_EQ(st.bufferedFrames, 200);
    EXPECT_EQ(st.received, 6000u);
    EXPECT_EQ(st.trimmed, 5800u);
    // Playback then starts at the newest two.
    EXPECT_EQ(b.pop(), Out::frame(4000000998u, "4000000998"));
    EXPECT_EQ(b.pop(), Out::frame(4000000999u, "4000000999"));
}

TEST(CallJitterBuffer, TheBacklogOfAStallIsNotTakenForJitter)
{
    // Two frames every 20 ms with 1 ms transit; then nothing arrives for
    // half a second, and what was sent meanwhile comes at once. The backlog
    // leaves the estimate and the target as they were; jitter after it
    // counts again.
    CallJitterBuffer b;
    uint32_t seq = 0;
    const auto packet = [&](uint64_t sent, uint64_t arrived) {
        b.insert(seq, "p", sent, arrived);
        b.insert(seq + 1, "p", sent, arrived);
        seq += 2;
    };
    uint64_t t = 1000000;
    for (int i = 0; i < 100; ++i, t += 20000)
        packet(t, t + 1000);
    const auto before = b.statistics();
    EXPECT_NEAR(before.jitterMilliseconds, 0, 1e-9);

    const uint64_t stallEnd = t + 500000;
    for (; t < stallEnd; t += 20000)
        packet(t, stallEnd + 1000);
    for (int i = 0; i < 10; ++i, t += 20000)
        packet(t, t + 1000);
    const auto after = b.statistics();
    EXPECT_NEAR(after.jitterMilliseconds, before.jitterMilliseconds, 1e-9);
    EXPECT_DOUBLE_EQ(after.targetFrames, before.targetFrames);
    EXPECT_EQ(after.received, before.received + 70);

    // Ordinary jitter moves the estimate again.
    for (int i = 0; i < 20; ++i, t += 20000)
        packet(t, t + 1000 + (i % 2) * 15000);
    EXPECT_GT(b.statistics().jitterMilliseconds, 3.0);
    EXPECT_GT(b.statistics().targetFrames, before.targetFrames);
}
