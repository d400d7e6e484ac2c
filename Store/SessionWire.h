#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovik {

class ModelContext;
class RecordingSession;

// One recording as it travels between the user's devices: its values, its
// transcript and its note, without audio, participants, processing error or
// quality-pass flag. The relay stores it as sessions/<uid>.json.
//
// Beside those, optional keys of its own, which other readers ignore:
// `transcriptSource` (what made a final pass's transcript),
// `transcriptChannels` (which channels that pass heard) and
// `noTranscriptReason` (why there is no final transcript, or that the
// pass is still owed) with `waitingFor`, `audioChannels` (the channel
// files the recording was made of) and `updatedAtMilliseconds` (the
// milliseconds of the change time), see below.
struct SessionWire {
    struct SegmentWire {
        QString text;
        double start = 0;
        double end = 0;
        QString channelRaw;
        std::optional<QString> speakerKey;
        // The name of the segment's speaker; carried for other devices, never
        // used when applying.
        std::optional<QString> speakerName;
        // Always written by us; a reader takes an absent value as true.
        std::optional<bool> isFinal;

        bool isFinalOrAbsent() const { return isFinal.value_or(true); }

        QJsonObject toJson() const;
        static std::optional<SegmentWire> fromJson(const QJsonObject& object);

        friend bool operator==(const SegmentWire&, const SegmentWire&) = default;
    };

    // The recording's directoryName; on another device it names the folder of
    // the recording made from this wire.
    QString uid;
    QString title;
    QDateTime createdAt;
    // The change time. Its text on the relay keeps the whole second, as every
    // reader of the relay expects; its milliseconds travel beside it under
    // `updatedAtMilliseconds` (0 to 999), which other readers ignore.
    QDateTime updatedAt;
    // Whether updatedAt is known to the millisecond: always for a wire built
    // here; for one read from the relay, when it carried its milliseconds.
    // Without them updatedAt is its whole second.
    bool updatedAtToTheMillisecond = true;
    QString stateRaw;
    QString sourceRaw;
    double duration = 0;
    std::optional<QString> meetingApp;
    QList<SegmentWire> segments;
    // The note's fields; roughMarkdown is present exactly when the recording
    // has a note.
    std::optional<QString> roughMarkdown;
    std::optional<QString> enhancedMarkdown;
    std::optional<QString> summaryMarkdown;
    std::optional<QByteArray> decisionsJSON;
    std::optional<QByteArray> actionItemsJSON;
    // What made the recording's transcript (RecordingSession::transcriptSource),
    // carried only when that transcript is a final pass's: with segments, the
    // pass made them; without, it ran and found no speech, which no segment
    // can tell. A live transcript's source stays out. Absent, the receiving
    // device keeps what it knows.
    std::optional<QString> transcriptSource;
    // The capture channels (raw texts, ascending) whose audio that pass
    // heard: a device may hold only some of a recording's files, and its
    // pass runs over those. Carried beside transcriptSource when the
    // recording knows them; absent, the pass counts as having heard all.
    std::optional<QStringList> transcriptChannels;
    // Why the recording has no final transcript (NoTranscriptReason's raw
    // text): "waiting" while the recording waits for its pass on the device
    // that wrote the wire, else what a pass found when it found nothing, as
    // the recording keeps it. Absent when nothing is owed or known; a
    // receiving device then tells it as it always did.
    std::optional<QString> noTranscriptReason;
    // Beside a "waiting" reason, what that device waits for: "transcript"
    // (its pass) or "notes" (only the notes of a pass whose transcript the
    // wire carries). Absent beside any other reason. A wire that does not
    // carry it, from a device that did not write it, tells it by what it
    // brings: a pass's final transcript leaves only the notes owed.
    std::optional<QString> waitingFor;
    // The capture channels of the recording's audio files (raw texts,
    // ascending) on the device that recorded it, carried where there is
    // more than one: a device that downloads some of them tells by it that
    // the others are still to come. A recording taken in from another
    // device carries what that device told, never the files it downloaded.
    std::optional<QStringList> audioChannels;

    SessionWire() = default;
    // The wire of `session`: its values as stored, every segment (final or
    // not) sorted by start with ties in store order, and its note. Changes
    // nothing.
    explicit SessionWire(const RecordingSession& session);

    // Writes the wire into `session` (which may not be inserted yet; `context`
    // is the context it belongs to or will be inserted into):
    //  1. title, createdAt, updatedAt, stateRaw, sourceRaw, duration and
    //     meetingApp (an absent one clears it); never directoryName;
    //  2. the segments by the segment rule (below);
    //  3. the note (created with empty rough notes when missing): each field
    //     the wire carries replaces the note's, an absent one keeps it;
    //  4. the transcript source and channels the wire carries, when the
    //     recording's segments are now the wire's (or when it is left
    //     without segments, takeNoSpeechFound), and the wire's reason for
    //     having no final transcript (an absent one clears the recording's;
    //     a wait for only the notes is kept as such);
    //  5. the end of the recording's wait for its pass, when the wire tells
    //     of a pass on its device that is done (endsTheWait);
    //  6. the audio channels the wire carries, beside those the recording
    //     already knows of (recordedChannels).
    // Saves nothing and validates no raw text.
    //
    // Segment rule: an empty wire transcript keeps the recording's segments;
    // so does a wire without a final segment when the recording has one (a
    // final transcript is never replaced by a live one), and so does a
    // wire whose pass heard fewer channels than the recording holds
    // (coversChannelsOf): a partial transcript never replaces a fuller one.
    // A final transcript here that a pass over part of the recording's
    // audio made (its channels short of the sides the recording or the
    // wire tells of) gives way to a wire whose pass heard it all and found
    // nothing: the live words that wire keeps, or none. Otherwise the
    // recording's segments are deleted and rebuilt from the wire, without
    // speaker links, with an unknown channel stored as "microphone" and an
    // absent isFinal as true.
    void apply(RecordingSession& session, ModelContext& context) const;

