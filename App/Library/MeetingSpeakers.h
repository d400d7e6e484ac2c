#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace ovik {

class ModelContext;
class RecordingSession;
class SpeakerRecord;
class StoredSegment;

// A person added to a meeting's participants who is no transcript speaker.
struct AttendeeInfo {
    QString email;
    std::optional<QString> displayName;
    friend bool operator==(const AttendeeInfo&, const AttendeeInfo&) = default;
};

// One row of a meeting's participant list.
struct MeetingPageParticipant {
    QString name;
    std::optional<QString> email;
    bool isSegmentSpeaker = false;
    friend bool operator==(const MeetingPageParticipant&, const MeetingPageParticipant&) = default;
};

// The speakers of a meeting as its page shows them, and renaming them.
struct SpeakerData {
    QList<StoredSegment*> segments;  // by start, ties in stored order
    QList<QString> speakers;         // labels in order of first appearance
    QHash<QString, int> colors;      // speaker key (or channel) → palette index
    QHash<QString, QString> emailsByName;  // lower-cased record name → e-mail

    static SpeakerData of(const RecordingSession& session, const QList<SpeakerRecord*>& records);
    // The palette index of a segment's row; -1 when none is known.
    int colorOf(const StoredSegment& segment) const;
};

namespace MeetingSpeakers {

// The transcript speakers with their known e-mail, then the session's
// stored participants and the added attendees not yet listed.
QList<MeetingPageParticipant> participantList(const RecordingSession& session, const QList<QString>& speakers,
                                              const QHash<QString, QString>& emails,
                                              const QList<AttendeeInfo>& attendees);

// Renames a speaker everywhere in the meeting (segment keys, action item
// assignees) and keeps a speaker record of the new name with `email`;
// a blank new name changes nothing. Saves the context.
void renameSpeaker(RecordingSession& session, const QList<SpeakerRecord*>& records, const QString& oldName,
                   const QString& newName, const std::optional<QString>& email);

// Adds an attendee who is no speaker (once per name and address) and keeps
// a speaker record for the person. A blank name or address changes nothing.
void addParticipantOnly(RecordingSession& session, const QList<SpeakerRecord*>& records,
                        QList<AttendeeInfo>& attendees, const QString& name, const QString& email);

// Every speaker record of the context in query order.
QList<SpeakerRecord*> allSpeakerRecords(ModelContext* context);

} // namespace MeetingSpeakers

} // namespace ovik
