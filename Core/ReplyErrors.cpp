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

bool isCutShort(const QNetworkReply& reply, qint64 received)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return false;
    if (reply.operation() == QNetworkAccessManager::HeadOperation)
        return false;
    // A chunked body is framed by its chunks, whatever length the head gives;
    // a body the session decompressed has lost its length header.
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked") || !reply.hasRawHeader("Content-Length"))
        return false;
    bool ok = false;
    const qint64 announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && announced >= 0 && received < announced;
}

void throwIfCutShort(const QNetworkReply& reply, qint64 received)
{
    if (isCutShort(reply, received))
        throw UrlError(UrlError::networkConnectionLost,
                       QStringLiteral("the connection closed after %1 of the %2 bytes of the reply")
                           .arg(received)
                           .arg(QString::fromLatin1(reply.rawHeader("Content-Length").trimmed())));
}

} // namespace ovik
