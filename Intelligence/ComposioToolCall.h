#pragma once

#include "Core/HttpUpload.h"
#include "Intelligence/ConnectorHub.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

// One execution of a Composio tool on a connected account, as the calendar
// calls make it: the request, and how its reply is read.

// The execute body: the account, the user and the tool's arguments.
QJsonObject composioToolBody(const QString& connectedAccountId, const QString& userId, const QJsonObject& arguments);

// POSTs `body` to the tool's `endpoint` with the API key (60 s at most).
QCoro::Task<UploadResult> runComposioTool(QUrl endpoint, QString apiKey, QByteArray body,
                                          QNetworkAccessManager* session);

// A tool's reply: the reply object when the call succeeded, else what failed.
struct ComposioToolReply {
    QJsonObject object;
    // A failed status (or none where the body says it failed).
    std::optional<ConnectorHub::StatusFailure> httpFailure;
    // A body that is no JSON object ("malformed response"), or a reply whose
    // "successful" is false or 0: the error's "message", else the error
    // text, else "tool error".
    std::optional<QString> toolFailure;
};
ComposioToolReply readComposioToolReply(int status, const QByteArray& body);

// The reply object; throws Error::makeHttp(status, text) or
// Error::makeTool(message) for a failure.
template <typename Error>
QJsonObject composioToolReplyObject(int status, const QByteArray& body)
{
    ComposioToolReply reply = readComposioToolReply(status, body);
    if (reply.httpFailure)
        throw Error::makeHttp(reply.httpFailure->status, reply.httpFailure->text);
    if (reply.toolFailure)
        throw Error::makeTool(*reply.toolFailure);
    return reply.object;
}

} // namespace ovik
