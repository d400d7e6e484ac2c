#include "Store/SessionWire.h"

#include "Core/JsonFields.h"
#include "Core/SafePath.h"
#include "Core/Sha256.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/RelayCodec.h"
#include "Store/SessionEnums.h"
#include "Store/SessionNote.h"
#include "Store/SpeakerRecord.h"
#include "Store/StoredSegment.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ovik {

using namespace jsonfields;

namespace {

std::optional<bool> optionalBool(const QJsonObject& object, const QString& key, bool& ok)
{
    if (isAbsent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        ok = false;
        return std::nullopt;
    }
    return value.toBool();
}

QDateTime requiredRelayDate(const QJsonObject& object, const QString& key, bool& ok)
{
    const auto date = RelayCodec::readDate(object.value(key));
    if (!date) {
        ok = false;
        return {};
    }
    return *date;
}

// A transcript source that names a final pass's engine, not the live
// transcript.
bool isPassSource(const std::optional<QString>& source)
{
    return source && !source->isEmpty() && !source->startsWith(QLatin1String("live:"));
}

// The channel a rebuilt segment gets: one of the three raw texts exactly,
// else the microphone.
QString segmentChannel(const QString& raw)
{
    if (raw == QLatin1String("microphone") || raw == QLatin1String("systemAudio") || raw == QLatin1String("mixed"))
        return raw;
    return QStringLiteral("microphone");
}

// The sides of a conversation a channel's audio holds: a mixed file holds
// both, any other text reads as the microphone (as a rebuilt segment's
// channel does).
QSet<QString> sidesOf(const QString& channel)
{
    const QStringList sides = RecordingSession::sidesOf(channel);
    return QSet<QString>(sides.begin(), sides.end());
}

// The channels of a recording's audio files, where it has more than one:
// what the device that recorded it told, and on that device its own files.
std::optional<QStringList> audioChannelsOf(const RecordingSession& session)
{
    QStringList channels = session.recordedChannels();
    if (!session.recordedElsewhere())
        for (const AudioAsset* asset : session.audioAssets())
            channels.append(asset->channelRaw());
    channels.removeAll(QString());
    channels.sort();
    channels.removeDuplicates();
    if (channels.size() < 2)
        return std::nullopt;
    return channels;
}

// The sides the recording or `wire` tells of: its audio files, the
// channels it was recorded on, the wire's words and audio channels.
QSet<QString> toldSides(const SessionWire& wire, const RecordingSession& session)
{
    QSet<QString> told;
    for (const AudioAsset* asset : session.audioAssets())
        told.unite(sidesOf(asset->channelRaw()));
    for (const QString& channel : session.recordedChannels())
        told.unite(sidesOf(channel));
    for (const SessionWire::SegmentWire& segment : wire.segments)
        told.unite(sidesOf(segment.channelRaw));
    for (const QString& channel : wire.audioChannels.value_or(QStringList()))
        told.unite(sidesOf(channel));
    return told;
}

// A pass that heard `channels` heard every one of `sides`; one that did not
// say which heard all.
bool heardEvery(const std::optional<QStringList>& channels, const QSet<QString>& sides)
{
    if (!channels || channels->isEmpty())
        return true;
    QSet<QString> heard;
    for (const QString& channel : *channels)
        heard.unite(sidesOf(channel));
    return heard.contains(sides);
}

// A reason that tells of a pass that ran and found nothing.
bool tellsNothingFound(const std::optional<QString>& raw)
{
    const std::optional<NoTranscriptReason> reason = fromRaw<NoTranscriptReason>(raw.value_or(QString()));
    return reason && *reason != NoTranscriptReason::waiting && *reason != NoTranscriptReason::waitingForNotes;
}

const QString kMillisecondsKey = QStringLiteral("updatedAtMilliseconds");

const QString kWaitsForTranscript = QStringLiteral("transcript");
const QString kWaitsForNotes = QStringLiteral("notes");

bool tellsAWait(const std::optional<NoTranscriptReason>& reason)
{
    return reason == NoTranscriptReason::waiting || reason == NoTranscriptReason::waitingForNotes;
}

// What the wire of `session` says is owed: "waiting" while the recording
// waits for its pass here, or as this device was told of the device that
// made it, with what is waited for (only the notes where the pass's
// transcript is stored); else what a pass found, as the recording keeps it.
void tellTheWait(SessionWire& wire, const RecordingSession& session)
{
    const std::optional<NoTranscriptReason> stored = session.noTranscriptReason();
    if (!session.qualityPassPending() && !tellsAWait(stored)) {
        wire.noTranscriptReason = session.noTranscriptReasonRaw();
        return;
    }
    const bool onlyNotes = session.qualityPassPending()
        ? !session.segments().isEmpty() && session.transcribedByAPass()
        : stored == NoTranscriptReason::waitingForNotes;
    wire.noTranscriptReason = toRaw(NoTranscriptReason::waiting);
    wire.waitingFor = onlyNotes ? kWaitsForNotes : kWaitsForTranscript;
}

} // namespace

