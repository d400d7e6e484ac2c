#include "App/Recording/MeetingNotifications.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/TitleText.h"
#include "Platform/Notifications/NotificationCenter.h"

#include <QVariantMap>

namespace ovik {

namespace {

std::function<void(const QString&)>& notesReadyCelebration()
{
    static std::function<void(const QString&)> celebrate;
    return celebrate;
}

std::function<void(const QString&)>& processingFailedNotice()
{
    static std::function<void(const QString&)> tell;
    return tell;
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
        co_return false;
    }
}

void setNotesReadyCelebration(std::function<void(const QString&)> celebrate)
{
    notesReadyCelebration() = std::move(celebrate);
}

void setProcessingFailedNotice(std::function<void(const QString&)> tell)
{
    processingFailedNotice() = std::move(tell);
}

QCoro::Task<> notifyNotesReady(QString title, int actionCount, QString sessionUID)
{
    if (const std::function<void(const QString&)> celebrate = notesReadyCelebration())
        celebrate(QStringLiteral("Notes ready — ") + title);
    if (!co_await ensureNotificationPermission())
        co_return;
    NotificationRequest request;
    request.identifier = QStringLiteral("summary-") + sessionUID;
    request.content.title = QStringLiteral("✅ Notes ready");
    request.content.body = notesReadyBody(title, actionCount);
    request.content.userInfo = sessionInfo(sessionUID);
    co_await postQuietly(std::move(request));
}

QCoro::Task<> notifyProcessingFailed(QString title, QString message, QString sessionUID)
{
    if (const std::function<void(const QString&)> tell = processingFailedNotice())
        tell(title);
    if (!co_await ensureNotificationPermission())
        co_return;
    NotificationRequest request;
    request.identifier = QStringLiteral("summary-fail-") + sessionUID;
    // The body is the page's own sentence, in the interface language; the
    // title goes with it.
    request.content.title = OvikLanguageResolver::pick(QStringLiteral("⚠️ 녹음은 저장했지만 처리하지 못했어요"),
                                                       QStringLiteral("⚠️ Recording saved, processing failed"));
    request.content.body = TitleText::singleLine(title) + QStringLiteral(" — ") + message;
    request.content.userInfo = sessionInfo(sessionUID);
    co_await postQuietly(std::move(request));
}

} // namespace ovik
