/*
 * Runs the notch as a state machine that holds one mode at a time. Prompts, notices, chat,
 * screenshot plans and recording results all change it through setMode, which replaces the mode
 * and can arm the single dismiss timer that leads back to idle. Code that would interrupt the user
 * looks at the current kind first and drops its message when something more important is showing.
 * Recorder, screen capture, key and time are reached through the functions in m_services, which
 * setServices can swap one by one. Stopping a recording leaves a promise for its folder, which the
 * callbacks from takeNotesReadyCelebrations settle later.
 */
#include "App/Notch/NotchAgent.h"

#include "App/AppServices.h"
#include "App/Chat/ChatSession.h"
#include "App/Library/LibraryText.h"
#include "App/Recording/MeetingDetector.h"
#include "App/Recording/MeetingNotifications.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/RecordingHub.h"
#include "App/Recording/ScreenGrab.h"
#include "App/Recording/TranscriptionPlan.h"
#include "Core/Clock.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Core/TraceLog.h"
#include "Core/UserFacingError.h"
#include "Intelligence/ClaudeVisionPlanner.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

qint64 systemMonotonicMs()
{
    // Started once, on the first call, and shared by every caller, so readings only grow and can
    // be subtracted from each other.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    // Offset so that "one second before the first reading" is never negative.
    return timer.elapsed() + 1000;
}

// Gives null without a hub or a registered detector; callers then skip the snooze and still change
// the mode.
MeetingDetector* detectorOf(AppServices* hub)
{
    return hub ? hub->find<MeetingDetector>() : nullptr;
}

} // namespace

// The screenshot plan, as a free coroutine that owns its inputs and checks
// that the agent still exists after every suspension.
struct NotchPlanRun {
    // The arguments are taken by value so that they live in the coroutine frame after
    // acceptScreenshot has returned. Up to the co_await the code runs inside the agent's own call,
    // so the agent is used without a check; after it, the pointer has to be tested again.
    static QCoro::Task<> run(QPointer<NotchAgent> agent, QUrl url, std::optional<QString> key)
    {
        if (!key || key->isEmpty()) {
            trace(QStringLiteral("no anthropic key"));
            agent->setMode(NotchAgent::Mode::notice(NotchAgent::noKeyNotice()), 6);
            co_return;
        }
        trace(QStringLiteral("reading image bytes"));
        const QString path = url.toLocalFile();
        QByteArray bytes;
        QString mediaType;
        // The JPEG thumbnail is preferred; when none can be made, the file's own bytes are sent
        // with a media type worked out from its path.
        if (std::optional<JpegThumbnail> thumbnail = jpegThumbnail(path, 1600, 0.7)) {
            bytes = thumbnail->data;
            mediaType = thumbnail->mediaType;
        } else {
            QFile file(path);
            // Only a regular file is read as raw bytes (never a device or a fifo).
            const QFileInfo info(path);
            if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
                // A path that exists but is no file, such as a folder, gets its own error; a
                // missing or unreadable file gets the one built from the failed open.
                const FileError error = info.exists() && !info.isFile()
                    ? FileError(FileError::fileReadUnknown, QStringLiteral("The item is not a regular file."))
                    : FileError::fromFailedOpen(file, false);
                trace(QStringLiteral("vision failed: ") + QString::fromUtf8(error.what()));
                agent->setMode(NotchAgent::Mode::notice(UserFacingError::message(error)), 8);
                co_return;
            }
            bytes = file.readAll();
            mediaType = ClaudeVisionPlanner::mediaType(path);
        }
        trace(QStringLiteral("prepared ") + QString::number(bytes.size()) + QStringLiteral(" bytes (") + mediaType
              + QStringLiteral("); calling vision"));

        // Kept as a local of the coroutine so that the planner, like the bytes, outlasts the
        // suspended request that was started from it.
        const ClaudeVisionPlanner planner(*key, QString::fromLatin1(NotchAgent::planModel),
                                          OvikCloud::anthropicMessagesURL());
        CapturePlan plan;
        // Carries the message out of the catch block, so that the agent check below comes before
        // any use of the agent on both the success and the failure path.
        std::optional<QString> failure;
        try {
            QCoro::Task<CapturePlan> request = planner.plan(bytes, mediaType, std::nullopt);
            plan = co_await std::move(request);
        } catch (const std::exception& error) {
            trace(QStringLiteral("vision failed: ") + QString::fromUtf8(error.what()));
            failure = UserFacingError::message(error);
        }
        if (!agent)
            co_return;
        if (failure) {
            agent->setMode(NotchAgent::Mode::notice(*failure), 8);
            co_return;
        }
        trace(QStringLiteral("vision returned: ") + plan.title);

