#include "App/Memory/ObsidianExporter.h"

#include "Core/SafePath.h"

#include "App/Shared/NotesFolder.h"
#include "Core/PlatformErrors.h"
#include "Store/MeetingNoteMarkdown.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <algorithm>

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
    return QString();
}

namespace ObsidianExporter {

namespace {

const QString exportFolderName = QStringLiteral("OVIK");

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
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
    while (!above.exists() && above.absoluteFilePath() != above.absolutePath())
        above = QFileInfo(above.absolutePath());
    const QString text = QStringLiteral("The folder \"%1\" couldn't be created.").arg(QFileInfo(path).fileName());
    if (above.exists() && above.isDir() && !above.isWritable())
        throw FileError(FileError::fileWriteNoPermission, text);
    throw FileError(FileError::fileWriteUnknown, text);
}

void writeAtomically(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFile probe(path);
        throw FileError::fromFailedOpen(probe, true, file.errorString());
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(FileError::fileWriteUnknown, file.errorString());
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
    const QString trimmed = summary->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QString exportSession(const RecordingSession& session, const QString& vault)
{
    return exportSession(session, vault, exportFolderName);
}

QString exportSession(const RecordingSession& session, const QString& vault, const QString& folderName)
{
    if (!isFolder(vault))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const std::optional<QString> summary = usableSummary(session);
    if (!summary)
        throw ObsidianExportError(ObsidianExportError::missingSummary);
    if (!isSafePathComponent(folderName))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const QString folder = QDir(vault).filePath(folderName);
    ensureFolder(folder);

    const SessionNote* note = session.note();
    MeetingNoteMarkdown::Content content;
    content.title = session.title();
    content.date = session.createdAt();
    content.summary = *summary;
    content.decisions = MeetingNoteMarkdown::decodeDecisions(note->decisionsJSON());
    content.actionItems = MeetingNoteMarkdown::decodeActionItems(note->actionItemsJSON());
    content.durationSeconds = session.duration();
    if (!session.directoryName().isEmpty())
        content.recordingId = session.directoryName();

    // Another meeting of the same title and day keeps its note: this one
    // takes the next free name, and replaces only a note of its own.
    const std::optional<QString> path = meetingNotePath(content, folder);
    if (!path)
        throw FileError(FileError::fileWriteUnknown, QStringLiteral("The note \"%1\" has no free name left.")
                                                         .arg(MeetingNoteMarkdown::fileName(content)));
    writeAtomically(*path, MeetingNoteMarkdown::render(content));
    return *path;
}

std::optional<QString> meetingNotePath(const MeetingNoteMarkdown::Content& content, const QString& folder)
{
    return notePath(folder, MeetingNoteMarkdown::fileName(content),
                    [&content](const QByteArray& start) { return MeetingNoteMarkdown::isNoteOf(start, content); });
}

void exportMemories(const QList<MemoryFact*>& facts, const QString& folder)
{
    const QString memoryFolder = QDir(folder).filePath(QStringLiteral("Memory"));
    ensureFolder(memoryFolder);
    writeAtomically(QDir(memoryFolder).filePath(QStringLiteral("Memories.md")), memoriesMarkdown(facts));
}

int exportAll(const QString& vault, ModelContext& context)
{
    if (!isFolder(vault))
        throw ObsidianExportError(ObsidianExportError::missingVault);
    const QString folder = QDir(vault).filePath(exportFolderName);
    ensureFolder(folder);

    const QList<MemoryFact*> facts = context.fetch(FetchDescriptor<MemoryFact>());
    const QList<RecordingSession*> sessions = context.fetch(FetchDescriptor<RecordingSession>(
        Predicate::all(), {SortDescriptor{QStringLiteral("createdAt"), SortOrder::Reverse}}));

    exportMemories(facts, folder);
    int count = 1;
    for (const RecordingSession* session : sessions) {
        if (!usableSummary(*session))
            continue;
        exportSession(*session, vault);
        ++count;
    }
    return count;
}

QString memoriesMarkdown(const QList<MemoryFact*>& facts)
{
    QList<MemoryFact*> newestFirst = facts;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const MemoryFact* a, const MemoryFact* b) { return a->createdAt() > b->createdAt(); });
    // QMap keeps the kinds in ascending order.
    QMap<QString, QList<const MemoryFact*>> byKind;
    for (const MemoryFact* fact : newestFirst)
        byKind[fact->kindRaw()].append(fact);

    QStringList lines{QStringLiteral("# OVIK Memories"), QString()};
    if (byKind.isEmpty()) {
        lines << QStringLiteral("_아직 내보낼 메모리가 없습니다._") << QString();
    } else {
        for (auto it = byKind.constBegin(); it != byKind.constEnd(); ++it) {
            lines << QStringLiteral("## ") + it.key();
            for (const MemoryFact* fact : it.value())
                lines << QStringLiteral("- ") + MeetingNoteMarkdown::dayKey(fact->createdAt())
                             + QStringLiteral(" · ") + fact->text();
            lines << QString();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ObsidianExporter

} // namespace ovik
