#include "Intelligence/ComposioCalendar.h"

#include <QList>

#include <optional>

namespace ovik {

namespace {

// The instant at which `zone` shows the wall-clock time `wall` (seconds of
// that date and time read as if it were UTC): the first such instant when the
// clock passes it twice, the end of the gap when it skips it, nothing when the
// zone cannot say.
std::optional<qint64> instantOfWallClock(qint64 wall, const QTimeZone& zone)
{
    constexpr qint64 day = 24 * 3600;
    const qint64 from = wall - 2 * day;
    const qint64 to = wall + 2 * day;

    // The offsets in force around the wall time, as [begin, end) spans of UTC.
    struct Span {
        qint64 begin;
        qint64 end;
        int offset;
    };
    QList<Span> spans;
    const QDateTime fromUtc = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    int offset = zone.offsetFromUtc(fromUtc);
    qint64 begin = from;
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetDataList transitions =
            zone.transitions(fromUtc, QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
        for (const QTimeZone::OffsetData& transition : transitions) {
            const qint64 at = transition.atUtc.toSecsSinceEpoch();
            if (at <= begin)
                continue;
            spans.append({begin, at, offset});
            begin = at;
            offset = transition.offsetFromUtc;
        }
    }
    spans.append({begin, to, offset});

    for (const Span& span : spans) {
        const qint64 instant = wall - span.offset;
        if (instant >= span.begin && instant < span.end)
            return instant;  // spans are in order: the first match is the earliest
    }
    // Skipped: the clock jumps over `wall` at a transition.
    for (qsizetype i = 1; i < spans.size(); ++i) {
        const qint64 at = spans[i].begin;
        if (at + spans[i - 1].offset <= wall && wall < at + spans[i].offset)
            return at;
    }
    return std::nullopt;
}

} // namespace

QDateTime ComposioCalendar::normalizedStart(const QDateTime& start, const QTimeZone& zone)
{
    if (!start.isValid() || !zone.isValid())
        return start;
    const QDateTime local = start.toTimeZone(zone);
    const QTime time = local.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        return start;
    const qint64 wall = QDateTime(local.date(), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
    const std::optional<qint64> instant = instantOfWallClock(wall, zone);
    if (!instant)
        return start;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(*instant, Qt::UTC);
    switch (start.timeSpec()) {
    case Qt::UTC:
        return utc;
    case Qt::LocalTime:
        return utc.toLocalTime();
    case Qt::OffsetFromUTC:
        return utc.toOffsetFromUtc(start.offsetFromUtc());
    case Qt::TimeZone:
        return utc.toTimeZone(start.timeZone());
    }
    return utc;
}

} // namespace ovik
