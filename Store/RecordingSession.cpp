/*
 * Holds one recording as a stored object: its attributes, its links to audio files, segments and a
 * note, and the rules for reading them. Attribute getters call access before they return a field,
 * and setters call didWrite after they store one; code that touches the members directly skips
 * both. Typed values such as the state, the source and the channel lists are views over raw text,
 * so they go through the raw getters and setters. emitPropertyChanged turns a property number into
 * the matching Qt signal. On top of this sit the questions about which sides of the audio are
 * absent here and which recordings still lack a transcript.
 */
#include "Store/RecordingSession.h"

#include "Store/AudioAsset.h"
#include "Store/SessionNote.h"
#include "Store/StoredSegment.h"
#include "Store/detail/Columns.h"
#include "Core/CanonicalJson.h"
#include "Core/MeetingNotes.h"
#include "Core/TitleText.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>

namespace ovik {

// Built once, on the first call, and shared by every recording; both constructors pass it to the
// base class. C++ guarantees that the first call is safe across threads.
const ModelInfo& RecordingSession::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "RecordingSession";
        // The order and number of these entries matter: emitPropertyChanged counts the
        // relationships on from the 17 attributes listed here. The second argument, where there is
        // one, is SQL text. For updatedAt it gives milliseconds since 1970: 2440587.5 is the
        // Julian day of that moment and a day has 86400000 ms, so noon on the first day gives
        // 43200000.
        m.properties = {
            detail::property<&RecordingSession::m_title>("title"),
            detail::property<&RecordingSession::m_createdAt>("createdAt"),
            detail::property<&RecordingSession::m_stateRaw>("stateRaw"),
            detail::property<&RecordingSession::m_sourceRaw>("sourceRaw"),
            detail::property<&RecordingSession::m_duration>("duration"),
            detail::property<&RecordingSession::m_directoryName>("directoryName"),
            detail::property<&RecordingSession::m_processingError>("processingError"),
            detail::property<&RecordingSession::m_qualityPassPending>("qualityPassPending", "0"),
            detail::property<&RecordingSession::m_meetingApp>("meetingApp"),
            detail::property<&RecordingSession::m_participantsJSON>("participantsJSON"),
            detail::property<&RecordingSession::m_updatedAt>("updatedAt", "(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))"),
            detail::property<&RecordingSession::m_transcriptSource>("transcriptSource"),
            detail::property<&RecordingSession::m_recordedElsewhere>("recordedElsewhere", "0"),
            detail::property<&RecordingSession::m_audioClearedAt>("audioClearedAt"),
            detail::property<&RecordingSession::m_noTranscriptReasonRaw>("noTranscriptReasonRaw"),
            detail::property<&RecordingSession::m_transcriptChannelsRaw>("transcriptChannelsRaw"),
            detail::property<&RecordingSession::m_recordedChannelsRaw>("recordedChannelsRaw"),
        };
        // The flag after the model index is true for a list and false for a single object, which
        // matches toMany and toOne in the getters below. All three links cascade, so audio assets,
        // segments and note go when the recording is deleted.
        m.relationships = {
            {"audioAssets", AudioAsset::modelIndex, true, DeleteRule::Cascade},
            {"segments", StoredSegment::modelIndex, true, DeleteRule::Cascade},
            {"note", SessionNote::modelIndex, false, DeleteRule::Cascade},
        };
        // Makes an empty recording through the private-style Materialize constructor, which sets
        // no attributes, unlike the constructor for new recordings.
        m.materialize = []() -> StoredObject* { return new RecordingSession(Materialize{}); };
        return m;
    }();
    return info;
}

RecordingSession::RecordingSession(Materialize) : StoredObject(staticModelInfo()) {}

// Fills the members directly, without didWrite. A new recording starts in the state "recording"
// with a duration of 0, and updatedAt equals createdAt until something sets it.
RecordingSession::RecordingSession(const QString& title, SessionSource source, const QString& directoryName,
                                   const QDateTime& createdAt)
    : StoredObject(staticModelInfo())
{
    m_title = TitleText::clean(title, defaultTitle(createdAt));
    m_createdAt = createdAt;
    m_stateRaw = QStringLiteral("recording");
    m_sourceRaw = toRaw(source);
    m_duration = 0;
    m_directoryName = directoryName;
    m_updatedAt = createdAt;
}

