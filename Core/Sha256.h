#pragma once

#include <QByteArray>
#include <QString>

namespace ovik {

// SHA-256 digest of `data` (32 bytes), by OpenSSL.
QByteArray sha256(const QByteArray& data);
// The same digest as 64 lower-case hexadecimal characters.
QString sha256Hex(const QByteArray& data);

} // namespace ovik
