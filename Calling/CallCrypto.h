#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace ovik {

// One end's X25519 key agreement for one call. Keys travel as standard
// Base64 text with padding (44 characters for 32 bytes).
class CallKeyExchange {
public:
    // A fresh random private key.
    CallKeyExchange();
    // The key agreement of a given raw 32-byte private key; nothing when the
    // bytes are not one. For reproducible tests.
    static std::optional<CallKeyExchange> fromRawPrivateKey(const QByteArray& raw);

    // The raw 32-byte public key as Base64 text.
    QString publicKeyBase64() const;

    // The call key: HKDF-SHA256 over the X25519 shared secret with the salt
    // "mobe.dial.k4" and the room code as info, as Base64 text of 32 bytes;
    // nothing when the peer's text is not Base64 of a usable public key.
    std::optional<QString> deriveKey(const QString& peerPublicKeyBase64, const QString& roomCode) const;

    // Six digits both ends can read to each other: SHA-256 over the two raw
    // public keys in ascending byte order followed by the room code, its first
    // four bytes as a big-endian number modulo one million. The two ends see
    // the same digits only when each holds the other's real key, that is when
    // nobody in between has replaced them. Nothing when the peer's key is not
    // usable.
    std::optional<QString> safetyCode(const QString& peerPublicKeyBase64, const QString& roomCode) const;

private:
    explicit CallKeyExchange(std::shared_ptr<EVP_PKEY> key);
    std::shared_ptr<EVP_PKEY> m_privateKey;
};

// The sealed layout of a media packet: a 12-byte nonce (the sender's 4-byte
// direction prefix, then its 8-byte counter, both big-endian), the
// ChaCha20-Poly1305 ciphertext, and the 16-byte tag. No additional data is
// authenticated.
namespace CallSealedBox {
inline constexpr int nonceLength = 12;
inline constexpr int tagLength = 16;
} // namespace CallSealedBox

// Seals and opens the media packets of one call under its key. The two
// directions have their own nonce prefixes, so the two senders never use
// the same nonce although both count from 0 under one key.
//
// Each direction keeps one cipher context with the key set once; a packet
// only sets its nonce, so sealing and opening allocate no context per
// packet. Seals run one at a time under one lock, opens under another.
class CallCrypto {
public:
    enum class Direction : uint32_t {
        callerToCallee = 0x5C3E91D7,
        calleeToCaller = 0x27B46FA3,
    };

    // Nothing when `keyBase64` is not Base64 of exactly 32 bytes.
    // `firstCounter` is where the send counter starts (0 for a call).
    static std::unique_ptr<CallCrypto> create(const QString& keyBase64, Direction sendDirection,
                                              uint64_t firstCounter = 0);

    // The sealed bytes (nonce, ciphertext, tag), or nothing when the cipher
    // failed or the counter is used up: the last counter value is never used,
    // so a nonce is never repeated under this key.
    std::optional<QByteArray> seal(const QByteArray& plaintext);
    // The plaintext of a packet the other direction sealed, or nothing: too
    // short, sealed in this end's own direction, or not authentic.
    std::optional<QByteArray> open(const QByteArray& sealed) const;

    // A random 256-bit key as Base64 text.
    static QString randomKeyBase64();

    uint32_t sendSalt() const { return m_sendSalt; }
    uint32_t receiveSalt() const { return m_receiveSalt; }

    ~CallCrypto();
    CallCrypto(const CallCrypto&) = delete;
    CallCrypto& operator=(const CallCrypto&) = delete;

private:
    CallCrypto(Direction sendDirection, uint64_t firstCounter);

    struct CipherContextFree {
        void operator()(EVP_CIPHER_CTX* ctx) const;
    };
    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

    const uint32_t m_sendSalt;
    const uint32_t m_receiveSalt;
    std::mutex m_lock; // the send counter and the sealing context
    uint64_t m_sendCounter;
    CipherContext m_sealContext;
    mutable std::mutex m_openLock;
    CipherContext m_openContext;
};

} // namespace ovik
