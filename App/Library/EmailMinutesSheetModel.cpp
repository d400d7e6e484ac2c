#include "App/Library/EmailMinutesSheetModel.h"

#include "App/Library/LibraryText.h"
#include "App/Library/SessionDetailModel.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"

#include <QPointer>

#include <algorithm>

namespace ovik {

namespace {

QCoro::Task<> runSend(QPointer<EmailMinutesSheetModel> sheet, ComposioEmailSender sender, QList<QString> recipients,
                      QString title, QDateTime date, MeetingNotes notes, QString directoryName)
{
    const QList<EmailSendResult> results = co_await sender.sendSummaryToEach(recipients, title, notes, date);
    // Mailed by hand to anyone: a pass that runs again later mails nothing
    // by itself.
    if (std::any_of(results.cbegin(), results.cend(), [](const EmailSendResult& r) { return r.success; }))
        MailedMinutes::insert(directoryName);
    if (sheet)
        sheet->finishSend(results);
}

} // namespace

EmailMinutesSheetModel::EmailMinutesSheetModel(QObject* parent)
    : QObject(parent)
{
}

QString EmailMinutesSheetModel::notConnectedMessage()
{
    return LibraryText::pick("Gmail 연결이 설정되어 있지 않습니다.", "Gmail isn't connected yet.");
}

QList<EmailRecipientOption> EmailMinutesSheetModel::makeOptions(
    const QList<std::pair<QString, std::optional<QString>>>& participants, const QString& fallbackRecipient)
{
    QList<EmailRecipientOption> options;
    for (const auto& [name, email] : participants) {
        const QString address = LibraryText::trimmed(email.value_or(QString()));
        if (!address.isEmpty())
            options.append({name, address, false});
    }
    const QString fallback = LibraryText::trimmed(fallbackRecipient);
    const bool listed = std::any_of(options.cbegin(), options.cend(), [&](const EmailRecipientOption& option) {
        return option.email.compare(fallback, Qt::CaseInsensitive) == 0;
    });
    if (!fallback.isEmpty() && !listed)
        options.append({LibraryText::pick("요약 수신 이메일", "Summary Email"), fallback, true});
    return options;
}

void EmailMinutesSheetModel::setPage(SessionDetailModel* page)
{
    if (m_page == page)
        return;
    m_page = page;
    m_options.clear();
    m_selected.clear();
    m_extraEmails.clear();
    m_results.clear();
    m_errorMessage.reset();
    m_notes.reset();
    if (page && page->session()) {
        m_title = page->session()->title();
        m_directoryName = page->session()->directoryName();
        m_date = page->session()->createdAt();
        m_notes = page->notesForEmail();
        QList<std::pair<QString, std::optional<QString>>> people;
        for (const MeetingPageParticipant& participant : page->participants())
            people.append({participant.name, participant.email});
        m_options = makeOptions(people, page->summaryRecipient());
        for (const EmailRecipientOption& option : m_options)
            m_selected.insert(option.email);
    }
    emit optionsChanged();
    emit selectionChanged();
    emit sendingChanged();
}

QVariantList EmailMinutesSheetModel::optionsForView() const
{
    QVariantList list;
    for (const EmailRecipientOption& option : m_options)
        list.append(QVariantMap{{QStringLiteral("name"), option.name},
                                {QStringLiteral("email"), option.email},
                                {QStringLiteral("isFallback"), option.isFallback},
                                {QStringLiteral("selected"), m_selected.contains(option.email)}});
    return list;
}

void EmailMinutesSheetModel::setSelected(const QString& email, bool selected)
{
    if (selected == m_selected.contains(email))
        return;
    if (selected)
        m_selected.insert(email);
    else
        m_selected.remove(email);
    emit selectionChanged();
}

void EmailMinutesSheetModel::setExtraEmails(const QString& text)
{
    if (text == m_extraEmails)
        return;
    m_extraEmails = text;
    emit selectionChanged();
}

QList<QString> EmailMinutesSheetModel::recipients() const
{
    QList<QString> list;
    for (const EmailRecipientOption& option : m_options)  // the ticked ones, in the order offered
        if (m_selected.contains(option.email))
            list.append(option.email);
    for (const QString& piece : m_extraEmails.split(QLatin1Char(',')))
        if (!piece.isEmpty())
            list.append(piece);
    return ComposioEmailSender::normalizedRecipients(list);
}

QVariantList EmailMinutesSheetModel::resultsForView() const
{
    QVariantList list;
    for (const EmailSendResult& result : m_results)
        list.append(QVariantMap{{QStringLiteral("recipient"), result.recipient},
                                {QStringLiteral("success"), result.success},
                                {QStringLiteral("errorDescription"), result.errorDescription.value_or(QString())}});
    return list;
}

void EmailMinutesSheetModel::send()
{
    if (m_isSending || !m_notes)
        return;
    m_errorMessage.reset();
    m_results.clear();
    const std::optional<ComposioEmailSender> sender = SessionDetailModel::senderFactory()();
    if (!sender) {
        m_errorMessage = notConnectedMessage();
        emit sendingChanged();
        return;
    }
    m_isSending = true;
    emit sendingChanged();
    emit selectionChanged();
    runSend(QPointer<EmailMinutesSheetModel>(this), *sender, recipients(), m_title, m_date, *m_notes, m_directoryName);
}

void EmailMinutesSheetModel::finishSend(const QList<EmailSendResult>& results)
{
    m_results = results;
    m_isSending = false;
    emit sendingChanged();
    emit selectionChanged();
}

} // namespace ovik
