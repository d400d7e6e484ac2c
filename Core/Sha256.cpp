/*
 * Hashes bytes in one OpenSSL call, as raw bytes or as hexadecimal text.
 */
#include "Core/Sha256.h"

#include <openssl/evp.h>

namespace ovik {

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(32, '\0');
    unsigned int length = 0;
    // A failure ends the process, so a caller never receives the zero-filled buffer as a digest.
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1
        || length != 32)
        qFatal("SHA-256 failed");
    return digest;
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

} // namespace ovik
