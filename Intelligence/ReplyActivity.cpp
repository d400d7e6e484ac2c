#include "Intelligence/ReplyActivity.h"

#include <QNetworkReply>

namespace ovik {

ReplyActivity::ReplyActivity(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::readyRead, this, &ReplyActivity::activity);
    connect(reply, &QNetworkReply::finished, this, &ReplyActivity::activity);
}

} // namespace ovik
