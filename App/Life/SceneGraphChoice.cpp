#include "App/Life/SceneGraphChoice.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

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

} // namespace

bool isSoftwareRasterizer(const QString& glRenderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"}) {
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Choice choose(const std::function<QString(const char*)>& env, const std::function<QString()>& probeRenderer)
{
    if (!env("QT_QUICK_BACKEND").isEmpty() || !env("QSG_RHI_BACKEND").isEmpty())
        return Choice::userChoice;
    const QString renderer = probeRenderer();
    if (renderer.isEmpty())
        return Choice::unknown;
    return isSoftwareRasterizer(renderer) ? Choice::software : Choice::openGL;
}

int printOpenGLRenderer()
{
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

namespace {

bool userChose()
{
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

} // namespace

RendererProbe::RendererProbe() = default;

RendererProbe::~RendererProbe()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void RendererProbe::start()
{
    if (userChose() || m_process)
        return;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(probeArgument)});
}

QString RendererProbe::renderer(int timeoutMs)
{
    if (!m_process)
        return QString();
    if (!m_process->waitForFinished(timeoutMs) || m_process->exitStatus() != QProcess::NormalExit
        || m_process->exitCode() != 0) {
        m_process->kill();
        m_process->waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(m_process->readAllStandardOutput()).trimmed();
}

QString apply(RendererProbe& probe)
{
    QString renderer;
    const Choice choice = choose([](const char* name) { return qEnvironmentVariable(name); },
                                 [&] { return renderer = probe.renderer(); });
    switch (choice) {
    case Choice::software:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return QStringLiteral("rendering: software (OpenGL is the software rasteriser %1)").arg(renderer);
    case Choice::openGL:
        return QStringLiteral("rendering: OpenGL on %1").arg(renderer);
    case Choice::userChoice:
        return QStringLiteral("rendering: as set in the environment");
    case Choice::unknown:
        break;
    }
    return QStringLiteral("rendering: Qt's default (no OpenGL renderer could be probed)");
}

} // namespace ovik::SceneGraphChoice
