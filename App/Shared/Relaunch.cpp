/*
 * Replaces the running program by a new instance of itself. relaunchApplication passes its own
 * process id on the command line, parseLaunchArguments reads it back in the new process, and
 * waitForProcessToEnd polls until that process is gone.
 */
#include "App/Shared/Relaunch.h"

#include "App/Shared/UrlCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace ovik {

LaunchOptions parseLaunchArguments(const QStringList& arguments)
{
    LaunchOptions options;
    // Index 0 is the program's own name. Arguments that are neither the option nor an `ovik:` URL
    // are skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--wait-for-pid") && i + 1 < arguments.size()) {
            bool ok = false;
            const qint64 pid = arguments[++i].toLongLong(&ok);
            // For kill(), 0 and negative numbers mean process groups, and 1 is the init process,
            // which does not end.
            if (ok && pid > 1)
                options.waitForPid = pid;
        } else if (isOvikUrl(arg)) {
            options.urls.append(arg);
        }
    }
    return options;
}

QStringList relaunchArguments(qint64 pid)
{
    return {QStringLiteral("--wait-for-pid"), QString::number(pid)};
}

bool waitForProcessToEnd(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Signal 0 sends nothing and only tests for existence. EPERM means that the process exists but
    // belongs to another user, so it counts as running.
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool relaunchApplication(const std::function<void()>& quit)
{
    const bool started = QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                                 relaunchArguments(QCoreApplication::applicationPid()));
    if (!started) {
        qWarning("[OvikVoice] relaunch: could not start a new instance");
        return false;
    }
    if (quit)
        quit();
    else
        QCoreApplication::quit();
    return true;
}

} // namespace ovik