        ModelContainer* container = agent->m_hub ? agent->m_hub->container() : nullptr;
        if (!container)
            co_return;
        ModelContext& context = *container->mainContext();
        auto* session = new RecordingSession(QStringLiteral("📸 ") + plan.title, SessionSource::screenshot,
                                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                             Clock::shared().now());
        session->setState(SessionState::ready);
        auto* note = new SessionNote(QString());
        note->setSummaryMarkdown(plan.insightMarkdown);
        note->setActionItemsJSON(LibraryText::encodeActionItems(plan.actionItems));
        // The note is filled and attached before the session is inserted and saved, so the one
        // save covers both.
        session->setNote(note);
        context.insert(session);
        try {
            context.save();
        } catch (...) {
            // The plan is still offered; the store traces its own failure.
        }
        agent->finishPlan(session, plan.offerLine);
    }
};

// Fills m_services with the real implementations. Each lambda looks its service up when called,
// through a weak pointer to the hub, so a service that is registered later is found and a
// destroyed hub is tolerated.
NotchAgent::NotchAgent(AppServices& hub, QObject* parent) : QObject(parent), m_hub(&hub)
{
    QPointer<AppServices> weakHub(&hub);
    m_services.recorderIdle = [weakHub] {
        RecordingCoordinator* coordinator = weakHub ? weakHub->find<RecordingCoordinator>() : nullptr;
        // No coordinator counts as idle, so prompts are still offered when nothing could be
        // recording.
        return !coordinator || coordinator->phase() == RecordingCoordinator::Phase::idle;
    };
    m_services.stopRecording = [weakHub] {
        if (RecordingHub* recording = weakHub ? weakHub->find<RecordingHub>() : nullptr)
            recording->stopRecording();
    };
    m_services.recordingFolder = [weakHub] {
        RecordingCoordinator* coordinator = weakHub ? weakHub->find<RecordingCoordinator>() : nullptr;
        return coordinator ? coordinator->directoryName().value_or(QString()) : QString();
    };
    m_services.captureScreen = [] { return ScreenGrab::captureScreen(1600); };
    m_services.anthropicKey = [] { return OvikCloud::anthropicKey(); };
    m_services.bringToFront = [weakHub] {
        if (weakHub)
            weakHub->postNotification(QStringLiteral("ovik.bringToFront"));
    };
    m_services.monotonicMs = systemMonotonicMs;
    m_services.stopNotice = [] { return TranscriptionPlan::current().stopNotice(); };
    // Must follow the assignment of monotonicMs. Starting one second in the past makes the first
    // pointer look due at once, as 1000 ms is more than the 66 ms gap.
    m_lastPointerLookAt = m_services.monotonicMs() - 1000;
}

NotchAgent::~NotchAgent()
{
    cancelTimer();
}

// Replaces only the functions that are set, so a caller can pass a single one and keep the
// defaults for the others.
void NotchAgent::setServices(Services services)
{
    if (services.recorderIdle)
        m_services.recorderIdle = std::move(services.recorderIdle);
    if (services.stopRecording)
        m_services.stopRecording = std::move(services.stopRecording);
    if (services.recordingFolder)
        m_services.recordingFolder = std::move(services.recordingFolder);
    if (services.captureScreen)
        m_services.captureScreen = std::move(services.captureScreen);
    if (services.anthropicKey)
        m_services.anthropicKey = std::move(services.anthropicKey);
    if (services.bringToFront)
        m_services.bringToFront = std::move(services.bringToFront);
    if (services.stopNotice)
        m_services.stopNotice = std::move(services.stopNotice);
    if (services.monotonicMs) {
        m_services.monotonicMs = std::move(services.monotonicMs);
        // A new time source may count from another origin, so the last look is measured again with
        // it; keeping the old reading could block looks for a long time.
        m_lastPointerLookAt = m_services.monotonicMs() - 1000;
    }
}

