#pragma once

#include "Core/AudioBuffer.h"
#include "Core/BufferConverter.h"
#include "Core/CaptureTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class AacFileEncoder;

// Writes one capture channel into an AAC file (named after the channel, for
// example microphone.m4a) in the session folder, and turns each incoming
// buffer into the file's processing format, which is what the live
// transcriber of the channel receives.
//
// File rate: the input's rate when it is one AAC supports (8000, 11025,
// 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz), else 48000. Channels:
// the input's, at most 2. Bit rate: channels × min(2 × file rate, 40000).
//
// One producing thread calls write(); finish() is called after that thread
// has stopped. The file is readable up to its last fragment while it is
// being written, and complete once finish() returned.
class ChannelWriter {
public:
    // Opens the file. Throws CaptureError fileCreationFailed.
    ChannelWriter(CaptureChannel channel, const QString& directory, const AudioFormat& inputFormat);
    ~ChannelWriter(); // finishes
    ChannelWriter(const ChannelWriter&) = delete;
    ChannelWriter& operator=(const ChannelWriter&) = delete;

    static int fileSampleRate(double inputRate);
    static int fileChannelCount(int inputChannels);
    static int64_t encoderBitRate(int fileRate, int channels);

    // Converts and appends one buffer in the input's format; returns what
    // was written (channel, the converted buffer, the seconds of this channel
    // written before it), or nothing when the buffer could not be converted
    // or written, or the file is finished. Never throws.
    std::optional<CapturedBuffer> write(const PcmBufferPtr& buffer);

    // Told once per file, on the writing thread, when a write to it fails:
    // the file's folder, its channel, and whether the file system has no
    // room for it. One process-wide receiver; none by default.
    using WriteFailureReceiver = std::function<void(const QString& folder, CaptureChannel channel, bool noSpace)>;
    static void setWriteFailureReceiver(WriteFailureReceiver receiver);
    // Whether a write to this file has failed.
    bool writeFailed() const { return m_writeFailed.load(); }

    // Completes and closes the file. Harmless when called again. False when
    // the file could not be completed.
    bool finish();
    bool isFinished() const;

    CaptureChannel channel() const { return m_channel; }
    const QString& fileURL() const { return m_fileURL; }
    int64_t framesWritten() const { return m_framesWritten.load(); }
    double sampleRate() const { return m_sampleRate; }
    const AudioFormat& processingFormat() const { return m_processingFormat; }
    double secondsWritten() const { return m_sampleRate > 0 ? double(framesWritten()) / m_sampleRate : 0; }

private:
    CaptureChannel m_channel;
    QString m_fileURL;
    std::unique_ptr<AacFileEncoder> m_file;
    BufferConverter m_converter;
    std::atomic<int64_t> m_framesWritten{0};
    double m_sampleRate = 0;
    AudioFormat m_processingFormat;
    std::vector<std::vector<float>> m_planes;
    std::vector<const float*> m_planePointers;
    bool m_finished = false;
    bool m_finishOk = true;
    std::atomic<bool> m_writeFailed{false};
};

} // namespace ovik
