#pragma once

#include "Core/UserDefaults.h"

#include "Store/SessionWire.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ovik {

class ModelContext;
class RecordingSession;
struct RecordingCopyFound;

// What a deleted recording leaves in its folder, beside the meeting.md
// written for people, so that the folder put back from the trash comes back
// as the recording it was: its values, transcript and note (as the relay
// carries them), the participants, what made the transcript, the audio
// files, and whether its minutes were mailed and its note went to the
// vault's nightly digest. One JSON file (`fileName`), written private to the
// user through the canonical encoder.
struct RecordingCopy {
    static constexpr int currentVersion = 1;
    static QString fileName();  // "recording.json"

    struct Audio {
        QString channelRaw;
        QString file;  // the file's name inside the recording's folder
        double duration = 0;
    };

    SessionWire wire;
    // To the millisecond (the wire keeps whole seconds).
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QByteArray> participantsJSON;
    std::optional<QString> transcriptSource;
    std::optional<QString> processingError;
    bool qualityPassPending = false;
    // Where the recording was made and when its audio was cleared here;
    // copies written before these were kept read as made here, never
    // cleared.
    bool recordedElsewhere = false;
    std::optional<QDateTime> audioClearedAt;
    QList<Audio> audio;
    bool minutesMailed = false;
    bool vaultExported = false;

    RecordingCopy() = default;
    // The copy of `session` as stored now; `minutesMailed` and
    // `vaultExported` are the caller's to fill.
    explicit RecordingCopy(const RecordingSession& session);

    QByteArray encode() const;
    // No value for anything but a copy of this version whose every field has
    // its type; `why` then says what is wrong.
    static std::optional<RecordingCopy> decode(const QByteArray& json, QString* why = nullptr);

    // Writes the copy into `folder` (0600, whole or not at all).
    bool write(const QString& folder) const;

    // The copy in `folder`. A copy made for another folder than `folder`'s
    // own name counts as unusable.
    static RecordingCopyFound read(const QString& folder);

    // A new recording (not inserted) for the folder `directoryName` holding
    // everything the copy kept: its segments named by the speaker records of
    // `context` that carry the same names, an audio asset for each audio
    // file still in the folder at `folderPath`. A recording the delete caught
    // in the middle of its pass waits for a pass again.
    RecordingSession* makeSession(const QString& directoryName, const QString& folderPath,
                                  ModelContext& context) const;

    // Stores the recording this copy keeps for its folder at `folderPath`
    // (makeSession, inserted and saved), puts back its marks (minutes
    // mailed, note in the vault's digest) and removes what Delete wrote into
    // the folder (this copy and meeting.md). Nothing is sent or started: a
    // recording that waits for its pass again says so (qualityPassPending).
    // Null, with nothing stored, when the store refused it.
    RecordingSession* restore(const QString& folderPath, ModelContext& context) const;
};

struct RecordingCopyFound {
    std::optional<RecordingCopy> copy;
    bool present = false;  // a file of that name is there
    QString why;           // why a present file is no usable copy
};

// The recordings whose minutes went out by themselves (the e-mail step of a
// pass): each is mailed that way once, whatever brings it back. Kept in the
// settings under `summaryEmailedSessionUIDs` (their folder names), so the
// mark outlives the recording's deletion for as long as it can come back.
namespace MailedMinutes {
inline constexpr const char* key = "summaryEmailedSessionUIDs";
bool contains(const QString& directoryName);
void insert(const QString& directoryName);
// The same change made to `values`, the stored values of settings that
// include `key` (UserDefaults::update), for a caller that writes it with
// other settings at once.
void insertInto(UserDefaults::Values& values, const QString& directoryName);
// Every mark, in the order kept.
QStringList all();
// Drops the marks of the recordings `stillNeeded` says nothing can bring
// back (and a name listed twice); the settings are written only when a mark
// goes. Returns how many went.
int keepOnly(const std::function<bool(const QString&)>& stillNeeded);
} // namespace MailedMinutes

// The folder names of the recordings the nightly digest wrote into the vault.
namespace VaultDigest {
inline constexpr const char* exportedKey = "obsidianExportedSessionUIDs";
bool contains(const QString& directoryName);
void insert(const QString& directoryName);
} // namespace VaultDigest

} // namespace ovik
