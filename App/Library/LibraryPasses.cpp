/*
 * Fills the table of calls through which the library asks about transcription passes, local audio
 * and the trash. Where the recording engine's header is found at compile time the calls go on to
 * the engine; otherwise they are answered from settings, stored sessions and files, and no pass is
 * ever started. Moving to the trash and putting back are the same in both builds. The table is
 * made on first use, shared by whoever calls current, and filled anew by reset.
 */
#include "App/Library/LibraryPasses.h"

#include "App/Shared/OwnerName.h"
#include "Store/RecordingSession.h"

#if __has_include("App/Recording/FinalPassRunner.h")
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/MeetingNotifications.h"
#include "App/Recording/PassRetryScheduler.h"
#include "App/Recording/TranscriptionEngine.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "App/Recording/TranscriptionPlan.h"
// The later conditional blocks test this macro, so the includes, the helpers and the calls switch
// together.
#define OVIK_LIBRARY_HAS_ENGINE 1
#else
#include "Core/KeychainStore.h"
#include "Core/SafePath.h"
#include "Core/SessionsDirectory.h"
#include "Core/UserDefaults.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/StoredSegment.h"

#include <QFileInfo>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QStorageInfo>

namespace ovik {

namespace {

// A folder of the trash, made private to the user when missing; false when
// something else holds its name or it cannot be made.
bool ensureTrashFolder(const QString& path)
{
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder has to be turned down separately.
    if (info.isDir() && !info.isSymLink())
        return true;
    // exists is false for a link whose target is gone, yet the link still holds the name, hence
    // the second test.
    if (info.exists() || info.isSymLink())
        return false;
    // mkdir makes one level only, so the trash folder has to be ensured before the "files" and
    // "info" folders in it.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

#ifndef OVIK_LIBRARY_HAS_ENGINE
// Until the recording engine is part of the program: its questions answered
// from the store and the files, and no pass to start.
std::optional<QString> channelFile(const QString& relativePath, const QString& root)
{
    // Exactly a folder and a file are accepted, each passing isSafePathComponent before it is
    // joined to the root. "folder/file" gives a path; "file" alone or "a/b/c" gives none.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.size() != 2 || !isSafePathComponent(parts[0]) || !isSafePathComponent(parts[1]))
        return std::nullopt;
    return root + QLatin1Char('/') + parts[0] + QLatin1Char('/') + parts[1];
}

std::optional<QString> channelFile(const AudioAsset& asset)
{
    return channelFile(asset.relativePath(), sessionsDirectory());
}

bool usable(const std::optional<QString>& path)
{
    // The size must be above 4096 bytes: a file of exactly 4096 does not count, one of 4097 does.
    // A missing path, a missing file or a folder gives false.
    return path && QFileInfo(*path).isFile() && QFileInfo(*path).size() > 4096;
}

bool usable(const AudioAsset& asset)
{
    return usable(channelFile(asset));
}

bool localAudio(RecordingSession* session)
{
    // One usable channel is enough. The session is used without a null test, so callers must pass
    // a real one.
    for (AudioAsset* asset : session->audioAssets())
        if (usable(*asset))
            return true;
    return false;
}
#endif

// Both branches assign the same members, so a call added to one needs its counterpart in the
// other, or it stays empty in that build. The lambdas read settings and engine state when they are
// called, not when the table is built, so a changed setting needs no reset.
LibraryPasses engineCalls()
{
    LibraryPasses calls;
    calls.ownerName = [] { return resolvedOwnerName(); };
#ifdef OVIK_LIBRARY_HAS_ENGINE
    calls.cloudEngineSelected = [] { return TranscriptionEngines::current() == TranscriptionEngine::cloudDiarized; };
    calls.hasOpenAIKey = [] { return FinalPassRunner::hasOpenAIKey(); };
    calls.passAvailable = [] { return TranscriptionPlan::current().passAvailable; };
    calls.waitingMessage = [] { return TranscriptionPlan::current().passBlockedMessage(); };
    calls.retryDescription = [] { return TranscriptionPlan::current().retryDescription(); };
    calls.languageHints = [] { return transcriptionLanguageHints(); };
    calls.hasLocalAudio = [](RecordingSession* session) { return FinalPassRunner::hasLocalAudio(session); };
    calls.withLocalAudio = [](const QList<RecordingSession*>& sessions) {
        return FinalPassRunner::withLocalAudio(sessions);
    };
    calls.billableAudioSeconds = [](const QList<RecordingSession*>& sessions) {
        return FinalPassRunner::billableAudioSeconds(sessions);
    };
    // Works on paths and durations alone, not on stored sessions. The nested lists are turned into
    // the engine's row type and its answers back into the library's, in the order the engine gives
    // them.
    calls.lookAtAudio = [](const QString& root, const QList<QList<LibraryPasses::ChannelFile>>& recordings) {
        QList<QList<FinalPassRunner::ChannelFileRow>> rows;
        rows.reserve(recordings.size());
        for (const QList<LibraryPasses::ChannelFile>& files : recordings) {
            QList<FinalPassRunner::ChannelFileRow> list;
            for (const LibraryPasses::ChannelFile& file : files)
                list.append({file.relativePath, file.duration});
            rows.append(list);
        }
        QList<LibraryPasses::LocalAudio> found;
        for (const FinalPassRunner::LocalAudio& look : FinalPassRunner::lookAtChannelFiles(root, rows))
            found.append({look.usable, look.billableSeconds});
        return found;
    };
    calls.sessionsNeedingTranscript = [](ModelContext* context) {
        return FinalPassRunner::sessionsNeedingTranscript(context);
    };
    calls.owesOnlyNotes = [](RecordingSession* session) { return FinalPassRunner::owesOnlyNotes(session); };
    calls.startFinalPass = [](RecordingSession* session, const QString& owner, const QList<QString>& hints,
                              std::optional<bool> cloud) {
        // An unset choice is passed on unset; true asks for the cloud engine and false for the
        // local one, whatever the setting says.
        std::optional<TranscriptionEngine> engine;
        if (cloud)
            engine = *cloud ? TranscriptionEngine::cloudDiarized : TranscriptionEngine::localFree;
        // The library's passes are the user's own: the automatic tries
        // after a busy service start over.
        if (session)
            PassRetryScheduler::shared().startOver(session->directoryName());
        FinalPassRunner::startFinalPass(session, owner, hints, engine);
    };
    // Two records have to agree: the failure the scheduler keeps for the folder and the error text
    // on the session. Once that text is cleared or replaced, the remembered failure is no longer
    // reported.
    calls.passTrouble = [](RecordingSession* session) -> std::optional<LibraryPasses::Trouble> {
        if (!session)
            return std::nullopt;
        const std::optional<PassFailure> failure = PassRetryScheduler::shared().failureOf(session->directoryName());
        // Only while the recording still shows that failure.
        if (!failure || session->processingError() != failure->storedMessage)
            return std::nullopt;
        LibraryPasses::Trouble trouble;
        trouble.message = failure->message();
        trouble.detail = failure->detail;
        trouble.offersKeys = failure->offersKeys();
        // The key the sentence names, which may be the first service's.
        const QString keyService = failure->offersKeys() ? failure->keyService() : failure->service;
        // Any service other than "Anthropic" falls to the openAI key, so a further service needs a
        // case of its own here and in the notice below.
        trouble.keyKind = keyService == QLatin1String("Anthropic") ? QStringLiteral("anthropic")
                                                                    : QStringLiteral("openAI");
        trouble.offersRetry = failure->offersRetry();
        trouble.needsTheUser = failure->needsTheUser();
        return trouble;
    };
    // Tells of notes that were made despite a first failure, so it needs a note to exist. Keys are
    // offered in every such notice.
    calls.notesNotice = [](RecordingSession* session) -> std::optional<LibraryPasses::Trouble> {
        if (!session || !session->note())
            return std::nullopt;
        const std::optional<PassFailure> first = PassRetryScheduler::shared().noticeOf(session->directoryName());
        if (!first)
            return std::nullopt;
        LibraryPasses::Trouble notice;
        notice.message = first->notesMadeInstead();
        notice.offersKeys = true;
        notice.keyKind = first->service == QLatin1String("Anthropic") ? QStringLiteral("anthropic")
                                                                       : QStringLiteral("openAI");
        return notice;
    };
    calls.toldNothingFound = [](RecordingSession* session) -> std::optional<QString> {
        return session ? FinalPassRunner::toldNothingFound(*session) : std::nullopt;
    };
    // Running passes are looked up by the session's directory name, not by the session object. A
    // null session counts as not running.
    calls.passRunning = [](RecordingSession* session) {
        return session && FinalPassRunner::inFlight().contains(session->directoryName());
    };
    calls.passSeparatesSpeakers = [](RecordingSession* session) {
        const std::optional<TranscriptionEngine> running =
            session ? FinalPassRunner::runningEngine(session->directoryName()) : std::nullopt;
        // A running pass keeps the engine it started with. If the user switches to the cloud
        // engine while a local pass runs, the answer stays false until that pass ends; with none
        // running the setting decides.
        return running.value_or(TranscriptionEngines::current()) == TranscriptionEngine::cloudDiarized;
    };
    calls.watchPasses = [](QObject* context, std::function<void()> onChange) {
        // The connection is tied to context: Qt drops it when that object is destroyed, so the
        // callback must not rely on anything that dies earlier.
        QObject::connect(&PassRetryScheduler::shared(), &PassRetryScheduler::passesChanged, context,
                         [onChange = std::move(onChange)] { onChange(); });
    };
    calls.channelFilePath = [](const AudioAsset& asset) { return FinalPassRunner::channelFilePath(asset); };
    calls.recordingDeleted = [](const QString& folder) { withdrawMeetingNotifications(folder); };
#else
    calls.cloudEngineSelected = [] {
        return UserDefaults::standard().string(QStringLiteral("transcriptionEngine")) == QStringLiteral("cloudDiarized");
    };
    calls.hasOpenAIKey = [] {
        const std::optional<QString> key = KeychainStore::read(ApiKeyKind::openAI);
        // A key that is stored but empty counts as no key.
        return key && !key->isEmpty();
    };
    calls.passAvailable = [] { return false; };
    calls.waitingMessage = [] { return QString(); };
    calls.retryDescription = [] { return QString(); };
    calls.languageHints = [] {
        const QString locale = UserDefaults::standard().stringOr(QStringLiteral("transcribeLocale"), QString());
        if (locale == QLatin1String("ko-KR"))
            return QList<QString>{QStringLiteral("ko")};
        if (locale == QLatin1String("en-US"))
            return QList<QString>{QStringLiteral("en")};
        // Any other locale, or none set, gives no hint at all.
        return QList<QString>{};
    };
    calls.hasLocalAudio = localAudio;
    calls.withLocalAudio = [](const QList<RecordingSession*>& sessions) {
        QList<RecordingSession*> out;
        for (RecordingSession* session : sessions)
            if (localAudio(session))
                out.append(session);
        return out;
    };
    // Adds up channels, not meetings: a recording with two usable channels of 60 seconds counts
    // 120. Channels without a usable file add nothing.
    calls.billableAudioSeconds = [](const QList<RecordingSession*>& sessions) {
        double seconds = 0;
        for (RecordingSession* session : sessions)
            for (AudioAsset* asset : session->audioAssets())
                if (usable(*asset))
                    seconds += asset->duration();
        return seconds;
    };
    calls.lookAtAudio = [](const QString& root, const QList<QList<LibraryPasses::ChannelFile>>& recordings) {
        // Sized up front so that entry i answers for recording i even when nothing of it is
        // usable. A recording with a usable 30-second file and a missing 20-second one is marked
        // usable and has 30 seconds added.
        QList<LibraryPasses::LocalAudio> found(recordings.size());
        for (qsizetype i = 0; i < recordings.size(); ++i)
            for (const LibraryPasses::ChannelFile& file : recordings[i])
                if (usable(channelFile(file.relativePath, root))) {
                    found[i].usable = true;
                    found[i].billableSeconds += file.duration;
                }
        return found;
    };
    calls.sessionsNeedingTranscript = [](ModelContext* context) {
        QList<RecordingSession*> out;
        if (!context)
            return out;
        FetchDescriptor<RecordingSession> all;
        // Fetched newest first, then narrowed to sessions without a transcript, and last to those
        // with local audio, which needs a look at the disk. A null context gives an empty list.
        all.sortBy.append({QStringLiteral("createdAt"), SortOrder::Reverse});
        for (RecordingSession* session : RecordingSession::withoutTranscript(context, context->fetch(all)))
            if (localAudio(session))
                out.append(session);
        return out;
    };
    calls.owesOnlyNotes = [](RecordingSession*) { return false; };
    calls.startFinalPass = [](RecordingSession*, const QString&, const QList<QString>&, std::optional<bool>) {};
    calls.passTrouble = [](RecordingSession*) { return std::optional<LibraryPasses::Trouble>(); };
    calls.notesNotice = [](RecordingSession*) { return std::optional<LibraryPasses::Trouble>(); };
    calls.toldNothingFound = [](RecordingSession*) { return std::optional<QString>(); };
    calls.passRunning = [](RecordingSession*) { return false; };
    // No pass can be running in this build, so the setting alone answers.
    calls.passSeparatesSpeakers = [](RecordingSession*) {
        return UserDefaults::standard().string(QStringLiteral("transcriptionEngine")) == QStringLiteral("cloudDiarized");
    };
    // Nothing here starts or ends a pass, so the callback is dropped and never called.
    calls.watchPasses = [](QObject*, std::function<void()>) {};
    calls.channelFilePath = [](const AudioAsset& asset) { return channelFile(asset); };
    calls.recordingDeleted = [](const QString&) {};
#endif
    calls.moveToTrash = [](const QString& folder) { return LibraryPasses::moveToDesktopTrash(folder); };
    calls.putBackFromTrash = [](const QString& inTrash, const QString& folder) {
        return LibraryPasses::putBackFromDesktopTrash(inTrash, folder);
    };
    return calls;
}

} // namespace

// Returns the item's place in the trash, which putBackFromDesktopTrash needs later, or nothing
// when the item did not reach a trash.
std::optional<QString> LibraryPasses::moveToDesktopTrash(const QString& path)
{
    const QString source = QFileInfo(path).absoluteFilePath();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Cleaned so that the comparison with the folder found after the move is not upset by doubled
    // slashes or dots in the data path.
    const QString homeTrash = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    // On the data folder's own disk the desktop's trash is the home trash:
    // it must be there, or be made, before anything moves.
    if (!dataHome.isEmpty() && QStorageInfo(source).rootPath() == QStorageInfo(dataHome).rootPath()
        && !(ensureTrashFolder(homeTrash) && ensureTrashFolder(homeTrash + QStringLiteral("/files"))
             && ensureTrashFolder(homeTrash + QStringLiteral("/info"))))
        return std::nullopt;
    QString inTrash;
    if (!QFile::moveToTrash(source, &inTrash))
        return std::nullopt;
    // Only a place in a trash counts ("<trash>/files/<name>" in the home
    // trash or a disk's own ".Trash-<uid>" or ".Trash/<uid>"): when no trash
    // can be made, Qt puts the item under "files" of the current folder.
    const QFileInfo moved(inTrash);
    // Two steps up from the item: "<trash>/files/Meeting" gives "<trash>/files" and then
    // "<trash>". For "<disk>/.Trash/1000/files/Meeting" the trash is "<disk>/.Trash/1000", and it
    // is the name of its parent that is tested.
    const QString files = moved.absolutePath();
    const QString trash = QFileInfo(files).absolutePath();
    const bool inATrash = QFileInfo(files).fileName() == QLatin1String("files")
                          && (trash == homeTrash || QFileInfo(trash).fileName().startsWith(QLatin1String(".Trash-"))
                              || QFileInfo(QFileInfo(trash).absolutePath()).fileName() == QLatin1String(".Trash"));
    if (inATrash)
        return moved.absoluteFilePath();
    QDir().rename(moved.absoluteFilePath(), source);
    // The record goes by the name the item got in the trash, which can differ from its old name
    // when that was taken, so it is built from moved and not from source.
    QFile::remove(trash + QStringLiteral("/info/") + moved.fileName() + QStringLiteral(".trashinfo"));
    return std::nullopt;
}

bool LibraryPasses::putBackFromDesktopTrash(const QString& inTrash, const QString& path)
{
    const QFileInfo moved(inTrash);
    // Nothing is overwritten: the old place must be free, and even a link there with no target
    // counts as taken.
    if (!moved.exists() || moved.isSymLink() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    // The rename comes first, so that when it fails the record is still there and the trash goes
    // on listing the item.
    if (!QDir().rename(moved.absoluteFilePath(), path))
        return false;
    // The record beside it ("<trash>/info/<name>.trashinfo"), so that the
    // trash no longer lists it.
    const QString trash = QFileInfo(moved.absolutePath()).absolutePath();
    QFile::remove(trash + QStringLiteral("/info/") + moved.fileName() + QStringLiteral(".trashinfo"));
    // The item is back by now, so a record that could not be removed does not turn the result into
    // a failure.
    return true;
}

LibraryPasses& LibraryPasses::current()
{
    // Built at the first call and kept for the life of the program. Callers get a reference they
    // can change, so a single call can be replaced for everyone, until reset.
    static LibraryPasses calls = engineCalls();
    return calls;
}

void LibraryPasses::reset()
{
    // Assigns into the same object, so references taken from current stay valid and see the fresh
    // calls.
    current() = engineCalls();
}

} // namespace ovik
