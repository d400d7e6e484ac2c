#include "App/Life/SceneGraphChoice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ovik::SceneGraphChoice {

namespace {

// The renderer string of a plain OpenGL context, or empty when none can be
// made (no display, no OpenGL, the offscreen platform).
QString probeOpenGLRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return QString();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QString();
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

bool userChose(const std::function<QString(const char*)>& env)
{
    return !env("QT_QUICK_BACKEND").isEmpty() || !env("QSG_RHI_BACKEND").isEmpty();
}

QString processEnv(const char* name)
{
    return qEnvironmentVariable(name);
}

Choice choiceFor(const QString& renderer)
{
    if (renderer.isEmpty())
        return Choice::unknown;
    return isSoftwareRasterizer(renderer) ? Choice::software : Choice::openGL;
}

} // namespace

bool isSoftwareRasterizer(const QString& glRenderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"}) {
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Decision decide(const std::function<QString(const char*)>& env, const std::optional<QString>& kept,
                const std::function<std::optional<QString>()>& probeRenderer)
{
    if (userChose(env))
        return {Choice::userChoice, Basis::environment, QString()};
    if (kept && !kept->isEmpty())
        return {choiceFor(*kept), Basis::kept, *kept};
    const std::optional<QString> answer = probeRenderer();
    if (!answer)
        return {Choice::software, Basis::noAnswer, QString()};
    return {choiceFor(*answer), Basis::probe, *answer};
}

QString describe(const Decision& decision, int waitedMs)
{
    const QString earlier = decision.basis == Basis::kept ? QStringLiteral("as probed at an earlier start on this display")
                                                          : QString();
    switch (decision.choice) {
    case Choice::userChoice:
        return QStringLiteral("rendering: as set in the environment");
    case Choice::software:
        if (decision.basis == Basis::noAnswer)
            return QStringLiteral("rendering: software (the OpenGL renderer was not known within %1 s)")
                .arg(double(waitedMs) / 1000.0);
        return QStringLiteral("rendering: software (OpenGL is the software rasteriser %1%2)")
            .arg(decision.renderer, earlier.isEmpty() ? QString() : QStringLiteral(", ") + earlier);
    case Choice::openGL:
        return QStringLiteral("rendering: OpenGL on %1%2")
            .arg(decision.renderer, earlier.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(earlier));
    case Choice::unknown:
        break;
    }
    return QStringLiteral("rendering: Qt's default (the display offers no OpenGL)");
}

// ---- the kept answers ---------------------------------------------------------

RendererCache::RendererCache(QString path) : m_path(std::move(path)) {}

QString RendererCache::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/ovik/opengl-renderer.json");
}

namespace {

// {"<key>": {"renderer": "…", "order": <1 for the first answer stored, 2
// for the next …>}, …}; an unreadable file reads as empty.
QJsonObject readEntries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A few hundred bytes; anything much larger is not this file.
    if (file.size() > 64 * 1024)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

std::optional<QString> RendererCache::find(const QString& key) const
{
    const QJsonValue entry = readEntries(m_path).value(key);
    const QString renderer = entry.toObject().value(QStringLiteral("renderer")).toString();
    if (renderer.isEmpty())
        return std::nullopt;
    return renderer;
}

bool RendererCache::store(const QString& key, const QString& renderer) const
{
    if (key.isEmpty() || renderer.isEmpty())
        return false;
    QJsonObject entries = readEntries(m_path);
    const auto orderOf = [](const QJsonValue& entry) {
        return entry.toObject().value(QStringLiteral("order")).toDouble();
    };
    double newest = 0;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        newest = std::max(newest, orderOf(it.value()));
    entries.insert(key, QJsonObject{{QStringLiteral("renderer"), renderer}, {QStringLiteral("order"), newest + 1}});
    // The answers stored longest ago go once more displays than the
    // capacity were seen.
    while (entries.size() > capacity) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (orderOf(it.value()) < orderOf(oldest.value()))
                oldest = it;
        entries.erase(oldest);
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    return file.commit();
}

// ---- what identifies the display and driver ----------------------------------

namespace {

// The X server's vendor and release, from the connection Qt already holds.
QString xServer()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return QString();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup)
        return QString();
    return QString::fromLatin1(xcb_setup_vendor(setup), xcb_setup_vendor_length(setup)) + QLatin1Char(' ')
           + QString::number(setup->release_number);
}

