#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QProcess;

namespace ovik {

// Where the outside command-line agent `codex` is installed: the first
// executable file of ~/.superset/bin/codex, /opt/homebrew/bin/codex,
// /usr/local/bin/codex, ~/.npm-global/bin/codex, then the first `codex` on
// PATH. Nothing when none is found.
std::optional<QString> codexExecutablePath();

// One run of `codex` for a task written in plain language. Its merged
// standard output and error arrive as `line` signals and `finished` ends the
// stream exactly once, telling how the run went.
//
// The command line is an argument list, never a shell line: "exec",
// "--dangerously-bypass-approvals-and-sandbox", "-c", "use_case=chrome",
// "--" and the prompt as one argument, so a prompt that begins with "-" is
// never read as an option. Output is cut into lines at line feeds before it
// is decoded, so a character split between two reads arrives whole; a line
// that is not valid UTF-8 is dropped, and so is one that holds only spaces
// and tabs; the others arrive as written, without their line feed. A last
// line without a line feed arrives at the end.
//
// The agent runs until it exits by itself: dropping the task object stops
// the signals, not the agent.
class CodexTask : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        ran,            // the agent started and has exited (whatever its status)
        notFound,       // no executable: one line says so
        failedToStart,  // the executable could not be started: one line says so
    };
    Q_ENUM(Outcome)

    static constexpr const char* notFoundLine = "Couldn't find the Codex CLI. (~/.superset/bin/codex)";
    static constexpr const char* failedToStartPrefix = "Codex failed to start: ";

    explicit CodexTask(QObject* parent = nullptr);
    ~CodexTask() override;

    // Starts the agent with the prompt; a second call does nothing. The
    // not-found and failed-to-start lines arrive from the event loop, so a
    // caller connecting right after start() still sees them.
    void start(const QString& prompt);

    bool isFinished() const { return m_finished; }
    std::optional<Outcome> outcome() const { return m_outcome; }

    // The arguments after the executable for a prompt.
    static QStringList arguments(const QString& prompt);

signals:
    void line(const QString& text);
    void finished(ovik::CodexTask::Outcome outcome);

private:
    void failLater(const QString& message, Outcome outcome);
    void readOutput();
    void deliver(const QByteArray& bytes);
    void finish(Outcome outcome);

    QProcess* m_process = nullptr;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_finished = false;
    std::optional<Outcome> m_outcome;
};

} // namespace ovik
