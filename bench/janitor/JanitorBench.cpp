// The storage janitor's speed targets, on 10,000 recordings in a store file
// and a sessions folder (two channel files each, a quarter past retention):
//   1. `refresh` under 1 s;
//   2. the GUI thread never stalls longer than 100 ms during `refresh` or
//      `purge` (the file work runs on the thread pool).
// Usage: bench_janitor [recordings] — default 10000. Works in a temporary
// home of its own.
//
//   bench_janitor home HOME [linger seconds]
//
// runs the automatic run instead (without its pause) on the store and the
// sessions folder of a home that bench_large_library_home made (with
// "audio": 10,000 recordings with two channel files each and 1,000,000
// segments, every one past the retention): the longest GUI-thread stall
// (target under 100 ms) and the resident memory before, at the end of the
// run (target: under 50 MB more) and `linger` seconds (30) later, with the
// load average. The run removes the home's audio: make a new home for each.
#include "App/Settings/StorageJanitor.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/StoredSegment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>

using namespace ovik;

namespace {

// The longest gap between two turns of the event loop while a task runs,
// as the clock sees it (what the user waits) and in the GUI thread's own
// CPU time (what it did in that gap, whatever else the machine runs: on a
// busy machine the clock's gap also holds the time the thread waited for a
// core).
qint64 threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = 0;
    qint64 longestCpu = 0;
    StallMeter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            const qint64 cpu = threadCpuUs();
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        lastCpu = threadCpuUs();
        longestCpu = 0;
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        longestCpu = std::max(longestCpu, threadCpuUs() - lastCpu);
        return std::max(longest, clock.elapsed() - last);
    }
    // The longest gap's CPU time, in ms (after stop()).
    qint64 longestCpuMs() const { return (longestCpu + 500) / 1000; }
};

// Runs the event loop, waiting (not spinning) between events, until `task`
// has finished: a busy wait here would take a core from the work measured.
template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> value;
    QEventLoop loop;
    auto wrap = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
        value = co_await std::move(inner);
        done = true;
        loop.quit();
    };
    wrap(std::move(task));
    if (!done)
        loop.exec();
    return *value;
}

void runToEnd(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto wrap = [&](QCoro::Task<> inner) -> QCoro::Task<> {
        co_await std::move(inner);
        done = true;
        loop.quit();
    };
    wrap(std::move(task));
    if (!done)
        loop.exec();
}

