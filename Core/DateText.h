#pragma once

#include <QString>

class QDate;
class QDateTime;
class QTime;

namespace ovik {

// Dates and times as the interface shows them, in the interface language's
// own order: Korean "12월 17일 (목)", "오전 11:27"; English "Thu, Dec 17",
// "11:27 AM". Date-times are shown in local time. Stored titles whose
// pattern is fixed do not come through here. The overloads without
// `korean` follow the current interface language.
namespace DateText {

// 12월 17일 | Dec 17
QString shortDay(const QDate& date, bool korean);
// 2026년 12월 17일 | Dec 17, 2026
QString shortDayWithYear(const QDate& date, bool korean);
// 12월 17일 (목) | Thu, Dec 17
QString day(const QDate& date, bool korean);
// 2026년 12월 17일 (목) | Thu, Dec 17, 2026
QString dayWithYear(const QDate& date, bool korean);
// 오전 11:27 | 11:27 AM
QString time(const QTime& time, bool korean);
// 12월 17일 오전 11:27 | Dec 17, 11:27 AM
QString shortDayTime(const QDateTime& dateTime, bool korean);
// The day as shortDay, with the year when it is not `today`'s year:
// 12월 17일 | Dec 17, but 2027년 1월 4일 | Jan 4, 2027
QString compactDay(const QDate& date, const QDate& today, bool korean);
// The same with the time of day: 12월 17일 오후 3:04 | Dec 17, 3:04 PM, but
// 2025년 9월 21일 오후 2:05 | Sep 21, 2025, 2:05 PM
QString compactDayTime(const QDateTime& dateTime, const QDate& today, bool korean);

QString shortDay(const QDate& date);
QString shortDayWithYear(const QDate& date);
QString day(const QDate& date);
QString dayWithYear(const QDate& date);
QString time(const QTime& time);
QString shortDayTime(const QDateTime& dateTime);
// Against today's local date.
QString compactDay(const QDate& date);
QString compactDayTime(const QDateTime& dateTime);

} // namespace DateText

} // namespace ovik
