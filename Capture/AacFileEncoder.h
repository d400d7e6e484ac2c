#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace ovik {

// Encodes planar 32-bit float audio to AAC in an M4A file with FFmpeg.
//
// The file is written as fragmented MP4 (an empty header box up front, then a
// fragment about every second, each pushed to the disk as it is made), so a
// file cut off by a crash or a kill stays readable up to its last fragment.
// finish() writes the remaining audio and the trailer and closes the file.
// An instance is used by one thread at a time.
class AacFileEncoder {
public:
    // A file that cannot be made or an encoder that cannot be opened; what()
    // says why.
    class OpenError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Opens (creating or truncating) `path`. Throws OpenError.
    AacFileEncoder(const QString& path, int sampleRate, int channels, int64_t bitRate);
    ~AacFileEncoder(); // finishes
    AacFileEncoder(const AacFileEncoder&) = delete;
    AacFileEncoder& operator=(const AacFileEncoder&) = delete;

    // Appends `frames` frames; `planes` holds one pointer per channel. False
    // when encoding or writing failed (the audio is then lost, the file stays
    // as it was); always false after finish().
    bool write(const float* const* planes, int frames);

    // Flushes the encoder, writes the trailer and closes the file. Harmless
    // when called again. False when the file could not be completed.
    bool finish();

    bool isFinished() const;
    // After a failed write: FFmpeg's error code of the output (0 before), and
    // whether it means the file system has no room (a full disk, a quota or
    // the process's file-size limit).
    int errorCode() const;
    bool failedForSpace() const;
    int sampleRate() const;
    int channels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovik
