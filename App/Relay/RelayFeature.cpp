// Hands the relay to the service hub: its loop is the program's 60-second
// tick and starts right after the store.
#include "App/AppServices.h"
#include "App/Relay/RelaySync.h"

namespace ovik {

void installRelayFeature(AppServices& hub)
{
    hub.onStart(AppServices::StartStep::relayLoop, [](ModelContainer* container) {
        if (container)
            RelaySync::shared().start(container);
    });
}

} // namespace ovik
