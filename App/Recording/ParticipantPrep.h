#pragma once

#include "Core/MeetingNotes.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovik {

class ComposioCalendarReader;
struct MeetingRoster;

// The people who attend the meeting that is about to be recorded: typed in
// the participants window, pulled from the calendar event running now (or
// starting shortly), or read from the meeting window. The hub owns one and
// resets it whenever it opens the participants window; the list becomes the
// recording's planned participants. GUI thread only; nothing is stored.
class ParticipantPrep : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each participant as {id, name, email, origin, tooltip} for the views.
    Q_PROPERTY(QVariantList participants READ participantsForView NOTIFY participantsChanged)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY participantsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool hasCalendarEventTitle READ hasCalendarEventTitle NOTIFY calendarEventTitleChanged)
    Q_PROPERTY(QString calendarEventTitle READ calendarEventTitleText NOTIFY calendarEventTitleChanged)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool isPulling READ isPulling WRITE setIsPulling NOTIFY isPullingChanged)

public:
    explicit ParticipantPrep(QObject* parent = nullptr);
    ~ParticipantPrep() override;

    const QList<MeetingParticipant>& participants() const { return m_participants; }
    void setParticipants(const QList<MeetingParticipant>& participants);
    QVariantList participantsForView() const;
    int participantCount() const { return int(m_participants.size()); }

    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);

    std::optional<QString> calendarEventTitle() const { return m_calendarEventTitle; }
    void setCalendarEventTitle(const std::optional<QString>& title);
    bool hasCalendarEventTitle() const { return m_calendarEventTitle.has_value(); }
    QString calendarEventTitleText() const { return m_calendarEventTitle.value_or(QString()); }

    std::optional<QString> status() const { return m_status; }
    void setStatus(const std::optional<QString>& status);
    bool hasStatus() const { return m_status.has_value(); }
    QString statusText() const { return m_status.value_or(QString()); }

    bool isPulling() const { return m_isPulling; }
    void setIsPulling(bool pulling);

    // Back to the empty state for the next meeting. A pull still running
    // then ends without touching this object.
    Q_INVOKABLE void reset();

    // Splits the draft at commas, semicolons, line breaks and tabs and adds
    // each name as typed; an empty result leaves list and draft alone.
    Q_INVOKABLE void commitDraft();
    // Removes every participant whose identity is `id`.
    Q_INVOKABLE void remove(const QString& id);

    // Adds the attendees of the calendar event running now, else of the one
    // starting within 15 minutes; the owner is left out.
    QCoro::Task<> pullFromCalendar(QString ownerName);
    // Adds the names the meeting window shows; the owner is left out.
    QCoro::Task<> pullFromScreen(QString ownerName);
    // The same for the views, which do not wait.
    Q_INVOKABLE void startPullFromCalendar(const QString& ownerName);
    Q_INVOKABLE void startPullFromScreen(const QString& ownerName);

    // Where the pulls look; replaceable in tests.
    struct Sources {
        std::function<std::optional<ComposioCalendarReader>()> calendarReader;
        std::function<QCoro::Task<std::optional<MeetingRoster>>()> readRoster;
        std::function<bool()> screenAccess;
        std::function<QDateTime()> now;
    };
    static Sources systemSources();
    void setSources(Sources sources);

    // The name a calendar attendee is listed under: the trimmed display
    // name, else the first non-empty piece of the address split at "@".
    static QString attendeeName(const QString& email, const std::optional<QString>& displayName);

    // The status messages, in the current language.
    static QString notConnectedMessage();
    static QString readFailedMessage(const QString& description);
    static QString noEventMessage();
    static QString noAttendeesMessage(const QString& eventTitle);
    static QString noPermissionMessage();
    static QString screenFailedMessage();
    static QString noNamesMessage();

signals:
    void participantsChanged();
    void draftChanged();
    void calendarEventTitleChanged();
    void statusChanged();
    void isPullingChanged();

private:
    void mergeIn(const QList<MeetingParticipant>& incoming);

    QList<MeetingParticipant> m_participants;
    QString m_draft;
    std::optional<QString> m_calendarEventTitle;
    std::optional<QString> m_status;
    bool m_isPulling = false;
    // Moves at every reset; a pull that finds it moved drops its result.
    quint64 m_generation = 0;
    Sources m_sources;
};

} // namespace ovik
