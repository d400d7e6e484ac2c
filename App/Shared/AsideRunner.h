#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QProcess;

namespace ovik {

// Where the outside browser agent `aside` is installed: the first executable
// file of ~/.local/bin/aside, /opt/homebrew/bin/aside, /usr/local/bin/aside,
// then the first `aside` on PATH. Nothing when none is found.
std::optional<QString> asideExecutablePath();

// One run of `aside` for a browser task. Its merged standard output and
// error arrive as `line` signals, one per non-empty line of each read, and
// `finished` ends the stream exactly once. The prompt is passed as a single
// argument, never through a shell.
class AsideTask : public QObject {
    Q_OBJECT
public:
    explicit AsideTask(QObject* parent = nullptr);
    // A running agent is killed; its end is not waited for.
    ~AsideTask() override;

    // Starts the agent with the prompt. When it is missing or cannot start,
    // the stream holds one explanatory line and then finishes.
    void start(const QString& prompt);

    // The reader is no longer interested: a running agent is asked to stop
    // (killed if it has not after terminateGraceMs) and the stream finishes
    // at once. Nothing here waits for the agent.
    void cancel();
    static constexpr int terminateGraceMs = 3000;

    bool isFinished() const { return m_finished; }

    // Splits one read of the agent's output into lines: bytes that are not
    // valid UTF-8 give none; otherwise the text is cut at line feeds and the
    // empty pieces are dropped. A carriage return stays part of its line.
    static QStringList linesOfChunk(const QByteArray& chunk);

signals:
    void line(const QString& text);
    void finished();

private:
    void failLater(const QString& message);
    void readOutput();
    void finish();

    QProcess* m_process = nullptr;
    bool m_finished = false;
};

// Convenience for callers: a new task owned by `parent`, already started.
AsideTask* runAsideTask(const QString& prompt, QObject* parent = nullptr);

} // namespace ovik
