#include "Platform/PulseAudio.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ovik {

namespace {

QString prop(const pa_proplist* list, const char* key)
{
    if (!list)
        return QString();
    const char* v = pa_proplist_gets(list, key);
    return v ? QString::fromUtf8(v) : QString();
}

pa_proplist* clientProperties()
{
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, "OVIK");
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ID, "ovik");
    return pl;
}

QByteArray serverArg(const QString& server)
{
    return server.toUtf8();
}

const char* serverPtr(const QByteArray& server)
{
    return server.isEmpty() ? nullptr : server.constData();
}

PulseSourceInfo toSourceInfo(const pa_source_info* i)
{
    PulseSourceInfo s;
    s.index = i->index;
    s.name = QString::fromUtf8(i->name);
    s.description = QString::fromUtf8(i->description ? i->description : "");
    s.sampleRate = int(i->sample_spec.rate);
    s.channels = int(i->sample_spec.channels);
    s.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    s.bus = prop(i->proplist, PA_PROP_DEVICE_BUS);
    s.formFactor = prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
    s.api = prop(i->proplist, PA_PROP_DEVICE_API);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

static_assert(PulseError::noEntity == PA_ERR_NOENTITY);

PulseError::PulseError(Stage stage, int paError, const QString& message)
    : OvikError(QStringLiteral("PulseError"), paError,
                message + QStringLiteral(" (") + describe(paError) + QLatin1Char(')')),
      m_stage(stage)
{
}

QString PulseError::describe(int paError)
{
    const char* text = pa_strerror(paError);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(paError);
}

bool PulseSourceInfo::isBluetooth() const
{
    return !isMonitor
        && (bus.compare(QLatin1String("bluetooth"), Qt::CaseInsensitive) == 0
            || api.startsWith(QLatin1String("bluez"), Qt::CaseInsensitive));
}

bool PulseSourceInfo::isBuiltIn() const
{
    if (isMonitor || isBluetooth())
        return false;
    if (bus.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0)
        return false;
    return formFactor.compare(QLatin1String("internal"), Qt::CaseInsensitive) == 0
        || bus.compare(QLatin1String("pci"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------
// PulseConnection: a private, non-threaded main loop iterated by the caller.

struct PulseConnection::Impl {
    pa_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    int timeoutMs = 5000;

    ~Impl()
    {
        if (ctx) {
            pa_context_disconnect(ctx);
            pa_context_unref(ctx);
        }
        if (loop)
            pa_mainloop_free(loop);
    }

    // Runs the loop until `done` holds; false when the time is up or the
    // loop failed.
    template <typename Pred>
    bool iterateUntil(Pred done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            if (pa_mainloop_prepare(loop, int(left * 1000)) < 0)
                return false;
            if (pa_mainloop_poll(loop) < 0)
                return false;
            if (pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    bool contextDead() const
    {
        const pa_context_state_t st = pa_context_get_state(ctx);
        return st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
    }

    int contextError() const
    {
        const int e = pa_context_errno(ctx);
        return e ? e : PA_ERR_UNKNOWN;
    }

    // Waits for an operation to complete; throws on time-out or a lost
    // connection.
    void wait(pa_operation* op, const char* what)
    {
        if (!op)
            throw PulseError(PulseError::Stage::Query, contextError(), QString::fromUtf8(what));
        const bool ok = iterateUntil([&] {
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING || contextDead();
        });
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (!done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        if (contextDead())
            throw PulseError(PulseError::Stage::Query, contextError(), QString::fromUtf8(what));
        if (!ok || !done)
            throw PulseError(PulseError::Stage::Query, PA_ERR_TIMEOUT, QString::fromUtf8(what));
    }

    // The default sink's and source's names; empty when there is none.
    std::pair<QString, QString> serverNames()
    {
        std::pair<QString, QString> names;
        auto cb = [](pa_context*, const pa_server_info* i, void* user) {
            auto* n = static_cast<std::pair<QString, QString>*>(user);
            if (!i)
                return;
            n->first = QString::fromUtf8(i->default_sink_name ? i->default_sink_name : "");
            n->second = QString::fromUtf8(i->default_source_name ? i->default_source_name : "");
        };
        wait(pa_context_get_server_info(ctx, cb, &names), "reading the server's defaults");
        return names;
    }
};

PulseConnection::PulseConnection(const QString& server, int timeoutMs)
    : d(std::make_unique<Impl>())
{
    d->timeoutMs = timeoutMs;
    d->loop = pa_mainloop_new();
    pa_proplist* pl = clientProperties();
    d->ctx = pa_context_new_with_proplist(pa_mainloop_get_api(d->loop), "OVIK", pl);
    pa_proplist_free(pl);
    if (!d->ctx)
        throw PulseError(PulseError::Stage::Connect, PA_ERR_INTERNAL, QStringLiteral("cannot make a client"));
    const QByteArray srv = serverArg(server);
    if (pa_context_connect(d->ctx, serverPtr(srv), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw PulseError(PulseError::Stage::Connect, d->contextError(),
                         QStringLiteral("cannot reach the sound server"));
    const bool ok = d->iterateUntil([&] {
        const pa_context_state_t st = pa_context_get_state(d->ctx);
        return st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
    });
    if (pa_context_get_state(d->ctx) != PA_CONTEXT_READY)
        throw PulseError(PulseError::Stage::Connect, ok ? d->contextError() : int(PA_ERR_TIMEOUT),
                         QStringLiteral("cannot reach the sound server"));
}

PulseConnection::~PulseConnection() = default;

QString PulseConnection::defaultSinkName()
{
    return d->serverNames().first;
}

QString PulseConnection::defaultSourceName()
{
    return d->serverNames().second;
}

QList<PulseSourceInfo> PulseConnection::sources()
{
    QList<PulseSourceInfo> out;
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* user) {
        if (eol || !i)
            return;
        static_cast<QList<PulseSourceInfo>*>(user)->append(toSourceInfo(i));
    };
    d->wait(pa_context_get_source_info_list(d->ctx, cb, &out), "listing sources");
    return out;
}

std::optional<PulseSourceInfo> PulseConnection::source(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    std::optional<PulseSourceInfo> out;
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* user) {
        if (eol || !i)
            return;
        *static_cast<std::optional<PulseSourceInfo>*>(user) = toSourceInfo(i);
    };
    const QByteArray n = name.toUtf8();
    d->wait(pa_context_get_source_info_by_name(d->ctx, n.constData(), cb, &out), "reading a source");
    return out;
}

std::optional<QString> PulseConnection::monitorSourceOfSink(const QString& sinkName)
{
    if (sinkName.isEmpty())
        return std::nullopt;
    std::optional<QString> out;
    auto cb = [](pa_context*, const pa_sink_info* i, int eol, void* user) {
        if (eol || !i || !i->monitor_source_name || !*i->monitor_source_name)
            return;
        *static_cast<std::optional<QString>*>(user) = QString::fromUtf8(i->monitor_source_name);
    };
    const QByteArray n = sinkName.toUtf8();
    d->wait(pa_context_get_sink_info_by_name(d->ctx, n.constData(), cb, &out), "reading a sink");
    return out;
}

QList<PulseSourceOutputInfo> PulseConnection::sourceOutputs()
{
    QList<PulseSourceOutputInfo> out;
    auto cb = [](pa_context*, const pa_source_output_info* i, int eol, void* user) {
        if (eol || !i)
            return;
        PulseSourceOutputInfo o;
        o.index = i->index;
        o.sourceIndex = i->source;
        bool ok = false;
        const qint64 pid = prop(i->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong(&ok);
        o.pid = ok ? pid : -1;
        o.applicationId = prop(i->proplist, PA_PROP_APPLICATION_ID);
        o.processBinary = prop(i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        o.applicationName = prop(i->proplist, PA_PROP_APPLICATION_NAME);
        o.corked = i->corked != 0;
        static_cast<QList<PulseSourceOutputInfo>*>(user)->append(o);
    };
    d->wait(pa_context_get_source_output_info_list(d->ctx, cb, &out), "listing record streams");
    return out;
}

void PulseConnection::setDefaultSource(const QString& name)
{
    int success = 0;
    auto cb = [](pa_context*, int ok, void* user) { *static_cast<int*>(user) = ok; };
    const QByteArray n = name.toUtf8();
    d->wait(pa_context_set_default_source(d->ctx, n.constData(), cb, &success), "setting the default source");
    if (!success)
        throw PulseError(PulseError::Stage::Query, d->contextError(), QStringLiteral("setting the default source"));
}

// ---------------------------------------------------------------------------
// PulseRecordStream: a main loop of its own, run by a worker thread that
// wakes ten times a second and then handles everything that arrived.
// The server sends a packet whenever its source has produced data, which with
// low-latency peers can be hundreds of times a second; waking for each packet
// would cost far more than the audio itself.

namespace {
constexpr int kWakeIntervalMs = 100;
} // namespace

struct PulseRecordStream::Impl {
    QByteArray server;
    int timeoutMs = 5000;
    pa_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;
    int channels = 0;
    DataHandler onData;
    ErrorHandler onError;
    std::atomic<bool> running{false};
    std::atomic<bool> reported{false};
    std::optional<uint32_t> index;
    std::vector<float> silence;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;

    static void contextState(pa_context* c, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const pa_context_state_t st = pa_context_get_state(c);
        if ((st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) && self->running)
            self->report(PulseError(PulseError::Stage::Stream, self->contextError(),
                                    QStringLiteral("the sound server went away")));
    }

    static void streamState(pa_stream* s, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const pa_stream_state_t st = pa_stream_get_state(s);
        if ((st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && self->running)
            self->report(PulseError(PulseError::Stage::Stream, self->contextError(),
                                    QStringLiteral("the record stream ended")));
    }

    static void streamRead(pa_stream* s, size_t, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const size_t frameBytes = sizeof(float) * size_t(self->channels);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0)
                return;
            if (bytes == 0)
                return;
            const qsizetype frames = qsizetype(bytes / frameBytes);
            if (frames > 0 && self->onData && self->running) {
                if (data) {
                    self->onData(static_cast<const float*>(data), frames);
                } else {
                    // A hole: the server lost data here; keep the timeline.
                    self->silence.assign(size_t(frames) * size_t(self->channels), 0.0f);
                    self->onData(self->silence.data(), frames);
                }
            }
            pa_stream_drop(s);
        }
    }

    int contextError() const
    {
        const int e = ctx ? pa_context_errno(ctx) : 0;
        return e ? e : PA_ERR_UNKNOWN;
    }

    void report(const PulseError& error)
    {
        if (reported.exchange(true))
            return;
        if (onError)
            onError(error);
    }

    // On the calling thread, before the worker runs: iterates the loop until
    // `done` holds or the time is up.
    template <typename Pred>
    bool iterateUntil(Pred done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            if (pa_mainloop_prepare(loop, int(left * 1000)) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    // Everything that arrived since the last wake-up, without waiting.
    void dispatchPending()
    {
        while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
        }
    }

    void run()
    {
        while (true) {
            dispatchPending();
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, std::chrono::milliseconds(kWakeIntervalMs), [this] { return stopRequested; })) {
                lock.unlock();
                // What the server sent before the stop still belongs to the
                // recording.
                dispatchPending();
                return;
            }
        }
    }

    // Stops the worker and frees everything; when it returns no handler runs.
    void teardown()
    {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopRequested = true;
            }
            wake.notify_all();
            worker.join();
        }
        running = false;
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (ctx) {
            pa_context_set_state_callback(ctx, nullptr, nullptr);
            pa_context_disconnect(ctx);
            pa_context_unref(ctx);
            ctx = nullptr;
        }
        if (loop) {
            pa_mainloop_free(loop);
            loop = nullptr;
        }
        index.reset();
        stopRequested = false;
    }
};

PulseRecordStream::PulseRecordStream(const QString& server, int timeoutMs)
    : d(std::make_unique<Impl>())
{
    d->server = serverArg(server);
    d->timeoutMs = timeoutMs;
}

PulseRecordStream::~PulseRecordStream()
{
    stop();
}

void PulseRecordStream::start(const QString& sourceName, int sampleRate, int channels, int fragmentFrames,
                              DataHandler onData, ErrorHandler onError)
{
    stop();
    if (sampleRate <= 0 || channels <= 0 || channels > int(PA_CHANNELS_MAX))
        throw PulseError(PulseError::Stage::Create, PA_ERR_INVALID, QStringLiteral("unusable sample format"));
    d->channels = channels;
    d->onData = std::move(onData);
    d->onError = std::move(onError);
    d->reported = false;

    auto fail = [&](PulseError::Stage stage, int err, const QString& what) {
        d->teardown();
        throw PulseError(stage, err, what);
    };

    d->loop = pa_mainloop_new();
    pa_proplist* pl = clientProperties();
    d->ctx = pa_context_new_with_proplist(pa_mainloop_get_api(d->loop), "OVIK", pl);
    pa_proplist_free(pl);
    if (!d->ctx)
        fail(PulseError::Stage::Connect, PA_ERR_INTERNAL, QStringLiteral("cannot make a client"));
    pa_context_set_state_callback(d->ctx, &Impl::contextState, d.get());
    if (pa_context_connect(d->ctx, serverPtr(d->server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        fail(PulseError::Stage::Connect, d->contextError(), QStringLiteral("cannot reach the sound server"));
    const bool connected = d->iterateUntil([&] {
        const pa_context_state_t st = pa_context_get_state(d->ctx);
        return st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
    });
    if (pa_context_get_state(d->ctx) != PA_CONTEXT_READY)
        fail(PulseError::Stage::Connect, connected ? d->contextError() : int(PA_ERR_TIMEOUT),
             QStringLiteral("cannot reach the sound server"));

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    pa_proplist* spl = pa_proplist_new();
    pa_proplist_sets(spl, PA_PROP_MEDIA_ROLE, "production");
    d->stream = pa_stream_new_with_proplist(d->ctx, "OVIK recording", &spec, nullptr, spl);
    pa_proplist_free(spl);
    if (!d->stream)
        fail(PulseError::Stage::Create, d->contextError(), QStringLiteral("cannot make a record stream"));
    pa_stream_set_state_callback(d->stream, &Impl::streamState, d.get());
    pa_stream_set_read_callback(d->stream, &Impl::streamRead, d.get());

    // The server sends what it has at most `fragsize` at a time and holds up
    // to `maxlength` (the server's maximum, several seconds) while this
    // process is slow to read, so a busy moment loses nothing.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = fragmentFrames > 0 ? uint32_t(fragmentFrames) * uint32_t(pa_frame_size(&spec)) : uint32_t(-1);
    const QByteArray src = sourceName.toUtf8();
    if (pa_stream_connect_record(d->stream, src.isEmpty() ? nullptr : src.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        fail(PulseError::Stage::Create, d->contextError(), QStringLiteral("cannot connect the record stream"));

    const bool ready = d->iterateUntil([&] {
        const pa_stream_state_t st = pa_stream_get_state(d->stream);
        return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
    });
    if (pa_stream_get_state(d->stream) != PA_STREAM_READY)
        fail(PulseError::Stage::Start, ready ? d->contextError() : int(PA_ERR_TIMEOUT),
             QStringLiteral("the record stream did not start"));
    const uint32_t idx = pa_stream_get_index(d->stream);
    if (idx != PA_INVALID_INDEX)
        d->index = idx;
    d->running = true;
    d->worker = std::thread([impl = d.get()] { impl->run(); });
}

void PulseRecordStream::stop()
{
    if (d->worker.joinable() && std::this_thread::get_id() == d->worker.get_id())
        return; // called from a handler: the owner stops it later
    d->teardown();
}

bool PulseRecordStream::isRunning() const
{
    return d->running && !d->reported;
}

std::optional<uint32_t> PulseRecordStream::sourceOutputIndex() const
{
    return d->running ? d->index : std::nullopt;
}

} // namespace ovik
