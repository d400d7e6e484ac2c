#include "Intelligence/ReplyActivity.h"

#include <QNetworkReply>

#include <utility>

namespace ovik {

ReplyActivity::ReplyActivity(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::readyRead, this, &ReplyActivity::signalled);
    connect(reply, &QNetworkReply::finished, this, &ReplyActivity::signalled);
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
