/*
 * Builds the participant preparation, its window and the meeting detector, gives them to the hub
 * to own, and connects them to the recorder through two hooks. Opening the window is wired at
 * once; the detector gets its handler and starts only when its bootstrap step runs. From then on a
 * detected meeting goes from the detector to the prompt registered in the hub, and whether it was
 * shown goes back as a bool.
 */
#include "App/Recording/MeetingContext.h"

#include "App/AppServices.h"
#include "App/Recording/MeetingDetector.h"
#include "App/Recording/ParticipantPrep.h"
#include "Core/TraceLog.h"

#include <QPointer>

namespace ovik {

void installMeetingContext(AppServices& hub, MeetingContextHooks hooks)
{
    ParticipantPrep& prep = hub.own(std::make_unique<ParticipantPrep>());
    ParticipantPrepService& window = hub.own(std::make_unique<ParticipantPrepService>(prep));
    window.setStartRecording(std::move(hooks.startRecording));
    MeetingDetector& detector = hub.own(std::make_unique<MeetingDetector>());

    hub.onOpenParticipantPrep([&window](const std::optional<QString>& meetingLabel,
                                        const std::optional<QString>& meetingApp) {
        window.open(meetingLabel, meetingApp);
    });

    QPointer<AppServices> weakHub(&hub);
    hub.onBootstrap(AppServices::BootstrapStep::meetingDetector,
                    [weakHub, &detector, isRecording = std::move(hooks.isRecording)] {
                        // An announcement shows the meeting prompt while the hub exists; when
                        // nothing shows one, the detector lets the announcement go again.
                        detector.onDetect = [weakHub](const MeetingDetector::DetectedMeeting& meeting) {
                            if (!weakHub)
                                return false;
                            // Looked up at each announcement rather than once, so a prompt
                            // installed after the bootstrap step is still found.
                            MeetingPromptHook* prompt = weakHub->find<MeetingPromptHook>();
                            const bool shown = prompt && prompt->promptMeeting && prompt->promptMeeting(meeting.label);
                            trace(QStringLiteral("meeting detected: ") + meeting.label
                                  + (meeting.meetingApp ? QStringLiteral(" in ") + *meeting.meetingApp : QString())
                                  + (shown ? QString() : QStringLiteral(", no prompt")));
                            return shown;
                        };
                        // Without a hub or a test the answer is false, which the detector takes as
                        // no recording under way.
                        detector.start([weakHub, isRecording] { return weakHub && isRecording && isRecording(); });
                    });
}

} // namespace ovik
