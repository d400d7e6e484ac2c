/*
 * Records what the default sink plays and hands it to a handler in buffers of fixed length.
 * create() looks up the sink's monitor over a connection that lives only for that call and stores
 * the monitor's name and format; start() refuses to run without them. From then on each fragment
 * passes from the stream's callback into the assembler, which holds the handler. Sound server
 * errors are turned into CaptureError, with a code for the step that failed.
 */
#include "Capture/SystemAudioTap.h"

#include "Capture/CaptureError.h"
#include "Capture/FrameAssembler.h"
#include "Platform/PulseAudio.h"


namespace ovik {

SystemAudioTap::SystemAudioTap() = default;

SystemAudioTap::~SystemAudioTap()
{
    teardown();
}

void SystemAudioTap::create()
{
    std::unique_ptr<PulseConnection> conn;
    try {
        conn = std::make_unique<PulseConnection>();
    } catch (const PulseError& e) {
        throw CaptureError::withStatus(CaptureError::tapCreationFailed, e.paError());
    }

    QString monitor;
    try {
        const QString sink = conn->defaultSinkName();
        // The server raised no error in this case, so noEntity is filled in as the status; a sink
        // without a monitor is reported the same way.
        if (sink.isEmpty())
            throw CaptureError::withStatus(CaptureError::aggregateDeviceCreationFailed, PulseError::noEntity);
        const auto m = conn->monitorSourceOfSink(sink);
        if (!m)
            throw CaptureError::withStatus(CaptureError::aggregateDeviceCreationFailed, PulseError::noEntity);
        monitor = *m;
    } catch (const PulseError& e) {
        throw CaptureError::withStatus(CaptureError::aggregateDeviceCreationFailed, e.paError());
    }

    try {
        const auto info = conn->source(monitor);
        if (!info)
            throw CaptureError::withStatus(CaptureError::tapCreationFailed, PulseError::noEntity);
        // Stored only after the source lookup succeeded, so a failed first create() leaves start()
        // refusing to run.
        m_monitor = monitor;
        m_format = AudioFormat::float32(info->sampleRate, info->channels);
    } catch (const PulseError& e) {
        throw CaptureError::withStatus(CaptureError::tapCreationFailed, e.paError());
    }
}

void SystemAudioTap::start(BufferHandler onBuffer)
{
    if (m_monitor.isEmpty() || !m_format || !m_format->isValid())
        throw CaptureError(CaptureError::formatUnavailable);
    const AudioFormat format = *m_format;
    auto assembler = std::make_unique<FrameAssembler>(format, fragmentFrames, std::move(onBuffer));
    // The callback keeps this bare pointer, so the assembler must outlive the stream. If starting
    // fails, the stream, declared later, is destroyed first.
    FrameAssembler* gather = assembler.get();
    auto stream = std::make_unique<PulseRecordStream>();
    try {
        stream->start(m_monitor, int(format.sampleRate), format.channelCount,
                      PulseRecordStream::fragmentFramesFor(int(format.sampleRate)),
                      [gather](const float* data, qsizetype frames) { gather->append(data, frames); });
    } catch (const PulseError& e) {
        if (e.stage() == PulseError::Stage::Start)
            throw CaptureError::withStatus(CaptureError::deviceStartFailed, e.paError());
        throw CaptureError::withStatus(CaptureError::ioProcFailed, e.paError());
    }
    m_assembler = std::move(assembler);
    m_stream = std::move(stream);
    m_running = true;
}

void SystemAudioTap::teardown()
{
    // The stream is stopped and destroyed before the flush because its callback appends to the
    // assembler, which is freed last. The null checks let a repeated call, or one before start(),
    // pass through.
    if (m_stream) {
        m_stream->stop();
        m_stream.reset();
    }
    if (m_assembler) {
        m_assembler->flush();
        m_assembler.reset();
    }
    m_monitor.clear();
    m_format.reset();
    m_running = false;
}

} // namespace ovik
