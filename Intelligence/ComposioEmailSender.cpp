/*
 * Builds the HTML e-mail of a meeting's notes and sends it, or any ready HTML, through
 * sendHandler, one recipient at a time. The public send methods prepare subject and body, then
 * pass a copy of the handler to sendOne or sendToEach, which flatten the subject and await the
 * sending. On the Composio transport the handler runs composioSend: it checks the key, settles the
 * Gmail account, posts the tool call, and reads the HTTP status before the tool's own verdict. The
 * handler holds its own copies of the credentials, so a sender for another account has to be
 * constructed anew, as resolvedSender does.
 */
#include "Intelligence/ComposioEmailSender.h"

#include "Core/ApiKeyRule.h"
#include "Core/OvikCloud.h"
#include "Core/TitleText.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/LlmHttp.h"
#include "Store/RecordingSession.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkRequest>
#include <QSet>

namespace ovik {

namespace {

QUrl sendEndpoint(const QString& apiKey)
{
    return QUrl(OvikCloud::composioBaseFor(apiKey) + QStringLiteral("/tools/execute/")
                + QString::fromLatin1(ComposioEmailSender::tool));
}

// The Composio transport: one GMAIL_SEND_EMAIL call. The base is read at
// every send: the hosted proxy's for an invite code, Composio's for a key.
QCoro::Task<> composioSend(QNetworkAccessManager* session, QString apiKey, QString userId,
                           QString connectedAccountId, std::optional<ComposioAccountLookup> lookup,
                           QString recipient, QString subject, QString html)
{
    // Worked out before the key check, because whether the key may be sent depends on the address
    // being the hosted proxy.
    const QUrl endpoint = sendEndpoint(apiKey);
    ApiKeyRule::requireSendable(apiKey, ApiKeyKind::composio, OvikCloud::isHostedProxy(endpoint));
    QCoro::Task<QString> account =
        ConnectorHub::accountToUse(session, connectedAccountId, std::move(lookup), apiKey, userId);
    connectedAccountId = co_await std::move(account);
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(60000);
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    QJsonObject body{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("recipient_email"), recipient},
                                                  {QStringLiteral("subject"), subject},
                                                  {QStringLiteral("body"), html},
                                                  {QStringLiteral("is_html"), true}}},
    };
    // Without an account the field is left out rather than sent empty, which leaves the choice of
    // account to the receiving side.
    if (!connectedAccountId.isEmpty())
        body.insert(QStringLiteral("connected_account_id"), connectedAccountId);

    const llm::HttpResult reply = co_await llm::post(request, llm::compactJson(body), session);
    // The status comes first: toolFailure takes a body it cannot parse as sent, so an HTTP error
    // page must not reach it.
    if (const auto failure = ConnectorHub::checkStatus(reply.status, reply.body))
        throw ComposioEmailSender::EmailError::makeHttp(failure->status, failure->text);

    if (const auto message = ComposioEmailSender::toolFailure(reply.body))
        throw ComposioEmailSender::EmailError::makeTool(*message);
}

// Takes its arguments by value because they must live in the coroutine across each suspension. The
// result holds one entry per recipient, in the order given; an empty list gives an empty result.
QCoro::Task<QList<EmailSendResult>> sendToEach(ComposioEmailSender::SendHandler handler, QList<QString> recipients,
                                               QString subject, QString html)
{
    QList<EmailSendResult> results;
    subject = TitleText::singleLine(subject);
    for (const QString& recipient : recipients) {
        try {
            co_await handler(recipient, subject, html);
            results.append({recipient, true, std::nullopt});
        } catch (...) {
            // Catching inside the loop turns the failure into this recipient's entry and lets the
            // loop go on to the next one.
            results.append({recipient, false, llm::describe(std::current_exception())});
        }
    }
    co_return results;
}

// A free coroutine that owns the handler, so the sender whose method started it may be destroyed
// while the mail is still under way.
QCoro::Task<> sendOne(ComposioEmailSender::SendHandler handler, QString to, QString subject, QString html)
{
    co_await handler(std::move(to), TitleText::singleLine(subject), std::move(html));
}

// Blanks and tabs (the space separators of Unicode and the tab).
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Narrower than QString::trimmed(): a carriage return or other control character at either end
// stays.
QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QCoro::Task<ComposioEmailSender> resolvedSender(ComposioEmailSender sender, QNetworkAccessManager* session)
{
    // An empty key with no lookup is how a sender made from a bare handler looks; it has nothing
    // to check or find.
    if (sender.apiKey.isEmpty() && !sender.accountLookup)
        co_return sender;
    // Checked ahead of the next return, so that a sender whose account is already known has its
    // key checked too.
    ApiKeyRule::requireSendable(sender.apiKey, ApiKeyKind::composio,
                                OvikCloud::isHostedProxy(sendEndpoint(sender.apiKey)));
    if (!sender.connectedAccountId.isEmpty() || !sender.accountLookup)
        co_return sender;
    QCoro::Task<QString> finding =
        ConnectorHub::linkedAccount(session, *sender.accountLookup, sender.apiKey, sender.userId);
    const QString account = co_await std::move(finding);
    // Assigning connectedAccountId on a copy would not be enough, since the copied handler would
    // still send with the empty account it captured. The new sender gets no lookup, as its account
    // is now settled.
    ComposioEmailSender found(sender.apiKey, sender.userId, account, session);
    found.endpoint = sender.endpoint;
    co_return found;
}

