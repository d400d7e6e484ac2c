#pragma once

#include "Core/CanonicalJson.h"
#include "Core/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

namespace ovik {

// One attendee of a meeting.
struct MeetingParticipant {
    enum class Origin { typed, calendar, screen };

    QString name;
    std::optional<QString> email;
    Origin origin = Origin::typed;

    // Trims the name and the address of white space and line breaks at both
    // ends; an address with nothing left becomes absent.
    static MeetingParticipant make(const QString& name, const std::optional<QString>& email, Origin origin);

    // The address lower-cased when present and not empty, else the name lower-cased.
    QString id() const;

    // Adds `incoming` to `current` in order: an entry with an empty name is
    // skipped; a match (equal addresses ignoring case when both have one,
    // else equal names ignoring case) updates the first matching entry in
    // place (it takes a missing address; a typed name wins over a calendar or
    // screen one); anything else is appended. Entries are never removed.
    static QList<MeetingParticipant> merge(const QList<MeetingParticipant>& incoming,
                                           QList<MeetingParticipant> current);
    // The non-empty names other than the owner's (compared ignoring case), in
    // list order; duplicates stay.
    static QList<QString> otherNames(const QList<MeetingParticipant>& participants, const QString& ownerName);

    // {"name", "email" (left out when absent), "origin"}. Decoding needs name
    // and a known origin; values are taken as they are (no trimming).
    QJsonObject toJson() const;
    static std::optional<MeetingParticipant> fromJson(const QJsonObject& object);

    friend bool operator==(const MeetingParticipant&, const MeetingParticipant&) = default;
};

QString toRaw(MeetingParticipant::Origin origin);
template <>
std::optional<MeetingParticipant::Origin> fromRaw<MeetingParticipant::Origin>(const QString& raw);
inline size_t qHash(MeetingParticipant::Origin origin, size_t seed = 0) { return ::qHash(toRaw(origin), seed); }
size_t qHash(const MeetingParticipant& participant, size_t seed = 0);

// What a summarizer makes of a meeting.
struct MeetingNotes {
    struct ActionItem {
        std::optional<QUuid> id;
        QString text;
        std::optional<QString> assigneeName;
        std::optional<QDateTime> due;
        std::optional<QString> todoTaskUID;
        std::optional<QString> calendarEventID;

        bool isLinked() const { return todoTaskUID.has_value() || calendarEventID.has_value(); }

        // Only the keys of present fields are written. Dates in `form`
        // (stored JSON uses seconds since 2001, the default).
        QJsonObject toJson(CanonicalJson::DateForm form = CanonicalJson::DateForm::ReferenceSeconds) const;
        static std::optional<ActionItem> fromJson(
            const QJsonObject& object, CanonicalJson::DateForm form = CanonicalJson::DateForm::ReferenceSeconds);
    };

    QString title;
    QString summaryMarkdown;
    QList<QString> decisions;
    QList<ActionItem> actionItems;
    std::optional<QString> enhancedNotesMarkdown;
    // Notes made by the service asked second because the one asked first
    // failed: that failure (null when the first service made them). Not
    // part of the notes; never written out.
    std::exception_ptr firstServiceFailure;

    QJsonObject toJson(CanonicalJson::DateForm form = CanonicalJson::DateForm::ReferenceSeconds) const;
    static std::optional<MeetingNotes> fromJson(
        const QJsonObject& object, CanonicalJson::DateForm form = CanonicalJson::DateForm::ReferenceSeconds);
};

// The three kinds of note output.
enum class NoteStyle { meetingSummary, enhancedNotes, actionItems };
QString toRaw(NoteStyle style);
template <>
std::optional<NoteStyle> fromRaw<NoteStyle>(const QString& raw);
template <>
QList<NoteStyle> allCases<NoteStyle>();
inline size_t qHash(NoteStyle style, size_t seed = 0) { return ::qHash(toRaw(style), seed); }

} // namespace ovik
