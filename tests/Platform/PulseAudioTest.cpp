/*
 * Checks PulseConnection and PulseRecordStream against live PulseAudio servers. Tests on the
 * shared service expect its devices ovik_null and ovik_mic and are skipped when PULSE_SERVER is
 * unset; tests that need other devices, change defaults or stop the server start a
 * PrivatePulseServer with their own modules. Record streams call back on a thread of their own, so
 * what the callbacks gather is atomic or guarded by a mutex. Failures are told apart by the stage
 * in PulseError: connecting, starting or streaming.
 */
#include "Platform/PulseAudio.h"

#include "PrivatePulseServer.h"
#include "Speech.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ovik;
using namespace ovik::test;

namespace {

// Fixture for tests that use the shared test server. The skip in SetUp() also keeps the test body
// from running, so a machine without the service reports these tests as skipped, not failed.
class PulseAudioTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "PulseAudio test service not running";
    }
};

// Records from `source` until `done` holds or the time is up; returns the
// peak sample seen.
struct Recording {
    // Guards peak and frames, which the stream's callback writes while the test's thread may read
    // them.
    std::mutex mutex;
    float peak = 0;
    qint64 frames = 0;
};

} // namespace

TEST_F(PulseAudioTest, ReadsTheTestServersDevices)
{
    PulseConnection server;
    EXPECT_EQ(server.defaultSinkName(), "ovik_null");
    EXPECT_EQ(server.defaultSourceName(), "ovik_mic");
    EXPECT_EQ(server.monitorSourceOfSink("ovik_null"), std::optional<QString>("ovik_null.monitor"));
    // Unknown names give an empty optional, not an exception; only failures of the connection or
    // of a request are expected to throw.
    EXPECT_EQ(server.monitorSourceOfSink("no_such_sink"), std::nullopt);
    EXPECT_EQ(server.source("no_such_source"), std::nullopt);

    const auto mic = server.source("ovik_mic");
    ASSERT_TRUE(mic);
    EXPECT_FALSE(mic->isMonitor);
    EXPECT_GT(mic->sampleRate, 0);
    EXPECT_GT(mic->channels, 0);
    const auto monitor = server.source("ovik_null.monitor");
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_FALSE(monitor->isBuiltIn());

    bool listed = false;
    for (const auto& s : server.sources())
        listed = listed || s.name == "ovik_mic";
    EXPECT_TRUE(listed);
}

TEST_F(PulseAudioTest, UnreachableServerIsAConnectError)
{
    try {
        PulseConnection server("unix:" + home().root() + "/no-server-here", 2000);
        FAIL() << "connected to nothing";
    } catch (const PulseError& e) {
        EXPECT_EQ(e.stage(), PulseError::Stage::Connect);
        EXPECT_GT(e.paError(), 0);
    }
    // Built outside the try block: creating a stream for an unreachable address must not throw, as
    // the connection is made in start().
    PulseRecordStream stream("unix:" + home().root() + "/no-server-here", 2000);
    try {
        stream.start("ovik_mic", 44100, 1, 1024, [](const float*, qsizetype) {});
        FAIL() << "recorded from nothing";
    } catch (const PulseError& e) {
        EXPECT_EQ(e.stage(), PulseError::Stage::Connect);
    }
    EXPECT_FALSE(stream.isRunning());
}

// A server too busy to take new connections refuses them while its queue
// of connections not yet taken is full; a moment later it takes them again.
// A client that comes in that moment is connected after all, for a plain
// connection and for a recording stream alike.
TEST(PulseAudioBusyServer, AFullQueueForAMomentIsWaitedOut)
{
    TempHome home;
    // A server of its own, because the test freezes the whole process with SIGSTOP, which would
    // stall other users of a shared one.
    PrivatePulseServer server({"module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server.isRunning());
    // The socket calls below need the bare path, so the prefix is cut off: "unix:/tmp/a/native"
    // becomes "/tmp/a/native".
    const QByteArray socketPath = server.address().mid(int(qstrlen("unix:"))).toUtf8();
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "a recording stream" : "a connection");
        // The server stops taking connections; waiting ones fill its queue
        // until the next is refused.
        ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
        std::vector<int> waiting;
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, so that connect() on a full queue fails at once; a blocking socket
            // would hang here, as the stopped server never accepts.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ASSERT_GE(fd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                ::close(fd);
                break;
            }
            // Kept open until the end of this round: a closed socket would no longer stand for a
            // waiting client.
            waiting.push_back(fd);
        }
        // If 64 connections all went in, nothing was refused and the rest of the round would prove
        // nothing.
        ASSERT_LT(waiting.size(), 64u) << "the queue never filled";
        // Wakes the server from another thread, since this one is by then inside the connection
        // attempt. The first try meets a full queue, and 300 ms later there are still well over
        // four of the 5000 ms left to get through.
        std::thread resume([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid_t(server.pid()), SIGCONT);
        });
        try {
            if (stream) {
                PulseRecordStream record(server.address(), 5000);
                record.start("speakers.monitor", 44100, 1, 1024, [](const float*, qsizetype) {});
                EXPECT_TRUE(record.isRunning());
                record.stop();
            } else {
                PulseConnection connection(server.address(), 5000);
                EXPECT_EQ(connection.defaultSinkName(), "speakers");
            }
        } catch (const PulseError& e) {
            // The error is recorded and not passed on, so that join() below is reached; destroying
            // a thread that is still joinable would end the process.
            ADD_FAILURE() << "refused for good: " << e.what();
        }
        // Joined before the next round, so that a late SIGCONT cannot undo that round's SIGSTOP.
        resume.join();
        for (const int fd : waiting)
            ::close(fd);
    }
}

