/*
 * Keeps one process-wide flag, shared by C++ and QML, and fills it from a settings tool run in the
 * background, so start-up never waits for the answer.
 */
#include "App/Look/ReduceMotion.h"

#include <QJSEngine>
#include <QProcess>
#include <QQmlEngine>

namespace ovik {

ReduceMotion& ReduceMotion::shared()
{
    static ReduceMotion* flag = new ReduceMotion(nullptr);  // lives until the process ends
    return *flag;
}

ReduceMotion* ReduceMotion::create(QQmlEngine*, QJSEngine*)
{
    ReduceMotion* flag = &shared();
    // Without this the QML engine could delete the object that shared() still hands out.
    QJSEngine::setObjectOwnership(flag, QJSEngine::CppOwnership);
    return flag;
}

ReduceMotion::ReduceMotion(QObject* parent) : QObject(parent) {}

void ReduceMotion::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

bool ReduceMotion::reducesMotion(const QByteArray& gsettingsOutput)
{
    // Trimming drops the line end, so "false\n" matches.
    return gsettingsOutput.trimmed() == "false";
}

void ReduceMotion::readFromDesktop(const QString& program)
{
    if (m_asked)
        return;
    m_asked = true;
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && exitCode == 0 && reducesMotion(process->readAllStandardOutput()))
            setEnabled(true);
        process->deleteLater();
    });
    // finished() is not emitted when the program cannot start, so that case frees the process
    // here; a crash still reaches the handler above.
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("enable-animations")});
}

} // namespace ovik
