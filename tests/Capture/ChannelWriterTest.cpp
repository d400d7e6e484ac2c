/*
 * Writes generated tones through ChannelWriter and decodes the resulting files with probeAudioFile
 * to see what really reached the disk. The tests go from the choice of file format and the time
 * stamps to finishing, refused inputs, a killed process and a full disk. For the kill, this test
 * program starts itself again as a child; an environment variable tells the child where to write,
 * and a marker file tells the parent when to strike.
 */
#include "Capture/CaptureError.h"
#include "Capture/ChannelWriter.h"
#include "Core/OvikLanguageResolver.h"

#include "AudioProbe.h"
#include "FileSizeLimit.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ovik;
using namespace ovik::test;

namespace {

// `frames` frames of a 440 Hz tone at half scale, interleaved.
PcmBufferPtr tone(double rate, int channels, uint32_t frames, uint64_t startFrame = 0)
{
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (uint32_t i = 0; i < frames; ++i) {
        // The phase counts from startFrame, so a buffer starting at frame 4096 continues the wave
        // exactly where the one ending at 4095 stopped. All channels get the same value.
        const float v = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(startFrame + i) / rate));
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    return PcmBuffer::fromFloats(rate, channels, samples);
}

// Writes `seconds` of tone in buffers of 4096 frames.
void writeTone(ChannelWriter& writer, double rate, int channels, double seconds)
{
    const auto total = uint64_t(seconds * rate);
    for (uint64_t done = 0; done < total;) {
        // The last buffer takes the rest: one second at 44100 Hz is ten buffers of 4096 frames and
        // one of 3140.
        const auto n = uint32_t(std::min<uint64_t>(4096, total - done));
        // A fatal assertion leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(writer.write(tone(rate, channels, n, done)));
        done += n;
    }
}

class ChannelWriterTest : public TempHomeTest {};

} // namespace

TEST_F(ChannelWriterTest, FileFormatFollowsTheInput)
{
    struct Case {
        double inputRate;
        int inputChannels;
        int fileRate;
        int fileChannels;
        int64_t bitRate;
    };
    // Of these rates, 96000 and 44000 become 48000 and the others are kept; four channels become
    // two. The bit rate belongs to the file's format, not the input's, so 96000 Hz with four
    // channels expects the 80000 of a stereo file.
    const Case cases[] = {
        {48000, 1, 48000, 1, 40000}, {44100, 2, 44100, 2, 80000}, {96000, 4, 48000, 2, 80000},
        {16000, 1, 16000, 1, 32000}, {8000, 1, 8000, 1, 16000},    {22050, 1, 22050, 1, 40000},
        {44000, 1, 48000, 1, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inputRate << " Hz x" << c.inputChannels);
        EXPECT_EQ(ChannelWriter::fileSampleRate(c.inputRate), c.fileRate);
        EXPECT_EQ(ChannelWriter::fileChannelCount(c.inputChannels), c.fileChannels);
        EXPECT_EQ(ChannelWriter::encoderBitRate(c.fileRate, c.fileChannels), c.bitRate);

        // The file name depends on the channel alone, so each case needs its own folder to keep
        // its file apart.
        const QString dir = home().tempDir() + QStringLiteral("/%1x%2").arg(c.inputRate).arg(c.inputChannels);
        ASSERT_TRUE(QDir().mkpath(dir));
        ChannelWriter writer(CaptureChannel::systemAudio, dir, AudioFormat::float32(c.inputRate, c.inputChannels));
        EXPECT_EQ(writer.fileURL(), dir + "/systemAudio.m4a");
        EXPECT_EQ(writer.processingFormat(), AudioFormat::float32(c.fileRate, c.fileChannels));
        writeTone(writer, c.inputRate, c.inputChannels, 1.0);
        // The file is probed only after finish, which completes it.
        ASSERT_TRUE(writer.finish());
        EXPECT_NEAR(writer.secondsWritten(), 1.0, 0.01);

        const auto probe = probeAudioFile(writer.fileURL());
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.codec, "aac");
        EXPECT_TRUE(probe.container.contains("m4a"));
        EXPECT_EQ(probe.sampleRate, c.fileRate);
        EXPECT_EQ(probe.channels, c.fileChannels);
        // The decoder also returns the encoder's priming frames and the
        // padding of the last frame: at most two AAC frames of 1024.
        EXPECT_GE(probe.duration, 1.0 - 0.001);
        // The allowance shrinks as the rate grows: 2048 frames are 0.256 s at 8000 Hz but about
        // 0.043 s at 48000 Hz.
        EXPECT_LE(probe.duration, 1.0 + 2048.0 / c.fileRate + 0.001);
        // The tone peaks at 0.5; the lower bound leaves room for lossy encoding and still rules
        // out silence.
        EXPECT_GT(probe.peak, 0.3);
    }
}