// SegmentWire

QJsonObject SessionWire::SegmentWire::toJson() const
{
    QJsonObject object{
        {QStringLiteral("text"), text},
        {QStringLiteral("start"), RelayCodec::number(start)},
        {QStringLiteral("end"), RelayCodec::number(end)},
        {QStringLiteral("channelRaw"), channelRaw},
    };
    putOptional(object, QStringLiteral("speakerKey"), speakerKey);
    putOptional(object, QStringLiteral("speakerName"), speakerName);
    if (isFinal)
        object.insert(QStringLiteral("isFinal"), *isFinal);
    return object;
}

std::optional<SessionWire::SegmentWire> SessionWire::SegmentWire::fromJson(const QJsonObject& object)
{
    bool ok = true;
    SegmentWire segment;
    segment.text = requiredString(object, QStringLiteral("text"), ok);
    segment.start = requiredDouble(object, QStringLiteral("start"), ok);
    segment.end = requiredDouble(object, QStringLiteral("end"), ok);
    segment.channelRaw = requiredString(object, QStringLiteral("channelRaw"), ok);
    segment.speakerKey = optionalString(object, QStringLiteral("speakerKey"), ok);
    segment.speakerName = optionalString(object, QStringLiteral("speakerName"), ok);
    segment.isFinal = optionalBool(object, QStringLiteral("isFinal"), ok);
    if (!ok)
        return std::nullopt;
    return segment;
}

// Build and apply

SessionWire::SessionWire(const RecordingSession& session)
    : uid(session.directoryName())
    , title(session.title())
    , createdAt(session.createdAt())
    , updatedAt(session.updatedAt())
    , stateRaw(session.stateRaw())
    , sourceRaw(session.sourceRaw())
    , duration(session.duration())
    , meetingApp(session.meetingApp())
{
    for (const StoredSegment* stored : session.segmentsByStart()) {
        SegmentWire segment;
        segment.text = stored->text();
        segment.start = stored->start();
        segment.end = stored->end();
        segment.channelRaw = stored->channelRaw();
        segment.speakerKey = stored->speakerKey();
        if (const SpeakerRecord* speaker = stored->speaker())
            segment.speakerName = speaker->name();
        segment.isFinal = stored->isFinal();
        segments.append(segment);
    }
    if (const SessionNote* note = session.note()) {
        roughMarkdown = note->roughMarkdown();
        enhancedMarkdown = note->enhancedMarkdown();
        summaryMarkdown = note->summaryMarkdown();
        decisionsJSON = note->decisionsJSON();
        actionItemsJSON = note->actionItemsJSON();
    }
    if (session.transcribedByAPass()) {
        transcriptSource = session.transcriptSource();
        if (session.transcriptChannelsRaw())
            transcriptChannels = session.transcriptChannels();
    }
    tellTheWait(*this, session);
    audioChannels = audioChannelsOf(session);
}

std::optional<QString> SessionWire::reasonToKeep() const
{
    if (fromRaw<NoTranscriptReason>(noTranscriptReason.value_or(QString())) != NoTranscriptReason::waiting)
        return noTranscriptReason;
    const bool onlyNotes = waitingFor ? *waitingFor == kWaitsForNotes
                                      : isPassSource(transcriptSource) && hasFinalTranscript();
    return toRaw(onlyNotes ? NoTranscriptReason::waitingForNotes : NoTranscriptReason::waiting);
}

bool SessionWire::hasFinalTranscript() const
{
    return std::any_of(segments.begin(), segments.end(), [](const SegmentWire& s) { return s.isFinalOrAbsent(); });
}

