/*
 * Works out who speaks in a meeting and keeps the speaker records in step when a name or an e-mail
 * changes. SpeakerData::of gathers segments, labels, colours and e-mails; its speakers and
 * emailsByName have the form participantList takes to build the rows. renameSpeaker and
 * addParticipantOnly both trim their input, change the session or the attendee list, find or
 * create one SpeakerRecord, and end in save, which settles who owns that record.
 */
#include "App/Library/MeetingSpeakers.h"

#include "App/Library/LibraryText.h"
#include "App/Library/OvikClipboard.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoreError.h"
#include "Store/StoredSegment.h"

#include <QSet>

#include <algorithm>

namespace ovik {

namespace {

// Takes over a record that no context holds yet: it is inserted when the session has a context and
// deleted when it has none, so the caller must not use the pointer after this call.
void save(RecordingSession& session, SpeakerRecord* record)
{
    ModelContext* context = session.modelContext();
    if (!context) {
        if (!record->modelContext())
            delete record;  // a session that is not stored keeps no records
        session.touch();
        return;
    }
    if (!record->modelContext())
        context->insert(record);
    // Done before the save so that what it changes on the session goes into the same write.
    session.touch();
    try {
        context->save();
    } catch (const StoreError&) {
        // Kept in the context; its next save writes it.
    }
}

} // namespace

SpeakerData SpeakerData::of(const RecordingSession& session, const QList<SpeakerRecord*>& records)
{
    SpeakerData data;
    data.segments = session.segmentsByStart();
    for (StoredSegment* segment : data.segments) {
        const QString label = speakerLabel(*segment);
        if (!data.speakers.contains(label))
            data.speakers.append(label);
        // colorOf looks up by this same expression, so the two must change together. The first
        // segment of a key settles its colour: an unkeyed microphone segment is filed under
        // "microphone" with the palette index of its label, "나" or "Me".
        const QString key = segment->speakerKey().value_or(segment->channelRaw());
        if (!data.colors.contains(key))
            data.colors.insert(key, LibraryText::namePaletteIndex(label));
    }
    for (SpeakerRecord* record : records) {
        const std::optional<QString> email = record->email();
        // Keys are lower-cased to match the lookup in participantList; of two records whose names
        // differ in case alone, the later one's e-mail stays.
        if (email && !email->isEmpty())
            data.emailsByName.insert(record->name().toLower(), *email);
    }
    return data;
}

int SpeakerData::colorOf(const StoredSegment& segment) const
{
    return colors.value(segment.speakerKey().value_or(segment.channelRaw()), -1);
}

namespace MeetingSpeakers {

QList<MeetingPageParticipant> participantList(const RecordingSession& session, const QList<QString>& speakers,
                                              const QHash<QString, QString>& emails,
                                              const QList<AttendeeInfo>& attendees)
{
    QList<MeetingPageParticipant> list;
    QSet<QString> seen;
    for (const QString& speaker : speakers) {
        const auto email = emails.constFind(speaker.toLower());
        MeetingPageParticipant participant{speaker, std::nullopt, true};
        if (email != emails.constEnd())
            participant.email = *email;
        // A person is known by e-mail when there is one, else by name, in lower case. A speaker
        // with a known address therefore hides a stored participant with that address, even under
        // another name.
        seen.insert(participant.email.value_or(speaker).toLower());
        list.append(participant);
    }
    for (const MeetingParticipant& stored : session.participants()) {
        const QString key = (stored.email ? *stored.email : stored.name).toLower();
        if (seen.contains(key))
            continue;
        list.append({stored.name, stored.email, false});
        seen.insert(key);
    }
    for (const AttendeeInfo& attendee : attendees) {
        if (seen.contains(attendee.email.toLower()))
            continue;
        list.append({attendee.displayName.value_or(attendee.email), attendee.email, false});
    }
    return list;
}

void renameSpeaker(RecordingSession& session, const QList<SpeakerRecord*>& records, const QString& oldName,
                   const QString& newName, const std::optional<QString>& email)
{
    const QString name = LibraryText::trimmed(newName);
    if (name.isEmpty())
        return;
    const std::optional<QString> mail = email ? std::optional<QString>(LibraryText::trimmed(*email)) : std::nullopt;

    // The label is compared, not the key, so renaming "Me" also gives the unkeyed microphone
    // segments a key. If the new name is already another speaker's label, both sets of segments
    // share it from here on.
    for (StoredSegment* segment : session.segments())
        if (speakerLabel(*segment) == oldName)
            segment->setSpeakerKey(name);

    if (SessionNote* note = session.note()) {
        if (auto items = LibraryText::decodeActionItems(note->actionItemsJSON())) {
            bool changed = false;
            for (MeetingNotes::ActionItem& item : *items) {
                if (item.assigneeName == oldName) {
                    item.assigneeName = name;
                    changed = true;
                }
            }
            if (changed)
                note->setActionItemsJSON(LibraryText::encodeActionItems(*items));
        }
    }

    SpeakerRecord* record = nullptr;
    for (SpeakerRecord* candidate : records) {
        if (candidate->isDeleted())
            continue;
        // A record of the old or the new name is reused, whichever comes first in the list, before
        // a new one is made.
        if (candidate->name().compare(oldName, Qt::CaseInsensitive) == 0
            || candidate->name().compare(name, Qt::CaseInsensitive) == 0) {
            record = candidate;
            break;
        }
    }
    if (!record)
        record = new SpeakerRecord(name, LibraryText::speakerColorHex(name));
    record->setName(name);
    if (record->colorHex().isEmpty())
        record->setColorHex(LibraryText::speakerColorHex(name));
    // A missing or blank e-mail clears the address the record had.
    record->setEmail(mail && !mail->isEmpty() ? mail : std::nullopt);
    save(session, record);
}

void addParticipantOnly(RecordingSession& session, const QList<SpeakerRecord*>& records,
                        QList<AttendeeInfo>& attendees, const QString& name, const QString& email)
{
    const QString person = LibraryText::trimmed(name);
    const QString address = LibraryText::trimmed(email);
    if (person.isEmpty() || address.isEmpty())
        return;
    // Exact comparison, case included; the record search below ignores case.
    const bool listed = std::any_of(attendees.cbegin(), attendees.cend(), [&](const AttendeeInfo& attendee) {
        return attendee.email == address && attendee.displayName == person;
    });
    if (!listed)
        attendees.append({address, person});

    SpeakerRecord* record = nullptr;
    for (SpeakerRecord* candidate : records) {
        if (candidate->isDeleted())
            continue;
        const std::optional<QString> known = candidate->email();
        // A match on the address alone is enough, so a known person entered under a new name has
        // the record renamed below.
        if ((known && known->compare(address, Qt::CaseInsensitive) == 0)
            || candidate->name().compare(person, Qt::CaseInsensitive) == 0) {
            record = candidate;
            break;
        }
    }
    if (!record)
        record = new SpeakerRecord(person, LibraryText::speakerColorHex(person));
    record->setName(person);
    if (record->colorHex().isEmpty())
        record->setColorHex(LibraryText::speakerColorHex(person));
    record->setEmail(address);
    save(session, record);
}

QList<SpeakerRecord*> allSpeakerRecords(ModelContext* context)
{
    if (!context)
        return {};
    return context->fetch(FetchDescriptor<SpeakerRecord>{});
}

} // namespace MeetingSpeakers

} // namespace ovik
