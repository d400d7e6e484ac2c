/*
 * Holds key agreement and packet sealing to published and openssl-made values, then to the rules a
 * call depends on. Two CallKeyExchange objects turn each other's public keys and a room code into
 * one shared key, and that key goes into one CallCrypto for each direction. A sealed packet is a
 * 4-byte direction prefix, an 8-byte big-endian counter, the ciphertext and a 16-byte tag, 28
 * bytes more than the plaintext. The counter moves on by one with each packet sealed, and several
 * tests read it back out of the sealed bytes.
 */
#include "Calling/CallCrypto.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <thread>

using namespace ovik;

namespace {

// RFC 7748, section 6.1. The HKDF and AEAD values come from the openssl
// command line (fixtures/make-crypto-fixtures.sh).
const QByteArray alicePrivate =
    QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray alicePublic =
    QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray bobPrivate =
    QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray bobPublic =
    QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const QByteArray hkdfForABC234 =
    QByteArray::fromHex("a89fc3c6b7f675abfec7cc7f1afdea640de7dfcfef219f5833a6106f030ad603");
// This is 30 bytes long, whatever the text says, so its sealed form is 58 bytes.
const QByteArray aeadPlaintext("ovik call packet, twenty-nine!");
const QByteArray aeadCiphertext =
    QByteArray::fromHex("97549928ba6d4cb8f60a3c3aaa9b41c5795b27cdb40c2b597ee70acc43b7");
const QByteArray aeadTag = QByteArray::fromHex("8a5b48cb4d0a7e8e31205bad4d7ca4d2");

QString b64(const QByteArray& b)
{
    return QString::fromLatin1(b.toBase64());
}

// Takes the raw key bytes and does the base64 step that create() expects. `first` is the counter
// the first sealed packet will carry. The check is an EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value.
std::unique_ptr<CallCrypto> sealer(const QByteArray& key, CallCrypto::Direction d, uint64_t first = 0)
{
    auto c = CallCrypto::create(b64(key), d, first);
    EXPECT_TRUE(c);
    return c;
}

// Reads bytes 4 to 11 of a packet, most significant first, so 00 00 00 00 00 00 01 02 gives 258.
// The uchar cast keeps bytes of 0x80 and above from sign-extending into the higher bits. The
// packet must be at least 12 bytes long.
uint64_t counterOf(const QByteArray& sealed)
{
    uint64_t c = 0;
    for (int i = 4; i < 12; ++i)
        c = (c << 8) | uchar(sealed[i]);
    return c;
}

} // namespace

TEST(CallKeyExchange, MatchesTheRfc7748Vectors)
{
    const auto alice = CallKeyExchange::fromRawPrivateKey(alicePrivate);
    const auto bob = CallKeyExchange::fromRawPrivateKey(bobPrivate);
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(alice->publicKeyBase64(), b64(alicePublic));
    EXPECT_EQ(bob->publicKeyBase64(), b64(bobPublic));
    // 32 bytes make eleven base64 groups of four characters, padding included.
    EXPECT_EQ(alice->publicKeyBase64().size(), 44);
    // The derived key is HKDF over the RFC's shared secret, as openssl makes it.
    EXPECT_EQ(alice->deriveKey(b64(bobPublic), "ABC234"), b64(hkdfForABC234));
    EXPECT_EQ(bob->deriveKey(b64(alicePublic), "ABC234"), b64(hkdfForABC234));
}

TEST(CallKeyExchange, KeysAgreeOnlyForTheSameRoomCode)
{
    const CallKeyExchange a, b;
    const auto ab = a.deriveKey(b.publicKeyBase64(), "K7PQ2M");
    const auto ba = b.deriveKey(a.publicKeyBase64(), "K7PQ2M");
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(*ab, *ba);
    // The peer key is the same and the room code differs in its last character alone, so the code
    // must be an input to the derivation and not just a label.
    EXPECT_NE(a.deriveKey(b.publicKeyBase64(), "K7PQ2N"), ab);
    EXPECT_NE(a.publicKeyBase64(), CallKeyExchange().publicKeyBase64());
}

TEST(CallKeyExchange, RejectsUnusablePeerKeys)
{
    const CallKeyExchange a;
    // The 31-byte and 33-byte keys sit one byte either side of the required 32. Both derivations
    // must refuse a bad key, so a caller cannot show a safety code for a key that gives no call
    // key.
    const QString cases[] = {
        "not base64 at all!",
        b64(QByteArray(31, '\x09')),
        b64(QByteArray(33, '\x09')),
        "",
        // A low-order point: the shared secret would be all zeros.
        b64(QByteArray(32, '\0')),
    };
    for (const QString& peer : cases) {
        SCOPED_TRACE(peer.toStdString());
        EXPECT_FALSE(a.deriveKey(peer, "ROOM42"));
        EXPECT_FALSE(a.safetyCode(peer, "ROOM42"));
    }
}