// Each buffer handed on is the converted one, stamped with the seconds of
// the channel written before it.
TEST_F(ChannelWriterTest, ReturnsConvertedBuffersWithElapsedTime)
{
    ChannelWriter same(CaptureChannel::microphone, home().tempDir(), AudioFormat::float32(48000, 1));
    const auto in = tone(48000, 1, 4096);
    const auto first = same.write(in);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channel, CaptureChannel::microphone);
    EXPECT_EQ(first->elapsed, 0.0);
    EXPECT_EQ(first->buffer, in); // already in the file's format: passed through
    const auto second = same.write(tone(48000, 1, 4096, 4096));
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->elapsed, 4096.0 / 48000.0);
    EXPECT_EQ(same.framesWritten(), 8192);

    const QString other = home().tempDir() + "/hi";
    ASSERT_TRUE(QDir().mkpath(other));
    // Halving the rate turns 4096 frames into about 2048, but a resampler may hold some back. The
    // loop therefore adds up the lengths actually returned instead of assuming 2048 each time.
    ChannelWriter resampled(CaptureChannel::systemAudio, other, AudioFormat::float32(96000, 4));
    double expected = 0;
    for (int i = 0; i < 4; ++i) {
        const auto out = resampled.write(tone(96000, 4, 4096, uint64_t(i) * 4096));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->buffer->format(), AudioFormat::float32(48000, 2));
        EXPECT_DOUBLE_EQ(out->elapsed, expected);
        expected += out->buffer->frameLength() / 48000.0;
    }
    // 16384 input frames at 96000 Hz last about 0.171 s. The tolerance of 0.01 s is 480 frames at
    // the output rate, for what the resampler has not yet released.
    EXPECT_NEAR(expected, 4 * 4096 / 96000.0, 0.01);
}

TEST_F(ChannelWriterTest, WritesNothingAfterFinish)
{
    ChannelWriter writer(CaptureChannel::microphone, home().tempDir(), AudioFormat::float32(16000, 1));
    writeTone(writer, 16000, 1, 0.5);
    EXPECT_TRUE(writer.finish());
    // Finishing again succeeds too, and the write after it returns nothing and leaves the count at
    // 0.5 * 16000 = 8000 frames.
    EXPECT_TRUE(writer.finish());
    EXPECT_FALSE(writer.write(tone(16000, 1, 1024)));
    EXPECT_EQ(writer.framesWritten(), 8000);
    EXPECT_NEAR(probeAudioFile(writer.fileURL()).duration, 0.5, 2048.0 / 16000);
}

TEST_F(ChannelWriterTest, UnwritableFolderIsAFileCreationError)
{
    const QString missing = home().tempDir() + "/no/such/folder";
    try {
        ChannelWriter writer(CaptureChannel::microphone, missing, AudioFormat::float32(48000, 1));
        FAIL() << "opened a file in a missing folder";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.kind(), CaptureError::fileCreationFailed);
        EXPECT_FALSE(e.detail().isEmpty());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_TRUE(e.errorDescription().startsWith("Couldn't create the recording file: "));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_TRUE(e.errorDescription().startsWith(QString::fromUtf8("녹음 파일을 만들지 못했어요: ")));
        // The language choice outlives this test, so it is reset here; this fixture has no
        // TearDown of its own to do it.
        OvikLanguageResolver::resetForTesting();
    }
    // The folder exists this time, so it is the sample rate of 0 that makes the constructor throw.
    EXPECT_THROW(ChannelWriter(CaptureChannel::microphone, home().tempDir(), AudioFormat::float32(0, 1)),
                 CaptureError);
}