bool SessionWire::takeNoSpeechFound(RecordingSession& session) const
{
    // A wire that brings segments tells of no empty transcript, whatever it
    // carries; a recording with a transcript, or one a pass here already
    // made, keeps its own.
    if (!segments.isEmpty() || !isPassSource(transcriptSource))
        return false;
    if (!session.segments().isEmpty() || session.transcribedByAPass())
        return false;
    // A pass that heard only some of the audio held here found nothing in
    // that part alone.
    if (!coversChannelsOf(session))
        return false;
    session.setTranscriptSource(transcriptSource);
    session.setTranscriptChannels(transcriptChannels);
    const std::optional<NoTranscriptReason> reason =
        fromRaw<NoTranscriptReason>(noTranscriptReason.value_or(QString()));
    if (reason && *reason != NoTranscriptReason::waiting)
        session.setNoTranscriptReasonRaw(noTranscriptReason);
    // The pass is done there: the same audio is not sent again from here.
    if (session.qualityPassPending() && reason != NoTranscriptReason::waiting) {
        session.setQualityPassPending(false);
        session.setProcessingError(std::nullopt);
    }
    return true;
}

bool SessionWire::endsTheWait(const RecordingSession& session) const
{
    if (!session.qualityPassPending())
        return false;
    const std::optional<NoTranscriptReason> reason =
        fromRaw<NoTranscriptReason>(noTranscriptReason.value_or(QString()));
    // Its device still waits for that pass (its notes, say) itself.
    if (reason == NoTranscriptReason::waiting)
        return false;
    // A pass over part of the audio held here leaves the rest owed.
    if (!coversChannelsOf(session))
        return false;
    // A pass's final transcript, which replaces whatever the recording holds.
    if (isPassSource(transcriptSource) && hasFinalTranscript())
        return true;
    // A pass that found nothing; a final transcript made here stays the
    // recording's, still waiting for its notes.
    const bool foundNothing = reason.has_value() || (segments.isEmpty() && isPassSource(transcriptSource));
    if (!foundNothing)
        return false;
    const QList<StoredSegment*> held = session.segments();
    return std::none_of(held.begin(), held.end(), [](const StoredSegment* s) { return s->isFinal(); });
}

bool SessionWire::coversChannelsOf(const RecordingSession& session) const
{
    if (!transcriptChannels)
        return true;
    QSet<QString> heard;
    for (const QString& channel : *transcriptChannels)
        heard.unite(sidesOf(channel));
    QSet<QString> held;
    for (const AudioAsset* asset : session.audioAssets())
        held.unite(sidesOf(asset->channelRaw()));
    for (const StoredSegment* segment : session.segments())
        held.unite(sidesOf(segment->channelRaw()));
    for (const QString& channel : session.transcriptChannels())
        held.unite(sidesOf(channel));
    return heard.contains(held);
}

