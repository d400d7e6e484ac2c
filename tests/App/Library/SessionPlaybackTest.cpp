// Playing a recording's channel files together on the test PulseAudio server.
#include "App/Library/SessionPlayback.h"

#include "Core/SessionsDirectory.h"
#include "Platform/Playback/AudioPlayback.h"

#include "LibraryTestSupport.h"
#include "MonitorListener.h"
#include "Speech.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>

using namespace ovik;
using namespace ovik::test;

namespace {

// Fixture on top of LibraryTest for recordings whose audio really exists on disk. The tests reach
// an asset's file by its path relative to the sessions directory, so the folder name is part of
// each asset path.
class SessionPlaybackTest : public LibraryTest {
protected:
    // A recording with a short microphone file and a longer system-audio file.
    RecordingSession* twoChannels()
    {
        RecordingSession* session = addSession(QStringLiteral("Talk"), QStringLiteral("TALK-1"));
        const QString folder = sessionsDirectory() + QStringLiteral("/TALK-1");
        QDir().mkpath(folder);
        // The spoken text sets the lengths: two words here against six for the system audio. The
        // tests compare with the durations the players report, so no exact speech length is
        // assumed.
        EXPECT_TRUE(makeSpeechWav(QStringLiteral("one two"), folder + QStringLiteral("/microphone.wav")));
        EXPECT_TRUE(makeSpeechWav(QStringLiteral("one two three four five six"), folder + QStringLiteral("/systemAudio.wav")));
        // Microphone goes in first and the tests rely on that order: players()[0] is the shorter
        // file and players()[1] the longer.
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, QStringLiteral("TALK-1/microphone.wav"), 1));
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::systemAudio, QStringLiteral("TALK-1/systemAudio.wav"), 3));
        context()->save();
        return session;
    }
};

// The bar's player shows for a channel file that holds audio, however short
// and quiet: a length above 0, or (unreadable) more than the container
// alone. Files without audio get the notice instead, and nothing to send.
TEST_F(SessionPlaybackTest, ThePlayerShowsForAudioHoweverShortAndNotForFilesWithoutIt)
{
    enum Kind { silence, emptyWav, zeros, unreadable };
    const struct {
        const char* name;
        Kind kind;
        double seconds;
        const char* state;
    } cases[] = {
        {"a tenth of a second of silence", silence, 0.1, "player"},
        {"a wav without samples", emptyWav, 0, "noAudio"},
        {"700 zero bytes", zeros, 0, "noAudio"},
        {"5000 bytes the player cannot read", unreadable, 0, "player"},
    };
    // Numbers the folders SHORT-1 to SHORT-4, so that no case finds the file of the one before.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession* session = addSession(QStringLiteral("Short"), QStringLiteral("SHORT-%1").arg(++n));
        const QString folder = sessionsDirectory() + QLatin1Char('/') + session->directoryName();
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/microphone.wav");
        if (c.kind == silence || c.kind == emptyWav) {
            ASSERT_TRUE(makeSilenceWav(file, c.seconds));
        } else {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // Neither content is a wav. The 700 zeros must count as no audio, while the 5000
            // letters must still bring up the player although it cannot read them.
            out.write(QByteArray(c.kind == zeros ? 700 : 5000, c.kind == zeros ? '\0' : 'a'));
        }
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone,
                                                    session->directoryName() + QStringLiteral("/microphone.wav"), 1));
        context()->save();
        // The file size goes into the failure message because size helps decide the state of a
        // file that cannot be read.
        EXPECT_EQ(SessionPlayback::barState(session), c.state) << QFileInfo(file).size() << " bytes";
        EXPECT_FALSE(SessionPlayback::offersDownload(session)) << "made here";
    }
}

TEST_F(SessionPlaybackTest, OnlyPresentChannelFilesBelowTheRecordingsFolderArePlayed)
{
    RecordingSession* session = addSession(QStringLiteral("S"), QStringLiteral("S-1"));
    const QString file = addAudio(session, QStringLiteral("microphone.m4a"), 10, 1);
    const QString outside = home().root() + QStringLiteral("/secret.wav");
    // Opening for writing creates the file, and the temporary closes it at once. It exists so that
    // a path leading to it has to be turned down for its place, not for being absent.
    QFile(outside).open(QIODevice::WriteOnly);
    // "S-1/../../../secret.wav" begins inside the recording's own folder, but its first ".."
    // cancels S-1, which leaves "../../secret.wav". Looking only at how a path begins would
    // therefore let it through. The last entry names the folder itself, which is no channel file.
    for (const char* path : {"S-1/missing.m4a", "../../secret.wav", "S-1/../../../secret.wav", "/etc/passwd",
                             "S-1/sub/x.m4a", "S-1"})
        session->appendToAudioAssets(new AudioAsset(CaptureChannel::mixed, QString::fromLatin1(path), 1));
    context()->save();
    EXPECT_EQ(SessionPlayback::audioURLs(*session), QStringList{file});
}

