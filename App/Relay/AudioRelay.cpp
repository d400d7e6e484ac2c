/*
 * Moves a recording's audio files between the local sessions folder and the folder "audio/<uid>"
 * on a GitHub relay, in both directions. The public calls hand over to two coroutines, which take
 * the relay and folder from injected functions or the defaults, do file work off the calling
 * thread, and report progress through setActivity. That map, keyed by the recording's directory
 * name, is the one state both directions share, and activityValue turns it into plain values for
 * the interface. Either object can be destroyed while a transfer waits, so the guarded pointers
 * are tested again after a wait before they are used.
 */
#include "App/Relay/AudioRelay.h"

#include "Core/CaptureTypes.h"
#include "Core/OffThread.h"
#include "Core/OvikError.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SafePath.h"
#include "Core/SessionsDirectory.h"
#include "Store/AudioAsset.h"
#include "Store/GitHubRelay.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QTemporaryFile>

#include <cstdio>
#include <exception>

namespace ovik {

namespace {

// When set, shared() returns this in place of the process-wide instance. It is a plain pointer, so
// whoever sets it keeps the object alive and resets it to null.
AudioRelay* g_override = nullptr;

QString notConfigured()
{
    return QStringLiteral("Relay isn't configured (Settings \u2192 Sync)");
}

// Used for the check before a file is read, and again once its bytes are in memory, on upload and
// on download.
QString overLimit(const QString& name)
{
    return name + QStringLiteral(" is over the 90MB relay limit");
}

// The sides' names, joined ("the other side's audio").
QString sidesNamed(const QStringList& sides, bool first)
{
    // Any side that isn't the system audio is named as the microphone. `first` only changes the
    // English, where the name may open a sentence and needs a capital; the Korean is the same in
    // both places.
    QStringList names;
    for (const QString& side : sides) {
        const bool other = side == toRaw(CaptureChannel::systemAudio);
        names.append(other ? OvikLanguageResolver::pick(QStringLiteral("상대방 소리"),
                                                        first ? QStringLiteral("The other side's audio")
                                                              : QStringLiteral("the other side's audio"))
                           : OvikLanguageResolver::pick(QStringLiteral("마이크 소리"),
                                                        first ? QStringLiteral("The microphone's audio")
                                                              : QStringLiteral("the microphone's audio")));
    }
    return names.join(OvikLanguageResolver::pick(QStringLiteral("와 "), QStringLiteral(" and ")));
}

// A download that brought some of the recording's channel files: what
// came, what did not, and where the rest comes from.
QString partlyDownloaded(const RecordingSession& session, const QStringList& missing)
{
    // One asset's channel can stand for more than one side, and several assets for the same side,
    // so each side is taken once. Sides in `missing` are left out, which keeps the two halves of
    // the message from naming the same side.
    QStringList held;
    for (const AudioAsset* asset : session.audioAssets())
        for (const QString& side : RecordingSession::sidesOf(asset->channelRaw()))
            if (!held.contains(side) && !missing.contains(side))
                held.append(side);
    // Sorted so that the wording doesn't depend on the order of the asset rows.
    held.sort();
    return OvikLanguageResolver::pick(
        sidesNamed(held, true) + QStringLiteral("만 가져왔어요 \u2014 ") + sidesNamed(missing, false)
            + QStringLiteral("는 브레인에 없어요. 녹음한 기기에서 보낸 뒤 다시 가져오세요"),
        QStringLiteral("Downloaded ") + sidesNamed(held, false) + QStringLiteral(" only \u2014 ")
            + sidesNamed(missing, false)
            + QStringLiteral(" isn't in the brain. Send it from the device that recorded this, then download again"));
}

// What a failed transfer shows: the relay's own texts, else the error's
// description.
QString describe(const std::exception& error)
{
    // Tried from the most specific type to the plainest. An OvikError with an empty message falls
    // back to what(), so the activity line isn't left blank when what() has text.
    if (const auto* relay = dynamic_cast<const GitHubRelay::RelayError*>(&error))
        return relay->description();
    if (const auto* ours = dynamic_cast<const OvikError*>(&error))
        return ours->message().isEmpty() ? QString::fromUtf8(ours->what()) : ours->message();
    return QString::fromUtf8(error.what());
}

// Carries a local file failure, or a file over the limit, as a message that describe() can show
// through its OvikError branch.
class FileError : public OvikError {
public:
    explicit FileError(const QString& message)
        : OvikError(QStringLiteral("AudioRelayFile"), 1, message) {}
};

// A file inside the sessions folder named by a stored relative path; none
// when a segment of it could leave the folder.
std::optional<QString> localFile(const QString& folder, const QString& relativePath)
{
    // Each segment is checked against the path built so far. "abc/mic.wav" becomes folder/abc and
    // then folder/abc/mic.wav; one refused segment refuses the whole path, so a caller never gets
    // a partial one.
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    QString path = folder;
    for (const QString& segment : segments) {
        const std::optional<QString> child = safeChildPath(path, segment);
        if (!child)
            return std::nullopt;
        path = *child;
    }
    return path;
}

// git's name for a file's bytes ("blob <size>\0" and the bytes, SHA-1, in
// hex): the sha the relay lists for a file holding exactly these bytes.
QString blobSha(const QByteArray& bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // For the five bytes "hello" the hash runs over "blob 5", a NUL and then "hello". The NUL is
    // added as a single char because a QByteArray built from a C string would stop before it.
    hash.addData(QByteArray("blob ") + QByteArray::number(bytes.size()) + '\0');
    hash.addData(bytes);
    return QString::fromLatin1(hash.result().toHex());
}

// A file's bytes with their blob sha, made together off the calling thread so that hashing a large
// file doesn't hold that thread up.
struct ChannelBytes {
    QByteArray bytes;
    QString sha;
};

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll reports a failure only by returning less data, so without this check a broken read
    // would look like a short or empty file and be uploaded as such.
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    return bytes;
}

// Writes through a temporary file private to the user in the same folder,
// renamed over `path` once complete.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // The temporary file sits beside the target so that the rename stays within one file system
    // and a reader never meets a half-written file.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.relay-XXXXXX"));
    if (!temporary.open())
        throw FileError(temporary.errorString());
    // The flush pushes buffered bytes out before the rename, so a full disk shows up here while
    // the old file at `path` is still untouched. Each throw leaves auto-remove on, which deletes
    // the temporary file.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        throw FileError(temporary.errorString());
    temporary.close();
    // std::rename replaces an existing file on POSIX systems, where QFile::rename would refuse;
    // downloading the same recording twice depends on that.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw FileError(QStringLiteral("Couldn't save ") + QFileInfo(path).fileName());
    temporary.setAutoRemove(false);
    // The value carries no news, since failures are thrown; it gives runOffThread<bool> a result
    // to hand back.
    return true;
}

} // namespace

