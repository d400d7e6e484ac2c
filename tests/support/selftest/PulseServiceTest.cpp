#include "Speech.h"
#include "TempHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace ovik::test;

class PulseService : public TempHomeTest {};

namespace {

// Waits until the server lists parecord's recording stream, so that what is
// played next is not missed while the recorder is still connecting (the
// server has streams of its own, so any stream is not enough).
bool waitForRecordingStream(int timeoutMs = 10000)
{
    return waitUntil([] {
        QProcess pactl;
        pactl.start("pactl", {"list", "source-outputs"});
        pactl.waitForFinished(3000);
        return pactl.readAllStandardOutput().contains("\"parecord\"");
    }, timeoutMs);
}

} // namespace

// A sentence played into the null sink comes back, non-silent, through the
// sink's monitor: the path every system-audio capture test relies on.
TEST_F(PulseService, SpeechPlayedIntoNullSinkIsHeardOnItsMonitor)
{
    const QString sink = qEnvironmentVariable("OVIK_TEST_SYSTEM_SINK");
    ASSERT_FALSE(sink.isEmpty()) << "PulseAudio test service not running";
    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(makeSpeechWav("the quick brown fox jumps over the lazy dog", speech, 44100));
    EXPECT_GT(peakAmplitude(speech), 0.1);

    const QString recorded = home().tempDir() + "/monitor.wav";
    QProcess recorder;
    recorder.start("parecord", {"--device=" + sink + ".monitor", "--file-format=wav", "--channels=1",
                                "--rate=16000", recorded});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    ASSERT_TRUE(waitForRecordingStream());
    EXPECT_TRUE(playIntoSink(speech, sink));
    QThread::msleep(300);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(5000));

    ASSERT_TRUE(QFileInfo(recorded).size() > 44);
    EXPECT_GT(peakAmplitude(recorded), 0.05);
}

TEST_F(PulseService, VirtualMicrophoneCarriesWhatIsPlayedIntoItsFeed)
{
    const QString feed = qEnvironmentVariable("OVIK_TEST_MIC_SINK");
    const QString mic = qEnvironmentVariable("OVIK_TEST_MIC_SOURCE");
    ASSERT_FALSE(feed.isEmpty());
    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(makeSpeechWav("hello from the microphone", speech, 16000));

    const QString recorded = home().tempDir() + "/mic.wav";
    QProcess recorder;
    recorder.start("parecord", {"--device=" + mic, "--file-format=wav", "--channels=1", "--rate=16000", recorded});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    ASSERT_TRUE(waitForRecordingStream());
    EXPECT_TRUE(playIntoSink(speech, feed));
    QThread::msleep(300);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(5000));
    EXPECT_GT(peakAmplitude(recorded), 0.05);
}
