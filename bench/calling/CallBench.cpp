// One call on the local path: two call sessions, each on a PulseAudio server
// of its own run as a desktop would run it (shared memory, no test
// loopbacks), talking through the signalling and relay stand-ins on
// 127.0.0.1. The callee runs in a child process, so that its CPU time is one
// end's alone.
//
// Mouth-to-ear latency: noise bursts are played into the caller's
// microphone; the caller's microphone and the callee's speaker (its sink's
// monitor) are both read here with low-latency streams stamped on
// CLOCK_MONOTONIC, and each burst's cross-correlation lag between the two is
// its latency. The parts come from the two ends' own figures.
//
// CPU: the callee's process CPU time from its start to its end of the call,
// divided by the call's seconds, as a share of one core.
//
// A stall: halfway through, the relay's thread is held up for 500 ms (as a
// network that stops and then delivers everything at once), ending 0.6 s
// before a burst; the bursts after it show how soon the delay is back
// (target: under 150 ms from 2 s after the stall on). The median leaves out
// the bursts from the stall up to 2 s after it. OVIK_BENCH_STALL_MS sets the
// stall's length (0: none).
//
//   bench_calling [seconds]   (default 20)
//
// The servers' microphone and speaker are null sinks; two 20 ms loopbacks
// clock them in small periods as sound cards are (OVIK_BENCH_NO_CLOCKING=1
// leaves them rendering ahead in large blocks, which reach a reader as
// bursts).
//
// Environment: OVIK_BENCH_PULSE_SCRIPT names another server script of the
// same form as tests/support/services/pulse.sh; OVIK_BENCH_FEC=1 turns on
// forward error correction; OVIK_BENCH_VERBOSE=1 prints the callee's buffer
// every second.
#include "Calling/CallAudioEngine.h"
#include "Calling/CallMediaPipeline.h"
#include "Calling/CallSession.h"
#include "Calling/CallTrace.h"
#include "Correlation.h"
#include "FakeCallSignalServer.h"
#include "FakeUdpRelay.h"
#include "Platform/PulseAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>
#include <cstdlib>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

using namespace ovik;

namespace {

constexpr int kRate = 48000;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Runs the event loop until `done` holds, looking every 20 ms; the thread
// sleeps in between instead of spinning.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer tick;
    bool ok = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        } else if (t.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    tick.start(20);
    loop.exec();
    return ok;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each thread's wake-ups (voluntary context switches) by name, from /proc.
QMap<QString, double> threadWakeups()
{
    QMap<QString, double> out;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + t + "/comm");
        QFile status("/proc/self/task/" + t + "/status");
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                out[name] += line.mid(24).trimmed().toDouble();
        }
    }
    return out;
}

// Each thread's CPU seconds by name, from /proc.
QMap<QString, double> threadCpu()
{
    QMap<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('(');
        const int close = stat.lastIndexOf(')');
        const QString name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        out[name] += (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
    }
    return out;
}

CallConfiguration configuration(const QUrl& signaling, quint16 relayPort, const QString& audioServer)
{
    CallConfiguration c;
    c.signalingURL = signaling;
    c.relayHost = QStringLiteral("127.0.0.1");
    c.relayPort = relayPort;
    c.codec = CallCodecKind::pcm16;
    c.forwardErrorCorrection = qEnvironmentVariable("OVIK_BENCH_FEC") == QLatin1String("1");
    c.recordsAudio = false;
    c.audioServer = audioServer;
    return c;
}

// ---------------------------------------------------------------------------
// The callee, in its own process.

