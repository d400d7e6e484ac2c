// Hands the recording engine, the record screen and the meeting context to
// the service hub.
#include "App/AppServices.h"
#include "App/Shared/OrderlyQuit.h"
#include "App/Shared/OwnerName.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/LaunchRecovery.h"
#include "App/Recording/MeetingContext.h"
#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RecordScreen.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/RecordingHub.h"
#include "App/Recording/TranscriptionEngine.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "Core/TraceLog.h"
#include "Platform/Network/NetworkPathMonitor.h"
#include "Store/ModelContainer.h"

#include <QPointer>

namespace ovik {

namespace {

// The record screen's start: the transcription setting's locale and hints,
// no meeting application, the participants the recorder already holds.
QCoro::Task<> startFromScreen(QPointer<RecordingCoordinator> coordinator)
{
    if (!coordinator)
        co_return;
    QCoro::Task<> starting = coordinator->start(SpeechLocale::fromIdentifier(transcriptionLocaleIdentifier()),
                                                transcriptionLanguageHints(), std::nullopt);
    co_await starting;
}

// The record screen's stop, into the hub's store.
QCoro::Task<RecordingSession*> stopFromScreen(QPointer<AppServices> hub, QPointer<RecordingCoordinator> coordinator,
                                              QString ownerName)
{
    if (!hub || !coordinator)
        co_return nullptr;
    ModelContainer* container = hub->container();
    if (!container) {
        coordinator->teardown();
        co_return nullptr;
    }
    QCoro::Task<RecordingSession*> stopping = coordinator->stop(container->mainContext(), ownerName);
    co_return co_await stopping;
}

} // namespace

void installRecordingFeature(AppServices& hub)
{
    if (hub.find<RecordingHub>())
        return;
    RecordingCoordinator& coordinator = hub.own(std::make_unique<RecordingCoordinator>());
    RecordingHub& recording = hub.own(std::make_unique<RecordingHub>(hub, coordinator));
    // Meetings recorded with the other side's audio have their roster read
    // from the meeting window while they run.
    coordinator.setRosterWatcher(std::make_unique<MeetingRosterWatcher>());

    // Retries of unfinished passes start once the store is there, and again
    // whenever the system's network comes back, where it can be watched.
    PassRetryScheduler::shared().setPathMonitorFactory([](std::function<void(bool)> onUpdate) {
        std::shared_ptr<NetworkPathMonitor> monitor = makeNetworkPathMonitor();
        monitor->start([onUpdate = std::move(onUpdate)](NetworkPathStatus status) {
            onUpdate(status == NetworkPathStatus::satisfied);
        });
        return monitor->isWatching() ? std::shared_ptr<void>(monitor) : std::shared_ptr<void>();
    });
    hub.onStart(AppServices::StartStep::passRetry, [hub = QPointer<AppServices>(&hub)](ModelContainer* container) {
        PassRetryScheduler::shared().start(
            container, [hub] { return hub ? resolvedOwnerName() : QStringLiteral("Me"); },
            &transcriptionLanguageHints);
    });
    // The settings' key save retries the waiting passes with the new keys.
    hub.onAction(QStringLiteral("retryPasses"), [] { PassRetryScheduler::shared().retryNow(); });
    // So does a new transcription language or engine: a recording that
    // waited for one the device (or the cloud) can transcribe is
    // transcribed by itself, and one that still cannot says why anew.
    QObject::connect(&hub, &AppServices::settingChanged, &recording, [](const QString& key) {
        if (key != QLatin1String(transcribeLocaleKey) && key != QLatin1String(TranscriptionEngines::settingKey))
            return;
        trace(QStringLiteral("record: ") + key + QStringLiteral(" changed, waiting passes run again"));
        PassRetryScheduler::shared().retryNow();
    });
    hub.onSwitch("OVIK_RECOVER", [hub = QPointer<AppServices>(&hub)](const QByteArray& value) {
        if (hub)
            recoverUnfinishedSessions(QString::fromUtf8(value), hub->container());
    });
    hub.setSummarizerKeyCheck(&FinalPassRunner::hasSummarizerKey);
    QObject::connect(&hub, &AppServices::recordingCommand, &recording, &RecordingHub::handleCommand);

    // A detected meeting: its participants window starts the recording with
    // the people and the meeting application.
    QPointer<RecordingCoordinator> recorder(&coordinator);
    QPointer<RecordingHub> recordingHub(&recording);
    installMeetingContext(
        hub, {[recorder] { return recorder && recorder->phase() != RecordingCoordinator::Phase::idle; },
              [recordingHub](const QList<MeetingParticipant>& participants, const std::optional<QString>& meetingApp) {
                  if (recordingHub)
                      recordingHub->startRecording(participants, meetingApp);
              }});

    // Quitting while a recording runs stops and saves it first, as the stop
    // button does; its pass then waits for the next launch. A stop already
    // under way is waited for.
    OrderlyQuit::shared().add(
        {QStringLiteral("the recording"),
         [recorder] { return recorder && recorder->phase() != RecordingCoordinator::Phase::idle; },
         [recorder, recordingHub](std::function<void()> done) {
             if (!recorder) {
                 done();
                 return;
             }
             recorder->setHoldFinalPass(true);
             auto connection = std::make_shared<QMetaObject::Connection>();
             *connection = QObject::connect(recorder, &RecordingCoordinator::phaseChanged, recorder,
                                            [recorder, connection, done] {
                                                if (recorder->phase() != RecordingCoordinator::Phase::idle)
                                                    return;
                                                QObject::disconnect(*connection);
                                                done();
                                            });
             if (recorder->phase() == RecordingCoordinator::Phase::recording && recordingHub)
                 recordingHub->stopRecording();
         }});

    // The record screen on the recorder; a saved recording is the one the
    // main window opens.
    RecordScreen& screen = hub.own(std::make_unique<RecordScreen>(nullptr));
    RecordScreen::Hooks hooks;
    hooks.coordinator = &coordinator;
    hooks.start = [recorder] { return startFromScreen(recorder); };
    hooks.stop = [hub = QPointer<AppServices>(&hub), recorder](QString ownerName) {
        return stopFromScreen(hub, recorder, std::move(ownerName));
    };
    hooks.onSaved = [hub = QPointer<AppServices>(&hub)](RecordingSession* session) {
        if (hub)
            hub->setSessionToOpen(session);
    };
    screen.setHooks(std::move(hooks));
}

} // namespace ovik
