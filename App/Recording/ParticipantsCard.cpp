/*
 * Backs the card that lists a session's participants, edits one of them and suggests attendees
 * from the calendar. Opening a participant or an attendee builds a SpeakerEditRequest, which
 * travels to the view as a map and comes back through saveFromView(). save() changes no
 * participant itself: it emits a signal for its listeners and closes the request. pullAttendees()
 * looks up the event that best matches the session's time window and publishes it as the
 * suggestion. reset() advances the lookup number, and a lookup that resumes with an old number
 * drops its result.
 */
#include "App/Recording/ParticipantsCard.h"

#include "Core/OvikConfig.h"
#include "Core/OvikLanguageResolver.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/LlmHttp.h"

#include <QPointer>
#include <cstdlib>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}


} // namespace

// The address identifies a person when there is one, otherwise the name, both in lower case. Two
// entries without an address whose names differ only in case share an id, and giving someone an
// address changes theirs.
QString SessionParticipant::id() const
{
    return email ? email->toLower() : name.toLower();
}

// The name is stored twice: the view may edit name, while mode.oldName keeps the original, which
// save() reports as the speaker to change.
SpeakerEditRequest SpeakerEditRequest::forParticipant(const SessionParticipant& participant)
{
    SpeakerEditRequest r;
    r.id = QUuid::createUuid();
    r.mode.kind = Kind::existing;
    r.mode.oldName = participant.name;
    r.name = participant.name;
    r.email = participant.email.value_or(QString());
    r.selectedSpeakerName = participant.name;
    return r;
}

SpeakerEditRequest SpeakerEditRequest::forAttendee(const CalendarAttendeeInfo& attendee,
                                                   const QStringList& speakerNames)
{
    SpeakerEditRequest r;
    r.id = QUuid::createUuid();
    r.mode.kind = Kind::suggestion;
    r.mode.attendee = attendee;
    r.name = attendee.displayName.value_or(attendee.email);
    r.email = attendee.email;
    // Preselects the first known speaker. With none the selection stays unset, and save() then
    // adds the attendee as a participant instead of renaming a speaker.
    if (!speakerNames.isEmpty())
        r.selectedSpeakerName = speakerNames.first();
    return r;
}

// Absent optionals are written as null rather than as empty text, so that fromMap() can tell a
// missing value from an empty one.
QVariantMap SpeakerEditRequest::toMap() const
{
    return QVariantMap{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("kind"), mode.kind == Kind::existing ? QStringLiteral("existing") : QStringLiteral("suggestion")},
        {QStringLiteral("oldName"), mode.oldName},
        {QStringLiteral("attendeeEmail"), mode.attendee.email},
        {QStringLiteral("attendeeName"),
         mode.attendee.displayName ? QVariant(*mode.attendee.displayName) : QVariant::fromValue(nullptr)},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("selectedSpeakerName"),
         selectedSpeakerName ? QVariant(*selectedSpeakerName) : QVariant::fromValue(nullptr)},
    };
}

// The inverse of toMap(). Only an unknown or missing kind is refused; other missing keys become
// empty text or unset optionals, and an id that cannot be parsed becomes a null QUuid.
std::optional<SpeakerEditRequest> SpeakerEditRequest::fromMap(const QVariantMap& map)
{
    const QString kind = map.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("existing") && kind != QLatin1String("suggestion"))
        return std::nullopt;
    const auto optionalText = [&map](const QString& key) -> std::optional<QString> {
        const QVariant v = map.value(key);
        // Covers the forms of "no value": a key that is not in the map, a null variant, and the
        // nullptr that toMap() writes.
        if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr)
            return std::nullopt;
        return v.toString();
    };
    SpeakerEditRequest r;
    r.id = QUuid::fromString(map.value(QStringLiteral("id")).toString());
    r.mode.kind = kind == QLatin1String("existing") ? Kind::existing : Kind::suggestion;
    r.mode.oldName = map.value(QStringLiteral("oldName")).toString();
    r.mode.attendee.email = map.value(QStringLiteral("attendeeEmail")).toString();
    r.mode.attendee.displayName = optionalText(QStringLiteral("attendeeName"));
    r.name = map.value(QStringLiteral("name")).toString();
    r.email = map.value(QStringLiteral("email")).toString();
    r.selectedSpeakerName = optionalText(QStringLiteral("selectedSpeakerName"));
    return r;
}

// Adds up the code points and takes the remainder by 8, so a name keeps its colour between runs.
// "Ann" is 65 + 110 + 110 = 285, and 285 % 8 = 5; an empty name gives 0. The order of the letters
// does not matter, so names made of the same letters share a colour.
int paletteIndex(const QString& name)
{
    qint64 sum = 0;
    // UCS-4 counts a character outside the basic plane once, not as two surrogates.
    for (const char32_t scalar : name.toUcs4())
        sum += scalar;
    return int(std::llabs(sum) % 8);
}

ParticipantsCardController::ParticipantsCardController(QObject* parent)
    : QObject(parent), m_readerFactory([] { return ComposioCalendarReader::fromSavedConnections(); })
{
}

