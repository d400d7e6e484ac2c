#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace ovik {

// Reads any audio file FFmpeg can decode as interleaved 32-bit floats at the
// file's own rate and channel count (its processing format), each sample in
// [-1, 1] (NaN read as silence). Where a raw
// stream changes rate or channels midway, the rest is converted to those it
// opened with. Only the file itself is read: a playlist or file list that
// names other files is refused.
class AudioFileReader {
public:
    // Throws FileError when the file cannot be opened or holds no audio.
    explicit AudioFileReader(const QString& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    int sampleRate() const;
    int channelCount() const;
    // Up to `frames` frames; fewer at the end, none after it or when `frames`
    // is not positive. Throws FileError when decoding fails.
    std::vector<float> read(qint64 frames);
    bool atEnd() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Writes interleaved float samples as a Core Audio Format file (linear PCM,
// 32-bit float, little-endian). Throws FileError.
void writeCafFile(const QString& path, const std::vector<float>& interleaved, int sampleRate, int channelCount);

} // namespace ovik