// The resident memory of this process, in MB.
long residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Lets the event loop run for `ms` milliseconds.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int runOnHome(int argc, char** argv)
{
    const QString home = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const int linger = argc > 3 ? std::max(0, atoi(argv[3])) : 30;
    const QString dataHome = home + QStringLiteral("/.local/share");
    const QString store = dataHome + QStringLiteral("/OvikVoiceBeta/ovik-beta.store");
    if (!QFile::exists(store)) {
        std::fprintf(stderr, "bench_janitor: no store at %s (make the home with bench_large_library_home)\n",
                     qPrintable(store));
        return 2;
    }
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    QCoreApplication app(argc, argv);
    std::printf("load average at the start: %s\n", loadAverage().constData());
    std::unique_ptr<ModelContainer> container = ModelContainer::open(store);
    StorageJanitor janitor(nullptr);
    janitor.setAutomaticDelayMs(0);
    const long before = residentMb();

    StallMeter meter;
    QElapsedTimer clock;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&janitor, &StorageJanitor::automaticRunFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    meter.start();
    clock.start();
    janitor.runIfDue(container.get());
    if (!janitor.isAutomaticRunPending()) {
        std::fprintf(stderr, "bench_janitor: the janitor is not due in %s\n", qPrintable(home));
        return 2;
    }
    if (!finished)
        loop.exec();
    const qint64 runMs = clock.elapsed();
    const qint64 stall = meter.stop();
    const long after = residentMb();
    std::printf("automatic run: %lld ms, %d recordings with audio left, longest GUI-thread stall %lld ms "
                "(target < 100), of which GUI-thread CPU time %lld ms (load average %s)\n",
                static_cast<long long>(runMs), janitor.report().audioSessions, static_cast<long long>(stall),
                static_cast<long long>(meter.longestCpuMs()), loadAverage().constData());
    idle(linger * 1000);
    const long later = residentMb();
    std::printf("RSS before %ld MB, at the end %ld MB (growth %ld MB, target < 50), %d s later %ld MB "
                "(load average %s)\n",
                before, after, after - before, linger, later, loadAverage().constData());
    const bool ok = stall < 100 && after - before < 50 && later - before < 50;
    std::printf("%s\n", ok ? "targets met" : "targets missed");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "home") == 0)
        return runOnHome(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    QDir().mkpath(home.path() + QStringLiteral("/data/store"));
    std::unique_ptr<ModelContainer> container =
        ModelContainer::open(home.path() + QStringLiteral("/data/store/bench.store"));
    ModelContext* context = container->mainContext();
    const QString sessions = sessionsDirectory();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray audio(4096, 'a');
    QElapsedTimer setup;
    setup.start();
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("REC-%1").arg(i, 5, 10, QLatin1Char('0'));
        const bool old = i % 4 == 0;
        auto* session = new RecordingSession(folder, SessionSource::macMeeting, folder,
                                             now.addDays(old ? -40 : -2));
        session->setState(SessionState::ready);
        context->insert(session);
        session->appendToSegments(new StoredSegment(QStringLiteral("hello"), 0, 1, CaptureChannel::microphone,
                                                    std::nullopt, true));
        QDir().mkpath(sessions + QLatin1Char('/') + folder);
        for (const char* name : {"mic.m4a", "system.m4a"}) {
            QFile file(sessions + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(audio);
            session->appendToAudioAssets(
                new AudioAsset(CaptureChannel::microphone, folder + QLatin1Char('/') + QLatin1String(name), 60));
        }
        if (i % 1000 == 999)
            context->save();
    }
    context->save();
    std::printf("setup: %d recordings in %lld ms\n", count, static_cast<long long>(setup.elapsed()));

    // A fresh store handle, as at launch: nothing cached in memory.
    container.reset();
    container = ModelContainer::open(home.path() + QStringLiteral("/data/store/bench.store"));
    context = container->mainContext();

    StorageJanitor janitor(nullptr);
    StallMeter meter;
    QElapsedTimer clock;

    meter.start();
    clock.start();
    runToEnd(janitor.refresh(context));
    const qint64 refreshMs = clock.elapsed();
    const qint64 refreshStall = meter.stop();
    std::printf("refresh: %lld ms (target < 1000), longest GUI-thread stall %lld ms (target <= 100); "
                "%d recordings with audio, %d purgeable\n",
                static_cast<long long>(refreshMs), static_cast<long long>(refreshStall),
                janitor.report().audioSessions, janitor.report().purgeableSessions);

    meter.start();
    clock.start();
    const int purged = runToEnd(janitor.purge(context));
    const qint64 purgeMs = clock.elapsed();
    const qint64 purgeStall = meter.stop();
    std::printf("purge: %lld ms for %d recordings (with its closing refresh), longest GUI-thread stall %lld ms "
                "(target <= 100)\n",
                static_cast<long long>(purgeMs), purged, static_cast<long long>(purgeStall));

    meter.start();
    clock.start();
    runToEnd(janitor.refresh(context));
    std::printf("refresh after purge: %lld ms, longest stall %lld ms\n", static_cast<long long>(clock.elapsed()),
                static_cast<long long>(meter.stop()));
    const bool ok = refreshMs < 1000 && refreshStall <= 100 && purgeStall <= 100;
    std::printf("%s\n", ok ? "targets met" : "targets missed");
    return ok ? 0 : 1;
}
