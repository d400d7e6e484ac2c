#pragma once

#include "Core/AudioBuffer.h"
#include "Core/CaptureTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ovik {

class ChannelWriter;
class FrameAssembler;
class PulseConnection;
class PulseRecordStream;
struct PulseSourceInfo;

// Records the microphone (the sound server's default source) on a record
// stream with its own thread and feeds a ChannelWriter.
//
// Bluetooth headsets record poorly while they also play, so when the default
// input is a Bluetooth device and the machine has a built-in microphone, the
// default input is switched to the built-in one for the recording and put
// back on stop, on a failed start, when the stream fails while recording, and
// when the object is released.
class MicCapture {
public:
    using BufferHandler = std::function<void(CaptureChannel channel, const PcmBufferPtr& buffer, double elapsed)>;

    // Frames per buffer written and handed on (the last may be shorter).
    static constexpr int fragmentFrames = 4096;
    // How long a start waits after switching the default input.
    static constexpr int settleMilliseconds = 250;

    MicCapture();
    ~MicCapture(); // stops, restores the default input, completes the file
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    // Whether there is a microphone to record: the sound server answers and
    // has at least one input that is not a monitor. `server` empty means the
    // user's own sound server.
    static bool recordPermission(const QString& server = QString());

    // Starts recording into microphone.m4a in `outputDirectory`; `onBuffer`
    // runs on the stream's thread for every written buffer. Throws
    // CaptureError formatUnavailable or fileCreationFailed, or the server's
    // PulseError; the default input is put back first.
    void start(const QString& outputDirectory, BufferHandler onBuffer);

    // Stops the stream, restores the default input and completes the file;
    // returns the file and the seconds written, or nothing when no start made
    // a writer. Harmless when repeated.
    std::optional<std::pair<QString, double>> stop();

    // Puts back the default input that start replaced; nothing when none was
    // replaced (so repeating it is harmless).
    void restoreDefaultInput();

    // The first built-in microphone, or nothing.
    static std::optional<PulseSourceInfo> builtInInputDevice(PulseConnection& server);
    // Whether the default input is a Bluetooth device.
    static bool defaultInputIsBluetooth(PulseConnection& server);

    ChannelWriter* writer() const { return m_writer.get(); }
    // The default input that start replaced, while it is replaced.
    std::optional<QString> previousDefaultInput() const;
    // The source being recorded, once started.
    const QString& recordedSource() const { return m_source; }
    // The server's index of the record stream, while it runs.
    std::optional<uint32_t> streamIndex() const;

private:
    void stopStream();

    std::unique_ptr<ChannelWriter> m_writer;
    std::unique_ptr<FrameAssembler> m_assembler;
    std::unique_ptr<PulseRecordStream> m_stream;
    QString m_source;
    mutable std::mutex m_restoreMutex;
    std::optional<QString> m_previousDefaultInput;
};

} // namespace ovik
