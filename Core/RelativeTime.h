#pragma once

#include <QDateTime>
#include <QString>

namespace ovik {

// How far a moment lies from a reference time, in words of the current
// language (OvikLanguageResolver), for every view that says "5 minutes ago".
//
// relativeTimeText: the largest whole unit that fits (seconds, minutes,
// hours, days, weeks, months of 30 days, years of 365 days), truncated:
// "10 minutes ago", "in 2 hours", "1 day ago" / "10분 전", "2시간 후",
// "1일 전". A moment equal to the reference is "0 seconds ago" / "0초 전".
QString relativeTimeText(const QDateTime& date, const QDateTime& reference);

// A running duration told in its two largest non-zero units, abbreviated, as
// a live "time since" label shows it: "45 sec", "2 min, 5 sec",
// "1 hr, 3 min", "2 days, 4 hr" / "45초", "2분 5초", "1시간 3분", "2일 4시간".
// Negative durations count as zero ("0 sec" / "0초").
QString relativeDurationText(qint64 seconds);

} // namespace ovik
