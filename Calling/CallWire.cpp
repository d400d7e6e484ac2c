/*
 * Turns call packets into bytes and back, names the codecs for JSON, display and the wire, and
 * reads the clock for timestamps. Encoding and decoding walk the same 16-byte header and 6-byte
 * frame headers in the same order, so a layout change must be made in both, together with the
 * version.
 */
#include "Calling/CallWire.h"

#include <time.h>

namespace ovik {

namespace CallCodecKinds {

QString toRaw(CallCodecKind kind)
{
    return kind == CallCodecKind::aacELD ? QStringLiteral("aacELD") : QStringLiteral("pcm16");
}

std::optional<CallCodecKind> fromRaw(const QString& raw)
{
    if (raw == QLatin1String("aacELD"))
        return CallCodecKind::aacELD;
    if (raw == QLatin1String("pcm16"))
        return CallCodecKind::pcm16;
    return std::nullopt;
}

QString displayName(CallCodecKind kind)
{
    return kind == CallCodecKind::aacELD ? QStringLiteral("AAC-ELD") : QStringLiteral("PCM (uncompressed)");
}

uint8_t wireCode(CallCodecKind kind)
{
    return kind == CallCodecKind::aacELD ? 0 : 1;
}

CallCodecKind fromWireCode(uint8_t code)
{
    return code == 0 ? CallCodecKind::aacELD : CallCodecKind::pcm16;
}

} // namespace CallCodecKinds

namespace {

// Writes the low bytes of the value, highest first: 258 in two bytes gives 01 02.
void appendBigEndian(QByteArray& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

uint64_t readBigEndian(const uchar* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

namespace CallPacketCoder {

QByteArray encode(const CallPacket& packet)
{
    // Two frames of 100 payload bytes take 16 + 2 * (6 + 100) = 228 bytes.
    QByteArray out;
    out.reserve(CallWire::packetCapacity);
    const qsizetype count = std::min<qsizetype>(packet.frames.size(), 255);
    out.append(char(CallWire::version));
    out.append(char(CallCodecKinds::wireCode(packet.codec)));
    out.append(char(count));
    out.append(char(0));
    appendBigEndian(out, packet.sentAtMicros, 8);
    appendBigEndian(out, packet.echoedSequence, 4);
    for (qsizetype i = 0; i < count; ++i) {
        const CallFrame& f = packet.frames[i];
        appendBigEndian(out, f.sequence, 4);
        appendBigEndian(out, uint64_t(f.payload.size()) & 0xffff, 2);
        out.append(f.payload);
    }
    return out;
}

std::optional<CallPacket> decode(const QByteArray& bytes)
{
    // The fixed header must be whole before any of its fields is read.
    if (bytes.size() < 16)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    if (p[0] != CallWire::version)
        return std::nullopt;
    CallPacket packet;
    packet.codec = CallCodecKinds::fromWireCode(p[1]);
    const int count = p[2];
    packet.sentAtMicros = readBigEndian(p + 4, 8);
    packet.echoedSequence = uint32_t(readBigEndian(p + 12, 4));
    qsizetype at = 16;
    const qsizetype size = bytes.size();
    packet.frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The bytes left are compared with what the next read needs, so a cut-off frame drops the
        // whole packet: with 5 bytes left there is no room for a frame header.
        if (size - at < 6)
            return std::nullopt;
        CallFrame f;
        f.sequence = uint32_t(readBigEndian(p + at, 4));
        const qsizetype length = qsizetype(readBigEndian(p + at + 4, 2));
        at += 6;
        if (size - at < length)
            return std::nullopt;
        // Copies the payload, so the packet does not depend on the input buffer.
        f.payload = QByteArray(bytes.constData() + at, length);
        at += length;
        packet.frames.append(std::move(f));
    }
    return packet;
}

} // namespace CallPacketCoder

namespace CallClock {

uint64_t nowMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 345678901 ns give 12345678; the fraction below a microsecond is cut off.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace CallClock

} // namespace ovik
