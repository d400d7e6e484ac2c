// Hands the task engine its start-up step: the open to-dos whose
// classification failed at an earlier launch are classified again.
#include "App/AppServices.h"
#include "App/Todos/TaskEngine.h"
#include "Store/ModelContainer.h"

#include <QPointer>

namespace ovik {

void installTodosFeature(AppServices& hub)
{
    TaskEngine::shared();
    hub.onBootstrap(AppServices::BootstrapStep::taskRetry, [hub = QPointer<AppServices>(&hub)] {
        if (hub && hub->container())
            TaskEngine::shared().retryFailedClassifications(hub->container()->mainContext());
    });
}

} // namespace ovik
