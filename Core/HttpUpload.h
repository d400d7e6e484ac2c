#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Core/PlatformErrors.h"

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace ovik {

// A prepared HTTP request: what the upload helper uses of it.
struct UploadRequest {
    QUrl url;
    QByteArray method;  // empty means POST
    QList<QPair<QByteArray, QByteArray>> headers;
    double timeoutInterval = 60;  // seconds; finite
};

struct HttpResponse {
    QUrl url;
    int statusCode = 0;  // 0 when the reply carried no readable status
    QList<QPair<QByteArray, QByteArray>> headers;  // empty on the curl path
};

struct UploadResult {
    QByteArray body;
    HttpResponse response;
};

struct ProcessResult {
    QByteArray standardOutput;
    int exitStatus = 0;
};

class HttpUpload {
public:
    // Bodies of up to this many bytes go through the network access manager.
    static constexpr qsizetype sessionLimit = 32768;
    // The curl path never gives curl less time than this.
    static constexpr int minimumCurlSeconds = 120;

    // Sends `body` with the request's method, URL, header fields and time-out
    // and returns the reply body and status, whatever the status. A body of up
    // to 32768 bytes goes through `session`; a larger one is written to a
    // private temporary file and sent by /usr/bin/curl, which reads the header
    // fields from its standard input (never from its command line, where other
    // local users could read them) and writes the status code on a last line
    // of its own after the body. The body file is removed however the call
    // ends, and curl is ended by the kernel when this process dies first.
    //
    // A body cut short is not handed on as a reply: curl fails on one (short
    // of its Content-Length or of its last chunk), and a session reply that
    // holds less than its Content-Length is a lost connection (isCutShort()).
    //
    // Throws UrlError for transport failures (timedOut when curl runs out of
    // time, cannotConnectToHost for any other curl failure,
    // networkConnectionLost for a session reply cut short, badServerResponse
    // when curl's output has no status line, badURL for a request without a
    // usable http(s) URL), PosixError when the temporary file cannot be
    // written or curl cannot be started, and OvikError("HttpUpload", 1) for a
    // header field that holds a line break. `session` must outlive the task.
    static QCoro::Task<UploadResult> uploadWithCurlFallback(QNetworkAccessManager& session, UploadRequest request,
                                                            QByteArray body);

    // Runs `program` with `arguments` (no shell), writes `standardInput` to it
    // and closes its input, and returns everything it wrote to its standard
    // output together with its exit status; its standard error is discarded.
    // Throws PosixError when it cannot be started.
    static QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                                 QByteArray standardInput = QByteArray());

    // The curl program; tests may point it elsewhere.
    static QString curlPath();
    static void setCurlPathForTesting(const QString& path);
    // Lowers the curl time floor so that tests can see curl time out;
    // 0 restores the normal floor.
    static void setCurlTimeFloorForTesting(int seconds);

    // Pieces of the curl path, exposed for tests.
    static int curlTimeLimit(double timeoutInterval);
    static QStringList curlArguments(const UploadRequest& request, const QString& bodyFile);
    static QByteArray curlHeaderInput(const UploadRequest& request);
    // Splits curl's output into body and status; throws UrlError(badServerResponse)
    // when there is no line break.
    static UploadResult parseCurlOutput(const QByteArray& output, const QUrl& url);
    // Removes the request-body files that earlier runs left in the temporary
    // folder when they were killed mid-upload: regular files of this user
    // named like the curl path's body files that no running upload holds.
    // Links, other users' files and the files of live uploads stay. Returns
    // how many it removed. Called once at start-up.
    static int removeStaleBodyFiles();
};

} // namespace ovik
