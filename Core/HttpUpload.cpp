#include "Core/HttpUpload.h"
#include "Core/DeleteLater.h"
#include "Core/ReplyErrors.h"
#include "Core/ScopedSleep.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <coroutine>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

constexpr const char* bodyFilePattern = "ovik-curl-*.bin";

// The private file that carries one request body to curl: made by
// QTemporaryFile (0600, never an existing name), held under an exclusive
// lock while the upload needs it, so that removeStaleBodyFiles() can tell it
// from a file left behind by a process killed mid-upload, and removed when
// it goes out of scope, however the upload ends.
class BodyFile {
public:
    // Throws PosixError when the file cannot be made or written.
    explicit BodyFile(const QByteArray& body)
    {
        const QString pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("ovik-curl-XXXXXX.bin"));
        for (int attempt = 0; attempt < 3 && !m_file; ++attempt) {
            auto file = std::make_unique<QTemporaryFile>(pattern);
            errno = 0;
            if (!file->open())
                throw PosixError(errno ? errno : EIO, pattern);
            // Locked before it has a name where the system allows (the file
            // starts unnamed and gets its name from fileName() below).
            if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0)
                throw PosixError(errno, pattern);
            writeAll(file->handle(), body, pattern);
            const QString name = file->fileName();
            struct stat st {};
            if (!name.isEmpty() && ::fstat(file->handle(), &st) == 0 && st.st_nlink > 0)
                m_file = std::move(file);
            else
                // Made with a name and taken by another process's clean-up
                // before it was locked: that name may be someone else's now.
                file->setAutoRemove(false);
        }
        if (!m_file)
            throw PosixError(EAGAIN, pattern);
    }

    QString path() const { return m_file->fileName(); }

private:
    static void writeAll(int fd, const QByteArray& data, const QString& path)
    {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw PosixError(errno, path);
            }
            p += n;
            left -= n;
        }
    }

    std::unique_ptr<QTemporaryFile> m_file;
};

QCoro::Task<UploadResult> sessionUpload(QNetworkAccessManager& session, UploadRequest request, QByteArray body)
{
    // Once the quit has begun no request could finish (see below): one asked
    // for then (a task going on after its aborted request) fails at once.
    if (quitHasBegun())
        throw UrlError(UrlError::cancelled);
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (std::isfinite(request.timeoutInterval) && request.timeoutInterval > 0)
        networkRequest.setTransferTimeout(int(std::min(request.timeoutInterval * 1000.0, 2147483647.0)));
    QNetworkReply* sent = session.sendCustomRequest(networkRequest, method(request), body);
    // A request still under way when the application quits is aborted: the
    // event loop that would finish it has ended, and the task awaiting it
    // would otherwise stay suspended, holding its frame, until the process
    // ends. It ends with a transport error instead.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, sent, &QNetworkReply::abort);
    ovik::LaterPtr<QNetworkReply> reply(co_await sent);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status, or the connection broke after the head (the body is cut
    // short): a transport failure either way.
    if (!status.isValid() || isTransportError(reply->error())) {
        const auto code = urlErrorCode(reply->error());
        throw UrlError(code, code == UrlError::timedOut ? QString() : reply->errorString());
    }
    UploadResult result;
    result.body = reply->readAll();
    // Or it broke and the session took the break for the body's end.
    throwIfCutShort(*reply, result.body.size());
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

    const BodyFile file(body);
    body.clear();  // the file holds it now
    const ProcessResult run = co_await HttpUpload::runProcess(HttpUpload::curlPath(),
                                                              HttpUpload::curlArguments(request, file.path()),
                                                              HttpUpload::curlHeaderInput(request));
    if (run.exitStatus == 28)
        throw UrlError(UrlError::timedOut, QStringLiteral("curl exit 28"));
    // A name that could not be looked up (the host's, exit 6, or the
    // proxy's, exit 5) is the way out failing, not the service.
    if (run.exitStatus == 5 || run.exitStatus == 6)
        throw UrlError(UrlError::cannotFindHost, QStringLiteral("curl exit %1").arg(run.exitStatus));
    // The service took the request and its reply broke off: a body short of
    // its length (18), nothing after the request (52), the connection reset
    // while receiving (56).
    if (run.exitStatus == 18 || run.exitStatus == 52 || run.exitStatus == 56)
        throw UrlError(UrlError::networkConnectionLost, QStringLiteral("curl exit %1").arg(run.exitStatus));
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
    // toInt stops reading at a NUL character, so "204\0x" would pass for 204.
    bool ok = false;
    const int status = statusText.contains(QChar(u'\0')) ? 0 : statusText.toInt(&ok, 10);
    result.response.url = url;
    result.response.statusCode = ok ? status : 0;
    return result;
}

namespace {

// Suspends until a process has started or failed to start, and resumes the
// coroutine from the event loop, never inside one of the process's signals.
// co_await yields whether it started.
class StartAwaiter {
public:
    explicit StartAwaiter(QProcess& process) : m_process(process) {}

    bool await_ready()
    {
        if (m_process.state() == QProcess::Starting)
            return false;
        m_started = m_process.state() == QProcess::Running || m_process.error() != QProcess::FailedToStart;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto settle = [this, waiting](bool started) {
            QObject::disconnect(m_onStarted);
            QObject::disconnect(m_onError);
            m_started = started;
            QMetaObject::invokeMethod(&m_process, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        m_onStarted = QObject::connect(&m_process, &QProcess::started, &m_process, [settle] { settle(true); });
        m_onError = QObject::connect(&m_process, &QProcess::errorOccurred, &m_process,
                                     [settle](QProcess::ProcessError error) {
                                         if (error == QProcess::FailedToStart)
                                             settle(false);
                                     });
    }
    bool await_resume() const { return m_started; }

private:
    QProcess& m_process;
    QMetaObject::Connection m_onStarted;
    QMetaObject::Connection m_onError;
    bool m_started = false;
};

} // namespace

QCoro::Task<ProcessResult> HttpUpload::runProcess(QString program, QStringList arguments, QByteArray standardInput)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    // The child never outlives this process: when it dies (a kill, a crash),
    // the kernel ends the child too.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);  // it was already gone
    });
    process->start(QIODevice::ReadWrite);
    if (!co_await StartAwaiter(*process)) {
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

int HttpUpload::removeStaleBodyFiles()
{
    const QDir folder(QDir::tempPath());
    const uid_t user = ::getuid();
    int removed = 0;
    for (const QString& name :
         folder.entryList({QString::fromLatin1(bodyFilePattern)}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // Never through a link: only a regular file of this user is looked at.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // Held by no live upload, and still the file under that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == user
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace ovik
