/*
 * Keeps a day's application timeline, adds up time per application, and decides when the day's
 * digest is due. appending() skips an entry whose application is already last, so an entry marks a
 * switch and its length is derived later from the gap to the next one. The functions that sort
 * work on their own copy of the list and leave the caller's order alone, while appending() trusts
 * the order it is given.
 */
#include "Core/DayLog.h"

#include "Core/CanonicalJson.h"
#include "Core/JsonFields.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace ovik {

using namespace jsonfields;

QJsonObject DayLogTimelineEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("timestamp"), CanonicalJson::date(timestamp, CanonicalJson::DateForm::ReferenceSeconds)},
        {QStringLiteral("bundleId"), bundleId},
        {QStringLiteral("appName"), appName},
    };
}

std::optional<DayLogTimelineEntry> DayLogTimelineEntry::fromJson(const QJsonObject& object)
{
    bool ok = true;
    DayLogTimelineEntry entry;
    // The date form must match the one in toJson(), or a stored number would be read as another
    // moment. One flag collects the result of all three reads and is checked once.
    entry.timestamp = requiredDate(object, QStringLiteral("timestamp"), CanonicalJson::DateForm::ReferenceSeconds, ok);
    entry.bundleId = requiredString(object, QStringLiteral("bundleId"), ok);
    entry.appName = requiredString(object, QStringLiteral("appName"), ok);
    if (!ok)
        return std::nullopt;
    return entry;
}

int DayLogAppSummary::minutes() const
{
    // 89 seconds give 1 minute and 90 give 2; anything shorter, even 0, still shows as 1.
    return std::max(1, int(std::round(seconds / 60.0)));
}

namespace {

void sortByTime(QList<DayLogTimelineEntry>& entries)
{
    // Stable, so entries with equal timestamps keep their given order; the earlier of two such
    // entries gets a length of zero.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DayLogTimelineEntry& a, const DayLogTimelineEntry& b) { return a.timestamp < b.timestamp; });
}

} // namespace

QList<DayLogAppSummary> DayLogTimeline::appSummaries(QList<DayLogTimelineEntry> entries, const QDateTime& now)
{
    sortByTime(entries);
    QList<DayLogAppSummary> totals;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DayLogTimelineEntry& entry = entries.at(i);
        const QDateTime end = i + 1 < entries.size() ? entries.at(i + 1).timestamp : now;
        // With A at 09:00, B at 09:10, A at 09:15 and now 10:30, A gets 600 + 1800 seconds and B
        // 300. A `now` before the last entry would give a negative span, which counts as 0.
        const double span = std::clamp(double(entry.timestamp.msecsTo(end)) / 1000.0, 0.0, 1800.0);
        auto it = index.constFind(entry.bundleId);
        if (it == index.constEnd()) {
            // Stores a position rather than a pointer, because a later append may move the
            // elements of `totals`.
            it = index.insert(entry.bundleId, totals.size());
            totals.append(DayLogAppSummary{entry.bundleId, entry.appName, 0, entry.timestamp});
        }
        DayLogAppSummary& total = totals[*it];
        total.seconds += span;
        // Entries run in time order, so the last write leaves the latest name.
        total.appName = entry.appName;
        total.lastActiveAt = std::max(total.lastActiveAt, entry.timestamp);
    }
    std::stable_sort(totals.begin(), totals.end(), [](const DayLogAppSummary& a, const DayLogAppSummary& b) {
        if (a.seconds != b.seconds)
            return a.seconds > b.seconds;
        // Reached only on equal seconds; if the names tie as well, the stable sort keeps the order
        // of first appearance.
        return QString::localeAwareCompare(a.appName, b.appName) < 0;
    });
    return totals;
}

QString DayLogTimeline::compactText(QList<DayLogTimelineEntry> entries, qsizetype limit, const QTimeZone& clock)
{
    sortByTime(entries);
    if (entries.isEmpty())
        return QStringLiteral("타임라인 없음");
    QStringList pieces;
    // A limit of 0 or less gives an empty string, not the text for an empty timeline.
    for (qsizetype i = 0; i < std::min(limit, entries.size()); ++i) {
        const DayLogTimelineEntry& entry = entries.at(i);
        pieces.append(entry.timestamp.toTimeZone(clock).toString(QStringLiteral("HH:mm")) + QLatin1Char(' ')
                      + entry.appName);
    }
    return pieces.join(QStringLiteral(" -> "));
}

QList<DayLogTimelineEntry> DayLogTimeline::appending(const DayLogTimelineEntry& entry,
                                                     QList<DayLogTimelineEntry> timeline)
{
    // Only the last entry is compared, so A, B, A keeps all three. The existing entry keeps its
    // earlier timestamp, and its span runs from there.
    if (!timeline.isEmpty() && timeline.last().bundleId == entry.bundleId)
        return timeline;
    timeline.append(entry);
    return timeline;
}

bool DayDigestGuard::isDue(const QDateTime& now, bool enabled, int hour, const std::optional<QString>& lastDigestDay,
                           const QTimeZone& calendar)
{
    if (!enabled)
        return false;
    // Compared as text, so `lastDigestDay` must come from dayKey() with the same zone.
    if (lastDigestDay && *lastDigestDay == dayKey(now, calendar))
        return false;
    // With hour 21, 20:59 is not due and 21:00 is; after midnight it is not due again until 21:00.
    // Hour 0 is due all day.
    return now.toTimeZone(calendar).time().hour() >= hour;
}

QString DayDigestGuard::dayKey(const QDateTime& date, const QTimeZone& calendar)
{
    const QDate day = date.toTimeZone(calendar).date();
    const bool valid = day.isValid();
    // An invalid date gives "0000-00-00".
    return QStringLiteral("%1-%2-%3")
        .arg(valid ? day.year() : 0, 4, 10, QLatin1Char('0'))
        .arg(valid ? day.month() : 0, 2, 10, QLatin1Char('0'))
        .arg(valid ? day.day() : 0, 2, 10, QLatin1Char('0'));
}

} // namespace ovik
