/*
 * Agrees on a call key between two peers and seals media packets with it. Each side combines its
 * X25519 private key with the peer's public key, and HKDF turns the shared secret and the room
 * code into 32 bytes, passed on as Base64. CallCrypto is then created from that text and keeps one
 * keyed ChaCha20-Poly1305 context for sealing and one for opening, each under its own lock. Every
 * packet carries its nonce, made of a direction number and a counter, so the receiver needs no
 * counter of its own to open it. Failures come back as null, nothing or an empty string.
 */
#include "Calling/CallCrypto.h"

#include "Core/Sha256.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <limits>

namespace ovik {

namespace {

constexpr int kKeyBytes = 32;
constexpr char kSalt[] = "mobe.dial.k4";

// Takes over ownership of the key; a null from a failed OpenSSL call becomes an empty pointer,
// which callers test.
std::shared_ptr<EVP_PKEY> wrap(EVP_PKEY* key)
{
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

std::optional<QByteArray> decodeBase64(const QString& text)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text would decode without error to zero bytes, so it is refused separately.
    if (!result || text.isEmpty())
        return std::nullopt;
    // Only the ASCII form of the text is Base64; anything else was not.
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt;
    }
    return *result;
}

std::optional<QByteArray> rawPublicKey(EVP_PKEY* key)
{
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    size_t len = size_t(out.size());
    // len goes in as the room in the buffer and comes back as the bytes written, hence the second
    // test.
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) != 1
        || len != size_t(kKeyBytes))
        return std::nullopt;
    return out;
}

// The peer's public key from its Base64 text.
std::shared_ptr<EVP_PKEY> peerKey(const QString& base64, QByteArray* raw = nullptr)
{
    const auto bytes = decodeBase64(base64);
    if (!bytes || bytes->size() != kKeyBytes)
        return nullptr;
    // Hands out the decoded bytes as well, which the safety code sorts and hashes.
    if (raw)
        *raw = *bytes;
    return wrap(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(bytes->constData()),
                                            size_t(bytes->size())));
}

// Both sides reach the same secret, each from its own private key and the other's public key. The
// raw result is not used as a key directly; it goes through HKDF first.
std::optional<QByteArray> sharedSecret(EVP_PKEY* mine, EVP_PKEY* theirs)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(mine, nullptr),
                                                                     EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs) != 1)
        return std::nullopt;
    size_t len = 0;
    // With a null buffer the call only reports the size needed; the second call writes the secret
    // and sets len to its real length.
    if (EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1 || len == 0)
        return std::nullopt;
    QByteArray secret(qsizetype(len), Qt::Uninitialized);
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &len) != 1)
        return std::nullopt;
    secret.resize(qsizetype(len));
    return secret;
}

std::optional<QByteArray> hkdfSha256(const QByteArray& secret, const QByteArray& salt, const QByteArray& info)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can be released at once,
    // on the failure path too.
    EVP_KDF_free(kdf);
    if (!ctx)
        return std::nullopt;
    char digest[] = "SHA256";
    // The parameter constructors take writable pointers, so they get local copies, which must live
    // until the derivation below has run.
    QByteArray s = secret, sa = salt, in = info;
    // The length 0 lets OpenSSL measure the digest name itself. The end marker must stay last,
    // since the list is passed without a count.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, s.data(), size_t(s.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, sa.data(), size_t(sa.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, in.data(), size_t(in.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    const int ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), params);
    EVP_KDF_CTX_free(ctx);
    if (ok != 1)
        return std::nullopt;
    return out;
}

void putBigEndian(unsigned char* out, uint64_t value, int bytes)
{
    // Fills from the last byte backwards: 0x0102 in 4 bytes becomes 00 00 01 02.
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

} // namespace

// ---------------------------------------------------------------------------

CallKeyExchange::CallKeyExchange(std::shared_ptr<EVP_PKEY> key) : m_privateKey(std::move(key)) {}

