#include "Intelligence/ReplyActivity.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QSet>

#include <utility>

namespace ovik {

namespace {

struct LiveActivities {
    QMutex mutex;
    QSet<ReplyActivity*> all;
};

LiveActivities& liveActivities()
{
    static auto* live = new LiveActivities();
    return *live;
}

} // namespace

ReplyActivity::ReplyActivity(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::readyRead, this, &ReplyActivity::signalled);
    connect(reply, &QNetworkReply::finished, this, &ReplyActivity::signalled);
    LiveActivities& live = liveActivities();
    const QMutexLocker lock(&live.mutex);
    live.all.insert(this);
}

ReplyActivity::~ReplyActivity()
{
    LiveActivities& live = liveActivities();
    const QMutexLocker lock(&live.mutex);
    live.all.remove(this);
}

void ReplyActivity::signalled()
{
    m_signalled = true;
    if (!m_waiting || m_resumeQueued)
        return;
    m_resumeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumeQueued = false;
            if (auto waiting = std::exchange(m_waiting, {}))
                waiting.resume();
        },
        Qt::QueuedConnection);
}

} // namespace ovik