// The coroutines are static and take guarded pointers by value, so the coroutine frame owns its
// copies and no `this` can dangle across a wait.
class AudioRelayTasks {
public:
    static QCoro::Task<> upload(QPointer<AudioRelay> self, QPointer<RecordingSession> session)
    {
        if (!self || !session)
            co_return;
        using State = AudioRelay::Activity::State;
        // The uid and title are copied before the first wait, so the rest of the upload doesn't
        // need the session to stay alive. The uid names the local folder, the relay folder and the
        // activity entry alike.
        const QString uid = session->directoryName();
        const QString title = session->title();
        const std::optional<GitHubRelay> relay =
            self->m_relayFactory ? self->m_relayFactory() : GitHubRelay::fromSettings();
        if (!relay) {
            self->setActivity(uid, State::failed, notConfigured());
            co_return;
        }
        const QString folder = self->m_sessionsFolder ? self->m_sessionsFolder() : sessionsDirectory();
        QStringList files;
        // An unsafe directory name leaves the list empty and ends in the same message as a
        // recording without files. Rows whose file isn't on disk are skipped, so a recording with
        // one of two files present uploads that one.
        if (isSafePathComponent(uid)) {
            for (const AudioAsset* asset : session->audioAssets()) {
                const std::optional<QString> path = localFile(folder, asset->relativePath());
                if (path && QFileInfo(*path).isFile())
                    files.append(*path);
            }
        }
        if (files.isEmpty()) {
            self->setActivity(uid, State::failed, QStringLiteral("No local audio on this device"));
            co_return;
        }
        const qint64 limit = self->m_sizeLimit;
        const QString relayFolder = QStringLiteral("audio/") + uid;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            self->setActivity(uid, State::working, QStringLiteral("Uploading %1/%2\u2026").arg(i + 1).arg(files.size()));
            // The size is checked before the file is read.
            if (QFileInfo(files[i]).size() > limit) {
                self->setActivity(uid, State::failed, overLimit(name));
                co_return;
            }
            try {
                // Arguments are made before the co_await: GCC 12 mishandles
                // temporaries inside its expression.
                auto read = [path = files[i]] {
                    // Runs on another thread, so it captures the path by copy and touches neither
                    // the relay object nor the session.
                    ChannelBytes channel{readWhole(path), QString()};
                    channel.sha = blobSha(channel.bytes);
                    return channel;
                };
                auto reading = runOffThread<ChannelBytes>(std::move(read));
                ChannelBytes channel = co_await std::move(reading);
                // Checked again because the file may have grown between the size check and the
                // read. A file of exactly the limit passes both checks.
                if (channel.bytes.size() > limit)
                    throw FileError(overLimit(name));
                // Stays empty when the name isn't listed or the listing fails. Otherwise it is the
                // sha of the relay's present version, which decides between skipping the file and
                // replacing that version.
                std::optional<QString> sha;
                try {
                    auto listing = relay->list(relayFolder);
                    const QList<GitHubRelay::Entry> entries = co_await std::move(listing);
                    for (const GitHubRelay::Entry& entry : entries) {
                        if (entry.name == name) {
                            sha = entry.sha;
                            break;
                        }
                    }
                } catch (const std::exception&) {
                    // Uploaded without a sha: fine for a new file, a conflict otherwise.
                }
                // The relay holds these very bytes already (the file came
                // from there, or went up before): nothing to send.
                if (sha && sha->compare(channel.sha, Qt::CaseInsensitive) == 0) {
                    // The listing was a wait, so `self` must be tested before the next round calls
                    // setActivity on it.
                    if (!self)
                        co_return;
                    continue;
                }
                const QString path = relayFolder + QLatin1Char('/') + name;
                const QString message = QStringLiteral("audio for ") + title;
                auto upload = relay->putData(path, std::move(channel.bytes), message, sha);
                co_await std::move(upload);
            } catch (const std::exception& error) {
                // The first failure ends the whole upload. Files sent before it stay on the relay,
                // and a later run skips them because their shas match.
                if (self)
                    self->setActivity(uid, State::failed, describe(error));
                co_return;
            }
            if (!self)
                co_return;
        }
        // Also reached when every file was already on the relay and nothing was sent.
        self->setActivity(uid, State::done, QStringLiteral("Audio is in the brain \u2014 other devices can download it"));
    }

    static QCoro::Task<> download(QPointer<AudioRelay> self, QPointer<RecordingSession> session)
    {
        if (!self || !session)
            co_return;
        using State = AudioRelay::Activity::State;
        const QString uid = session->directoryName();
        const std::optional<GitHubRelay> relay =
            self->m_relayFactory ? self->m_relayFactory() : GitHubRelay::fromSettings();
        if (!relay) {
            self->setActivity(uid, State::failed, notConfigured());
            co_return;
        }
        self->setActivity(uid, State::working, QStringLiteral("Checking the brain\u2026"));
        const QString relayFolder = QStringLiteral("audio/") + uid;
        QList<GitHubRelay::Entry> entries;
        try {
            // Unlike in the upload, a failed listing ends the transfer here, since the entries are
            // the only source of what to fetch.
            auto listing = relay->list(relayFolder);
            entries = co_await std::move(listing);
        } catch (const std::exception& error) {
            if (self)
                self->setActivity(uid, State::failed, describe(error));
            co_return;
        }
        if (!self)
            co_return;
        if (entries.isEmpty()) {
            // Only another device can upload what it recorded; a recording
            // known to be made here (it has audio rows, or the clean-up took
            // them) has no other device to ask. One kept before its origin
            // was recorded, with neither, may be either.
            const bool madeHere = session && !session->recordedElsewhere()
                                  && (session->audioClearedAt() || !session->audioAssets().isEmpty());
            self->setActivity(uid, State::failed,
                              madeHere ? OvikLanguageResolver::pick(
                                             QStringLiteral("이 컴퓨터에서 만든 녹음인데, 오디오가 브레인에 없어요"),
                                             QStringLiteral("This recording was made on this computer, and its audio "
                                                            "isn't in the brain"))
                                       : OvikLanguageResolver::pick(
                                             QStringLiteral("브레인에 아직 오디오가 없어요 \u2014 이 녹음을 만든 기기에서 올려 주세요"),
                                             QStringLiteral("No audio in the brain yet \u2014 upload it from the device "
                                                            "that recorded this")));
            co_return;
        }
        const QString sessions = self->m_sessionsFolder ? self->m_sessionsFolder() : sessionsDirectory();
        // The uid must be a safe single component before a folder is made from it. mkpath also
        // succeeds when the folder exists already, as on a repeated download.
        const std::optional<QString> folder = safeChildPath(sessions, uid);
        if (!folder || !QDir().mkpath(*folder)) {
            self->setActivity(uid, State::failed, QStringLiteral("Couldn't create the recording's folder"));
            co_return;
        }
        const qint64 limit = self->m_sizeLimit;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString name = entries[i].name;
            self->setActivity(uid, State::working, QStringLiteral("Downloading %1/%2\u2026").arg(i + 1).arg(entries.size()));
            // A listed name becomes a local file name only as one safe
            // component of the recording's folder.
            const std::optional<QString> target = safeChildPath(*folder, name);
            if (!target)
                continue;
            std::optional<QByteArray> bytes;
            try {
                const QString path = relayFolder + QLatin1Char('/') + name;
                auto fetch = relay->getRaw(path);
                // An empty result means there was nothing to fetch under that name. The entry is
                // skipped without an error, and the check for missing sides at the end tells
                // whether a side is lacking.
                bytes = co_await std::move(fetch);
                if (bytes && bytes->size() > limit)
                    throw FileError(overLimit(name));
                if (bytes) {
                    auto write = [path = *target, data = *bytes] { return writeWhole(path, data); };
                    auto writing = runOffThread<bool>(std::move(write));
                    co_await std::move(writing);
                }
            } catch (const std::exception& error) {
                if (self)
                    self->setActivity(uid, State::failed, describe(error));
                co_return;
            }
            // The session is needed from here on for its asset rows. If it is gone the file just
            // written stays on disk, and another download would write it again.
            if (!self || !session)
                co_return;
            if (!bytes)
                continue;
            const QString relativePath = uid + QLatin1Char('/') + name;
            // A repeated download replaces the file but must not add a second row for it, so the
            // stored relative path serves as the identity.
            bool known = false;
            for (const AudioAsset* asset : session->audioAssets())
                known = known || asset->relativePath() == relativePath;
            if (!known) {
                // The side is read from the file name alone, ignoring case: a name such as
                // "System.m4a" becomes system audio, and any name without "system" becomes the
                // microphone.
                const CaptureChannel channel = name.toLower().contains(QLatin1String("system"))
                                                   ? CaptureChannel::systemAudio
                                                   : CaptureChannel::microphone;
                auto* asset = new AudioAsset(channel, relativePath, session->duration());
                if (ModelContext* context = session->modelContext())
                    context->insert(asset);
                session->appendToAudioAssets(asset);
            }
        }
        // One save covers all the rows added in the loop. A failed save doesn't fail the download,
        // as the files are already in place.
        if (ModelContext* context = session->modelContext()) {
            try {
                context->save();
            } catch (const std::exception&) {
                // Saved with the next save.
            }
        }
        // The relay held only some of the recording's channel files: which
        // side came, and which did not.
        if (const QStringList missing = session->sidesMissingHere(); !missing.isEmpty()) {
            // Counted as failed although the files that came are kept with their rows, so that the
            // message can ask for the rest.
            self->setActivity(uid, State::failed, partlyDownloaded(*session, missing));
            co_return;
        }
        self->setActivity(uid, State::done, QStringLiteral("Audio downloaded \u2014 tap play"));
    }
};

