/*
 * Decodes the three draft payloads from JSON, encodes them again, and derives times, HTML and a
 * loggable check from their fields. Each fromJson parses the bytes to an object, reads the fields
 * through one Reader and looks at its `ok` flag once at the end, so a single bad field discards
 * the whole draft. The time readers try fixed patterns in turn and take the first that fits.
 */
#include "Intelligence/ActionDrafts.h"

#include "Intelligence/ComposioCalendar.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTime>

#include <cmath>

namespace ovik {
namespace {

// Reads one object member by the decoding rules shared by the three payloads.
// `ok` turns false when a required member is missing/null/mistyped or an
// optional one is present with another type.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}
    // No method sets this back to true, so one test after the last read covers all fields.
    bool ok = true;

    QString requiredString(const char* key)
    {
        // A missing key yields an undefined value, which is not a string, so missing, null and
        // mistyped all take the one branch below. An empty string passes.
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isString()) {
            ok = false;
            return {};
        }
        return v.toString();
    }
    double requiredNumber(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // A number in quotes is a string and fails here. The 0 returned is only a filler, since
        // the callers drop the draft when `ok` is false.
        if (!v.isDouble()) {
            ok = false;
            return 0;
        }
        return v.toDouble();
    }
    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // An explicit null counts as absent and leaves `ok` as it was.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            ok = false;
            return std::nullopt;
        }
        return v.toString();
    }
    std::optional<double> optionalNumber(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble()) {
            ok = false;
            return std::nullopt;
        }
        return v.toDouble();
    }
    std::optional<int> optionalInteger(const char* key)
    {
        // A mistyped value has already cleared `ok` in optionalNumber, so an empty result needs no
        // second look here.
        const std::optional<double> d = optionalNumber(key);
        if (!d)
            return std::nullopt;
        // A whole number only, within the range of an int.
        if (std::trunc(*d) != *d || std::fabs(*d) > 2147483647.0) {
            // 30.0 passes and becomes 30, 30.5 fails the first test and 3000000000 the second. The
            // cast below would be undefined for a value outside the range of an int.
            ok = false;
            return std::nullopt;
        }
        return int(*d);
    }

private:
    // A reference, not a copy: the parsed object must outlive the reader, as the local `object` in
    // each fromJson does.
    const QJsonObject& m_object;
};

std::optional<QJsonObject> parseObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A top-level array parses without error, hence the second test.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Parses `text` whole against one pattern, in local time.
std::optional<QDateTime> parseLocal(const QString& text, const QString& pattern)
{
    const QDateTime dt = QDateTime::fromString(text, pattern);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

} // namespace

std::optional<CalendarEventDraft> CalendarEventDraft::fromJson(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    Reader r(*object);
    CalendarEventDraft d;
    d.title = r.requiredString("title");
    d.start = r.requiredString("start");
    d.durationMinutes = r.optionalInteger("durationMinutes");
    d.location = r.optionalString("location");
    d.description = r.optionalString("description");
    if (!r.ok)
        return std::nullopt;
    return d;
}

QJsonObject CalendarEventDraft::toJson() const
{
    // Required fields are written even when empty. An absent optional leaves no key at all, which
    // fromJson reads back as absent.
    QJsonObject o{{"title", title}, {"start", start}};
    if (durationMinutes)
        o.insert("durationMinutes", *durationMinutes);
    if (location)
        o.insert("location", *location);
    if (description)
        o.insert("description", *description);
    return o;
}

std::optional<QDateTime> CalendarEventDraft::startDate() const
{
    // Each pattern must match the whole text, so a time without seconds fails the first and is
    // read by the second.
    for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd"}) {
        if (auto dt = parseLocal(start, QLatin1String(pattern)))
            return dt;
    }
    return std::nullopt;
}

std::optional<EmailActionDraft> EmailActionDraft::fromJson(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    Reader r(*object);
    EmailActionDraft d;
    d.to = r.requiredString("to");
    d.subject = r.requiredString("subject");
    d.body = r.requiredString("body");
    if (!r.ok)
        return std::nullopt;
    return d;
}

QJsonObject EmailActionDraft::toJson() const
{
    return QJsonObject{{"to", to}, {"subject", subject}, {"body", body}};
}

QString EmailActionDraft::htmlBody() const
{
    QString html = body;
    // The ampersand goes first, or the "&lt;" made below would become "&amp;lt;". Line feeds go
    // last, or the brackets of "<br>" would be escaped too.
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    html.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    html.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<p>") + html + QLatin1String("</p>");
}

std::optional<MealActionDraft> MealActionDraft::fromJson(const QByteArray& json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    Reader r(*object);
    MealActionDraft d;
    d.label = r.requiredString("label");
    // Zero or a negative number decodes; whether the meal is worth logging is left to
    // isLoggable().
    d.calories = r.requiredNumber("calories");
    d.proteinGrams = r.optionalNumber("proteinGrams");
    d.carbsGrams = r.optionalNumber("carbsGrams");
    d.fatGrams = r.optionalNumber("fatGrams");
    d.at = r.optionalString("at");
    d.note = r.optionalString("note");
    if (!r.ok)
        return std::nullopt;
    return d;
}

QJsonObject MealActionDraft::toJson() const
{
    QJsonObject o{{"label", label}, {"calories", calories}};
    if (proteinGrams)
        o.insert("proteinGrams", *proteinGrams);
    if (carbsGrams)
        o.insert("carbsGrams", *carbsGrams);
    if (fatGrams)
        o.insert("fatGrams", *fatGrams);
    if (at)
        o.insert("at", *at);
    if (note)
        o.insert("note", *note);
    return o;
}

bool MealActionDraft::isLoggable() const
{
    if (label.trimmed().isEmpty())
        return false;
    // Grams count by being present, not by their size: with calories 0, a proteinGrams of 0 is
    // enough to return true.
    return calories > 0 || proteinGrams || carbsGrams || fatGrams;
}

QDateTime MealActionDraft::eatenAt(const QDateTime& now) const
{
    if (!at || at->isEmpty())
        return now;
    // These texts carry their own day, so `now` plays no part in them.
    for (const char* pattern : {"yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd HH:mm"}) {
        if (auto dt = parseLocal(*at, QLatin1String(pattern)))
            return *dt;
    }
    // Only a bare clock time such as "12:30" is left to try. It takes its day from `now` converted
    // to local time, because 23:30 UTC is already the next day at UTC+9.
    const QTime clock = QTime::fromString(*at, QStringLiteral("HH:mm"));
    if (!clock.isValid())
        return now;
    // On the day of `now`; a clock time skipped by a daylight-saving change
    // becomes the first moment after the gap, one passed twice the first.
    const std::optional<QDateTime> moment = ComposioCalendar::wallClockMoment(
        now.toLocalTime().date(), QTime(clock.hour(), clock.minute(), 0), QTimeZone::systemTimeZone());
    // When no moment comes back, the meal falls to `now`, just as with unreadable text.
    return moment ? moment->toLocalTime() : now;
}

} // namespace ovik
