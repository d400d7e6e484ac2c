#include "App/AppServices.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Look/ReduceMotion.h"

namespace ovik {

void installCompanionFeature(AppServices& hub)
{
    (void)hub;
    // The companion's progress belongs to the account of this launch: load
    // it now, before anything could switch the current account, so that an
    // award made while this process winds down still goes to it.
    CompanionProgress::shared();
    // The desktop's animation switch, asked once in the background.
    ReduceMotion::shared().readFromDesktop();
}

} // namespace ovik
