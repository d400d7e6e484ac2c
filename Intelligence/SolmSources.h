#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace ovik {

// The inbound items a SOLM focus period triages: the user's unread Gmail
// messages of the last day, fetched through the connector service's tool
// GMAIL_FETCH_EMAILS with the credentials of the account's connections file.
// Every failure gives an empty list; nothing is logged or shown.
class SolmSources {
public:
    SolmSources() = delete;

    struct Inbound {
        QString id;
        QString title;   // "📧 <subject> — <sender>"
        QString body;    // at most 600 characters
        QString source;  // "gmail"
        friend bool operator==(const Inbound&, const Inbound&) = default;
    };

    static constexpr const char* toolSlug = "GMAIL_FETCH_EMAILS";
    static constexpr const char* query = "is:unread newer_than:1d";
    static constexpr int bodyLimit = 600;  // user-perceived characters

    // From the current account's connections file; empty without a Composio
    // key or a Gmail connection (no request is made then).
    static QCoro::Task<QList<Inbound>> fetch(int maxResults, QNetworkAccessManager* session = nullptr);
    static QCoro::Task<QList<Inbound>> fetchGmail(QString apiKey, QString userId, QString connectedAccountId,
                                                  int maxResults, QNetworkAccessManager* session = nullptr);
    static QJsonObject requestBody(const QString& userId, const QString& connectedAccountId, int maxResults);
    // The items of a reply body (status already checked).
    static QList<Inbound> parseReply(const QByteArray& body, int maxResults);
    static Inbound parseGmailMessage(const QJsonObject& message);
};

} // namespace ovik
