// CPU cost of recording: a meeting capture of both channels (microphone and
// system audio, each written to AAC) runs for a while on a private
// PulseAudio server of its own, with noise playing into both inputs, and the
// process's CPU time (every thread: the sound server's client threads, the
// encoders, the buffer stream) is divided by the seconds recorded. The
// result is the share of one core that recording takes. A second figure
// times the channel writer alone on audio that is already in memory.
//
//   bench_capture [seconds]   (default 20)
//
// The server runs as a desktop would run it (shared memory, no test
// loopbacks); OVIK_BENCH_TEST_SERVER=1 uses the test suite's configuration.
// Environment: OVIK_BENCH_PULSE_SCRIPT names another server script of the
// same form as tests/support/services/pulse.sh; OVIK_BENCH_NO_WRITER skips
// the writer figure; OVIK_BENCH_THREADS prints each thread's CPU ticks.
#include "Capture/CaptureSession.h"
#include "Capture/CapturedBufferStream.h"
#include "Capture/ChannelWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <random>
#include <vector>

using namespace ovik;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = runner();
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void benchCapture(double seconds, const QString& work)
{
    const QString services = work + "/services";
    const QString script = qEnvironmentVariable("OVIK_BENCH_PULSE_SCRIPT", OVIK_PULSE_SERVICE_SCRIPT);
    if (qEnvironmentVariable("OVIK_BENCH_TEST_SERVER") != QLatin1String("1"))
        qputenv("OVIK_PULSE_PLAIN", "1");
    if (!run("bash", {script, "start", services})) {
        std::fprintf(stderr, "cannot start a PulseAudio server\n");
        std::exit(1);
    }
    QFile env(services + "/pulse.env");
    env.open(QIODevice::ReadOnly);
    QHash<QString, QString> vars;
    for (const QByteArray& line : env.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            vars.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    qputenv("PULSE_SERVER", vars.value("PULSE_SERVER").toUtf8());

    const QString noise = work + "/noise.wav";
    run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", noise, "synth", QString::number(seconds + 3), "pinknoise",
                "vol", "0.3"});
    QProcess mic;
    QProcess system;
    mic.start("paplay", {"--device=" + vars.value("OVIK_TEST_MIC_SINK"), noise});
    system.start("paplay", {"--device=" + vars.value("OVIK_TEST_SYSTEM_SINK"), noise});
    QThread::msleep(300);

    MeetingCaptureEngine engine;
    const CaptureConfig config{{CaptureChannel::microphone, CaptureChannel::systemAudio}, 16000, work + "/session"};
    const double cpu0 = cpuSeconds();
    auto session = await(engine.start(config));
    const double cpuStarted = cpuSeconds();
    auto stream = session->buffers();
    qint64 buffers = 0;
    QObject::connect(stream.get(), &CapturedBufferStream::changed, [&] {
        while (stream->tryNext())
            ++buffers;
    });
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    if (qEnvironmentVariableIsSet("OVIK_BENCH_THREADS")) {
        for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f("/proc/self/task/" + t + "/stat");
            f.open(QIODevice::ReadOnly);
            const QByteArray stat = f.readAll();
            const int close = stat.lastIndexOf(')');
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            std::printf("thread %s %s utime=%s stime=%s\n", t.toUtf8().constData(),
                        stat.mid(stat.indexOf('('), close - stat.indexOf('(') + 1).constData(), fields.value(11).constData(),
                        fields.value(12).constData());
        }
    }
    const double cpuStopping = cpuSeconds();
    const auto artifacts = await(session->stop());
    session.reset();
    const double cpu = cpuSeconds() - cpu0;
    const double running = cpuStopping - cpuStarted;

    mic.kill();
    system.kill();
    mic.waitForFinished();
    system.waitForFinished();
    run("bash", {script, "stop", services});

    std::printf("capture: %.1f s recorded on %lld channels (%lld buffers handed on), %.3f s CPU\n", artifacts.duration,
                (long long)artifacts.files.size(), (long long)buffers, cpu);
    std::printf("capture: start %.0f ms CPU, stop %.0f ms CPU, while running %.3f s CPU\n",
                1000 * (cpuStarted - cpu0), 1000 * (cpu - running - (cpuStarted - cpu0)), running);
    std::printf("capture: %.2f %% of one core per second of two-channel recording, start and stop included "
                "(target < 2 %%)\n",
                100.0 * cpu / artifacts.duration);
}

void benchWriter(const QString& work)
{
    constexpr double rate = 48000;
    constexpr int channels = 2;
    constexpr int seconds = 60;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
    std::vector<PcmBufferPtr> buffers;
    for (int i = 0; i < int(seconds * rate / 4096); ++i) {
        std::vector<float> samples(4096 * channels);
        for (float& s : samples)
            s = dist(rng);
        buffers.push_back(PcmBuffer::fromFloats(rate, channels, samples));
    }
    QDir().mkpath(work + "/writer");
    const double cpu0 = cpuSeconds();
    ChannelWriter writer(CaptureChannel::systemAudio, work + "/writer", AudioFormat::float32(rate, channels));
    for (const auto& b : buffers)
        writer.write(b);
    writer.finish();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("writer: %.1f s of 48 kHz stereo noise to AAC in %.3f s CPU: %.2f %% of one core per channel\n",
                writer.secondsWritten(), cpu, 100.0 * cpu / writer.secondsWritten());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 20.0;
    QTemporaryDir work;
    if (!work.isValid() || seconds <= 0)
        return 1;
    if (!qEnvironmentVariableIsSet("OVIK_BENCH_NO_WRITER"))
        benchWriter(work.path());
    benchCapture(seconds, work.path());
    return 0;
}