// The stored text is reduced to a single line again on every read, so a title that reached the
// store by another way than setTitle is still shown on one line. If nothing is left, the default
// title is returned but not stored.
QString RecordingSession::title() const
{
    access(Attr::title);
    const QString line = TitleText::singleLine(m_title);
    return line.isEmpty() ? defaultTitle(createdAt()) : line;
}

// An empty title is replaced by the default one, built from createdAt at this moment. That text is
// then stored, so a later change of createdAt does not alter it.
void RecordingSession::setTitle(const QString& value)
{
    const QString line = TitleText::singleLine(value);
    m_title = line.isEmpty() ? defaultTitle(createdAt()) : line;
    didWrite(Attr::title);
}

// The quoted word is literal text in the date pattern. The month name follows the Korean locale
// whatever the system language is, and the time is converted to local time, so the same recording
// can get another default title in another time zone.
QString RecordingSession::defaultTitle(const QDateTime& createdAt)
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea)
        .toString(createdAt.toLocalTime(), QStringLiteral("'Recording' MMM d, HH:mm"));
}

QDateTime RecordingSession::createdAt() const
{
    access(Attr::createdAt);
    return m_createdAt;
}

void RecordingSession::setCreatedAt(const QDateTime& value)
{
    m_createdAt = value;
    didWrite(Attr::createdAt);
}

QString RecordingSession::stateRaw() const
{
    access(Attr::stateRaw);
    return m_stateRaw;
}

void RecordingSession::setStateRaw(const QString& value)
{
    m_stateRaw = value;
    didWrite(Attr::stateRaw);
}

QString RecordingSession::sourceRaw() const
{
    access(Attr::sourceRaw);
    return m_sourceRaw;
}

void RecordingSession::setSourceRaw(const QString& value)
{
    m_sourceRaw = value;
    didWrite(Attr::sourceRaw);
}

double RecordingSession::duration() const
{
    access(Attr::duration);
    return m_duration;
}

void RecordingSession::setDuration(double value)
{
    m_duration = value;
    didWrite(Attr::duration);
}

QString RecordingSession::directoryName() const
{
    access(Attr::directoryName);
    return m_directoryName;
}

void RecordingSession::setDirectoryName(const QString& value)
{
    m_directoryName = value;
    didWrite(Attr::directoryName);
}

std::optional<QString> RecordingSession::processingError() const
{
    access(Attr::processingError);
    return m_processingError;
}

void RecordingSession::setProcessingError(const std::optional<QString>& value)
{
    m_processingError = value;
    didWrite(Attr::processingError);
}

bool RecordingSession::qualityPassPending() const
{
    access(Attr::qualityPassPending);
    return m_qualityPassPending;
}

void RecordingSession::setQualityPassPending(bool value)
{
    m_qualityPassPending = value;
    didWrite(Attr::qualityPassPending);
}

std::optional<QString> RecordingSession::meetingApp() const
{
    access(Attr::meetingApp);
    return m_meetingApp;
}

void RecordingSession::setMeetingApp(const std::optional<QString>& value)
{
    m_meetingApp = value;
    didWrite(Attr::meetingApp);
}

std::optional<QString> RecordingSession::transcriptSource() const
{
    access(Attr::transcriptSource);
    return m_transcriptSource;
}

void RecordingSession::setTranscriptSource(const std::optional<QString>& value)
{
    m_transcriptSource = value;
    didWrite(Attr::transcriptSource);
}

bool RecordingSession::recordedElsewhere() const
{
    access(Attr::recordedElsewhere);
    return m_recordedElsewhere;
}

void RecordingSession::setRecordedElsewhere(bool value)
{
    m_recordedElsewhere = value;
    didWrite(Attr::recordedElsewhere);
}

std::optional<QDateTime> RecordingSession::audioClearedAt() const
{
    access(Attr::audioClearedAt);
    return m_audioClearedAt;
}

