#pragma once

#include "Calling/CallTrace.h"
#include "PrivatePulseServer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

#include "Calling/CallMediaPipeline.h"
#include "Calling/CallSession.h"
#include "FakeCallSignalServer.h"
#include "FakeUdpRelay.h"

#include <QTemporaryDir>
#include <QThread>

#include <ostream>

namespace ovik {
class PulseRecordStream;

inline void PrintTo(const CallState& s, std::ostream* os)
{
    static const char* const names[] = {"idle", "waitingForPeer", "connecting", "active", "ended"};
    *os << names[int(s.kind)];
    if (s.kind == CallState::Kind::ended)
        *os << "(" << s.reason.toStdString() << ")";
}
}

namespace ovik::test {

// Collects the call trace while it lives, instead of standard output.
class TraceCollector {
public:
    TraceCollector();
    ~TraceCollector();
    QStringList lines() const;
    // Lines without the "[ovik.call] " prefix that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const;
    bool contains(const QString& line) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A private sound server laid out like a desktop's for one end of a call:
// the null sink "speaker" as the default output, and the virtual microphone
// "mic" (the monitor of the sink "mic_feed") as the default input. Like the
// shared test server it keeps both null sinks in small blocks with two
// loopbacks into a spare sink.
class CallSoundServer {
public:
    // `extraModules` are loaded after the devices; `micRate` is the
    // microphone's own sample rate.
    explicit CallSoundServer(const QStringList& extraModules = {}, int micRate = 48000);
    bool isRunning() const;
    QString address() const { return m_server.address(); }
    PrivatePulseServer& server() { return m_server; }
    // Plays a WAV file into the microphone without waiting; returns the
    // player's process id.
    qint64 startPlayingIntoMic(const QString& wav);
    void stopPlayers();

private:
    PrivatePulseServer m_server;
    bool m_ok = false;
    QList<qint64> m_players;
};

// Records a source of a sound server with a low-latency stream (10 ms
// fragments), so that the null sink behind a monitor renders in small blocks.
class SourceRecorder {
public:
    SourceRecorder(const QString& server, const QString& source, int sampleRate = 48000);
    ~SourceRecorder();
    bool start();
    void stop();
    std::vector<float> samples() const;

private:
    QString m_server;
    QString m_source;
    int m_rate;
    std::unique_ptr<PulseRecordStream> m_stream;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
};

// Two ends of a call: the signalling and relay stand-ins, a private sound
// server for each end (settled past their start-up block), and a folder for
// recordings. The relay runs on a thread of its own, so that a test busy on
// the main thread (comparing recordings, say) never holds datagrams back:
// a held-back burst would stay in the receiver's jitter buffer as delay.
struct CallRig {
    FakeCallSignalServer signaling;
    QThread relayThread;
    FakeUdpRelay relay;
    CallSoundServer soundA;
    CallSoundServer soundB;
    QTemporaryDir recordings;

    CallRig();
    ~CallRig();
    bool isReady() const;
    CallConfiguration configuration(const CallSoundServer& sound, bool fec = false, bool records = false) const;
};

// Runs the event loop for `ms` milliseconds.
void settle(int ms);

// Runs the event loop until `done` holds, looking every `everyMs`; the thread
// sleeps in between (audio threads share the machine with it).
bool waitFor(const std::function<bool()>& done, int timeoutMs, int everyMs = 20);

// Whether a text holds something shaped like a 32-byte key in Base64.
bool looksLikeKey(const QString& text);

} // namespace ovik::test
