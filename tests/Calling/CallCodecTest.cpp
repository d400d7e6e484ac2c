/*
 * Checks the call codec against fixed sample values, a round trip and a kind that cannot be made.
 * Float samples become two little-endian bytes each at a scale of 32767 and come back through the
 * same object, so the tests pin the byte format as well as the precision.
 */
#include "Calling/CallCodec.h"
#include "Calling/CallError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ovik;

TEST(CallCodec, Pcm16EncodesByTruncationAndClamps)
{
    const CallCodec codec(CallCodecKind::pcm16);
    struct Case {
        float sample;
        int16_t value;
    };
    // Scaling rounds toward zero: 0.5 gives 16383.5 and so 16383, -0.00004 gives -1.31 and so -1.
    // Input out of range stops at plus or minus 32767, so -32768 is not produced, and NaN comes
    // out as 32767.
    const Case cases[] = {
        {1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383},   {-0.5f, -16383}, {0.0f, 0},
        {2.0f, 32767},   {-3.0f, -32767}, {std::numeric_limits<float>::quiet_NaN(), 32767},
        {0.00002f, 0},   {-0.00004f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const float in[] = {c.sample};
        const QByteArray bytes = codec.encode(in);
        ASSERT_EQ(bytes.size(), 2);
        // Without the uchar casts a byte of 0x80 or more would sign-extend and spoil the other
        // half.
        const auto v = int16_t(uint16_t(uchar(bytes[0])) | (uint16_t(uchar(bytes[1])) << 8));
        EXPECT_EQ(v, c.value);
    }
}

TEST(CallCodec, Pcm16DecodesWholeSamplesOnly)
{
    const CallCodec codec(CallCodecKind::pcm16);
    EXPECT_FALSE(codec.decode(QByteArray()));
    EXPECT_FALSE(codec.decode(QByteArray(1, 'x')));
    // 961 bytes hold 480 samples and one odd byte, which is dropped.
    const auto frame = codec.decode(QByteArray(961, '\0'));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 480u);

    // Low byte first, 0180 reads as 0x8001, which is -32767 and so exactly -1.0.
    const auto values = codec.decode(QByteArray::fromHex("ff7f" "0180" "0000" "ffff"));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 4u);
    EXPECT_FLOAT_EQ((*values)[0], 1.0f);
    EXPECT_FLOAT_EQ((*values)[1], -1.0f);
    EXPECT_FLOAT_EQ((*values)[2], 0.0f);
    EXPECT_FLOAT_EQ((*values)[3], float(-1.0 / 32767.0));
}

TEST(CallCodec, RoundTripStaysWithinOneStep)
{
    const CallCodec codec(CallCodecKind::pcm16);
    std::vector<float> in(480);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(double(i) * 0.05) * 0.8);
    const auto out = codec.decode(codec.encode(in));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), in.size());
    // Truncation loses less than one step of 1/32767, so one step is all the error allowed.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR((*out)[i], in[i], 1.0 / 32767.0);
}

TEST(CallCodec, AacEldIsUnavailable)
{
    try {
        CallCodec codec(CallCodecKind::aacELD);
        FAIL() << "an AAC-ELD codec was made";
    } catch (const CallError& e) {
        EXPECT_EQ(e.kind(), CallError::Case::codecUnavailable);
        EXPECT_EQ(e.textualForm(), "codecUnavailable(\"AAC-ELD encoder unavailable\")");
    }
}
