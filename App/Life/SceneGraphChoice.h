#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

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
//
// Which renderer OpenGL is comes from a child process (the probe), which
// can take many seconds on a machine busy at log-in. Its last answer is kept
// per display and driver (RendererCache), so that a later start chooses at
// once and the probe only refreshes the kept answer for the next one. With
// no kept answer and no answer from the probe in time, the windows draw with
// the software renderer: OpenGL over a software rasteriser would cost the
// whole session far more than the glows a GPU would have drawn.
namespace SceneGraphChoice {

enum class Choice { openGL, software, userChoice, unknown };

// Where a choice came from.
enum class Basis {
    environment,  // the user's own variable
    probe,        // the probe's answer at this start
    kept,         // the answer kept from an earlier start on this display
    noAnswer,     // no kept answer, and none from the probe in time
};

struct Decision {
    Choice choice = Choice::unknown;
    Basis basis = Basis::noAnswer;
    // The OpenGL renderer the choice rests on (empty: none).
    QString renderer;
};

// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRasterizer(const QString& glRenderer);

// The choice for a process whose environment reads through `env`, with the
// renderer kept from an earlier start (`kept`; nothing when none is kept)
// and the probe's answer (`probeRenderer`: nothing when it gave none in
// time, an empty text when this display has no OpenGL). The probe is asked
// only when neither the user nor the kept answer decides.
Decision decide(const std::function<QString(const char*)>& env, const std::optional<QString>& kept,
                const std::function<std::optional<QString>()>& probeRenderer);

// The log line for a decision ("rendering: …"); `waitedMs` is how long the
// probe was waited for.
QString describe(const Decision& decision, int waitedMs);

// The last probe answers, one per display and driver, in a small file under
// the user's cache folder. A file that cannot be read counts as none and is
// replaced at the next store.
class RendererCache {
public:
    explicit RendererCache(QString path);
    // ~/.cache/ovik/opengl-renderer.json (XDG_CACHE_HOME).
    static QString defaultPath();

    std::optional<QString> find(const QString& key) const;
    // Keeps `renderer` (not empty) for `key`, with the most recent few other
    // keys; whether the file was written.
    bool store(const QString& key, const QString& renderer) const;

    // How many displays and drivers are remembered.
    static constexpr int capacity = 8;

private:
    QString m_path;
};

// What identifies this display and its OpenGL driver, cheaply and without
// loading the driver: the platform and display name, the X server's vendor
// and release, the GPU devices, the OpenGL libraries on disk (a driver
// update changes them) and the variables that steer Mesa. A change in any of
// them probes afresh. Needs the application object.
QString displayKey();

// The argument that makes the program print its OpenGL renderer and end.
inline constexpr char probeArgument[] = "--print-opengl-renderer";

// How long a start waits for the probe when no answer is kept.
inline constexpr int probeWaitMs = 15000;

// For a process started with probeArgument: prints the renderer string of
// a plain OpenGL context (nothing when none can be made); returns the exit
// code. Needs the application object.
//
// Test switches: OVIK_RENDERER_PROBE_STALL (any value) makes the probe
// never answer, as on a machine too busy to load the driver in time;
// OVIK_RENDERER_PROBE_WAIT_MS shortens the wait for it.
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
    // The child's answer, waiting for it up to `timeoutMs`: nothing when it
    // gave none in that time (it goes on, for whenAnswered) or failed, an
    // empty text when it found no OpenGL.
    std::optional<QString> renderer(int timeoutMs);
    // Calls `done` with the renderer once a child still running answers
    // (from the event loop); never when it fails or the probe goes first.
    void whenAnswered(std::function<void(const QString& renderer)> done);
    // Starts the child `delayMs` from now (from the event loop), unless it
    // was started already, then calls `done` as whenAnswered does; never
    // when the probe goes first.
    void startLater(int delayMs, std::function<void(const QString& renderer)> done);
    bool isStarted() const { return m_process != nullptr; }

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTimer> m_later;
};

// Whether an answer is kept in `cache` for this display and driver, so that
// the start goes by it and the probe can wait until the start-up is over
// (never when the user chose a scene graph). Needs the application object.
bool hasKeptAnswer(const RendererCache& cache);

// How long after the choice a start that went by a kept answer runs the
// probe that refreshes it: well past the start-up, which it would otherwise
// share the processor with (a second start of the program that loads the
// OpenGL driver). OVIK_RENDERER_PROBE_REFRESH_MS sets another (tests).
inline constexpr int probeRefreshDelayMs = 30000;

// Applies the choice, with the renderer kept in `cache` for this display or
// else the one from `probe`, to every window made after it; keeps what the
// probe answers for the next start; returns a line saying what was chosen,
// for the log. Call after the application object exists and before any
// window.
QString apply(RendererProbe& probe, const RendererCache& cache);

} // namespace SceneGraphChoice

} // namespace ovik
