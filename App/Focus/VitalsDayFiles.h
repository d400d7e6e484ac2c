#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QTimeZone;

namespace ovik {

struct DailyVitals;
struct VitalsCoachResult;

// The vitals day files of one folder: "<yyyy-MM-dd>.json", one record per
// day, plus "coach.json" with the last advice. Files are written whole and
// atomically (pretty-printed, keys sorted, ISO 8601 dates). Nothing here
// throws or reports a failure to its caller; failures go to the log with the
// prefix "[OVIK vitals]".
//
// Every read-change-write of a day (a local update, a relay merge) runs under
// one lock per folder, so two writers of the same day never lose each
// other's change, whichever thread they run on.
class VitalsDayFiles {
public:
    // OvikVoice/vitals under the data folder for the default account,
    // OvikVoice/accounts/<id>/vitals for any other; not created.
    static QString vitalsDirectory();
    static QString vitalsDirectory(const QString& accountId);

    // The current account's folder, resolved now.
    VitalsDayFiles();
    explicit VitalsDayFiles(QString folder);

    const QString& folder() const { return m_folder; }

    // Whether `key` is a real calendar date written "yyyy-MM-dd": the only
    // texts that name a day file.
    static bool isDayKey(const QString& key);

    std::optional<DailyVitals> loadDay(const QString& key) const;
    // The stored days among the `count` (at least 1) calendar days that end
    // with `now`'s day, oldest first; missing or unreadable days left out.
    QList<DailyVitals> loadRecentDays(int count, const QDateTime& now, const QTimeZone& calendar) const;
    // Loads the day (or a new empty one stamped "mac" at `now`), applies
    // `change`, writes it back and returns it.
    DailyVitals updateDay(const QString& key, const std::function<void(DailyVitals&)>& change,
                          const QDateTime& now) const;
    // Joins a relayed copy into the stored day (the stored copy first);
    // writes and returns true only when the stored file changes. A stored
    // file that does not read in full is kept aside and what of it reads is
    // joined (never simply replaced by the relayed copy). A record
    // whose day is not a date is refused.
    bool mergeRelayedDay(const DailyVitals& relayed) const;
    void saveDay(const DailyVitals& day) const;
    void saveCoach(const VitalsCoachResult& coach) const;

    // The new empty record of `key`.
    static DailyVitals emptyDay(const QString& key, const QDateTime& now);

private:
    // The stored day for a read-change-write. A file that does not decode
    // whole is copied aside ("<day>.json.unreadable-<seconds>") with one log
    // line, and what of it reads is given (`damaged` tells).
    std::optional<DailyVitals> loadDayForChange(const QString& key, bool* damaged) const;
    void write(const DailyVitals& day) const;
    QString m_folder;
};

} // namespace ovik