AudioRelay& AudioRelay::shared()
{
    if (g_override)
        return *g_override;
    // Made on the first call without an override and never deleted, so references handed out
    // earlier stay valid during shutdown.
    static AudioRelay* instance = new AudioRelay(nullptr);  // lives until the process ends
    return *instance;
}

void AudioRelay::setSharedForTesting(AudioRelay* instance)
{
    g_override = instance;
}

AudioRelay* AudioRelay::create(QQmlEngine*, QJSEngine*)
{
    AudioRelay* relay = &shared();
    // Without this the QML engine could take ownership of the shared object and delete it while
    // C++ code still uses it.
    QJSEngine::setObjectOwnership(relay, QJSEngine::CppOwnership);
    return relay;
}

AudioRelay::AudioRelay(QObject* parent)
    : QObject(parent)
{
}

void AudioRelay::setRelayFactory(std::function<std::optional<GitHubRelay>()> factory)
{
    // Asked once at the start of each transfer, so a change takes effect from the next one. An
    // empty function brings back the relay from the settings.
    m_relayFactory = std::move(factory);
}

void AudioRelay::setSessionsFolder(std::function<QString()> folder)
{
    m_sessionsFolder = std::move(folder);
}

// The raw pointers become guarded ones on the way in. With a null session the task finishes at
// once and sets no activity.
QCoro::Task<> AudioRelay::upload(RecordingSession* session)
{
    return AudioRelayTasks::upload(this, session);
}