void RecordingSession::setAudioClearedAt(const std::optional<QDateTime>& value)
{
    m_audioClearedAt = value;
    didWrite(Attr::audioClearedAt);
}

QVariant RecordingSession::audioClearedAtVariant() const
{
    return detail::toVariant(audioClearedAt());
}

std::optional<QString> RecordingSession::noTranscriptReasonRaw() const
{
    access(Attr::noTranscriptReasonRaw);
    return m_noTranscriptReasonRaw;
}

void RecordingSession::setNoTranscriptReasonRaw(const std::optional<QString>& value)
{
    m_noTranscriptReasonRaw = value;
    didWrite(Attr::noTranscriptReasonRaw);
}

// No value means either that no reason is stored or that the stored text is not a known one;
// noTranscriptReasonRaw tells the two apart.
std::optional<NoTranscriptReason> RecordingSession::noTranscriptReason() const
{
    const std::optional<QString> raw = noTranscriptReasonRaw();
    return raw ? fromRaw<NoTranscriptReason>(*raw) : std::nullopt;
}

// Passing no value clears the stored text.
void RecordingSession::setNoTranscriptReason(std::optional<NoTranscriptReason> value)
{
    setNoTranscriptReasonRaw(value ? std::optional<QString>(toRaw(*value)) : std::nullopt);
}

QVariant RecordingSession::noTranscriptReasonVariant() const
{
    return detail::toVariant(noTranscriptReasonRaw());
}

std::optional<QString> RecordingSession::transcriptChannelsRaw() const
{
    access(Attr::transcriptChannelsRaw);
    return m_transcriptChannelsRaw;
}

void RecordingSession::setTranscriptChannelsRaw(const std::optional<QString>& value)
{
    m_transcriptChannelsRaw = value;
    didWrite(Attr::transcriptChannelsRaw);
}

// No value and an empty text both give an empty list; a caller that needs to tell them apart must
// ask transcriptChannelsRaw.
QStringList RecordingSession::transcriptChannels() const
{
    const std::optional<QString> raw = transcriptChannelsRaw();
    return raw ? raw->split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
}

// Stores the names in one fixed form, so the same set always gives the same text: "b", "a", "",
// "b" becomes "a,b". No list clears the value, while an empty list stores an empty text. A name
// must not contain a comma, because transcriptChannels splits on it.
void RecordingSession::setTranscriptChannels(const std::optional<QStringList>& channels)
{
    if (!channels) {
        setTranscriptChannelsRaw(std::nullopt);
        return;
    }
    QStringList sorted = *channels;
    // An empty QString equals a null one, so this drops both kinds of empty name.
    sorted.removeAll(QString());
    sorted.sort();
    sorted.removeDuplicates();
    setTranscriptChannelsRaw(sorted.join(QLatin1Char(',')));
}

QVariant RecordingSession::transcriptChannelsVariant() const
{
    return detail::toVariant(transcriptChannelsRaw());
}

namespace {

// Raw channel texts sorted and without repeats, joined by commas.
std::optional<QString> joinedChannels(const std::optional<QStringList>& channels)
{
    // Keeps "not known" apart from "known to be none": the first stays without a value, the second
    // becomes an empty text.
    if (!channels)
        return std::nullopt;
    QStringList sorted = *channels;
    sorted.removeAll(QString());
    sorted.sort();
    sorted.removeDuplicates();
    return sorted.join(QLatin1Char(','));
}

} // namespace

std::optional<QString> RecordingSession::recordedChannelsRaw() const
{
    access(Attr::recordedChannelsRaw);
    return m_recordedChannelsRaw;
}

void RecordingSession::setRecordedChannelsRaw(const std::optional<QString>& value)
{
    m_recordedChannelsRaw = value;
    didWrite(Attr::recordedChannelsRaw);
}

// Undoes the join of setRecordedChannels; like transcriptChannels, it gives an empty list both for
// no value and for an empty text.
QStringList RecordingSession::recordedChannels() const
{
    const std::optional<QString> raw = recordedChannelsRaw();
    return raw ? raw->split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
}

