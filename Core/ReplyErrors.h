#pragma once

#include "Core/PlatformErrors.h"

#include <QNetworkReply>

namespace ovik {

// Maps a network access manager error without an HTTP status.
UrlError::Code urlErrorCode(QNetworkReply::NetworkError error);

// Whether the error is a failure of the transfer itself (connection, proxy,
// time-out, broken protocol) rather than one that stands for an HTTP status.
bool isTransportError(QNetworkReply::NetworkError error);

} // namespace ovik
