#pragma once

#include "Core/AudioBuffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

class FrameAssembler;
class PulseRecordStream;

// Captures the audio the computer plays (in a meeting: the other
// participants) as the system-audio channel: a record stream on the monitor
// of the sound server's default sink, which carries the mixed output of every
// application, this one included. The tapped audio keeps playing to the
// speakers.
//
// new → created (monitor found, format known) → running → torn down.
class SystemAudioTap {
public:
    using BufferHandler = std::function<void(const PcmBufferPtr& buffer)>;

    // Frames per buffer handed on (the last may be shorter).
    static constexpr int fragmentFrames = 4096;

    SystemAudioTap();
    ~SystemAudioTap(); // tears down
    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    // Finds the default sink's monitor and reads its format. Throws
    // CaptureError: tapCreationFailed when the server cannot be reached or
    // the monitor's format cannot be read, aggregateDeviceCreationFailed when
    // there is no default sink or it has no monitor.
    void create();

    // Starts recording; `onBuffer` runs on the tap's own thread with each
    // captured buffer (a copy that outlives the call). Throws CaptureError:
    // formatUnavailable without a successful create, ioProcFailed when the
    // stream cannot be made, deviceStartFailed when it does not start.
    void start(BufferHandler onBuffer);

    // Stops recording, hands on the frames gathered last (on the calling
    // thread) and forgets everything; when it returns no handler runs. Harmless
    // in any state and when repeated.
    void teardown();

    // The monitor's format as delivered (32-bit float interleaved); absent
    // until create() read it.
    const std::optional<AudioFormat>& streamDescription() const { return m_format; }
    const QString& monitorSource() const { return m_monitor; }
    bool isRunning() const { return m_running; }

private:
    QString m_monitor;
    std::optional<AudioFormat> m_format;
    std::unique_ptr<FrameAssembler> m_assembler;
    std::unique_ptr<PulseRecordStream> m_stream;
    bool m_running = false;
};

} // namespace ovik
