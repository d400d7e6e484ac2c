#pragma once

#include <QString>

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

// The README text written into a new notes folder.
QByteArray notesReadmeText();

} // namespace ovik
