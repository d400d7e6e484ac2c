#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct SwrContext;

namespace ovik {

// Turns interleaved PCM of any rate and channel count into the recogniser's
// format: mono, signed 16-bit, at `outputRate`. Channels are mixed down by
// FFmpeg's resampler. One instance per stream; it keeps its filter state
// between calls, and flush() hands out what it still holds.
class SpeechResampler {
public:
    explicit SpeechResampler(int outputRate = 16000);
    ~SpeechResampler();
    SpeechResampler(const SpeechResampler&) = delete;
    SpeechResampler& operator=(const SpeechResampler&) = delete;

    // Throws SpeechError(engineFailure) when no resampler can be made.
    std::vector<int16_t> convertFloat(std::span<const float> interleaved, double rate, int channels);
    std::vector<int16_t> convertInt16(std::span<const int16_t> interleaved, double rate, int channels);
    std::vector<int16_t> flush();

private:
    std::vector<int16_t> run(const uint8_t* data, int frames, double rate, int channels, bool isFloat);

    int m_outputRate;
    SwrContext* m_swr = nullptr;
    double m_inRate = 0;
    int m_inChannels = 0;
    bool m_inFloat = true;
};

// Decodes the first audio stream of a file (any format FFmpeg reads) and
// hands it on in pieces of mono signed 16-bit samples at `outputRate`.
// Returns the number of samples delivered. Throws SpeechError(audioUnreadable)
// when the file cannot be opened or decoded. `onSamples` may return false to
// stop early.
qint64 decodeAudioFileForSpeech(const QString& path, int outputRate,
                                const std::function<bool(std::span<const int16_t>)>& onSamples);

} // namespace ovik
