/*
 * Runs a command-line agent in a process that can outlive the task object and reports its output
 * line by line. readOutput gathers raw bytes in m_buffer, cuts them at line feeds and hands each
 * piece to deliver, which decodes and filters it. A normal exit flushes the buffer before finish
 * records the outcome; a failed start goes through failLater to the same finish.
 */
#include "App/Shared/CodexRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <utility>

namespace ovik {

std::optional<QString> codexExecutablePath()
{
    const QStringList candidates = {
        QDir::homePath() + QStringLiteral("/.superset/bin/codex"),
        QStringLiteral("/opt/homebrew/bin/codex"),
        QStringLiteral("/usr/local/bin/codex"),
        QDir::homePath() + QStringLiteral("/.npm-global/bin/codex"),
    };
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("codex"));
    if (!onPath.isEmpty())
        return onPath;
    return std::nullopt;
}

CodexTask::CodexTask(QObject* parent)
    : QObject(parent)
{
}

CodexTask::~CodexTask()
{
    // The agent is left to finish its work; its process object goes once it
    // has ended.
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() == QProcess::NotRunning) {
            delete m_process;
        } else {
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
            // The output is still read and thrown away, since QProcess would otherwise keep it in
            // memory for as long as the agent runs. The lambda captures the process alone because
            // the task is gone by then.
            connect(m_process, &QProcess::readyReadStandardOutput, m_process,
                    [process = m_process] { process->readAllStandardOutput(); });
        }
    }
}

QStringList CodexTask::arguments(const QString& prompt)
{
    return {QStringLiteral("exec"), QStringLiteral("--dangerously-bypass-approvals-and-sandbox"),
            QStringLiteral("-c"), QStringLiteral("use_case=chrome"), QStringLiteral("--"), prompt};
}

void CodexTask::start(const QString& prompt)
{
    if (m_started)
        return;
    // Set before the lookup, so a run that found no executable also counts as the one start.
    m_started = true;
    const std::optional<QString> executable = codexExecutablePath();
    if (!executable) {
        failLater(QString::fromLatin1(notFoundLine), Outcome::notFound);
        return;
    }
    // Not a child of this object: the agent outlives a reader that goes.
    m_process = new QProcess();
    m_process->setProgram(*executable);
    m_process->setArguments(arguments(prompt));
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CodexTask::readOutput);
    connect(m_process, &QProcess::finished, this, [this] {
        // The order matters: readOutput takes the last complete lines, the rest of the buffer
        // follows as a line of its own, and finish comes last because readOutput does nothing once
        // m_finished is set.
        readOutput();  // what the agent wrote just before it ended
        if (!m_buffer.isEmpty())
            deliver(std::exchange(m_buffer, QByteArray()));
        finish(Outcome::ran);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_finished)
            return;
        failLater(QString::fromLatin1(failedToStartPrefix) + m_process->errorString(), Outcome::failedToStart);
    });
    m_process->start(QIODevice::ReadOnly);
}

void CodexTask::failLater(const QString& message, Outcome outcome)
{
    QMetaObject::invokeMethod(this, [this, message, outcome] {
        if (m_finished)
            return;
        emit line(message);
        finish(outcome);
    }, Qt::QueuedConnection);
}

void CodexTask::readOutput()
{
    if (!m_process || m_finished)
        return;
    m_buffer += m_process->readAllStandardOutput();
    qsizetype end;
    // If one read brings "ab\nc" and the next "d\n", the first delivers "ab" and keeps "c", and
    // the second delivers "cd". Cutting bytes at a line feed cannot split a character, as no
    // multi-byte UTF-8 sequence contains that byte.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray bytes = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        deliver(bytes);
    }
}

void CodexTask::deliver(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return;
    bool blank = true;
    for (const QChar c : text) {
        // An empty line stays blank and is dropped; a lone carriage return is neither space nor
        // tab, so it is delivered.
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            blank = false;
            break;
        }
    }
    if (!blank)
        emit line(text);
}

void CodexTask::finish(Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    // Stored before the signal, so outcome() already has its value when a slot of finished asks
    // for it.
    m_outcome = outcome;
    emit finished(outcome);
}

} // namespace ovik
