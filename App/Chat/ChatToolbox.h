#pragma once

#include <QString>

#include <QCoro/QCoroTask>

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
namespace ChatToolbox {

// Runs the named tool with its JSON input; never fails. Input that is not a
// JSON object runs the tool with default arguments.
QCoro::Task<ToolOutcome> run(QString name, QString inputJSON);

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
