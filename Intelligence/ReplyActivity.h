#pragma once

#include <QObject>

class QNetworkReply;

namespace ovik {

// Fires `activity` whenever a reply has new bytes or has finished, so that a
// coroutine can wait for either with one co_await.
class ReplyActivity : public QObject {
    Q_OBJECT
public:
    explicit ReplyActivity(QNetworkReply* reply);

signals:
    void activity();
};

} // namespace ovik