// When key generation fails the pointer stays empty, and the methods below then give an empty
// string or nothing.
CallKeyExchange::CallKeyExchange() : m_privateKey(wrap(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"))) {}

std::optional<CallKeyExchange> CallKeyExchange::fromRawPrivateKey(const QByteArray& raw)
{
    if (raw.size() != kKeyBytes)
        return std::nullopt;
    auto key = wrap(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(raw.constData()),
                                                 size_t(raw.size())));
    if (!key)
        return std::nullopt;
    return CallKeyExchange(std::move(key));
}

QString CallKeyExchange::publicKeyBase64() const
{
    if (!m_privateKey)
        return QString();
    const auto raw = rawPublicKey(m_privateKey.get());
    return raw ? QString::fromLatin1(raw->toBase64()) : QString();
}

// Gives both peers the same key only if they pass the same room code, letter case included,
// because its UTF-8 bytes enter the derivation.
std::optional<QString> CallKeyExchange::deriveKey(const QString& peerPublicKeyBase64, const QString& roomCode) const
{
    if (!m_privateKey)
        return std::nullopt;
    const auto peer = peerKey(peerPublicKeyBase64);
    if (!peer)
        return std::nullopt;
    const auto secret = sharedSecret(m_privateKey.get(), peer.get());
    if (!secret)
        return std::nullopt;
    // Built from the char pointer, the salt ends before the terminating zero, which is therefore
    // not part of it.
    const auto key = hkdfSha256(*secret, QByteArray(kSalt), roomCode.toUtf8());
    if (!key)
        return std::nullopt;
    return QString::fromLatin1(key->toBase64());
}

// Gives six digits that both people can compare. They depend on the two public keys and the room
// code, so a key swapped on the way very likely changes them.
std::optional<QString> CallKeyExchange::safetyCode(const QString& peerPublicKeyBase64, const QString& roomCode) const
{
    if (!m_privateKey)
        return std::nullopt;
    QByteArray theirs;
    const auto peer = peerKey(peerPublicKeyBase64, &theirs);
    // A key the agreement refuses (a low-order point) gets no code either.
    if (!peer || !sharedSecret(m_privateKey.get(), peer.get()))
        return std::nullopt;
    const auto mine = rawPublicKey(m_privateKey.get());
    if (!mine)
        return std::nullopt;
    // Each side sees the keys as mine and theirs the other way round; sorting them by bytes makes
    // both hash the same sequence.
    const QByteArray& low = *mine < theirs ? *mine : theirs;
    const QByteArray& high = *mine < theirs ? theirs : *mine;
    const QByteArray digest = sha256(low + high + roomCode.toUtf8());
    const auto* d = reinterpret_cast<const uchar*>(digest.constData());
    const uint32_t n = (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | uint32_t(d[3]);
    // Keeps the last six decimal digits and pads with zeros: 4294967295 gives 967295, and 42 gives
    // 000042.
    return QStringLiteral("%1").arg(n % 1000000u, 6, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------

void CallCrypto::CipherContextFree::operator()(EVP_CIPHER_CTX* ctx) const
{
    EVP_CIPHER_CTX_free(ctx);
}

// The two ends share one key, so they must be created with opposite directions: the salts then
// differ and equal counters still give different nonces. A new object with the same key and
// direction must start beyond the counters already used.
CallCrypto::CallCrypto(Direction sendDirection, uint64_t firstCounter)
    : m_sendSalt(uint32_t(sendDirection)),
      m_receiveSalt(sendDirection == Direction::callerToCallee ? uint32_t(Direction::calleeToCaller)
                                                               : uint32_t(Direction::callerToCallee)),
      m_sendCounter(firstCounter)
{
}

CallCrypto::~CallCrypto() = default;

namespace {

// A context for one direction with the cipher, the nonce length and the key
// set; each packet then sets only its nonce.
EVP_CIPHER_CTX* keyedContext(const QByteArray& key, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return nullptr;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    // The order matters: the cipher is chosen first, then the nonce length, which needs a cipher,
    // and last the key. The nonce stays unset until a packet supplies one.
    if (EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, CallSealedBox::nonceLength, nullptr) != 1
        || EVP_CipherInit_ex(ctx, nullptr, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

} // namespace

std::unique_ptr<CallCrypto> CallCrypto::create(const QString& keyBase64, Direction sendDirection,
                                               uint64_t firstCounter)
{
    auto key = decodeBase64(keyBase64);
    if (!key || key->size() != kKeyBytes)
        return nullptr;
    std::unique_ptr<CallCrypto> crypto(new CallCrypto(sendDirection, firstCounter));
    crypto->m_sealContext.reset(keyedContext(*key, true));
    crypto->m_openContext.reset(keyedContext(*key, false));
    // Both contexts hold the key by now, so this decoded copy is overwritten before it is
    // released.
    key->fill('\0');
    if (!crypto->m_sealContext || !crypto->m_openContext)
        return nullptr;
    return crypto;
}

// Writes the nonce, the ciphertext and the tag one after another into a single buffer. The lock
// covers the whole call, as the counter and the cipher context are both shared between senders.
std::optional<QByteArray> CallCrypto::seal(const QByteArray& plaintext)
{
    std::lock_guard lock(m_lock);
    // The largest value is never handed out: the counter would wrap to 0
    // after it and repeat the first nonce.
    if (m_sendCounter == std::numeric_limits<uint64_t>::max())
        return std::nullopt;
    // The counter moves on before anything can fail, so a failed packet uses up its number instead
    // of leaving it for the next.
    const uint64_t counter = m_sendCounter++;

    QByteArray out(CallSealedBox::nonceLength + plaintext.size() + CallSealedBox::tagLength, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Salt and counter fill the 12 nonce bytes: with salt 1 and counter 5 they are 00 00 00 01,
    // then 00 00 00 00 00 00 00 05.
    putBigEndian(o, m_sendSalt, 4);
    putBigEndian(o + 4, counter, 8);

    EVP_CIPHER_CTX* ctx = m_sealContext.get();
    int len = 0;
    // Setting the nonce starts a new message under the key already set.
    if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, o) != 1)
        return std::nullopt;
    unsigned char* body = o + CallSealedBox::nonceLength;
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(ctx, body, &len, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                             int(plaintext.size()))
            != 1)
        return std::nullopt;
    int tail = 0;
    // The ciphertext is as long as the plaintext and nothing is added here, but the tag can be
    // read only after this step.
    if (EVP_EncryptFinal_ex(ctx, body + len, &tail) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, CallSealedBox::tagLength, body + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> CallCrypto::open(const QByteArray& sealed) const
{
    constexpr int overhead = CallSealedBox::nonceLength + CallSealedBox::tagLength;
    // At least one byte of ciphertext is required, so a packet sealed from empty plaintext gives
    // nothing.
    if (sealed.size() < overhead + 1)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const uint32_t prefix = (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
    // Turns away packets of the wrong direction, such as our own sent back to us, before any
    // decryption.
    if (prefix != m_receiveSalt)
        return std::nullopt;
    const int cipherLength = int(sealed.size()) - overhead;
    QByteArray plain(cipherLength, Qt::Uninitialized);
    unsigned char tag[CallSealedBox::tagLength];
    // Copied out because OpenSSL takes the expected tag through a writable pointer, while the
    // packet is const.
    std::memcpy(tag, in + CallSealedBox::nonceLength + cipherLength, sizeof tag);

    // A lock apart from the one in seal(), so sending and receiving do not wait for each other.
    std::lock_guard lock(m_openLock);
    EVP_CIPHER_CTX* ctx = m_openContext.get();
    int len = 0;
    // Setting the nonce starts a new message; a packet that failed before
    // leaves nothing behind that this one would see.
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, in) != 1)
        return std::nullopt;
    // The bytes written here are not yet authenticated; they leave this method only after the
    // final step has matched the tag.
    if (EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, in + CallSealedBox::nonceLength,
                          cipherLength)
        != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, CallSealedBox::tagLength, tag) != 1)
        return std::nullopt;
    int tail = 0;
    // Compares the tag; a changed nonce, ciphertext or tag, or a different key, fails here and the
    // decrypted bytes are dropped.
    if (EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) != 1)
        return std::nullopt;
    return plain;
}

// Makes a key in the form create() accepts, or an empty string when the random generator fails,
// which create() refuses.
QString CallCrypto::randomKeyBase64()
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        return QString();
    return QString::fromLatin1(key.toBase64());
}

} // namespace ovik
