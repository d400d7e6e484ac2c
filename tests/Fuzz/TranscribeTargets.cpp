// What the cloud transcription service sends back.
#include "Targets.h"

#include "Transcribe/OpenAIDiarizedTranscriber.h"
#include "Transcribe/OpenAITranscriptionError.h"

namespace ovik::fuzz {

void checkTranscriptionReply(const QByteArray& input)
{
    OpenAIDiarizedTranscriber::apiErrorMessage(input);
    try {
        OpenAIDiarizedTranscriber::mapResponse(input, CaptureChannel::systemAudio);
    } catch (const OpenAITranscriptionError&) {
    }
}

} // namespace ovik::fuzz
