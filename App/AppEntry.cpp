#include "App/AppEntry.h"

#include "App/AppServices.h"
#include "App/Shared/LocalOnlyQmlNetwork.h"
#include "App/Shared/OrderlyQuit.h"
#include "App/Look/OvikStyle.h"
#include "App/Life/OvikVoiceApp.h"
#include "App/Life/QuitOnSignal.h"
#include "App/Shared/Relaunch.h"
#include "App/Life/SceneGraphChoice.h"
#include "App/Life/ScreenProbe.h"
#include "App/Life/SingleInstance.h"
#include "App/Shared/UrlCommand.h"
#include "Core/AccountStore.h"
#include "Core/OffThread.h"
#include "Store/ModelContainer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

#include <memory>

namespace ovik {

namespace {

// How long a quit waits for the work under way off the GUI thread.
constexpr int quitPoolWorkLimitMs = 5000;

// When OVIK_SCREENSHOT names a file, the first top-level window is saved
// there as PNG shortly after it has been shown (used by scripts/run when no
// display is attached).
void scheduleScreenshot(QQmlApplicationEngine& engine)
{
    const QString path = qEnvironmentVariable("OVIK_SCREENSHOT");
    if (path.isEmpty())
        return;
    QTimer::singleShot(2000, &engine, [&engine, path] {
        for (QObject* root : engine.rootObjects()) {
            if (auto* window = qobject_cast<QQuickWindow*>(root)) {
                const QImage image = window->grabWindow();
                if (!image.save(path))
                    qWarning("[OvikVoice] could not save screenshot to %s", qPrintable(path));
                return;
            }
        }
    });
}

// A message from a second process: an `ovik:` URL, or "activate".
void handleMessage(QQmlApplicationEngine& engine, const QString& message)
{
    if (isOvikUrl(message)) {
        // The screen self-test answers its request only when switched on.
        if (ScreenProbe::enabled() && ScreenProbe::isRequest(urlCommand(message))) {
            ScreenProbe::write();
            return;
        }
        AppServices::shared().handleURL(message);
        return;
    }
    if (message == QLatin1String("activate")) {
        for (QObject* root : engine.rootObjects())
            QMetaObject::invokeMethod(root, "bringForward");
    }
}

// Heaps the allocator may keep, the main one included.
constexpr int kMallocArenas = 2;
// Blocks from this size up are mapped on their own and unmapped when freed.
constexpr int kMallocMmapThreshold = 1 << 20;

} // namespace

int runApplication(int argc, char** argv, void (*installFeatures)(AppServices&))
{
    // glibc gives threads that allocate at the same time heaps of their own,
    // up to eight per core. A meeting's recognisers and its final pass load
    // their models (tens of megabytes each, large tables and many small
    // blocks) on threads that come and go, so each meeting spread them over
    // other heaps, left a few megabytes pinned in each, and the program
    // recorded with more memory at every meeting of a day. Two heaps shared
    // by all threads keep the next meeting's models in the pages the last
    // one's gave back. (Before any thread starts.)
    mallopt(M_ARENA_MAX, kMallocArenas);
    // A speech model's large tables (up to 25 MB each) are blocks of their
    // own: glibc would otherwise raise its mapping threshold to the size of
    // the first one freed and put the next ones into the heaps, where they
    // stay behind whatever small block is allocated after them. A fixed
    // threshold also keeps the heaps' tops given back as they free.
    mallopt(M_MMAP_THRESHOLD, kMallocMmapThreshold);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("OVIK"));
    QGuiApplication::setOrganizationName(QStringLiteral("OVIK"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovik"));
    QGuiApplication::setApplicationVersion(QStringLiteral(OVIK_VERSION));
    if (argc > 1 && qstrcmp(argv[1], SceneGraphChoice::probeArgument) == 0)
        return SceneGraphChoice::printOpenGLRenderer();

    const LaunchOptions options = parseLaunchArguments(QGuiApplication::arguments());
    if (options.waitForPid)
        waitForProcessToEnd(*options.waitForPid, 15000);  // a relaunch: the old instance is on its way out

    // One instance per user, decided by a lock taken before the store opens:
    // a second start hands its URLs to the owner and ends; two starts at
    // once never both run on one store.
    SingleInstance instance;
    switch (instance.claimOrHandOver(options.urls.isEmpty() ? QStringList{QStringLiteral("activate")}
                                                            : options.urls)) {
    case SingleInstance::Role::handedOver:
        return 0;
    case SingleInstance::Role::failed:
        return 1;
    case SingleInstance::Role::owner:
        break;
    }
    if (!instance.listen())
        qWarning("[OvikVoice] single instance: later starts cannot hand over to this one");
    quitOnTerminationSignals();
    // Every quit (a signal, the last window, a relaunch) lets a running
    // recording be saved first.
    OrderlyQuit::shared().install(&app);

    // Which renderer OpenGL is, asked of a child process while the start-up
    // goes on when no answer is kept for this display; the answer is needed
    // before the first window. With one kept, the start goes by it and the
    // probe refreshes it later.
    const SceneGraphChoice::RendererCache rendererCache(SceneGraphChoice::RendererCache::defaultPath());
    SceneGraphChoice::RendererProbe rendererProbe;
    if (!SceneGraphChoice::hasKeptAnswer(rendererCache))
        rendererProbe.start();

    // This launch runs as the account current now, to its end: its store,
    // keys and per-account settings. A switch chosen meanwhile is the
    // account of the next start.
    AccountStore::fixRunningAccount();
    std::unique_ptr<OvikVoiceApp> ovik;
    try {
        ovik = std::make_unique<OvikVoiceApp>(installFeatures);
    } catch (const std::exception& error) {
        // Not even a temporary store: nothing can work without one.
        qCritical("[OvikVoice] cannot open any store, giving up: %s", error.what());
        return 1;
    }
    // One line once the start-up has run to its end: which account and store.
    QObject::connect(&AppServices::shared(), &AppServices::bootstrapDone, &app, [container = ovik->container()] {
        const QString store = container->isInMemory() ? QStringLiteral("in memory") : container->filePath();
        qInfo("[OvikVoice] started for account %s, store %s", qPrintable(AccountStore::currentAccountId()),
              qPrintable(store));
    });

    // Every stock control takes the program's dark look and focus ring.
    installOvikStyle();
    // Before the first window: where OpenGL is only a software rasteriser
    // (or the probe gave no answer in time, and none is kept from an earlier
    // start), the windows draw with Qt Quick's software renderer.
    qInfo("[OvikVoice] %s", qPrintable(SceneGraphChoice::apply(rendererProbe, rendererCache)));

    QQmlApplicationEngine engine;
    // What the views show never makes the program reach the network.
    LocalOnlyQmlNetwork::keepLocal(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ovik/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    QObject::connect(&instance, &SingleInstance::messageReceived, &engine,
                     [&engine](const QString& message) { handleMessage(engine, message); });
    for (const QString& url : options.urls)
        QTimer::singleShot(0, &engine, [&engine, url] { handleMessage(engine, url); });
    scheduleScreenshot(engine);
    const int code = app.exec();
    // Work still running on the program's pools (a sound server read, a
    // file being written) ends before the windows, the services and then the
    // static objects it may use go; a long job is given up after a while.
    if (!finishPoolWork(quitPoolWorkLimitMs))
        qWarning("[OvikVoice] quitting while work still runs off the GUI thread");
    return code;
}

} // namespace ovik
