#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QTimeZone;

namespace ovik {

struct DailyVitals;
struct DeepMeasure;
struct FocusWindow;

// Plain-text blocks about the user's vitals for language-model prompts. The
// line texts are Korean whatever the app language; labels, driver sentences
// and durations inside them follow the app language. Reals printed as
// integers are truncated.
class VitalsPrompt {
public:
    VitalsPrompt() = delete;

    // The block the chat assistant appends to its system prompt: an English
    // lead-in (starting with two line breaks) and one line per present
    // measure. Empty without a record, without any measure or score, or
    // when no line applies.
    static QString chatContext(const std::optional<DailyVitals>& today, const QList<FocusWindow>& windows,
                               const QDateTime& now, const QTimeZone& calendar);
    // The coach's material: the last 14 days one per line, the strongest
    // focus hours and the latest focus-depth measurements. Never empty.
    static QString coachHistory(const QList<DailyVitals>& history, const QList<FocusWindow>& windows,
                                const QTimeZone& calendar);

    // "%02d:%02d" of the date's hour and minute in `calendar`.
    static QString clockText(const QDateTime& date, const QTimeZone& calendar);
    static QString windowLine(const FocusWindow& window);
    // The date and time in the default locale's short form (local time).
    static QString measureLine(const DeepMeasure& measure);
};

} // namespace ovik
