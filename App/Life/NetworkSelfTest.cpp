/*
 * Sends a fixed series of requests and writes a trace line for each start and outcome.
 * runNetworkSelfTest() awaits each request before the next, so the lines appear in order and one
 * failed request does not stop those after it. probe() logs the start and sends, finish() waits
 * and logs the result; the upload step calls finish() directly. The targets are gathered
 * beforehand by fromSettings(), and the two body builders supply the JSON.
 */
#include "App/Life/NetworkSelfTest.h"

#include "Core/ApiKeyRule.h"
#include "Core/OvikCloud.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

namespace ovik {

namespace {

// In milliseconds, so 60 seconds. Qt aborts a transfer when no bytes move for that long, which
// ends the wait in finish() with an error line.
constexpr int kTimeoutMs = 60000;

QNetworkRequest prepare(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    return request;
}

// Awaits one reply and writes its OK or ERROR line for `label`. An HTTP
// status, error statuses included, counts as an answer.
QCoro::Task<> finish(QNetworkReply* reply, const QString& label, const std::function<void(const QString&)>& log)
{
    // The reply may be deleted while the coroutine is suspended; the guard then turns null, and
    // the raw pointer must not be used again.
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished())
        co_await reply;
    if (!guard) {
        log(QStringLiteral("nettest ") + label + QStringLiteral(": ERROR request was destroyed"));
        co_return;
    }
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is looked at before error(), because Qt also reports an error for replies such as
    // 404. A 404 with 12 bytes is logged as "OK 404, 12 bytes"; the ERROR line is left for
    // requests that got no HTTP status.
    if (status.isValid()) {
        log(QStringLiteral("nettest %1: OK %2, %3 bytes").arg(label).arg(status.toInt()).arg(body.size()));
    } else if (reply->error() != QNetworkReply::NoError) {
        log(QStringLiteral("nettest ") + label + QStringLiteral(": ERROR ") + reply->errorString());
    } else {
        // Neither a status nor an error, as with a URL whose scheme is not HTTP; -1 stands in for
        // the status.
        log(QStringLiteral("nettest %1: OK -1, %2 bytes").arg(label).arg(body.size()));
    }
    // Deletion waits for the event loop, since this code may be running inside the reply's own
    // finished signal.
    reply->deleteLater();
}

// The parameters are references, so the task must be awaited in the expression that creates it:
// temporaries such as the label and the request live only until that expression ends. The body is
// ignored for GET, and any other method is sent as POST.
QCoro::Task<> probe(QNetworkAccessManager* network, const QString& label, const QNetworkRequest& request,
                    const QByteArray& method, const QByteArray& body,
                    const std::function<void(const QString&)>& log)
{
    log(QStringLiteral("nettest ") + label + QStringLiteral(": start"));
    QNetworkReply* reply = method == "GET" ? network->get(request) : network->post(request, body);
    co_await finish(reply, label, log);
}

} // namespace

NetworkSelfTestTargets NetworkSelfTestTargets::fromSettings()
{
    const UserDefaults defaults = UserDefaults::standard();
    NetworkSelfTestTargets targets;
    targets.testPage = QUrl(defaults.stringOr(QStringLiteral("netTestPageURL"), QStringLiteral("https://example.com/")));
    targets.echoService = QUrl(defaults.stringOr(QStringLiteral("netTestEchoURL"), QStringLiteral("https://httpbin.org")));
    targets.anthropicMessages = OvikCloud::anthropicMessagesURL();
    // No key becomes an empty string, which the fourth step tests for.
    targets.anthropicKey = OvikCloud::anthropicKey().value_or(QString());
    return targets;
}

QByteArray networkSelfTestBigBody()
{
    QJsonObject object;
    // The wrapping {"data":""} takes 11 bytes and each letter one, without escapes: 150000 + 11 =
    // 150011.
    object.insert(QStringLiteral("data"), QString(150000, QLatin1Char('A')));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray networkSelfTestAnthropicBody()
{
    QJsonObject message;
    message.insert(QStringLiteral("role"), QStringLiteral("user"));
    message.insert(QStringLiteral("content"), QStringLiteral("hi"));
    QJsonObject object;
    object.insert(QStringLiteral("model"), QStringLiteral("claude-sonnet-5"));
    object.insert(QStringLiteral("max_tokens"), 16);
    object.insert(QStringLiteral("messages"), QJsonArray{message});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The targets and the log function are taken by value, so they live in the coroutine for its whole
// run. The network manager is a plain pointer and must outlive the task.
QCoro::Task<> runNetworkSelfTest(NetworkSelfTestTargets targets, QNetworkAccessManager* network,
                                 std::function<void(const QString&)> traceLine)
{
    const std::function<void(const QString&)> log = traceLine ? std::move(traceLine)
                                                              : std::function<void(const QString&)>(&trace);
    // 1. A plain page.
    co_await probe(network, QStringLiteral("GET-example"), prepare(targets.testPage), "GET", {}, log);

    // 2. The large body, sent as the request's body.
    QUrl echo = targets.echoService;
    // Keeps a path prefix from the setting and avoids a double slash: an empty path becomes /post,
    // and /api/ becomes /api/post.
    echo.setPath(echo.path().endsWith(QLatin1Char('/')) ? echo.path() + QStringLiteral("post")
                                                        : echo.path() + QStringLiteral("/post"));
    QNetworkRequest post = prepare(echo);
    post.setRawHeader("content-type", "application/json");
    const QByteArray big = networkSelfTestBigBody();
    log(QStringLiteral("nettest POST-big-echo: body=%1").arg(big.size()));
    co_await probe(network, QStringLiteral("POST-big-echo-httpBody"), post, "POST", big, log);

    // 3. The same bytes again through an upload of the bodiless request.
    if (!big.isEmpty()) {
        // Logged here because finish() writes only the outcome.
        log(QStringLiteral("nettest POST-big-echo-upload: start"));
        co_await finish(network->post(post, big), QStringLiteral("POST-big-echo-upload"), log);
    }

    // 4. A minimal Anthropic request with the account's credential, which
    // goes only where it belongs (the hosted proxy takes an invite code).
    if (!targets.anthropicKey.isEmpty()) {
        // The rule check throws when the key may not go to this endpoint, and it runs before the
        // request is built, so a refused key is not sent. With an empty key the check is skipped
        // and the request still goes out.
        try {
            ApiKeyRule::requireSendable(
                targets.anthropicKey, ApiKeyKind::anthropic,
                targets.anthropicMessages.toString().startsWith(OvikCloud::cloudBaseURL().toString()));
        } catch (const KeyRuleError& error) {
            log(QStringLiteral("nettest POST-small-anthropic: not sent, %1").arg(error.message()));
            // Ends the whole test, which loses nothing, as this is the last step.
            co_return;
        }
    }
    QNetworkRequest anthropic = prepare(targets.anthropicMessages);
    anthropic.setRawHeader("anthropic-version", "2023-06-01");
    anthropic.setRawHeader("content-type", "application/json");
    anthropic.setRawHeader("x-api-key", targets.anthropicKey.toUtf8());
    co_await probe(network, QStringLiteral("POST-small-anthropic"), anthropic, "POST",
                   networkSelfTestAnthropicBody(), log);
}

} // namespace ovik
