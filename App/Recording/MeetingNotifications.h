#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace ovik {

// The notifications that end the final pass of a recording: its notes are
// ready, or the recording was kept but its processing failed. The notes-ready
// texts are English only; the failure's title is in the interface language,
// like the sentence it carries (the one the meeting page shows). Each request
// is identified by the recording's folder name ("summary-" or "summary-fail-"
// before it), and a recording shows one notification at a time: a later pass
// of the same recording replaces its earlier notification of the same kind
// and takes the other kind off the desktop (notes made by a retry withdraw
// the failure), also after the program was started again. The folder name
// also goes along as "sessionUID". They post through
// NotificationCenter::current(), run on the main thread, never fail, and keep
// no state between calls.

// Who celebrates finished notes ("Notes ready — " and the title) before the
// notification goes out, whatever the notification permission, with the
// recording's folder name; the notch installs it.
void setNotesReadyCelebration(std::function<void(const QString& text, const QString& sessionUID)> celebrate);
// Who is told, with the recording's title and folder name, that a pass
// failed, before the notification goes out, whatever the notification
// permission; the notch installs it.
void setProcessingFailedNotice(std::function<void(const QString& title, const QString& sessionUID)> tell);
// Who is told, with the recording's title and folder name, that a pass found
// no speech, so that no notes will come, and whether the live transcript was
// kept in its place; the notch installs it.
void setNoSpeechNotice(std::function<void(const QString& title, const QString& sessionUID, bool transcriptKept)> tell);

// "✅ Notes ready" with the title and the number of action items.
QCoro::Task<> notifyNotesReady(QString title, int actionCount, QString sessionUID);

// "⚠️ Recording saved, processing failed" (in Korean: "⚠️ 녹음은 저장했지만
// 처리하지 못했어요") with the title and `message`, the user-facing sentence.
QCoro::Task<> notifyProcessingFailed(QString title, QString message, QString sessionUID);

// A pass found no speech: tells the one set with setNoSpeechNotice (no
// notification: the meeting page says it).
void tellNoSpeech(const QString& title, const QString& sessionUID, bool transcriptKept);

// Takes the recording's notifications off the desktop (the recording was
// deleted).
QCoro::Task<> withdrawMeetingNotifications(QString sessionUID);

// Takes the recording's failure off the desktop: it is no longer true (the
// recording's transcript came from another device).
QCoro::Task<> withdrawFailureNotification(QString sessionUID);

// Whether notifications may be posted now (the desktop's notification
// server answers).
QCoro::Task<bool> ensureNotificationPermission();

} // namespace ovik