QCoro::Task<> AudioRelay::download(RecordingSession* session)
{
    return AudioRelayTasks::download(this, session);
}

void AudioRelay::startUpload(QObject* session)
{
    // A null or an object of another type is ignored. The returned task is dropped, which doesn't
    // stop it: a QCoro task runs on by itself, and its outcome shows only in the activity map.
    if (auto* recording = qobject_cast<RecordingSession*>(session))
        upload(recording);
}

void AudioRelay::startDownload(QObject* session)
{
    if (auto* recording = qobject_cast<RecordingSession*>(session))
        download(recording);
}

void AudioRelay::setActivity(const QString& uid, Activity::State state, const QString& text)
{
    const Activity activity{state, text};
    // An unchanged entry emits no signal, which spares bindings a needless update. contains() is
    // asked first because value() gives a default Activity for an unknown uid, and a first entry
    // equal to that default would otherwise never be stored.
    if (m_activity.contains(uid) && m_activity.value(uid) == activity)
        return;
    m_activity.insert(uid, activity);
    emit activityChanged();
}

QVariantMap AudioRelay::activityValue() const
{
    // Built anew on each call as uid to {state, text}. The state names are strings that readers
    // compare against, so renaming one here means changing them as well.
    QVariantMap map;
    for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it) {
        QString state;
        switch (it.value().state) {
        case Activity::State::idle: state = QStringLiteral("idle"); break;
        case Activity::State::working: state = QStringLiteral("working"); break;
        case Activity::State::done: state = QStringLiteral("done"); break;
        case Activity::State::failed: state = QStringLiteral("failed"); break;
        }
        map.insert(it.key(), QVariantMap{{QStringLiteral("state"), state}, {QStringLiteral("text"), it.value().text}});
    }
    return map;
}

} // namespace ovik
