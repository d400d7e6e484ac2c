#pragma once

#include "Core/CaptureTypes.h"

#include <QString>

#include <exception>
#include <optional>

namespace ovik {

// The length of an audio file in seconds: what its container states, else
// what can be decoded of it (a channel file cut off by a crash is readable up
// to its last fragment). Nothing when no audio can be read. Blocking; for
// worker threads.
std::optional<double> readableAudioDuration(const QString& path);

// The channel files a capture left in `folder` ("microphone.m4a", …), each
// with readable audio, and the longest one's duration. Blocking.
CaptureArtifacts channelFilesOnDisk(const QString& folder);

// The text the user sees for an error of the capture (its own bilingual
// description for a capture error).
QString captureErrorDescription(const std::exception_ptr& error);

} // namespace ovik
