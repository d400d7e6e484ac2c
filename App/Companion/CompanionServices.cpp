/*
 * Adapts the companion's C++ tour steps and saved name for QML; tourSteps passes no recording
 * texts, so the tour's own bodies appear.
 */
#include "App/Companion/CompanionServices.h"

#include "App/Companion/CompanionTourSteps.h"
#include "App/Companion/HatchedCompanion.h"

namespace ovik {

QVariantList CompanionServices::tourSteps(const QString& name)
{
    QVariantList list;
    for (const TourStep& step : companionTourSteps(name))
        list.append(step.toVariant());
    return list;
}

QString CompanionServices::name()
{
    return HatchedCompanion::savedNameOrDefault();
}

} // namespace ovik
