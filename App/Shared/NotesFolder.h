#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace ovik {

// The subfolders of the notes folder, where the program writes Markdown for
// the user.
enum class NotesFolder { daily, memory, notes, wiki };

QString folderName(NotesFolder folder);  // "Daily", "Memory", "Notes", "Wiki"

// The configured Obsidian vault (the current account's `obsidianVaultPath`,
// trimmed, a leading "~" expanded to the home folder), only when it names an
// existing folder; otherwise nothing.
std::optional<QString> obsidianVaultURL();

// The notes folder used without a vault: OVIK in the Documents folder, or the
// folder named after the account id inside it for any account other than the
// default one. Creates nothing.
QString localNotesFolderURL();

// The parent of the notes folder: the vault, else the parent of the local
// notes folder (whose layout is ensured first).
QString notesRootURL();

// The notes folder's name inside the notes root: "OVIK" with a vault, else
// the last component of the local notes folder.
QString notesFolderName();

// The given subfolder of the notes folder, created (with the folder's layout
// and README) when the file system allows; a path is returned in every case.
QString notesFolderURL(NotesFolder folder);

// Creates the folder, its four subfolders and, when none exists yet, its
// README. Every failure is ignored; an existing README is never replaced.
void ensureNotesFolderLayout(const QString& folder);

// Where a note named `fileName` (ending in ".md") goes in `folder` without
// replacing anyone else's file: of "<name>.md", "<name> 2.md", "<name> 3.md"
// … (the name cut where needed so that it can be replaced atomically:
// replaceableNameBytes), the one that holds this very note (`isOwn` of the
// start of its bytes), or a longer name of the same start written by an
// earlier version that holds it, else the first that is free. A name taken by a folder, a symbolic link or a file that
// cannot be read is passed over. Nothing when `fileName` is not one safe
// file name or every number up to 9999 is taken.
std::optional<QString> notePath(const QString& folder, const QString& fileName,
                                const std::function<bool(const QByteArray& start)>& isOwn);

// The README text written into a new notes folder.
QByteArray notesReadmeText();

} // namespace ovik
