#pragma once

#include "Vitals/DailyVitals.h"
#include "Vitals/FocusLedger.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The two small cards that open the user's day, as what they say: the
// morning card (a greeting, one hint and up to four status lines) and the
// recovered-time card (what the program did during this week's SOLM time).
// Both are fed the vitals domain's values by their host and keep nothing;
// every text is in the current language.
namespace ovik {

class MorningMomentCard {
public:
    MorningMomentCard() = delete;

    struct Inputs {
        QDateTime now;
        QTimeZone calendar = QTimeZone::systemTimeZone();
        QString ownerName;  // with its honorific
        std::optional<DailyVitals> today;
        QList<FocusWindow> focusWindows;
        FocusLedgerTrend ledger{FocusLedger::empty(), FocusLedger::empty()};
        int openTasks = 0;
    };
    // One status line; its tint is told by kind ("score", "stress" with the
    // value, "accent", "muted") and resolved by the view's palette.
    struct Line {
        QString symbol;
        QString text;
        QString tint;
        std::optional<qint64> tintValue;
        friend bool operator==(const Line&, const Line&) = default;
    };

    static QString greeting(const Inputs& in);
    static QString focusHint(const Inputs& in);
    static QList<Line> lines(const Inputs& in);
};

class RecoveredTimeCard {
public:
    RecoveredTimeCard() = delete;

    struct Stat {
        QString label;
        qint64 value = 0;
        QString tint;  // "accent", "orange", "muted", "bright"
        friend bool operator==(const Stat&, const Stat&) = default;
    };
    struct Content {
        QString header;
        // Only when the week has nothing yet; everything below is then empty.
        std::optional<QString> invitation;
        QString headline;       // this week's minutes
        QString headlineWords;
        std::optional<QString> trend;  // the pill's text, when last week has data
        bool trendUp = false;
        QList<Stat> stats;
        std::optional<QString> share;
        std::optional<QString> deepestDay;
    };

    static bool hasData(const FocusLedger& week);
    static Content content(const FocusLedgerTrend& ledger);
};

} // namespace ovik
