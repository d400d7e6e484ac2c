// Hands the relay to the service hub: its loop is the program's 60-second
// tick and starts right after the store, and this device's check-in follows
// the recorder. The tick's vault job imports the Obsidian vault's notes.
#include "App/AppServices.h"
#include "App/Memory/ObsidianImporter.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"

#include "Core/UserDefaults.h"
#include "Store/GitHubRelay.h"

#include <QPointer>

namespace ovik {

namespace {

// The longest the launch's retries wait for the relay's first pull.
constexpr double launchHoldSeconds = 60;

// Reports whether the recorder is busy (recording or stopping) whenever its
// phase changes, so a recording's start and its stop reach the other
// devices whichever surface started or stopped it. The focus session's start
// stays as its own engine last reported it.
void followRecorder(AppServices& hub)
{
    RecordingCoordinator* coordinator = hub.find<RecordingCoordinator>();
    if (!coordinator)
        return;
    QObject::connect(coordinator, &RecordingCoordinator::phaseChanged, &DevicePresence::shared(),
                     [recorder = QPointer<RecordingCoordinator>(coordinator)] {
                         if (!recorder)
                             return;
                         DevicePresence& presence = DevicePresence::shared();
                         presence.updateStatus(presence.localSolmStartedAt(),
                                               recorder->phase() != RecordingCoordinator::Phase::idle);
                     });
}

// The automatic vault import, at most every six hours. The notch replaces
// this job with one that also shows the import's notice.
QCoro::Task<> importVaultOnTick(ModelContext& context, QDateTime now)
{
    ObsidianImporter::autoImportIfDue(context, now, UserDefaults::standard());
    co_return;
}

} // namespace

void installRelayFeature(AppServices& hub)
{
    RelaySync::shared().setTickJob(RelaySync::TickJob::vaultImport, importVaultOnTick);
    hub.onStart(AppServices::StartStep::relayLoop, [hub = QPointer<AppServices>(&hub)](ModelContainer* container) {
        if (hub)
            followRecorder(*hub);
        if (!container)
            return;
        // With a relay, the launch's retries of unfinished passes wait for
        // its first pull of the recordings: another device may have made
        // their transcripts meanwhile, and those are not paid for again.
        if (GitHubRelay::fromSettings()) {
            PassRetryScheduler& retries = PassRetryScheduler::shared();
            retries.holdLaunchSweep(launchHoldSeconds);
            // Only a pull that came in ends the hold: one that failed (the
            // relay down at launch) holds on, until the next one or the cap.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(&RelaySync::shared(), &RelaySync::recordingsPulled, &retries, [once](bool taken) {
                PassRetryScheduler& held = PassRetryScheduler::shared();
                if (!taken) {
                    held.launchPullFailed();
                    return;
                }
                QObject::disconnect(*once);
                held.releaseLaunchSweep();
            });
        }
        RelaySync::shared().start(container);
    });
}

} // namespace ovik
