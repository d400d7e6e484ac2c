#pragma once

#include <QString>

#include <optional>

namespace ovik {

// The length of an audio file in seconds, as its container states it;
// nothing when the file cannot be read or states no length.
std::optional<double> audioFileDuration(const QString& path);

// Writes the time range [start, start + duration) of any audio file FFmpeg
// reads into `destination` as AAC in an M4A container (same rate and
// channels). Throws OpenAITranscriptionError(chunking): "Could not create an
// audio export session." when no encoder or output can be set up, otherwise
// "Exporting the <start>s–<end>s slice failed: <reason>" (whole seconds).
void exportSlice(const QString& source, const QString& destination, double start, double duration);

} // namespace ovik
