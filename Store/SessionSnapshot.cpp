/*
 * Converts a snapshot of one recording to relay JSON and back, as an object or as bytes. The byte
 * forms only wrap the object forms, so the rules on keys and types live in toJson and fromJson.
 * Reading is all or nothing: one bad field discards the whole snapshot.
 */
#include "Store/SessionSnapshot.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"
#include "Store/RelayCodec.h"

namespace ovik {

using namespace jsonfields;

QJsonObject SessionSnapshot::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), CanonicalJson::uuidText(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), RelayCodec::date(createdAt)},
        {QStringLiteral("transcriptMarkdown"), transcriptMarkdown},
    };
    if (notes)
        object.insert(QStringLiteral("notes"), notes->toJson(CanonicalJson::DateForm::Iso8601));
    return object;
}

std::optional<SessionSnapshot> SessionSnapshot::fromJson(const QJsonObject& object)
{
    // Shared by all the reads below and tested once at the end, so it must not be set back to true
    // in between.
    bool ok = true;
    SessionSnapshot snapshot;
    snapshot.id = requiredUuid(object, QStringLiteral("id"), ok);
    snapshot.title = requiredString(object, QStringLiteral("title"), ok);
    snapshot.createdAt = requiredDate(object, QStringLiteral("createdAt"), CanonicalJson::DateForm::Iso8601, ok);
    snapshot.transcriptMarkdown = requiredString(object, QStringLiteral("transcriptMarkdown"), ok);
    // Missing notes are fine, but notes that are present and unreadable are an error, so the two
    // cases are kept apart.
    if (!isAbsent(object, QStringLiteral("notes"))) {
        const QJsonValue value = object.value(QStringLiteral("notes"));
        snapshot.notes = value.isObject() ? MeetingNotes::fromJson(value.toObject(), CanonicalJson::DateForm::Iso8601)
                                          : std::nullopt;
        if (!snapshot.notes)
            ok = false;
    }
    if (!ok)
        return std::nullopt;
    return snapshot;
}

QByteArray SessionSnapshot::encode() const
{
    return RelayCodec::encode(toJson());
}

std::optional<SessionSnapshot> SessionSnapshot::decode(const QByteArray& json)
{
    const auto object = RelayCodec::decodeObject(json);
    // Bytes that do not decode to an object give no value, just as an object with bad fields does.
    return object ? fromJson(*object) : std::nullopt;
}

} // namespace ovik
