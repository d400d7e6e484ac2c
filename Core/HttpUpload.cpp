#include "Core/HttpUpload.h"
#include "Core/DeleteLater.h"

#include "Core/CanonicalJson.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ovik {

namespace {

QMutex curlPathMutex;
QString curlPathOverride;
std::atomic<int> curlTimeFloorOverride{0};

OvikError headerError(const QByteArray& name)
{
    return OvikError(QStringLiteral("HttpUpload"), 1,
                     QStringLiteral("header field %1 holds a line break").arg(QString::fromLatin1(name)));
}

void checkHeaders(const UploadRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (name.contains('\n') || name.contains('\r') || name.contains(':') || value.contains('\n')
            || value.contains('\r'))
            throw headerError(name);
    }
}

QByteArray method(const UploadRequest& request)
{
    return request.method.isEmpty() ? QByteArrayLiteral("POST") : request.method;
}

// Writes `data` to a new file that only the user can read; fails when the
// name is taken. Returns 0 or an errno value.
int writePrivateFile(const QString& path, const QByteArray& data)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return error;
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0)
        return errno;
    return 0;
}

// Removes the file when it goes out of scope.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
    }
};

QCoro::Task<UploadResult> sessionUpload(QNetworkAccessManager& session, UploadRequest request, QByteArray body)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (std::isfinite(request.timeoutInterval) && request.timeoutInterval > 0)
        networkRequest.setTransferTimeout(int(std::min(request.timeoutInterval * 1000.0, 2147483647.0)));
    ovik::LaterPtr<QNetworkReply> reply(co_await session.sendCustomRequest(networkRequest, method(request), body));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const auto code = HttpUpload::urlErrorCode(reply->error());
        throw UrlError(code, code == UrlError::timedOut ? QString() : reply->errorString());
    }
    UploadResult result;
    result.body = reply->readAll();
    result.response.url = reply->url();
    result.response.statusCode = status.toInt();
    result.response.headers = reply->rawHeaderPairs();
    co_return result;
}

QCoro::Task<UploadResult> curlUpload(UploadRequest request, QByteArray body)
{
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw UrlError(UrlError::badURL);

    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("ovik-curl-") + CanonicalJson::uuidText(QUuid::createUuid())
                                       + QStringLiteral(".bin"));
    RemoveOnExit cleanup;
    if (const int error = writePrivateFile(path, body)) {
        if (error != EEXIST)
            cleanup.path = path;  // a partial file of ours
        throw PosixError(error, path);
    }
    cleanup.path = path;

    const ProcessResult run = co_await HttpUpload::runProcess(HttpUpload::curlPath(),
                                                              HttpUpload::curlArguments(request, path),
                                                              HttpUpload::curlHeaderInput(request));
    if (run.exitStatus == 28)
        throw UrlError(UrlError::timedOut, QStringLiteral("curl exit 28"));
    if (run.exitStatus != 0)
        throw UrlError(UrlError::cannotConnectToHost, QStringLiteral("curl exit %1").arg(run.exitStatus));
    co_return HttpUpload::parseCurlOutput(run.standardOutput, request.url);
}

} // namespace

QString HttpUpload::curlPath()
{
    QMutexLocker lock(&curlPathMutex);
    return curlPathOverride.isEmpty() ? QStringLiteral("/usr/bin/curl") : curlPathOverride;
}

void HttpUpload::setCurlPathForTesting(const QString& path)
{
    QMutexLocker lock(&curlPathMutex);
    curlPathOverride = path;
}

QCoro::Task<UploadResult> HttpUpload::uploadWithCurlFallback(QNetworkAccessManager& session, UploadRequest request,
                                                             QByteArray body)
{
    checkHeaders(request);
    if (body.size() > sessionLimit)
        co_return co_await curlUpload(std::move(request), std::move(body));
    co_return co_await sessionUpload(session, std::move(request), std::move(body));
}

void HttpUpload::setCurlTimeFloorForTesting(int seconds)
{
    curlTimeFloorOverride = seconds;
}

int HttpUpload::curlTimeLimit(double timeoutInterval)
{
    const int floor = curlTimeFloorOverride > 0 ? curlTimeFloorOverride.load() : minimumCurlSeconds;
    if (!std::isfinite(timeoutInterval) || timeoutInterval < floor)
        return floor;
    if (timeoutInterval >= 2147483647.0)
        return 2147483647;
    return int(std::trunc(timeoutInterval));
}

QStringList HttpUpload::curlArguments(const UploadRequest& request, const QString& bodyFile)
{
    QStringList arguments{
        QStringLiteral("--silent"),
        QStringLiteral("--show-error"),
        QStringLiteral("--max-time"),
        QString::number(curlTimeLimit(request.timeoutInterval)),
        QStringLiteral("-X"),
        QString::fromLatin1(method(request)),
        QStringLiteral("--data-binary"),
        QLatin1Char('@') + bodyFile,
        QStringLiteral("-w"),
        QStringLiteral("\n%{http_code}"),
        // Header fields arrive on standard input, one per line.
        QStringLiteral("-H"),
        QStringLiteral("@-"),
    };
    arguments.append(QString::fromUtf8(request.url.toEncoded()));
    return arguments;
}

QByteArray HttpUpload::curlHeaderInput(const UploadRequest& request)
{
    QByteArray input;
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        input += name + ": " + value + "\n";
        hasExpect = hasExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
    }
    // curl would otherwise wait for a "100 Continue" before sending a large body.
    if (!hasExpect)
        input += "Expect:\n";
    return input;
}

UploadResult HttpUpload::parseCurlOutput(const QByteArray& output, const QUrl& url)
{
    const qsizetype lastBreak = output.lastIndexOf('\n');
    if (lastBreak < 0)
        throw UrlError(UrlError::badServerResponse);
    UploadResult result;
    result.body = output.left(lastBreak);
    const QString statusText = QString::fromUtf8(output.mid(lastBreak + 1)).trimmed();
    bool ok = false;
    const int status = statusText.toInt(&ok, 10);
    result.response.url = url;
    result.response.statusCode = ok ? status : 0;
    return result;
}

UrlError::Code HttpUpload::urlErrorCode(QNetworkReply::NetworkError error)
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

QCoro::Task<ProcessResult> HttpUpload::runProcess(QString program, QStringList arguments, QByteArray standardInput)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadWrite);
    // Starting is reported within moments (fork and exec); the coroutine
    // wrapper of waitForStarted never resumes when the start fails.
    if (!process->waitForStarted(-1)) {
        // QProcess gives no errno; a missing or non-executable program is the usual cause.
        throw PosixError(QFileInfo(program).exists() ? EACCES : ENOENT, program);
    }
    if (!standardInput.isEmpty())
        process->write(standardInput);
    process->closeWriteChannel();
    co_await qCoro(process.get()).waitForFinished(-1);
    ProcessResult result;
    result.standardOutput = process->readAllStandardOutput();
    result.exitStatus = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return result;
}

} // namespace ovik
