/*
 * Writes meeting notes and a list of memories as Markdown files into a subfolder of a chosen root.
 * A meeting passes through two steps: meetingNote checks the input and gathers everything into one
 * value, then writeMeetingNote finds a file name and writes that value without needing the
 * session. Files are written through one routine that swaps in a finished temporary file, and
 * problems are raised as exceptions. A full export collects the failures of single meetings and
 * goes on, while a missing root or a failed memories file ends it.
 */
#include "App/Memory/ObsidianExporter.h"

#include "Core/SafePath.h"
#include "Core/TextCharacters.h"

#include "App/Shared/NotesFolder.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/PlatformErrors.h"
#include "Core/UserFacingError.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovik {

ObsidianExportError::ObsidianExportError(Code code) : OvikError(domainName(), code, description(code)) {}

QString ObsidianExportError::description(Code code)
{
    switch (code) {
    case missingVault:
        return QStringLiteral("Obsidian 볼트 폴더를 먼저 선택하세요.");
    case missingSummary:
        return QStringLiteral("내보낼 회의록 요약이 없습니다.");
    }
    // Reached only by a value outside the enumeration; with no default case above, compilers can
    // warn when a new code lacks its text.
    return QString();
}

namespace ObsidianExporter {

namespace {

const QString exportFolderName = QStringLiteral("OVIK");

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The language is chosen at the moment of the call, so messages should be built when the error
// occurs and not kept in constants.
QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// A failed write of `name`, told by the system's error number.
FileError writeError(int error, const QString& name)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError(FileError::fileWriteNoPermission,
                         pick("이 폴더에 쓸 권한이 없어요", "No permission to write in this folder"));
    // A used-up quota is told as a full disk, since the user's remedy is the same.
    case ENOSPC:
    case EDQUOT:
        return FileError(FileError::fileWriteOutOfSpace, pick("디스크에 빈 공간이 없어요", "The disk is full"));
    case EFBIG:
        return FileError(FileError::fileWriteOutOfSpace,
                         pick("파일이 너무 커서 여기에 쓸 수 없어요", "The file is too large to be written here"));
    case ENAMETOOLONG:
        return FileError(FileError::fileWriteUnknown, pick("파일 이름이 너무 길어요", "The file name is too long"));
    case EISDIR:
        return FileError(FileError::fileWriteUnknown,
                         pick("같은 이름의 폴더가 있어요", "A folder already has that name"));
    default:
        // Passing both values to one arg call fills them in a single pass, so a "%2" inside the
        // file name is not taken for the error text.
        return FileError(FileError::fileWriteUnknown,
                         pick("“%1” 파일을 쓰지 못했어요 (%2)", "Couldn't write “%1” (%2)")
                             .arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Makes the folder with every missing folder above it.
void ensureFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (QDir().mkpath(path))
        return;
    // Name the failure by the nearest folder that exists above it.
    QFileInfo above(path);
    // Climbs until something exists, stopping at the root, whose parent is itself. For /a/b/c with
    // only /a present it tries /a/b/c, /a/b and then /a. If the path itself is an ordinary file,
    // the loop ends at once and the general error below applies.
    while (!above.exists() && above.absoluteFilePath() != above.absolutePath())
        above = QFileInfo(above.absolutePath());
    const QString name = QFileInfo(path).fileName();
    if (above.exists() && above.isDir() && !above.isWritable())
        throw FileError(FileError::fileWriteNoPermission,
                        pick("“%1” 폴더를 만들 권한이 없어요", "No permission to create the folder “%1”").arg(name));
    throw FileError(FileError::fileWriteUnknown,
                    pick("“%1” 폴더를 만들지 못했어요", "The folder “%1” couldn't be created").arg(name));
}

// Writes the file whole or not at all: the text goes into a temporary file
// of a short hidden name beside it, which then replaces it in one rename, so
// a name of up to 255 bytes can be replaced too. An existing file keeps its
// permissions.
void writeAtomically(const QString& path, const QString& text)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QByteArray finalPath = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    // Only a name collision leads to another attempt; any other error from open is raised at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // The temporary file sits in the target's own folder because rename cannot cross file
        // systems. A 64-bit number takes at most 13 digits in base 36, so the name stays within 23
        // bytes however long the target's name is.
        temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.ovik-")
                                      + QString::number(QRandomGenerator::global()->generate64(), 36)
                                      + QStringLiteral(".tmp"));
        // O_EXCL refuses a name that already exists, links included, so no other file is opened by
        // accident. The mode 0666 is narrowed by the process's umask, as for an ordinary new file.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw writeError(errno, name);
    }
    if (fd < 0)
        throw writeError(EEXIST, name);
    const QByteArray bytes = text.toUtf8();
    // Takes the error number by value, before close and unlink can change errno. It always throws,
    // so nothing after a call to it runs.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw writeError(error, name);
    };
    struct stat existing {};
    // The mode is copied before any text is written, so the content of a note with mode 0600 is
    // not readable more widely in the temporary file. When there is no regular file at the target,
    // the mode from open stays.
    if (::stat(finalPath.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::fchmod(fd, existing.st_mode & 07777) != 0)
        fail(errno);
    // write may accept only part of the data: if 4096 of 10000 bytes go through, the next round
    // starts at 4096. Empty text skips the loop and gives an empty file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of zero sets no errno, so it is reported as EIO; going on would loop without
        // progress.
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        done += n;
    }
    // The data is forced to disk before the rename, so that a crash does not leave the final name
    // on an incomplete file.
    if (::fsync(fd) != 0)
        fail(errno);
    // Until this succeeds the old file is untouched. If a folder has the target name, rename fails
    // with EISDIR, which writeError has a message for.
    if (::rename(temporary.constData(), finalPath.constData()) != 0)
        fail(errno);
    ::close(fd);
}

