/*
 * Converts one channel's buffers to the file's format, splits them into planes for the AAC encoder
 * and counts the frames written. The constructor fixes rate, channel count and bit rate; a write
 * that succeeds advances the counter from which the next buffer's start time is derived. Finishing
 * is one-way, and later writes return nothing. The failure receiver is shared by all writers and
 * has its own mutex.
 */
#include "Capture/ChannelWriter.h"

#include "Capture/AacFileEncoder.h"
#include "Capture/CaptureError.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace ovik {

namespace {

std::mutex& receiverMutex()
{
    static std::mutex mutex;
    return mutex;
}

ChannelWriter::WriteFailureReceiver& receiver()
{
    static ChannelWriter::WriteFailureReceiver instance;
    return instance;
}

} // namespace

void ChannelWriter::setWriteFailureReceiver(WriteFailureReceiver newReceiver)
{
    std::lock_guard lock(receiverMutex());
    receiver() = std::move(newReceiver);
}

int ChannelWriter::fileSampleRate(double inputRate)
{
    static constexpr double supported[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (double r : supported) {
        // Compared exactly: 44100 stays 44100, while 96000 or 44099.9 gives 48000.
        if (inputRate == r)
            return int(r);
    }
    return 48000;
}

int ChannelWriter::fileChannelCount(int inputChannels)
{
    return std::clamp(inputChannels, 1, 2);
}

int64_t ChannelWriter::encoderBitRate(int fileRate, int channels)
{
    // Stereo at 48000 Hz gives 2 × min(96000, 40000) = 80000; mono at 8000 Hz gives 16000.
    return int64_t(channels) * std::min<int64_t>(2 * int64_t(fileRate), 40000);
}

ChannelWriter::ChannelWriter(CaptureChannel channel, const QString& directory, const AudioFormat& inputFormat)
    : m_channel(channel),
      m_fileURL(QDir(directory).filePath(audioFileName(channel)))
{
    if (!inputFormat.isValid())
        throw CaptureError::fileCreation(QStringLiteral("the input has no usable audio format"));
    const int rate = fileSampleRate(inputFormat.sampleRate);
    const int channels = fileChannelCount(inputFormat.channelCount);
    m_sampleRate = rate;
    m_processingFormat = AudioFormat::float32(rate, channels);
    try {
        m_file = std::make_unique<AacFileEncoder>(m_fileURL, rate, channels, encoderBitRate(rate, channels));
    } catch (const AacFileEncoder::OpenError& e) {
        throw CaptureError::fileCreation(QString::fromUtf8(e.what()));
    }
    m_planes.resize(size_t(channels));
    m_planePointers.resize(size_t(channels));
}

ChannelWriter::~ChannelWriter()
{
    finish();
}

std::optional<CapturedBuffer> ChannelWriter::write(const PcmBufferPtr& buffer)
{
    if (m_finished || !buffer)
        return std::nullopt;
    // Read before this buffer's frames are added, so it is the buffer's start: after 96000 frames
    // at 48000 Hz it is 2.0 seconds.
    const double elapsed = double(m_framesWritten.load()) / m_sampleRate;
    PcmBufferPtr converted;
    try {
        converted = m_converter.convert(buffer, m_processingFormat);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!converted)
        return std::nullopt;

    const uint32_t frames = converted->frameLength();
    const int channels = m_processingFormat.channelCount;
    const auto samples = converted->floatSamples();
    for (int c = 0; c < channels; ++c) {
        auto& plane = m_planes[size_t(c)];
        plane.resize(frames);
        // Interleaved to planar: with two channels, frame 3 of channel 1 is sample 3 × 2 + 1 = 7.
        for (uint32_t i = 0; i < frames; ++i)
            plane[i] = samples[size_t(i) * size_t(channels) + size_t(c)];
        m_planePointers[size_t(c)] = plane.data();
    }
    if (!m_file->write(m_planePointers.data(), int(frames))) {
        // The exchange lets only the first failure through, which keeps the report to one per
        // file.
        if (!m_writeFailed.exchange(true)) {
            // Copied under the lock but called outside it, so a receiver may call
            // setWriteFailureReceiver without deadlock.
            WriteFailureReceiver tell;
            {
                std::lock_guard lock(receiverMutex());
                tell = receiver();
            }
            if (tell)
                tell(QFileInfo(m_fileURL).absolutePath(), m_channel, m_file->failedForSpace());
        }
        // The frames of a failed write are not counted, so the time of the next buffer does not
        // move on.
        return std::nullopt;
    }
    m_framesWritten += frames;
    return CapturedBuffer{m_channel, converted, elapsed};
}

bool ChannelWriter::finish()
{
    if (m_finished)
        return m_finishOk;
    m_finished = true;
    // The result is kept, so a repeated call, such as the destructor's, returns it without
    // touching the encoder again.
    m_finishOk = m_file->finish();
    return m_finishOk;
}

bool ChannelWriter::isFinished() const
{
    return m_finished;
}

} // namespace ovik
