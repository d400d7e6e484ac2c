// The meeting library's two speed targets:
//   1. a 3-hour meeting's page (4,000 transcript segments, notes, action
//      items) drawn offscreen to its first frame: target under 300 ms;
//   2. the process's share of one core while two channel files play through
//      the playback layer: target under 3 %.
// Usage: bench_library [runs] — the page is timed `runs` times (default 5)
// and the minimum, median and maximum printed; the playback runs once for
// 20 s on a private PulseAudio server (OVIK_BENCH_PULSE_SCRIPT names
// another server script of the same form as tests/support/services/pulse.sh).
#include "App/AppFeatures.h"
#include "App/AppServices.h"
#include "App/Library/LibraryText.h"
#include "App/Library/SessionPlayback.h"
#include "Core/MeetingNotes.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace ovik;

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

RecordingSession* longMeeting(ModelContext* context)
{
    auto* session = new RecordingSession(QStringLiteral("Quarterly planning"), SessionSource::macMeeting,
                                         QStringLiteral("BENCH"), QDateTime::currentDateTime());
    session->setState(SessionState::ready);
    session->setDuration(3 * 3600);
    context->insert(session);
    const QStringList speakers{QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Chloe"),
                               QStringLiteral("Dev")};
    for (int i = 0; i < 4000; ++i) {
        const double start = i * 2.7;
        session->appendToSegments(new StoredSegment(
            QStringLiteral("Segment %1: we went over the numbers for the next quarter and agreed on the plan.").arg(i),
            start, start + 2.5, i % 3 ? CaptureChannel::systemAudio : CaptureChannel::microphone,
            i % 3 ? std::optional<QString>(speakers[i % 4]) : std::nullopt, true));
    }
    auto* note = new SessionNote(QStringLiteral("- budget\n- hiring"));
    note->setSummaryMarkdown(QStringLiteral("## Summary\nThe team agreed on **three goals** for the quarter.\n\n"
                                            "- Ship the beta\n- Hire two engineers\n- Cut costs by 10%"));
    QList<MeetingNotes::ActionItem> items;
    for (int i = 0; i < 12; ++i) {
        MeetingNotes::ActionItem item;
        item.text = QStringLiteral("Follow up on item %1").arg(i);
        item.assigneeName = speakers[i % 4];
        items.append(item);
    }
    note->setActionItemsJSON(LibraryText::encodeActionItems(items));
    session->setNote(note);
    context->save();
    return session;
}

double firstFrameMs(QQmlEngine& engine, RecordingSession* session)
{
    QQuickWindow window;
    window.resize(1100, 800);
    QElapsedTimer timer;
    timer.start();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ovik/Library/SessionDetailView.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    QEventLoop loop;
    double elapsed = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        elapsed = timer.nsecsElapsed() / 1e6;
        loop.quit();
    });
    window.show();
    loop.exec();
    delete object;
    return elapsed;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void benchPlayback(const QString& work)
{
    const QString services = work + QStringLiteral("/services");
    const QString script = qEnvironmentVariable("OVIK_BENCH_PULSE_SCRIPT", QStringLiteral(OVIK_PULSE_SERVICE_SCRIPT));
    qputenv("OVIK_PULSE_PLAIN", "1");
    if (!run(QStringLiteral("bash"), {script, QStringLiteral("start"), services})) {
        std::fprintf(stderr, "cannot start a PulseAudio server\n");
        std::exit(1);
    }
    QFile env(services + QStringLiteral("/pulse.env"));
    env.open(QIODevice::ReadOnly);
    for (const QByteArray& line : env.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0 && line.startsWith("PULSE_SERVER"))
            qputenv("PULSE_SERVER", line.mid(eq + 1));
    }
    const QString mic = work + QStringLiteral("/microphone.m4a");
    const QString system = work + QStringLiteral("/systemAudio.m4a");
    // Channel files as the recorder writes them: AAC in M4A at 48 kHz mono.
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                QStringLiteral("-c"), QStringLiteral("1"), work + QStringLiteral("/a.wav"),
                                QStringLiteral("synth"), QStringLiteral("40"), QStringLiteral("pinknoise"),
                                QStringLiteral("vol"), QStringLiteral("0.2")});
    const bool haveFfmpeg = run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                           QStringLiteral("-y"), QStringLiteral("-i"),
                                                           work + QStringLiteral("/a.wav"), QStringLiteral("-c:a"),
                                                           QStringLiteral("aac"), mic});
    QStringList files;
    if (haveFfmpeg && QFile::copy(mic, system)) {
        files = {mic, system};
    } else {
        QFile::copy(work + QStringLiteral("/a.wav"), work + QStringLiteral("/b.wav"));
        files = {work + QStringLiteral("/a.wav"), work + QStringLiteral("/b.wav")};
    }
    SessionPlayback playback;
    playback.toggle(files);
    // Settle, then measure 20 s of playing.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const double share = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9) * 100.0;
    playback.stop();
    std::printf("playback of two channels (%s): %.2f %% of one core (target < 3 %%)\n",
                haveFfmpeg ? "AAC in M4A" : "WAV", share);
    run(QStringLiteral("bash"), {script, QStringLiteral("stop"), services});
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    for (const char* sub : {"home", "data", "config", "runtime"})
        QDir(work.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", QFile::encodeName(work.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path() + QStringLiteral("/runtime")));
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    installFeatures(AppServices::shared());
    std::unique_ptr<ModelContainer> container = ModelContainer::openInMemory();
    AppServices::shared().start(container.get());
    RecordingSession* session = longMeeting(container->mainContext());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const double cold = firstFrameMs(engine, session);  // also loads and compiles the views
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times.append(firstFrameMs(engine, session));
    std::sort(times.begin(), times.end());
    std::printf("meeting page, 4000 segments, to first frame: first (views not yet compiled) %.1f ms; then "
                "min %.1f ms, median %.1f ms, max %.1f ms (%d runs; target < 300 ms)\n",
                cold, times.front(), times[times.size() / 2], times.back(), runs);

    benchPlayback(work.path());
    return 0;
}
