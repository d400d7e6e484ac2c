#pragma once

#include <QString>

#include <cstdint>

namespace ovik::test {

// What FFmpeg reads back from an audio file: its stream format and every
// decoded sample.
struct ProbedAudio {
    bool ok = false;
    QString codec;     // "aac"
    QString container; // demuxer names, for example "mov,mp4,m4a,3gp,3g2,mj2"
    int sampleRate = 0;
    int channels = 0;
    int64_t decodedFrames = 0;
    double duration = 0; // decodedFrames / sampleRate
    double peak = 0;     // largest absolute sample
};

ProbedAudio probeAudioFile(const QString& path);

} // namespace ovik::test