int runPeer(const QStringList& args)
{
    const QUrl signaling(args.value(0));
    const quint16 relayPort = quint16(args.value(1).toUInt());
    const QString server = args.value(2);
    const QString room = args.value(3);
    CallTrace::isEnabled = false;

    CallSession session(configuration(signaling, relayPort, server), QDir::tempPath());
    const double cpu0 = cpuSeconds();
    const QMap<QString, double> threads0 = threadCpu();
    QElapsedTimer wall;
    wall.start();
    session.start(room, CallSide::callee);

    // Samples of what this end measures while the call runs.
    double jitterBufferMs = 0, ringMs = 0, playbackMs = 0, captureMs = 0;
    int samples = 0, latencySamples = 0;
    // The call's threads end with it: their figures are read while it runs.
    QMap<QString, double> threadsDuring;
    QMap<QString, double> wakeupsFirst, wakeupsLast;
    QElapsedTimer wakeClock;
    double wakeSeconds = 0;
    QObject::connect(&session, &CallSession::qualityChanged, [&] {
        threadsDuring = threadCpu();
        if (wakeupsFirst.isEmpty()) {
            wakeupsFirst = threadWakeups();
            wakeClock.start();
        } else {
            wakeupsLast = threadWakeups();
            wakeSeconds = wakeClock.elapsed() / 1000.0;
        }
        const auto p = session.pipeline();
        if (!p || session.state().kind != CallState::Kind::active)
            return;
        const auto history = p->qualityHistory();
        if (history.isEmpty())
            return;
        if (qEnvironmentVariableIsSet("OVIK_BENCH_VERBOSE")) {
            const auto j = p->jitterStatistics();
            std::fprintf(stderr, "callee: buffer %.0f ms, ring %.1f ms, target %.1f, underruns %llu, jitter %.2f ms\n",
                         history.last().jitterBufferMilliseconds,
                         session.quality().jitterBufferMilliseconds - history.last().jitterBufferMilliseconds,
                         j.targetFrames, (unsigned long long)j.underruns, j.jitterMilliseconds);
        }
        jitterBufferMs += history.last().jitterBufferMilliseconds;
        ringMs += session.quality().jitterBufferMilliseconds - history.last().jitterBufferMilliseconds;
        ++samples;
        const auto play = p->audio().playbackLatencyMicros();
        const auto capture = p->audio().captureLatencyMicros();
        if (play && capture) {
            playbackMs += double(*play) / 1000.0;
            captureMs += double(*capture) / 1000.0;
            ++latencySamples;
        }
    });
    {
        // Woken by the session itself, so that waiting costs no wake-ups.
        QEventLoop loop;
        QObject::connect(&session, &CallSession::stateChanged, &loop, [&] {
            if (session.state().kind == CallState::Kind::ended)
                loop.quit();
        });
        if (session.state().kind != CallState::Kind::ended)
            loop.exec();
    }
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = wall.elapsed() / 1000.0;
    QJsonObject threads;
    for (auto it = threadsDuring.begin(); it != threadsDuring.end(); ++it)
        threads.insert(it.key(), it.value() - threads0.value(it.key()));
    QJsonObject wakeups;
    for (auto it = wakeupsLast.begin(); it != wakeupsLast.end() && wakeSeconds > 0; ++it)
        wakeups.insert(it.key(), (it.value() - wakeupsFirst.value(it.key())) / wakeSeconds);
    const auto outcome = session.lastOutcome();
    QJsonObject result{
        {"cpu", cpu},
        {"seconds", seconds},
        {"activeSeconds", outcome ? outcome->duration : 0.0},
        {"jitterBufferMs", samples ? jitterBufferMs / samples : 0.0},
        {"ringMs", samples ? ringMs / samples : 0.0},
        {"playbackMs", latencySamples ? playbackMs / latencySamples : 0.0},
        {"captureMs", latencySamples ? captureMs / latencySamples : 0.0},
        {"threads", threads},
        {"wakeupsPerSecond", wakeups},
    };
    if (outcome && !outcome->quality.samples.isEmpty()) {
        const auto& last = outcome->quality.samples.last();
        result.insert("roundTripMs", outcome->quality.averageRoundTripMilliseconds());
        result.insert("averageMOS", outcome->quality.averageMOS());
        result.insert("underruns", double(last.underruns));
        result.insert("concealed", double(last.concealedFrames));
        result.insert("inboundKbps", last.inboundKilobitsPerSecond);
    }
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------
// The caller, the stand-ins and the measurement.

struct Server {
    QString dir;
    QHash<QString, QString> vars;
};

bool runScript(const QString& script, const QString& cmd, const QString& dir)
{
    QProcess p;
    p.start("bash", {script, cmd, dir});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool pactl(const QString& server, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server);
    p.setProcessEnvironment(env);
    p.start("pactl", args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::optional<Server> startServer(const QString& script, const QString& dir)
{
    if (!runScript(script, "start", dir))
        return std::nullopt;
    QFile env(dir + "/pulse.env");
    if (!env.open(QIODevice::ReadOnly))
        return std::nullopt;
    Server s{dir, {}};
    for (const QByteArray& line : env.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            s.vars.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    // The microphone and the speaker are null sinks here, which render
    // ahead in blocks of up to two seconds unless something reads them with
    // a small latency; a sound card runs on its own clock in small periods.
    // Two 20 ms loopbacks (as on the test server) make them behave so.
    const QString server = s.vars.value("PULSE_SERVER");
    const QString mic = s.vars.value("OVIK_TEST_MIC_SOURCE");
    const QString speaker = s.vars.value("OVIK_TEST_SYSTEM_SINK") + ".monitor";
    if (qEnvironmentVariable("OVIK_BENCH_NO_CLOCKING") != QLatin1String("1")) {
        pactl(server, {"load-module", "module-null-sink", "sink_name=bench_clock"});
        for (const QString& source : {mic, speaker})
            pactl(server, {"load-module", "module-loopback", "source=" + source, "sink=bench_clock", "latency_msec=20",
                           "source_dont_move=true", "sink_dont_move=true"});
    }
    return s;
}

// A low-latency reader of one source that stamps every block on arrival.
class StampedReader {
public:
    StampedReader(const QString& server, const QString& source) : m_stream(server), m_source(source) {}
    bool start()
    {
        PulseStreamOptions o;
        o.lowLatency = true;
        o.name = "OVIK bench reference";
        try {
            m_stream.start(m_source, kRate, 1, kRate / 100,
                           [this](const float* data, qsizetype frames) {
                               const int64_t now = monotonicMicros();
                               std::lock_guard lock(m_mutex);
                               m_samples.insert(m_samples.end(), data, data + frames);
                               // When sample 0 would have arrived had this
                               // block come without delay; the smallest over
                               // all blocks is the stream's own timeline.
                               const int64_t zero = now - int64_t(double(m_samples.size()) * 1e6 / kRate);
                               m_zero = m_blocks++ ? std::min(m_zero, zero) : zero;
                           },
                           {}, o);
        } catch (const PulseError& e) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(m_source), e.what());
            return false;
        }
        return true;
    }
    void stop() { m_stream.stop(); }
    std::vector<float> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // The monotonic time of a sample index, in microseconds.
    int64_t timeOf(std::ptrdiff_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_zero + int64_t(double(index) * 1e6 / kRate);
    }
    std::ptrdiff_t indexAt(int64_t micros)
    {
        std::lock_guard lock(m_mutex);
        return std::ptrdiff_t(double(micros - m_zero) * kRate / 1e6);
    }

private:
    PulseRecordStream m_stream;
    QString m_source;
    std::mutex m_mutex;
    std::vector<float> m_samples;
    int64_t m_zero = 0;
    int64_t m_blocks = 0;
};

// Plays noise bursts into a sink and notes when each was handed over.
class BurstPlayer {
public:
    BurstPlayer(const QString& server, int bursts) : m_stream(server)
    {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
        for (int b = 0; b < bursts; ++b) {
            std::vector<float> burst(std::size_t(kRate * 3 / 10));
            for (float& x : burst)
                x = noise(rng);
            m_bursts.push_back(std::move(burst));
        }
        m_starts.assign(std::size_t(bursts), 0);
    }
    // Starts the stream playing silence; the bursts begin with begin().
    bool start(const QString& sink)
    {
        m_cursor = -1;
        try {
            m_stream.start(sink, kRate, 1, 960, 480, [this](float* out, qsizetype frames) { fill(out, frames); }, {},
                           PulseStreamOptions{true, "OVIK bench bursts", {}});
        } catch (const PulseError& e) {
            std::fprintf(stderr, "cannot play: %s\n", e.what());
            return false;
        }
        return true;
    }
    void begin()
    {
        std::lock_guard lock(m_mutex);
        m_cursor = 0;
    }
    void stop() { m_stream.stop(); }
    const std::vector<std::vector<float>>& bursts() const { return m_bursts; }
    // When each burst's first sample went to the server (0 while not yet).
    std::vector<int64_t> starts()
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    bool finished()
    {
        std::lock_guard lock(m_mutex);
        return m_cursor >= int64_t(m_bursts.size()) * kPeriod;
    }

private:
    static constexpr int64_t kPeriod = kRate * 3 / 2; // a burst every 1.5 s

    void fill(float* out, qsizetype frames)
    {
        std::lock_guard lock(m_mutex);
        if (m_cursor < 0) {
            std::fill_n(out, frames, 0.0f);
            return;
        }
        for (qsizetype i = 0; i < frames; ++i, ++m_cursor) {
            const int64_t b = m_cursor / kPeriod;
            const int64_t at = m_cursor % kPeriod;
            float x = 0;
            if (b < int64_t(m_bursts.size()) && at < int64_t(m_bursts[std::size_t(b)].size())) {
                if (at == 0)
                    m_starts[std::size_t(b)] = monotonicMicros();
                x = m_bursts[std::size_t(b)][std::size_t(at)];
            }
            out[i] = x;
        }
    }

    PulsePlaybackStream m_stream;
    std::vector<std::vector<float>> m_bursts;
    std::mutex m_mutex;
    std::vector<int64_t> m_starts;
    int64_t m_cursor = 0;
};

// Where a burst sits in a reader's recording, searched from `from` µs on.
std::optional<int64_t> locate(StampedReader& reader, const std::vector<float>& all, const std::vector<float>& burst,
                              int64_t fromMicros, int64_t spanMicros, double* score)
{
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, reader.indexAt(fromMicros));
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(std::ptrdiff_t(all.size()),
                                                       reader.indexAt(fromMicros + spanMicros));
    if (to - from < std::ptrdiff_t(burst.size()))
        return std::nullopt;
    const std::vector<float> window(all.begin() + from, all.begin() + to);
    const auto a = test::bestAlignment(burst, window, window.size());
    *score = a.score;
    if (qEnvironmentVariableIsSet("OVIK_BENCH_VERBOSE"))
        std::fprintf(stderr, "burst search from %lld: lag %td score %.3f\n", (long long)fromMicros, a.lag, a.score);
    if (a.lag < 0 || a.score < 0.5)
        return std::nullopt;
    return reader.timeOf(from + a.lag);
}

int runBench(double seconds, const QString& self)
{
    CallTrace::isEnabled = false;
    QTemporaryDir work;
    const QString script = qEnvironmentVariable("OVIK_BENCH_PULSE_SCRIPT", OVIK_PULSE_SERVICE_SCRIPT);
    qputenv("OVIK_PULSE_PLAIN", "1");
    const auto a = startServer(script, work.filePath("a"));
    const auto b = startServer(script, work.filePath("b"));
    if (!a || !b) {
        std::fprintf(stderr, "cannot start the two PulseAudio servers\n");
        return 1;
    }
    const QString serverA = a->vars.value("PULSE_SERVER");
    const QString serverB = b->vars.value("PULSE_SERVER");

    // The stand-ins: the signalling server here, the relay on a thread of
    // its own so that this thread's waits do not delay datagrams.
    test::FakeCallSignalServer signaling;
    signaling.listen();
    QThread relayThread;
    relayThread.setObjectName("bench relay");
    test::FakeUdpRelay relay;
    relay.moveToThread(&relayThread);
    relayThread.start();
    QMetaObject::invokeMethod(&relay, [&] { relay.listen(); }, Qt::BlockingQueuedConnection);

    // References on one clock: A's microphone and B's speaker. Reading them
    // (and B's microphone) with low-latency streams also keeps those null
    // sinks in small blocks, as a desktop's devices would be.
    StampedReader micA(serverA, a->vars.value("OVIK_TEST_MIC_SOURCE"));
    StampedReader speakerB(serverB, b->vars.value("OVIK_TEST_SYSTEM_SINK") + ".monitor");
    StampedReader micB(serverB, b->vars.value("OVIK_TEST_MIC_SOURCE"));
    StampedReader speakerA(serverA, a->vars.value("OVIK_TEST_SYSTEM_SINK") + ".monitor");
    if (!micA.start() || !speakerB.start() || !micB.start() || !speakerA.start())
        return 1;
    // Every stream on the virtual devices is connected before the call, so
    // that no device changes its block size while the call runs.
    const int bursts = std::max(3, int(seconds / 1.5));
    BurstPlayer player(serverA, bursts);
    if (!player.start(a->vars.value("OVIK_TEST_MIC_SINK")))
        return 1;
    runFor(2500);

    const QString room = CallSession::makeRoomCode();
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(self, {"--peer", signaling.url().toString(), QString::number(relay.port()), serverB, room});
    CallSession caller(configuration(signaling.url(), relay.port(), serverA), work.path());
    const double cpuA0 = cpuSeconds();
    caller.start(room, CallSide::caller);
    if (!waitFor([&] { return caller.state().kind == CallState::Kind::active; }, 60000)) {
        std::fprintf(stderr, "the call did not become active\n");
        return 1;
    }
    runFor(2000);

    // The stall, on the relay's thread: its socket keeps what arrives.
    const int stallMs = qEnvironmentVariableIsSet("OVIK_BENCH_STALL_MS")
                            ? qEnvironmentVariableIntValue("OVIK_BENCH_STALL_MS")
                            : 500;
    const int stallBurst = bursts / 2;
    std::atomic<int64_t> stallStart{0}, stallEnd{0};
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    QObject::connect(&stallTimer, &QTimer::timeout, &relay, [&] {
        stallStart = monotonicMicros();
        QThread::msleep(ulong(stallMs));
        stallEnd = monotonicMicros();
    });
    const bool stalls = stallMs > 0 && bursts >= 4;
    if (stalls)
        stallTimer.start(std::max(0, stallBurst * 1500 - 600 - stallMs));

    player.begin();
    double captureA = 0;
    int captureSamples = 0;
    waitFor([&] {
        if (const auto p = caller.pipeline()) {
            if (const auto c = p->audio().captureLatencyMicros()) {
                captureA += double(*c) / 1000.0;
                ++captureSamples;
            }
        }
        return player.finished();
    }, int(bursts * 1500 + 10000));
    runFor(3000);
    player.stop();
    const double roundTripA = caller.pipeline() ? caller.pipeline()->latestQuality().roundTripMilliseconds : 0;
    const auto hangUpStart = monotonicMicros();
    caller.hangUp("bench done");
    const double hangUpMs = double(monotonicMicros() - hangUpStart) / 1000.0;
    const double cpuA = cpuSeconds() - cpuA0;
    const double activeA = caller.lastOutcome() ? caller.lastOutcome()->duration : 0;
    // The signalling server lives on this thread: it must run to tell the
    // callee that the caller left.
    waitFor([&] { return peer.state() == QProcess::NotRunning; }, 30000);
    const QByteArray peerOut = peer.readAllStandardOutput();
    micA.stop();
    speakerB.stop();
    micB.stop();
    speakerA.stop();

    QJsonObject peerResult;
    for (const QByteArray& line : peerOut.split('\n')) {
        if (line.startsWith("RESULT "))
            peerResult = QJsonDocument::fromJson(line.mid(7)).object();
    }

    // Each burst's mouth-to-ear latency.
    const auto mic = micA.samples();
    const auto speaker = speakerB.samples();
    const auto starts = player.starts();
    std::vector<double> latencies;
    std::vector<std::pair<double, double>> afterStall; // seconds after the stall, latency
    for (int k = 0; k < bursts; ++k) {
        if (!starts[std::size_t(k)])
            continue;
        double scoreMic = 0, scoreSpeaker = 0;
        const auto atMic = locate(micA, mic, player.bursts()[std::size_t(k)], starts[std::size_t(k)] - 200000,
                                  1200000, &scoreMic);
        if (!atMic)
            continue;
        // The window reaches far past the target, so that a call whose
        // jitter buffer kept a standing delay (after a stall of the machine)
        // still gets its figure instead of none.
        const auto atSpeaker = locate(speakerB, speaker, player.bursts()[std::size_t(k)], *atMic - 50000, 5000000,
                                      &scoreSpeaker);
        if (!atSpeaker)
            continue;
        const double latency = double(*atSpeaker - *atMic) / 1000.0;
        const int64_t start = starts[std::size_t(k)];
        if (stallStart && start + 300000 >= stallStart.load()) {
            afterStall.emplace_back(double(start - stallEnd.load()) / 1e6, latency);
            if (start < stallEnd.load() + 2000000)
                continue;
        }
        latencies.push_back(latency);
    }
    std::sort(latencies.begin(), latencies.end());

    runScript(script, "stop", a->dir);
    runScript(script, "stop", b->dir);
    relayThread.quit();
    relayThread.wait();

    std::printf("calling: one call of %.1f s on the local path (PCM16%s), two private sound servers\n", activeA,
                configuration({}, 0, {}).forwardErrorCorrection ? ", forward error correction" : "");
    if (latencies.empty()) {
        std::printf("latency: no burst was found at both ends\n");
    } else {
        const double median = latencies[latencies.size() / 2];
        std::printf("latency: mouth to ear %.1f ms median, %.1f min, %.1f max over %zu of %d bursts "
                    "(target < 150 ms)\n",
                    median, latencies.front(), latencies.back(), latencies.size(), bursts);
        const double capture = captureSamples ? captureA / captureSamples : 0;
        const double relayOneWay = std::max(0.0, (roundTripA - 10.0) / 2.0);
        const double jitterBuffer = peerResult.value("jitterBufferMs").toDouble();
        const double ring = peerResult.value("ringMs").toDouble();
        const double playback = peerResult.value("playbackMs").toDouble();
        std::printf("latency parts (averages):\n");
        std::printf("  capture stream at the sound server (A) %6.1f ms\n", capture);
        std::printf("  framing: 10 ms frames, two to a packet    %6.1f ms\n", 10.0);
        std::printf("  relay, one way (from the round trip %.1f)  %6.1f ms\n", roundTripA, relayOneWay);
        std::printf("  jitter buffer (B)                       %6.1f ms\n", jitterBuffer);
        std::printf("  decode, at each playback request        %6.1f ms\n", 0.0);
        std::printf("  playback ring (B)                       %6.1f ms\n", ring);
        std::printf("  playback stream at the sound server (B) %6.1f ms\n", playback);
        std::printf("  sum of the parts                        %6.1f ms\n",
                    capture + 10.0 + relayOneWay + jitterBuffer + ring + playback);
    }
    if (stalls && stallStart) {
        std::printf("stall: the relay held everything for %d ms; mouth to ear of the bursts after it "
                    "(target < 150 ms from 2 s on):\n",
                    int((stallEnd - stallStart) / 1000));
        bool recovered = true;
        for (const auto& [after, latency] : afterStall) {
            std::printf("  burst at %+5.1f s: %6.1f ms\n", after, latency);
            if (after >= 2.0 && latency >= 150.0)
                recovered = false;
        }
        std::printf("stall: %s\n", recovered ? "delay back under 150 ms within 2 s" : "delay NOT back within 2 s");
    }
    const double cpuB = peerResult.value("cpu").toDouble();
    const double secondsB = peerResult.value("seconds").toDouble();
    std::printf("cpu: one end (the callee's process) %.3f s over %.1f s of call: %.2f %% of one core "
                "(target < 5 %%)\n",
                cpuB, secondsB, secondsB > 0 ? 100.0 * cpuB / secondsB : 0.0);
    const QJsonObject threads = peerResult.value("threads").toObject();
    QStringList busiest = threads.keys();
    std::sort(busiest.begin(), busiest.end(),
              [&](const QString& x, const QString& y) { return threads.value(x).toDouble() > threads.value(y).toDouble(); });
    const QJsonObject wakeups = peerResult.value("wakeupsPerSecond").toObject();
    double allWakeups = 0;
    for (const QString& t : wakeups.keys())
        allWakeups += wakeups.value(t).toDouble();
    for (const QString& t : busiest.mid(0, 6))
        std::printf("  thread %-16s %.3f s CPU, %4.0f wake-ups a second\n", qPrintable(t), threads.value(t).toDouble(),
                    wakeups.value(t).toDouble());
    std::printf("  %.0f wake-ups a second in all; %.1f us of CPU per wake-up\n", allWakeups,
                allWakeups > 0 && secondsB > 0 ? 1e6 * cpuB / secondsB / allWakeups : 0.0);
    std::printf("cpu: the caller's process, with the stand-ins and four reference streams: %.2f %% of one core\n",
                activeA > 0 ? 100.0 * cpuA / activeA : 0.0);
    std::printf("quality at the callee: MOS %.2f, round trip %.1f ms, %d underruns, %d concealed frames, "
                "%.0f kbit/s in\n",
                peerResult.value("averageMOS").toDouble(), peerResult.value("roundTripMs").toDouble(),
                peerResult.value("underruns").toInt(), peerResult.value("concealed").toInt(),
                peerResult.value("inboundKbps").toDouble());
    std::printf("hang-up: the main thread waited %.1f ms for the media to stop\n", hangUpMs);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("machine: load average %.1f over the last minute on %ld cores\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
    return latencies.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--peer"))
        return runPeer(args.mid(2));
    const double seconds = args.size() > 1 ? args.value(1).toDouble() : 20.0;
    if (seconds <= 0)
        return 1;
    return runBench(seconds, QCoreApplication::applicationFilePath());
}
