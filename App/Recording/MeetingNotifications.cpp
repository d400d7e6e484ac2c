/*
 * Tells how a recording's final pass ended, first to a handler inside the program and then as a
 * desktop notification. Success and failure follow the same path: call the installed handler, stop
 * if notifications may not be posted, withdraw the other outcome's notification, then post under
 * an identifier made from the session's name. The handlers live in function-level statics that the
 * set functions fill. A pass without speech reaches its handler only.
 */
#include "App/Recording/MeetingNotifications.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/TitleText.h"
#include "Platform/Notifications/NotificationCenter.h"

#include <QStringList>
#include <QVariantMap>

namespace ovik {

namespace {

using Outcome = std::function<void(const QString&, const QString&)>;

// Empty until a handler is installed. Callers copy the function before testing and calling it, so
// a handler that replaces itself while running does not destroy the one being called.
Outcome& notesReadyCelebration()
{
    static Outcome celebrate;
    return celebrate;
}

Outcome& processingFailedNotice()
{
    static Outcome tell;
    return tell;
}

using SilentOutcome = std::function<void(const QString&, const QString&, bool)>;

SilentOutcome& noSpeechNotice()
{
    static SilentOutcome tell;
    return tell;
}

QString notesIdentifier(const QString& sessionUID)
{
    // Built from the session's name alone, so a repeated pass gets the same identifier and a
    // withdrawal can name it after a restart with nothing stored: abc gives summary-abc here and
    // summary-fail-abc for a failure.
    return QStringLiteral("summary-") + sessionUID;
}

QString failureIdentifier(const QString& sessionUID)
{
    return QStringLiteral("summary-fail-") + sessionUID;
}

// Never throws, as the centre promises; guarded all the same, like a post.
QCoro::Task<> withdrawQuietly(QStringList identifiers)
{
    try {
        QCoro::Task<> removing = NotificationCenter::current().removeDelivered(std::move(identifiers));
        co_await std::move(removing);
    } catch (const std::exception&) {
    }
}

QVariantMap sessionInfo(const QString& sessionUID)
{
    return {{QStringLiteral("sessionUID"), sessionUID}};
}

// A failed post is dropped: the notification is a courtesy, the pass's
// result is already saved.
QCoro::Task<> postQuietly(NotificationRequest request)
{
    try {
        co_await NotificationCenter::current().add(std::move(request));
    } catch (const std::exception&) {
    }
}

// The body opens with the title as one line.
QString notesReadyBody(const QString& title, int actionCount)
{
    const QString line = TitleText::singleLine(title);
    // A count of zero or less names no actions. For the title Standup, 0 gives "Standup — summary
    // is in your library", 1 ends in "summary + 1 action" and 3 in "summary + 3 actions".
    if (actionCount <= 0)
        return line + QStringLiteral(" — summary is in your library");
    return line + QStringLiteral(" — summary + ") + QString::number(actionCount) + QStringLiteral(" action")
        + (actionCount == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QCoro::Task<bool> ensureNotificationPermission()
{
    try {
        co_return co_await NotificationCenter::current().isAuthorized();
    } catch (const std::exception&) {
        // A centre that fails to answer counts as no permission, so the callers simply post
        // nothing.
        co_return false;
    }
}

void setNotesReadyCelebration(std::function<void(const QString&, const QString&)> celebrate)
{
    notesReadyCelebration() = std::move(celebrate);
}

void setProcessingFailedNotice(std::function<void(const QString&, const QString&)> tell)
{
    processingFailedNotice() = std::move(tell);
}

void setNoSpeechNotice(std::function<void(const QString&, const QString&, bool)> tell)
{
    noSpeechNotice() = std::move(tell);
}

void tellNoSpeech(const QString& title, const QString& sessionUID, bool transcriptKept)
{
    if (const SilentOutcome tell = noSpeechNotice())
        tell(title, sessionUID, transcriptKept);
}

QCoro::Task<> withdrawMeetingNotifications(QString sessionUID)
{
    // Either outcome may be on the desktop, so both identifiers are withdrawn.
    QCoro::Task<> withdrawing = withdrawQuietly({notesIdentifier(sessionUID), failureIdentifier(sessionUID)});
    co_await std::move(withdrawing);
}

QCoro::Task<> withdrawFailureNotification(QString sessionUID)
{
    QCoro::Task<> withdrawing = withdrawQuietly({failureIdentifier(sessionUID)});
    co_await std::move(withdrawing);
}

// The strings are taken by value because they are used again after the awaits, when the caller's
// own may be gone.
QCoro::Task<> notifyNotesReady(QString title, int actionCount, QString sessionUID)
{
    if (const Outcome celebrate = notesReadyCelebration())
        celebrate(QStringLiteral("Notes ready — ") + title, sessionUID);
    // Without permission nothing is withdrawn either; only the handler above has been told.
    if (!co_await ensureNotificationPermission())
        co_return;
    // The notes are there: a failure told before is no longer true.
    QCoro::Task<> withdrawing = withdrawQuietly({failureIdentifier(sessionUID)});
    co_await std::move(withdrawing);
    NotificationRequest request;
    request.identifier = notesIdentifier(sessionUID);
    request.content.title = QStringLiteral("✅ Notes ready");
    request.content.body = notesReadyBody(title, actionCount);
    request.content.userInfo = sessionInfo(sessionUID);
    co_await postQuietly(std::move(request));
}

QCoro::Task<> notifyProcessingFailed(QString title, QString message, QString sessionUID)
{
    // The handler gets the title and the session's name; the message goes only into the
    // notification's body.
    if (const Outcome tell = processingFailedNotice())
        tell(title, sessionUID);
    if (!co_await ensureNotificationPermission())
        co_return;
    // The latest pass speaks for the recording: notes announced before are
    // taken off, and an earlier failure is replaced by its identifier.
    QCoro::Task<> withdrawing = withdrawQuietly({notesIdentifier(sessionUID)});
    co_await std::move(withdrawing);
    NotificationRequest request;
    request.identifier = failureIdentifier(sessionUID);
    // The body is the page's own sentence, in the interface language; the
    // title goes with it.
    request.content.title = OvikLanguageResolver::pick(QStringLiteral("⚠️ 녹음은 저장했지만 처리하지 못했어요"),
                                                       QStringLiteral("⚠️ Recording saved, processing failed"));
    // Only the title is folded to one line; the message is added as it came.
    request.content.body = TitleText::singleLine(title) + QStringLiteral(" — ") + message;
    request.content.userInfo = sessionInfo(sessionUID);
    co_await postQuietly(std::move(request));
}

} // namespace ovik
