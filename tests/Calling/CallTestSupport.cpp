/*
 * Implements the shared fixtures of the call tests: capturing trace lines, running private sound
 * servers, recording from them, and assembling both ends of a call. CallRig ties these together,
 * and its configuration method points a session at the rig's servers. The relay lives on its own
 * thread while the signalling server stays on the test's, so tests must keep that event loop
 * running through settle or waitFor. Samples and trace lines are guarded by mutexes because they
 * may be added while a test reads them.
 */
#include "CallTestSupport.h"

#include "Platform/PulseAudio.h"

#include "TempHome.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>

#include <csignal>

namespace ovik::test {

TraceCollector::TraceCollector()
{
    // The sink is shared by the whole process and captures this object, so the destructor has to
    // remove it. Two collectors must not overlap: the later one takes over the lines, and
    // whichever is destroyed first clears the sink for both.
    CallTrace::setSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

TraceCollector::~TraceCollector()
{
    CallTrace::setSink({});
}

QStringList TraceCollector::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList TraceCollector::linesStartingWith(const QString& prefix) const
{
    QStringList out;
    // lines() returns a copy taken under the lock, so the loop runs without holding it and new
    // lines can still be added.
    for (const QString& line : lines()) {
        // The prefix is cut by length without looking at it, so each line is assumed to begin with
        // it.
        const QString message = line.mid(QStringLiteral("[ovik.call] ").size());
        if (message.startsWith(prefix))
            out.append(message);
    }
    return out;
}

bool TraceCollector::contains(const QString& line) const
{
    // The whole line has to match: "recorder: finished" does not find "recorder: finished, 30.0s".
    // Use linesStartingWith for a partial match.
    return lines().contains(QStringLiteral("[ovik.call] ") + line);
}

void TraceCollector::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

namespace {

QStringList soundModules(const QStringList& extra, int micRate)
{
    // These names are relied on elsewhere: the constructor makes speaker and mic the defaults, and
    // players write to mic_feed.
    QStringList modules{QStringLiteral("module-null-sink sink_name=speaker rate=48000"),
                        QStringLiteral("module-null-sink sink_name=mic_feed rate=%1").arg(micRate),
                        QStringLiteral("module-remap-source master=mic_feed.monitor source_name=mic rate=%1").arg(micRate)};
    // As on the shared test server: two low-latency loopbacks keep both null
    // sinks rendering in small blocks, as sound cards do, instead of blocks
    // of up to two seconds that reach a new reader all at once.
    modules << QStringLiteral("module-null-sink sink_name=keepalive")
            << QStringLiteral("module-loopback source=mic sink=keepalive latency_msec=20 "
                              "source_dont_move=true sink_dont_move=true")
            << QStringLiteral("module-loopback source=speaker.monitor sink=keepalive latency_msec=20 "
                              "source_dont_move=true sink_dont_move=true");
    // Extra modules come last, so they can refer to the devices above.
    return modules + extra;
}

} // namespace

CallSoundServer::CallSoundServer(const QStringList& extraModules, int micRate)
    : m_server(soundModules(extraModules, micRate))
{
    if (!m_server.isRunning())
        return;
    // Null is taken as failure and an empty reply as success, since these commands print nothing
    // when they work.
    m_ok = !m_server.pactl({"set-default-sink", "speaker"}).isNull()
        && !m_server.pactl({"set-default-source", "mic"}).isNull();
}

bool CallSoundServer::isRunning() const
{
    return m_ok && m_server.isRunning();
}

qint64 CallSoundServer::startPlayingIntoMic(const QString& wav)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Directs paplay to this private server instead of the desktop's own.
    env.insert("PULSE_SERVER", m_server.address());
    p.setProcessEnvironment(env);
    p.setProgram("paplay");
    p.setArguments({"--device=mic_feed", wav});
    qint64 pid = 0;
    // Returns 0 when the player cannot be started, and then nothing is remembered for stopPlayers.
    if (!p.startDetached(&pid))
        return 0;
    m_players.append(pid);
    return pid;
}

void CallSoundServer::stopPlayers()
{
    for (qint64 pid : m_players)
        ::kill(pid_t(pid), SIGTERM);
    m_players.clear();
}

SourceRecorder::SourceRecorder(const QString& server, const QString& source, int sampleRate)
    : m_server(server), m_source(source), m_rate(sampleRate)
{
}

SourceRecorder::~SourceRecorder()
{
    // The stream's callback writes into this object's members, so the stream has to stop before
    // they go.
    stop();
}

bool SourceRecorder::start()
{
    m_stream = std::make_unique<PulseRecordStream>(m_server);
    PulseStreamOptions options;
    options.lowLatency = true;
    try {
        // One channel in blocks of a hundredth of the rate: 480 frames, or 10 ms, at 48000 Hz.
        m_stream->start(m_source, m_rate, 1, m_rate / 100,
                        [this](const float* data, qsizetype frames) {
                            std::lock_guard lock(m_mutex);
                            m_samples.insert(m_samples.end(), data, data + frames);
                        },
                        {}, options);
    } catch (const PulseError&) {
        m_stream.reset();
        return false;
    }
    return true;
}

void SourceRecorder::stop()
{
    // Calling this twice, or without a successful start, does nothing. The samples stay readable
    // afterwards, and a later start appends to them.
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
}

std::vector<float> SourceRecorder::samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

CallRig::CallRig()
{
    signaling.listen();
    relayThread.setObjectName(QStringLiteral("test relay"));
    // The thread must be running before the blocking call below, which would otherwise wait
    // forever for an event loop that does not exist.
    relayThread.start();
    relay.moveToThread(&relayThread);
    // Listening is done on the relay's own thread, so its socket belongs there. Blocking until it
    // returns means that the port is known when configuration reads it.
    QMetaObject::invokeMethod(&relay, [this] { relay.listen(); }, Qt::BlockingQueuedConnection);
    // A new null sink renders its first block at its start-up latency (up to
    // two seconds) before it follows what its streams ask for; a call that
    // started inside that block would carry its delay for good.
    settle(2200);
}

CallRig::~CallRig()
{
    // The relay comes back to this thread without its socket, to be
    // destroyed here once its own thread has ended.
    QThread* const home = QThread::currentThread();
    // Qt lets an object be moved away only from the thread it lives in, so the move is queued to
    // the relay thread. Blocking ensures that it has happened before quit ends that thread's loop.
    QMetaObject::invokeMethod(
        &relay, [this, home] {
            relay.close();
            relay.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    relayThread.quit();
    relayThread.wait();
}

bool CallRig::isReady() const
{
    // The constructor reports no errors itself; a relay that could not listen shows here as port
    // 0.
    return soundA.isRunning() && soundB.isRunning() && recordings.isValid() && relay.port() != 0;
}

CallConfiguration CallRig::configuration(const CallSoundServer& sound, bool fec, bool records) const
{
    CallConfiguration c;
    c.signalingURL = signaling.url();
    c.relayHost = QStringLiteral("127.0.0.1");
    c.relayPort = relay.port();
    c.codec = CallCodecKind::pcm16;
    c.forwardErrorCorrection = fec;
    c.recordsAudio = records;
    c.audioServer = sound.address();
    return c;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs, int everyMs)
{
    // A condition that already holds returns at once, without running the event loop.
    if (done())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer tick;
    bool ok = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The condition is tested before the time, so one that comes true by the last tick still
        // counts. The wait can exceed timeoutMs by about one interval.
        if (done()) {
            ok = true;
            loop.quit();
        } else if (t.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    tick.start(everyMs);
    loop.exec();
    return ok;
}

bool looksLikeKey(const QString& text)
{
    // 32 bytes are ten groups of three plus two left over: 40 characters, then 3 more and one "=".
    // The pattern is not anchored, so it also finds a key inside a longer line.
    static const QRegularExpression key(QStringLiteral("[A-Za-z0-9+/]{43}="));
    return key.match(text).hasMatch();
}

} // namespace ovik::test
