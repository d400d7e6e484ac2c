/*
 * Gathers the participants planned for a meeting from typed text, a calendar event or a reading of
 * the screen, and merges them into one list that views watch. The setters of the watched
 * properties compare before they store, so a change signal means a real change. Each pull first
 * checks its source, then raises isPulling and runs a coroutine that holds a guarded pointer and
 * the generation number it started with. reset() advances that number, so a pull resuming later
 * sees a mismatch and writes nothing. A pull that is still current ends by merging names and
 * clearing the status, or by setting a status message, and lowers isPulling either way.
 */
#include "App/Recording/ParticipantPrep.h"

#include "App/Recording/MeetingRosterWatcher.h"
#include "App/Recording/ScreenGrab.h"
#include "Core/TitleText.h"
#include "Core/OvikLanguageResolver.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/ComposioCalendarReader.h"
#include "Intelligence/ConnectorHub.h"
#include "Intelligence/Generators.h"

#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}


} // namespace

// The sources are callables, not stored results: saved connections, screen permission and the time
// are looked up when a pull asks. A calendar connected after this object was built is therefore
// found by the next pull.
ParticipantPrep::Sources ParticipantPrep::systemSources()
{
    Sources s;
    s.calendarReader = [] { return ComposioCalendarReader::fromSavedConnections(); };
    s.readRoster = [] { return MeetingRosterWatcher::captureRoster(); };
    s.screenAccess = [] { return ScreenGrab::preflightAccess(); };
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

ParticipantPrep::ParticipantPrep(QObject* parent) : QObject(parent), m_sources(systemSources()) {}

ParticipantPrep::~ParticipantPrep() = default;

// Affects later pulls only. One already under way works on its own copies of the reader or the
// roster callable.
void ParticipantPrep::setSources(Sources sources)
{
    m_sources = std::move(sources);
}

void ParticipantPrep::setParticipants(const QList<MeetingParticipant>& participants)
{
    if (participants == m_participants)
        return;
    m_participants = participants;
    emit participantsChanged();
}

// A missing address becomes an empty string here, and the tooltip then falls back to the name.
QVariantList ParticipantPrep::participantsForView() const
{
    QVariantList out;
    for (const MeetingParticipant& p : m_participants) {
        out.append(QVariantMap{
            {QStringLiteral("id"), p.id()},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("email"), p.email.value_or(QString())},
            {QStringLiteral("origin"), toRaw(p.origin)},
            {QStringLiteral("tooltip"), p.email.value_or(p.name)},
        });
    }
    return out;
}

void ParticipantPrep::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void ParticipantPrep::setCalendarEventTitle(const std::optional<QString>& title)
{
    if (title == m_calendarEventTitle)
        return;
    m_calendarEventTitle = title;
    emit calendarEventTitleChanged();
}

void ParticipantPrep::setStatus(const std::optional<QString>& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void ParticipantPrep::setIsPulling(bool pulling)
{
    if (pulling == m_isPulling)
        return;
    m_isPulling = pulling;
    emit isPullingChanged();
}

void ParticipantPrep::reset()
{
    // Advanced before the setters, whose signals may run other code: by then every pull already
    // under way counts as outdated.
    ++m_generation;
    setParticipants({});
    setDraft(QString());
    setCalendarEventTitle(std::nullopt);
    setStatus(std::nullopt);
    // Needed because an outdated pull returns without touching the flag; without this line it
    // would stay raised after a reset in mid-pull.
    setIsPulling(false);
}

// Goes through setParticipants, so a merge that yields the same list emits no signal.
void ParticipantPrep::mergeIn(const QList<MeetingParticipant>& incoming)
{
    setParticipants(MeetingParticipant::merge(incoming, m_participants));
}

// Pieces are trimmed and blank ones dropped: the draft "Ann, Bo;; " splits into "Ann", " Bo", ""
// and " ", which leaves the two names Ann and Bo.
void ParticipantPrep::commitDraft()
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n\\t]"));
    QList<MeetingParticipant> typed;
    for (const QString& piece : m_draft.split(separators)) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            typed.append(MeetingParticipant::make(name, std::nullopt, MeetingParticipant::Origin::typed));
    }
    if (typed.isEmpty())
        return;
    mergeIn(typed);
    setDraft(QString());
}

