#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovik {

// The constants both ends of a call share.
namespace CallWire {
inline constexpr int version = 1;
inline constexpr double sampleRate = 48000.0;
inline constexpr int channelCount = 1;
inline constexpr int samplesPerFrame = 480;     // 10 ms at 48 kHz
inline constexpr double frameDuration = 0.01;   // seconds
inline constexpr int framesPerPacket = 2;       // fresh frames in one packet
inline constexpr int packetCapacity = 1100;     // bytes reserved when a packet is encoded
inline constexpr int bitRate = 40000;           // target of the compressed codec
} // namespace CallWire

// How the frames of a packet are coded. The raw text is the kind's JSON form.
enum class CallCodecKind {
    aacELD,
    pcm16,
};

namespace CallCodecKinds {
inline constexpr CallCodecKind all[] = {CallCodecKind::aacELD, CallCodecKind::pcm16};
QString toRaw(CallCodecKind kind);
std::optional<CallCodecKind> fromRaw(const QString& raw);
QString displayName(CallCodecKind kind);
uint8_t wireCode(CallCodecKind kind);
// 0 is AAC-ELD; every other code reads as PCM.
CallCodecKind fromWireCode(uint8_t code);
} // namespace CallCodecKinds

// One coded audio frame.
struct CallFrame {
    uint32_t sequence = 0;
    QByteArray payload;
    friend bool operator==(const CallFrame&, const CallFrame&) = default;
};

// One media packet: the plaintext that is sealed into a relay datagram.
struct CallPacket {
    CallCodecKind codec = CallCodecKind::pcm16;
    uint64_t sentAtMicros = 0;
    // The highest frame sequence the sender has received from its peer.
    uint32_t echoedSequence = 0;
    QList<CallFrame> frames;
    friend bool operator==(const CallPacket&, const CallPacket&) = default;
};

// The byte layout of a packet (big-endian, no padding):
//   version(1) codec(1) frameCount(1) reserved(1) sentAtMicros(8) echoedSequence(4)
//   then per frame: sequence(4) payloadLength(2) payload
namespace CallPacketCoder {
// At most 255 frames are written; a payload length is taken modulo 65536.
QByteArray encode(const CallPacket& packet);
// Nothing for anything but a complete, well-formed packet of version 1;
// bytes after the last frame are ignored.
std::optional<CallPacket> decode(const QByteArray& bytes);
} // namespace CallPacketCoder

// The clock of every call timestamp: CLOCK_MONOTONIC, which does not run
// while the machine sleeps, in whole microseconds.
namespace CallClock {
uint64_t nowMicros();
} // namespace CallClock

} // namespace ovik
