#include "App/AppServices.h"
#include "App/ReduceMotion.h"

namespace ovik {

void installCompanionFeature(AppServices& hub)
{
    (void)hub;
    // The desktop's animation switch, asked once in the background.
    ReduceMotion::shared().readFromDesktop();
}

} // namespace ovik
