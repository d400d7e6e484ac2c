// The day log's cost while it tracks: the engine on an X server of its own
// (Xvfb with openbox), two real windows activated in turn every 5 seconds
// with xdotool, for 3 minutes (or the seconds given). Prints the CPU time
// the process took and its share of one core.
//
//   bench_daylog [seconds]   (default 180)
#include "App/DayLog/DayLogEngine.h"

#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "X11TestWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <ctime>

using namespace ovik;

namespace {

// Sums user and system time over the process's threads; child processes are not in it. With tv_sec
// 2 and tv_nsec 500000000 it returns 2.5. Only differences between two calls are used.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Opens a fresh connection on every call, so main can poll it while the window manager is still
// starting. The answer comes from a root window property that an EWMH window manager sets once it
// runs.
bool hasWindowManager()
{
    // A null name makes xcb read DISPLAY, so main has to set that variable before the first call.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        // The 0 (only_if_exists) creates a missing atom, so a reply here says nothing about a
        // window manager; the property below decides.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        if (atom) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // The property holds one 32-bit window id, 4 bytes. While it is unset the reply still
            // arrives, with length 0.
            found = reply && xcb_get_property_value_length(reply) >= 4;
            free(reply);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and so runs for 10 seconds, as does an argument
    // of 3.
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 180;

    test::TempHome home;
    test::ScopedEnvironment env;
    QTemporaryFile displayFile;
    if (!displayFile.open())
        return 1;
    QProcess xvfb;
    // Xvfb picks a free display itself and writes its number to descriptor 3, the temporary file.
    // Because of exec it replaces the shell, so terminate() below reaches the server.
    xvfb.start("sh", {"-c", QString("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>'%1'")
                                .arg(displayFile.fileName())});
    QByteArray number;
    // Waits up to 100 × 100 ms, 10 seconds, for the number.
    for (int i = 0; i < 100 && number.isEmpty(); ++i) {
        QThread::msleep(100);
        QFile file(displayFile.fileName());
        if (file.open(QIODevice::ReadOnly))
            number = file.readAll().trimmed();
    }
    if (number.isEmpty()) {
        std::fprintf(stderr, "bench_daylog: Xvfb did not start\n");
        return 1;
    }
    // A number of 99 gives ":99". Openbox inherits this, so it must be set before the start below.
    env.set("DISPLAY", ":" + number);
    QProcess openbox;
    openbox.start("openbox", {"--sm-disable"});
    for (int i = 0; i < 150 && !hasWindowManager(); ++i)
        QThread::msleep(100);
    if (!hasWindowManager()) {
        std::fprintf(stderr, "bench_daylog: openbox did not start\n");
        return 1;
    }

    test::X11TestWindows windows;
    // The explicit length 15 keeps both null-terminated strings (7 + 1 + 6 + 1 bytes); without it
    // QByteArray would stop at the first null.
    const quint32 a = windows.create({QRect(40, 40, 300, 200), 0xcc3333, QByteArray("A"),
                                      QByteArray("bench-a\0BenchA\0", 15), std::nullopt, true});
    const quint32 b = windows.create({QRect(400, 40, 300, 200), 0x3333cc, QByteArray("B"),
                                      QByteArray("bench-b\0BenchB\0", 15), std::nullopt, true});
    windows.sync();

    UserDefaults defaults(home.configHome() + "/ovik/settings.conf");
    defaults.setBool(DayLogEngine::enabledKey, true);
    defaults.setBool(DayLogEngine::snapshotsKey, false);
    DayLogEngine engine(nullptr);
    engine.setDefaults(defaults);
    engine.start(nullptr);

    // Switches run as their own processes; only this process is measured.
    int switches = 0;
    QTimer switcher;
    switcher.setInterval(5000);
    QObject::connect(&switcher, &QTimer::timeout, [&] {
        // The first tick, after 5 seconds, picks a, the next b. The increment comes first, so the
        // pointer's x starts at 101 and stays within 100 to 149.
        const quint32 window = (switches++ % 2) ? b : a;
        QProcess::startDetached("xdotool", {"mousemove", QString::number(100 + switches % 50), "300", "windowactivate",
                                            QString::number(window)});
    });
    switcher.start();

    // Taken after the setup and engine.start() return, so their CPU time up to here stays out of
    // the figure.
    const double cpuStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Read before the timeline is parsed, which would otherwise count as tracking cost. For
    // example, 0.36 s over 180 s prints as 0.200 %.
    const double cpu = processCpuSeconds() - cpuStart;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    const QString timeline = QDir(DayLogEngine::dayFolder(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()))
                                 .filePath("timeline.jsonl");
    const qsizetype lines = DayLogEngine::readTimeline(timeline).size();
    std::printf("daylog tracking: %.1f s, %d focus changes, %lld timeline lines\n", elapsed, switches,
                static_cast<long long>(lines));
    std::printf("cpu %.3f s = %.3f %% of one core (target < 0.5 %%)\n", cpu, 100.0 * cpu / elapsed);

    engine.stopActivityTracking();
    // Openbox goes first, since it is a client of the Xvfb server.
    for (QProcess* p : {&openbox, &xvfb}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(5000);
    }
    return 0;
}
