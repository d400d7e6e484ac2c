#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace ovik {

// The notifications that end the final pass of a recording: its notes are
// ready, or the recording was kept but its processing failed. The notes-ready
// texts are English only; the failure's title is in the interface language,
// like the sentence it carries (the one the meeting page shows). Each request is identified by the recording's folder name
// ("summary-" or "summary-fail-" before it), so a later pass of the same
// recording replaces its earlier notification; the folder name also goes
// along as "sessionUID". They post through NotificationCenter::current(),
// run on the main thread, never fail, and keep no state between calls.

// Who celebrates finished notes ("Notes ready — " and the title) before the
// notification goes out, whatever the notification permission; the notch
// installs it.
void setNotesReadyCelebration(std::function<void(const QString& text)> celebrate);
// Who is told, with the recording's title, that a pass failed, before the
// notification goes out, whatever the notification permission; the notch
// installs it.
void setProcessingFailedNotice(std::function<void(const QString& title)> tell);

// "✅ Notes ready" with the title and the number of action items.
QCoro::Task<> notifyNotesReady(QString title, int actionCount, QString sessionUID);

// "⚠️ Recording saved, processing failed" (in Korean: "⚠️ 녹음은 저장했지만
// 처리하지 못했어요") with the title and `message`, the user-facing sentence.
QCoro::Task<> notifyProcessingFailed(QString title, QString message, QString sessionUID);

// Whether notifications may be posted now (the desktop's notification
// server answers).
QCoro::Task<bool> ensureNotificationPermission();

} // namespace ovik