TEST(CallKeyExchange, SafetyCodeMatchesOnlyWithoutAManInTheMiddle)
{
    const CallKeyExchange alice, bob, mallory;
    const auto aliceSees = alice.safetyCode(bob.publicKeyBase64(), "ROOM42");
    const auto bobSees = bob.safetyCode(alice.publicKeyBase64(), "ROOM42");
    ASSERT_TRUE(aliceSees && bobSees);
    EXPECT_EQ(*aliceSees, *bobSees);
    EXPECT_EQ(aliceSees->size(), 6);
    EXPECT_TRUE(std::all_of(aliceSees->begin(), aliceSees->end(), [](QChar c) { return c.isDigit(); }));

    // Mallory sits in between and hands each side her own key.
    const auto aliceFooled = alice.safetyCode(mallory.publicKeyBase64(), "ROOM42");
    const auto bobFooled = bob.safetyCode(mallory.publicKeyBase64(), "ROOM42");
    // Each side combines its own key with Mallory's, so the two codes come from different key
    // pairs. People who read their codes to each other would notice the difference.
    EXPECT_NE(aliceFooled, bobFooled);
    EXPECT_NE(alice.safetyCode(bob.publicKeyBase64(), "ROOM43"), aliceSees);
}

TEST(CallCrypto, SealsAsTheOpensslFixture)
{
    const auto caller = sealer(hkdfForABC234, CallCrypto::Direction::callerToCallee);
    const auto sealed = caller->seal(aeadPlaintext);
    ASSERT_TRUE(sealed);
    // The first 12 bytes are the caller's prefix and counter 0, sent in the clear ahead of the
    // ciphertext. A change of prefix, counter width or field order fails here even if both ends
    // still understand each other.
    EXPECT_EQ(*sealed, QByteArray::fromHex("5c3e91d70000000000000000") + aeadCiphertext + aeadTag);
    EXPECT_EQ(sealed->size(), aeadPlaintext.size() + 28);
    // An object opens packets that carry the opposite direction's prefix, so the callee's object
    // is the one that reads what the caller sealed.
    const auto callee = sealer(hkdfForABC234, CallCrypto::Direction::calleeToCaller);
    EXPECT_EQ(callee->open(*sealed), aeadPlaintext);
}

TEST(CallCrypto, KeyMustBe32BytesOfBase64)
{
    EXPECT_FALSE(CallCrypto::create(b64(QByteArray(16, 'k')), CallCrypto::Direction::callerToCallee));
    EXPECT_FALSE(CallCrypto::create("%%%", CallCrypto::Direction::callerToCallee));
    EXPECT_TRUE(CallCrypto::create(b64(QByteArray(32, 'k')), CallCrypto::Direction::callerToCallee));
    EXPECT_EQ(QByteArray::fromBase64(CallCrypto::randomKeyBase64().toLatin1()).size(), 32);
}

TEST(CallCrypto, OpensOnlyAuthenticPacketsOfTheOtherDirection)
{
    const QByteArray key(32, '\x42');
    const auto caller = sealer(key, CallCrypto::Direction::callerToCallee);
    const auto callee = sealer(key, CallCrypto::Direction::calleeToCaller);
    // Same key and same direction as the caller: it must refuse the caller's packets, so a packet
    // sent back to its own sender is not played.
    const auto otherCaller = sealer(key, CallCrypto::Direction::callerToCallee);
    const auto wrongKey = sealer(QByteArray(32, '\x43'), CallCrypto::Direction::calleeToCaller);

    const QByteArray plain("twenty ms of audio");
    const auto first = caller->seal(plain);
    const auto second = caller->seal(plain);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(counterOf(*first), 0u);
    EXPECT_EQ(counterOf(*second), 1u);
    EXPECT_NE(*first, *second);

    EXPECT_EQ(callee->open(*first), plain);
    EXPECT_EQ(callee->open(*first), plain); // a repeat opens again: ordering is the jitter buffer's job
    EXPECT_FALSE(otherCaller->open(*first)); // own direction
    EXPECT_FALSE(wrongKey->open(*first));
    // One bit from each part of the 46-byte packet: bit 96 is the first ciphertext byte, bit 367
    // the top bit of the last tag byte, and bit 43 lies in byte 5, inside the counter. The counter
    // is not encrypted, yet a change to it must still make the packet fail.
    for (const int bit : {12 * 8, int(first->size()) * 8 - 1, 5 * 8 + 3}) {
        QByteArray flipped = *first;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(callee->open(flipped)) << "bit " << bit;
    }

    const auto oneByte = caller->seal("x");
    ASSERT_TRUE(oneByte);
    EXPECT_EQ(oneByte->size(), 29);
    EXPECT_EQ(callee->open(*oneByte), QByteArray("x"));
    // 28 bytes are a header and a tag's length with no ciphertext between them; 29 is the shortest
    // packet that opens.
    EXPECT_FALSE(callee->open(oneByte->left(28)));
    EXPECT_FALSE(callee->open(QByteArray()));
}

