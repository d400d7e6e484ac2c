/*
 * Checks the byte layout of call packets by building them by hand, decoding and encoding them, and
 * also checks the codec names and the call clock. The helpers assemble headers and frames without
 * the coder, so an error shared by encode and decode still shows up against these bytes. The
 * random round trip covers combinations the fixed cases leave out, but it would pass if both
 * directions changed alike, so it needs the fixed bytes beside it.
 */
#include "Calling/CallWire.h"

#include <gtest/gtest.h>

#include <random>

using namespace ovik;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// A packet header: version, codec, count, reserved, sentAt (8), echo (4).
QByteArray header(uint8_t version, uint8_t codec, uint8_t count, uint8_t reserved = 0)
{
    QByteArray h;
    h.append(char(version)).append(char(codec)).append(char(count)).append(char(reserved));
    // The time is 1 and the echo is 9 so that the decoding test can tell the two fields apart.
    h.append(hex("0000000000000001")).append(hex("00000009"));
    return h;
}

// Sequence in four bytes, payload length in two, both with the high byte first, then the payload.
// frameBytes(1, "ab") gives 00 00 00 01, 00 02, 61 62. Only the low 16 bits of the length are
// written, so a payload must not exceed 65535 bytes.
QByteArray frameBytes(uint32_t seq, const QByteArray& payload)
{
    QByteArray f;
    for (int i = 3; i >= 0; --i)
        f.append(char((seq >> (8 * i)) & 0xff));
    f.append(char((payload.size() >> 8) & 0xff)).append(char(payload.size() & 0xff));
    return f + payload;
}

} // namespace

TEST(CallWire, DecodesEdgeCasesAsTheFormatSays)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
        int frames;
        CallCodecKind codec;
    };
    const QByteArray two = frameBytes(1, "ab") + frameBytes(2, "cde");
    // A packet holding fewer frames than it announces is refused as a whole, while bytes after the
    // last announced frame are ignored.
    const Case cases[] = {
        {"no frames", header(1, 1, 0), true, 0, CallCodecKind::pcm16},
        {"15 bytes", header(1, 1, 0).left(15), false, 0, CallCodecKind::pcm16},
        {"empty", QByteArray(), false, 0, CallCodecKind::pcm16},
        {"version 2", header(2, 1, 0), false, 0, CallCodecKind::pcm16},
        {"codec byte 7 is PCM", header(1, 7, 0), true, 0, CallCodecKind::pcm16},
        {"codec byte 0 is AAC-ELD", header(1, 0, 0), true, 0, CallCodecKind::aacELD},
        {"three announced, two held", header(1, 1, 3) + two, false, 0, CallCodecKind::pcm16},
        {"three held and five extra bytes", header(1, 1, 3) + two + frameBytes(3, "f") + "12345", true, 3,
         CallCodecKind::pcm16},
        {"length one past the end", header(1, 1, 1) + frameBytes(1, "abc").chopped(1), false, 0,
         CallCodecKind::pcm16},
        {"frame header cut short", header(1, 1, 1) + hex("0000000100"), false, 0, CallCodecKind::pcm16},
        {"reserved byte set", header(1, 1, 2, 0xff) + two, true, 2, CallCodecKind::pcm16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packet = CallPacketCoder::decode(c.bytes);
        ASSERT_EQ(packet.has_value(), c.decodes);
        // Refused packets stop here, so the frame count and codec in their rows are never
        // compared.
        if (!packet)
            continue;
        EXPECT_EQ(packet->frames.size(), c.frames);
        EXPECT_EQ(packet->codec, c.codec);
        EXPECT_EQ(packet->sentAtMicros, 1u);
        EXPECT_EQ(packet->echoedSequence, 9u);
    }
}

TEST(CallWire, EncodesTheDocumentedBytes)
{
    CallPacket p;
    p.codec = CallCodecKind::pcm16;
    p.sentAtMicros = 1;
    p.echoedSequence = 0x01020304;
    // 258 is 0x0102 and 300 is 0x012c: their low two bytes differ, so a swapped byte order would
    // fail the checks below.
    p.frames = {CallFrame{258, QByteArray(300, 'x')}};
    const QByteArray bytes = CallPacketCoder::encode(p);
    EXPECT_EQ(bytes.left(16), hex("01010100" "0000000000000001" "01020304"));
    EXPECT_EQ(bytes.mid(16, 6), hex("00000102" "012c"));
    EXPECT_EQ(bytes.mid(22), QByteArray(300, 'x'));
    EXPECT_EQ(bytes.size(), 16 + 6 + 300);

    // Without frames only the header is left: 4 + 8 + 4 = 16 bytes.
    CallPacket empty;
    EXPECT_EQ(CallPacketCoder::encode(empty).size(), 16);
}

TEST(CallWire, RoundTripsRandomPackets)
{
    // The fixed seed repeats the same draws on each run, so a failing round can be reproduced.
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        CallPacket p;
        p.codec = rng() % 2 ? CallCodecKind::pcm16 : CallCodecKind::aacELD;
        p.sentAtMicros = (uint64_t(rng()) << 32) | rng();
        p.echoedSequence = rng();
        // Round 0 takes 255 frames, the most a one-byte count can announce.
        const int frames = round == 0 ? 255 : int(rng() % 6);
        for (int i = 0; i < frames; ++i) {
            // 65535 is the longest payload a two-byte length can describe. The other sizes run
            // from 0 to 999, so empty payloads can occur too.
            const int size = round == 1 && i == 0 ? 65535 : int(rng() % 1000);
            QByteArray payload(size, Qt::Uninitialized);
            for (auto& b : payload)
                b = char(rng());
            p.frames.append(CallFrame{uint32_t(rng()), payload});
        }
        const auto back = CallPacketCoder::decode(CallPacketCoder::encode(p));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, p);
    }
}

TEST(CallWire, CodecKindsKeepTheirRawTextsAndOrder)
{
    EXPECT_EQ(CallCodecKinds::all[0], CallCodecKind::aacELD);
    EXPECT_EQ(CallCodecKinds::all[1], CallCodecKind::pcm16);
    EXPECT_EQ(CallCodecKinds::toRaw(CallCodecKind::aacELD), "aacELD");
    EXPECT_EQ(CallCodecKinds::fromRaw("pcm16"), CallCodecKind::pcm16);
    EXPECT_FALSE(CallCodecKinds::fromRaw("opus"));
    EXPECT_EQ(CallCodecKinds::displayName(CallCodecKind::aacELD), "AAC-ELD");
    EXPECT_EQ(CallCodecKinds::displayName(CallCodecKind::pcm16), "PCM (uncompressed)");
}

TEST(CallWire, ClockIsMonotonicMicroseconds)
{
    // The direct clock reading is taken between two calls of nowMicros, so a <= mono <= b holds
    // only if both use the same clock and unit. The division by 1000 rounds down; a nowMicros that
    // rounded up could put a above mono.
    const uint64_t a = CallClock::nowMicros();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t mono = uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
    const uint64_t b = CallClock::nowMicros();
    EXPECT_LE(a, mono);
    EXPECT_LE(mono, b);
}
