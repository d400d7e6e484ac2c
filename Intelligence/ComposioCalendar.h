#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace ovik {

// Creating events in the user's Google Calendar through Composio, and the
// start rule every event route shares.
class ComposioCalendar {
public:
    // A start whose clock time in `zone` is exactly 00:00:00 (a bare date)
    // becomes 09:00:00 of the same day there; any other start is returned
    // unchanged. When 09:00 does not exist that day (a daylight-saving gap)
    // the first moment after the gap is taken; when it occurs twice, the
    // first. The result keeps the input's time spec.
    static QDateTime normalizedStart(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace ovik