TEST(CallCrypto, ConcurrentSealsUseDistinctConsecutiveCounters)
{
    const auto caller = sealer(QByteArray(32, '\x11'), CallCrypto::Direction::callerToCallee);
    constexpr int threads = 4;
    constexpr int perThread = 500;
    // Sized before the threads start, so the outer vector does not move, and each worker appends
    // to its own list without a lock. The sealer is the one object they share.
    std::vector<std::vector<uint64_t>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop variable changes while the workers run.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const auto s = caller->seal(QByteArray(100, char(t)));
                ASSERT_TRUE(s);
                seen[t].push_back(counterOf(*s));
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // The set drops repeats, so a size of 2000 shows that no counter was used twice. Finding each
    // value from 0 to 1999 then shows that none was skipped.
    QSet<uint64_t> all;
    for (const auto& list : seen) {
        for (uint64_t c : list)
            all.insert(c);
    }
    EXPECT_EQ(all.size(), threads * perThread);
    for (uint64_t c = 0; c < threads * perThread; ++c)
        EXPECT_TRUE(all.contains(c)) << c;
}

TEST(CallCrypto, DirectionPrefixesKeepTheTwoSendersApart)
{
    const QByteArray key(32, '\x07');
    const auto caller = sealer(key, CallCrypto::Direction::callerToCallee);
    const auto callee = sealer(key, CallCrypto::Direction::calleeToCaller);
    const auto a = caller->seal("same");
    const auto b = callee->seal("same");
    ASSERT_TRUE(a && b);
    // Both use counter 0 under one key; only the prefix tells them apart.
    EXPECT_EQ(a->left(4), QByteArray::fromHex("5c3e91d7"));
    EXPECT_EQ(b->left(4), QByteArray::fromHex("27b46fa3"));
    EXPECT_EQ(a->mid(4, 8), b->mid(4, 8));
    // Equal plaintexts under one key still give different bytes after the header, so the prefix
    // must enter the encryption and not merely be written in front.
    EXPECT_NE(a->mid(12), b->mid(12));
}

TEST(CallCrypto, ASealerWhoseCounterWouldWrapSealsNothingMore)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // The first packet uses max - 1. The next would need max, after which the counter would return
    // to 0 and repeat a nonce under the same key, so the sealer refuses from there on. The second
    // refusal shows that a failed seal does not restart the count.
    const auto caller = sealer(QByteArray(32, '\x05'), CallCrypto::Direction::callerToCallee, max - 1);
    const auto last = caller->seal("last");
    ASSERT_TRUE(last);
    EXPECT_EQ(counterOf(*last), max - 1);
    EXPECT_FALSE(caller->seal("wraps"));
    EXPECT_FALSE(caller->seal("still"));
}

TEST(CallCrypto, EveryPacketOfALongRunSealsAsAFreshSealerAtItsCounter)
{
    // One sealer and one opener serve a whole call: each packet must come
    // out byte for byte as a sealer made just for its counter would seal it,
    // whatever came before it (longer, shorter, or a forgery that failed).
    const auto caller = sealer(hkdfForABC234, CallCrypto::Direction::callerToCallee);
    const auto callee = sealer(hkdfForABC234, CallCrypto::Direction::calleeToCaller);
    // The sizes run 30, 1920, 1, 3840 and 30 bytes, so that bytes left over from a longer packet
    // would show up in the shorter one after it.
    const QList<QByteArray> plains = {aeadPlaintext, QByteArray(1920, '\x5a'), "x", QByteArray(3840, '\x01'),
                                      aeadPlaintext};
    for (int i = 0; i < plains.size(); ++i) {
        SCOPED_TRACE(i);
        const auto sealed = caller->seal(plains[i]);
        ASSERT_TRUE(sealed);
        // A sealer started at counter i must match the long-lived one at its packet i, which has
        // sealed i packets before.
        const auto fresh = sealer(hkdfForABC234, CallCrypto::Direction::callerToCallee, uint64_t(i))->seal(plains[i]);
        EXPECT_EQ(*sealed, *fresh);

        // The forgery differs in the top bit of the last tag byte. It is opened before the real
        // packet on purpose: anything the failure left behind in the opener would spoil the next
        // open.
        QByteArray forged = *sealed;
        forged[forged.size() - 1] = char(forged[forged.size() - 1] ^ 0x80);
        EXPECT_FALSE(callee->open(forged));
        EXPECT_EQ(callee->open(*sealed), plains[i]);
    }
    // The first packet is still the fixture's.
    EXPECT_EQ(*sealer(hkdfForABC234, CallCrypto::Direction::callerToCallee)->seal(aeadPlaintext),
              QByteArray::fromHex("5c3e91d70000000000000000") + aeadCiphertext + aeadTag);
}