QString titleFor(const MeetingNotes& notes, const QString& fallbackTitle)
{
    return TitleText::clean(notes.title, fallbackTitle);
}

} // namespace

ComposioEmailSender::EmailError ComposioEmailSender::EmailError::makeHttp(int status, const QString& text)
{
    return EmailError(http, QStringLiteral("Email send failed (HTTP ") + QString::number(status)
                                + QStringLiteral("): ") + text,
                      status);
}

// Status 0 marks a failure reported by the tool, not by HTTP.
ComposioEmailSender::EmailError ComposioEmailSender::EmailError::makeTool(const QString& message)
{
    return EmailError(tool, QStringLiteral("Email send failed: ") + message, 0);
}

// Members are initialised in the order of their declaration, so apiKey has to stay declared before
// endpoint, which is computed from it.
ComposioEmailSender::ComposioEmailSender(QString key, QString user, QString account, QNetworkAccessManager* session,
                                         std::optional<ComposioAccountLookup> lookup)
    : apiKey(std::move(key)), userId(std::move(user)), connectedAccountId(std::move(account)),
      endpoint(sendEndpoint(apiKey)), accountLookup(std::move(lookup))
{
    // Captures copies, not `this`: the handler stays valid when the sender is copied or moved, and
    // later changes to the public fields do not alter what it sends. `session` is captured as a
    // bare pointer and, when given, must outlive the sends.
    sendHandler = [session, key = apiKey, user = userId, account = connectedAccountId, lookup = accountLookup](
                      QString recipient, QString subject, QString html) {
        return composioSend(session, key, user, account, lookup, std::move(recipient), std::move(subject),
                            std::move(html));
    };
}

ComposioEmailSender::ComposioEmailSender(SendHandler handler) : sendHandler(std::move(handler)) {}

std::optional<ComposioEmailSender> ComposioEmailSender::fromSavedConnections(QNetworkAccessManager* session)
{
    const auto client = ConnectorHub::toolClient(QString::fromLatin1(toolkitKey), QString::fromLatin1(tool), true);
    if (!client)
        return std::nullopt;
    ComposioEmailSender sender(client->apiKey, client->userId, client->connectedAccountId, session,
                               client->accountLookup);
    // Replaces the address the constructor computed. The handler does not read this field;
    // composioSend works out its own address at each send.
    sender.endpoint = client->endpoint;
    return sender;
}

QCoro::Task<ComposioEmailSender> ComposioEmailSender::withItsAccount(QNetworkAccessManager* session) const
{
    return resolvedSender(*this, session);
}

QCoro::Task<> ComposioEmailSender::send(QString to, QString subject, QString html) const
{
    return sendOne(sendHandler, std::move(to), std::move(subject), std::move(html));
}

// `notes` is read for both the subject and the body, so it is not moved into either.
QCoro::Task<> ComposioEmailSender::sendSummary(QString to, QString fallbackTitle, MeetingNotes notes,
                                               QDateTime date) const
{
    return sendOne(sendHandler, std::move(to), summarySubject(notes, fallbackTitle),
                   summaryHTML(titleFor(notes, fallbackTitle), date, notes));
}

// Subject and body are built once, before the first send, and are the same for all recipients.
QCoro::Task<QList<EmailSendResult>> ComposioEmailSender::sendSummaryToEach(QList<QString> recipients,
                                                                           QString fallbackTitle,
                                                                           MeetingNotes notes, QDateTime date) const
{
    return sendToEach(sendHandler, normalizedRecipients(recipients), summarySubject(notes, fallbackTitle),
                      summaryHTML(titleFor(notes, fallbackTitle), date, notes));
}

// Title and date are read from the recording before the task is returned, so `session` need not
// outlive it.
QCoro::Task<QList<EmailSendResult>> ComposioEmailSender::sendSummaryToEach(QList<QString> recipients,
                                                                           const RecordingSession& session,
                                                                           MeetingNotes notes) const
{
    return sendSummaryToEach(std::move(recipients), session.title(), std::move(notes), session.createdAt());
}

QList<QString> ComposioEmailSender::normalizedRecipients(const QList<QString>& recipients)
{
    QList<QString> out;
    QSet<QString> seen;
    for (const QString& entry : recipients) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Lower case serves for comparison only; the first spelling is kept. The entries " Bo ",
        // "bo" and "" give just "Bo".
        const QString key = trimmed.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(trimmed);
    }
    return out;
}

