/*
 * Settles story or home from the account's stored flag first and a count of recordings second,
 * with doubt falling to the story.
 */
#include "App/Onboarding/OnboardingGate.h"

#include "App/AppServices.h"
#include "App/Onboarding/HatchOnboardingController.h"
#include "Core/AccountDefaults.h"
#include "Core/TraceLog.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/StoreError.h"

namespace ovik {

bool onboardingGateShowsStory(ModelContext* context)
{
    const QString key = QString::fromLatin1(HatchOnboardingController::onboardedKey);
    // Tested before the context, so a marked account skips the story even when the context is
    // null.
    if (AccountDefaults::boolean(key) == true)
        return false;
    if (!context)
        return true;
    int count = 0;
    try {
        count = context->fetchCount(FetchDescriptor<RecordingSession>());
    } catch (const StoreError&) {
        // Nothing is marked here, so the next call counts again.
        return true;
    }
    if (count <= 0)
        return true;
    // Later calls then stop at the flag, even once the recordings are deleted.
    AccountDefaults::setBool(true, key);
    return false;
}

OnboardingGateController::OnboardingGateController(QObject* parent)
    : QObject(parent)
{
}

bool OnboardingGateController::decide() const
{
    AppServices& hub = AppServices::shared();
    // Without a container the flag alone decides.
    const bool story = onboardingGateShowsStory(hub.container() ? hub.container()->mainContext() : nullptr);
    trace(story ? QStringLiteral("onboarding: gate shows the story") : QStringLiteral("onboarding: gate shows home"));
    return story;
}

} // namespace ovik
