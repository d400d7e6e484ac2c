/*
 * Feeds generated audio to a CallRecorder and checks what it reports, what it traces and what it
 * leaves on disk. The first test appends tracks of unequal length, finishes the recorder, tries to
 * append more and finishes again, then probes both files independently of the recorder's own
 * figures. The second test covers a folder that cannot be created.
 */
#include "Calling/CallRecorder.h"

#include "AudioProbe.h"
#include "CallTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace ovik;
using namespace ovik::test;

namespace {

// One 10 ms frame of a 440 Hz tone at half scale, continuing from `frame`.
std::vector<float> toneFrame(int frame)
{
    std::vector<float> samples(480);
    // The phase comes from the absolute sample index, so frame 1 starts at index 480, just where
    // frame 0 stopped, and the tone has no jump at the boundary.
    for (int i = 0; i < 480; ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(frame * 480 + i) / 48000.0));
    return samples;
}

} // namespace

TEST(CallRecorder, TheLongerTrackGivesTheDurationAndLateAppendsAreDropped)
{
    QTemporaryDir root;
    TraceCollector trace;
    const QString folder = root.filePath("calls/20260101-120000-ABC234");
    CallRecorder recorder(folder);
    EXPECT_TRUE(trace.contains("recorder: writing to 20260101-120000-ABC234"));

    // 30 s of microphone frames, 29.5 s of the peer's audio (the last half
    // second of it concealed as silence).
    for (int i = 0; i < 3000; ++i)
        recorder.append(toneFrame(i), CallRecorder::Track::me);
    // 2900 frames of 10 ms are 29.0 s, and the 50 silent ones below bring this track to 29.5 s.
    for (int i = 0; i < 2900; ++i)
        recorder.append(toneFrame(i), CallRecorder::Track::them);
    for (int i = 0; i < 50; ++i)
        recorder.appendSilence(480, CallRecorder::Track::them);

    const CallRecorder::Result result = recorder.finish();
    EXPECT_EQ(result.directory, folder);
    EXPECT_EQ(result.trackURLs.size(), 2);
    EXPECT_EQ(result.trackURLs.value("me"), QDir(folder).filePath("me.m4a"));
    EXPECT_EQ(result.trackURLs.value("them"), QDir(folder).filePath("them.m4a"));
    EXPECT_DOUBLE_EQ(result.duration, 30.0);
    EXPECT_TRUE(trace.contains("recorder: finished, 30.0s"));

    // Finished for good: later audio is not written and the figures stay.
    recorder.append(toneFrame(0), CallRecorder::Track::me);
    // One second of silence would lift this track from 29.5 s to 30.5 s, so a second result of
    // 30.0 shows it was not counted.
    recorder.appendSilence(48000, CallRecorder::Track::them);
    const CallRecorder::Result again = recorder.finish();
    EXPECT_DOUBLE_EQ(again.duration, 30.0);
    EXPECT_EQ(trace.linesStartingWith("recorder: finished").size(), 1);

    const ProbedAudio me = probeAudioFile(result.trackURLs.value("me"));
    const ProbedAudio them = probeAudioFile(result.trackURLs.value("them"));
    ASSERT_TRUE(me.ok);
    ASSERT_TRUE(them.ok);
    EXPECT_EQ(me.codec, "aac");
    EXPECT_EQ(me.sampleRate, 48000);
    EXPECT_EQ(me.channels, 1);
    // AAC codes blocks of 1024 samples, about 21 ms at 48 kHz, so a file's length need not match
    // the input exactly.
    EXPECT_NEAR(me.duration, 30.0, 0.05);
    EXPECT_NEAR(them.duration, 29.5, 0.05);
    // The input peaks at 0.5 and the coding is lossy; the bound only has to tell the tone from
    // silence.
    EXPECT_GT(me.peak, 0.3);
}

TEST(CallRecorder, AFolderThatCannotBeMadeThrows)
{
    QTemporaryDir root;
    // A regular file stands where the path needs a folder, so creating anything below it fails
    // whatever the permissions are.
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(CallRecorder(root.filePath("file/calls/x")), std::runtime_error);
}
