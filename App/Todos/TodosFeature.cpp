// Hands the task engine to the service hub and to the relay: the start-up
// step classifies again the open to-dos whose classification failed at an
// earlier launch; the relay starts or classifies the to-dos that arrive from
// other devices, runs the six-hourly sweep of stale suggestions on its tick,
// and pushes a few seconds after the engine changed a to-do.
#include "App/AppServices.h"
#include "App/Relay/RelaySync.h"
#include "App/Todos/TaskEngine.h"
#include "App/Todos/TodoHousekeeping.h"
#include "Store/ModelContainer.h"

#include <QPointer>

namespace ovik {

namespace {

QCoro::Task<> sweepOnTick(ModelContext& context, QDateTime now)
{
    sweepTodoSuggestionsIfDue(context, now);
    co_return;
}

} // namespace

void installTodosFeature(AppServices& hub)
{
    TaskEngine& engine = TaskEngine::shared();
    engine.setPushScheduler([](double seconds) { RelaySync::shared().scheduleSync(seconds); });

    RelaySync& relay = RelaySync::shared();
    relay.setTaskEngine({
        [](TodoTask& task) { TaskEngine::shared().run(&task); },
        [](TodoTask* task) { return TaskEngine::shared().classify(task); },
    });
    relay.setTickJob(RelaySync::TickJob::todoSweep, sweepOnTick);

    hub.onBootstrap(AppServices::BootstrapStep::taskRetry, [hub = QPointer<AppServices>(&hub)] {
        if (hub && hub->container())
            TaskEngine::shared().retryFailedClassifications(hub->container()->mainContext());
    });
}

} // namespace ovik
