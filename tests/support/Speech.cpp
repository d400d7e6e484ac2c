/*
 * Makes, plays and measures sound files for tests by running espeak-ng, sox and paplay as child
 * processes. The blocking functions share one helper that turns a missing program, a timeout, a
 * crash or a non-zero exit into a plain false. Playback can also be started detached, and then
 * only the process id is handed back.
 */
#include "Speech.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace ovik::test {

namespace {

// Allows 5 seconds to start and `timeoutMs` to finish. `errOut` is filled once the program has
// ended by itself, even with a failing exit code, and is left untouched on a failed start or a
// timeout.
bool runTool(const QString& program, const QStringList& args, QByteArray* errOut = nullptr,
             int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        // The short wait after kill() lets the process be reaped before QProcess is destroyed.
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (errOut)
        *errOut = p.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool makeSpeechWav(const QString& text, const QString& path, int sampleRate, const QString& voice)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return false;
    const QString raw = tmp.filePath(QStringLiteral("espeak.wav"));
    if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), raw, text}))
        return false;
    // The raw file goes with `tmp` on return, which is late enough because runTool() waits for
    // sox.
    return runTool(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QString::number(sampleRate),
                                           QStringLiteral("-c"), QStringLiteral("1"),
                                           QStringLiteral("-b"), QStringLiteral("16"), path});
}

bool makeSilenceWav(const QString& path, double seconds, int sampleRate)
{
    // `-n` is an input without end, so `trim 0 seconds` sets the length: 1.5 gives `trim 0 1.5`.
    return runTool(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(sampleRate),
                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                    path, QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)});
}

bool playIntoSink(const QString& path, const QString& sink)
{
    return runTool(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, path});
}

qint64 startPlayingIntoSink(const QString& path, const QString& sink)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, path},
                                 QString(), &pid))
        return 0;
    return pid;
}

double peakAmplitude(const QString& path)
{
    QByteArray err;
    // sox prints the `stat` report on standard error, and `-n` means that no output file is
    // written.
    if (!runTool(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")}, &err))
        return -1;
    static const QRegularExpression re(QStringLiteral("Maximum amplitude:\\s*([-0-9.eE]+)"));
    const auto m = re.match(QString::fromUtf8(err));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

} // namespace ovik::test
