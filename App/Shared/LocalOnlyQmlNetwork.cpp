#include "App/Shared/LocalOnlyQmlNetwork.h"

#include "Core/TraceLog.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QSet>
#include <QUrl>

namespace ovik::LocalOnlyQmlNetwork {

namespace {

// A reply that has failed before it started: no connection, no bytes.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("Views load only local files"));
        setFinished(true);
        // The caller connects after it gets the reply: tell it afterwards.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(QNetworkReply::ContentAccessDenied);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class LocalOnlyManager : public QNetworkAccessManager {
public:
    explicit LocalOnlyManager(QObject* parent) : QNetworkAccessManager(parent) {}

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        if (allows(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        // A view asks again each time it lays its text out: one line per
        // address.
        const QString address = request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        if (m_traced.size() < kTracedAddresses && !m_traced.contains(address)) {
            m_traced.insert(address);
            trace(QStringLiteral("views: refused to load %1: views load only local files").arg(address));
        }
        return new RefusedReply(request, operation, this);
    }

private:
    static constexpr qsizetype kTracedAddresses = 100;
    QSet<QString> m_traced;
};

class LocalOnlyFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override { return createManager(parent); }
};

} // namespace

bool allows(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A data: address carries its bytes in itself (a picture attached to a
    // chat message).
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    // ":/name" is a resource path as Qt writes it without a scheme.
    return scheme.isEmpty() && url.path().startsWith(QLatin1String(":/"));
}

void keepLocal(QQmlEngine& engine)
{
    // The engine does not own its factory; one serves every engine.
    static LocalOnlyFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

QNetworkAccessManager* createManager(QObject* parent)
{
    return new LocalOnlyManager(parent);
}

} // namespace ovik::LocalOnlyQmlNetwork
