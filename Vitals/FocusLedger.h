#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ovik {

struct DailyVitals;

// A stretch of days of protected focus, tallied from their focus sessions.
struct FocusLedger {
    // The day with the most session minutes.
    struct BestDay {
        QString day;  // the record's day key
        qint64 minutes = 0;
        friend bool operator==(const BestDay&, const BestDay&) = default;
    };

    qint64 days = 0;          // day records tallied, with sessions or without
    qint64 solmMinutes = 0;   // whole minutes of all sessions
    qint64 sessionCount = 0;
    qint64 absorbed = 0;      // interruptions dealt with during sessions
    qint64 escalated = 0;     // interruptions that reached the user
    qint64 loopsClosed = 0;   // to-dos finished in the period, as counted by the caller
    std::optional<BestDay> bestDay;

    static const FocusLedger& empty();

    // Minutes, interruptions and closed loops all 0 (days and sessions are
    // not looked at).
    bool isEmpty() const;
    // absorbed ÷ (absorbed + escalated); absent when nothing was counted.
    std::optional<double> absorbRate() const;
    // solmMinutes ÷ sessionCount, rounded halves away from zero.
    std::optional<qint64> averageSessionMinutes() const;

    friend bool operator==(const FocusLedger&, const FocusLedger&) = default;
};

// The current period's ledger against the one just before it.
struct FocusLedgerTrend {
    FocusLedger current;
    FocusLedger previous;

    qint64 minutesChange() const;
    // The change in percent of the previous minutes, rounded; absent when
    // the previous period had no minute.
    std::optional<qint64> minutesChangePercent() const;
    bool isImproving() const;
    bool hasPrevious() const;

    friend bool operator==(const FocusLedgerTrend&, const FocusLedgerTrend&) = default;
};

class FocusLedgerBuilder {
public:
    FocusLedgerBuilder() = delete;

    static FocusLedger build(const QList<DailyVitals>& days, qint64 loopsClosed);
    // `history` oldest first; the current period is its last `days` records,
    // the previous one the `days` records before them.
    static FocusLedgerTrend trend(const QList<DailyVitals>& history, qsizetype days, qint64 loopsClosed,
                                  qint64 previousLoopsClosed);
};

} // namespace ovik