// The summary to export: the note's, trimmed; nothing when there is none.
std::optional<QString> usableSummary(const RecordingSession& session)
{
    const SessionNote* note = session.note();
    if (!note)
        return std::nullopt;
    const std::optional<QString> summary = note->summaryMarkdown();
    if (!summary)
        return std::nullopt;
    // A summary of nothing but white space counts as none, so it cannot produce an empty note.
    const QString trimmed = summary->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// Creates no folders: the parent of the path must already exist.
void writeNote(const QString& path, const QString& text)
{
    writeAtomically(path, text);
}

QString exportSession(const RecordingSession& session, const QString& vault)
{
    return exportSession(session, vault, exportFolderName);
}

QString exportSession(const RecordingSession& session, const QString& vault, const QString& folderName)
{
    return writeMeetingNote(meetingNote(session, vault, folderName));
}

// Touches no files beyond checking the root. The root is tested first, then the summary, then the
// folder name, so with several problems the caller hears of the earliest in that order.
MeetingNote meetingNote(const RecordingSession& session, const QString& root, const QString& folderName)
{
    if (!isFolder(root))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const std::optional<QString> summary = usableSummary(session);
    if (!summary)
        throw ObsidianExportError(ObsidianExportError::missingSummary);
    // writeMeetingNote joins this name to the root as it stands, so it is checked before the value
    // is built. A refused name carries the same error code as a missing root.
    if (!isSafePathComponent(folderName))
        throw ObsidianExportError(ObsidianExportError::missingVault);

    // Not null here, because usableSummary returns a value only for a session that has a note.
    const SessionNote* note = session.note();
    MeetingNote meeting;
    meeting.root = root;
    meeting.folderName = folderName;
    MeetingNoteMarkdown::Content& content = meeting.content;
    content.title = session.title();
    content.date = session.createdAt();
    content.summary = *summary;
    content.decisions = MeetingNoteMarkdown::decodeDecisions(note->decisionsJSON());
    content.actionItems = MeetingNoteMarkdown::decodeActionItems(note->actionItemsJSON());
    content.durationSeconds = session.duration();
    if (!session.directoryName().isEmpty())
        content.recordingId = session.directoryName();
    return meeting;
}

QString writeMeetingNote(const MeetingNote& note)
{
    // Checked again because the root may have gone since the note was prepared, for example with
    // an unmounted drive; ensureFolder would otherwise try to create the missing root as a plain
    // folder.
    if (!isFolder(note.root))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const QString folder = QDir(note.root).filePath(note.folderName);
    ensureFolder(folder);
    // Another meeting of the same title and day keeps its note: this one
    // takes the next free name, and replaces only a note of its own.
    const std::optional<QString> path = meetingNotePath(note.content, folder);
    // With no name left the export stops here, so another meeting's note is not overwritten.
    if (!path)
        throw FileError(FileError::fileWriteUnknown,
                        pick("“%1”에 쓸 수 있는 이름이 남지 않았어요", "No free name is left for “%1”")
                            .arg(MeetingNoteMarkdown::fileName(note.content)));
    writeAtomically(*path, MeetingNoteMarkdown::render(note.content));
    return *path;
}

// The callback gets the beginning of an existing file and tells whether it is this meeting's own
// note. It holds the content by reference, so it must not be kept beyond this call.
std::optional<QString> meetingNotePath(const MeetingNoteMarkdown::Content& content, const QString& folder)
{
    return notePath(folder, MeetingNoteMarkdown::fileName(content),
                    [&content](const QByteArray& start) { return MeetingNoteMarkdown::isNoteOf(start, content); });
}

// Expects the export folder itself, not the vault. The file has a fixed name and is replaced whole
// each time, so edits made in it by hand do not survive the next export.
void exportMemories(const QList<MemoryFact*>& facts, const QString& folder)
{
    const QString memoryFolder = QDir(folder).filePath(QStringLiteral("Memory"));
    ensureFolder(memoryFolder);
    writeAtomically(QDir(memoryFolder).filePath(QStringLiteral("Memories.md")), memoriesMarkdown(facts));
}

ExportReport exportAll(const QString& vault, ModelContext& context)
{
    if (!isFolder(vault))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const QString folder = QDir(vault).filePath(exportFolderName);
    ensureFolder(folder);

    // Both fetches come before the first file is written, so a failing store leaves the existing
    // files as they were.
    const QList<MemoryFact*> facts = context.fetch(FetchDescriptor<MemoryFact>());
    // Newest first, so of two new meetings with the same title and day the later one gets first
    // choice of the name.
    const QList<RecordingSession*> sessions = context.fetch(FetchDescriptor<RecordingSession>(
        Predicate::all(), {SortDescriptor{QStringLiteral("createdAt"), SortOrder::Reverse}}));

    exportMemories(facts, folder);
    ExportReport report;
    // Counts the memories file. With five sessions, one lacking a summary and one failing, the
    // report ends at 1 + 3 = 4 written and one failure.
    report.written = 1;
    for (const RecordingSession* session : sessions) {
        // A session without a summary is passed over silently; exportSession would throw for it
        // and it would be listed as a failure.
        if (!usableSummary(*session))
            continue;
        try {
            exportSession(*session, vault);
            ++report.written;
        } catch (const std::exception& error) {
            report.failures.append({session->title(), failureReason(error)});
        }
    }
    return report;
}

// A FileError with an empty message takes the general route too, so its reason is not simply left
// blank.
QString failureReason(const std::exception& error)
{
    // The exporter's own file errors are told in the interface language
    // already; anything else is told as the program tells errors.
    if (const auto* own = dynamic_cast<const FileError*>(&error); own && !own->message().isEmpty())
        return own->message();
    return UserFacingError::message(error);
}

QString failureText(const ExportFailure& failure)
{
    constexpr qsizetype shown = 60;
    QString title = TextCharacters::prefix(failure.title, shown);
    // Comparing lengths after the cut adds the ellipsis only when something was removed, whichever
    // way prefix counts its characters.
    if (title.size() < failure.title.size())
        title += QStringLiteral("…");
    return QStringLiteral("“") + title + QStringLiteral("”: ") + failure.reason;
}

QString memoriesMarkdown(const QList<MemoryFact*>& facts)
{
    // Sorting comes before grouping: facts are appended to their kind in this order, so each group
    // is newest first as well. The sort works on a copy and keeps the given order for equal times.
    QList<MemoryFact*> newestFirst = facts;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const MemoryFact* a, const MemoryFact* b) { return a->createdAt() > b->createdAt(); });
    // QMap keeps the kinds in ascending order.
    QMap<QString, QList<const MemoryFact*>> byKind;
    for (const MemoryFact* fact : newestFirst)
        byKind[fact->kindRaw()].append(fact);

    QStringList lines{QStringLiteral("# OVIK Memories"), QString()};
    // The map is empty only when there are no facts, since a kind gets its entry together with its
    // first fact.
    if (byKind.isEmpty()) {
        lines << QStringLiteral("_아직 내보낼 메모리가 없습니다._") << QString();
    } else {
        // A kind is a heading of plain text; a fact (a model's words) keeps
        // its emphasis and opens no HTML, image or block.
        for (auto it = byKind.constBegin(); it != byKind.constEnd(); ++it) {
            lines << QStringLiteral("## ") + MeetingNoteMarkdown::escapeTextLine(it.key());
            for (const MemoryFact* fact : it.value())
                lines << QStringLiteral("- ") + MeetingNoteMarkdown::dayKey(fact->createdAt())
                             + QStringLiteral(" · ") + MeetingNoteMarkdown::escapeBlocks(fact->text());
            lines << QString();
        }
    }
    // Both branches end with an empty entry, so the joined text closes with a line break.
    return lines.join(QLatin1Char('\n'));
}

} // namespace ObsidianExporter

} // namespace ovik
