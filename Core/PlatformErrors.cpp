/*
 * Turns failures of network transfers, file opens and system calls into errors with a domain, a
 * code and a text. Descriptions come either from a fixed table by code, from the failed file or
 * from the system's own text for an errno value. The file case looks at the disk again after the
 * failed open, so its code reflects the state at that later moment.
 */
#include "Core/PlatformErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace ovik {

// Takes an int, so a number outside the enumeration is accepted and gets the same last text as
// `unknown`. The UrlError constructor calls this when it is given an empty description.
QString UrlError::standardDescription(int code)
{
    switch (code) {
    case cancelled: return QStringLiteral("cancelled");
    case badURL: return QStringLiteral("unsupported URL");
    case timedOut: return QStringLiteral("The request timed out.");
    case unsupportedURL: return QStringLiteral("unsupported URL");
    case cannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case cannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case networkConnectionLost: return QStringLiteral("The network connection was lost.");
    case dnsLookupFailed: return QStringLiteral("The DNS lookup failed.");
    case httpTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case resourceUnavailable: return QStringLiteral("resource unavailable");
    case notConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case badServerResponse: return QStringLiteral("bad server response");
    case userAuthenticationRequired: return QStringLiteral("user authentication required");
    case cannotParseResponse: return QStringLiteral("cannot parse response");
    case secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case serverCertificateHasBadDate: return QStringLiteral("The certificate for this server has expired.");
    case serverCertificateUntrusted: return QStringLiteral("The certificate for this server is invalid.");
    case serverCertificateHasUnknownRoot:
        return QStringLiteral("The certificate for this server was signed by an unknown certifying authority.");
    case serverCertificateNotYetValid: return QStringLiteral("The certificate for this server is not yet valid.");
    default: return QStringLiteral("An unknown error occurred.");
    }
}

FileError FileError::fromFailedOpen(const QFile& file, bool writing, const QString& description)
{
    const QString text = description.isEmpty() ? file.errorString() : description;
    const QFileInfo info(file.fileName());
    // An existing path is judged by its own permissions, a missing one by its folder. A file that
    // exists and may be accessed failed for some other reason, so it gets the unknown code of its
    // direction: 256 for reading, 512 for writing.
    if (info.exists()) {
        if (writing ? !info.isWritable() : !info.isReadable())
            return FileError(writing ? fileWriteNoPermission : fileReadNoPermission, text);
        return FileError(writing ? fileWriteUnknown : fileReadUnknown, text);
    }
    if (!writing)
        return FileError(fileReadNoSuchFile, text);
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return FileError(fileNoSuchFile, text);
    if (!folder.isWritable())
        return FileError(fileWriteNoPermission, text);
    return FileError(fileWriteUnknown, text);
}

// The prefix and its colon appear only with a context: on Linux, errno 2 with "open" reads "open:
// No such file or directory".
PosixError::PosixError(int errnoValue, const QString& context)
    : OvikError(domainName(), errnoValue,
                (context.isEmpty() ? QString() : context + QStringLiteral(": "))
                    + QString::fromLocal8Bit(std::strerror(errnoValue)))
{
}

} // namespace ovik