TEST_F(SessionPlaybackTest, BeforeTheFirstPressTheLengthIsOneSecond)
{
    SessionPlayback playback;
    EXPECT_EQ(playback.currentTimeText(), "0:00");
    EXPECT_EQ(playback.durationText(), "0:01");
    // A missing file gives no player, so the press starts nothing and the length stays at the
    // placeholder.
    playback.toggle({home().tempDir() + QStringLiteral("/missing.wav")});
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.durationText(), "0:01");
    EXPECT_EQ(playback.playerCount(), 0);
}

// As the bar appears, the total is already the longer file's length, the
// same the players report once loaded; files that hold no audio leave it at
// one second, and a preview after the load changes nothing.
TEST_F(SessionPlaybackTest, ThePreviewShowsTheLongestFilesLengthBeforeThePress)
{
    RecordingSession* session = twoChannels();
    const QStringList files = SessionPlayback::audioURLs(*session);
    ASSERT_EQ(files.size(), 2);
    const QString filler = home().tempDir() + QStringLiteral("/filler.m4a");
    {
        // The inner scope closes the file, so all 8192 bytes are written out before preview looks
        // at it.
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'a'));
    }

    SessionPlayback playback;
    QSignalSpy lengths(&playback, &SessionPlayback::durationChanged);
    // Preview works out the length without creating players. The filler is in the list to show
    // that one unreadable file does not disturb the length taken from the others.
    playback.preview(files + QStringList{filler});
    EXPECT_EQ(playback.playerCount(), 0);
    EXPECT_FALSE(playback.isPlaying());
    const double previewed = playback.duration();
    EXPECT_GT(previewed, 1.5) << "not the one-second placeholder";
    // Three files, yet one signal: the length goes straight to the longest instead of changing
    // file by file.
    EXPECT_EQ(lengths.size(), 1);

    playback.load(files);
    ASSERT_EQ(playback.playerCount(), 2);
    EXPECT_DOUBLE_EQ(playback.duration(), std::max(playback.players()[0]->duration(), playback.players()[1]->duration()));
    EXPECT_DOUBLE_EQ(playback.duration(), previewed);
    // The filler alone would give the one-second placeholder, so an unchanged length shows that
    // loaded players take precedence over a preview.
    playback.preview({filler});
    EXPECT_DOUBLE_EQ(playback.duration(), previewed);

    SessionPlayback unreadable;
    unreadable.preview({filler, home().tempDir() + QStringLiteral("/missing.wav")});
    EXPECT_EQ(unreadable.durationText(), "0:01");
}

TEST_F(SessionPlaybackTest, TwoChannelsPlayTogetherUntilTheLongerEnds)
{
    RecordingSession* session = twoChannels();
    const QStringList files = SessionPlayback::audioURLs(*session);
    ASSERT_EQ(files.size(), 2);
    MonitorListener monitor;
    // Silence first, so that the sound heard later can only come from this playback.
    ASSERT_TRUE(monitor.waitForSilence());

    SessionPlayback playback;
    playback.toggle(files);
    ASSERT_EQ(playback.playerCount(), 2);
    const double shorter = playback.players()[0]->duration();
    const double longer = playback.players()[1]->duration();
    // The gap of more than half a second leaves time to observe the stretch in which only the
    // longer file still plays.
    ASSERT_LT(shorter + 0.5, longer);
    EXPECT_DOUBLE_EQ(playback.duration(), longer);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(monitor.waitForSound());

    // The shorter channel ends first; the bar keeps playing.
    ASSERT_TRUE(waitUntil([&] { return !playback.players()[0]->isPlaying(); }, 20000));
    EXPECT_TRUE(playback.isPlaying());
    // The end of the first player must not send the bar back to zero while the other one is still
    // running.
    EXPECT_GT(playback.currentTime(), 0);
    ASSERT_TRUE(waitUntil([&] { return !playback.isPlaying(); }, 20000));
    // Playing to the end rewinds to zero, whereas stop() keeps the position.
    EXPECT_EQ(playback.currentTime(), 0);
    EXPECT_EQ(playback.playerCount(), 2) << "the players stay for the next press";
}