bool SessionWire::sameSecond(const QDateTime& a, const QDateTime& b)
{
    return a.isValid() && b.isValid() && a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

bool SessionWire::winsTieOver(const QByteArray& bytes, const SessionWire& other, const QByteArray& otherBytes) const
{
    if (!sameSecond(updatedAt, other.updatedAt) || withoutMilliseconds(bytes) == withoutMilliseconds(otherBytes))
        return false;
    const bool toTheMillisecond = updatedAtToTheMillisecond && other.updatedAtToTheMillisecond;
    if (toTheMillisecond && updatedAt != other.updatedAt)
        return updatedAt > other.updatedAt;
    const QByteArray mine = toTheMillisecond ? bytes : withoutMilliseconds(bytes);
    const QByteArray theirs = toTheMillisecond ? otherBytes : withoutMilliseconds(otherBytes);
    return mine != theirs && sha256Hex(mine) > sha256Hex(theirs);
}

bool SessionWire::sameButForTheMilliseconds(const SessionWire& other) const
{
    return withoutMilliseconds(encode()) == withoutMilliseconds(other.encode());
}

QByteArray SessionWire::withoutMilliseconds(const QByteArray& bytes)
{
    std::optional<QJsonObject> object = RelayCodec::decodeObject(bytes);
    if (!object || !object->contains(kMillisecondsKey))
        return bytes;
    object->remove(kMillisecondsKey);
    return RelayCodec::encode(*object);
}

void SessionWire::apply(RecordingSession& session, ModelContext& context) const
{
    applyTo(session, &context);
}

void SessionWire::applyTo(RecordingSession& session, ModelContext* context) const
{
    // The start first: a blank title becomes the default title of the
    // recording's own start, not of the moment it arrived here.
    session.setCreatedAt(createdAt);
    session.setTitle(title);
    session.setUpdatedAt(updatedAt);
    session.setStateRaw(stateRaw);
    session.setSourceRaw(sourceRaw);
    session.setDuration(duration);
    session.setMeetingApp(meetingApp);
    // Asked of the recording as it was before the wire.
    const bool endsWait = endsTheWait(session);
    const bool heardAll = coversChannelsOf(session);
    const QList<StoredSegment*> current = session.segments();
    const bool holdsFinal = std::any_of(current.begin(), current.end(),
                                        [](const StoredSegment* s) { return s->isFinal(); });
    // A final transcript here whose pass heard only some of the sides gives
    // way to the wire of a pass over all of them that found nothing.
    const QSet<QString> sides = toldSides(*this, session);
    const bool partialGivesWay = holdsFinal && heardAll && !hasFinalTranscript()
        && !heardEvery(session.transcriptChannelsRaw() ? std::optional(session.transcriptChannels()) : std::nullopt,
                       sides)
        && heardEvery(transcriptChannels, sides)
        && (tellsNothingFound(noTranscriptReason) || (segments.isEmpty() && isPassSource(transcriptSource)));

    // The recording's segments leave it; those that never reached a context
    // belong to us once they do, and go when the new ones are in.
    QList<StoredSegment*> detached;
    const auto dropCurrent = [&] {
        for (StoredSegment* old : current) {
            if (context && old->modelContext() == context)
                context->remove(old);
            else if (!old->modelContext())
                detached.append(old);
        }
    };

    bool segmentsTaken = false;
    if (partialGivesWay && segments.isEmpty()) {
        dropCurrent();
        session.setSegments({});
        qDeleteAll(detached);
        segmentsTaken = true;
    }
    if (!segments.isEmpty()) {
        // Nor is a transcript replaced by one of a pass that heard less.
        if ((!holdsFinal || hasFinalTranscript() || partialGivesWay) && heardAll) {
            dropCurrent();
            QList<StoredSegment*> rebuilt;
            rebuilt.reserve(segments.size());
            for (const SegmentWire& wire : segments) {
                auto* segment = new StoredSegment(wire.text, wire.start, wire.end, CaptureChannel::microphone,
                                                  wire.speakerKey, wire.isFinalOrAbsent());
                segment->setChannelRaw(segmentChannel(wire.channelRaw));
                rebuilt.append(segment);
            }
            session.setSegments(rebuilt);
            qDeleteAll(detached);
            segmentsTaken = true;
        }
    }

    SessionNote* note = session.note();
    if (!note)
        note = new SessionNote(QString());
    note->setRoughMarkdown(roughMarkdown.value_or(note->roughMarkdown()));
    note->setEnhancedMarkdown(enhancedMarkdown ? enhancedMarkdown : note->enhancedMarkdown());
    note->setSummaryMarkdown(summaryMarkdown ? summaryMarkdown : note->summaryMarkdown());
    note->setDecisionsJSON(decisionsJSON ? decisionsJSON : note->decisionsJSON());
    note->setActionItemsJSON(actionItemsJSON ? actionItemsJSON : note->actionItemsJSON());
    session.setNote(note);

    // The transcript is the wire's now, and so is what made it; a wire
    // without its source leaves the recording's as it was.
    if (segmentsTaken && isPassSource(transcriptSource)) {
        session.setTranscriptSource(transcriptSource);
        session.setTranscriptChannels(transcriptChannels);
    } else if (partialGivesWay) {
        // The live words kept there: no pass made them.
        session.setTranscriptSource(std::nullopt);
        session.setTranscriptChannels(std::nullopt);
    }
    if (audioChannels) {
        QStringList known = session.recordedChannels();
        known.append(*audioChannels);
        session.setRecordedChannels(known);
    }
    session.setNoTranscriptReasonRaw(reasonToKeep());
    if (endsWait) {
        session.setQualityPassPending(false);
        session.setProcessingError(std::nullopt);
    }
    takeNoSpeechFound(session);
}

SessionWire SessionWire::asStoredHere() const
{
    const SessionSource source = fromRaw<SessionSource>(sourceRaw).value_or(SessionSource::voiceMemo);
    const auto session = std::make_unique<RecordingSession>(title, source, uid, createdAt);
    applyTo(*session, nullptr);
    return SessionWire(*session);
}

bool SessionWire::isAcceptableUid(const QString& uid)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(uid).hasMatch() && isSafePathComponent(uid);
}

// JSON

