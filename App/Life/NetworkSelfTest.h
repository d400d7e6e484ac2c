#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkRequest;

namespace ovik {

// Where the network self-test sends its requests. The test page and the echo
// service are settings (`netTestPageURL`, `netTestEchoURL`) with public
// services as defaults; the Anthropic endpoint and credential are the
// current account's.
struct NetworkSelfTestTargets {
    QUrl testPage;
    QUrl echoService;  // the test posts to its path /post
    QUrl anthropicMessages;
    QString anthropicKey;  // empty when the account has none

    static NetworkSelfTestTargets fromSettings();
};

// Exercises the network paths the program depends on, one request after the
// other, and writes every outcome to the trace log (lines beginning with
// "nettest "): a GET of the test page, a 150 011-byte JSON POST to the echo
// service sent as a body and again as an upload, and a minimal Anthropic
// Messages request. Changes nothing, shows nothing, never fails.
QCoro::Task<> runNetworkSelfTest(NetworkSelfTestTargets targets, QNetworkAccessManager* network,
                                 std::function<void(const QString&)> traceLine = {});

// The large body: {"data":"AAAA…"} with 150 000 letters A.
QByteArray networkSelfTestBigBody();
// The small Anthropic body (model fixed, 16 tokens, one "hi").
QByteArray networkSelfTestAnthropicBody();

} // namespace ovik