TEST_F(SessionPlaybackTest, PauseIsSilentAndASeekMovesEveryPlayer)
{
    RecordingSession* session = twoChannels();
    MonitorListener monitor;
    SessionPlayback playback;
    playback.toggle(SessionPlayback::audioURLs(*session));
    ASSERT_TRUE(monitor.waitForSound());
    // An empty list is enough to pause, because the players are already loaded.
    playback.toggle({});
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_TRUE(monitor.waitForSilence(0.5, 0.005, 5000));

    // Seek takes a fraction of the longest file, not seconds. With files of 1 and 3 seconds, 0.5
    // means 1.5 seconds: the longer player goes there and the shorter one is held at its own end,
    // 1 second.
    playback.seek(0.5);
    const double target = 0.5 * playback.duration();
    EXPECT_DOUBLE_EQ(playback.currentTime(), target);
    EXPECT_DOUBLE_EQ(playback.players()[1]->currentTime(), target);
    EXPECT_DOUBLE_EQ(playback.players()[0]->currentTime(), std::min(target, playback.players()[0]->duration()));
    EXPECT_DOUBLE_EQ(playback.progress(), 0.5);

    // Unlike a pause, stop gives up the players, while the bar keeps showing where it stood.
    playback.stop();
    EXPECT_EQ(playback.playerCount(), 0);
    EXPECT_DOUBLE_EQ(playback.currentTime(), target) << "position and length stay";
}

// The bar comes to show another recording while one plays: the sound stops
// at once, its players go, and the bar stands at the start of the new
// recording's own files with their length; the next press plays those.
TEST_F(SessionPlaybackTest, AnotherRecordingStopsThePlayingOneAndStartsAtItsOwnFiles)
{
    RecordingSession* loud = twoChannels();
    RecordingSession* quiet = addSession(QStringLiteral("Quiet"), QStringLiteral("QUIET-1"));
    const QString quietFile = sessionsDirectory() + QStringLiteral("/QUIET-1/microphone.wav");
    QDir().mkpath(QFileInfo(quietFile).absolutePath());
    // Seven seconds of silence: the length reads "0:07", and whatever is heard while it plays must
    // come from the other recording.
    ASSERT_TRUE(makeSilenceWav(quietFile, 7));
    quiet->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, QStringLiteral("QUIET-1/microphone.wav"), 7));
    context()->save();
    MonitorListener monitor;
    ASSERT_TRUE(monitor.waitForSilence());

    SessionPlayback playback;
    playback.toggle(SessionPlayback::audioURLs(*loud));
    ASSERT_TRUE(monitor.waitForSound());
    // The position has to be past zero first, otherwise "0:00" after the reset would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() > 0.3; }, 20000));

    playback.reset(SessionPlayback::audioURLs(*quiet));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.playerCount(), 0);
    EXPECT_EQ(playback.currentTimeText(), "0:00");
    EXPECT_EQ(playback.durationText(), "0:07");
    EXPECT_TRUE(monitor.waitForSilence(0.5, 0.005, 5000)) << "the first recording plays on";

    playback.toggle(SessionPlayback::audioURLs(*quiet));
    ASSERT_EQ(playback.playerCount(), 1);
    EXPECT_EQ(playback.players()[0]->path(), quietFile);
    EXPECT_TRUE(playback.isPlaying());
    // More than 1.0 has been played before the peak over the last 0.8 is taken, so the loud
    // recording's sound lies outside that window.
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() > 1.0; }, 20000));
    EXPECT_LT(monitor.recentPeak(0.8), 0.005) << "sound from a silent recording";
    EXPECT_EQ(playback.durationText(), "0:07");
    playback.stop();

    // No files: the placeholder length, nothing to play.
    playback.reset({});
    EXPECT_EQ(playback.durationText(), "0:01");
    // The stop above left the position beyond one second, so it is the reset that brings it back
    // to zero.
    EXPECT_EQ(playback.currentTimeText(), "0:00");
}

TEST_F(SessionPlaybackTest, TheTickerFollowsTheFirstPlayer)
{
    RecordingSession* session = twoChannels();
    SessionPlayback playback;
    playback.toggle(SessionPlayback::audioURLs(*session));
    ASSERT_TRUE(waitUntil([&] { return playback.currentTime() >= 0.5; }, 20000));
    // The bar's time is taken from the first player at each tick, so it may trail that player but
    // must not run ahead of it.
    EXPECT_LE(playback.currentTime(), playback.players()[0]->currentTime());
    playback.toggle({});
}

} // namespace