void RecordingSession::setRecordedChannels(const std::optional<QStringList>& channels)
{
    setRecordedChannelsRaw(joinedChannels(channels));
}

QVariant RecordingSession::recordedChannelsVariant() const
{
    return detail::toVariant(recordedChannelsRaw());
}

// Breaks a channel down into the sides it covers, so that a mixed file can be compared with
// separate ones. Mixed gives both sides and system audio gives itself; everything else, an unknown
// text included, counts as the microphone.
QStringList RecordingSession::sidesOf(const QString& channel)
{
    const QString microphone = toRaw(CaptureChannel::microphone);
    const QString systemAudio = toRaw(CaptureChannel::systemAudio);
    if (channel == toRaw(CaptureChannel::mixed))
        return {microphone, systemAudio};
    if (channel == systemAudio)
        return {systemAudio};
    return {microphone};
}

// Compares the sides this recording is known to have with the sides covered by heldChannels. The
// result is sorted and has no repeats. It is empty for a recording made here and also when
// heldChannels is empty, so an empty result does not prove that any audio is held.
QStringList RecordingSession::sidesMissingFrom(const QStringList& heldChannels) const
{
    if (!recordedElsewhere() || heldChannels.isEmpty())
        return {};
    // What was recorded is gathered from three places, because the channel list may have no value:
    // the list itself, the audio assets and the channels named by the segments. Repeats do no
    // harm, as the loop below filters them.
    QStringList told = recordedChannels();
    for (const AudioAsset* asset : audioAssets())
        told.append(asset->channelRaw());
    for (const StoredSegment* segment : segments())
        told.append(segment->channelRaw());
    QStringList held;
    for (const QString& channel : heldChannels)
        held.append(sidesOf(channel));
    // With "mixed" told and only the microphone held, the sides told are microphone and system
    // audio, so system audio is returned. Had a mixed file been held, both sides would be covered
    // and nothing would be missing.
    QStringList missing;
    for (const QString& channel : std::as_const(told))
        for (const QString& side : sidesOf(channel))
            if (!held.contains(side) && !missing.contains(side))
                missing.append(side);
    missing.sort();
    return missing;
}

// Takes the channels of the assets as what is held. Without any asset the list is empty, and
// sidesMissingFrom then answers that nothing is missing.
QStringList RecordingSession::sidesMissingHere() const
{
    QStringList held;
    for (const AudioAsset* asset : audioAssets())
        held.append(asset->channelRaw());
    return sidesMissingFrom(held);
}

// A source that is absent, empty or starts with "live:" does not count as a pass; any other text
// does.
bool RecordingSession::transcribedByAPass() const
{
    const std::optional<QString> source = transcriptSource();
    return source && !source->isEmpty() && !source->startsWith(QLatin1String("live:"));
}

// Narrows the list in steps, with the cheap tests on each recording first and one question to the
// context for all that remain. A null context, no candidates and a StoreError all give an empty
// list, so a caller cannot tell a failure from nothing to do.
QList<RecordingSession*> RecordingSession::withoutTranscript(ModelContext* context,
                                                             const QList<RecordingSession*>& sessions)
{
    QList<RecordingSession*> finished;
    for (RecordingSession* session : sessions) {
        // state() reads an unknown stored text as failed, so such a recording is a candidate too.
        // Recordings in other states are passed over.
        const SessionState state = session->state();
        if ((state == SessionState::ready || state == SessionState::failed) && !session->transcribedByAPass())
            finished.append(session);
    }
    if (!context || finished.isEmpty())
        return {};
    QList<RecordingSession*> bare;
    try {
        // Asks for the recordings that have no segments, in one call instead of loading the
        // segments of each.
        bare = context->withoutMembers(finished, QStringLiteral("segments"));
    } catch (const StoreError&) {
        return {};
    }
    // Part of another device's audio is no recording to transcribe here:
    // the rest is still to come from there.
    bare.removeIf([](const RecordingSession* session) {
        return session->recordedElsewhere() && !session->sidesMissingHere().isEmpty();
    });
    return bare;
}

std::optional<QByteArray> RecordingSession::participantsJSON() const
{
    access(Attr::participantsJSON);
    return m_participantsJSON;
}

