#pragma once

#include "Core/OvikError.h"

#include <QString>

class QFile;

namespace ovik {

// Errors of the transport and file layers, in one model of domain and code.
// The codes are the conventional numeric codes of these error families, so
// that every part of the program (and UserFacingError) tells them apart the
// same way. `message()` holds the error's description.

// A network transport failure (no HTTP reply was received).
class UrlError : public OvikError {
public:
    enum Code {
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        userAuthenticationRequired = -1013,
        cannotParseResponse = -1017,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
        unknown = -1,
    };

    static QString domainName() { return QStringLiteral("URLError"); }

    // With an empty description the code's standard description is used.
    explicit UrlError(Code code, const QString& description = QString())
        : OvikError(domainName(), code, description.isEmpty() ? standardDescription(code) : description) {}

    Code urlCode() const { return Code(code()); }
    static QString standardDescription(int code);
};

// A file operation failed. Codes follow the usual file-error numbering
// (257: no permission to read, 513: no permission to write).
class FileError : public OvikError {
public:
    enum Code {
        fileNoSuchFile = 4,
        fileReadUnknown = 256,
        fileReadNoPermission = 257,
        fileReadNoSuchFile = 260,
        fileWriteUnknown = 512,
        fileWriteNoPermission = 513,
        fileWriteOutOfSpace = 640,
    };
    static QString domainName() { return QStringLiteral("FileError"); }
    FileError(Code code, const QString& description) : OvikError(domainName(), code, description) {}

    // The error for a file that could not be opened (for writing when
    // `writing`), from what the file system shows now: no permission when
    // the file (or, for a new file, its folder) exists but may not be read or
    // written, no such file when it is missing, else an unknown failure. The
    // description is `description`, or the file's own error text when empty.
    static FileError fromFailedOpen(const QFile& file, bool writing, const QString& description = QString());
};

// A system call failed with `errno`.
class PosixError : public OvikError {
public:
    static QString domainName() { return QStringLiteral("POSIX"); }
    // The description is the system's text for the error, after `context`.
    explicit PosixError(int errnoValue, const QString& context = QString());
};

} // namespace ovik
