/*
 * Turns a recording into a JSON copy kept in its own folder and builds the recording again from
 * that copy. Going out, the constructor gathers the values, encode turns them into JSON and write
 * puts the file in place. Coming back, read checks the file and hands its bytes to decode, and
 * restore has makeSession build the objects, saves them, and only then sets the marks and deletes
 * the files. The marks themselves are lists of folder names in the user settings, one list under
 * each key, handled by the two namespaces at the end.
 */
#include "Store/RecordingCopy.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"
#include "Core/SafePath.h"
#include "Core/UserDefaults.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/RelayCodec.h"
#include "Store/SessionEnums.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QVariant>

namespace ovik {

using namespace jsonfields;

namespace {

// Shared by encode and decode, so both ends agree on the form of a date. Changing it would make
// copies already on disk read wrongly or be refused, although their version still matches.
constexpr auto kDates = CanonicalJson::DateForm::ReferenceSeconds;
// A copy is a few hundred kilobytes at most; anything far larger is no copy.
constexpr qint64 kLargestCopy = 64 * 1024 * 1024;

// A key that was never stored counts as an empty list, so the answer is then false.
bool listContains(const char* key, const QString& name)
{
    const std::optional<QVariant> stored = UserDefaults::standard().object(QLatin1String(key));
    return stored && stored->toStringList().contains(name);
}

void listInsert(const char* key, const QString& name)
{
    UserDefaults defaults = UserDefaults::standard();
    const std::optional<QVariant> stored = defaults.object(QLatin1String(key));
    QStringList list = stored ? stored->toStringList() : QStringList();
    // A name already listed ends here, before the settings are written, so inserting twice leaves
    // one entry.
    if (list.contains(name))
        return;
    list.append(name);
    defaults.setObject(QLatin1String(key), list);
}

} // namespace

// write, read and restore all build their path from this one name; a change here would leave
// copies under the old name unfound.
QString RecordingCopy::fileName()
{
    return QStringLiteral("recording.json");
}

RecordingCopy::RecordingCopy(const RecordingSession& session)
    : wire(session)
    , createdAt(session.createdAt())
    , updatedAt(session.updatedAt())
    , participantsJSON(session.participantsJSON())
    , transcriptSource(session.transcriptSource())
    , processingError(session.processingError())
    , qualityPassPending(session.qualityPassPending())
    , recordedElsewhere(session.recordedElsewhere())
    , audioClearedAt(session.audioClearedAt())
{
    for (const AudioAsset* asset : session.audioAssets()) {
        // Only the file name is kept, because makeSession puts the folder name in front of it
        // again. An asset whose path lies in another folder is therefore left out: for the folder
        // "a1", "a1/mic.wav" is kept as "mic.wav" and "b2/mic.wav" is dropped.
        const std::optional<ChannelFileParts> parts = channelFileParts(asset->relativePath());
        if (parts && parts->folder == session.directoryName())
            audio.append({asset->channelRaw(), parts->file, asset->duration()});
    }
}

// The keys written here have to match those decode asks for, name by name. A new field that decode
// requires would make older copies unreadable, so it has to be optional there or come with a new
// version number.
QByteArray RecordingCopy::encode() const
{
    QJsonArray files;
    for (const Audio& file : audio)
        files.append(QJsonObject{{QStringLiteral("channelRaw"), file.channelRaw},
                                 {QStringLiteral("file"), file.file},
                                 {QStringLiteral("duration"), RelayCodec::number(file.duration)}});
    QJsonObject object{
        {QStringLiteral("version"), currentVersion},
        {QStringLiteral("session"), wire.toJson()},
        {QStringLiteral("createdAt"), CanonicalJson::date(createdAt, kDates)},
        {QStringLiteral("updatedAt"), CanonicalJson::date(updatedAt, kDates)},
        {QStringLiteral("qualityPassPending"), qualityPassPending},
        {QStringLiteral("audio"), files},
        {QStringLiteral("minutesMailed"), minutesMailed},
        {QStringLiteral("vaultExported"), vaultExported},
    };
    // From here on, a value that is not set leaves its key out altogether, and decode reads the
    // missing key back as no value.
    if (participantsJSON)
        object.insert(QStringLiteral("participantsJSON"), RelayCodec::bytes(*participantsJSON));
    putOptional(object, QStringLiteral("transcriptSource"), transcriptSource);
    putOptional(object, QStringLiteral("processingError"), processingError);
    // Written only when true; decode leaves the default false when the key is missing, so both
    // values survive the round trip.
    if (recordedElsewhere)
        object.insert(QStringLiteral("recordedElsewhere"), true);
    if (audioClearedAt)
        object.insert(QStringLiteral("audioClearedAt"), CanonicalJson::date(*audioClearedAt, kDates));
    return CanonicalJson::encode(object, CanonicalJson::Layout::Pretty);
}

// Checks run from the outside in: JSON syntax, version, the wire part, then the single fields. The
// first check that fails decides the text in why, and a successful decode leaves why untouched.
std::optional<RecordingCopy> RecordingCopy::decode(const QByteArray& json, QString* why)
{
    // Gives decode one way out on failure; why may be null when the caller does not want the
    // reason.
    auto refuse = [why](const QString& reason) -> std::optional<RecordingCopy> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    // Compared as a double, so 1 passes while 1.5 or the text "1" does not. A file of version 2 is
    // refused with "version 2, this program reads 1"; a version that is not a number is reported
    // as "no version".
    if (!version.isDouble() || version.toDouble() != currentVersion)
        return refuse((version.isDouble() ? QStringLiteral("version ") + QString::number(version.toDouble())
                                          : QStringLiteral("no version"))
                      + QStringLiteral(", this program reads ") + QString::number(currentVersion));
    const QJsonValue session = object.value(QStringLiteral("session"));
    std::optional<SessionWire> wire = session.isObject() ? SessionWire::fromJson(session.toObject()) : std::nullopt;
    if (!wire)
        return refuse(QStringLiteral("the recording in it cannot be read"));
    // The field readers below share this flag instead of returning early. It is looked at once,
    // after the last field, so until then copy may hold values that must not be used.
    bool ok = true;
    RecordingCopy copy;
    copy.wire = std::move(*wire);
    copy.createdAt = requiredDate(object, QStringLiteral("createdAt"), kDates, ok);
    copy.updatedAt = requiredDate(object, QStringLiteral("updatedAt"), kDates, ok);
    copy.qualityPassPending = requiredBool(object, QStringLiteral("qualityPassPending"), ok);
    copy.minutesMailed = requiredBool(object, QStringLiteral("minutesMailed"), ok);
    copy.vaultExported = requiredBool(object, QStringLiteral("vaultExported"), ok);
    copy.participantsJSON = RelayCodec::optionalBytes(object, QStringLiteral("participantsJSON"), ok);
    copy.transcriptSource = optionalString(object, QStringLiteral("transcriptSource"), ok);
    copy.processingError = optionalString(object, QStringLiteral("processingError"), ok);
    // The key is asked for first because a copy may lack it, and requiredBool is meant for keys
    // that must be there.
    if (!isAbsent(object, QStringLiteral("recordedElsewhere")))
        copy.recordedElsewhere = requiredBool(object, QStringLiteral("recordedElsewhere"), ok);
    copy.audioClearedAt = optionalDate(object, QStringLiteral("audioClearedAt"), kDates, ok);
    // One bad entry refuses the whole copy rather than losing a single audio file silently. The
    // break only saves work, since ok is already false.
    for (const QJsonValue& value : requiredArray(object, QStringLiteral("audio"), ok)) {
        if (!value.isObject()) {
            ok = false;
            break;
        }
        const QJsonObject file = value.toObject();
        Audio audio;
        audio.channelRaw = requiredString(file, QStringLiteral("channelRaw"), ok);
        audio.file = requiredString(file, QStringLiteral("file"), ok);
        audio.duration = requiredDouble(file, QStringLiteral("duration"), ok);
        copy.audio.append(audio);
    }
    if (!ok)
        return refuse(QStringLiteral("a field is missing or of the wrong type"));
    return copy;
}

// QSaveFile collects the bytes in a temporary file and replaces the target at commit. On an early
// return or a failed step nothing is committed, and an existing copy stays as it was.
bool RecordingCopy::write(const QString& folder) const
{
    QSaveFile file(folder + QLatin1Char('/') + fileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encode();
    // The order matters: access is narrowed to the owner before the first byte is written, and
    // commit is reached only if every byte was taken.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(bytes) == bytes.size()
           && file.commit();
}

// There are three results: no file (present false), a file that cannot be used (present true, no
// copy, why filled) and a usable copy. The folder must come without a trailing slash, since its
// last path part is compared with the uid.
RecordingCopyFound RecordingCopy::read(const QString& folder)
{
    RecordingCopyFound found;
    QFile file(folder + QLatin1Char('/') + fileName());
    const QFileInfo info(file.fileName());
    // exists() follows links and is false for a link whose target is gone. The second test makes
    // such a link count as present, so it is reported as unusable instead of missing.
    if (!info.exists() && !info.isSymLink())
        return found;
    found.present = true;
    // Size and kind are tested before opening, so an oversized file is never read into memory. A
    // file of exactly 64 MiB still passes.
    if (!info.isFile() || info.isSymLink() || info.size() > kLargestCopy || !file.open(QIODevice::ReadOnly)) {
        found.why = QStringLiteral("it cannot be read as a file");
        return found;
    }
    found.copy = decode(file.readAll(), &found.why);
    if (found.copy && found.copy->wire.uid != QFileInfo(folder).fileName()) {
        found.copy.reset();
        found.why = QStringLiteral("it was made for another folder");
    }
    return found;
}

// The caller gets a bare pointer that is not yet in the context; restore inserts it.
RecordingSession* RecordingCopy::makeSession(const QString& directoryName, const QString& folderPath,
                                             ModelContext& context) const
{
    // The title, source and date given here are starting values. wire.apply comes next, and the
    // setters after it have the last word, so the copy's finer dates replace the whole seconds of
    // the wire.
    auto* session = new RecordingSession(wire.title, SessionSource::voiceMemo, directoryName, createdAt);
    wire.apply(*session, context);
    session->setCreatedAt(createdAt);
    session->setUpdatedAt(updatedAt);
    session->setParticipantsJSON(participantsJSON);
    session->setTranscriptSource(transcriptSource);
    session->setProcessingError(processingError);
    session->setQualityPassPending(qualityPassPending);
    session->setRecordedElsewhere(recordedElsewhere);
    session->setAudioClearedAt(audioClearedAt);
    // This has to follow setQualityPassPending above, which would otherwise overwrite the true set
    // here. A copy in state processing with the flag false comes back as ready with the flag true.
    if (session->state() == SessionState::processing || session->state() == SessionState::recording) {
        session->setState(SessionState::ready);
        session->setQualityPassPending(true);
    }

    // The speakers the segments were linked to, by name; a name no record
    // carries any more stays the segment's key alone.
    QHash<QString, SpeakerRecord*> speakers;
    // A failed fetch is tolerated: the map stays empty or partly filled, and the segments go
    // without those links. When two records share a name, the first one fetched wins.
    try {
        for (SpeakerRecord* record : context.fetch(FetchDescriptor<SpeakerRecord>()))
            if (!speakers.contains(record->name()))
                speakers.insert(record->name(), record);
    } catch (...) {
    }
    const QList<StoredSegment*> segments = session->segments();
    // Segments are matched to the wire by position, which relies on wire.apply having added them
    // in the wire's order. The double bound stops at the shorter list.
    for (qsizetype i = 0; i < segments.size() && i < wire.segments.size(); ++i) {
        const std::optional<QString>& name = wire.segments[i].speakerName;
        if (name && speakers.contains(*name))
            segments[i]->setSpeaker(speakers.value(*name));
    }

    // A file is skipped without failing the restore when its name gives no path inside the folder,
    // its channel is unknown, or it is no longer there. The asset's path is the folder name, a
    // slash and the file name, the form the constructor takes apart.
    for (const Audio& file : audio) {
        const std::optional<QString> path = safeChildPath(folderPath, file.file);
        const std::optional<CaptureChannel> channel = fromRaw<CaptureChannel>(file.channelRaw);
        if (!path || !channel || !QFileInfo(*path).isFile())
            continue;
        session->appendToAudioAssets(new AudioAsset(*channel, directoryName + QLatin1Char('/') + file.file, file.duration));
    }
    return session;
}

// Marks and files are touched only after the save has succeeded. If the save throws, the new
// recording is taken out of the context again and the copy stays in the folder, so restoring can
// be tried again.
RecordingSession* RecordingCopy::restore(const QString& folderPath, ModelContext& context) const
{
    const QString name = QFileInfo(folderPath).fileName();
    RecordingSession* session = makeSession(name, folderPath, context);
    context.insert(session);
    try {
        context.save();
    } catch (...) {
        context.remove(session);
        return nullptr;
    }
    if (minutesMailed)
        MailedMinutes::insert(name);
    if (vaultExported)
        VaultDigest::insert(name);
    // Until the save above, this file is what the recording can be rebuilt from, so it must not be
    // deleted any earlier.
    QFile::remove(folderPath + QLatin1Char('/') + fileName());
    QFile::remove(folderPath + QStringLiteral("/meeting.md"));
    return session;
}

namespace MailedMinutes {

bool contains(const QString& directoryName)
{
    return listContains(key, directoryName);
}

// Changes only the values handed in; the caller's update writes them. A name already present
// leaves the values as they were.
void insertInto(UserDefaults::Values& values, const QString& directoryName)
{
    const std::optional<QVariant> stored = values.value(QLatin1String(key));
    QStringList list = stored ? stored->toStringList() : QStringList();
    if (list.contains(directoryName))
        return;
    list.append(directoryName);
    values.insert(QLatin1String(key), QVariant(list));
}

void insert(const QString& directoryName)
{
    // Read and written at once: a mark written meanwhile by another thread
    // is kept.
    UserDefaults::standard().update({QLatin1String(key)},
                                    [&](UserDefaults::Values& values) { insertInto(values, directoryName); });
}

QStringList all()
{
    const std::optional<QVariant> stored = UserDefaults::standard().object(QLatin1String(key));
    return stored ? stored->toStringList() : QStringList();
}

// For the stored list a, b, a, c, where only c is no longer needed, a and b are kept in that order
// and 2 is returned. With nothing stored the result is 0. The callback runs between reading and
// writing the settings, so it should be quick and not change this list itself.
int keepOnly(const std::function<bool(const QString&)>& stillNeeded)
{
    int dropped = 0;
    // Read and written at once, as insert: a mark made meanwhile stays. The
    // settings file is written whole: only when a mark goes.
    UserDefaults::standard().update({QLatin1String(key)}, [&](UserDefaults::Values& values) {
        const std::optional<QVariant> stored = values.value(QLatin1String(key));
        if (!stored)
            return;
        const QStringList list = stored->toStringList();
        QStringList kept;
        QSet<QString> seen;
        for (const QString& name : list) {
            // Only kept names enter seen, so a name that is not needed but listed twice is asked
            // about twice and counted twice.
            if (seen.contains(name) || !stillNeeded(name))
                continue;
            seen.insert(name);
            kept.append(name);
        }
        dropped = int(list.size() - kept.size());
        if (dropped > 0)
            values.insert(QLatin1String(key), QVariant(kept));
    });
    return dropped;
}

} // namespace MailedMinutes

namespace VaultDigest {

// Kept under its own key, so a folder can carry this mark without the mailed one, and the other
// way round.
bool contains(const QString& directoryName)
{
    return listContains(exportedKey, directoryName);
}

void insert(const QString& directoryName)
{
    listInsert(exportedKey, directoryName);
}

} // namespace VaultDigest

} // namespace ovik
