/*
 * Checks AudioFilePlayer against real files and, in one test, against what a MonitorListener
 * hears. The fixture writes a spoken WAV into a temporary home before each test, and a player
 * opened on it is then started, paused, sought or left to run out. Playback goes on by itself
 * while the test reads position, state and finish count, so progress is awaited with a time limit.
 */
#include "Platform/Playback/AudioPlayback.h"

#include "MonitorListener.h"
#include "Speech.h"
#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using namespace ovik;
using namespace ovik::test;

namespace {

class AudioPlaybackTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        speech = home().tempDir() + QStringLiteral("/speech.wav");
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so the tests can
        // rely on the file.
        ASSERT_TRUE(makeSpeechWav(QStringLiteral("one two three four five six seven"), speech, 16000));
    }
    QString speech;
};

TEST_F(AudioPlaybackTest, LengthOfTheFile)
{
    const QString silence = home().tempDir() + QStringLiteral("/silence.wav");
    ASSERT_TRUE(makeSilenceWav(silence, 2.5));
    AudioFilePlayer player(silence);
    EXPECT_NEAR(player.duration(), 2.5, 0.01);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
}

TEST_F(AudioPlaybackTest, FileWithoutAudioIsRefused)
{
    const QString text = home().tempDir() + QStringLiteral("/notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This file exists and can be opened, so the refusal must come from its content; the path
    // below covers a file that is not there.
    file.write("not audio at all");
    file.close();
    EXPECT_THROW(AudioFilePlayer{text}, PlaybackError);
    EXPECT_THROW(AudioFilePlayer{home().tempDir() + QStringLiteral("/missing.m4a")}, PlaybackError);
}

TEST_F(AudioPlaybackTest, PlayingIsHeardAndPausingStopsItAtOnce)
{
    MonitorListener monitor;
    ASSERT_TRUE(monitor.isRunning());
    ASSERT_TRUE(monitor.waitForSilence());
    AudioFilePlayer player(speech);
    player.prepareToPlay();
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(monitor.waitForSound()) << "nothing heard on the monitor";
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(monitor.waitForSilence(0.5, 0.005, 5000)) << "still heard after the pause";
    const double paused = player.currentTime();
    EXPECT_GT(paused, 0);
    EXPECT_LT(paused, player.duration());
}

TEST_F(AudioPlaybackTest, FinishCallsTheHandlerOnceAndRewinds)
{
    AudioFilePlayer player(speech);
    std::atomic<int> finished{0};
    player.setFinishHandler([&finished] { ++finished; });
    // Leaves half a second to play, so the end comes soon after play().
    player.setCurrentTime(player.duration() - 0.5);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return finished.load() == 1; }, 20000));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
    player.play();  // plays again from the start
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }, 20000));
    player.stop();
    EXPECT_EQ(player.currentTime(), 0);
    // Stopping part-way is not a finish: the count stays at 1 from the first run.
    EXPECT_EQ(finished.load(), 1);
}

TEST_F(AudioPlaybackTest, PlayersStartedTogetherStayTogether)
{
    auto output = std::make_shared<PlaybackOutput>();
    AudioFilePlayer first(speech, output);
    AudioFilePlayer second(speech, output);
    // Both players share one output and so one device clock; 50 ms ahead leaves time for both
    // playAt() calls before the start.
    const double at = first.deviceCurrentTime() + 0.05;
    first.playAt(at);
    second.playAt(at);
    ASSERT_TRUE(waitUntil([&] { return first.currentTime() > 0.5; }, 20000));
    first.pause();
    second.pause();
    EXPECT_EQ(first.currentTime(), second.currentTime());
    EXPECT_TRUE(output->isConnected());
}

TEST_F(AudioPlaybackTest, SeekMovesThePosition)
{
    AudioFilePlayer player(speech);
    player.setCurrentTime(1.25);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.25);
    // Positions outside the file are clamped: 1000 becomes the duration and -3 becomes 0.
    player.setCurrentTime(1000);
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    player.setCurrentTime(-3);
    EXPECT_EQ(player.currentTime(), 0);
}

} // namespace
