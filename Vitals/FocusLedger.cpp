/*
 * Tallies the focus sessions of a list of day records into totals and a best day, and sets two
 * neighbouring stretches of records against each other. The trend cuts the history into two slices
 * and runs the same tally on both. Ratios are worked out on request from the stored totals and are
 * absent when there is nothing to divide by.
 */
#include "Vitals/FocusLedger.h"

#include "Vitals/DailyVitals.h"
#include "Vitals/VitalsNumbers.h"

#include <QMap>

namespace ovik {

namespace {

// A session's whole minutes; nothing for one of no or negative length.
qint64 sessionMinutes(const FocusSession& session)
{
    // An end before the start gives a negative span; counting it as 0 keeps it from lowering the
    // totals.
    const qint64 whole = vitals::wholeMinutes(session.startedAt.msecsTo(session.endedAt));
    return whole > 0 ? whole : 0;
}

} // namespace

const FocusLedger& FocusLedger::empty()
{
    static const FocusLedger ledger;
    return ledger;
}

bool FocusLedger::isEmpty() const
{
    return solmMinutes == 0 && absorbed == 0 && escalated == 0 && loopsClosed == 0;
}

std::optional<double> FocusLedger::absorbRate() const
{
    const qint64 total = absorbed + escalated;
    if (total <= 0)
        return std::nullopt;
    return double(absorbed) / double(total);
}

std::optional<qint64> FocusLedger::averageSessionMinutes() const
{
    if (sessionCount <= 0)
        return std::nullopt;
    return vitals::rounded(double(solmMinutes) / double(sessionCount));
}

qint64 FocusLedgerTrend::minutesChange() const
{
    return current.solmMinutes - previous.solmMinutes;
}

std::optional<qint64> FocusLedgerTrend::minutesChangePercent() const
{
    if (previous.solmMinutes < 1)
        return std::nullopt;
    const double before = double(previous.solmMinutes);
    // From 120 to 150 minutes gives 30 / 120 * 100 = 25, and from 120 to 90 gives -25.
    return vitals::rounded((double(current.solmMinutes) - before) / before * 100.0);
}

bool FocusLedgerTrend::isImproving() const
{
    return current.solmMinutes > previous.solmMinutes;
}

bool FocusLedgerTrend::hasPrevious() const
{
    // Judged by tallies, not by records: a previous period of seven days without sessions or
    // closed loops counts as none.
    return !previous.isEmpty();
}

FocusLedger FocusLedgerBuilder::build(const QList<DailyVitals>& days, qint64 loopsClosed)
{
    FocusLedger ledger;
    ledger.days = days.size();
    ledger.loopsClosed = loopsClosed;
    QMap<QString, qint64> minutesByDay;
    for (const DailyVitals& day : days) {
        qint64 dayMinutes = 0;
        for (const FocusSession& session : day.focusSessions) {
            const qint64 minutes = sessionMinutes(session);
            ledger.solmMinutes += minutes;
            dayMinutes += minutes;
            // Sessions of 0 minutes count too and pull the average down: one of 50 and one of 0
            // average 25.
            ledger.sessionCount += 1;
            ledger.absorbed += session.handledCount;
            ledger.escalated += session.interruptedCount;
        }
        // Days without minutes stay off the map, so bestDay remains absent when no day has any.
        if (dayMinutes > 0)
            minutesByDay.insert(day.day, dayMinutes);  // a repeated key keeps the later record
    }
    for (auto it = minutesByDay.cbegin(); it != minutesByDay.cend(); ++it) {
        // Keys ascend, so on equal minutes the later day key wins.
        if (!ledger.bestDay || it.value() >= ledger.bestDay->minutes)
            ledger.bestDay = FocusLedger::BestDay{it.key(), it.value()};
    }
    return ledger;
}

FocusLedgerTrend FocusLedgerBuilder::trend(const QList<DailyVitals>& history, qsizetype days, qint64 loopsClosed,
                                           qint64 previousLoopsClosed)
{
    const qsizetype n = std::max<qsizetype>(days, 0);
    // Both starts are clamped to 0 for short histories. With 10 records and days = 7, current is
    // records 3 to 9 and previous only 0 to 2; with 5 records, previous is empty.
    const qsizetype currentStart = std::max<qsizetype>(history.size() - n, 0);
    const qsizetype previousStart = std::max<qsizetype>(currentStart - n, 0);
    FocusLedgerTrend trend;
    trend.current = build(history.mid(currentStart), loopsClosed);
    trend.previous = build(history.mid(previousStart, currentStart - previousStart), previousLoopsClosed);
    return trend;
}

} // namespace ovik