void ParticipantsCardController::setParticipants(const QList<SessionParticipant>& participants)
{
    if (participants == m_participants)
        return;
    m_participants = participants;
    emit participantsChanged();
}

QVariantList ParticipantsCardController::participantsForView() const
{
    QVariantList out;
    for (const SessionParticipant& p : m_participants) {
        out.append(QVariantMap{
            {QStringLiteral("id"), p.id()},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("email"), p.email ? QVariant(*p.email) : QVariant::fromValue(nullptr)},
            {QStringLiteral("hasEmail"), p.email.has_value()},
            {QStringLiteral("isSegmentSpeaker"), p.isSegmentSpeaker},
            {QStringLiteral("colorIndex"), paletteIndex(p.name)},
        });
    }
    return out;
}

// Reads back only name, email and isSegmentSpeaker. The other keys of participantsForView() are
// derived from these and are ignored.
void ParticipantsCardController::setParticipantsFromView(const QVariantList& list)
{
    QList<SessionParticipant> out;
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        SessionParticipant p;
        p.name = map.value(QStringLiteral("name")).toString();
        const QVariant email = map.value(QStringLiteral("email"));
        if (email.isValid() && !email.isNull() && email.typeId() != QMetaType::Nullptr)
            p.email = email.toString();
        p.isSegmentSpeaker = map.value(QStringLiteral("isSegmentSpeaker")).toBool();
        out.append(p);
    }
    setParticipants(out);
}

void ParticipantsCardController::setSpeakerNames(const QStringList& names)
{
    if (names == m_speakerNames)
        return;
    m_speakerNames = names;
    emit speakerNamesChanged();
}

// Start and end share one signal. Changing either starts no lookup and does not reach one already
// under way, which has its own copies.
void ParticipantsCardController::setSessionStart(const QDateTime& start)
{
    if (start == m_sessionStart)
        return;
    m_sessionStart = start;
    emit sessionWindowChanged();
}

void ParticipantsCardController::setSessionEnd(const QDateTime& end)
{
    if (end == m_sessionEnd)
        return;
    m_sessionEnd = end;
    emit sessionWindowChanged();
}

void ParticipantsCardController::setEditRequest(const std::optional<SpeakerEditRequest>& request)
{
    if (request == m_editRequest)
        return;
    m_editRequest = request;
    emit editRequestChanged();
}

// No open request is shown to the view as an empty map.
QVariantMap ParticipantsCardController::editRequestForView() const
{
    return m_editRequest ? m_editRequest->toMap() : QVariantMap();
}

QVariantList ParticipantsCardController::suggestedAttendees() const
{
    QVariantList out;
    if (!m_suggestedEvent)
        return out;
    // Keeps the event's order, so a row's position is the index that openAttendee() expects.
    for (const CalendarAttendeeInfo& a : m_suggestedEvent->attendees) {
        out.append(QVariantMap{
            {QStringLiteral("email"), a.email},
            {QStringLiteral("displayName"), a.displayName ? QVariant(*a.displayName) : QVariant::fromValue(nullptr)},
            {QStringLiteral("label"), a.displayName.value_or(a.email)},
        });
    }
    return out;
}

void ParticipantsCardController::setIsFetching(bool fetching)
{
    if (fetching == m_isFetching)
        return;
    m_isFetching = fetching;
    emit isFetchingChanged();
}

void ParticipantsCardController::setCalendarError(const std::optional<QString>& error)
{
    if (error == m_calendarError)
        return;
    m_calendarError = error;
    emit calendarErrorChanged();
}

void ParticipantsCardController::setSuggestedEvent(const std::optional<CalendarEventInfo>& event)
{
    if (event == m_suggestedEvent)
        return;
    m_suggestedEvent = event;
    emit suggestedEventChanged();
}

void ParticipantsCardController::openParticipant(int index)
{
    // The index comes from outside and may refer to a list that has since been replaced; one out
    // of range is ignored.
    if (index < 0 || index >= m_participants.size())
        return;
    setEditRequest(SpeakerEditRequest::forParticipant(m_participants.at(index)));
}

void ParticipantsCardController::openAttendee(int index)
{
    if (!m_suggestedEvent || index < 0 || index >= m_suggestedEvent->attendees.size())
        return;
    setEditRequest(SpeakerEditRequest::forAttendee(m_suggestedEvent->attendees.at(index), m_speakerNames));
}

void ParticipantsCardController::cancelEdit()
{
    setEditRequest(std::nullopt);
}

// Reports the edit in one of three ways: an existing participant by its old name, a suggestion
// assigned to the selected speaker, or a suggestion without a speaker as a participant of its own.
void ParticipantsCardController::save(const SpeakerEditRequest& request)
{
    const QString name = request.name.trimmed();
    const QString email = request.email.trimmed();
    // A blank name saves nothing and leaves the request open.
    if (name.isEmpty())
        return;
    // A cleared address is reported as null, not as empty text.
    const QVariant reported = email.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(email);
    if (request.mode.kind == SpeakerEditRequest::Kind::existing) {
        emit saveSpeaker(request.mode.oldName, name, reported);
    } else if (request.selectedSpeakerName && !request.selectedSpeakerName->isEmpty()) {
        emit saveSpeaker(*request.selectedSpeakerName, name, reported);
    } else if (!email.isEmpty()) {
        // This way needs an address. Without a speaker and without an address nothing is emitted,
        // yet the request still closes.
        emit addParticipantOnly(name, email);
    }
    setEditRequest(std::nullopt);
}