// The GPUs the kernel offers for rendering: vendor and device ids.
QString renderDevices()
{
    QStringList devices;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    for (const QString& node : drm.entryList({QStringLiteral("renderD*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        QString ids = node;
        for (const char* field : {"vendor", "device"}) {
            QFile file(drm.filePath(node + QStringLiteral("/device/") + QLatin1String(field)));
            if (file.open(QIODevice::ReadOnly))
                ids += QLatin1Char(' ') + QString::fromLatin1(file.readAll().trimmed());
        }
        devices << ids;
    }
    return devices.join(QLatin1Char(','));
}

// The OpenGL libraries and drivers on disk, by size and time of change.
QString openGLLibraries()
{
    QStringList folders = {QLibraryInfo::path(QLibraryInfo::LibrariesPath), QStringLiteral("/usr/lib/x86_64-linux-gnu"),
                           QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
    folders.removeDuplicates();
    QStringList seen;
    for (const QString& folder : std::as_const(folders)) {
        for (const char* name : {"libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0", "libGLX_nvidia.so.0",
                                 "libEGL_mesa.so.0", "libgallium_dri.so", "dri", "dri/swrast_dri.so"}) {
            const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(name));
            if (info.exists())
                seen << QStringLiteral("%1 %2 %3")
                            .arg(info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
        }
    }
    return seen.join(QLatin1Char(','));
}

} // namespace

QString displayKey()
{
    QStringList parts;
    parts << QGuiApplication::platformName();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LIBGL_ALWAYS_SOFTWARE", "LIBGL_ALWAYS_INDIRECT",
                             "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE", "__GLX_VENDOR_LIBRARY_NAME",
                             "__EGL_VENDOR_LIBRARY_FILENAMES", "DRI_PRIME", "QT_XCB_GL_INTEGRATION", "QT_OPENGL"})
        parts << QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    parts << xServer() << renderDevices() << openGLLibraries();
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// ---- the probe ---------------------------------------------------------------

int printOpenGLRenderer()
{
    if (!qEnvironmentVariableIsEmpty("OVIK_RENDERER_PROBE_STALL")) {
        // Never answers: the parent gives up on it and ends it.
        while (true)
            ::pause();
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build: Mesa's driver keeps a one-time allocation and is
    // unloaded before the leak checker looks, so no suppression can name it
    // (the stack ends in an unknown module). The checker ignores what this
    // probe allocates; a failed probe would change the renderer chosen.
    __lsan::ScopedDisabler ignoreTheDriver;
#endif
    const QByteArray renderer = probeOpenGLRenderer().toUtf8();
    std::fwrite(renderer.constData(), 1, size_t(renderer.size()), stdout);
    std::fflush(stdout);
    return 0;
}

RendererProbe::RendererProbe() = default;

RendererProbe::~RendererProbe()
{
    if (m_process) {
        // The answer no longer reaches anyone.
        QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

void RendererProbe::start()
{
    if (userChose(&processEnv) || m_process)
        return;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A probe still loading the driver when this process ends goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(probeArgument)});
}

namespace {

// The answer of a child that has ended: nothing unless it ran and ended
// normally.
std::optional<QString> answerOf(QProcess& process)
{
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

std::optional<QString> RendererProbe::renderer(int timeoutMs)
{
    if (!m_process)
        return QString();
    // (A child that has ended already is not waited for: Qt says no then.)
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs))
        return std::nullopt;
    return answerOf(*m_process);
}

void RendererProbe::whenAnswered(std::function<void(const QString&)> done)
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::NotRunning) {
        if (const std::optional<QString> answer = answerOf(*m_process))
            done(*answer);
        return;
    }
    QProcess* process = m_process.get();
    QObject::connect(process, &QProcess::finished, process, [process, done = std::move(done)] {
        if (const std::optional<QString> answer = answerOf(*process))
            done(*answer);
    });
}

void RendererProbe::startLater(int delayMs, std::function<void(const QString&)> done)
{
    if (m_process) {
        whenAnswered(std::move(done));
        return;
    }
    m_later = std::make_unique<QTimer>();
    m_later->setSingleShot(true);
    QObject::connect(m_later.get(), &QTimer::timeout, m_later.get(), [this, done = std::move(done)] {
        start();
        whenAnswered(done);
    });
    m_later->start(std::max(0, delayMs));
}

bool hasKeptAnswer(const RendererCache& cache)
{
    if (userChose(&processEnv))
        return false;
    const std::optional<QString> kept = cache.find(displayKey());
    return kept && !kept->isEmpty();
}

QString apply(RendererProbe& probe, const RendererCache& cache)
{
    bool waitOk = false;
    const int setWait = qEnvironmentVariableIntValue("OVIK_RENDERER_PROBE_WAIT_MS", &waitOk);
    const int waitMs = waitOk && setWait >= 0 ? setWait : probeWaitMs;

    const bool userChoice = userChose(&processEnv);
    const QString key = userChoice ? QString() : displayKey();
    const std::optional<QString> kept = userChoice ? std::nullopt : cache.find(key);
    // (A probe not started yet, the kept answer gone meanwhile, starts now.)
    const Decision decision = decide(&processEnv, kept, [&] {
        probe.start();
        return probe.renderer(waitMs);
    });

    switch (decision.choice) {
    case Choice::software:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        break;
    case Choice::openGL:
    case Choice::userChoice:
    case Choice::unknown:
        break;
    }
    if (decision.basis == Basis::probe && !decision.renderer.isEmpty()) {
        cache.store(key, decision.renderer);
    } else if (decision.basis == Basis::kept || decision.basis == Basis::noAnswer) {
        // The probe still runs: its answer is kept for the next start, and
        // says so when it differs from what this start went by. A start
        // that went by a kept answer runs it once the start-up is over.
        auto keep = [cache, key, decision](const QString& renderer) {
            if (renderer.isEmpty())
                return;
            cache.store(key, renderer);
            if (choiceFor(renderer) != decision.choice)
                qInfo("[OvikVoice] rendering: the probe found %s; the next start draws with %s", qPrintable(renderer),
                      isSoftwareRasterizer(renderer) ? "the software renderer" : "OpenGL");
        };
        if (probe.isStarted()) {
            probe.whenAnswered(std::move(keep));
        } else if (!userChoice) {
            bool refreshOk = false;
            const int setRefresh = qEnvironmentVariableIntValue("OVIK_RENDERER_PROBE_REFRESH_MS", &refreshOk);
            probe.startLater(refreshOk && setRefresh >= 0 ? setRefresh : probeRefreshDelayMs, std::move(keep));
        }
    }
    return describe(decision, waitMs);
}

} // namespace ovik::SceneGraphChoice
