#include "Platform/PulseAudio.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cerrno>
#include <ctime>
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
    s.driver = QString::fromUtf8(i->driver ? i->driver : "");
    return s;
}

// Detaches a stream's callbacks, disconnects it and lets it go.
void releaseStream(pa_stream*& stream)
{
    if (!stream)
        return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

// Detaches a context's state callback, disconnects it and lets it go.
void releaseContext(pa_context*& ctx)
{
    if (!ctx)
        return;
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
}

// A server refuses a connection while its queue of connections not yet
// taken is full (PulseAudio keeps five): a busy server, with several clients
// connecting at once, does so for a moment. Such a refusal is tried again
// for a short while, with growing pauses, before it counts.
class RefusalRetry {
public:
    explicit RefusalRetry(int timeoutMs)
        : m_windowMs(std::min(timeoutMs, 2000))
    {
        m_timer.start();
    }

    // True, after a pause, when a connection that ended with `error` is
    // worth another try.
    bool again(int error)
    {
        if (error != PA_ERR_CONNECTIONREFUSED)
            return false;
        const qint64 left = m_windowMs - m_timer.elapsed();
        if (left <= 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(m_pauseMs, left)));
        m_pauseMs = std::min(m_pauseMs * 2, 250);
        return true;
    }

private:
    QElapsedTimer m_timer;
    int m_windowMs;
    int m_pauseMs = 20;
};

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
        releaseContext(ctx);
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
    const QByteArray srv = serverArg(server);
    RefusalRetry retry(timeoutMs);
    for (;;) {
        pa_proplist* pl = clientProperties();
        d->ctx = pa_context_new_with_proplist(pa_mainloop_get_api(d->loop), "OVIK", pl);
        pa_proplist_free(pl);
        if (!d->ctx)
            throw PulseError(PulseError::Stage::Connect, PA_ERR_INTERNAL, QStringLiteral("cannot make a client"));
        int error = 0;
        if (pa_context_connect(d->ctx, serverPtr(srv), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = d->contextError();
        } else {
            const bool ok = d->iterateUntil([&] {
                const pa_context_state_t st = pa_context_get_state(d->ctx);
                return st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
            });
            if (pa_context_get_state(d->ctx) == PA_CONTEXT_READY)
                return;
            error = ok ? d->contextError() : int(PA_ERR_TIMEOUT);
        }
        releaseContext(d->ctx);
        if (!retry.again(error))
            throw PulseError(PulseError::Stage::Connect, error, QStringLiteral("cannot reach the sound server"));
    }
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
// RecordLoop: a single-threaded event loop behind pa_mainloop_api for the
// record streams. The library's own loop writes to a wake-up pipe whenever an
// event is switched on or off and polls once per message part; a record
// stream on a low-latency source gets hundreds of small packets a second, and
// those extra system calls cost more than the audio itself. This loop is only
// ever run by one thread at a time, so it needs no wake-up at all: deferred
// events run before the poll, and the poll does not wait while any is due.

namespace {

// The library marks times on the monotonic clock with this bit in tv_usec.
constexpr suseconds_t kRtClockBit = suseconds_t(1) << 30;

int64_t monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t wallUs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A library time on the monotonic clock, in microseconds.
int64_t dueTime(const timeval& tv)
{
    if (tv.tv_usec & kRtClockBit)
        return int64_t(tv.tv_sec) * 1000000 + (tv.tv_usec & ~kRtClockBit);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec - wallUs() + monotonicUs();
}

class RecordLoop {
public:
    RecordLoop()
    {
        m_api.userdata = this;
        m_api.io_new = &ioNew;
        m_api.io_enable = &ioEnable;
        m_api.io_free = &ioFree;
        m_api.io_set_destroy = &ioSetDestroy;
        m_api.time_new = &timeNew;
        m_api.time_restart = &timeRestart;
        m_api.time_free = &timeFree;
        m_api.time_set_destroy = &timeSetDestroy;
        m_api.defer_new = &deferNew;
        m_api.defer_enable = &deferEnable;
        m_api.defer_free = &deferFree;
        m_api.defer_set_destroy = &deferSetDestroy;
        m_api.quit = [](pa_mainloop_api*, int) {};
    }

    ~RecordLoop()
    {
        for (auto& e : m_io)
            e->dead = true;
        for (auto& e : m_time)
            e->dead = true;
        for (auto& e : m_defer)
            e->dead = true;
        collect();
    }

    RecordLoop(const RecordLoop&) = delete;
    RecordLoop& operator=(const RecordLoop&) = delete;

    pa_mainloop_api* api() { return &m_api; }

    // Runs the deferred events, waits up to `timeoutMs` (not at all when a
    // deferred event ran) for input or a due timer and handles what came.
    // Returns how many handlers ran, or -1 when the poll failed.
    int iterate(int timeoutMs)
    {
        int ran = 0;
        for (size_t i = 0; i < m_defer.size(); ++i) {
            Defer* e = m_defer[i].get();
            if (!e->dead && e->enabled) {
                e->cb(&m_api, reinterpret_cast<pa_defer_event*>(e), e->userdata);
                ++ran;
            }
        }
        for (const auto& e : m_defer) {
            if (!e->dead && e->enabled)
                timeoutMs = 0;
        }
        const int64_t now = monotonicUs();
        for (const auto& e : m_time) {
            if (!e->dead && e->enabled) {
                const int64_t waitMs = std::max<int64_t>(0, (e->due - now + 999) / 1000);
                if (timeoutMs < 0 || waitMs < timeoutMs)
                    timeoutMs = int(waitMs);
            }
        }
        if (ran > 0)
            timeoutMs = 0;

        m_pollIo.clear();
        m_pollFds.clear();
        for (const auto& e : m_io) {
            if (e->dead || !e->events)
                continue;
            pollfd p{};
            p.fd = e->fd;
            p.events = short(((e->events & PA_IO_EVENT_INPUT) ? POLLIN : 0)
                             | ((e->events & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0));
            m_pollFds.push_back(p);
            m_pollIo.push_back(e.get());
        }
        const int ready = ::poll(m_pollFds.data(), nfds_t(m_pollFds.size()), timeoutMs);
        if (ready < 0 && errno != EINTR)
            return -1;
        for (size_t i = 0; ready > 0 && i < m_pollFds.size(); ++i) {
            Io* e = m_pollIo[i];
            const short r = m_pollFds[i].revents;
            if (!r || e->dead)
                continue;
            const int flags = ((r & POLLIN) ? PA_IO_EVENT_INPUT : 0) | ((r & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0)
                | ((r & POLLHUP) ? PA_IO_EVENT_HANGUP : 0) | ((r & (POLLERR | POLLNVAL)) ? PA_IO_EVENT_ERROR : 0);
            e->cb(&m_api, reinterpret_cast<pa_io_event*>(e), e->fd, pa_io_event_flags_t(flags), e->userdata);
            ++ran;
        }
        const int64_t after = monotonicUs();
        for (size_t i = 0; i < m_time.size(); ++i) {
            Time* e = m_time[i].get();
            if (e->dead || !e->enabled || e->due > after)
                continue;
            e->enabled = false;
            e->cb(&m_api, reinterpret_cast<pa_time_event*>(e), &e->when, e->userdata);
            ++ran;
        }
        collect();
        return ran;
    }

private:
    struct Io {
        RecordLoop* loop;
        int fd;
        pa_io_event_flags_t events;
        pa_io_event_cb_t cb;
        void* userdata;
        pa_io_event_destroy_cb_t destroy = nullptr;
        bool dead = false;
    };
    struct Time {
        RecordLoop* loop;
        bool enabled = false;
        int64_t due = 0;
        timeval when{};
        pa_time_event_cb_t cb;
        void* userdata;
        pa_time_event_destroy_cb_t destroy = nullptr;
        bool dead = false;
    };
    struct Defer {
        RecordLoop* loop;
        bool enabled = true;
        pa_defer_event_cb_t cb;
        void* userdata;
        pa_defer_event_destroy_cb_t destroy = nullptr;
        bool dead = false;
    };

    static RecordLoop* self(pa_mainloop_api* a) { return static_cast<RecordLoop*>(a->userdata); }

    static pa_io_event* ioNew(pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb, void* ud)
    {
        auto e = std::make_unique<Io>(Io{self(a), fd, events, cb, ud});
        Io* raw = e.get();
        self(a)->m_io.push_back(std::move(e));
        return reinterpret_cast<pa_io_event*>(raw);
    }
    static void ioEnable(pa_io_event* e, pa_io_event_flags_t events) { reinterpret_cast<Io*>(e)->events = events; }
    static void ioFree(pa_io_event* e) { reinterpret_cast<Io*>(e)->dead = true; }
    static void ioSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t cb) { reinterpret_cast<Io*>(e)->destroy = cb; }

    static void setTime(Time* e, const timeval* tv)
    {
        e->enabled = tv != nullptr;
        if (tv) {
            e->when = *tv;
            e->due = dueTime(*tv);
        }
    }
    static pa_time_event* timeNew(pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb, void* ud)
    {
        auto e = std::make_unique<Time>();
        e->loop = self(a);
        e->cb = cb;
        e->userdata = ud;
        setTime(e.get(), tv);
        Time* raw = e.get();
        self(a)->m_time.push_back(std::move(e));
        return reinterpret_cast<pa_time_event*>(raw);
    }
    static void timeRestart(pa_time_event* e, const timeval* tv) { setTime(reinterpret_cast<Time*>(e), tv); }
    static void timeFree(pa_time_event* e) { reinterpret_cast<Time*>(e)->dead = true; }
    static void timeSetDestroy(pa_time_event* e, pa_time_event_destroy_cb_t cb)
    {
        reinterpret_cast<Time*>(e)->destroy = cb;
    }

    static pa_defer_event* deferNew(pa_mainloop_api* a, pa_defer_event_cb_t cb, void* ud)
    {
        auto e = std::make_unique<Defer>();
        e->loop = self(a);
        e->cb = cb;
        e->userdata = ud;
        Defer* raw = e.get();
        self(a)->m_defer.push_back(std::move(e));
        return reinterpret_cast<pa_defer_event*>(raw);
    }
    static void deferEnable(pa_defer_event* e, int b) { reinterpret_cast<Defer*>(e)->enabled = b != 0; }
    static void deferFree(pa_defer_event* e) { reinterpret_cast<Defer*>(e)->dead = true; }
    static void deferSetDestroy(pa_defer_event* e, pa_defer_event_destroy_cb_t cb)
    {
        reinterpret_cast<Defer*>(e)->destroy = cb;
    }

    // Frees the events whose owners let them go; their destroy handlers run
    // now, outside any dispatch.
    void collect()
    {
        bool more = true;
        while (more) {
            more = false;
            more |= sweep(m_io, [this](Io* e) {
                if (e->destroy)
                    e->destroy(&m_api, reinterpret_cast<pa_io_event*>(e), e->userdata);
            });
            more |= sweep(m_time, [this](Time* e) {
                if (e->destroy)
                    e->destroy(&m_api, reinterpret_cast<pa_time_event*>(e), e->userdata);
            });
            more |= sweep(m_defer, [this](Defer* e) {
                if (e->destroy)
                    e->destroy(&m_api, reinterpret_cast<pa_defer_event*>(e), e->userdata);
            });
        }
    }

    // Removes the dead events of one list, then runs their destroy handlers
    // (which may free further events); true when any was removed.
    template <typename T, typename F>
    static bool sweep(std::vector<std::unique_ptr<T>>& list, F destroy)
    {
        std::vector<std::unique_ptr<T>> dead;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->dead) {
                dead.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& e : dead)
            destroy(e.get());
        return !dead.empty();
    }

    pa_mainloop_api m_api{};
    std::vector<std::unique_ptr<Io>> m_io;
    std::vector<std::unique_ptr<Time>> m_time;
    std::vector<std::unique_ptr<Defer>> m_defer;
    std::vector<pollfd> m_pollFds;
    std::vector<Io*> m_pollIo;
};

} // namespace

// ---------------------------------------------------------------------------
// Pieces shared by the record and playback streams.

namespace {

// Runs `loop` on the calling thread until `done` holds; false when the time
// is up or the loop failed.
template <typename Pred>
bool iterateLoopUntil(RecordLoop& loop, int timeoutMs, Pred done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        if (loop.iterate(int(left)) < 0)
            return false;
    }
    return true;
}

// An eventfd watched by a stream's loop, so that a thread blocked in the
// loop's poll wakes at once when the stream is stopped.
struct LoopWaker {
    int fd = -1;
    pa_io_event* event = nullptr;

    void attach(RecordLoop& loop)
    {
        fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0)
            return;
        event = loop.api()->io_new(loop.api(), fd, PA_IO_EVENT_INPUT,
                                   [](pa_mainloop_api*, pa_io_event*, int f, pa_io_event_flags_t, void*) {
                                       uint64_t v = 0;
                                       while (::read(f, &v, sizeof v) > 0) {
                                       }
                                   },
                                   nullptr);
    }
    void wake() const
    {
        if (fd < 0)
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    // The loop frees the event; the descriptor is closed after the loop.
    void detach(RecordLoop* loop)
    {
        if (event && loop)
            loop->api()->io_free(event);
        event = nullptr;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

pa_proplist* streamProperties(const char* role, const PulseStreamOptions& options)
{
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_MEDIA_ROLE, role);
    for (const auto& [key, value] : options.properties)
        pa_proplist_sets(pl, key.constData(), value.constData());
    return pl;
}

std::optional<int64_t> readLatency(pa_stream* s)
{
    pa_usec_t usec = 0;
    int negative = 0;
    if (!s || pa_stream_get_latency(s, &usec, &negative) < 0)
        return std::nullopt;
    return negative ? -int64_t(usec) : int64_t(usec);
}

constexpr int64_t kNoLatency = std::numeric_limits<int64_t>::min();

// The worker of a low-latency stream: it wakes once every `periodUs` on the
// monotonic clock (at once when the waker fires), handles everything the
// server sent since and runs `tick`. The server sends a live source's audio
// in as many pieces as it likes, often a few samples each; waking for every
// piece would cost far more than the audio.
template <typename Tick>
void runPaced(RecordLoop& loop, const LoopWaker& waker, const std::atomic<bool>& stop, int64_t periodUs, Tick tick)
{
    int64_t next = monotonicUs() + periodUs;
    while (!stop.load()) {
        const int64_t wait = next - monotonicUs();
        if (wait > 0) {
            pollfd p{};
            p.fd = waker.fd;
            p.events = POLLIN;
            timespec ts{};
            ts.tv_sec = time_t(wait / 1000000);
            ts.tv_nsec = long(wait % 1000000) * 1000;
            ::ppoll(&p, waker.fd >= 0 ? 1 : 0, &ts, nullptr);
            if (stop.load())
                return;
        }
        for (int i = 0; i < 64; ++i) {
            const int ran = loop.iterate(0);
            if (ran <= 0)
                break;
        }
        tick();
        const int64_t now = monotonicUs();
        next += periodUs;
        if (next <= now)
            next = now + periodUs;
    }
}

// What the record and playback streams share: a loop of their own with one
// client and one stream on it, the worker thread that runs the loop, and how
// a failure of the server or the stream reaches the owner once.
struct StreamCore {
    using ErrorHandler = std::function<void(const PulseError& error)>;

    // "record" or "playback", in the messages.
    const char* kind = "";
    QByteArray server;
    int timeoutMs = 5000;
    std::unique_ptr<RecordLoop> loop;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;
    ErrorHandler onError;
    std::atomic<bool> running{false};
    std::atomic<bool> reported{false};
    std::atomic<bool> stopFlag{false};
    std::optional<uint32_t> index;
    LoopWaker waker;
    std::atomic<int64_t> latency{kNoLatency};
    std::thread worker;

    StreamCore(const char* streamKind, const QString& serverName, int timeout)
        : kind(streamKind)
        , server(serverArg(serverName))
        , timeoutMs(timeout)
    {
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

    static void contextState(pa_context* c, void* user)
    {
        auto* self = static_cast<StreamCore*>(user);
        const pa_context_state_t st = pa_context_get_state(c);
        if ((st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) && self->running)
            self->report(PulseError(PulseError::Stage::Stream, self->contextError(),
                                    QStringLiteral("the sound server went away")));
    }

    static void streamState(pa_stream* s, void* user)
    {
        auto* self = static_cast<StreamCore*>(user);
        const pa_stream_state_t st = pa_stream_get_state(s);
        if ((st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && self->running)
            self->report(PulseError(PulseError::Stage::Stream, self->contextError(),
                                    QStringLiteral("the %1 stream ended").arg(QLatin1String(self->kind))));
    }

    // Frees what start() made so far and throws.
    [[noreturn]] void fail(PulseError::Stage stage, int err, const QString& what)
    {
        release();
        throw PulseError(stage, err, what);
    }

    // On the calling thread, before the worker runs: a loop and a client
    // connected to the server.
    void connectClient()
    {
        loop = std::make_unique<RecordLoop>();
        RefusalRetry retry(timeoutMs);
        for (;;) {
            pa_proplist* pl = clientProperties();
            ctx = pa_context_new_with_proplist(loop->api(), "OVIK", pl);
            pa_proplist_free(pl);
            if (!ctx)
                fail(PulseError::Stage::Connect, PA_ERR_INTERNAL, QStringLiteral("cannot make a client"));
            pa_context_set_state_callback(ctx, &StreamCore::contextState, this);
            int error = 0;
            if (pa_context_connect(ctx, serverPtr(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                error = contextError();
            } else {
                const bool connected = iterateLoopUntil(*loop, timeoutMs, [&] {
                    const pa_context_state_t st = pa_context_get_state(ctx);
                    return st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
                });
                if (pa_context_get_state(ctx) == PA_CONTEXT_READY)
                    return;
                error = connected ? contextError() : int(PA_ERR_TIMEOUT);
            }
            if (!retry.again(error))
                fail(PulseError::Stage::Connect, error, QStringLiteral("cannot reach the sound server"));
            releaseContext(ctx);
        }
    }

    // The stream (named by the options, else `defaultName`), not yet
    // connected.
    void makeStream(const pa_sample_spec& spec, const char* defaultName, const PulseStreamOptions& options)
    {
        pa_proplist* spl = streamProperties("production", options);
        const QByteArray streamName = options.name.isEmpty() ? QByteArray(defaultName) : options.name;
        stream = pa_stream_new_with_proplist(ctx, streamName.constData(), &spec, nullptr, spl);
        pa_proplist_free(spl);
        if (!stream)
            fail(PulseError::Stage::Create, contextError(),
                 QStringLiteral("cannot make a %1 stream").arg(QLatin1String(kind)));
        pa_stream_set_state_callback(stream, &StreamCore::streamState, this);
    }

    // Waits until the connected stream runs and notes its index.
    void awaitReady()
    {
        const bool ready = iterateLoopUntil(*loop, timeoutMs, [&] {
            const pa_stream_state_t st = pa_stream_get_state(stream);
            return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
        });
        if (pa_stream_get_state(stream) != PA_STREAM_READY)
            fail(PulseError::Stage::Start, ready ? contextError() : int(PA_ERR_TIMEOUT),
                 QStringLiteral("the %1 stream did not start").arg(QLatin1String(kind)));
        const uint32_t idx = pa_stream_get_index(stream);
        if (idx != PA_INVALID_INDEX)
            index = idx;
    }

    template <typename Run>
    void startWorker(const char* threadName, Run run)
    {
        running = true;
        worker = std::thread([threadName, run = std::move(run)] {
            pthread_setname_np(pthread_self(), threadName);
            run();
        });
    }

    bool onWorker() const
    {
        return worker.joinable() && std::this_thread::get_id() == worker.get_id();
    }

    // Wakes the worker (`wakeMore` first wakes whatever else it may wait on)
    // and waits for it to end.
    template <typename WakeMore>
    void joinWorker(WakeMore wakeMore)
    {
        if (!worker.joinable())
            return;
        stopFlag = true;
        wakeMore();
        waker.wake();
        worker.join();
    }

    // Frees everything; the worker has ended.
    void release()
    {
        running = false;
        waker.detach(loop.get());
        releaseStream(stream);
        releaseContext(ctx);
        loop.reset();
        waker.close();
        index.reset();
        stopFlag = false;
        latency = kNoLatency;
    }

    bool isRunning() const
    {
        return running && !reported;
    }

    std::optional<uint32_t> runningIndex() const
    {
        return running ? index : std::nullopt;
    }

    std::optional<int64_t> latencyMicros() const
    {
        const int64_t l = latency.load();
        return l == kNoLatency ? std::nullopt : std::optional<int64_t>(l);
    }
};
} // namespace

// ---------------------------------------------------------------------------
// PulseRecordStream: a main loop of its own, run by a worker thread that
// wakes ten times a second and then handles everything that arrived.
// The server sends a packet whenever its source has produced data, which with
// low-latency peers can be hundreds of times a second; waking for each packet
// would cost far more than the audio itself.

namespace {
constexpr int kWakeIntervalMs = 100;
} // namespace

struct PulseRecordStream::Impl : StreamCore {
    int channels = 0;
    DataHandler onData;
    std::vector<float> silence;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    // Low-latency mode: the worker wakes once per fragment instead.
    bool lowLatency = false;
    int64_t periodUs = 10000;

    using StreamCore::StreamCore;

    // Hands on everything the stream holds. It runs once per wake-up rather
    // than from a read handler per packet: every library call costs a system
    // call of its own, so the loop only peeks and drops until nothing is left.
    static void readAll(pa_stream* s, Impl* self)
    {
        if (!s)
            return;
        const size_t frameBytes = sizeof(float) * size_t(self->channels);
        while (true) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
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

    // Everything that arrived since the last wake-up, without waiting.
    void dispatchPending()
    {
        while (loop->iterate(0) > 0) {
        }
        readAll(stream, this);
    }

    void run()
    {
        if (lowLatency) {
            // One wake-up per fragment.
            runPaced(*loop, waker, stopFlag, periodUs, [this] {
                readAll(stream, this);
                if (const auto l = readLatency(stream))
                    latency = *l;
            });
            dispatchPending();
            return;
        }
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
        joinWorker([this] {
            {
                std::lock_guard lock(mutex);
                stopRequested = true;
            }
            wake.notify_all();
        });
        release();
        stopRequested = false;
    }
};

PulseRecordStream::PulseRecordStream(const QString& server, int timeoutMs)
    : d(std::make_unique<Impl>("record", server, timeoutMs))
{
}

PulseRecordStream::~PulseRecordStream()
{
    stop();
}

void PulseRecordStream::start(const QString& sourceName, int sampleRate, int channels, int fragmentFrames,
                              DataHandler onData, ErrorHandler onError)
{
    start(sourceName, sampleRate, channels, fragmentFrames, std::move(onData), std::move(onError),
          PulseStreamOptions());
}

void PulseRecordStream::start(const QString& sourceName, int sampleRate, int channels, int fragmentFrames,
                              DataHandler onData, ErrorHandler onError, const PulseStreamOptions& options)
{
    stop();
    d->lowLatency = options.lowLatency;
    d->periodUs = fragmentFrames > 0 && sampleRate > 0 ? int64_t(fragmentFrames) * 1000000 / sampleRate : 10000;
    if (sampleRate <= 0 || channels <= 0 || channels > int(PA_CHANNELS_MAX))
        throw PulseError(PulseError::Stage::Create, PA_ERR_INVALID, QStringLiteral("unusable sample format"));
    d->channels = channels;
    d->onData = std::move(onData);
    d->onError = std::move(onError);
    d->reported = false;

    d->connectClient();

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    d->makeStream(spec, "OVIK recording", options);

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
    int flags = PA_STREAM_ADJUST_LATENCY;
    if (options.lowLatency)
        flags |= PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE;
    if (pa_stream_connect_record(d->stream, src.isEmpty() ? nullptr : src.constData(), &attr,
                                 pa_stream_flags_t(flags)) < 0)
        d->fail(PulseError::Stage::Create, d->contextError(), QStringLiteral("cannot connect the record stream"));

    d->awaitReady();
    if (options.lowLatency)
        d->waker.attach(*d->loop);
    d->startWorker("ovik.pulse.rec", [impl = d.get()] { impl->run(); });
}

void PulseRecordStream::stop()
{
    if (d->onWorker())
        return; // called from a handler: the owner stops it later
    d->teardown();
}

bool PulseRecordStream::isRunning() const
{
    return d->isRunning();
}

std::optional<uint32_t> PulseRecordStream::sourceOutputIndex() const
{
    return d->runningIndex();
}

std::optional<int64_t> PulseRecordStream::latencyMicros() const
{
    return d->latencyMicros();
}

// ---------------------------------------------------------------------------
// PulsePlaybackStream: a loop of its own whose thread sleeps in poll until
// the server asks for data, then fills the request from the fill handler.

struct PulsePlaybackStream::Impl : StreamCore {
    size_t frameBytes = 0;
    FillHandler fill;

    using StreamCore::StreamCore;

    // The server wants `nbytes` more. They are written into the library's
    // own memory block, so this path allocates nothing itself.
    static void writeRequest(pa_stream* s, size_t nbytes, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        while (nbytes >= self->frameBytes) {
            void* data = nullptr;
            size_t bytes = nbytes;
            if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data)
                return;
            bytes = std::min(bytes, nbytes);
            bytes -= bytes % self->frameBytes;
            if (bytes == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            const qsizetype frames = qsizetype(bytes / self->frameBytes);
            if (self->fill)
                self->fill(static_cast<float*>(data), frames);
            else
                std::fill_n(static_cast<float*>(data), bytes / sizeof(float), 0.0f);
            if (pa_stream_write(s, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            nbytes -= bytes;
        }
    }

    // Sleeps until the server asks for more (or the stop wakes it): the
    // server asks in pieces of the request size, so this wakes about once
    // per piece, and an answer never waits for a timer.
    void run()
    {
        while (!stopFlag.load()) {
            if (loop->iterate(-1) < 0)
                break;
            if (const auto l = readLatency(stream))
                latency = *l;
        }
    }

    void teardown()
    {
        joinWorker([] {});
        release();
    }
};

PulsePlaybackStream::PulsePlaybackStream(const QString& server, int timeoutMs)
    : d(std::make_unique<Impl>("playback", server, timeoutMs))
{
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    stop();
}

void PulsePlaybackStream::start(const QString& sinkName, int sampleRate, int channels, int targetFrames,
                                int requestFrames, FillHandler fill, ErrorHandler onError,
                                const PulseStreamOptions& options)
{
    stop();
    if (sampleRate <= 0 || channels <= 0 || channels > int(PA_CHANNELS_MAX))
        throw PulseError(PulseError::Stage::Create, PA_ERR_INVALID, QStringLiteral("unusable sample format"));
    d->frameBytes = sizeof(float) * size_t(channels);
    d->fill = std::move(fill);
    d->onError = std::move(onError);
    d->reported = false;

    d->connectClient();

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = uint8_t(channels);
    d->makeStream(spec, "OVIK playback", options);
    pa_stream_set_write_callback(d->stream, &Impl::writeRequest, d.get());

    const uint32_t frameBytes = uint32_t(pa_frame_size(&spec));
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = targetFrames > 0 ? uint32_t(targetFrames) * frameBytes : uint32_t(-1);
    // Live audio: the stream never stops to fill up again after running
    // short; what comes too late is skipped, so the delay stays as it was.
    attr.prebuf = 0;
    attr.minreq = requestFrames > 0 ? uint32_t(requestFrames) * frameBytes : uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const QByteArray sink = sinkName.toUtf8();
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(d->stream, sink.isEmpty() ? nullptr : sink.constData(), &attr, flags, nullptr,
                                   nullptr)
        < 0)
        d->fail(PulseError::Stage::Create, d->contextError(), QStringLiteral("cannot connect the playback stream"));

    d->awaitReady();
    d->waker.attach(*d->loop);
    d->startWorker("ovik.pulse.play", [impl = d.get()] { impl->run(); });
}

void PulsePlaybackStream::stop()
{
    if (d->onWorker())
        return; // called from a handler: the owner stops it later
    d->teardown();
}

bool PulsePlaybackStream::isRunning() const
{
    return d->isRunning();
}

std::optional<uint32_t> PulsePlaybackStream::sinkInputIndex() const
{
    return d->runningIndex();
}

std::optional<int64_t> PulsePlaybackStream::latencyMicros() const
{
    return d->latencyMicros();
}

} // namespace ovik
