#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ovik {

// How PCM audio is held in memory everywhere in the program.
//
// A buffer's samples are always interleaved: frame i of a buffer with c
// channels occupies the samples [i*c, i*c + c), one per channel in channel
// order (for stereo: left, right). A sample is either a 32-bit float in
// [-1, 1] (the capture and file-writing format) or a signed 16-bit integer
// (what the on-device recogniser wants).
enum class SampleType { Float32, Int16 };

struct AudioFormat {
    double sampleRate = 0;  // hertz
    int channelCount = 0;
    SampleType sampleType = SampleType::Float32;

    // Float32 samples at `rate` with `channels` channels.
    static AudioFormat float32(double rate, int channels) { return {rate, channels, SampleType::Float32}; }
    static AudioFormat int16(double rate, int channels) { return {rate, channels, SampleType::Int16}; }

    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    int bytesPerSample() const { return sampleType == SampleType::Float32 ? 4 : 2; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A buffer of PCM audio in one format, with room for `frameCapacity` frames
// of which the first `frameLength` hold audio. Buffers are handed around as
// shared references (PcmBufferPtr); nobody writes to a buffer once it has been
// handed on.
class PcmBuffer {
public:
    // A buffer with room for `frameCapacity` frames, all zero, frameLength 0.
    // Throws std::bad_alloc when the memory cannot be had.
    PcmBuffer(const AudioFormat& format, uint32_t frameCapacity);

    // Convenience: a Float32 buffer holding exactly the given interleaved samples
    // (their count must be a multiple of the channel count; extra samples are
    // dropped).
    static std::shared_ptr<PcmBuffer> fromFloats(double sampleRate, int channelCount,
                                                 std::span<const float> interleaved);

    const AudioFormat& format() const { return m_format; }
    uint32_t frameCapacity() const { return m_frameCapacity; }
    uint32_t frameLength() const { return m_frameLength; }
    // Clamped to the capacity.
    void setFrameLength(uint32_t frames);
    double duration() const { return m_format.sampleRate > 0 ? m_frameLength / m_format.sampleRate : 0; }

    // The interleaved samples of the first frameLength frames. Only the
    // accessor matching the format's sample type gives a non-empty span.
    std::span<float> floatSamples();
    std::span<const float> floatSamples() const;
    std::span<int16_t> int16Samples();
    std::span<const int16_t> int16Samples() const;

    // Start of the whole capacity, in bytes (for converters).
    uint8_t* rawData() { return m_data.data(); }
    const uint8_t* rawData() const { return m_data.data(); }

private:
    AudioFormat m_format;
    uint32_t m_frameCapacity = 0;
    uint32_t m_frameLength = 0;
    std::vector<uint8_t> m_data;  // frameCapacity * channels * bytesPerSample
};

using PcmBufferPtr = std::shared_ptr<PcmBuffer>;

} // namespace ovik
