#include "Core/NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

namespace ovik {

namespace {

QPointer<QNetworkAccessManager> g_installed;
QNetworkAccessManager* g_fallback = nullptr;

void destroyFallback()
{
    delete g_fallback;
    g_fallback = nullptr;
}

} // namespace

QNetworkAccessManager& NetworkSession::shared()
{
    Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NetworkSession", "the shared session is used on the main thread");
    if (g_installed)
        return *g_installed;
    if (!g_fallback) {
        g_fallback = new QNetworkAccessManager;
        // Runs at the start of the application object's destructor.
        qAddPostRoutine(destroyFallback);
    }
    return *g_fallback;
}

void NetworkSession::install(QNetworkAccessManager* session)
{
    g_installed = session;
}

} // namespace ovik
