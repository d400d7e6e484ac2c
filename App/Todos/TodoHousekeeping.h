#pragma once

#include "Core/UserDefaults.h"

#include <QColor>
#include <QDateTime>
#include <QString>

namespace ovik {

class ModelContext;
class TodoTask;

// The setting holding the time of the last sweep, seconds since 1970.
inline constexpr const char* todoTriageLastSweepKey = "todoTriageLastSweep";
// Seconds between sweeps, and without an update before a suggestion is stale.
inline constexpr double todoSweepInterval = 21600;
inline constexpr double todoStaleAfter = 259200;

// Whether a to-do came from the user or the user's own devices ("user",
// "iphone", "mac", exactly); such to-dos are never suggestions.
bool isUserTodoSource(const QString& sourceRaw);

// The key by which two suggestions count as the same: the title without its
// parenthesised parts, lower-cased, trimmed at both ends.
QString todoTitleKey(const QString& title);

// Retires, at most every six hours, the companion's open suggestions that
// duplicate a newer one or that nobody touched for three days. Returns how
// many it retired (0 also when it was not due).
int sweepTodoSuggestionsIfDue(ModelContext& context, const QDateTime& now,
                              const UserDefaults& defaults = UserDefaults::standard());

// The due label of a row: its text in the current language and its colour
// (orange when overdue, the worn skin's hi colour for today and tomorrow,
// the secondary text colour later on).
struct DueLabel {
    enum class Tone { overdue, near, later };
    QString text;
    Tone tone = Tone::later;
    QColor color;
};
DueLabel dueLabel(const QDateTime& dueAt, const QDateTime& now);

// The order of the to-dos that need the user: urgency first, then dated
// before undated and the earlier date first, then the later creation first.
bool todoSortsBefore(const TodoTask& a, const TodoTask& b);

} // namespace ovik