void RecordingSession::setParticipantsJSON(const std::optional<QByteArray>& value)
{
    m_participantsJSON = value;
    didWrite(Attr::participantsJSON);
}

QDateTime RecordingSession::updatedAt() const
{
    access(Attr::updatedAt);
    return m_updatedAt;
}

void RecordingSession::setUpdatedAt(const QDateTime& value)
{
    m_updatedAt = value;
    didWrite(Attr::updatedAt);
}

QList<AudioAsset*> RecordingSession::audioAssets() const
{
    // The same pattern serves every relationship here: the base class keeps lists of StoredObject,
    // and the getters and setters convert them. The returned list is a separate QList, so changing
    // it does not change the recording.
    return castList<QList<AudioAsset*>>(toMany(Rel::audioAssets));
}

void RecordingSession::setAudioAssets(const QList<AudioAsset*>& value)
{
    setToMany(Rel::audioAssets, QList<StoredObject*>(value.begin(), value.end()));
}

void RecordingSession::appendToAudioAssets(AudioAsset* item)
{
    appendToMany(Rel::audioAssets, item);
}

void RecordingSession::removeFromAudioAssets(AudioAsset* item)
{
    removeFromToMany(Rel::audioAssets, item);
}

QList<StoredSegment*> RecordingSession::segments() const
{
    return castList<QList<StoredSegment*>>(toMany(Rel::segments));
}

void RecordingSession::setSegments(const QList<StoredSegment*>& value)
{
    setToMany(Rel::segments, QList<StoredObject*>(value.begin(), value.end()));
}

void RecordingSession::appendToSegments(StoredSegment* item)
{
    appendToMany(Rel::segments, item);
}

void RecordingSession::removeFromSegments(StoredSegment* item)
{
    removeFromToMany(Rel::segments, item);
}

SessionNote* RecordingSession::note() const
{
    // The cast is not checked at run time; it relies on the note relationship naming SessionNote
    // in staticModelInfo. Without a note, null stays null.
    return static_cast<SessionNote*>(toOne(Rel::note));
}

void RecordingSession::setNote(SessionNote* value)
{
    setToOne(Rel::note, value);
}

QVariant RecordingSession::processingErrorVariant() const
{
    return detail::toVariant(processingError());
}

QVariant RecordingSession::meetingAppVariant() const
{
    return detail::toVariant(meetingApp());
}

QVariant RecordingSession::transcriptSourceVariant() const
{
    return detail::toVariant(transcriptSource());
}

QVariant RecordingSession::participantsJSONVariant() const
{
    return detail::toVariant(participantsJSON());
}

// Gives the same objects as plain QObject pointers, in the same order, for callers that do not
// know the stored types.
QList<QObject*> RecordingSession::audioAssetsObjects() const
{
    const auto list = audioAssets();
    return QList<QObject*>(list.begin(), list.end());
}

QList<QObject*> RecordingSession::segmentsObjects() const
{
    const auto list = segments();
    return QList<QObject*>(list.begin(), list.end());
}

QObject* RecordingSession::noteObject() const
{
    return note();
}

// Each number has to stay paired with its own signal, or bindings on that property would miss the
// change. A number without a case is ignored.
void RecordingSession::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::title:
        emit titleChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::stateRaw:
        emit stateRawChanged();
        break;
    case Attr::sourceRaw:
        emit sourceRawChanged();
        break;
    case Attr::duration:
        emit durationChanged();
        break;
    case Attr::directoryName:
        emit directoryNameChanged();
        break;
    case Attr::processingError:
        emit processingErrorChanged();
        break;
    case Attr::qualityPassPending:
        emit qualityPassPendingChanged();
        break;
    case Attr::meetingApp:
        emit meetingAppChanged();
        break;
    case Attr::participantsJSON:
        emit participantsJSONChanged();
        break;
    case Attr::updatedAt:
        emit updatedAtChanged();
        break;
    case Attr::transcriptSource:
        emit transcriptSourceChanged();
        break;
    case Attr::recordedElsewhere:
        emit recordedElsewhereChanged();
        break;
    case Attr::audioClearedAt:
        emit audioClearedAtChanged();
        break;
    case Attr::noTranscriptReasonRaw:
        emit noTranscriptReasonRawChanged();
        break;
    case Attr::transcriptChannelsRaw:
        emit transcriptChannelsRawChanged();
        break;
    case Attr::recordedChannelsRaw:
        emit recordedChannelsRawChanged();
        break;
    // Relationships are numbered after the attributes, and 17 is how many attributes
    // staticModelInfo lists. Adding an attribute there means raising this number in all three
    // cases.
    case 17 + Rel::audioAssets:
        emit audioAssetsChanged();
        break;
    case 17 + Rel::segments:
        emit segmentsChanged();
        break;
    case 17 + Rel::note:
        emit noteChanged();
        break;
    default:
        break;
    }
}

