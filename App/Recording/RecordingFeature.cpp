// Hands the recording engine to the service hub.
#include "App/AppServices.h"
#include "App/OwnerName.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/LaunchRecovery.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/RecordingHub.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "Platform/Network/NetworkPathMonitor.h"

#include <QPointer>

namespace ovik {

void installRecordingFeature(AppServices& hub)
{
    if (hub.find<RecordingHub>())
        return;
    RecordingCoordinator& coordinator = hub.own(std::make_unique<RecordingCoordinator>());
    RecordingHub& recording = hub.own(std::make_unique<RecordingHub>(hub, coordinator));

    // Retries of unfinished passes start once the store is there, and again
    // whenever the system's network comes back.
    PassRetryScheduler::shared().setPathMonitorFactory([](std::function<void(bool)> onUpdate) {
        std::shared_ptr<NetworkPathMonitor> monitor = makeNetworkPathMonitor();
        monitor->start([onUpdate = std::move(onUpdate)](NetworkPathStatus status) {
            onUpdate(status == NetworkPathStatus::satisfied);
        });
        return std::shared_ptr<void>(monitor);
    });
    hub.onStart(AppServices::StartStep::passRetry, [hub = QPointer<AppServices>(&hub)](ModelContainer* container) {
        PassRetryScheduler::shared().start(
            container, [hub] { return hub ? resolvedOwnerName() : QStringLiteral("Me"); },
            &transcriptionLanguageHints);
    });
    hub.onSwitch("OVIK_RECOVER", [hub = QPointer<AppServices>(&hub)](const QByteArray& value) {
        if (hub)
            recoverUnfinishedSessions(QString::fromUtf8(value), hub->container());
    });
    hub.setSummarizerKeyCheck(&FinalPassRunner::hasSummarizerKey);
    QObject::connect(&hub, &AppServices::recordingCommand, &recording, &RecordingHub::handleCommand);
}

} // namespace ovik