RecordingSession* NotchAgent::pendingPlanSession() const
{
    // The pointer is stored under a base type. The cast holds because finishPlan stores nothing
    // but a RecordingSession there.
    return static_cast<RecordingSession*>(m_pendingPlanSession.data());
}

bool NotchAgent::hasPendingTimer() const
{
    return m_autoDismiss && m_autoDismiss->isPending();
}

void NotchAgent::cancelTimer()
{
    if (m_autoDismiss)
        m_autoDismiss->cancel();
}

// The one place where the mode is assigned. The old timer is cancelled first, so a timeout
// belonging to the previous mode can't close the new one. Without seconds the mode stays until
// something replaces it. Setting an equal mode again sends no modeChanged but does restart the
// time: a notice set for 6 seconds and repeated after 4 closes 10 seconds after it first appeared.
void NotchAgent::setMode(const Mode& mode, std::optional<double> seconds)
{
    cancelTimer();
    const bool changed = !(mode == m_mode);
    m_mode = mode;
    // What the notch tells the user is kept in the trace log too.
    if (changed && (mode.kind == Kind::notice || mode.kind == Kind::celebrate))
        trace(QStringLiteral("notch: ") + (mode.kind == Kind::notice ? QStringLiteral("notice ") : QStringLiteral("celebrate "))
              + mode.text);
    if (changed)
        emit modeChanged();
    // Unlike the signal, this callback also runs when the mode is equal to the one before.
    if (onModeChange)
        onModeChange(m_mode);
    if (!seconds)
        return;
    Clock& clock = m_clock ? *m_clock : Clock::shared();
    m_autoDismiss = clock.after(*seconds, this, [this, armed = mode] {
        // Acts only if the mode that armed the timer is still showing.
        if (!(m_mode == armed))
            return;
        // A meeting prompt left unanswered counts as postponed: the detection is cleared and the
        // detector snoozed for 600 seconds, the same as in postponeMeetingPrompt.
        if (armed.kind == Kind::meetingPrompt) {
            if (MeetingDetector* detector = detectorOf(m_hub)) {
                detector->setPending(std::nullopt);
                detector->setSnoozedUntil(Clock::shared().now().addSecs(600));
            }
        }
        setMode(Mode::of(Kind::idle));
    });
}

namespace {

// Indexed by the integer value of Kind, so the order must follow the enum. The kinds that carry a
// payload come before idle, and setModeByName relies on that by starting its search at idle.
const char* const kindNames[] = {"meetingPrompt", "screenshotPrompt", "planReady", "notice", "celebrate", "idle",
                                 "menu", "readingCapture", "chat", "dropTarget", "dashboard"};

} // namespace

QString NotchAgent::modeName() const
{
    return QString::fromLatin1(kindNames[int(m_mode.kind)]);
}

// An unknown name, or the name of a kind with a payload such as "notice", changes nothing.
void NotchAgent::setModeByName(const QString& name)
{
    // The modes without a payload only.
    for (int i = int(Kind::idle); i <= int(Kind::dashboard); ++i)
        if (name == QLatin1String(kindNames[i]))
            return setMode(Mode::of(Kind(i)));
}

void NotchAgent::setModeKind(Kind kind)
{
    setMode(Mode::of(kind));
}

namespace {

// The kinds that a passing message may replace. Open prompts, a plan on offer, a capture being
// read, a chat and a drop target are left alone, since replacing them would lose what the user is
// in the middle of.
bool mayCelebrate(NotchAgent::Kind kind)
{
    using K = NotchAgent::Kind;
    return kind == K::idle || kind == K::menu || kind == K::dashboard || kind == K::notice || kind == K::celebrate;
}

} // namespace

void NotchAgent::celebrate(const QString& text)
{
    if (mayCelebrate(m_mode.kind))
        setMode(Mode::celebrate(text), 3.5);
}