// An id that matches nobody rebuilds an equal list, so setParticipants emits nothing.
void ParticipantPrep::remove(const QString& id)
{
    QList<MeetingParticipant> kept;
    for (const MeetingParticipant& p : m_participants)
        if (p.id() != id)
            kept.append(p);
    setParticipants(kept);
}

QString ParticipantPrep::attendeeName(const QString& email, const std::optional<QString>& displayName)
{
    const QString name = displayName.value_or(QString()).trimmed();
    if (!name.isEmpty())
        return name;
    // Reached only without a usable display name. Empty pieces are skipped, so an address with
    // nothing before the "@" gives the part after it; a bare "@" or an empty address is returned
    // unchanged by the last line.
    for (const QString& piece : email.split(QLatin1Char('@')))
        if (!piece.isEmpty())
            return piece;
    return email;
}

QCoro::Task<> ParticipantPrep::pullFromCalendar(QString ownerName)
{
    // The pull owns copies of what it needs and sees this object only
    // through a guard that it checks after every wait.
    const std::optional<ComposioCalendarReader> reader =
        m_sources.calendarReader ? m_sources.calendarReader() : std::nullopt;
    if (!reader) {
        setStatus(notConnectedMessage());
        // Callers may await the result on every path, so the early exit returns a coroutine that
        // has already finished. isPulling was not raised yet and needs no lowering.
        return []() -> QCoro::Task<> { co_return; }();
    }
    setIsPulling(true);
    const QDateTime now = m_sources.now();
    // The lambda captures nothing on purpose: captures would live in the lambda object, which is
    // gone once this method returns, while parameters are copied into the coroutine's frame and
    // outlast each suspension.
    auto run = [](QPointer<ParticipantPrep> prep, quint64 generation, ComposioCalendarReader reader, QDateTime now,
                  QString ownerName) -> QCoro::Task<> {
        // Answers null once the object is destroyed or has been reset since the pull began.
        // Capturing by reference is fine here, as this inner lambda lives in the same coroutine
        // frame as the parameters it reads.
        const auto live = [&]() -> ParticipantPrep* {
            return prep && prep->m_generation == generation ? prep.data() : nullptr;
        };
        QList<CalendarEventInfo> events;
        // The exception is held until after the live check, so a failed read reports nothing to a
        // preparation that was reset meanwhile.
        std::exception_ptr failure;
        try {
            // Asks for four hours on either side (14400 seconds): at 12:00 the window is 08:00 to
            // 16:00. It only bounds the query; the event itself is chosen below.
            const QDateTime from = now.addSecs(-14400);
            const QDateTime to = now.addSecs(14400);
            events = co_await reader.events(from, to);
        } catch (...) {
            failure = std::current_exception();
        }
        ParticipantPrep* self = live();
        // Leaves isPulling alone: reset() has lowered it, and a newer pull may have raised it
        // again since.
        if (!self)
            co_return;
        if (failure) {
            // Composio lists no Google Calendar account: not connected.
            self->setStatus(ConnectorError::isNotLinked(failure) ? notConnectedMessage()
                                                                 : readFailedMessage(llm::describe(failure)));
            self->setIsPulling(false);
            co_return;
        }
        // The last argument is the look-ahead in seconds, 900 being 15 minutes.
        const std::optional<CalendarEventInfo> event = CalendarOverlapScorer::currentOrUpcoming(events, now, 900);
        if (!event) {
            self->setStatus(noEventMessage());
            self->setIsPulling(false);
            co_return;
        }
        // The event's title as one line, however the calendar holds it.
        const QString eventTitle = TitleText::singleLine(event->title);
        // Set before the attendees are examined, so the title is shown even when the event turns
        // out to list nobody else.
        self->setCalendarEventTitle(eventTitle);
        QList<MeetingParticipant> attendees;
        for (const CalendarAttendeeInfo& a : event->attendees) {
            const QString name = attendeeName(a.email, a.displayName);
            // The owner is recognised by the listed name, ignoring case, and not by address.
            if (name.compare(ownerName, Qt::CaseInsensitive) == 0)
                continue;
            attendees.append(MeetingParticipant::make(name, a.email, MeetingParticipant::Origin::calendar));
        }
        // Also true when the owner was the only attendee, since that entry was skipped above.
        if (attendees.isEmpty()) {
            self->setStatus(noAttendeesMessage(eventTitle));
            self->setIsPulling(false);
            co_return;
        }
        self->mergeIn(attendees);
        // Removes the message an earlier, unsuccessful pull may have left.
        self->setStatus(std::nullopt);
        self->setIsPulling(false);
    };
    return run(this, m_generation, *reader, now, std::move(ownerName));
}

