#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QTimeZone;

namespace ovik {

struct DayLogTimelineEntry;

// The day log on disk: one folder per local day under OvikVoice/daylog in the
// data folder, each holding timeline.jsonl (one frontmost-application sample
// a line, appended in the order taken). The readers here keep no state and may
// run on any thread.
class DayLogEngine {
public:
    DayLogEngine() = delete;

    // OvikVoice/daylog under the data folder (the temporary folder when there
    // is none); not created.
    static QString rootFolder();
    // The folder of `date`'s day in `calendar` ("yyyy-MM-dd"); not created.
    static QString dayFolder(const QDateTime& date, const QTimeZone& calendar);
    // The entries of one timeline file in file order; a missing or unreadable
    // file gives none, a line that does not decode is skipped.
    static QList<DayLogTimelineEntry> readTimeline(const QString& filePath);
    // The timelines of the last `lastDays` days (at least 1) ending with the
    // day of `endingAt`, oldest day first, each in file order.
    static QList<DayLogTimelineEntry> timelineEntries(int lastDays, const QDateTime& endingAt,
                                                      const QTimeZone& calendar);
};

} // namespace ovik
