/*
 * Runs a Composio tool in three separate steps: composioToolBody builds the request object,
 * runComposioTool posts its serialized bytes, and readComposioToolReply sorts the answer into an
 * HTTP failure, a tool failure or the reply object. The caller serializes the body and passes
 * status and bytes from one step to the next.
 */
#include "Intelligence/ComposioToolCall.h"

#include "Core/ApiKeyRule.h"
#include "Core/NetworkSession.h"
#include "Core/OvikCloud.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace ovik {

// The account key is written even when the id is empty.
QJsonObject composioToolBody(const QString& connectedAccountId, const QString& userId, const QJsonObject& arguments)
{
    return QJsonObject{
        {QStringLiteral("connected_account_id"), connectedAccountId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("arguments"), arguments},
    };
}

QCoro::Task<UploadResult> runComposioTool(QUrl endpoint, QString apiKey, QByteArray body,
                                          QNetworkAccessManager* session)
{
    // Must precede the move of `endpoint` below, which this check still reads.
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::composio, OvikCloud::isHostedProxy(endpoint));
    UploadRequest request;
    request.url = std::move(endpoint);
    request.method = "POST";
    request.timeoutInterval = 60;
    request.headers = {{"x-api-key", apiKey.toUtf8()}, {"Content-Type", "application/json"}};
    QNetworkAccessManager& network = NetworkSession::orShared(session);
    co_return co_await HttpUpload::uploadWithCurlFallback(network, request, body);
}

// Status 0 stands for a reply that was not HTTP and is passed on as no status.
ComposioToolReply readComposioToolReply(int status, const QByteArray& body)
{
    ComposioToolReply out;
    if (const auto failure = ConnectorHub::checkStatus(status ? std::optional<int>(status) : std::nullopt, body)) {
        out.httpFailure = failure;
        return out;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A valid JSON array or an unreadable body ends here as a failure, since callers need an
    // object to read.
    if (!document.isObject()) {
        out.toolFailure = QStringLiteral("malformed response");
        return out;
    }
    const QJsonObject reply = document.object();
    const QJsonValue successful = reply.value(QStringLiteral("successful"));
    // A reply without "successful" passes as a success and is returned whole.
    if ((successful.isBool() && !successful.toBool()) || (successful.isDouble() && successful.toDouble() == 0)) {
        const QJsonValue error = reply.value(QStringLiteral("error"));
        QString message = QStringLiteral("tool error");
        if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
            message = error.toObject().value(QStringLiteral("message")).toString();
        else if (error.isString())
            message = error.toString();
        out.toolFailure = message;
        return out;
    }
    out.object = reply;
    return out;
}

} // namespace ovik
