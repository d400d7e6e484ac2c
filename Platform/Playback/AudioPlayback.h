#pragma once

#include "Core/OvikError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class PlaybackError : public OvikError {
public:
    enum Code { unreadable = 1 };
    static QString domainName() { return QStringLiteral("PlaybackError"); }
    PlaybackError(Code code, const QString& message) : OvikError(domainName(), code, message) {}
};

// The sound output of the process: one PulseAudio playback stream that mixes
// every AudioFilePlayer on it, so that players told to start at the same
// device time start on the same sample. Its device clock counts the audio
// handed to the sound server; it stands still while nothing plays (the
// stream is then corked and emptied). The stream is made on the first play.
class PlaybackOutput {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    // `server` empty means the default server ($PULSE_SERVER or the session's).
    explicit PlaybackOutput(const QString& server = QString());
    ~PlaybackOutput();
    PlaybackOutput(const PlaybackOutput&) = delete;
    PlaybackOutput& operator=(const PlaybackOutput&) = delete;

    // The output every player uses unless it is given another.
    static std::shared_ptr<PlaybackOutput> shared();

    // Seconds of audio handed to the sound server so far.
    double deviceCurrentTime() const;
    // Whether the stream to the sound server is up (after a first play).
    bool isConnected() const;

    struct Impl;

private:
    friend class AudioFilePlayer;
    std::unique_ptr<Impl> d;
};

// One audio file played through a PlaybackOutput: decoded as it plays, with
// its own position and its own finish callback. Used from one thread (the
// GUI thread); the finish handler runs on the output's audio thread and must
// only hand the news on (for example with a queued call).
class AudioFilePlayer {
public:
    // Opens and reads the file's length; throws PlaybackError when it holds
    // no decodable audio.
    explicit AudioFilePlayer(const QString& path, std::shared_ptr<PlaybackOutput> output = PlaybackOutput::shared());
    ~AudioFilePlayer();  // stops; no handler runs once this returns
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // The length in seconds a player of the file would report, read without
    // a player (nothing is decoded for playing); nothing when the file holds
    // no decodable audio.
    static std::optional<double> fileDuration(const QString& path);

    QString path() const;
    // Seconds.
    double duration() const;
    // The output's device clock.
    double deviceCurrentTime() const;

    // Decodes the first audio, so that a play starts at once.
    void prepareToPlay();
    // Plays from the current position once the output's clock reaches
    // `deviceTime`; a time already passed starts at once, skipping the audio
    // that would have played since, so that players started together stay
    // together.
    void playAt(double deviceTime);
    void play();
    void pause();
    // Pauses and goes back to the start.
    void stop();
    bool isPlaying() const;

    // The position in seconds: the audio handed on so far.
    double currentTime() const;
    void setCurrentTime(double seconds);

    // Called once each time the file plays to its end; the position is then
    // back at 0 and the player paused.
    void setFinishHandler(std::function<void()> handler);

    struct State;

private:
    std::shared_ptr<PlaybackOutput> m_output;
    std::shared_ptr<State> m_state;
};

} // namespace ovik