// Registers the three callbacks that report how processing ended. They hold the agent weakly
// because they can be called after it is gone. Success is celebrated whether or not it was
// promised here; the two failures are told only for a promised folder.
void NotchAgent::takeNotesReadyCelebrations()
{
    setNotesReadyCelebration([agent = QPointer<NotchAgent>(this)](const QString& text, const QString& folder) {
        if (!agent)
            return;
        // Settled even if the celebration is then held back, so a later failure report for the
        // same folder stays silent.
        agent->m_summaryPromised.remove(folder);
        if (!agent->showsWrappingUpOfAnother(folder))
            agent->celebrate(text);
    });
    // Only a promise of this agent's is settled; a later try ending in the
    // background tells the notification alone.
    setProcessingFailedNotice([agent = QPointer<NotchAgent>(this)](const QString& title, const QString& folder) {
        // The removal is both the test and the settling: it succeeds once per promise, so a second
        // report for the folder says nothing.
        if (agent && agent->m_summaryPromised.remove(folder))
            agent->tellPromisedOutcome(folder, passFailedNotice(title));
    });
    setNoSpeechNotice([agent = QPointer<NotchAgent>(this)](const QString& title, const QString& folder,
                                                           bool transcriptKept) {
        if (agent && agent->m_summaryPromised.remove(folder))
            agent->tellPromisedOutcome(folder, transcriptKept ? noSummaryNotice(title) : noSpeechNotice(title));
    });
}

// True while the wrapping-up notice on screen belongs to a different recording. If A is stopped
// and then B, and A's result arrives while B's notice is showing, m_wrappingUpFor is B, so A's
// message is dropped rather than read as B's outcome. A result for B itself may replace the
// notice.
bool NotchAgent::showsWrappingUpOfAnother(const QString& folder) const
{
    return !m_wrappingUpFor.isEmpty() && m_wrappingUpFor != folder && m_mode == m_wrappingUp;
}

void NotchAgent::tellPromisedOutcome(const QString& folder, const QString& text)
{
    if (showsWrappingUpOfAnother(folder) || !mayCelebrate(m_mode.kind))
        return;
    setMode(Mode::notice(text), 8);
}

void NotchAgent::announceSolm(bool on)
{
    if (!mayCelebrate(m_mode.kind))
        return;
    setMode(Mode::notice(on ? QStringLiteral("🌙 SOLM on — I'm guarding your focus")
                            : QStringLiteral("SOLM off — here's what happened")),
            3);
}

// A meeting seen during another mode or while recording is dropped here, not queued. An unanswered
// prompt closes after 25 seconds.
void NotchAgent::promptMeeting(const QString& label)
{
    if (m_mode.kind != Kind::idle || !m_services.recorderIdle())
        return;
    setMode(Mode::meetingPrompt(label), 25);
}

void NotchAgent::acceptMeetingPrompt()
{
    MeetingDetector* detector = detectorOf(m_hub);
    // Copied before the detector's pending meeting is cleared, because the label and app are still
    // needed to open the preparation below.
    std::optional<MeetingDetector::DetectedMeeting> pending = detector ? detector->pending() : std::nullopt;
    if (detector) {
        detector->setPending(std::nullopt);
        // Only a minute, against the ten minutes of a postponed prompt: enough to keep the same
        // meeting from being prompted again while the user prepares.
        detector->setSnoozedUntil(Clock::shared().now().addSecs(60));
    }
    setMode(Mode::of(Kind::idle));
    if (m_hub)
        m_hub->openParticipantPrep(pending ? pending->label : QString(),
                                   pending && pending->meetingApp ? QVariant(*pending->meetingApp) : QVariant());
}

void NotchAgent::postponeMeetingPrompt()
{
    if (MeetingDetector* detector = detectorOf(m_hub)) {
        detector->setPending(std::nullopt);
        detector->setSnoozedUntil(Clock::shared().now().addSecs(600));
    }
    setMode(Mode::of(Kind::idle));
}

void NotchAgent::offerScreenshot(const QUrl& url)
{
    if (m_mode.kind != Kind::idle || !m_services.recorderIdle())
        return;
    setMode(Mode::screenshotPrompt(url), 15);
    trace(QStringLiteral("notch: screenshot offered ") + url.fileName());
}

void NotchAgent::acceptScreenshot(const QUrl& url)
{
    trace(QStringLiteral("acceptScreenshot ") + QFileInfo(url.toLocalFile()).fileName());
    // The reading mode is set before the run starts, because a missing key or an unreadable file
    // sets its notice within that call and must come last. After 80 seconds the notch returns to
    // idle, but the request goes on and its plan is still offered when it arrives.
    setMode(Mode::of(Kind::readingCapture), 80);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    NotchPlanRun::run(QPointer<NotchAgent>(this), url, m_services.anthropicKey());
}

