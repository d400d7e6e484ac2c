#pragma once

#include "Core/OvikError.h"
#include "Store/MeetingNoteMarkdown.h"

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

class MemoryFact;
class ModelContext;
class RecordingSession;

// Why the vault export refused. The descriptions are Korean only and shown
// as they stand in both languages.
class ObsidianExportError : public OvikError {
public:
    enum Code { missingVault = 1, missingSummary = 2 };
    static QString domainName() { return QStringLiteral("ObsidianExportError"); }
    explicit ObsidianExportError(Code code);
    Code exportCode() const { return Code(code()); }
    static QString description(Code code);
};

// Writes meetings and memories as Markdown into the folder "OVIK" of an
// Obsidian vault: one note per recording directly in it, and all memories
// in "Memory/Memories.md". Folders are made as needed; every file is
// written whole (atomically, UTF-8). A meeting's note names its recording
// in its front matter and replaces only the note of that recording: when
// another file holds its name ("<day> <title>.md"), it takes the next free
// one ("<day> <title> 2.md", …). Nothing is ever deleted. Runs on the main
// thread with the main context. File-system failures are thrown as
// FileError, described in the interface language.
namespace ObsidianExporter {

// Writes the recording's meeting note into <vault>/OVIK and returns the
// file's path. Throws ObsidianExportError::missingVault when `vault` is not
// an existing folder, missingSummary when the recording has no note or its
// summary is empty after trimming.
QString exportSession(const RecordingSession& session, const QString& vault);
// The same into <root>/<folderName>: the notes folder of an account that
// writes without a vault is named after the account.
QString exportSession(const RecordingSession& session, const QString& root, const QString& folderName);

// A meeting note taken from its recording, to be written later: where and
// what. Holds no stored object, so it may be written off the GUI thread.
struct MeetingNote {
    QString root;
    QString folderName;
    MeetingNoteMarkdown::Content content;
};
// What exportSession takes from the recording, on the GUI thread; throws
// missingSummary as it does.
MeetingNote meetingNote(const RecordingSession& session, const QString& root, const QString& folderName);
// Writes the note as exportSession does and returns the file's path, with
// its errors. Touches no stored object.
QString writeMeetingNote(const MeetingNote& note);

// Where the meeting note of `content` is in `folder`, or where it would be
// written now: the file of that recording (or, for a note written before
// notes named their recording, of the same instant and title), else the
// first free one of "<day> <title>.md", "<day> <title> 2.md", …; nothing
// when no name is left.
std::optional<QString> meetingNotePath(const MeetingNoteMarkdown::Content& content, const QString& folder);

// Writes `text` (UTF-8) to `path` whole or not at all: a short hidden
// temporary beside it replaces it in one rename, so a failed or short write
// leaves the file as it was. Throws FileError, described in the interface
// language.
void writeNote(const QString& path, const QString& text);

// Writes <folder>/Memory/Memories.md (callers pass <vault>/OVIK); the
// folder is made when missing.
void exportMemories(const QList<MemoryFact*>& facts, const QString& folder);

// A meeting the export could not write: its title and why, in the
// interface language.
struct ExportFailure {
    QString title;
    QString reason;
};

struct ExportReport {
    int written = 0;  // files written, the memories file included
    QList<ExportFailure> failures;
};

// The memories file and then every recording with a summary, newest first.
// Recordings without a summary are skipped; a meeting that cannot be
// written is listed in the report and the export goes on with the next.
// What stops it is thrown: ObsidianExportError::missingVault, StoreError,
// or the FileError of the OVIK folder or the memories file.
ExportReport exportAll(const QString& vault, ModelContext& context);

// Why writing failed, in the interface language, for the user.
QString failureReason(const std::exception& error);
// "“title”: reason", a long title cut to its first 60 characters.
QString failureText(const ExportFailure& failure);

// The text of Memories.md: a heading, then one section per kind (ascending)
// with one line per fact, newest first: "- yyyy-MM-dd · text".
QString memoriesMarkdown(const QList<MemoryFact*>& facts);

} // namespace ObsidianExporter

} // namespace ovik
