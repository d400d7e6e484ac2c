// What the other end of a call sends: the signalling server's messages, the
// media packets, and the sealed datagrams they travel in.
#include "Targets.h"

#include "Calling/CallCodec.h"
#include "Calling/CallCrypto.h"
#include "Calling/CallJitterBuffer.h"
#include "Calling/CallSignalingClient.h"
#include "Calling/CallWire.h"

#include <QStringDecoder>

#include <cmath>

namespace ovik::fuzz {

namespace {

// The call key of room "ABC234" between the two RFC 7748 keys; the sealed
// seeds under tests/data/Calling/sealed were made under it by the caller.
const QString callKey = QStringLiteral("qJ/Dxrf2dav+x8x/Gv3qZA3n38/vIZ9YM6YQbwMK1gM=");
const QString roomCode = QStringLiteral("ABC234");

const CallKeyExchange& ownKey()
{
    // RFC 7748, section 6.1: Alice's private key.
    static const CallKeyExchange key = *CallKeyExchange::fromRawPrivateKey(
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    return key;
}

void handSignal(const CallSignal& signal)
{
    if (signal.kind != CallSignal::Kind::peerReady)
        return;
    // What the session does with the peer's key: the call key and the digits
    // both ends read out. A key that is usable for one is usable for both.
    const auto key = ownKey().deriveKey(signal.text, roomCode);
    const auto code = ownKey().safetyCode(signal.text, roomCode);
    expect(key.has_value() == code.has_value(), "the call key and the safety code disagree on the peer's key");
    if (key) {
        const auto raw = QByteArray::fromBase64Encoding(key->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        expect(raw && raw.decoded.size() == 32, "a derived call key is not Base64 of 32 bytes");
        expect(CallCrypto::create(*key, CallCrypto::Direction::callerToCallee) != nullptr,
               "a derived call key cannot key the cipher");
    }
    if (code) {
        expect(code->size() == 6, "a safety code is not six characters");
        for (const QChar c : *code)
            expect(c >= QLatin1Char('0') && c <= QLatin1Char('9'), "a safety code holds something but digits");
    }
}

// What the receiving side does with a decoded packet: the frames go through
// the jitter buffer to the decoder.
void play(const CallPacket& packet)
{
    CallJitterBuffer buffer;
    const CallCodec pcm(CallCodecKind::pcm16);
    uint64_t arrived = packet.sentAtMicros;
    for (const CallFrame& frame : packet.frames)
        buffer.insert(frame.sequence, frame.payload, packet.sentAtMicros, arrived += 10000);
    for (qsizetype i = 0; i < packet.frames.size() + 2; ++i) {
        const JitterBufferOutput out = buffer.pop();
        if (out.kind != JitterBufferOutput::Kind::frame || packet.codec != CallCodecKind::pcm16)
            continue;
        const auto samples = pcm.decode(out.payload);
        expect(samples.has_value() == (out.payload.size() >= 2), "a PCM frame decodes otherwise than its size says");
        if (!samples)
            continue;
        expect(qsizetype(samples->size()) == out.payload.size() / 2, "a PCM frame decodes to the wrong sample count");
        for (const float s : *samples)
            expect(std::isfinite(s) && s >= -32768.0f / 32767.0f && s <= 1.0f,
                   "a PCM frame decodes to a sample outside what 16 bits can hold");
    }
    buffer.statistics();
}

void decodePacket(const QByteArray& bytes)
{
    const auto packet = CallPacketCoder::decode(bytes);
    if (!packet)
        return;
    expect(packet->frames.size() <= 255, "a packet decodes to more frames than its count can say");
    // Written again it is the same packet, and no longer than what was read.
    const QByteArray encoded = CallPacketCoder::encode(*packet);
    expect(encoded.size() <= bytes.size(), "a decoded packet is longer once encoded");
    expect(CallPacketCoder::decode(encoded) == packet, "a decoded packet reads back otherwise once encoded");
    play(*packet);
}

} // namespace

void checkCallSignal(const QByteArray& input)
{
    // A text message reaches the client as text; a binary one only when it
    // is UTF-8.
    if (const auto signal = CallSignalingClient::signalFor(QString::fromUtf8(input).toUtf8()))
        handSignal(*signal);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(input);
    if (!decoder.hasError()) {
        if (const auto signal = CallSignalingClient::signalFor(text.toUtf8()))
            handSignal(*signal);
    }
}

void checkCallPacket(const QByteArray& input)
{
    decodePacket(input);
}

void checkSealedPacket(const QByteArray& input)
{
    // This end is the callee: it opens what the caller sealed.
    const auto callee = CallCrypto::create(callKey, CallCrypto::Direction::calleeToCaller);
    auto caller = CallCrypto::create(callKey, CallCrypto::Direction::callerToCallee);
    expect(callee && caller, "the call key is refused");
    if (const auto plain = callee->open(input)) {
        expect(plain->size() == input.size() - CallSealedBox::nonceLength - CallSealedBox::tagLength,
               "an opened packet is not as long as its ciphertext");
        decodePacket(*plain);
    }
    // The bytes as a plaintext the caller seals: what the callee opens is
    // what was sealed, and it reaches the decoder. Sealed by the callee, the
    // callee refuses it, and so does any box with one bit changed.
    if (input.isEmpty())
        return;
    const auto sealed = caller->seal(input);
    expect(sealed.has_value(), "a plaintext cannot be sealed");
    const auto opened = callee->open(*sealed);
    expect(opened == input, "an opened packet differs from the sealed one");
    decodePacket(*opened);
    const auto own = callee->seal(input);
    expect(own && !callee->open(*own), "a packet sealed in this end's own direction was opened");
    QByteArray tampered = *sealed;
    const qsizetype at = qsizetype(uchar(input.front())) % tampered.size();
    tampered[at] = char(tampered[at] ^ (1 << (uchar(input.back()) % 8)));
    expect(!callee->open(tampered), "a tampered packet was opened");
}

} // namespace ovik::fuzz
