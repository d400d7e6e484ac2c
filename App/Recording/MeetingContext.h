#pragma once

#include "App/Recording/ParticipantPrepService.h"

#include <functional>

namespace ovik {

class AppServices;

// What the meeting context needs of the recorder.
struct MeetingContextHooks {
    // Whether a recording is under way (recording or stopping).
    std::function<bool()> isRecording;
    // Starts the recording of a detected meeting with its participants.
    ParticipantPrepService::StartRecording startRecording;
};

// Hands the hub the meeting context of the recorder: the one participant
// preparation with its window, and the one meeting detector, which the
// bootstrap connects to the meeting prompt and starts.
void installMeetingContext(AppServices& hub, MeetingContextHooks hooks);

} // namespace ovik
