// Stands in for the program in the test that kills it mid-upload: sends one
// body large enough for the curl path to the URL given, with the curl
// program given, and waits for the reply.
//   ovik_upload_child <url> <curl program>
#include "Core/HttpUpload.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace ovik;

namespace {

QCoro::Task<> upload(QNetworkAccessManager& session, UploadRequest request)
{
    try {
        co_await HttpUpload::uploadWithCurlFallback(session, std::move(request),
                                                    QByteArray(HttpUpload::sessionLimit + 1000, 'k'));
    } catch (const std::exception&) {
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    HttpUpload::setCurlPathForTesting(args[2]);
    UploadRequest request;
    request.url = QUrl(args[1]);
    request.timeoutInterval = 600;
    QNetworkAccessManager session;
    upload(session, request);
    return app.exec();
}
