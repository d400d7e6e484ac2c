#pragma once

#include "Intelligence/ComposioCalendarReader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovik {

// One person of a recorded meeting as the participants card shows it.
struct SessionParticipant {
    QString name;
    std::optional<QString> email;
    bool isSegmentSpeaker = false;

    // The address lower-cased when present, else the name lower-cased.
    QString id() const;
    friend bool operator==(const SessionParticipant&, const SessionParticipant&) = default;
};

// One pending speaker assignment: renaming a known speaker or participant
// (`existing`), or linking a calendar attendee (`suggestion`).
struct SpeakerEditRequest {
    enum class Kind { existing, suggestion };
    struct Mode {
        Kind kind = Kind::existing;
        QString oldName;                 // existing
        CalendarAttendeeInfo attendee;   // suggestion
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    QUuid id;
    Mode mode;
    QString name;
    QString email;  // empty means none
    // For a suggestion: the speaker to link to; none adds a participant only.
    std::optional<QString> selectedSpeakerName;

    static SpeakerEditRequest forParticipant(const SessionParticipant& participant);
    static SpeakerEditRequest forAttendee(const CalendarAttendeeInfo& attendee, const QStringList& speakerNames);

    // For the views: {id, kind ("existing"/"suggestion"), oldName,
    // attendeeEmail, attendeeName, name, email, selectedSpeakerName (null
    // when none)}.
    QVariantMap toMap() const;
    static std::optional<SpeakerEditRequest> fromMap(const QVariantMap& map);

    friend bool operator==(const SpeakerEditRequest&, const SpeakerEditRequest&) = default;
};

// The entry of the name palette for a name: the sum of its Unicode scalar
// values, made absolute, modulo 8. One name has one colour everywhere.
int paletteIndex(const QString& name);

// The state and the decisions of the participants card of a meeting page:
// the request its popover edits, and the calendar lookup that suggests the
// attendees of the event overlapping the recording. It stores nothing: a
// save is reported through saveSpeaker or addParticipantOnly. GUI thread only.
class ParticipantsCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList participants READ participantsForView WRITE setParticipantsFromView NOTIFY participantsChanged)
    Q_PROPERTY(QStringList speakerNames READ speakerNames WRITE setSpeakerNames NOTIFY speakerNamesChanged)
    Q_PROPERTY(QDateTime sessionStart READ sessionStart WRITE setSessionStart NOTIFY sessionWindowChanged)
    Q_PROPERTY(QDateTime sessionEnd READ sessionEnd WRITE setSessionEnd NOTIFY sessionWindowChanged)
    Q_PROPERTY(QVariantMap editRequest READ editRequestForView NOTIFY editRequestChanged)
    Q_PROPERTY(bool hasEditRequest READ hasEditRequest NOTIFY editRequestChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(QString calendarError READ calendarErrorText NOTIFY calendarErrorChanged)
    Q_PROPERTY(bool hasCalendarError READ hasCalendarError NOTIFY calendarErrorChanged)
    Q_PROPERTY(bool hasSuggestedEvent READ hasSuggestedEvent NOTIFY suggestedEventChanged)
    Q_PROPERTY(QString suggestedEventTitle READ suggestedEventTitle NOTIFY suggestedEventChanged)
    // The suggested event's attendees as {email, displayName, label}.
    Q_PROPERTY(QVariantList suggestedAttendees READ suggestedAttendees NOTIFY suggestedEventChanged)

public:
    explicit ParticipantsCardController(QObject* parent = nullptr);

    QList<SessionParticipant> participants() const { return m_participants; }
    void setParticipants(const QList<SessionParticipant>& participants);
    QVariantList participantsForView() const;
    void setParticipantsFromView(const QVariantList& list);

    QStringList speakerNames() const { return m_speakerNames; }
    void setSpeakerNames(const QStringList& names);
    QDateTime sessionStart() const { return m_sessionStart; }
    void setSessionStart(const QDateTime& start);
    QDateTime sessionEnd() const { return m_sessionEnd; }
    void setSessionEnd(const QDateTime& end);

    std::optional<SpeakerEditRequest> editRequest() const { return m_editRequest; }
    void setEditRequest(const std::optional<SpeakerEditRequest>& request);
    QVariantMap editRequestForView() const;
    bool hasEditRequest() const { return m_editRequest.has_value(); }

    bool isFetching() const { return m_isFetching; }
    std::optional<QString> calendarError() const { return m_calendarError; }
    QString calendarErrorText() const { return m_calendarError.value_or(QString()); }
    bool hasCalendarError() const { return m_calendarError.has_value(); }
    std::optional<CalendarEventInfo> suggestedEvent() const { return m_suggestedEvent; }
    bool hasSuggestedEvent() const { return m_suggestedEvent.has_value(); }
    QString suggestedEventTitle() const { return m_suggestedEvent ? m_suggestedEvent->title : QString(); }
    QVariantList suggestedAttendees() const;

    // A tap on a participant chip or on an attendee chip.
    Q_INVOKABLE void openParticipant(int index);
    Q_INVOKABLE void openAttendee(int index);
    // The popover's Cancel, or a click outside it.
    Q_INVOKABLE void cancelEdit();
    // The popover's Save with its edited copy of the request.
    void save(const SpeakerEditRequest& request);
    Q_INVOKABLE void saveFromView(const QVariantMap& request);

    // Looks up the calendar event that best overlaps the recording.
    QCoro::Task<> pullAttendees();
    Q_INVOKABLE void startPullAttendees();
    // The card shows another recording: no request, no lookup, no error and
    // no suggestion, as on a new card; the answer of a lookup started
    // before lands nowhere.
    Q_INVOKABLE void reset();

    Q_INVOKABLE static int paletteIndexOf(const QString& name) { return paletteIndex(name); }

    // Where the lookup reads the calendar; replaceable in tests.
    using ReaderFactory = std::function<std::optional<ComposioCalendarReader>()>;
    void setReaderFactory(ReaderFactory factory) { m_readerFactory = std::move(factory); }

    // No Google Calendar account linked (a Composio key is there), and no
    // Composio key at all: each says what to do in Settings › Connectors.
    static QString notConnectedMessage();
    static QString noComposioKeyMessage();
    // A Composio key the lookup could use: the connectors' own, or the one
    // in the connections file.
    static bool hasComposioKey();
    static QString noOverlapMessage();
    static QString noAttendeesMessage();

signals:
    // Rename or link a speaker; `email` is null when none.
    void saveSpeaker(const QString& oldName, const QString& newName, const QVariant& email);
    // Add a participant who is no transcript speaker.
    void addParticipantOnly(const QString& name, const QString& email);

    void participantsChanged();
    void speakerNamesChanged();
    void sessionWindowChanged();
    void editRequestChanged();
    void isFetchingChanged();
    void calendarErrorChanged();
    void suggestedEventChanged();

private:
    void setIsFetching(bool fetching);
    void setCalendarError(const std::optional<QString>& error);
    void setSuggestedEvent(const std::optional<CalendarEventInfo>& event);

    QList<SessionParticipant> m_participants;
    QStringList m_speakerNames;
    QDateTime m_sessionStart;
    QDateTime m_sessionEnd;
    std::optional<SpeakerEditRequest> m_editRequest;
    bool m_isFetching = false;
    std::optional<QString> m_calendarError;
    std::optional<CalendarEventInfo> m_suggestedEvent;
    ReaderFactory m_readerFactory;
    // Bumped by reset(): a lookup's answer is taken only by the card it
    // was started for.
    int m_lookup = 0;
};

} // namespace ovik
