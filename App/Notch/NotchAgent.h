#pragma once

#include "App/Shared/Thumbnail.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class AppServices;
class ChatSession;
class Clock;
class ClockTimer;
class RecordingSession;

// What the notch shows, and the notch's own conversation and pointer look.
// Every part of the program that wants the notch goes through this object:
// notices and celebrations, the meeting prompt, screenshot offers, the chat
// and the dashboard. `setMode` is the only writer of the mode; every other
// entry point is a gate and a duration on top of it. One instance, owned by
// the service hub; GUI thread only.
class NotchAgent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the service hub")
    Q_MOC_INCLUDE("App/Chat/ChatSession.h")
    Q_PROPERTY(Kind mode READ kind NOTIFY modeChanged)
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
    Q_PROPERTY(QString modeText READ modeText NOTIFY modeChanged)
    Q_PROPERTY(QUrl modeUrl READ modeUrl NOTIFY modeChanged)
    Q_PROPERTY(QPointF pointerLook READ pointerLook NOTIFY pointerLookChanged)
    Q_PROPERTY(ovik::ChatSession* chat READ chatSession NOTIFY chatChanged)

public:
    enum class Kind {
        meetingPrompt, screenshotPrompt, planReady, notice, celebrate,
        idle, menu, readingCapture, chat, dropTarget, dashboard
    };
    Q_ENUM(Kind)

    // A mode with its payload: the meeting label, the plan's offer line, the
    // notice or celebration text (`text`), or the screenshot (`url`).
    struct Mode {
        Kind kind = Kind::idle;
        QString text;
        QUrl url;

        static Mode of(Kind kind) { return Mode{kind, {}, {}}; }
        static Mode meetingPrompt(const QString& label) { return Mode{Kind::meetingPrompt, label, {}}; }
        static Mode screenshotPrompt(const QUrl& url) { return Mode{Kind::screenshotPrompt, {}, url}; }
        static Mode planReady(const QString& offer) { return Mode{Kind::planReady, offer, {}}; }
        static Mode notice(const QString& text) { return Mode{Kind::notice, text, {}}; }
        static Mode celebrate(const QString& text) { return Mode{Kind::celebrate, text, {}}; }
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    // What the agent reaches outside itself; the defaults go through the
    // hub, tests replace single entries.
    struct Services {
        // Whether the recorder is idle (neither recording nor stopping).
        std::function<bool()> recorderIdle;
        // Stops and saves the running recording (does not wait).
        std::function<void()> stopRecording;
        // The folder name of the recording running now; empty when none.
        std::function<QString()> recordingFolder;
        // The screen as JPEG, longest side at most 1600; nothing on failure.
        std::function<QCoro::Task<std::optional<JpegThumbnail>>()> captureScreen;
        // The Anthropic credential of the current account.
        std::function<std::optional<QString>()> anthropicKey;
        // Show, raise and activate the main window.
        std::function<void()> bringToFront;
        // Milliseconds on a monotonic clock (the pointer-look throttle).
        std::function<qint64()> monotonicMs;
        // What to say at a stop when the recording will not be transcribed
        // (no summary to wait for); empty when its pass runs.
        std::function<QString()> stopNotice;
    };

    static constexpr const char* planModel = "claude-sonnet-5";

    explicit NotchAgent(AppServices& hub, QObject* parent = nullptr);
    ~NotchAgent() override;

    // Replaces the given entries (empty ones keep the current entry).
    void setServices(Services services);
    // The clock of the return-to-idle timer; the shared clock by default.
    void setClock(Clock* clock) { m_clock = clock; }

    const Mode& mode() const { return m_mode; }
    Kind kind() const { return m_mode.kind; }
    QString modeText() const { return m_mode.text; }
    // The mode's case name ("idle", "chat" …) for the views.
    QString modeName() const;
    Q_INVOKABLE void setModeByName(const QString& name);
    QUrl modeUrl() const { return m_mode.url; }
    QPointF pointerLook() const { return m_pointerLook; }
    ChatSession* chatSession() const { return m_chat.get(); }
    std::shared_ptr<ChatSession> chat() const { return m_chat; }
    RecordingSession* pendingPlanSession() const;
    // Whether a return to idle or a dashboard collapse is armed.
    bool hasPendingTimer() const;

    // Called with every mode set, before any timer is armed (the window).
    std::function<void(const Mode&)> onModeChange;

    // The single writer of the mode; `seconds` arms the return to idle.
    void setMode(const Mode& mode, std::optional<double> seconds = std::nullopt);
    Q_INVOKABLE void setModeKind(ovik::NotchAgent::Kind kind);

    Q_INVOKABLE void celebrate(const QString& text);
    // Makes this agent the one that celebrates finished meeting notes (the
    // text arrives complete: "Notes ready — " and the title) and that hears
    // how passes end. "Wrapping up" at a stop promises the summary of the
    // recording it stopped, and only that recording's pass settles it: its
    // notes are celebrated, its failure (passFailedNotice) or its finding no
    // speech (noSpeechNotice) is told in its place. While the notice shows,
    // another recording's notes or failure do not replace it; a pass nobody
    // was promised tells the notification alone.
    void takeNotesReadyCelebrations();
    Q_INVOKABLE void announceSolm(bool on);
    Q_INVOKABLE void promptMeeting(const QString& label);
    Q_INVOKABLE void acceptMeetingPrompt();
    Q_INVOKABLE void postponeMeetingPrompt();
    Q_INVOKABLE void offerScreenshot(const QUrl& url);
    Q_INVOKABLE void acceptScreenshot(const QUrl& url);
    Q_INVOKABLE void openPendingPlan();
    void chatAboutScreen(const QByteArray& imageData, const QString& mediaType);
    Q_INVOKABLE void startNewChat();
    Q_INVOKABLE void closeChat();
    QCoro::Task<> captureScreenForChat();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void scheduleDashboardCollapse();
    Q_INVOKABLE void keepDashboardOpen();
    // "Open app" of the menu and the dashboard: back to idle, main window up.
    Q_INVOKABLE void openApp();
    // A tap on the resting notch: the dashboard when idle or in the menu.
    Q_INVOKABLE void openDashboardIfResting();
    // The screenshot and plan prompts' "Later".
    Q_INVOKABLE void dismissPrompt();

    // The pointer at `global` (screen coordinates, y down) on a screen
    // whose frame is `screen`: the eyes follow it, at most every 66 ms and
    // only for a change above 0.06.
    void updatePointerLook(const QPointF& global, const QRectF& screen);
    // Whether an update now would be read (the throttle has run out): the
    // pointer need not be read otherwise.
    bool pointerLookDue() const;

    // The notch's own texts, in the interface language.
    static QString noKeyNotice();
    static QString captureFailedNotice();
    static QString wrappingUpNotice();
    // A pass failed after "Wrapping up" promised its summary.
    static QString passFailedNotice(const QString& title);
    // A pass found no speech after "Wrapping up" promised its summary.
    static QString noSpeechNotice(const QString& title);
    // The same, when the transcript made while recording was kept in its
    // place: its page has words, but no summary comes.
    static QString noSummaryNotice(const QString& title);

signals:
    void modeChanged();
    void pointerLookChanged();
    void chatChanged();

private:
    friend struct NotchPlanRun;
    void cancelTimer();
    void setChat(std::shared_ptr<ChatSession> chat);
    void finishPlan(RecordingSession* session, const QString& offerLine);
    // The "Wrapping up" of a recording other than `folder` shows now.
    bool showsWrappingUpOfAnother(const QString& folder) const;
    // Tells how the promised pass of `folder` ended, unless the notch is
    // busy with something else.
    void tellPromisedOutcome(const QString& folder, const QString& text);

    QPointer<AppServices> m_hub;
    Services m_services;
    Clock* m_clock = nullptr;
    Mode m_mode;
    QPointF m_pointerLook;
    qint64 m_lastPointerLookAt = 0;
    std::shared_ptr<ChatSession> m_chat;
    QPointer<QObject> m_pendingPlanSession;
    std::shared_ptr<ClockTimer> m_autoDismiss;
    // The recordings whose summary a "Wrapping up" promised, by folder
    // name, until their pass ends.
    QSet<QString> m_summaryPromised;
    // The recording of the "Wrapping up" set last, and that notice.
    QString m_wrappingUpFor;
    Mode m_wrappingUp;
};

} // namespace ovik
