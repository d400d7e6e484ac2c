// The library's questions about recordings without a transcript, the retry
// sweep, and the adoption of recording folders the store never heard of.
#include "App/Recording/FinalPassRunner.h"

#include "App/Recording/RecordingFiles.h"
#include "Core/AccountStore.h"
#include "Core/SafePath.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"
#include "Core/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovik::FinalPassRunner {

namespace {

constexpr qint64 kEmptyFileBytes = 4096;

QList<RecordingSession*> fetchAll(ModelContext* context)
{
    if (!context)
        return {};
    try {
        return context->fetch(FetchDescriptor<RecordingSession>());
    } catch (...) {
        return {};
    }
}

// The folder names of the stored recordings; none when the store cannot be
// read (then every folder would look unknown).
std::optional<QSet<QString>> storedFolderNames(ModelContext* context)
{
    if (!context)
        return std::nullopt;
    try {
        QSet<QString> names;
        for (RecordingSession* session : context->fetch(FetchDescriptor<RecordingSession>()))
            names.insert(session->directoryName());
        return names;
    } catch (...) {
        return std::nullopt;
    }
}

// A trash record is a few lines; a record far larger than this is no record
// of ours, and only its first part is read.
constexpr qint64 kLargestTrashRecord = 64 * 1024;

// The names of the folders the desktop's trash holds, as they were named
// where they came from (the Path of each item's record, whose files are
// still there): the home trash and the trash of the disk that holds
// `folder`. Only the names in `wanted` are looked for; reading stops once
// all of them are found. Reads files: never on the GUI thread.
QSet<QString> trashedFolderNames(const QString& folder, const QSet<QString>& wanted)
{
    QStringList trashes{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash")};
    const QString top = QStorageInfo(folder).rootPath();
    if (!top.isEmpty()) {
        const QString uid = QString::number(getuid());
        trashes << top + QStringLiteral("/.Trash/") + uid << top + QStringLiteral("/.Trash-") + uid;
    }
    QSet<QString> names;
    for (const QString& trash : std::as_const(trashes)) {
        const QFileInfoList records =
            QDir(trash + QStringLiteral("/info")).entryInfoList({QStringLiteral("*.trashinfo")}, QDir::Files);
        for (const QFileInfo& record : records) {
            if (names.size() == wanted.size())
                return names;
            if (!QFileInfo::exists(trash + QStringLiteral("/files/") + record.completeBaseName()))
                continue;
            QFile file(record.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.read(kLargestTrashRecord).split('\n')) {
                if (!line.startsWith("Path="))
                    continue;
                const QString name = QFileInfo(QUrl::fromPercentEncoding(line.mid(5).trimmed())).fileName();
                if (wanted.contains(name))
                    names.insert(name);
                break;
            }
        }
    }
    return names;
}

// The folders in the sessions folders of every account (the marks below
// are the program's, not one account's).
QSet<QString> sessionFolderNames()
{
    QStringList roots{sessionsDirectory(QString::fromLatin1(AccountStore::defaultAccountId))};
    const QDir accounts(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/OvikVoiceBeta/accounts"));
    for (const QString& id : accounts.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        roots << accounts.filePath(id + QStringLiteral("/sessions"));
    QSet<QString> names;
    for (const QString& root : std::as_const(roots))
        for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            names.insert(name);
    return names;
}

// The marks of mailed minutes are kept while the recording can still come
// back: it is stored, its folder is in a sessions folder (a folder put back
// from the trash is adopted from there), or its folder is in the trash.
// Only the marks of recordings the store does not hold send it to the disk,
// and the folders are read off the GUI thread.
QCoro::Task<> pruneMailedMinutes(QPointer<ModelContext> context, QSet<QString> stored, QString root)
{
    const QStringList marks = MailedMinutes::all();
    QSet<QString> unaccounted;
    for (const QString& name : marks)
        if (!stored.contains(name))
            unaccounted.insert(name);
    // Nothing to look for: the disk is not read, and the settings are
    // written only to drop a name listed twice.
    if (unaccounted.isEmpty()) {
        if (QSet<QString>(marks.begin(), marks.end()).size() != marks.size())
            MailedMinutes::keepOnly([](const QString&) { return true; });
        co_return;
    }
    auto looking = [root, unaccounted]() {
        QSet<QString> gone = unaccounted;
        gone.subtract(sessionFolderNames());
        if (!gone.isEmpty())
            gone.subtract(trashedFolderNames(root, gone));
        return gone;
    };
    QCoro::Task<QSet<QString>> look = runOffThread<QSet<QString>>(std::move(looking));
    QSet<QString> gone = co_await std::move(look);
    // A recording stored meanwhile keeps its mark; unread, the store keeps
    // every mark.
    const std::optional<QSet<QString>> storedNow = gone.isEmpty() ? stored : storedFolderNames(context);
    if (!storedNow)
        co_return;
    gone.subtract(*storedNow);
    // A mark made meanwhile was not looked for, and stays.
    const int dropped = MailedMinutes::keepOnly([&](const QString& name) { return !gone.contains(name); });
    if (dropped > 0)
        trace(QStringLiteral("recording: mailed-minutes marks forgotten, their recordings can no longer come back: ")
              + QString::number(dropped));
}

// A folder found on disk that no stored recording names.
struct Orphan {
    QString name;
    QDateTime startedAt;  // the folder's creation
    QDateTime endedAt;    // the newest channel file's last write
    CaptureArtifacts artifacts;
};

// Stores the recording `copy` keeps for `folder` (RecordingCopy::restore).
// Nothing is sent, asked or announced: only a recording the delete caught
// waiting for its pass waits again. False when the store refused it.
bool restoreFromCopy(ModelContext& context, const RecordingCopy& copy, const QString& folder,
                     const QString& ownerName, const QList<QString>& languageHints)
{
    RecordingSession* session = copy.restore(folder, context);
    if (!session)
        return false;
    trace(QStringLiteral("recording: restored ") + QFileInfo(folder).fileName()
          + QStringLiteral(" from the copy its delete left, ") + QString::number(session->segments().size())
          + QStringLiteral(" segments"));
    if (session->qualityPassPending())
        startFinalPass(session, ownerName, languageHints);
    return true;
}

} // namespace

std::optional<QString> channelFilePath(const AudioAsset& asset, const QString& sessionsRoot)
{
    const std::optional<ChannelFileParts> parts = channelFileParts(asset.relativePath());
    if (!parts)
        return std::nullopt;
    return sessionsRoot + QLatin1Char('/') + parts->folder + QLatin1Char('/') + parts->file;
}

std::optional<QString> channelFilePath(const AudioAsset& asset)
{
    return channelFilePath(asset, sessionsDirectory());
}

bool isUsableAudioFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > kEmptyFileBytes;
}

namespace {

// The channel files below one sessions folder, opened once: each file is
// looked at with one call relative to it (links followed, as QFileInfo
// does), and none is usable when the folder cannot be opened.
class ChannelFiles {
public:
    explicit ChannelFiles(const QString& sessionsRoot)
        : m_root(::open(QFile::encodeName(sessionsRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~ChannelFiles()
    {
        if (m_root >= 0)
            ::close(m_root);
    }
    ChannelFiles(const ChannelFiles&) = delete;
    ChannelFiles& operator=(const ChannelFiles&) = delete;

    // As isUsableAudioFile for the asset's file.
    bool usable(const AudioAsset& asset) const { return usable(asset.relativePath()); }
    bool usable(const QString& relativePath) const
    {
        if (m_root < 0)
            return false;
        const std::optional<ChannelFileParts> parts = channelFileParts(relativePath);
        if (!parts)
            return false;
        const QByteArray relative = QFile::encodeName(parts->folder + QLatin1Char('/') + parts->file);
        struct stat info {};
        return ::fstatat(m_root, relative.constData(), &info, 0) == 0 && S_ISREG(info.st_mode)
               && info.st_size > kEmptyFileBytes;
    }
    bool anyUsable(RecordingSession* session) const
    {
        for (AudioAsset* asset : session->audioAssets())
            if (usable(*asset))
                return true;
        return false;
    }

private:
    int m_root;
};

} // namespace

bool hasLocalAudio(RecordingSession* session, const QString& sessionsRoot)
{
    return session && ChannelFiles(sessionsRoot).anyUsable(session);
}

bool hasLocalAudio(RecordingSession* session)
{
    return hasLocalAudio(session, sessionsDirectory());
}

QList<RecordingSession*> withLocalAudio(const QList<RecordingSession*>& sessions)
{
    QList<RecordingSession*> result;
    if (sessions.isEmpty())
        return result;
    const ChannelFiles files(sessionsDirectory());
    for (RecordingSession* session : sessions)
        if (session && files.anyUsable(session))
            result.append(session);
    return result;
}

QList<LocalAudio> lookAtChannelFiles(const QString& sessionsRoot, const QList<QList<ChannelFileRow>>& recordings)
{
    QList<LocalAudio> found(recordings.size());
    if (recordings.isEmpty())
        return found;
    const ChannelFiles files(sessionsRoot);
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        for (const ChannelFileRow& row : recordings[i]) {
            if (!files.usable(row.relativePath))
                continue;
            found[i].usable = true;
            found[i].billableSeconds += std::max(0.0, row.duration);
        }
    }
    return found;
}

QList<RecordingSession*> sessionsNeedingTranscript(ModelContext* context)
{
    QList<RecordingSession*> result = withLocalAudio(RecordingSession::withoutTranscript(context, fetchAll(context)));
    std::stable_sort(result.begin(), result.end(), [](RecordingSession* a, RecordingSession* b) {
        return a->createdAt() > b->createdAt();
    });
    return result;
}

double billableAudioSeconds(const QList<RecordingSession*>& sessions)
{
    double seconds = 0;
    if (sessions.isEmpty())
        return seconds;
    const ChannelFiles files(sessionsDirectory());
    for (RecordingSession* session : sessions) {
        if (!session)
            continue;
        for (AudioAsset* asset : session->audioAssets())
            if (files.usable(*asset))
                seconds += std::max(0.0, asset->duration());
    }
    return seconds;
}

QString recordingTitle(const QDateTime& startedAt)
{
    return RecordingSession::defaultTitle(startedAt);
}

void sweep(ModelContext* context, const QString& ownerName, const QList<QString>& languageHints, bool markInterrupted)
{
    const QList<RecordingSession*> sessions = fetchAll(context);
    if (markInterrupted) {
        for (RecordingSession* session : sessions) {
            if (session->state() == SessionState::processing) {
                session->setState(SessionState::ready);
                session->setQualityPassPending(true);
            }
        }
    }
    for (RecordingSession* session : sessions)
        if (session->qualityPassPending())
            startFinalPass(session, ownerName, languageHints);
    if (markInterrupted)
        adoptOrphanRecordings(context, ownerName, languageHints);
}

QCoro::Task<int> adoptOrphanRecordings(QPointer<ModelContext> context, QString ownerName,
                                       QList<QString> languageHints)
{
    // A temporary store knows none of the recordings on disk; adopting them
    // all there would only run their passes again.
    if (!context || context->isInMemory())
        co_return 0;
    const QString root = sessionsDirectory();
    // Unread, every folder would look new and be adopted a second time.
    const std::optional<QSet<QString>> stored = storedFolderNames(context);
    if (!stored) {
        trace(QStringLiteral("recording: the recordings could not be read, no folder is adopted"));
        co_return 0;
    }
    QSet<QString> known = *stored;

    QList<Orphan> candidates;
    QStringList empty;  // folders whose channel files hold no more than a header
    int adopted = 0;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& folder : folders) {
        const QString name = folder.fileName();
        if (!isSafePathComponent(name) || known.contains(name) || recordedThisRun().contains(name))
            continue;
        // A recording's folder back from the trash comes back as the
        // recording it was, from the copy its delete left in it.
        const RecordingCopyFound found = RecordingCopy::read(folder.filePath());
        if (found.copy && restoreFromCopy(*context, *found.copy, folder.filePath(), ownerName, languageHints)) {
            known.insert(name);
            ++adopted;
            continue;
        }
        if (found.present)
            trace(QStringLiteral("recording: the copy in ") + name + QStringLiteral(" cannot be read (")
                  + (found.why.isEmpty() ? QStringLiteral("the store refused it") : found.why)
                  + QStringLiteral("), the folder is adopted from its audio instead"));
        bool usable = false;
        bool anyChannelFile = false;
        for (CaptureChannel channel : allCases<CaptureChannel>()) {
            const QFileInfo file(folder.filePath() + QLatin1Char('/') + audioFileName(channel));
            anyChannelFile = anyChannelFile || file.isFile();
            usable = usable || isUsableAudioFile(file.filePath());
        }
        if (!usable) {
            // A recording killed in its first seconds leaves files with a
            // header and no audio, or no file at all: nothing to adopt, so
            // they go.
            if (anyChannelFile || QDir(folder.filePath()).isEmpty())
                empty.append(name);
            continue;
        }
        const QDateTime born = folder.birthTime();
        candidates.append({name, born.isValid() ? born : folder.lastModified(), {}, {}});
    }
    for (const QString& name : std::as_const(empty)) {
        QDir folder(root + QLatin1Char('/') + name);
        bool removedFiles = false;
        for (CaptureChannel channel : allCases<CaptureChannel>())
            removedFiles = folder.remove(audioFileName(channel)) || removedFiles;
        const bool gone = QDir(root).rmdir(name);
        if (!removedFiles)
            trace(QStringLiteral("recording: removed the empty folder ") + name);
        else
            trace(QStringLiteral("recording: removed the channel files of ") + name + QStringLiteral(", they hold no audio")
                  + (gone ? QString() : QStringLiteral(" (the folder holds other files and stays)")));
    }
    // A folder restored above keeps its mark: it is in the sessions folder.
    QCoro::Task<> pruning = pruneMailedMinutes(context, *stored, root);
    co_await std::move(pruning);
    if (!context)
        co_return adopted;
    if (candidates.isEmpty())
        co_return adopted;

    // Reading the files' lengths may decode them: off the main thread.
    auto reading = [root, candidates]() mutable {
        for (Orphan& orphan : candidates) {
            const QString folder = root + QLatin1Char('/') + orphan.name;
            orphan.artifacts = channelFilesOnDisk(folder);
            for (auto it = orphan.artifacts.files.constBegin(); it != orphan.artifacts.files.constEnd(); ++it) {
                if (!isUsableAudioFile(it.value()))
                    continue;
                const QDateTime written = QFileInfo(it.value()).lastModified();
                if (!orphan.endedAt.isValid() || written > orphan.endedAt)
                    orphan.endedAt = written;
            }
        }
        return candidates;
    };
    QCoro::Task<QList<Orphan>> read = runOffThread<QList<Orphan>>(std::move(reading));
    candidates = co_await read;
    if (!context)
        co_return adopted;

    const std::optional<QSet<QString>> storedNow = storedFolderNames(context);
    if (!storedNow) {
        trace(QStringLiteral("recording: the recordings could not be read, no folder is adopted"));
        co_return adopted;
    }
    known = *storedNow;
    for (const Orphan& orphan : candidates) {
        if (known.contains(orphan.name) || orphan.artifacts.files.isEmpty() || !orphan.endedAt.isValid())
            continue;
        const bool hasSystemAudio = orphan.artifacts.files.contains(CaptureChannel::systemAudio);
        auto* session = new RecordingSession(recordingTitle(orphan.startedAt),
                                             hasSystemAudio ? SessionSource::macMeeting : SessionSource::voiceMemo,
                                             orphan.name, orphan.endedAt.toUTC());
        session->setDuration(orphan.artifacts.duration);
        for (auto it = orphan.artifacts.files.constBegin(); it != orphan.artifacts.files.constEnd(); ++it)
            session->appendToAudioAssets(new AudioAsset(it.key(), orphan.name + QLatin1Char('/') + audioFileName(it.key()),
                                                        orphan.artifacts.duration));
        session->setNote(new SessionNote(QString()));
        session->setState(SessionState::ready);
        session->setQualityPassPending(true);
        context->insert(session);
        try {
            context->save();
        } catch (...) {
            context->remove(session);
            continue;
        }
        trace(QStringLiteral("recording: adopted unsaved folder ") + orphan.name);
        ++adopted;
        startFinalPass(session, ownerName, languageHints);
    }
    co_return adopted;
}

} // namespace ovik::FinalPassRunner
