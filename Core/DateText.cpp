/*
 * Turns dates and times into display text, with Korean assembled by hand and English month and
 * weekday names taken from a fixed US locale. The overloads that take `korean` do the work; the
 * others look up the language, and today's date where needed, on each call and forward. Longer
 * forms are built from shorter ones, and invalid input gives an empty string.
 */
#include "Core/DateText.h"

#include "Core/OvikLanguageResolver.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace ovik::DateText {

namespace {

const QLocale& english()
{
    // Fixed, so that month and weekday names stay English whatever the system locale is.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString koreanMonthDay(const QDate& date)
{
    return QString::number(date.month()) + QStringLiteral("월 ") + QString::number(date.day()) + QStringLiteral("일");
}

QString koreanWeekday(const QDate& date)
{
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Thursday, 4, reads names[3], "목". An
    // invalid date gives 0 and would read before the array, so callers check validity first.
    static const char16_t names[] = u"월화수목금토일";
    return QStringLiteral(" (") + QChar(names[date.dayOfWeek() - 1]) + QLatin1Char(')');
}

QString koreanYear(const QDate& date)
{
    return QString::number(date.year()) + QStringLiteral("년 ");
}

} // namespace

QString shortDay(const QDate& date, bool korean)
{
    if (!date.isValid())
        return {};
    return korean ? koreanMonthDay(date) : english().toString(date, QStringLiteral("MMM d"));
}

QString shortDayWithYear(const QDate& date, bool korean)
{
    if (!date.isValid())
        return {};
    return korean ? koreanYear(date) + koreanMonthDay(date) : english().toString(date, QStringLiteral("MMM d, yyyy"));
}

QString day(const QDate& date, bool korean)
{
    if (!date.isValid())
        return {};
    return korean ? koreanMonthDay(date) + koreanWeekday(date) : english().toString(date, QStringLiteral("ddd, MMM d"));
}

QString dayWithYear(const QDate& date, bool korean)
{
    if (!date.isValid())
        return {};
    return korean ? koreanYear(date) + koreanMonthDay(date) + koreanWeekday(date)
                  : english().toString(date, QStringLiteral("ddd, MMM d, yyyy"));
}

QString time(const QTime& time, bool korean)
{
    if (!time.isValid())
        return {};
    // Hours 0 and 12 both show as 12, and 13 shows as 1: 00:05 is "12:05 AM" and 12:05 is "12:05
    // PM".
    const int twelve = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString clock = QString::number(twelve) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
    if (korean)
        return (time.hour() < 12 ? QStringLiteral("오전 ") : QStringLiteral("오후 ")) + clock;
    return clock + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString shortDayTime(const QDateTime& dateTime, bool korean)
{
    if (!dateTime.isValid())
        return {};
    // Converted once, before the split, so that day and time come from the same local moment; the
    // local day can differ from the stored one.
    const QDateTime local = dateTime.toLocalTime();
    return shortDay(local.date(), korean) + (korean ? QStringLiteral(" ") : QStringLiteral(", "))
        + time(local.time(), korean);
}

QString compactDay(const QDate& date, const QDate& today, bool korean)
{
    // The year shows for past and future years alike: 31 December 2026 seen on 1 January 2027 has
    // it, though only a day has passed. An invalid date comes out empty on either branch.
    return date.year() == today.year() ? shortDay(date, korean) : shortDayWithYear(date, korean);
}

QString compactDayTime(const QDateTime& dateTime, const QDate& today, bool korean)
{
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    // The comparison uses the local date, so `today` must be a local date too.
    return compactDay(local.date(), today, korean) + (korean ? QStringLiteral(" ") : QStringLiteral(", "))
        + time(local.time(), korean);
}

QString shortDay(const QDate& date) { return shortDay(date, OvikLanguageResolver::isKorean()); }
QString shortDayWithYear(const QDate& date) { return shortDayWithYear(date, OvikLanguageResolver::isKorean()); }
QString day(const QDate& date) { return day(date, OvikLanguageResolver::isKorean()); }
QString dayWithYear(const QDate& date) { return dayWithYear(date, OvikLanguageResolver::isKorean()); }
// The parameter is not called `time`, because that name would hide the function being called.
QString time(const QTime& value) { return time(value, OvikLanguageResolver::isKorean()); }
QString shortDayTime(const QDateTime& dateTime) { return shortDayTime(dateTime, OvikLanguageResolver::isKorean()); }
QString compactDay(const QDate& date)
{
    return compactDay(date, QDate::currentDate(), OvikLanguageResolver::isKorean());
}
QString compactDayTime(const QDateTime& dateTime)
{
    // currentDate() is the local date, matching the local conversion in the overload called here.
    return compactDayTime(dateTime, QDate::currentDate(), OvikLanguageResolver::isKorean());
}

} // namespace ovik::DateText