QCoro::Task<> ParticipantPrep::pullFromScreen(QString ownerName)
{
    // An unset screenAccess callable counts as no permission.
    if (!(m_sources.screenAccess && m_sources.screenAccess())) {
        setStatus(noPermissionMessage());
        return []() -> QCoro::Task<> { co_return; }();
    }
    setIsPulling(true);
    // Follows the calendar pull's pattern: no captures, a guarded pointer and a generation number.
    // The roster callable is a parameter too, so it stays alive while its task is awaited.
    auto run = [](QPointer<ParticipantPrep> prep, quint64 generation,
                  std::function<QCoro::Task<std::optional<MeetingRoster>>()> readRoster,
                  QString ownerName) -> QCoro::Task<> {
        const std::optional<MeetingRoster> roster = co_await readRoster();
        ParticipantPrep* self = prep && prep->m_generation == generation ? prep.data() : nullptr;
        if (!self)
            co_return;
        // captureRoster answers nothing for a missing key, a missing picture, a failed model call
        // and an empty roster alike, so one message covers them all.
        if (!roster) {
            self->setStatus(screenFailedMessage());
            self->setIsPulling(false);
            co_return;
        }
        QList<MeetingParticipant> names;
        for (const QString& raw : roster->participants) {
            const QString name = raw.trimmed();
            if (name.isEmpty() || name.compare(ownerName, Qt::CaseInsensitive) == 0)
                continue;
            names.append(MeetingParticipant::make(name, std::nullopt, MeetingParticipant::Origin::screen));
        }
        // Reached when the roster holds only an active speaker, which is not added, or only blank
        // names and the owner's.
        if (names.isEmpty()) {
            self->setStatus(noNamesMessage());
            self->setIsPulling(false);
            co_return;
        }
        self->mergeIn(names);
        self->setStatus(std::nullopt);
        self->setIsPulling(false);
    };
    return run(this, m_generation, m_sources.readRoster, std::move(ownerName));
}

void ParticipantPrep::startPullFromCalendar(const QString& ownerName)
{
    // The returned task is dropped, which does not stop a QCoro coroutine; the view follows the
    // outcome through isPulling, status and participants.
    pullFromCalendar(ownerName);
}

void ParticipantPrep::startPullFromScreen(const QString& ownerName)
{
    pullFromScreen(ownerName);
}

QString ParticipantPrep::notConnectedMessage()
{
    return pick("캘린더가 연결되어 있지 않아요 (설정 → 커넥터).", "No calendar connected yet (Settings → Connectors).");
}

QString ParticipantPrep::readFailedMessage(const QString& description)
{
    return OvikLanguageResolver::pick(QStringLiteral("캘린더를 못 읽었어요: ") + description,
                                      QStringLiteral("Couldn't read the calendar: ") + description);
}

QString ParticipantPrep::noEventMessage()
{
    return pick("지금 시간대에 잡힌 회의를 못 찾았어요.", "No meeting found around now.");
}

QString ParticipantPrep::noAttendeesMessage(const QString& eventTitle)
{
    const QString quoted = QLatin1Char('"') + eventTitle + QLatin1Char('"');
    return OvikLanguageResolver::pick(quoted + QStringLiteral("에 참석자가 없어요."),
                                      quoted + QStringLiteral(" has no attendees listed."));
}

QString ParticipantPrep::noPermissionMessage()
{
    return pick("화면에서 읽으려면 화면 기록 권한이 필요해요 (설정 → 권한).",
                "Reading the screen needs Screen Recording permission (Settings → Permissions).");
}

QString ParticipantPrep::screenFailedMessage()
{
    return pick("화면에서 참석자를 못 읽었어요. 회의 창이 보이게 두고 다시 눌러주세요.",
                "Couldn't read participants from the screen. Bring the meeting window into view and try again.");
}

QString ParticipantPrep::noNamesMessage()
{
    return pick("회의 화면에서 이름을 못 찾았어요.", "No names found on the meeting screen.");
}

} // namespace ovik
