/*
 * Finds the agent's executable, runs it as a child process and turns what it prints into signals.
 * Output flows from the process through readOutput and linesOfChunk to line, and each run ends in
 * finish, whether the agent exits, cannot start or is cancelled. m_finished is the shared gate:
 * once it is set, start, cancel, readOutput and a queued failure message return at once.
 */
#include "App/Shared/AsideRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <utility>

namespace ovik {

std::optional<QString> asideExecutablePath()
{
    const QStringList candidates = {
        QDir::homePath() + QStringLiteral("/.local/bin/aside"),
        QStringLiteral("/opt/homebrew/bin/aside"),
        QStringLiteral("/usr/local/bin/aside"),
    };
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        // isFile looks through a symbolic link, so a linked executable counts, while a directory
        // is passed over even though its execute bit is set.
        if (info.isFile() && info.isExecutable())
            return path;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("aside"));
    if (!onPath.isEmpty())
        return onPath;
    return std::nullopt;
}

AsideTask::AsideTask(QObject* parent)
    : QObject(parent)
{
}

namespace {

// Ends an agent without waiting for it on this thread: the process object
// leaves its owner, is asked to stop (or killed at once), killed when it is
// still running after the grace period, and deleted once it has ended.
void endAgent(QProcess* process, bool gently)
{
    // Without a parent the process object outlives the task; deleted as its child, QProcess would
    // kill the agent and block until it had ended.
    process->setParent(nullptr);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (!gently) {
        process->kill();
        return;
    }
    process->terminate();
    // The process is the timer's context, so when it ends and is deleted within the 3000 ms, the
    // callback is dropped and never uses a dead pointer.
    QTimer::singleShot(AsideTask::terminateGraceMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

} // namespace

AsideTask::~AsideTask()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        endAgent(std::exchange(m_process, nullptr), false);
    }
}

QStringList AsideTask::linesOfChunk(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return {};
    // For "a\n\nb\r\n" this gives "a" and "b\r".
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void AsideTask::start(const QString& prompt)
{
    if (m_process || m_finished)
        return;
    const std::optional<QString> executable = asideExecutablePath();
    if (!executable) {
        failLater(QStringLiteral("aside CLI not found"));
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(*executable);
    m_process->setArguments({QStringLiteral("exec"), QStringLiteral("--effort"), QStringLiteral("medium"), prompt});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString inherited = env.contains(QStringLiteral("PATH")) ? env.value(QStringLiteral("PATH"))
                                                                   : QStringLiteral("/usr/bin:/bin");
    // With an inherited PATH of /usr/bin, the agent searches .local/bin in the home folder,
    // /opt/homebrew/bin, /usr/local/bin and then /usr/bin.
    env.insert(QStringLiteral("PATH"), QDir::homePath()
                   + QStringLiteral("/.local/bin:/opt/homebrew/bin:/usr/local/bin:") + inherited);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &AsideTask::readOutput);
    connect(m_process, &QProcess::finished, this, [this] {
        readOutput();  // what the agent wrote just before it ended
        finish();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess sends no finished signal after FailedToStart, so the stream has to be ended
        // from here; a crash is followed by finished and is left to that handler.
        if (error != QProcess::FailedToStart || m_finished)
            return;
        failLater(QStringLiteral("aside failed to start: ") + m_process->errorString());
    });
    m_process->start(QIODevice::ReadOnly);
}

void AsideTask::cancel()
{
    if (m_finished)
        return;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Disconnected first, so that the agent's remaining output and its exit no longer reach
        // this task, whose stream ends below.
        m_process->disconnect(this);
        endAgent(std::exchange(m_process, nullptr), true);
    }
    finish();
}

void AsideTask::failLater(const QString& message)
{
    // Delivered from the event loop, so that a caller connecting right after
    // start() still sees it.
    QMetaObject::invokeMethod(this, [this, message] {
        if (m_finished)
            return;
        emit line(message);
        finish();
    }, Qt::QueuedConnection);
}

void AsideTask::readOutput()
{
    if (!m_process || m_finished)
        return;
    const QByteArray chunk = m_process->readAllStandardOutput();
    for (const QString& piece : linesOfChunk(chunk))
        emit line(piece);
}

void AsideTask::finish()
{
    if (m_finished)
        return;
    // Set before the signal goes out, so a slot that calls cancel() finds the run ended and
    // finished is not emitted twice.
    m_finished = true;
    emit finished();
}

AsideTask* runAsideTask(const QString& prompt, QObject* parent)
{
    auto* task = new AsideTask(parent);
    task->start(prompt);
    return task;
}

} // namespace ovik
