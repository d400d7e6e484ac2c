#pragma once

#include <QString>

namespace ovik::test {

// Speaks `text` with espeak-ng into a mono 16-bit WAV file at `sampleRate`
// (resampled with sox). `voice` is an espeak-ng voice name ("en-us", "en+f3").
// Returns false when either program fails.
bool makeSpeechWav(const QString& text, const QString& path, int sampleRate = 16000,
                   const QString& voice = QStringLiteral("en-us"));

// Writes `seconds` of silence as a mono 16-bit WAV file.
bool makeSilenceWav(const QString& path, double seconds, int sampleRate = 16000);

// Plays a sound file into a PulseAudio sink of the test server (blocking
// until it has been played). The test microphone is the sink named by
// $OVIK_TEST_MIC_SINK; system audio is the sink named by $OVIK_TEST_SYSTEM_SINK.
bool playIntoSink(const QString& path, const QString& sink);

// Starts playing without waiting; returns the player's process id or 0.
qint64 startPlayingIntoSink(const QString& path, const QString& sink);

// The peak absolute sample (0 to 1) of a 16-bit WAV or raw PCM file's data,
// measured with sox; -1 when it cannot be read.
double peakAmplitude(const QString& path);

} // namespace ovik::test