TEST_F(PulseAudioTest, RecordingAMissingSourceDoesNotStart)
{
    PulseRecordStream stream;
    try {
        stream.start("no_such_source", 44100, 2, 1024, [](const float*, qsizetype) {});
        FAIL() << "started on a missing source";
    } catch (const PulseError& e) {
        // The server is reachable here, so the error belongs to the Start stage and not to
        // Connect, and carries the server's own code for a missing entity.
        EXPECT_EQ(e.stage(), PulseError::Stage::Start);
        EXPECT_EQ(e.paError(), PulseError::noEntity);
    }
    EXPECT_FALSE(stream.isRunning());
}

// Speech played into the default sink arrives as float samples on a record
// stream of its monitor, on the stream's own thread; the stream is listed
// among the server's record streams with this process's id and application
// id, and after stop() no more data arrives.
TEST_F(PulseAudioTest, RecordStreamDeliversMonitorAudio)
{
    const QString speech = home().tempDir() + "/speech.wav";
    ASSERT_TRUE(makeSpeechWav("one two three four", speech, 44100));

    PulseConnection server;
    const auto monitor = server.source("ovik_null.monitor");
    ASSERT_TRUE(monitor);

    Recording rec;
    std::atomic<bool> onMainThread{false};
    const auto mainThread = QThread::currentThread();
    // Declared after rec and onMainThread, so it is destroyed before them and its callback never
    // refers to objects already gone.
    PulseRecordStream stream;
    stream.start(monitor->name, monitor->sampleRate, monitor->channels, 4096,
                 [&](const float* data, qsizetype frames) {
                     if (QThread::currentThread() == mainThread)
                         onMainThread = true;
                     std::lock_guard lock(rec.mutex);
                     rec.frames += frames;
                     // A frame holds one sample per channel, interleaved: 100 frames of stereo are
                     // 200 floats.
                     for (qsizetype i = 0; i < frames * monitor->channels; ++i)
                         rec.peak = std::max(rec.peak, std::fabs(data[i]));
                 });
    EXPECT_TRUE(stream.isRunning());
    // The server's index for this stream must be known as soon as start() returns; it picks out
    // the stream in the list below.
    const auto index = stream.sourceOutputIndex();
    ASSERT_TRUE(index);
    bool found = false;
    for (const auto& o : server.sourceOutputs()) {
        if (o.index != *index)
            continue;
        found = true;
        EXPECT_EQ(o.pid, QCoreApplication::applicationPid());
        EXPECT_EQ(o.applicationId, "ovik");
        EXPECT_FALSE(o.corked);
    }
    EXPECT_TRUE(found);

    ASSERT_TRUE(playIntoSink(speech, "ovik_null"));
    // Gives sound still on its way through the server time to reach the callback before the stream
    // is stopped.
    QThread::msleep(300);
    stream.stop();
    EXPECT_FALSE(stream.isRunning());
    qint64 framesAtStop;
    {
        std::lock_guard lock(rec.mutex);
        framesAtStop = rec.frames;
        EXPECT_GT(rec.peak, 0.05f);
        // More than half a second of audio: at 44100 Hz, over 22050 frames.
        EXPECT_GT(rec.frames, monitor->sampleRate / 2);
    }
    EXPECT_FALSE(onMainThread);
    // A callback still running after stop() would raise the count in this pause, and the
    // comparison below would fail.
    QThread::msleep(200);
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.frames, framesAtStop);
    stream.stop(); // harmless again
}

