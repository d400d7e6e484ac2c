/*
 * Checks the capture channel enum's raw texts and then the sample converter that turns PCM buffers
 * from one rate, channel count and sample type into another. The converter tests build input with
 * sineBuffer, pass it through convert and inspect the returned buffer. They also watch
 * hasConverter and convertersBuilt, because the object keeps a resampler between calls and its
 * state decides whether a stream stays continuous. That kept state makes the order of convert
 * calls matter within a test.
 */
#include "Core/BufferConverter.h"
#include "Core/CaptureTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace ovik;

namespace {

// The amplitude is 0.5, so samples stay within -0.5 to 0.5 and cannot clip. The offset shifts the
// phase by whole frames, which lets successive calls produce consecutive pieces of one unbroken
// tone.
std::vector<float> sine(double rate, int channels, uint32_t frames, double hz = 440.0, uint32_t offset = 0)
{
    // The frame count is widened before multiplying, so the product is not computed in 32 bits.
    std::vector<float> samples(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i + offset) / rate));
        // Samples are interleaved: frame i occupies channels slots in a row, and each of them gets
        // the same value.
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = v;
    }
    return samples;
}

PcmBufferPtr sineBuffer(double rate, int channels, uint32_t frames, uint32_t offset = 0)
{
    const auto samples = sine(rate, channels, frames, 440.0, offset);
    return PcmBuffer::fromFloats(rate, channels, samples);
}

} // namespace

TEST(CaptureChannel, RawTextsAndJson)
{
    // The list comparison fixes the order of the cases as well as their number.
    EXPECT_EQ(allCases<CaptureChannel>(),
              (QList<CaptureChannel>{CaptureChannel::microphone, CaptureChannel::systemAudio, CaptureChannel::mixed}));
    for (const CaptureChannel channel : allCases<CaptureChannel>())
        EXPECT_EQ(fromRaw<CaptureChannel>(toRaw(channel)), channel);
    EXPECT_EQ(audioFileName(CaptureChannel::microphone), "microphone.m4a");
    EXPECT_EQ(audioFileName(CaptureChannel::systemAudio), "systemAudio.m4a");
    // Raw texts match exactly, so a difference in letter case is enough for a rejection, as is an
    // empty text.
    for (const char* bad : {"Microphone", "systemaudio", "MIXED", "", "speaker"})
        EXPECT_FALSE(fromRaw<CaptureChannel>(bad)) << bad;
    EXPECT_EQ(captureChannelFromJson(QJsonValue("mixed")), CaptureChannel::mixed);
    EXPECT_FALSE(captureChannelFromJson(QJsonValue("Mixed")));
    // A number is refused even though 2 would be a plausible index of the third case.
    EXPECT_FALSE(captureChannelFromJson(QJsonValue(2)));
    const QSet<CaptureChannel> set{CaptureChannel::microphone, CaptureChannel::microphone, CaptureChannel::mixed};
    EXPECT_EQ(set.size(), 2);
}

TEST(BufferConverter, SameFormatPassesTheBufferThrough)
{
    BufferConverter converter;
    const auto source = sineBuffer(16000, 1, 1024);
    // The comparison is between buffer pointers, so the converter must hand back the very buffer
    // it was given, not an equal copy.
    EXPECT_EQ(converter.convert(source, AudioFormat::float32(16000, 1)), source);
    EXPECT_FALSE(converter.hasConverter());
    // A different output format then builds a converter.
    const auto out = converter.convert(source, AudioFormat::int16(16000, 1));
    EXPECT_NE(out, source);
    EXPECT_TRUE(converter.hasConverter());
    EXPECT_EQ(converter.convertersBuilt(), 1);
    // Same-format pass-through leaves the kept converter alone.
    EXPECT_EQ(converter.convert(source, AudioFormat::float32(16000, 1)), source);
    EXPECT_TRUE(converter.hasConverter());
}

TEST(BufferConverter, OutputCapacity)
{
    struct Case {
        double inRate;
        uint32_t frames;
        double outRate;
        uint32_t capacity;
    };
    // Each expected capacity is the resampled frame count, rounded up, plus 64 spare frames. For
    // 4096 frames from 48000 to 16000 Hz that is 1365.33, so 1366 + 64 = 1430; an empty input
    // still gets 64.
    const Case cases[] = {
        {48000, 4096, 16000, 1430},
        {16000, 1024, 48000, 3136},
        {44100, 0, 16000, 64},
        {44100, 4410, 16000, 1664},
    };
    for (const Case& c : cases) {
        BufferConverter converter;
        const auto out = converter.convert(sineBuffer(c.inRate, 1, c.frames), AudioFormat::float32(c.outRate, 1));
        EXPECT_EQ(out->frameCapacity(), c.capacity) << c.inRate << " " << c.frames;
        EXPECT_LE(out->frameLength(), out->frameCapacity());
        EXPECT_EQ(out->format(), AudioFormat::float32(c.outRate, 1));
    }
    // Going from 8000 to 48000 Hz multiplies the frames by six, which no longer fits in 32 bits,
    // so there is no capacity to return.
    EXPECT_FALSE(BufferConverter::outputCapacity(4294967295u, 8000, 48000));
}

