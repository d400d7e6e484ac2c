#pragma once

#include "Core/PlatformErrors.h"

#include <QNetworkReply>

namespace ovik {

// Maps a network access manager error without an HTTP status.
UrlError::Code urlErrorCode(QNetworkReply::NetworkError error);

// Whether the error is a failure of the transfer itself (connection, proxy,
// time-out, broken protocol) rather than one that stands for an HTTP status.
bool isTransportError(QNetworkReply::NetworkError error);

// Whether a reply that finished without an error holds less body than its
// head announced: `received` bytes against a Content-Length, for a reply
// whose body is framed by that length (not chunked, not decompressed by the
// session, a status that carries a body). Over a plain connection the
// session can finish a reply whose connection broke in mid-body as if it had
// ended there: when the answer had begun to arrive before the request was
// all written (a local server on a busy machine), the break is taken for
// the end of a body without a length. Such a reply is a lost connection,
// never a whole answer. (A chunked body cut off the same way cannot be told
// from a whole one here: the session does not show its chunks.)
bool isCutShort(const QNetworkReply& reply, qint64 received);
// Throws UrlError(networkConnectionLost) for such a reply.
void throwIfCutShort(const QNetworkReply& reply, qint64 received);

} // namespace ovik