// Only a temporary home and no skip: these tests start their own servers and do not look at
// PULSE_SERVER.
class PrivatePulseTest : public TempHomeTest {};

// Which inputs count as Bluetooth and which as built-in comes from the
// device properties the server reports.
TEST_F(PrivatePulseTest, ClassifiesInputsByTheirDeviceProperties)
{
    // Null sources take no properties: each input is a remap of one.
    PrivatePulseServer pulse({
        "module-null-source source_name=base",
        "module-remap-source master=base source_name=headset source_properties=device.bus=bluetooth",
        "module-remap-source master=base source_name=bluez source_properties=device.api=bluez5",
        "module-remap-source master=base source_name=laptop source_properties=device.bus=pci",
        "module-remap-source master=base source_name=internal source_properties=device.form_factor=internal",
        "module-remap-source master=base source_name=usbmic source_properties='device.bus=usb device.form_factor=internal'",
        "module-remap-source master=base source_name=plain",
        "module-null-sink sink_name=speakers sink_properties=device.bus=pci",
    });
    ASSERT_TRUE(pulse.isRunning());
    PulseConnection server(pulse.address());

    struct Case {
        const char* name;
        bool bluetooth;
        bool builtIn;
    };
    // One property is enough: the bus or the API marks Bluetooth, a PCI bus or an internal form
    // factor marks built-in. For usbmic the USB bus outweighs its internal form factor, and the
    // monitor of a PCI sink is not a built-in input.
    const Case cases[] = {
        {"headset", true, false},  {"bluez", true, false},  {"laptop", false, true},
        {"internal", false, true}, {"usbmic", false, false}, {"plain", false, false},
        {"speakers.monitor", false, false},
    };
    for (const auto& c : cases) {
        const auto s = server.source(c.name);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->isBluetooth(), c.bluetooth) << c.name;
        EXPECT_EQ(s->isBuiltIn(), c.builtIn) << c.name;
    }
}

TEST_F(PrivatePulseTest, SetsTheDefaultSource)
{
    PrivatePulseServer pulse({"module-null-source source_name=first", "module-null-source source_name=second"});
    ASSERT_TRUE(pulse.isRunning());
    PulseConnection server(pulse.address());
    // Whichever source the server chose at the start, setting both in turn makes at least one of
    // the calls a real change.
    server.setDefaultSource("second");
    EXPECT_EQ(server.defaultSourceName(), "second");
    server.setDefaultSource("first");
    // Asked over a new connection, which shows that the change reached the server and is not just
    // remembered by the first one.
    EXPECT_EQ(PulseConnection(pulse.address()).defaultSourceName(), "first");
    EXPECT_THROW(server.setDefaultSource("missing"), PulseError);
}

// A server without any sink has no default sink to take a monitor from.
TEST_F(PrivatePulseTest, ServerWithoutSinksHasNoDefaultSink)
{
    PrivatePulseServer pulse({"module-null-source source_name=only_input"});
    ASSERT_TRUE(pulse.isRunning());
    PulseConnection server(pulse.address());
    EXPECT_TRUE(server.defaultSinkName().isEmpty());
    EXPECT_EQ(server.defaultSourceName(), "only_input");
}

// A stream the server ends while it records reports one Stream error on its
// own thread; stop() afterwards is clean.
TEST_F(PrivatePulseTest, StreamKilledByTheServerReportsAnError)
{
    PrivatePulseServer pulse({"module-null-source source_name=mic"});
    ASSERT_TRUE(pulse.isRunning());
    PulseRecordStream stream(pulse.address());
    std::atomic<int> errors{0};
    std::atomic<int> stage{-1};
    stream.start("mic", 16000, 1, 1024, [](const float*, qsizetype) {},
                 [&](const PulseError& e) {
                     // Stored before the count goes up: the test waits for the count, and once it
                     // sees 1 the stage is sure to be there.
                     stage = int(e.stage());
                     ++errors;
                 });
    const auto index = stream.sourceOutputIndex();
    ASSERT_TRUE(index);
    ASSERT_FALSE(pulse.cli("kill-source-output " + QString::number(*index)).isNull());
    ASSERT_TRUE(waitUntil([&] { return errors.load() > 0; }, 5000));
    EXPECT_EQ(stage.load(), int(PulseError::Stage::Stream));
    EXPECT_FALSE(stream.isRunning());
    stream.stop();
    // Counted after stop(), so a second report caused by stopping would show up too.
    EXPECT_EQ(errors.load(), 1);
}
