// Hands the relay to the service hub: its loop is the program's 60-second
// tick and starts right after the store, and this device's check-in follows
// the recorder.
#include "App/AppServices.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Relay/DevicePresence.h"
#include "App/Relay/RelaySync.h"

#include <QPointer>

namespace ovik {

namespace {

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

} // namespace

void installRelayFeature(AppServices& hub)
{
    hub.onStart(AppServices::StartStep::relayLoop, [hub = QPointer<AppServices>(&hub)](ModelContainer* container) {
        if (hub)
            followRecorder(*hub);
        if (container)
            RelaySync::shared().start(container);
    });
}

} // namespace ovik
