// What follows a pass that made notes: the summary e-mail and the vault note.
#include "App/Recording/FinalPassRunner.h"

#include "App/Memory/ObsidianExporter.h"
#include "App/Shared/NotesFolder.h"
#include "App/Recording/MeetingNotifications.h"
#include "Core/AccountDefaults.h"
#include "Core/OffThread.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ComposioEmailSender.h"
#include "Intelligence/ConnectorHub.h"
#include "Store/ModelContext.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"
#include "Transcribe/Transcriber.h"

#include <QVariant>

namespace ovik::FinalPassRunner {

namespace {

// A feature switch is off only when it holds false; absent or anything else
// counts as on.
bool switchIsOn(const QString& key)
{
    const std::optional<QVariant> value = UserDefaults::standard().object(key);
    if (!value)
        return true;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // The settings file keeps a stored Bool as this text.
    return !(value->typeId() == QMetaType::QString && value->toString() == QLatin1String("false"));
}

// The desktop notification server, the Composio mail connector of the
// saved connections, and the Obsidian exporter.
Outlets defaultOutlets()
{
    Outlets outlets;
    outlets.notifyNotesReady = [](const QString& title, int actionCount, const QString& sessionUID) {
        notifyNotesReady(title, actionCount, sessionUID);
    };
    outlets.notifyProcessingFailed = [](const QString& title, const QString& message, const QString& sessionUID) {
        notifyProcessingFailed(title, message, sessionUID);
    };
    outlets.notifyNoSpeech = [](const QString& title, const QString& sessionUID, bool transcriptKept) {
        tellNoSpeech(title, sessionUID, transcriptKept);
    };
    outlets.sendSummary = [](QString recipient, QString meetingTitle, MeetingNotes notes, QDateTime date,
                             Outlets::HandingOver handingOver) -> QCoro::Task<bool> {
        std::optional<ComposioEmailSender> sender = ComposioEmailSender::fromSavedConnections();
        if (!sender)
            co_return false;
        // The Gmail account first: with none linked no mail goes, and the
        // recording is not marked as mailed.
        try {
            QCoro::Task<ComposioEmailSender> finding = sender->withItsAccount();
            sender = co_await std::move(finding);
        } catch (const ConnectorError& error) {
            // Composio lists no Gmail account: no mail, as without a sender.
            if (error.code() == ConnectorError::notLinked)
                co_return false;
            throw;
        }
        if (handingOver) {
            QCoro::Task<bool> handing = handingOver();
            if (!co_await std::move(handing))
                co_return false;
        }
        QCoro::Task<> sending =
            sender->sendSummary(std::move(recipient), std::move(meetingTitle), std::move(notes), std::move(date));
        co_await std::move(sending);
        co_return true;
    };
    outlets.exportNote = [](RecordingSession* session, const QString& root) -> std::function<void()> {
        // Without a vault each account has a notes folder of its own.
        const ObsidianExporter::MeetingNote note = ObsidianExporter::meetingNote(*session, root, notesFolderName());
        return [note] { ObsidianExporter::writeMeetingNote(note); };
    };
    return outlets;
}

// Just before the mail request leaves: what the caller keeps first, then
// whether the recording is still there to be mailed.
QCoro::Task<bool> handOver(QPointer<RecordingSession> session, std::function<QCoro::Task<>()> beforeSending)
{
    if (beforeSending) {
        QCoro::Task<> preparing = beforeSending();
        co_await std::move(preparing);
    }
    co_return !session.isNull();
}

} // namespace

Outlets& outlets()
{
    static Outlets current = defaultOutlets();
    return current;
}

void resetOutlets()
{
    outlets() = defaultOutlets();
}

QCoro::Task<bool> emailSummaryUnmarked(QPointer<RecordingSession> session, MeetingNotes notes,
                                       std::function<QCoro::Task<>()> beforeSending)
{
    if (!session || !switchIsOn(QStringLiteral("autoEmailSummary")))
        co_return false;
    const std::optional<QString> recipient = AccountDefaults::string(QStringLiteral("summaryEmailRecipient"));
    if (!recipient || recipient->isEmpty())
        co_return false;
    const auto send = outlets().sendSummary;
    if (!send)
        co_return false;
    // The minutes go out by themselves once per recording: a pass run again
    // (a retry, a new key, a folder taken back at launch) sends nothing more.
    const QString uid = session->directoryName();
    if (!uid.isEmpty() && MailedMinutes::contains(uid)) {
        trace(QStringLiteral("recording: the minutes of ") + uid + QStringLiteral(" were mailed before, not again"));
        co_return false;
    }
    // What precedes the mail (the mark) is done only once a request is
    // about to be handed to a sender: a recording that could not be mailed
    // (no Gmail linked) is mailed by a later pass.
    Outlets::HandingOver handingOver = [session, beforeSending] { return handOver(session, beforeSending); };
    QString failure;
    bool sent = false;
    try {
        QCoro::Task<bool> sending =
            send(*recipient, session->title(), notes, session->createdAt(), std::move(handingOver));
        sent = co_await sending;
    } catch (const std::exception& error) {
        failure = UserFacingError::message(error);
    } catch (...) {
        failure = localizedDescription(std::current_exception());
    }
    if (failure.isEmpty() || !session || session->isDeleted())
        co_return sent && !uid.isEmpty();
    session->setProcessingError(failure);
    if (ModelContext* context = session->modelContext()) {
        try {
            context->save();
        } catch (...) {
        }
    }
    co_return false;
}

QCoro::Task<> emailSummaryIfEnabled(QPointer<RecordingSession> session, MeetingNotes notes)
{
    const QString uid = session ? session->directoryName() : QString();
    QCoro::Task<bool> emailing = emailSummaryUnmarked(session, std::move(notes));
    if (co_await std::move(emailing))
        MailedMinutes::insert(uid);
}

QCoro::Task<> exportToVaultIfEnabled(QPointer<RecordingSession> session)
{
    if (!session || !switchIsOn(QStringLiteral("autoObsidianExport")))
        co_return;
    const auto exportNote = outlets().exportNote;
    if (!exportNote)
        co_return;
    try {
        std::function<void()> write = exportNote(session, notesRootURL());
        if (write) {
            auto writing = runOffThread<bool>([write = std::move(write)] {
                write();
                return true;
            });
            co_await std::move(writing);
        }
    } catch (...) {
        trace(QStringLiteral("obsidian auto-export failed: ") + localizedDescription(std::current_exception()));
    }
}

} // namespace ovik::FinalPassRunner
