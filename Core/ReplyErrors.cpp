#include "Core/ReplyErrors.h"

namespace ovik {

UrlError::Code urlErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return UrlError::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return UrlError::networkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return UrlError::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer time-out aborts the reply
        return UrlError::timedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return UrlError::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return UrlError::notConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
        return UrlError::httpTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return UrlError::unsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return UrlError::badServerResponse;
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::AuthenticationRequiredError:
        return UrlError::userAuthenticationRequired;
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return UrlError::notConnectedToInternet;
    default:
        return UrlError::unknown;
    }
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Codes below 200 are connection, time-out and proxy failures;
    // ProtocolFailure is a reply that broke the protocol. The codes between
    // stand for HTTP statuses, which reach the caller as statuses.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

} // namespace ovik