void ParticipantsCardController::saveFromView(const QVariantMap& request)
{
    if (const std::optional<SpeakerEditRequest> r = SpeakerEditRequest::fromMap(request))
        save(*r);
}

QCoro::Task<> ParticipantsCardController::pullAttendees()
{
    // One lookup at a time: a press while one is under way asks nothing.
    if (m_isFetching)
        return []() -> QCoro::Task<> { co_return; }();
    // The previous result is cleared before the new lookup, so an old suggestion or error is never
    // shown beside the fetching state.
    setCalendarError(std::nullopt);
    setSuggestedEvent(std::nullopt);
    setIsFetching(true);
    const std::optional<ComposioCalendarReader> reader = m_readerFactory ? m_readerFactory() : std::nullopt;
    if (!reader) {
        // Without a reader the message depends on the key: with one, the calendar still has to be
        // connected; without one, the key comes first.
        setCalendarError(hasComposioKey() ? notConnectedMessage() : noComposioKeyMessage());
        setIsFetching(false);
        return []() -> QCoro::Task<> { co_return; }();
    }
    // Captures nothing, because the lambda object is gone when this method returns; what the
    // coroutine needs is passed by value into its frame.
    auto run = [](QPointer<ParticipantsCardController> card, int lookup, ComposioCalendarReader reader,
                  QDateTime start, QDateTime end) -> QCoro::Task<> {
        QList<CalendarEventInfo> events;
        std::exception_ptr failure;
        try {
            events = co_await reader.events(start, end);
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after the card was destroyed or reset. isFetching is left alone, since reset()
        // has lowered it and a newer lookup may have raised it again.
        if (!card || card->m_lookup != lookup)
            co_return;
        if (failure) {
            // Composio lists no Google Calendar account: not connected.
            card->setCalendarError(ConnectorError::isNotLinked(failure) ? notConnectedMessage()
                                                                        : llm::describe(failure));
            card->setIsFetching(false);
            co_return;
        }
        const std::optional<CalendarEventInfo> event = CalendarOverlapScorer::bestMatch(events, start, end);
        if (!event) {
            card->setCalendarError(noOverlapMessage());
            card->setIsFetching(false);
            co_return;
        }
        // An event without attendees is still published, with the message set next to it.
        card->setSuggestedEvent(event);
        if (event->attendees.isEmpty())
            card->setCalendarError(noAttendeesMessage());
        card->setIsFetching(false);
    };
    return run(this, m_lookup, *reader, m_sessionStart, m_sessionEnd);
}

void ParticipantsCardController::startPullAttendees()
{
    // The task is dropped without ending the lookup; the view learns the result from the change
    // signals.
    pullAttendees();
}

// Clears the edit and the lookup state only; participants, speaker names and the session window
// stay. Lowering isFetching also lets pullAttendees() start anew while the old lookup is still
// waiting.
void ParticipantsCardController::reset()
{
    ++m_lookup;
    setEditRequest(std::nullopt);
    setCalendarError(std::nullopt);
    setSuggestedEvent(std::nullopt);
    setIsFetching(false);
}

QString ParticipantsCardController::notConnectedMessage()
{
    return pick("Google Calendar가 연결되어 있지 않아요 — 설정 › 커넥터에서 Google Calendar를 연결해 주세요.",
                "Google Calendar isn't connected — connect it in Settings › Connectors.");
}

QString ParticipantsCardController::noComposioKeyMessage()
{
    return pick("캘린더에서 참석자를 가져오려면 Composio 키가 필요해요 — 설정 › 커넥터에서 키를 넣고 Google Calendar를 "
                "연결해 주세요.",
                "Pulling attendees from your calendar needs a Composio key — add one in Settings › Connectors and "
                "connect Google Calendar there.");
}

// Accepts a configured hub or a non-empty key in the saved connections. It only chooses the
// message shown when no reader could be made.
bool ParticipantsCardController::hasComposioKey()
{
    if (ConnectorHub::isConfigured())
        return true;
    const std::optional<OvikConfig::Connections> connections = OvikConfig::loadConnections();
    return connections && connections->composioApiKey && !connections->composioApiKey->isEmpty();
}

QString ParticipantsCardController::noOverlapMessage()
{
    return pick("겹치는 캘린더 일정을 찾지 못했습니다.", "Couldn't find a calendar event overlapping this recording.");
}

QString ParticipantsCardController::noAttendeesMessage()
{
    return pick("선택된 일정에 참석자 이메일이 없습니다.", "That event has no attendee emails.");
}

} // namespace ovik