QString ComposioEmailSender::summarySubject(const MeetingNotes& notes, const QString& fallbackTitle)
{
    return QStringLiteral("📝 ") + titleFor(notes, fallbackTitle);
}

// Errs towards "sent": a missing "successful", or one that is neither a boolean nor a number, such
// as the text "false", is no failure.
std::optional<QString> ComposioEmailSender::toolFailure(const QByteArray& body)
{
    // A body that is not a JSON object (the hosted proxy may answer with
    // anything) is a success.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || doc.object().isEmpty())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue successful = root.value(QStringLiteral("successful"));
    const bool failed = (successful.isBool() && !successful.toBool())
        || (successful.isDouble() && successful.toDouble() == 0);
    if (!failed)
        return std::nullopt;
    // {"successful": 0, "error": {"message": "quota"}} gives "quota"; an error object without a
    // text message falls through to "tool error".
    const QJsonValue error = root.value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
        return error.toObject().value(QStringLiteral("message")).toString();
    if (error.isString())
        return error.toString();
    return QStringLiteral("tool error");
}

QString ComposioEmailSender::escape(const QString& text)
{
    QString out = text;
    // The ampersand must go first: replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;". Quotes stay as they are, so the result suits element text, not attribute values.
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

QString ComposioEmailSender::summaryHTML(const QString& title, const QDateTime& date, const MeetingNotes& notes)
{
    // The fixed locale keeps month and day names English whatever the device's language, for
    // example "Mar 5, 2024 (Tue) 14:30".
    const QString when = QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy (ddd) HH:mm"));
    QString html;
    html += QStringLiteral("<div style=\"font-family:-apple-system,sans-serif;max-width:640px\">\n");
    html += QStringLiteral("<h2 style=\"margin-bottom:2px\">") + escape(title) + QStringLiteral("</h2>\n");
    html += QStringLiteral("<p style=\"color:#777;margin-top:0\">") + when + QStringLiteral(" · OVIK</p>\n");
    html += QStringLiteral("<h3>Summary</h3>") + markdownToHTML(notes.summaryMarkdown);
    // The summary heading is written even for an empty summary, while this section and the two
    // lists below disappear when they have no content.
    if (notes.enhancedNotesMarkdown && !notes.enhancedNotesMarkdown->isEmpty())
        html += QStringLiteral("<h3>My Notes (finalized)</h3>") + markdownToHTML(*notes.enhancedNotesMarkdown);
    if (!notes.decisions.isEmpty()) {
        html += QStringLiteral("<h3>Decisions</h3><ul>");
        for (const QString& decision : notes.decisions)
            html += QStringLiteral("<li>") + escape(decision) + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    if (!notes.actionItems.isEmpty()) {
        html += QStringLiteral("<h3>Action Plan</h3><ul>");
        for (const MeetingNotes::ActionItem& item : notes.actionItems) {
            html += QStringLiteral("<li>") + escape(item.text);
            if (item.assigneeName)
                html += QStringLiteral(" — <b>") + escape(*item.assigneeName) + QStringLiteral("</b>");
            html += QStringLiteral("</li>");
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("<p style=\"color:#aaa;font-size:12px\">This email was sent automatically by OVIK.</p>");
    html += QStringLiteral("</div>");
    return html;
}

// Empty lines are dropped, but a line holding just spaces counts as text here and becomes an empty
// paragraph.
QString ComposioEmailSender::markdownToHTML(const QString& markdown)
{
    QString html;
    for (const QString& line : markdown.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        html += markdownLineToHTML(line);
    return html;
}

QString ComposioEmailSender::markdownLineToHTML(const QString& line)
{
    const QString text = trimmedBlanks(line);
    // The size test keeps "****", and "***" whose two marks overlap, from being read as bold with
    // nothing inside.
    if (text.startsWith(QLatin1String("**")) && text.endsWith(QLatin1String("**")) && text.size() > 4) {
        const QString inside = text.mid(2, text.size() - 4);
        // "**Goals**" has 9 characters, so the 5 from index 2 are the bold text. "**a** and **b**"
        // also opens and closes with the marks, but has more inside, so it stays plain with its
        // asterisks.
        if (!inside.contains(QLatin1String("**")))
            return QStringLiteral("<p style=\"margin:10px 0 2px\"><strong>") + escape(inside)
                + QStringLiteral("</strong></p>");
    }
    // Both markers are two UTF-16 units long, hence mid(2). A lone "- " has already lost its space
    // to the trimming and ends up as a plain paragraph.
    if (text.startsWith(QLatin1String("- ")) || text.startsWith(QStringLiteral("• ")))
        return QStringLiteral("<p style=\"margin:2px 0 2px 12px\">• ") + escape(text.mid(2)) + QStringLiteral("</p>");
    return QStringLiteral("<p style=\"margin:4px 0\">") + escape(text) + QStringLiteral("</p>");
}

} // namespace ovik