// A text that matches no known state reads as failed. The stored text is left alone, so stateRaw
// still shows it.
SessionState RecordingSession::state() const
{
    return fromRaw<SessionState>(stateRaw()).value_or(SessionState::failed);
}

void RecordingSession::setState(SessionState value)
{
    setStateRaw(toRaw(value));
}

// An unknown source text reads as a voice memo, again without changing what is stored.
SessionSource RecordingSession::source() const
{
    return fromRaw<SessionSource>(sourceRaw()).value_or(SessionSource::voiceMemo);
}

void RecordingSession::setSource(SessionSource value)
{
    setSourceRaw(toRaw(value));
}

// Parses the stored JSON on every call, so a loop should keep the result. No value, broken JSON
// and anything but an array all give an empty list.
QList<MeetingParticipant> RecordingSession::participants() const
{
    const std::optional<QByteArray> json = participantsJSON();
    if (!json)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<MeetingParticipant> result;
    for (const QJsonValue& value : document.array()) {
        std::optional<MeetingParticipant> participant;
        if (value.isObject())
            participant = MeetingParticipant::fromJson(value.toObject());
        // Returning only the readable entries would pass off a shortened list as the full one.
        if (!participant)
            return {}; // one bad element makes the whole list undecodable
        result.append(*participant);
    }
    return result;
}

// An empty list is stored as no value, not as "[]", so both an unset and an emptied list have one
// form in the store.
void RecordingSession::setParticipants(const QList<MeetingParticipant>& value)
{
    if (value.isEmpty()) {
        setParticipantsJSON(std::nullopt);
        return;
    }
    QJsonArray array;
    for (const MeetingParticipant& participant : value)
        array.append(participant.toJson());
    try {
        setParticipantsJSON(CanonicalJson::encode(array));
    } catch (const JsonEncodingError&) {
        // If the list cannot be encoded, the earlier participants are cleared as well, so old
        // names do not stand in for the new ones.
        setParticipantsJSON(std::nullopt);
    }
}

// The setters do not call this themselves; code that wants a change to show in updatedAt has to
// call it. The time is taken in UTC.
void RecordingSession::touch()
{
    setUpdatedAt(QDateTime::currentDateTimeUtc());
}

// Puts the new list in place and deletes the segments that dropped out. A segment found in both
// lists is kept: going from A, B to B, C removes only A. Without a context the old segments are
// unlinked but not deleted here.
void RecordingSession::replaceSegments(const QList<StoredSegment*>& value)
{
    // Has to be read before setSegments, since afterwards the old list can no longer be asked for.
    const QList<StoredSegment*> old = segments();
    setSegments(value);
    if (ModelContext* context = modelContext()) {
        for (StoredSegment* segment : old)
            if (!value.contains(segment))
                context->remove(segment);
    }
}

// Sorts a copy, so the stored order stays as it is. The sort is stable: two segments with the same
// start, as when both sides speak at once, keep their stored order and do not swap between calls.
QList<StoredSegment*> RecordingSession::segmentsByStart() const
{
    QList<StoredSegment*> list = segments();
    std::stable_sort(list.begin(), list.end(),
                     [](const StoredSegment* a, const StoredSegment* b) { return a->startValue() < b->startValue(); });
    return list;
}

} // namespace ovik
