#include "Calling/CallAudioEngine.h"
#include "Calling/CallError.h"
#include "Calling/CallRingBuffer.h"

#include "CallTestSupport.h"
#include "TempHome.h"


#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <numeric>

using namespace ovik;
using namespace ovik::test;

TEST(CallRingBuffer, HoldsExactlyItsCapacity)
{
    CallRingBuffer ring(24000);
    EXPECT_EQ(ring.capacity(), 24001u);
    std::vector<float> block(24001, 0.25f);
    EXPECT_FALSE(ring.write(block.data(), 24001));
    EXPECT_EQ(ring.availableToRead(), 0u);
    EXPECT_TRUE(ring.write(block.data(), 24000));
    EXPECT_FALSE(ring.write(block.data(), 1));
    EXPECT_FALSE(ring.writeSilence(1));
    EXPECT_TRUE(ring.write(block.data(), 0));
    std::vector<float> out(10);
    EXPECT_EQ(ring.read(out.data(), 10), 10u);
    EXPECT_TRUE(ring.write(block.data(), 10));
}

TEST(CallRingBuffer, ShortReadsAreFilledWithSilenceAndWrapAround)
{
    CallRingBuffer ring(150);
    std::vector<float> in(100);
    std::iota(in.begin(), in.end(), 1.0f);
    ASSERT_TRUE(ring.write(in.data(), 100));
    std::vector<float> out(512, -1.0f);
    EXPECT_EQ(ring.read(out.data(), 512), 100u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[99], 100.0f);
    EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(), [](float x) { return x == 0.0f; }));
    // The next write crosses the end of the slots.
    ASSERT_TRUE(ring.write(in.data(), 100));
    std::vector<float> again(100);
    EXPECT_EQ(ring.read(again.data(), 100), 100u);
    EXPECT_EQ(again, in);
    ring.reset();
    EXPECT_EQ(ring.availableToRead(), 0u);
}

TEST(CallRingBuffer, OneWriterAndOneReaderOnTwoThreads)
{
    CallRingBuffer ring(1000);
    constexpr int total = 200000;
    std::thread writer([&] {
        std::vector<float> chunk(97);
        int next = 0;
        while (next < total) {
            const int n = std::min<int>(97, total - next);
            for (int i = 0; i < n; ++i)
                chunk[size_t(i)] = float(next + i);
            if (ring.write(chunk.data(), size_t(n)))
                next += n;
        }
    });
    int expected = 0;
    std::vector<float> out(61);
    while (expected < total) {
        const size_t got = ring.read(out.data(), out.size());
        for (size_t i = 0; i < got; ++i)
            ASSERT_EQ(out[i], float(expected++));
    }
    writer.join();
}

