#pragma once

#include "Core/OvikError.h"
#include "Intelligence/ComposioAccountLookup.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace ovik {

class ModelContext;

// One connector of the catalogue: the system's upper-case key (`slug`),
// the names shown, the symbol drawn and Composio's toolkit identifier.
struct ConnectorInfo {
    QString slug;
    QString displayName;
    QString shortName;
    QString symbol;
    QString toolkitSlug;
};

// One item fetched from a linked account.
struct ContextItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString body;
    QString source;
    std::optional<QDateTime> date;
};

// A failure of the Composio client, with its user text (Korean or English
// by the language setting) as message.
class ConnectorError : public OvikError {
public:
    enum Code { unknownConnector = 1, noAuthConfig = 2, http = 3, notConfigured = 4, notLinked = 5 };
    static QString domainName() { return QStringLiteral("ConnectorError"); }

    static ConnectorError makeUnknownConnector(const QString& name);
    static ConnectorError makeNoAuthConfig(const QString& name);
    // With a status of 0 or less the text is the whole message.
    static ConnectorError makeHttp(int status, const QString& text);
    static ConnectorError makeNotConfigured();
    // Composio lists no ACTIVE account of the connector `name` (its display
    // name) for the user: what the connectors screen shows as not connected.
    static ConnectorError makeNotLinked(const QString& name);
    // Whether `error` is the notLinked case.
    static bool isNotLinked(const std::exception& error);
    static bool isNotLinked(const std::exception_ptr& error);

    // Of the http case (0 for the others).
    int status() const { return m_status; }

private:
    ConnectorError(Code code, const QString& message, int status = 0)
        : OvikError(domainName(), code, message), m_status(status) {}
    int m_status;
};

// What a Composio tool client is made of (see ConnectorHub::toolClient).
struct ComposioToolClient {
    QString apiKey;
    QString userId;
    QString connectedAccountId;  // empty when made from the invite code or found at use
    QUrl endpoint;               // <base>/tools/execute/<tool>
    // Set when the connected account is found when the client is used
    // (ConnectorHub::linkedAccount): the saved connections name none.
    std::optional<ComposioAccountLookup> accountLookup;
};

// The client of the Composio REST API, which brokers the user's Gmail,
// Google Calendar, Drive, Slack, Notion, GitHub, Linear and Todoist
// accounts: which of them are linked, the start of a new link (finished by
// the user in the browser), and the execution of Composio tools for a
// linked account. Every screen that needs one makes its own; its state
// belongs to the main thread.
//
// Credential, user id and base come from OvikCloud: the account's own
// Composio key against the public API, or the invite code against the
// hosted proxy. The base is read when the hub is made; the credential and
// the user id at every call, and a credential of the other kind than the
// base takes (an invite code kept after the hub was made, or a key) goes to
// its own base instead. Requests carry the credential in "x-api-key",
// time out after 60 seconds, and a status outside 200 to 299 fails with
// ConnectorError::http carrying the status and the first 300 characters of
// the body.
class ConnectorHub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap accounts READ accountsMap NOTIFY accountsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastPullSummary READ lastPullSummary WRITE setLastPullSummary NOTIFY lastPullSummaryChanged)

