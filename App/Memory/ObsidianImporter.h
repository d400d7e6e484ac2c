#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QList>

#include <optional>

namespace ovik {

class ModelContext;
class UserDefaults;

// One Markdown note found in the vault.
struct VaultMarkdownFile {
    QString path;
    QDateTime modificationDate;
};

// Reads the Markdown notes of the user's Obsidian vault into long-term
// memories: one memory of kind "fact" and source "obsidian" per note title
// not imported before. Only reads the vault: no file of it is ever written,
// moved or deleted. Main thread only, on the main context.
namespace ObsidianImporter {

inline constexpr const char* lastAutoImportKey = "obsidianLastAutoImportAt";
inline constexpr const char* vaultPathKey = "obsidianVaultPath";
// The least time between two automatic imports.
inline constexpr double autoImportInterval = 21600;
// Notes looked at per import, the most recently modified first.
inline constexpr int notesPerImport = 200;
// The most of a note that is read; the excerpt needs far less.
inline constexpr qint64 noteReadLimit = 1 << 20;
inline constexpr qsizetype excerptLimit = 240;

struct Counts {
    int imported = 0;
    int known = 0;
};

// Whether a path below the vault has a component (its own name included)
// that is "OVIK" or begins with ".".
bool isExcluded(const QString& path, const QString& root);

// Every note of the vault (extension "md" in any case), outside hidden
// folders and folders named "OVIK". Linked folders are never entered; a
// linked note is listed only when its target lies inside the vault.
QList<VaultMarkdownFile> markdownFiles(const QString& root);

// A note's bytes as text: at most the first noteReadLimit bytes, cut back to
// a whole UTF-8 sequence; none when they are not UTF-8.
std::optional<QString> decodeNote(QByteArray bytes);

// "「" + title + "」", the unit of de-duplication.
QString noteKey(const QString& title);

// Imports the notes whose key is not yet known. Throws
// ObsidianExportError::missingVault when `root` is not an existing folder,
// StoreError when the memories cannot be fetched or saved (this run's
// insertions are then taken back out of the context). A note that cannot
// be read or is not UTF-8 is skipped with a trace line.
Counts importVault(const QString& root, ModelContext& context);

// A notice for the notch: its text (Korean only) and how long it stays.
struct Notice {
    QString text;
    double seconds = 0;
};

// The relay tick's job: at most every six hours, imports the vault set for
// the current account and traces the outcome; returns the notice to show,
// if any. Never throws.
std::optional<Notice> autoImportIfDue(ModelContext& context, const QDateTime& now, const UserDefaults& defaults);

} // namespace ObsidianImporter

} // namespace ovik