void NotchAgent::finishPlan(RecordingSession* session, const QString& offerLine)
{
    m_pendingPlanSession = session;
    setMode(Mode::planReady(offerLine), 45);
}

// If the session no longer exists, the app still comes to the front, just without a session to
// open.
void NotchAgent::openPendingPlan()
{
    if (RecordingSession* session = pendingPlanSession(); session && m_hub)
        m_hub->setSessionToOpen(session);
    m_pendingPlanSession = nullptr;
    setMode(Mode::of(Kind::idle));
    m_services.bringToFront();
}

void NotchAgent::setChat(std::shared_ptr<ChatSession> chat)
{
    // The panel leaves its conversation: a question it showed goes unanswered.
    if (m_chat && m_chat != chat)
        m_chat->declinePendingConsents();
    m_chat = std::move(chat);
    emit chatChanged();
}

void NotchAgent::chatAboutScreen(const QByteArray& imageData, const QString& mediaType)
{
    cancelTimer();
    // The conversation that was open goes without memory extraction; its
    // running reply keeps its own share of it until it ends.
    std::shared_ptr<ChatSession> session = ChatSession::make(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The session is in place before the mode turns to chat, so a view reacting to modeChanged
    // finds the new conversation; the question is asked last.
    setChat(session);
    setMode(Mode::of(Kind::chat));
    session->askAboutScreen(imageData, mediaType, std::nullopt);
}

void NotchAgent::startNewChat()
{
    setChat(ChatSession::make(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    setMode(Mode::of(Kind::chat));
}

void NotchAgent::closeChat()
{
    // The local pointer keeps the session alive past setChat(nullptr). Extraction is started
    // before that, while the conversation is still the open one.
    if (std::shared_ptr<ChatSession> closing = m_chat)
        closing->extractMemoriesIfNeeded();
    setChat(nullptr);
    setMode(Mode::of(Kind::idle));
}

QCoro::Task<> NotchAgent::captureScreenForChat()
{
    // The agent may be destroyed while the capture is running, so after the co_await members are
    // reached through this pointer only.
    QPointer<NotchAgent> self(this);
    QCoro::Task<std::optional<JpegThumbnail>> capture = m_services.captureScreen();
    const std::optional<JpegThumbnail> image = co_await std::move(capture);
    if (!self)
        co_return;
    if (image)
        self->chatAboutScreen(image->data, image->mediaType);
    else
        self->setMode(Mode::notice(captureFailedNotice()), 6);
}

// Reads the notice and the folder first, stops, then shows one of two messages. A non-empty stop
// notice means no summary will come, so it is shown for 8 seconds and no promise is recorded.
// Otherwise the folder is remembered and the wrapping-up notice shown for 6.
void NotchAgent::stopRecording()
{
    // Decided before the stop, with the settings the stop saves under: a
    // summary is promised only when the pass will run.
    const QString untranscribed = m_services.stopNotice ? m_services.stopNotice() : QString();
    const QString folder = m_services.recordingFolder ? m_services.recordingFolder() : QString();
    m_services.stopRecording();
    if (!untranscribed.isEmpty()) {
        setMode(Mode::notice(untranscribed), 8);
        return;
    }
    // An empty name can't be matched to a later result, so it is never promised.
    if (!folder.isEmpty())
        m_summaryPromised.insert(folder);
    m_wrappingUpFor = folder;
    // The exact mode is stored so that showsWrappingUpOfAnother can compare with what was really
    // shown, even if the language changes in between.
    m_wrappingUp = Mode::notice(wrappingUpNotice());
    setMode(m_wrappingUp, 6);
}

// Waits 0.35 seconds so that a pointer which leaves and quickly returns doesn't close the
// dashboard; keepDashboardOpen cancels the wait.
void NotchAgent::scheduleDashboardCollapse()
{
    if (m_mode.kind != Kind::dashboard)
        return;
    cancelTimer();
    Clock& clock = m_clock ? *m_clock : Clock::shared();
    m_autoDismiss = clock.after(0.35, this, [this] {
        if (m_mode.kind == Kind::dashboard)
            setMode(Mode::of(Kind::idle));
    });
}

void NotchAgent::keepDashboardOpen()
{
    // Limited to the dashboard because the timer is shared: cancelling it during a notice would
    // leave that notice up for good.
    if (m_mode.kind == Kind::dashboard)
        cancelTimer();
}

void NotchAgent::openApp()
{
    setMode(Mode::of(Kind::idle));
    m_services.bringToFront();
}

void NotchAgent::openDashboardIfResting()
{
    if (m_mode.kind == Kind::idle || m_mode.kind == Kind::menu)
        setMode(Mode::of(Kind::dashboard));
}

void NotchAgent::dismissPrompt()
{
    qInfo("[OvikVoice] notch: screenshot dismissed");
    setMode(Mode::of(Kind::idle));
}

bool NotchAgent::pointerLookDue() const
{
    // Strictly more than 66 ms, which caps updates at about 15 a second.
    return m_services.monotonicMs() - m_lastPointerLookAt > 66;
}

// Turns a screen position into a look direction from -1 to 1 on each axis. On a screen 1920 wide
// with its corner at 0,0, the point 1440,300 gives x = (1440 - 960) / 960 = 0.5 and y = 300 / 600
// = 0.5; from 600 below the top edge, y stays at 1. An empty screen rectangle is refused before
// the division by its width.
void NotchAgent::updatePointerLook(const QPointF& global, const QRectF& screen)
{
    if (!pointerLookDue() || screen.width() <= 0)
        return;
    const double x = std::clamp((global.x() - screen.center().x()) / (screen.width() / 2), -1.0, 1.0);
    const double y = std::clamp((global.y() - screen.top()) / 600.0, -1.0, 1.0);
    // Moves of 0.06 or less on both axes are ignored and leave the time untouched, so they don't
    // delay the next real move.
    if (std::abs(x - m_pointerLook.x()) > 0.06 || std::abs(y - m_pointerLook.y()) > 0.06) {
        m_lastPointerLookAt = m_services.monotonicMs();
        m_pointerLook = QPointF(x, y);
        emit pointerLookChanged();
    }
}

QString NotchAgent::noKeyNotice()
{
    return OvikLanguageResolver::pick(
        QStringLiteral("Anthropic 키가 필요해요 — 설정에서 넣으면 스크린샷으로 할 일 계획을 만들어 드려요."),
        QStringLiteral("Anthropic key needed — add it in Settings to create screenshot action plans."));
}

QString NotchAgent::captureFailedNotice()
{
    return OvikLanguageResolver::pick(QStringLiteral("화면을 캡처하지 못했어요 — 화면 녹화 권한을 확인해 주세요"),
                                      QStringLiteral("Screen capture failed — check Screen Recording permission"));
}

QString NotchAgent::wrappingUpNotice()
{
    return OvikLanguageResolver::pick(QStringLiteral("마무리하는 중이에요 — 요약이 준비되면 알려 드릴게요"),
                                      QStringLiteral("Wrapping up — I'll let you know when the summary's ready"));
}

QString NotchAgent::noSpeechNotice(const QString& title)
{
    return OvikLanguageResolver::pick(
        QStringLiteral("요약할 말소리가 없었어요: ") + title + QStringLiteral(" — 녹음은 저장됐고, 자세한 건 회의 화면에 있어요"),
        QStringLiteral("No speech to summarize: ") + title
            + QStringLiteral(" — the recording is saved, and its page says more"));
}

// Used instead of noSpeechNotice when a transcript was kept, so the user isn't told that there was
// no speech while the page shows some.
QString NotchAgent::noSummaryNotice(const QString& title)
{
    return OvikLanguageResolver::pick(
        QStringLiteral("요약을 만들지 않았어요: ") + title
            + QStringLiteral(" — 고품질 전사가 말소리를 찾지 못해서, 녹음 중에 만든 전사만 회의 화면에 남아 있어요"),
        QStringLiteral("No summary was made: ") + title
            + QStringLiteral(" — the final pass heard no speech; the transcript made while recording is kept on its page"));
}

QString NotchAgent::passFailedNotice(const QString& title)
{
    return OvikLanguageResolver::pick(
        QStringLiteral("요약을 만들지 못했어요: ") + title + QStringLiteral(" — 녹음은 저장됐고, 이유는 회의 화면에 있어요"),
        QStringLiteral("Couldn't make the summary: ") + title
            + QStringLiteral(" — the recording is saved, and its page says why"));
}

} // namespace ovik
