#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace ovik {

// The inbound items a SOLM focus period triages: the user's unread Gmail
// messages of the last day, fetched through the connector service's tool
// GMAIL_FETCH_EMAILS. Every failure gives an empty list; a missing Composio
// key or Gmail connection says so in the trace log.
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

    // Why no mail can be fetched, in the user's language, when the reason
    // is known without asking the network (no Composio key); else nothing.
    static std::optional<QString> unavailableNote();

    static constexpr const char* toolSlug = "GMAIL_FETCH_EMAILS";
    static constexpr const char* query = "is:unread newer_than:1d";
    static constexpr int bodyLimit = 600;  // user-perceived characters

    // With the Composio key the program keeps (the key ring or the invite
    // code, else the connections file), the Gmail account of the connections
    // file or else the one the connector service lists; empty without a key
    // or a Gmail connection (no tool request is made then).
    static QCoro::Task<QList<Inbound>> fetch(int maxResults, QNetworkAccessManager* session = nullptr);
    static QCoro::Task<QList<Inbound>> fetchGmail(QString apiKey, QString userId, QString connectedAccountId,
                                                  int maxResults, QNetworkAccessManager* session = nullptr);
    static QJsonObject requestBody(const QString& userId, const QString& connectedAccountId, int maxResults);
    // The items of a reply body (status already checked).
    static QList<Inbound> parseReply(const QByteArray& body, int maxResults);
    static Inbound parseGmailMessage(const QJsonObject& message);
};

} // namespace ovik
