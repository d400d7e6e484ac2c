#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class QTimeZone;

namespace ovik {

// The shared text forms of the vitals domain. The "calendar" is the
// Gregorian calendar in a time zone.
class VitalsFormat {
public:
    VitalsFormat() = delete;

    // "%04d-%02d-%02d" of the date's year, month and day in `calendar`.
    static QString dayKey(const QDateTime& date, const QTimeZone& calendar);

    // The start of the day a key names, in `calendar`. The text is split at
    // hyphens, empty and non-numeric pieces are dropped, and exactly three
    // numbers must remain (year, month, day); else nothing. Numbers out of
    // range roll over as a lenient calendar does (month 13 is January of the
    // next year, 31 April is 1 May).
    static std::optional<QDateTime> date(const QString& fromDayKey, const QTimeZone& calendar);

    // A duration in the app's language: "—" below one minute, "45m"/"45분",
    // "2h"/"2시간", "1h 30m"/"1시간 30분".
    static QString minutesText(qint64 minutes);

    // "%02d:00–%02d:00" of an hour and the next hour modulo 24 (en dash).
    static QString hourWindowText(qint64 hour);
};

} // namespace ovik
