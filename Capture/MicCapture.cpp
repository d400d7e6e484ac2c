/*
 * Records the default source through a chain: the record stream feeds the assembler, which hands
 * fixed-size buffers to the writer, and each written buffer goes on to the caller's handler.
 * Starting may first switch the server's default input to a built-in microphone; the old name is
 * remembered until a stop, a failed start or a stream error puts it back. A mutex guards that name
 * because the stream's error callback uses it too. Teardown must run in the order stream,
 * assembler, writer.
 */
#include "Capture/MicCapture.h"

#include "Capture/CaptureError.h"
#include "Capture/CaptureTrace.h"
#include "Capture/ChannelWriter.h"
#include "Capture/FrameAssembler.h"
#include "Platform/PulseAudio.h"

#include <QThread>


namespace ovik {

MicCapture::MicCapture() = default;

MicCapture::~MicCapture()
{
    stop();
}

bool MicCapture::recordPermission(const QString& address)
{
    try {
        PulseConnection server(address);
        for (const auto& s : server.sources()) {
            if (!s.isMonitor)
                return true;
        }
        CaptureTrace::log(QStringLiteral("microphone check: the sound server has no input"));
    } catch (const PulseError& error) {
        // Both ways to fail are logged apart, since the caller sees the same false for either.
        CaptureTrace::log(QStringLiteral("microphone check: ") + error.message() + QStringLiteral(" (") + PulseError::describe(error.paError()) + QLatin1Char(')'));
    }
    return false;
}

std::optional<PulseSourceInfo> MicCapture::builtInInputDevice(PulseConnection& server)
{
    try {
        for (const auto& s : server.sources()) {
            if (s.isBuiltIn() && s.channels > 0)
                return s;
        }
    } catch (const PulseError&) {
    }
    return std::nullopt;
}

bool MicCapture::defaultInputIsBluetooth(PulseConnection& server)
{
    try {
        const auto s = server.source(server.defaultSourceName());
        return s && s->isBluetooth();
    } catch (const PulseError&) {
        return false;
    }
}

void MicCapture::start(const QString& outputDirectory, BufferHandler onBuffer)
{
    PulseConnection server;
    QString source = server.defaultSourceName();

    // Pin the recording to the built-in microphone when a Bluetooth headset
    // is the default input.
    const auto builtIn = builtInInputDevice(server);
    if (builtIn && defaultInputIsBluetooth(server)) {
        {
            std::lock_guard lock(m_restoreMutex);
            // Remembered before the switch and forgotten again if the switch fails, as nothing has
            // to be put back then. An empty name is not stored.
            if (!source.isEmpty())
                m_previousDefaultInput = source;
        }
        try {
            server.setDefaultSource(builtIn->name);
        } catch (const PulseError&) {
            std::lock_guard lock(m_restoreMutex);
            m_previousDefaultInput.reset();
        }
        // The stream is opened on the built-in device itself, whatever the
        // default says now.
        try {
            if (server.source(builtIn->name)) {
                // The source changes only once the server confirms the built-in device; otherwise
                // the recording stays on the former default.
                source = builtIn->name;
                CaptureTrace::log(QStringLiteral("mic: pin input unit to built-in → ok"));
            } else {
                CaptureTrace::log(QStringLiteral("mic: pin input unit to built-in → err %1").arg(PulseError::noEntity));
            }
        } catch (const PulseError& e) {
            CaptureTrace::log(QStringLiteral("mic: pin input unit to built-in → err %1").arg(e.paError()));
        }
        // Blocks the calling thread, on this path only, before the format is read below.
        QThread::msleep(settleMilliseconds);
    }

    std::optional<PulseSourceInfo> info;
    try {
        info = server.source(source);
    } catch (const PulseError&) {
    }
    const double rate = info ? info->sampleRate : 0;
    const int channels = info ? info->channels : 0;
    CaptureTrace::log(QStringLiteral("mic: input format ") + QString::number(rate, 'f', 1) + QStringLiteral("Hz x")
                      + QString::number(channels));
    // A source that was not found or could not be queried leaves both values at zero and ends
    // here. The negated comparison also rejects a NaN rate.
    if (!(rate > 0) || channels <= 0) {
        restoreDefaultInput();
        throw CaptureError(CaptureError::formatUnavailable);
    }
    m_source = source;

    try {
        m_writer = std::make_unique<ChannelWriter>(CaptureChannel::microphone, outputDirectory,
                                                   AudioFormat::float32(rate, channels));
        // The callbacks hold plain pointers to the writer and the assembler, so both must outlive
        // the stream that calls them.
        ChannelWriter* writer = m_writer.get();
        m_assembler = std::make_unique<FrameAssembler>(
            AudioFormat::float32(rate, channels), fragmentFrames,
            [writer, onBuffer = std::move(onBuffer)](const PcmBufferPtr& buffer) {
                // Only buffers that reached the file go on to the handler.
                if (auto written = writer->write(buffer); written && onBuffer)
                    onBuffer(written->channel, written->buffer, written->elapsed);
            });
        FrameAssembler* assembler = m_assembler.get();
        auto stream = std::make_unique<PulseRecordStream>();
        stream->start(
            source, int(rate), channels, PulseRecordStream::fragmentFramesFor(int(rate)),
            [assembler](const float* data, qsizetype frames) { assembler->append(data, frames); },
            // The recording ended by error: give the user's default input back
            // at once rather than when the capture is stopped.
            [this](const PulseError&) { restoreDefaultInput(); });
        // Stored only after start has returned. If it throws, the local stream is destroyed before
        // the catch block releases the assembler and the writer it points to.
        m_stream = std::move(stream);
    } catch (...) {
        m_assembler.reset();
        m_writer.reset();
        restoreDefaultInput();
        throw;
    }
}

void MicCapture::stopStream()
{
    if (m_stream) {
        m_stream->stop();
        m_stream.reset();
    }
    // The producer has stopped: what it gathered last goes to the file now.
    if (m_assembler) {
        // This runs on the thread that stops, so the handler may get its last, shorter buffer
        // there instead of on the stream's thread.
        m_assembler->flush();
        m_assembler.reset();
    }
}

std::optional<std::pair<QString, double>> MicCapture::stop()
{
    stopStream();
    restoreDefaultInput();
    if (!m_writer)
        return std::nullopt;
    m_writer->finish();
    // The writer is kept after it finishes, so a repeated stop returns the same file and length.
    return std::make_pair(m_writer->fileURL(), m_writer->secondsWritten());
}

void MicCapture::restoreDefaultInput()
{
    // Held during the server call as well, so when a stop and a stream error coincide, the second
    // one waits and then finds nothing to restore.
    std::lock_guard lock(m_restoreMutex);
    if (!m_previousDefaultInput)
        return;
    try {
        PulseConnection server;
        server.setDefaultSource(*m_previousDefaultInput);
    } catch (const PulseError&) {
    }
    // Forgotten even when the server call failed, so a restore is tried once and not repeated.
    m_previousDefaultInput.reset();
    CaptureTrace::log(QStringLiteral("mic: default input restored"));
}

std::optional<QString> MicCapture::previousDefaultInput() const
{
    std::lock_guard lock(m_restoreMutex);
    return m_previousDefaultInput;
}

std::optional<uint32_t> MicCapture::streamIndex() const
{
    // The stream pointer has no lock of its own, so call this on the thread that starts and stops
    // the capture.
    return m_stream ? m_stream->sourceOutputIndex() : std::nullopt;
}

} // namespace ovik
