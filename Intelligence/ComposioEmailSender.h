#pragma once

#include "Core/MeetingNotes.h"
#include "Core/OvikError.h"
#include "Intelligence/ComposioAccountLookup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace ovik {

class RecordingSession;

// The outcome of the summary e-mail for one recipient.
struct EmailSendResult {
    QString recipient;
    bool success = false;
    std::optional<QString> errorDescription;  // set only on failure

    QString id() const { return recipient; }
    friend bool operator==(const EmailSendResult&, const EmailSendResult&) = default;
};

// Sends e-mail from the user's own Gmail account through the Composio tool
// GMAIL_SEND_EMAIL: the meeting-summary e-mail, and the HTML e-mails of the
// chat and the inbound triage. A plain value, usable from any thread; its
// fixed texts (subject mark, headings, footer, errors) are English.
class ComposioEmailSender {
public:
    static constexpr const char* toolkitKey = "GMAIL";
    static constexpr const char* tool = "GMAIL_SEND_EMAIL";

    class EmailError : public OvikError {
    public:
        enum Code { http = 1, tool = 2 };
        static QString domainName() { return QStringLiteral("ComposioEmailSender.EmailError"); }
        // "Email send failed (HTTP <status>): <text>"
        static EmailError makeHttp(int status, const QString& text);
        // "Email send failed: <message>"
        static EmailError makeTool(const QString& message);
        int status() const { return m_status; }

    private:
        EmailError(Code code, const QString& message, int status)
            : OvikError(domainName(), code, message), m_status(status) {}
        int m_status;
    };

    // Sends one e-mail (recipient, subject, HTML body); fails with the
    // transport's error.
    using SendHandler = std::function<QCoro::Task<>(QString recipient, QString subject, QString html)>;

    // A sender on the Composio transport with these credentials; `endpoint`
    // is the Composio base of the moment + "/tools/execute/GMAIL_SEND_EMAIL".
    // `session` carries the requests (the shared one when null). With an
    // empty `connectedAccountId` and `accountLookup`, every e-mail first
    // finds the Gmail account there (ConnectorHub::linkedAccount), and fails
    // with ConnectorError::notLinked when none is linked.
    ComposioEmailSender(QString apiKey, QString userId, QString connectedAccountId,
                        QNetworkAccessManager* session = nullptr,
                        std::optional<ComposioAccountLookup> accountLookup = std::nullopt);
    // A sender that sends through `handler`; the credentials stay empty.
    explicit ComposioEmailSender(SendHandler handler);

    // A sender from the current account's saved connections (its Composio
    // key and Gmail account), else from the invite code (no connected
    // account: the hosted proxy picks it), else from the Composio key and
    // user id the connectors screen uses, with the Gmail account it lists
    // (ConnectorHub::toolClient); nothing when Composio is not set up.
    static std::optional<ComposioEmailSender> fromSavedConnections(QNetworkAccessManager* session = nullptr);

    QString apiKey;
    QString userId;
    QString connectedAccountId;
    QUrl endpoint;
    std::optional<ComposioAccountLookup> accountLookup;
    SendHandler sendHandler;

    // The same sender with what its request needs checked and found, as
    // its send would before the mail request: the key that may be sent,
    // and the Gmail account when it is found at use (ConnectorHub::
    // linkedAccount, whose failures it throws: ConnectorError::notLinked
    // when none is linked). A sender made with a handler is itself.
    QCoro::Task<ComposioEmailSender> withItsAccount(QNetworkAccessManager* session = nullptr) const;

    // Calls sendHandler. Every subject goes out as one line
    // (TitleText::singleLine): a line break in a header would end it.
    QCoro::Task<> send(QString to, QString subject, QString html) const;

    // The summary e-mail of `notes` to one recipient, as passed. The title
    // is the notes' own, else `fallbackTitle`.
    QCoro::Task<> sendSummary(QString to, QString fallbackTitle, MeetingNotes notes, QDateTime date) const;
    // The summary e-mail to each distinct recipient (normalizedRecipients),
    // one after the other; never fails: a failure is that recipient's
    // result and the others are still tried.
    QCoro::Task<QList<EmailSendResult>> sendSummaryToEach(QList<QString> recipients, QString fallbackTitle,
                                                          MeetingNotes notes, QDateTime date) const;
    // The same with the title and creation date of a recording.
    QCoro::Task<QList<EmailSendResult>> sendSummaryToEach(QList<QString> recipients,
                                                          const RecordingSession& session,
                                                          MeetingNotes notes) const;

    // Entries trimmed of blanks and line breaks; empty ones and later ones
    // equal to an earlier one ignoring case dropped; order kept.
    static QList<QString> normalizedRecipients(const QList<QString>& recipients);

    // The message of a 2xx reply to a send that says plainly that the tool
    // failed ("successful" false or 0): the error's "message", the error
    // text, else "tool error". Nothing for any other body, which counts as
    // sent.
    static std::optional<QString> toolFailure(const QByteArray& body);

    // "📝 " and the notes' title, else (when it is blank) the fallback title.
    static QString summarySubject(const MeetingNotes& notes, const QString& fallbackTitle);
    // The HTML body of the summary e-mail; the date is shown in local time.
    static QString summaryHTML(const QString& title, const QDateTime& date, const MeetingNotes& notes);
    // Each non-empty line as one paragraph: a line wholly in "**" bold, a
    // line opening with "- " or "• " a bullet, any other plain. Nothing
    // else of Markdown is read.
    static QString markdownToHTML(const QString& markdown);
    static QString markdownLineToHTML(const QString& line);
    // "&", "<" and ">" as entities.
    static QString escape(const QString& text);
};

} // namespace ovik