    // The wire of a recording made on this device from this wire alone: what
    // apply keeps of it (a blank title becomes the default title of its
    // start, an unknown channel "microphone", an absent isFinal true; speaker
    // names and an absent note's fields do not survive). Equal to the wire of
    // a stored recording exactly when that recording holds nothing but what
    // this wire brought. Changes nothing.
    SessionWire asStoredHere() const;

    // Whether the wire brings a final transcript (a segment whose isFinal is
    // true or absent).
    bool hasFinalTranscript() const;

    // Takes in only that the recording's final pass found no speech: when
    // the wire says so and `session` has no segments and no pass of its own
    // behind it, its transcript source becomes the wire's, it takes the
    // wire's reason for it, and it no longer waits for a pass of its own.
    // What a pass found in the audio holds whichever device's edit is newer,
    // so the relay also takes it from a wire it does not apply. True when
    // it changed the recording.
    bool takeNoSpeechFound(RecordingSession& session) const;

    // Whether the wire ends `session`'s wait for its pass, once applied: the
    // recording waits, and the wire tells of a pass on its device that is
    // done and that its device waits for no longer: a final transcript made
    // by a pass (now the recording's), or a pass that found nothing where
    // the recording holds no final transcript of its own. The recording
    // then takes that pass's outcome for its own: it no longer waits, and
    // its processing error goes.
    bool endsTheWait(const RecordingSession& session) const;

    // Whether the pass behind the wire heard every channel `session` holds
    // words or audio of: the channels of its audio files, of its segments
    // and those its own pass heard ("mixed" stands for both sides). A wire
    // that does not say which channels its pass heard covers everything.
    // One that falls short neither replaces the recording's transcript nor
    // ends its wait.
    bool coversChannelsOf(const RecordingSession& session) const;

    // Two versions of one recording changed in the same second (the relay's
    // dates keep whole seconds): whether this one, rather than `other`, is
    // the version every device keeps. The later change wins where both
    // wires carry their milliseconds. Where even those are equal, or either
    // wire came without them, the one whose bytes have the greater SHA-256
    // wins, which every device computes alike from the two files alone:
    // `bytes` and `otherBytes` are the two as the relay holds them (as
    // downloaded, and as this device uploads its own), never a wire decoded
    // and encoded again, which would drop what a later version writes and
    // could let both devices win. Where either came without the
    // milliseconds, both are hashed without that key, as a device that does
    // not write it hashes them. False for versions whose bytes are the same
    // but for the milliseconds, and for wires of different seconds.
    bool winsTieOver(const QByteArray& bytes, const SessionWire& other, const QByteArray& otherBytes) const;
    // Whether the two hold the same, but for the milliseconds of their
    // change (their encodings apart from that key).
    bool sameButForTheMilliseconds(const SessionWire& other) const;
    // Encoded wire bytes without `updatedAtMilliseconds`, as a device that
    // does not write the key would have them; bytes without it, or that do
    // not decode, unchanged.
    static QByteArray withoutMilliseconds(const QByteArray& bytes);
    // Whether the two are of the same second.
    static bool sameSecond(const QDateTime& a, const QDateTime& b);

    // The JSON by which the relay tells whether a recording changed since
    // its last upload: toJson, without the transcript source of a wire that
    // has segments, without the audio channels and without the milliseconds
    // of the change. Those came to the wire after the rest did, so a
    // recording whose transcript and dates are as they were is not sent
    // again for them alone; a pass that makes a transcript changes the
    // source and the channels, a new recording's first upload carries its
    // channels, and an edit changes what the wire carries.
    QJsonObject changeJson() const;

    // Whether `uid` may name a recording folder on this device: a UUID in its
    // upper-case text form, as every recording made here is named. Anything
    // else could point outside the recordings folder.
    static bool isAcceptableUid(const QString& uid);

    QJsonObject toJson() const;
    // No value when a required key is missing, a value has the wrong type, a
    // date is not in the relay form, bytes are not Base64, or the uid is not
    // acceptable (see isAcceptableUid); `updatedAtMilliseconds`, where
    // present, must be a whole number from 0 to 999. Unknown keys are
    // ignored.
    static std::optional<SessionWire> fromJson(const QJsonObject& object);

    QByteArray encode() const;
    static std::optional<SessionWire> decode(const QByteArray& json);

    friend bool operator==(const SessionWire&, const SessionWire&) = default;

private:
    // The reason the recording keeps of this wire: its noTranscriptReason,
    // where a wait for only the notes is kept as waitingForNotes.
    std::optional<QString> reasonToKeep() const;
    // apply; without a context, the recording is one no context holds.
    void applyTo(RecordingSession& session, ModelContext* context) const;
};

} // namespace ovik
