#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace ovik {

// Which scene graph the windows draw with.
//
// Qt Quick draws with OpenGL by default. Where OpenGL is only a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast: a machine without a
// usable GPU, a virtual machine, Xvfb), every frame of every animation is
// rasterised in full on the CPU, and a window with a breathing face costs a
// good part of a core. Qt Quick's own software renderer repaints only the
// parts of a window that changed, for a small part of that cost; it leaves
// out the glows drawn with graphical effects, and everything else looks the
// same. So there the program takes the software renderer, unless the user
// chose a scene graph himself (QT_QUICK_BACKEND or QSG_RHI_BACKEND).
namespace SceneGraphChoice {

enum class Choice { openGL, software, userChoice, unknown };

// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRasterizer(const QString& glRenderer);

// The choice for a process whose environment reads through `env` and whose
// OpenGL renderer `probeRenderer` tells (empty when there is no OpenGL); the
// probe runs only when the user chose nothing.
Choice choose(const std::function<QString(const char*)>& env, const std::function<QString()>& probeRenderer);

// The argument that makes the program print its OpenGL renderer and end.
inline constexpr char probeArgument[] = "--print-opengl-renderer";

// For a process started with probeArgument: prints the renderer string of
// a plain OpenGL context (nothing when none can be made); returns the exit
// code. Needs the application object.
int printOpenGLRenderer();

// Asks a child process of this program for the OpenGL renderer, so that
// this process never loads the OpenGL driver only to look at it (Mesa's
// llvmpipe alone keeps some 60 MB resident once loaded). Start it early;
// the answer is read when the choice is applied.
class RendererProbe {
public:
    RendererProbe();
    ~RendererProbe();
    RendererProbe(const RendererProbe&) = delete;
    RendererProbe& operator=(const RendererProbe&) = delete;

    // Starts the child unless the user chose a scene graph.
    void start();
    // The child's answer, waiting for it up to `timeoutMs`; empty when it
    // gave none. It usually answers within a fraction of a second; on a
    // machine busy with other work, loading the driver can take several
    // seconds, and giving up then costs the whole session the dearer
    // renderer.
    QString renderer(int timeoutMs = 15000);

private:
    std::unique_ptr<QProcess> m_process;
};

// Applies the choice, with the renderer from `probe`, to every window made
// after it, and returns a line saying what was chosen, for the log. Call
// after the application object exists and before any window.
QString apply(RendererProbe& probe);

} // namespace SceneGraphChoice

} // namespace ovik
