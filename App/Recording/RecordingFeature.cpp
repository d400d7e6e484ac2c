// Hands the recorder's screens and meeting context to the service hub.
#include "App/AppServices.h"
#include "App/Recording/MeetingContext.h"
#include "App/Recording/RecordScreen.h"

namespace ovik {

void installRecordingFeature(AppServices& hub)
{
    if (hub.find<RecordScreen>())
        return;
    installMeetingContext(hub, {});
    RecordScreen& screen = hub.own(std::make_unique<RecordScreen>(nullptr));
    RecordScreen::Hooks hooks;
    hooks.onSaved = [&hub](RecordingSession* session) { hub.setSessionToOpen(session); };
    screen.setHooks(std::move(hooks));
}

} // namespace ovik
