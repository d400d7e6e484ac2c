#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ovik {

// Payloads of the action tags the companion puts on the last line of a chat
// reply. Each decodes from one JSON object whose keys are the field names;
// unknown keys are ignored, a required key that is missing, null or of another
// JSON type fails the decode, and so does an optional key of another type.

struct CalendarEventDraft {
    QString title;
    QString start;  // local date and time as text, read by startDate()
    std::optional<int> durationMinutes;
    std::optional<QString> location;
    std::optional<QString> description;

    static std::optional<CalendarEventDraft> fromJson(const QByteArray& json);
    QJsonObject toJson() const;

    // The moment named by `start` in local time: "yyyy-MM-dd'T'HH:mm:ss",
    // "yyyy-MM-dd'T'HH:mm" or "yyyy-MM-dd" (midnight), the whole text matching.
    std::optional<QDateTime> startDate() const;

    bool operator==(const CalendarEventDraft&) const = default;
};

struct EmailActionDraft {
    QString to;
    QString subject;
    QString body;  // plain text

    static std::optional<EmailActionDraft> fromJson(const QByteArray& json);
    QJsonObject toJson() const;

    // The body as "<p>…</p>" with &, < and > escaped and line feeds as <br>.
    QString htmlBody() const;

    bool operator==(const EmailActionDraft&) const = default;
};

struct MealActionDraft {
    QString label;
    double calories = 0;
    std::optional<double> proteinGrams;
    std::optional<double> carbsGrams;
    std::optional<double> fatGrams;
    std::optional<QString> at;
    std::optional<QString> note;

    static std::optional<MealActionDraft> fromJson(const QByteArray& json);
    QJsonObject toJson() const;

    // A label that is not blank, and calories above 0 or any gram value present.
    bool isLoggable() const;

    // When the meal was eaten: `at` read as "yyyy-MM-dd'T'HH:mm",
    // "yyyy-MM-dd HH:mm" or "HH:mm" (that clock time on the day of `now`);
    // `now` when absent or unreadable. Local time.
    QDateTime eatenAt(const QDateTime& now) const;

    bool operator==(const MealActionDraft&) const = default;
};

} // namespace ovik
