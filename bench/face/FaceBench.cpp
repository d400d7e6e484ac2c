// What the companion's face costs on screen, and how it looks.
//
//   bench_face [idle|listening] [seconds]   (default: both, 60 s each)
//   bench_face shots DIR [size]              (one PNG per mood, and the screens)
//
// The CPU figure: a stage face (size 180 in a 210-point frame, halo on,
// alive, interactive, with activities) and an orb face (size 58) are shown
// in one window for the given time, in the idle mood (on a fixed seed, so
// that micro-acts and activities run) or listening. The process's CPU time
// over that time is the share of one core the faces take, drawing included.
//
// Both need an X display; without DISPLAY the program starts a private Xvfb
// (tests/support/services/x11.sh). The scene graph is Qt's default for the
// display: OpenGL, on Xvfb Mesa's software renderer.
#include "App/Companion/CompanionRandom.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(OvikPlugin)
Q_IMPORT_QML_PLUGIN(Ovik_CompanionPlugin)

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` milliseconds (sleeping while nothing happens).
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The private Xvfb's process, stopped even when the benchmark crashes.
volatile pid_t g_xvfb = 0;

void stopXvfbAndDie(int signal)
{
    if (g_xvfb > 0)
        ::kill(g_xvfb, SIGTERM);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A private Xvfb when there is no display; stopped at exit.
struct PrivateDisplay {
    QTemporaryDir dir;
    bool started = false;
    bool start()
    {
        if (qEnvironmentVariableIsSet("DISPLAY"))
            return true;
        if (QProcess::execute(QStringLiteral(OVIK_X11_SERVICE_SCRIPT), {"start", dir.path()}) != 0)
            return false;
        QFile env(dir.path() + "/x11.env");
        if (!env.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = env.readAll().trimmed();
        qputenv("DISPLAY", line.mid(line.indexOf('=') + 1));
        started = true;
        QFile pid(dir.path() + "/x11/pid");
        if (pid.open(QIODevice::ReadOnly))
            g_xvfb = pid_t(pid.readAll().trimmed().toInt());
        for (int s : {SIGSEGV, SIGABRT, SIGTERM, SIGINT, SIGBUS})
            std::signal(s, stopXvfbAndDie);
        return true;
    }
    ~PrivateDisplay()
    {
        if (started)
            QProcess::execute(QStringLiteral(OVIK_X11_SERVICE_SCRIPT), {"stop", dir.path()});
    }
};

std::unique_ptr<QQuickWindow> load(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Face.qml")));
    QObject* object = component.create();
    if (!object) {
        std::fprintf(stderr, "bench_face: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        std::fprintf(stderr, "bench_face: not a window\n");
        delete object;
        return nullptr;
    }
    return std::unique_ptr<QQuickWindow>(window);
}

double benchCpu(QQmlEngine& engine, const QString& mood, int seconds, double* framesPerSecond)
{
    const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Companion
Window {
    width: 320; height: 240; visible: true; color: Theme.ovikInk
    Item {
        x: 10; y: 15; width: 210; height: 210
        OvikFace { anchors.centerIn: parent; mood: "%1"; size: 180; halo: true; alive: true
                   interactive: true; activities: true }
    }
    Item {
        x: 235; y: 90; width: 70; height: 70
        OvikFace { anchors.centerIn: parent; mood: "%1"; size: 58; halo: true; alive: true; interactive: true }
    }
}
)").arg(mood).toUtf8();
    auto window = load(engine, qml);
    if (!window)
        return -1;
    wait(2000);  // shown, first frames drawn
    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&frames] { ++frames; }, Qt::DirectConnection);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    wait(seconds * 1000);
    const double secondsRun = double(wall.elapsed()) / 1000.0;
    const double share = (cpuSeconds() - cpu0) / secondsRun;
    *framesPerSecond = frames / secondsRun;
    window.reset();
    return share;
}

int shots(QQmlEngine& engine, const QString& dir, int size)
{
    QDir().mkpath(dir);
    int failures = 0;
    for (const char* mood : {"idle", "listening", "thinking", "working", "happy", "solm"}) {
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Companion
Window {
    width: %1; height: %1; visible: true; color: Theme.ovikInk
    OvikFace { anchors.centerIn: parent; mood: "%2"; size: %3; halo: true; alive: false }
}
)").arg(int(size * 1.5)).arg(QString::fromLatin1(mood)).arg(size).toUtf8();
        auto window = load(engine, qml);
        if (!window)
            return 1;
        wait(1300);  // the mood's motion under way, the blink loop not yet blinking
        const QImage image = window->grabWindow();
        const QString path = dir + QStringLiteral("/face-%1.png").arg(QString::fromLatin1(mood));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "bench_face: could not save %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    // The companion's three screens, for a look at their layout.
    for (const char* screen : {"ShopView", "SkinsView", "SkillsView"}) {
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Ovik
import Ovik.Companion
Window {
    width: 900; height: 760; visible: true
    %1 { anchors.fill: parent }
}
)").arg(QString::fromLatin1(screen)).toUtf8();
        auto window = load(engine, qml);
        if (!window)
            return 1;
        wait(1500);
        const QString path = dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(screen));
        if (!window->grabWindow().save(path))
            ++failures;
        else
            std::printf("%s\n", qPrintable(path));
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "bench_face: no X display and no Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    // A fixed seed: the same micro-acts in every run.
    ovik::GeneratorRandom seeded(20);
    ovik::CompanionRandom::setShared(&seeded);

    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("shots")) {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: bench_face shots DIR [size]\n");
            return 2;
        }
        return shots(engine, args.at(1), args.size() > 2 ? args.at(2).toInt() : 240);
    }

    // Any window, for comparison: bench_face qml FILE [seconds].
    if (!args.isEmpty() && args.first() == QLatin1String("qml") && args.size() >= 2) {
        QFile file(args.at(1));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        auto window = load(engine, file.readAll());
        if (!window)
            return 1;
        wait(2000);
        int frames = 0;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&frames] { ++frames; }, Qt::DirectConnection);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        wait((args.size() > 2 ? args.at(2).toInt() : 20) * 1000);
        const double secondsRun = double(wall.elapsed()) / 1000.0;
        std::printf("  %s %5.1f %% of one core, %.1f frames/s\n", qPrintable(args.at(1)),
                    100.0 * (cpuSeconds() - cpu0) / secondsRun, frames / secondsRun);
        return 0;
    }

    QStringList moods{"idle", "listening"};
    int seconds = 60;
    for (const QString& a : args) {
        bool number = false;
        const int n = a.toInt(&number);
        if (number)
            seconds = n;
        else
            moods = {a};
    }
    std::printf("face: stage (180) + orb (58), %d s each, renderer %s\n", seconds,
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", "default (OpenGL)")));
    for (const QString& mood : moods) {
        double fps = 0;
        const double share = benchCpu(engine, mood, seconds, &fps);
        if (share < 0)
            return 1;
        std::printf("  %-9s %5.1f %% of one core, %.1f frames/s\n", qPrintable(mood), share * 100.0, fps);
        std::fflush(stdout);
    }
    return 0;
}