// The child half of the crash test: writes three seconds, says so, and waits
// to be killed.
TEST(ChannelWriterCrashChild, WriteAndWait)
{
    const QString file = qEnvironmentVariable("OVIK_CAPTURE_CRASH_DIR");
    // In an ordinary run the variable is unset, and the skip spares that run the minute of sleep
    // below.
    if (file.isEmpty())
        GTEST_SKIP() << "only run as the child of the crash test";
    // The writer is never deleted and finish is never called, so nothing completes the file before
    // the kill.
    auto* writer = new ChannelWriter(CaptureChannel::microphone, file, AudioFormat::float32(48000, 1));
    writeTone(*writer, 48000, 1, 3.0);
    // The marker is created only after all three seconds have been handed to the writer. Creating
    // it earlier would let the parent kill the child in the middle of writing.
    QFile ready(file + "/ready");
    ready.open(QIODevice::WriteOnly);
    ready.close();
    QThread::sleep(60);
}

// A recording cut off by a kill, without any chance to complete its file,
// stays readable up to its last fragment.
TEST_F(ChannelWriterTest, KilledWriterLeavesAReadableFile)
{
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("OVIK_CAPTURE_CRASH_DIR", home().tempDir());
    child.setProcessEnvironment(env);
    // The filter makes the second copy run the child test alone, so it doesn't start this test
    // again.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ChannelWriterCrashChild.*"});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(home().tempDir() + "/ready"); }, 30000));
    // On Linux this sends SIGKILL, which a process cannot catch, so no cleanup code runs in the
    // child. Waiting for its end keeps the probe from reading while the child still lives.
    child.kill();
    child.waitForFinished(5000);

    const auto probe = probeAudioFile(home().tempDir() + "/microphone.m4a");
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.sampleRate, 48000);
    // Of the three seconds about one may be missing, namely what had not yet reached the disk as a
    // whole fragment. The upper bound leaves room for the encoder's padding.
    EXPECT_GE(probe.duration, 1.9);
    EXPECT_LE(probe.duration, 3.1);
    EXPECT_GT(probe.peak, 0.3);
}


// The disk fills while recording: the first failed write is told once, as a
// lack of space, with the file's folder and channel; what reached the disk
// stays readable.
TEST_F(ChannelWriterTest, AFullDiskIsToldOnceAndKeepsWhatWasWritten)
{
    struct Report {
        QString folder;
        CaptureChannel channel;
        bool noSpace;
    };
    QList<Report> reports;
    // The receiver is set for the whole class, not for one writer, and it holds a reference to the
    // local list. It is replaced with an empty one after the writes, before that list goes away.
    ChannelWriter::setWriteFailureReceiver(
        [&reports](const QString& folder, CaptureChannel channel, bool noSpace) {
            reports.append({folder, channel, noSpace});
        });
    const QString folder = home().tempDir() + "/rec";
    ASSERT_TRUE(QDir().mkpath(folder));
    ChannelWriter writer(CaptureChannel::systemAudio, folder, AudioFormat::float32(16000, 1));
    int failed = 0;
    {
        // At the 32000 bits per second expected for 16000 Hz mono, a second takes about 4000
        // bytes, so 49152 bytes are used up after roughly twelve seconds. The block ends the
        // limit's lifetime before the file is finished and probed.
        FileSizeLimit limit(48 * 1024);
        ASSERT_TRUE(limit.ok());
        // Sixty seconds of tone hold far more than the limit allows.
        for (uint64_t done = 0; done < 60 * 16000; done += 4096)
            if (!writer.write(tone(16000, 1, 4096, done)))
                ++failed;
    }
    ChannelWriter::setWriteFailureReceiver({});
    // Many writes may return nothing once the disk is full, but the receiver must have been called
    // exactly once.
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(writer.writeFailed());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].folder, QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(reports[0].channel, CaptureChannel::systemAudio);
    EXPECT_TRUE(reports[0].noSpace);

    writer.finish();
    const auto probe = probeAudioFile(writer.fileURL());
    ASSERT_TRUE(probe.ok);
    // The lower bound shows that audio from before the failure survived, the upper one that the
    // recording really was cut short.
    EXPECT_GT(probe.duration, 2.0);
    EXPECT_LT(probe.duration, 60.0);
    EXPECT_GT(probe.peak, 0.3);
}
