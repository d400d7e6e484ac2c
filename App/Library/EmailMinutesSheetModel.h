#pragma once

#include "Core/MeetingNotes.h"
#include "Intelligence/ComposioEmailSender.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

class SessionDetailModel;

// One address the minutes can go to.
struct EmailRecipientOption {
    QString name;
    QString email;  // trimmed
    bool isFallback = false;  // made from the summary recipient setting
    QString id() const { return email.toLower(); }
};

// The minutes e-mail sheet: the participants with an address and the
// summary recipient as choices (all ticked at first), addresses typed by
// hand, and one e-mail to each chosen address with the outcome of each.
// Built for one page; its state starts afresh with every opening.
class EmailMinutesSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("App/Library/SessionDetailModel.h")
    Q_PROPERTY(ovik::SessionDetailModel* page READ page WRITE setPage NOTIFY optionsChanged)
    // {name, email, isFallback, selected}
    Q_PROPERTY(QVariantList options READ optionsForView NOTIFY selectionChanged)
    Q_PROPERTY(QString extraEmails READ extraEmails WRITE setExtraEmails NOTIFY selectionChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY selectionChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY sendingChanged)
    // {recipient, success, errorDescription}
    Q_PROPERTY(QVariantList results READ resultsForView NOTIFY sendingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY sendingChanged)
    // What the last send did, in one line (empty before and during it).
    Q_PROPERTY(QString resultSummary READ resultSummary NOTIFY sendingChanged)
    // Every address chosen now got the minutes from this sheet already.
    Q_PROPERTY(bool sentToAll READ sentToAll NOTIFY selectionChanged)

public:
    explicit EmailMinutesSheetModel(QObject* parent = nullptr);

    SessionDetailModel* page() const;
    // Takes the page's notes, participants and summary recipient now.
    void setPage(SessionDetailModel* page);

    // The choices from participants and the summary recipient.
    static QList<EmailRecipientOption> makeOptions(const QList<std::pair<QString, std::optional<QString>>>& participants,
                                                   const QString& fallbackRecipient);
    const QList<EmailRecipientOption>& options() const { return m_options; }
    QVariantList optionsForView() const;
    Q_INVOKABLE void setSelected(const QString& email, bool selected);

    QString extraEmails() const { return m_extraEmails; }
    void setExtraEmails(const QString& text);

    // The addresses chosen now.
    QList<QString> recipients() const;
    // Those of them a send would go to now: the ones this sheet has not
    // sent the minutes to yet.
    QList<QString> pendingRecipients() const;
    bool canSend() const { return !m_isSending && !pendingRecipients().isEmpty(); }
    bool sentToAll() const;
    QString resultSummary() const;

    bool isSending() const { return m_isSending; }
    const QList<EmailSendResult>& results() const { return m_results; }
    QVariantList resultsForView() const;
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }

    Q_INVOKABLE void send();
    void finishSend(const QList<EmailSendResult>& results);

    static QString notConnectedMessage();

signals:
    void optionsChanged();
    void selectionChanged();
    void sendingChanged();

private:
    QPointer<SessionDetailModel> m_page;
    QString m_title;
    QString m_directoryName;
    QDateTime m_date;
    std::optional<MeetingNotes> m_notes;
    QList<EmailRecipientOption> m_options;
    QSet<QString> m_selected;
    QString m_extraEmails;
    bool m_isSending = false;
    QList<EmailSendResult> m_results;
    // Lower-cased addresses this sheet sent the minutes to.
    QSet<QString> m_sentTo;
    std::optional<QString> m_errorMessage;
};

} // namespace ovik
