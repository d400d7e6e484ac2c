#include "Core/MeetingNotes.h"

#include "Core/JsonFields.h"

#include <QJsonArray>

namespace ovik {

using namespace jsonfields;

// MeetingParticipant

QString toRaw(MeetingParticipant::Origin origin)
{
    switch (origin) {
    case MeetingParticipant::Origin::typed: return QStringLiteral("typed");
    case MeetingParticipant::Origin::calendar: return QStringLiteral("calendar");
    case MeetingParticipant::Origin::screen: return QStringLiteral("screen");
    }
    return QString();
}

template <>
std::optional<MeetingParticipant::Origin> fromRaw<MeetingParticipant::Origin>(const QString& raw)
{
    using O = MeetingParticipant::Origin;
    for (const O origin : {O::typed, O::calendar, O::screen}) {
        if (toRaw(origin) == raw)
            return origin;
    }
    return std::nullopt;
}

size_t qHash(const MeetingParticipant& participant, size_t seed)
{
    return qHashMulti(seed, participant.name, participant.email.has_value(),
                      participant.email.value_or(QString()), toRaw(participant.origin));
}

MeetingParticipant MeetingParticipant::make(const QString& name, const std::optional<QString>& email, Origin origin)
{
    MeetingParticipant participant;
    participant.name = name.trimmed();
    if (email) {
        const QString trimmed = email->trimmed();
        if (!trimmed.isEmpty())
            participant.email = trimmed;
    }
    participant.origin = origin;
    return participant;
}

QString MeetingParticipant::id() const
{
    if (email && !email->isEmpty())
        return email->toLower();
    return name.toLower();
}

QList<MeetingParticipant> MeetingParticipant::merge(const QList<MeetingParticipant>& incoming,
                                                    QList<MeetingParticipant> current)
{
    for (const MeetingParticipant& participant : incoming) {
        if (participant.name.isEmpty())
            continue;
        qsizetype found = -1;
        for (qsizetype i = 0; i < current.size(); ++i) {
            const MeetingParticipant& entry = current.at(i);
            bool matches;
            if (entry.email && participant.email)
                matches = entry.email->toLower() == participant.email->toLower();
            else
                matches = entry.name.compare(participant.name, Qt::CaseInsensitive) == 0;
            if (matches) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            current.append(participant);
            continue;
        }
        MeetingParticipant& entry = current[found];
        if (!entry.email && participant.email)
            entry.email = participant.email;
        if (entry.origin != Origin::typed && participant.origin == Origin::typed) {
            entry.name = participant.name;
            entry.origin = Origin::typed;
        }
    }
    return current;
}

QList<QString> MeetingParticipant::otherNames(const QList<MeetingParticipant>& participants,
                                              const QString& ownerName)
{
    QList<QString> names;
    for (const MeetingParticipant& participant : participants) {
        if (participant.name.isEmpty() || participant.name.compare(ownerName, Qt::CaseInsensitive) == 0)
            continue;
        names.append(participant.name);
    }
    return names;
}

QJsonObject MeetingParticipant::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("origin"), toRaw(origin)}};
    putOptional(object, QStringLiteral("email"), email);
    return object;
}

std::optional<MeetingParticipant> MeetingParticipant::fromJson(const QJsonObject& object)
{
    bool ok = true;
    MeetingParticipant participant;
    participant.name = requiredString(object, QStringLiteral("name"), ok);
    participant.email = optionalString(object, QStringLiteral("email"), ok);
    const auto origin = fromRaw<Origin>(requiredString(object, QStringLiteral("origin"), ok));
    if (!ok || !origin)
        return std::nullopt;
    participant.origin = *origin;
    return participant;
}

// MeetingNotes

QJsonObject MeetingNotes::ActionItem::toJson(CanonicalJson::DateForm form) const
{
    QJsonObject object{{QStringLiteral("text"), text}};
    putOptional(object, QStringLiteral("id"), id, [](const QUuid& u) { return CanonicalJson::uuidText(u); });
    putOptional(object, QStringLiteral("assigneeName"), assigneeName);
    putOptional(object, QStringLiteral("due"), due,
                [form](const QDateTime& d) { return CanonicalJson::date(d, form); });
    putOptional(object, QStringLiteral("todoTaskUID"), todoTaskUID);
    putOptional(object, QStringLiteral("calendarEventID"), calendarEventID);
    return object;
}

std::optional<MeetingNotes::ActionItem> MeetingNotes::ActionItem::fromJson(const QJsonObject& object,
                                                                           CanonicalJson::DateForm form)
{
    bool ok = true;
    ActionItem item;
    item.text = requiredString(object, QStringLiteral("text"), ok);
    item.id = optionalUuid(object, QStringLiteral("id"), ok);
    item.assigneeName = optionalString(object, QStringLiteral("assigneeName"), ok);
    item.due = optionalDate(object, QStringLiteral("due"), form, ok);
    item.todoTaskUID = optionalString(object, QStringLiteral("todoTaskUID"), ok);
    item.calendarEventID = optionalString(object, QStringLiteral("calendarEventID"), ok);
    if (!ok)
        return std::nullopt;
    return item;
}

QJsonObject MeetingNotes::toJson(CanonicalJson::DateForm form) const
{
    QJsonArray items;
    for (const ActionItem& item : actionItems)
        items.append(item.toJson(form));
    QJsonObject object{
        {QStringLiteral("title"), title},
        {QStringLiteral("summaryMarkdown"), summaryMarkdown},
        {QStringLiteral("decisions"), QJsonArray::fromStringList(decisions)},
        {QStringLiteral("actionItems"), items},
    };
    putOptional(object, QStringLiteral("enhancedNotesMarkdown"), enhancedNotesMarkdown);
    return object;
}

std::optional<MeetingNotes> MeetingNotes::fromJson(const QJsonObject& object, CanonicalJson::DateForm form)
{
    bool ok = true;
    MeetingNotes notes;
    notes.title = requiredString(object, QStringLiteral("title"), ok);
    notes.summaryMarkdown = requiredString(object, QStringLiteral("summaryMarkdown"), ok);
    notes.decisions = requiredStringArray(object, QStringLiteral("decisions"), ok);
    for (const QJsonValue& value : requiredArray(object, QStringLiteral("actionItems"), ok)) {
        const auto item = value.isObject() ? ActionItem::fromJson(value.toObject(), form) : std::nullopt;
        if (!item)
            return std::nullopt;
        notes.actionItems.append(*item);
    }
    notes.enhancedNotesMarkdown = optionalString(object, QStringLiteral("enhancedNotesMarkdown"), ok);
    if (!ok)
        return std::nullopt;
    return notes;
}

// NoteStyle

QString toRaw(NoteStyle style)
{
    switch (style) {
    case NoteStyle::meetingSummary: return QStringLiteral("meetingSummary");
    case NoteStyle::enhancedNotes: return QStringLiteral("enhancedNotes");
    case NoteStyle::actionItems: return QStringLiteral("actionItems");
    }
    return QString();
}

template <>
std::optional<NoteStyle> fromRaw<NoteStyle>(const QString& raw)
{
    for (const NoteStyle style : allCases<NoteStyle>()) {
        if (toRaw(style) == raw)
            return style;
    }
    return std::nullopt;
}

template <>
QList<NoteStyle> allCases<NoteStyle>()
{
    return {NoteStyle::meetingSummary, NoteStyle::enhancedNotes, NoteStyle::actionItems};
}

} // namespace ovik