TEST(BufferConverter, KeepsOneConverterPerFormatPair)
{
    BufferConverter converter;
    const AudioFormat target = AudioFormat::float32(16000, 1);
    for (int i = 0; i < 5; ++i)
        converter.convert(sineBuffer(48000, 2, 4800), target);
    EXPECT_EQ(converter.convertersBuilt(), 1);

    BufferConverter alternating;
    // The input rate changes on every pass and only the latest converter is kept, so returning to
    // an earlier rate builds again: four calls, four builds.
    for (int i = 0; i < 4; ++i)
        alternating.convert(sineBuffer(i % 2 ? 44100 : 48000, 1, 4410), target);
    EXPECT_EQ(alternating.convertersBuilt(), 4);
}

TEST(BufferConverter, StreamIsResampledContinuously)
{
    // A 440 Hz tone at 48 kHz fed in ten buffers comes out as the same tone at
    // 16 kHz, with no gap or restart between buffers: the resampler's state
    // carries over and nothing is flushed in between.
    const double inRate = 48000;
    const uint32_t chunk = 4800;
    BufferConverter chunked;
    std::vector<float> joined;
    for (uint32_t i = 0; i < 10; ++i) {
        // The offset i * chunk continues the tone's phase, so any jump in the output would come
        // from the converter and not from the input.
        const auto out = chunked.convert(sineBuffer(inRate, 1, chunk, i * chunk), AudioFormat::float32(16000, 1));
        const auto s = out->floatSamples();
        joined.insert(joined.end(), s.begin(), s.end());
    }
    BufferConverter whole;
    const auto all = whole.convert(sineBuffer(inRate, 1, chunk * 10), AudioFormat::float32(16000, 1));
    const auto expected = all->floatSamples();
    // Held-back frames come out later, so the chunked stream is at most a
    // resampler delay behind; what both produced is identical.
    ASSERT_GT(joined.size(), 15500u);
    // One second of input gives about 16000 frames, but the two runs may hold back different
    // amounts at the end, so only the common length is compared.
    const size_t n = std::min(joined.size(), expected.size());
    for (size_t i = 0; i < n; ++i)
        ASSERT_NEAR(joined[i], expected[i], 1e-5f) << i;
}

TEST(BufferConverter, ConvertsChannelsAndSampleType)
{
    BufferConverter converter;
    // Stereo full-scale-ish float to mono int16: a constant 0.5 signal.
    std::vector<float> samples(2 * 1600, 0.5f);
    const auto out = converter.convert(PcmBuffer::fromFloats(16000, 2, samples), AudioFormat::int16(16000, 1));
    ASSERT_EQ(out->format(), AudioFormat::int16(16000, 1));
    ASSERT_GT(out->frameLength(), 0u);
    // The float view of an int16 buffer is empty rather than converted, so callers must pick the
    // accessor that fits the format.
    EXPECT_TRUE(out->floatSamples().empty());
    const auto ints = out->int16Samples();
    EXPECT_EQ(ints.size(), out->frameLength());
    // Down-mixing keeps the level of a signal present on both channels
    // within a few dB; the sign and rough size are what matter here.
    EXPECT_GT(ints[ints.size() / 2], 8000);
    EXPECT_LT(ints[ints.size() / 2], 24000);
}

TEST(BufferConverter, Errors)
{
    BufferConverter converter;
    converter.convert(sineBuffer(48000, 1, 480), AudioFormat::float32(16000, 1));
    ASSERT_TRUE(converter.hasConverter());
    try {
        // An output rate of 0 cannot make a converter. The failed attempt also discards the one
        // built just before, which the check after the catch relies on.
        converter.convert(sineBuffer(48000, 1, 480), AudioFormat::float32(0, 1));
        // FAIL returns from the test rather than throwing, so the handler below cannot swallow it.
        FAIL() << "expected converterCreationFailed";
    } catch (const BufferConverter::ConversionError& error) {
        EXPECT_EQ(error.kind(), BufferConverter::ConversionError::converterCreationFailed);
        EXPECT_EQ(error.domain(), BufferConverter::ConversionError::domainName());
    }
    EXPECT_FALSE(converter.hasConverter());
    EXPECT_THROW(converter.convert(sineBuffer(48000, 0, 0), AudioFormat::float32(16000, 1)),
                 BufferConverter::ConversionError);
    // The next good call builds a converter again.
    EXPECT_NO_THROW(converter.convert(sineBuffer(48000, 1, 480), AudioFormat::float32(16000, 1)));
    EXPECT_TRUE(converter.hasConverter());
}
