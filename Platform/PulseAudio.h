#pragma once

// A narrow client layer over the PulseAudio server (also served by
// PipeWire's pulse server): the device queries the capture code needs, the
// default input, the applications that record, and float record streams
// that deliver on their own thread.

#include "Core/OvikError.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ovik {

// A failure talking to the sound server. `code()` is PulseAudio's error
// number (PA_ERR_*, a positive integer); `stage()` says how far the work got,
// so that callers can map the failure onto their own error cases.
class PulseError : public OvikError {
public:
    enum class Stage {
        Connect, // reaching the server
        Query,   // reading or changing server state
        Create,  // making a stream
        Start,   // a stream that did not become ready
        Stream,  // a running stream that failed
    };

    // PulseAudio's "no such entity" error number.
    static constexpr int noEntity = 5;

    PulseError(Stage stage, int paError, const QString& message);

    Stage stage() const noexcept { return m_stage; }
    int paError() const noexcept { return code(); }

    // PulseAudio's own text for an error number.
    static QString describe(int paError);

private:
    Stage m_stage;
};

// One source (an input device or a sink's monitor).
struct PulseSourceInfo {
    uint32_t index = 0;
    QString name;
    QString description;
    int sampleRate = 0;
    int channels = 0;
    bool isMonitor = false;
    QString bus;        // device.bus: "pci", "usb", "bluetooth" …
    QString formFactor; // device.form_factor: "internal", "headset" …
    QString api;        // device.api: "alsa", "bluez5" …
    QString driver;     // the module that made it: "module-echo-cancel.c" …

    // A Bluetooth input (headset or hands-free microphone).
    bool isBluetooth() const;
    // A microphone built into the machine: not a monitor, not Bluetooth or
    // USB, and either marked internal or on the machine's own sound card.
    bool isBuiltIn() const;
};

// One record stream of some client on the server.
struct PulseSourceOutputInfo {
    uint32_t index = 0;
    uint32_t sourceIndex = 0;
    qint64 pid = -1;          // application.process.id, -1 when unknown
    QString applicationId;    // application.id
    QString processBinary;    // application.process.binary
    QString applicationName;  // application.name
    bool corked = false;      // paused: not recording now
};

// A blocking control connection to the server. Every call waits for the
// server's answer (bounded by a time-out) and throws PulseError on failure.
// One connection is used by one thread at a time.
class PulseConnection {
public:
    // `server` empty means the default server ($PULSE_SERVER or the
    // session's). The connection never spawns a server.
    explicit PulseConnection(const QString& server = QString(), int timeoutMs = 5000);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The names of the default sink and source; empty when there is none.
    QString defaultSinkName();
    QString defaultSourceName();

    QList<PulseSourceInfo> sources();
    // The source of that name, or nothing when the server has none.
    std::optional<PulseSourceInfo> source(const QString& name);
    // The name of a sink's monitor source, or nothing when the sink or its
    // monitor does not exist.
    std::optional<QString> monitorSourceOfSink(const QString& sinkName);

    QList<PulseSourceOutputInfo> sourceOutputs();

    void setDefaultSource(const QString& name);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// How a stream is set up beyond its sample format.
struct PulseStreamOptions {
    // Record streams: wake once per fragment instead of ten times a second,
    // for live audio such as calls, where every 10 ms counts.
    bool lowLatency = false;
    // The stream's name on the server; empty keeps the default.
    QByteArray name;
    // Further stream properties, for example media.role or filter.want.
    QList<std::pair<QByteArray, QByteArray>> properties;
};

// A record stream of 32-bit float interleaved samples, running on its own
// thread, which wakes ten times a second (every 100 ms) and hands on all
// that arrived since; in low-latency mode it wakes for every fragment. The data handler runs on that thread, one call at a
// time; the error handler runs there too, once, when the running stream
// fails or the server goes away. Neither handler may call stop().
class PulseRecordStream {
public:
    using DataHandler = std::function<void(const float* interleaved, qsizetype frames)>;
    using ErrorHandler = std::function<void(const PulseError& error)>;

    explicit PulseRecordStream(const QString& server = QString(), int timeoutMs = 5000);
    ~PulseRecordStream(); // stops
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Connects to the server, records `sourceName` at `sampleRate` with
    // `channels` and waits until the stream runs. `fragmentFrames` is the
    // size of the pieces the server is asked to deliver. Throws PulseError
    // with stage Connect, Create or Start; a failed start leaves nothing
    // running.
    void start(const QString& sourceName, int sampleRate, int channels, int fragmentFrames,
               DataHandler onData, ErrorHandler onError = {});
    void start(const QString& sourceName, int sampleRate, int channels, int fragmentFrames,
               DataHandler onData, ErrorHandler onError, const PulseStreamOptions& options);

    // Ends the stream and its thread; when it returns no handler runs any
    // more. Harmless when not running.
    void stop();

    bool isRunning() const;

    // A server fragment of about 200 ms at `sampleRate`: large enough that
    // the client wakes and reads rarely, small enough for prompt buffers.
    static int fragmentFramesFor(int sampleRate) { return sampleRate > 0 ? sampleRate / 5 : 0; }
    // The server's index of this stream (its source output), once running.
    std::optional<uint32_t> sourceOutputIndex() const;
    // How long ago, by the server's timing, the newest sample read was
    // recorded; nothing before the first timing update.
    std::optional<int64_t> latencyMicros() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A playback stream of 32-bit float interleaved samples on a thread of its
// own, which sleeps until the server asks for more and then fills exactly
// what it asked for through the fill handler. It is made for live audio: it
// starts at once and never pauses to fill up again after running short. The handler runs on that
// thread, one call at a time; it must not block or allocate (it is the
// real-time path): it writes `frames` frames and may write silence. The
// error handler runs there too, once, when the running stream fails.
class PulsePlaybackStream {
public:
    using FillHandler = std::function<void(float* interleaved, qsizetype frames)>;
    using ErrorHandler = std::function<void(const PulseError& error)>;

    explicit PulsePlaybackStream(const QString& server = QString(), int timeoutMs = 5000);
    ~PulsePlaybackStream(); // stops
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // Connects to the server and plays on `sinkName` (empty: the default
    // sink) at `sampleRate` with `channels`. The server keeps about
    // `targetFrames` queued and asks for more in pieces of about
    // `requestFrames`. Waits until the stream runs; throws PulseError with
    // stage Connect, Create or Start, leaving nothing running.
    void start(const QString& sinkName, int sampleRate, int channels, int targetFrames, int requestFrames,
               FillHandler fill, ErrorHandler onError = {}, const PulseStreamOptions& options = {});

    // Ends the stream and its thread; when it returns no handler runs any
    // more. Harmless when not running.
    void stop();

    bool isRunning() const;
    // The server's index of this stream (its sink input), once running.
    std::optional<uint32_t> sinkInputIndex() const;
    // How long a sample written now waits before the sink plays it; nothing
    // before the first timing update.
    std::optional<int64_t> latencyMicros() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovik
