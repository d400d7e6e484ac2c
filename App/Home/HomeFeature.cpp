// Hands the floating orb to the service hub: how its controller is made, and
// the bootstrap's step that brings it up unless the user switched it off.
#include "App/AppServices.h"
#include "App/Home/FloatingCompanionController.h"

#include <QPointer>

namespace ovik {

void installHomeFeature(AppServices& hub)
{
    hub.onMakeFloatingCompanion(
        [](AppServices& services) { return std::make_unique<FloatingCompanionController>(services); });
    hub.onBootstrap(AppServices::BootstrapStep::floatingOrb, [hub = QPointer<AppServices>(&hub)] {
        if (hub && AppServices::floatingCompanionEnabled())
            hub->showFloatingCompanion();
    });
}

} // namespace ovik