TEST(CallFrameSlicer, CutsInputIntoWholeFramesAndCarriesTheRest)
{
    struct Case {
        const char* name;
        std::vector<int> chunks;
        int frames;
        std::size_t left;
    };
    const Case cases[] = {
        {"1024-sample buffers carry their remainder over", {1024, 1024, 1024}, 6, 192},
        {"exact frames", {480, 480}, 2, 0},
        {"a frame built from pieces", {479, 1}, 1, 0},
        {"less than a frame", {100, 100, 100}, 0, 300},
        {"a backlog of ten frames", {4800}, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallFrameSlicer slicer;
        std::vector<float> seen;
        int frames = 0;
        float next = 0;
        for (int n : c.chunks) {
            std::vector<float> chunk(static_cast<std::size_t>(n));
            for (float& x : chunk)
                x = next++;
            slicer.push(chunk.data(), n, [&](std::span<const float> f) {
                EXPECT_EQ(f.size(), 480u);
                ++frames;
                seen.insert(seen.end(), f.begin(), f.end());
            });
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(slicer.pending(), c.left);
        for (std::size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ(seen[i], float(i)); // in order, nothing lost or repeated
    }
}

namespace {

// Frames handed out by a running engine, from the record thread.
struct FrameCounter {
    std::atomic<int> frames{0};
    std::atomic<int> wrongSize{0};
    std::atomic<double> peak{0};
    CallAudioEngine::FrameHandler handler()
    {
        return [this](std::span<const float> f) {
            if (f.size() != 480)
                ++wrongSize;
            ++frames;
            double p = peak.load();
            for (float x : f)
                p = std::max(p, double(std::fabs(x)));
            peak = p;
        };
    }
};

} // namespace

TEST(CallAudioEngine, MicrophoneAtAnotherRateGivesWholeCallFrames)
{
    TraceCollector trace;
    CallSoundServer sound({}, 44100);
    ASSERT_TRUE(sound.isRunning());
    CallAudioEngine engine(sound.address());
    FrameCounter counter;
    engine.start(counter.handler());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitFor([&] { return counter.frames.load() >= 150; }, 20000));
    const double seconds = timer.elapsed() / 1000.0;
    engine.stop();
    EXPECT_EQ(counter.wrongSize.load(), 0);
    // About a hundred frames a second at the call rate, however the
    // microphone runs (the server may deliver a short backlog at first).
    EXPECT_LT(counter.frames.load(), 100 * seconds + 60);
    EXPECT_TRUE(trace.contains("audio: mic 44100.0Hz x2")) << trace.lines().join('\n').toStdString();
    EXPECT_TRUE(trace.contains("audio: engine started"));
    EXPECT_TRUE(trace.contains("audio: engine stopped"));
}

TEST(CallAudioEngine, EchoCancellationIsTracedOnlyWhenTheServerAppliesIt)
{
    {
        TraceCollector trace;
        CallSoundServer plain;
        ASSERT_TRUE(plain.isRunning());
        CallAudioEngine engine(plain.address());
        FrameCounter counter;
        engine.start(counter.handler());
        EXPECT_FALSE(engine.isVoiceProcessingEnabled());
        EXPECT_EQ(trace.linesStartingWith("audio: voice processing unavailable — ").size(), 1);
        EXPECT_TRUE(trace.linesStartingWith("audio: voice processing enabled").isEmpty());
    }
    {
        TraceCollector trace;
        // A desktop's PulseAudio loads these two; they apply the filter a
        // stream asks for.
        CallSoundServer desktop({"module-filter-heuristics", "module-filter-apply"});
        ASSERT_TRUE(desktop.isRunning());
        CallAudioEngine engine(desktop.address());
        FrameCounter counter;
        engine.start(counter.handler());
        EXPECT_TRUE(engine.isVoiceProcessingEnabled());
        EXPECT_TRUE(trace.contains("audio: voice processing enabled")) << trace.lines().join('\n').toStdString();
        // The microphone still delivers through the echo canceller.
        EXPECT_TRUE(waitFor([&] { return counter.frames.load() >= 50; }, 20000));
        EXPECT_EQ(counter.wrongSize.load(), 0);
    }
}

TEST(CallAudioEngine, PlaysTheRingOnTheDefaultSink)
{
    CallSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    SourceRecorder speaker(sound.address(), "speaker.monitor");
    ASSERT_TRUE(speaker.start());
    CallAudioEngine engine(sound.address());
    FrameCounter counter;
    engine.start(counter.handler());
    std::vector<float> tone(480);
    int written = 0;
    QElapsedTimer timer;
    timer.start();
    // Keep about 30 ms queued for a second, as the pipeline does.
    while (timer.elapsed() < 1000) {
        while (engine.bufferedMilliseconds() < 30) {
            for (std::size_t i = 0; i < tone.size(); ++i)
                tone[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(written * 480 + int(i)) / 48000));
            ASSERT_TRUE(engine.enqueuePlayback(tone));
            ++written;
        }
        QThread::msleep(5);
    }
    EXPECT_TRUE(waitFor([&] {
        const auto s = speaker.samples();
        double peak = 0;
        for (float x : s)
            peak = std::max(peak, double(std::fabs(x)));
        return peak > 0.4;
    }, 10000));
    EXPECT_TRUE(engine.playbackLatencyMicros().has_value());
    EXPECT_TRUE(engine.enqueueSilence(480));
    EXPECT_GT(engine.bufferedMilliseconds(), 0);
    engine.stop();
    EXPECT_EQ(engine.bufferedMilliseconds(), 0);
}

TEST(CallAudioEngine, NoMicrophoneIsAnUnavailableFormat)
{
    // A server without any device at all.
    PrivatePulseServer bare(QStringList{});
    ASSERT_TRUE(bare.isRunning());
    CallAudioEngine engine(bare.address());
    try {
        engine.start([](std::span<const float>) {});
        FAIL() << "started without a microphone";
    } catch (const CallError& e) {
        EXPECT_EQ(e.kind(), CallError::Case::audioFormatUnavailable);
    }
    EXPECT_FALSE(CallAudioEngine::requestMicrophonePermission(bare.address()));

    CallSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    EXPECT_TRUE(CallAudioEngine::requestMicrophonePermission(sound.address()));
}