QJsonObject SessionWire::toJson() const
{
    QJsonArray segmentArray;
    for (const SegmentWire& segment : segments)
        segmentArray.append(segment.toJson());
    QJsonObject object{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), RelayCodec::date(createdAt)},
        {QStringLiteral("updatedAt"), RelayCodec::date(updatedAt)},
        {QStringLiteral("stateRaw"), stateRaw},
        {QStringLiteral("sourceRaw"), sourceRaw},
        {QStringLiteral("duration"), RelayCodec::number(duration)},
        {QStringLiteral("segments"), segmentArray},
    };
    RelayCodec::putMilliseconds(object, kMillisecondsKey, updatedAt, updatedAtToTheMillisecond);
    putOptional(object, QStringLiteral("meetingApp"), meetingApp);
    putOptional(object, QStringLiteral("roughMarkdown"), roughMarkdown);
    putOptional(object, QStringLiteral("enhancedMarkdown"), enhancedMarkdown);
    putOptional(object, QStringLiteral("summaryMarkdown"), summaryMarkdown);
    putOptional(object, QStringLiteral("transcriptSource"), transcriptSource);
    if (transcriptChannels)
        object.insert(QStringLiteral("transcriptChannels"), QJsonArray::fromStringList(*transcriptChannels));
    putOptional(object, QStringLiteral("noTranscriptReason"), noTranscriptReason);
    putOptional(object, QStringLiteral("waitingFor"), waitingFor);
    if (audioChannels)
        object.insert(QStringLiteral("audioChannels"), QJsonArray::fromStringList(*audioChannels));
    if (decisionsJSON)
        object.insert(QStringLiteral("decisionsJSON"), RelayCodec::bytes(*decisionsJSON));
    if (actionItemsJSON)
        object.insert(QStringLiteral("actionItemsJSON"), RelayCodec::bytes(*actionItemsJSON));
    return object;
}

std::optional<SessionWire> SessionWire::fromJson(const QJsonObject& object)
{
    bool ok = true;
    SessionWire wire;
    wire.uid = requiredString(object, QStringLiteral("uid"), ok);
    wire.title = requiredString(object, QStringLiteral("title"), ok);
    wire.createdAt = requiredRelayDate(object, QStringLiteral("createdAt"), ok);
    wire.updatedAt = requiredRelayDate(object, QStringLiteral("updatedAt"), ok);
    wire.updatedAtToTheMillisecond = RelayCodec::readMilliseconds(object, kMillisecondsKey, wire.updatedAt, ok);
    wire.stateRaw = requiredString(object, QStringLiteral("stateRaw"), ok);
    wire.sourceRaw = requiredString(object, QStringLiteral("sourceRaw"), ok);
    wire.duration = requiredDouble(object, QStringLiteral("duration"), ok);
    wire.meetingApp = optionalString(object, QStringLiteral("meetingApp"), ok);
    for (const QJsonValue& value : requiredArray(object, QStringLiteral("segments"), ok)) {
        const auto segment = value.isObject() ? SegmentWire::fromJson(value.toObject()) : std::nullopt;
        if (!segment)
            return std::nullopt;
        wire.segments.append(*segment);
    }
    wire.roughMarkdown = optionalString(object, QStringLiteral("roughMarkdown"), ok);
    wire.enhancedMarkdown = optionalString(object, QStringLiteral("enhancedMarkdown"), ok);
    wire.summaryMarkdown = optionalString(object, QStringLiteral("summaryMarkdown"), ok);
    wire.decisionsJSON = RelayCodec::optionalBytes(object, QStringLiteral("decisionsJSON"), ok);
    wire.actionItemsJSON = RelayCodec::optionalBytes(object, QStringLiteral("actionItemsJSON"), ok);
    wire.transcriptSource = optionalString(object, QStringLiteral("transcriptSource"), ok);
    wire.noTranscriptReason = optionalString(object, QStringLiteral("noTranscriptReason"), ok);
    wire.transcriptChannels = optionalStringArray(object, QStringLiteral("transcriptChannels"), ok);
    wire.waitingFor = optionalString(object, QStringLiteral("waitingFor"), ok);
    wire.audioChannels = optionalStringArray(object, QStringLiteral("audioChannels"), ok);
    if (!ok || !isAcceptableUid(wire.uid))
        return std::nullopt;
    return wire;
}

QJsonObject SessionWire::changeJson() const
{
    QJsonObject object = toJson();
    if (!segments.isEmpty())
        object.remove(QStringLiteral("transcriptSource"));
    object.remove(QStringLiteral("audioChannels"));
    object.remove(kMillisecondsKey);
    return object;
}

QByteArray SessionWire::encode() const
{
    return RelayCodec::encode(toJson());
}

std::optional<SessionWire> SessionWire::decode(const QByteArray& json)
{
    const auto object = RelayCodec::decodeObject(json);
    return object ? fromJson(*object) : std::nullopt;
}

} // namespace ovik
