#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace ovik {

// The result of one chat tool call: a short line for the chat's step
// display (in the current language), the text the model reads (English or
// the stored data itself) and whether the tool did its work.
struct ToolOutcome {
    QString summary;
    QString output;
    bool ok = false;
    bool operator==(const ToolOutcome&) const = default;
};

// The seven tools the chat assistant offers the model, run on the main
// thread against the current account's store (the hub's container), the
// notes folder, the desktop's link opener and an outside browser agent.
enum class AutonomyLevel;

// What a tool that acts outside the program asks the user before it acts:
// the tool, the question and what exactly would be done (the task's text in
// full, or the link).
struct ConsentRequest {
    QString toolName;
    QString question;
    QString subject;
};

namespace ChatToolbox {

// Asks the user about one action and resolves to true only when they allow
// it (a surface shows the question with "Run" and "Cancel").
using ConsentAsker = std::function<QCoro::Task<bool>(ConsentRequest)>;

// Whether the tools that act outside the program (open_url,
// run_browser_task) may act without asking at the level: only where the
// level lets broad to-dos run on their own, by the task engine's table.
bool actsWithoutAsking(AutonomyLevel level);

// Runs the named tool with its JSON input; never fails. Input that is not a
// JSON object runs the tool with default arguments. open_url and
// run_browser_task ask `ask` first unless the current autonomy level lets
// them act by themselves; without an asker, or when the user does not
// allow it, nothing is opened or run and the model reads why.
QCoro::Task<ToolOutcome> run(QString name, QString inputJSON, ConsentAsker ask = {});

// The link as the confirmation shows it: encoded, so that its scheme and
// host read as they are (no look-alike characters).
QString shownLink(const QString& text);

// Writes "# " + title, an empty line and the Markdown into the notes
// folder's Notes subfolder as "<day key> <slug>.md" and returns the file's
// path. The file name must be a safe single name; nothing is written
// through a symbolic link; an existing file is replaced only when it is a
// note of the same title (its first line is "# " + title), otherwise the
// note takes the next free name ("… 2.md", "… 3.md" …). Throws OvikError
// when the file cannot be written.
QString saveNote(const QString& title, const QString& markdown);

// The link rule of open_url: http(s) URLs with a host and mailto: links.
bool isOpenableLink(const QString& text);

} // namespace ChatToolbox

} // namespace ovik