public:
    // `session` carries the requests (the shared one when null) and must
    // outlive the hub's calls.
    explicit ConnectorHub(QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    ~ConnectorHub() override;

    // The eight connectors, in display order.
    static const QList<ConnectorInfo>& catalog();
    static std::optional<ConnectorInfo> connector(const QString& slug);

    // Whether a Composio credential and user id are both there.
    static bool isConfigured();

    // Catalogue slug → id of the user's ACTIVE connected account.
    QHash<QString, QString> accounts() const { return m_accounts; }
    QVariantMap accountsMap() const;
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString lastPullSummary() const { return m_lastPullSummary; }
    // Observers hear of a change only when the value differs.
    void setAccounts(const QHash<QString, QString>& accounts);
    void setLastError(const std::optional<QString>& error);
    void setLastPullSummary(const QString& summary);

    QUrl base() const { return m_base; }

    // Reloads `accounts`; never fails: without a credential or user id the
    // accounts are emptied and `lastError` says Composio is not set up; any
    // other failure keeps the accounts and sets `lastError`. Success clears
    // it. A hub destroyed meanwhile is left alone.
    QCoro::Task<> refresh();
    // Counts the refreshes begun: the answer of one that a later refresh
    // overtook (made with a key since replaced, say) changes nothing.
    int beginRefresh() { return ++m_refreshes; }
    bool isLatestRefresh(int refresh) const { return refresh == m_refreshes; }

    // The address at which the user links the connector `slug` (exactly a
    // catalogue slug). It opens nothing; the caller opens it in the browser
    // and refreshes until the account shows up. Throws ConnectorError
    // (notConfigured, unknownConnector, noAuthConfig, http), the transport's
    // errors and llm::JsonDecodingError. Only https addresses are handed
    // back: any other link counts as invalid.
    QCoro::Task<QUrl> connect(QString slug);

    // Executes one Composio tool (GMAIL_FETCH_EMAILS …) for a connected
    // account and returns the reply's "data" object (empty when it has
    // none). Throws the transport's errors, llm::JsonDecodingError for a body
    // that is not JSON, and ConnectorError::http for a bad status, a reply
    // that is not an object, or one whose "successful" is false.
    QCoro::Task<QJsonObject> execute(QString tool, QString accountId, QString userId, QString apiKey,
                                     QJsonObject arguments);

    // The recent items of one linked connector: Gmail, Google Calendar,
    // Google Drive and Slack run their pulls; the other catalogue connectors
    // give an empty list without a request. Throws ConnectorError
    // notConfigured without a credential or user id, unknownConnector when
    // `slug` has no linked account, and the pull's own failures.
    QCoro::Task<QList<ContextItem>> fetchItems(QString slug);

    // Pulls every linked connector (catalogue order, one after another) into
    // memory facts of `context`, then writes the one-line outcome into
    // `lastPullSummary`; a failing connector writes `lastError` and the others
    // still run. Never throws. Items are compared with the stored facts when
    // they are stored, so a pull that overlaps another stores no text twice.
    QCoro::Task<> pullAll(ModelContext* context);
    // The same for one catalogue connector; a slug outside the catalogue does
    // nothing at all.
    QCoro::Task<> pull(QString slug, ModelContext* context);

    // The toolkit pulls behind fetchItems (throwing what execute throws, the
    // Slack pull only before its first search).
    QCoro::Task<QList<ContextItem>> gmailItems(QString accountId, QString userId, QString apiKey);
    QCoro::Task<QList<ContextItem>> calendarItems(QString accountId, QString userId, QString apiKey);
    QCoro::Task<QList<ContextItem>> driveItems(QString accountId, QString userId, QString apiKey);
    QCoro::Task<QList<ContextItem>> slackItems(QString accountId, QString userId, QString apiKey);

    // One entry of a Gmail, calendar or Drive reply as an item; missing or
    // mistyped fields give the fallback texts.
    static ContextItem gmailItem(const QJsonObject& entry);
    static ContextItem calendarItem(const QJsonObject& entry);
    static ContextItem driveItem(const QJsonObject& entry);

    // "[<displayName>] <title> — <first 120 characters of the body>".
    static QString factText(const ConnectorInfo& row, const ContextItem& item);
    // Inserts a fact (kind "fact", source the lower-cased slug) for every item
    // whose text is not stored yet, reading the stored texts now; returns how
    // many were inserted. Does not save.
    static int storeItems(ModelContext& context, const ConnectorInfo& row, const QList<ContextItem>& items);

    // An internet date-time with "Z" or an offset and no fraction; nothing
    // otherwise. Written back as UTC with "Z".
    static std::optional<QDateTime> isoDate(const QString& text);
    static QString isoText(const QDateTime& time);

    // execute() against `base` through `session` (the shared one when null),
    // for callers that may outlive the hub.
    static QCoro::Task<QJsonObject> executeAt(QNetworkAccessManager* session, QUrl base, QString tool,
                                              QString accountId, QString userId, QString apiKey,
                                              QJsonObject arguments);

    // The credentials of a tool client, in this order:
    // - the saved connections of the current account (connections.json):
    //   its Composio key, user id and the connected account of `toolkitKey`;
    // - with `inviteFallback`, when the credential the hub uses is the invite
    //   code: that code and the account's Composio user id with no connected
    //   account (the hosted proxy picks it);
    // - the credential and user id the hub uses (isConfigured), the account
    //   being the one the hub's listing gives for `toolkitKey` when the client
    //   is used (`accountLookup`), so that the senders use what the connectors
    //   screen shows as connected;
    // else nothing. The endpoint is the Composio base of the moment +
    // "/tools/execute/" + `tool`.
    static std::optional<ComposioToolClient> toolClient(const QString& toolkitKey, const QString& tool,
                                                        bool inviteFallback);

    // The id of the ACTIVE connected account of `lookup.toolkitKey` in the
    // listing refresh() reads (GET <base>/connected_accounts for `userId`,
    // the same rule: the later of two accounts of one toolkit wins). Throws
    // ConnectorError::notLinked when the listing has none, and the
    // listing's own failures (the transport's, ConnectorError::http,
    // llm::JsonDecodingError, KeyRuleError for a key that may not be sent).
    static QCoro::Task<QString> linkedAccount(QNetworkAccessManager* session, ComposioAccountLookup lookup,
                                              QString apiKey, QString userId);
    // The connected account a tool client sends with: `accountId` when it
    // has one or no `lookup`, else the one linkedAccount finds (and throws).
    static QCoro::Task<QString> accountToUse(QNetworkAccessManager* session, QString accountId,
                                             std::optional<ComposioAccountLookup> lookup, QString apiKey,
                                             QString userId);

    // The status check shared by the hub and the tool clients: passes for
    // a status from 200 to 299; otherwise gives the status (0 when there was
    // none) and the first 300 characters of the body read as UTF-8 (empty
    // when it is not valid UTF-8).
    struct StatusFailure {
        int status;
        QString text;
    };
    static std::optional<StatusFailure> checkStatus(std::optional<int> status, const QByteArray& body);

    // The reply of the tool `tool` as execute() reads it: its "data" object
    // (empty when it has none). Throws llm::JsonDecodingError for a body that
    // is not JSON and ConnectorError::http for a reply that is not an object
    // or one whose "successful" is false (or 0).
    static QJsonObject toolResult(const QString& tool, const QByteArray& body);

    // A "yyyy-MM-dd" day read as midnight UTC; nothing when unreadable.
    static std::optional<QDateTime> dayDate(const QString& text);

    // A reply's keys as the decoder matches them: snake_case becomes
    // camelCase (redirect_url → redirectUrl), in nested objects too.
    static QString convertFromSnakeCase(const QString& key);

    // The replies the hub reads. decode() throws llm::JsonDecodingError when
    // a required key is missing or a value has the wrong type.
    struct ConnectedAccountsResponse {
        struct Item {
            QString id;
            QString status;
            std::optional<QString> toolkitSlug;
        };
        QList<Item> items;
        static ConnectedAccountsResponse decode(const QByteArray& body);
        // Catalogue slug → id of the ACTIVE account of that toolkit (the
        // later one of two); items of other states, without a toolkit or of
        // a toolkit outside the catalogue are left out.
        QHash<QString, QString> activeAccounts() const;
    };
    struct AuthConfigsResponse {
        QList<QString> itemIds;
        static AuthConfigsResponse decode(const QByteArray& body);
    };
    struct LinkResponse {
        QString redirectUrl;
        std::optional<QString> connectedAccountId;
        static LinkResponse decode(const QByteArray& body);
    };

signals:
    void accountsChanged();
    void lastErrorChanged();
    void lastPullSummaryChanged();

private:
    QNetworkAccessManager* m_session;
    QUrl m_base;
    QHash<QString, QString> m_accounts;
    std::optional<QString> m_lastError;
    QString m_lastPullSummary;
    int m_refreshes = 0;
};

} // namespace ovik
