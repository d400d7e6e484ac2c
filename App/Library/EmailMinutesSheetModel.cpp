/*
 * Gathers the addresses for one meeting's minutes, mails each one and keeps the outcomes for the
 * sheet to show. setPage copies what a send needs out of the page, so send works from those
 * copies. The chosen addresses are worked out afresh from the offered options, the ticks and the
 * typed text, less those already mailed. send passes them to a coroutine, which reports back
 * through finishSend, and a success there shrinks the next send.
 */
#include "App/Library/EmailMinutesSheetModel.h"

#include "App/Library/LibraryText.h"
#include "App/Library/SessionDetailModel.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"

#include <QPointer>

#include <algorithm>

namespace ovik {

namespace {

// Everything is taken by value because the coroutine outlives the call to send: references would
// dangle once it suspends. The sheet comes as a QPointer, which turns null if the sheet is
// destroyed during the wait.
QCoro::Task<> runSend(QPointer<EmailMinutesSheetModel> sheet, ComposioEmailSender sender, QList<QString> recipients,
                      QString title, QDateTime date, MeetingNotes notes, QString directoryName)
{
    const QList<EmailSendResult> results = co_await sender.sendSummaryToEach(recipients, title, notes, date);
    // Mailed by hand to anyone: a pass that runs again later mails nothing
    // by itself, and the recording's page drops a quick send's failure.
    if (std::any_of(results.cbegin(), results.cend(), [](const EmailSendResult& r) { return r.success; })) {
        // Recorded before the sheet is looked at, so closing the sheet during the send does not
        // lose it. One success among several failures is enough.
        MailedMinutes::insert(directoryName);
        SessionDetailModel::minutesMailed(directoryName);
    }
    // A sheet closed meanwhile shows nothing of it.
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

// Participants without an address are left out, and the fallback comes last unless a participant
// already has it, ignoring case. Two participants, one without an address, and a fallback that
// differs from the other's address only in case give one option.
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

SessionDetailModel* EmailMinutesSheetModel::page() const
{
    return m_page;
}

void EmailMinutesSheetModel::setPage(SessionDetailModel* page)
{
    // Setting the same page again keeps the ticks, the typed text and the results.
    if (m_page == page)
        return;
    m_page = page;
    m_options.clear();
    m_selected.clear();
    m_extraEmails.clear();
    m_results.clear();
    m_sentTo.clear();
    m_errorMessage.reset();
    m_notes.reset();
    m_title.clear();
    m_directoryName.clear();
    m_date = QDateTime();
    // Without a page or a session the notes stay unset, and send then returns without doing
    // anything.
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
    // The properties are spread over these three signals, and all of them have changed here. The
    // options list itself is notified by selectionChanged, since it carries the ticks.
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
    // The address must be spelled as in the option, because the set compares case. An unchanged
    // tick emits nothing.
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
    // Text such as "a,,b" splits into three pieces and the empty middle one is skipped. Pieces are
    // not trimmed here; the whole list goes through normalizedRecipients.
    for (const QString& piece : m_extraEmails.split(QLatin1Char(',')))
        if (!piece.isEmpty())
            list.append(piece);
    return ComposioEmailSender::normalizedRecipients(list);
}

QList<QString> EmailMinutesSheetModel::pendingRecipients() const
{
    QList<QString> list;
    // m_sentTo holds lower-cased addresses, so the lookup must lower the case too, while the list
    // keeps the spelling chosen.
    for (const QString& address : recipients())
        if (!m_sentTo.contains(address.toLower()))
            list.append(address);
    return list;
}

bool EmailMinutesSheetModel::sentToAll() const
{
    // With nothing chosen the pending list is empty as well, so the test on recipients keeps that
    // from counting as sent to all.
    return !m_sentTo.isEmpty() && !recipients().isEmpty() && pendingRecipients().isEmpty();
}

QString EmailMinutesSheetModel::resultSummary() const
{
    if (m_isSending || m_results.isEmpty())
        return QString();
    const qsizetype total = m_results.size();
    const qsizetype sent = std::count_if(m_results.cbegin(), m_results.cend(),
                                         [](const EmailSendResult& r) { return r.success; });
    if (sent == total && total == 1)
        return LibraryText::pick("%1에게 보냈어요.", "Sent to %1.").arg(m_results.first().recipient);
    if (sent == total)
        return LibraryText::pick("%1곳 모두에 보냈어요.", "Sent to all %1 addresses.").arg(total);
    if (sent == 0)
        return total == 1 ? LibraryText::pick("보내지 못했어요 — 이유는 아래에 있어요.", "It wasn't sent — see why below.")
                          : LibraryText::pick("한 곳에도 보내지 못했어요 — 이유는 아래에 있어요.",
                                              "None of them was sent — see why below.");
    // The Korean text names the total first. Since arg fills the lowest-numbered marker wherever
    // it stands, the same order of arguments fits both languages: 2 of 3 puts 2 in %1 and 3 in %2.
    return LibraryText::pick("%2곳 중 %1곳에 보냈어요 — 나머지는 보내지 못했어요(아래).",
                             "Sent to %1 of %2 addresses — the others weren't sent (below).")
        .arg(sent)
        .arg(total);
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
    // An address that got these minutes from this sheet already gets them
    // once: a second press sends only to the ones added since (or left out
    // by a failure), and none when there are none.
    const QList<QString> to = pendingRecipients();
    if (m_isSending || !m_notes || to.isEmpty())
        return;
    m_errorMessage.reset();
    m_results.clear();
    // Asked for at each press. Without a sender m_isSending stays false, so the user can press
    // again.
    const std::optional<ComposioEmailSender> sender = SessionDetailModel::senderFactory()();
    if (!sender) {
        m_errorMessage = notConnectedMessage();
        emit sendingChanged();
        return;
    }
    // Must be set before runSend: a QCoro task starts running at once, and if it never has to
    // wait, finishSend clears the flag within that call.
    m_isSending = true;
    emit sendingChanged();
    emit selectionChanged();
    // The returned task is dropped on purpose of the flow here: the coroutine runs on without it
    // and ends in finishSend.
    runSend(QPointer<EmailMinutesSheetModel>(this), *sender, to, m_title, m_date, *m_notes, m_directoryName);
}

// Replaces the last results but adds to m_sentTo. If A succeeds and B fails, the summary says 1 of
// 2; the next press mails only B, and the results then hold B alone.
void EmailMinutesSheetModel::finishSend(const QList<EmailSendResult>& results)
{
    m_results = results;
    for (const EmailSendResult& result : results)
        if (result.success)
            m_sentTo.insert(result.recipient.toLower());
    m_isSending = false;
    emit sendingChanged();
    emit selectionChanged();
}

} // namespace ovik
