#pragma once

#include "Intelligence/ActionDrafts.h"

#include <QString>

#include <optional>

namespace ovik {

// Readers of the action tags a companion reply may end with:
// [BROWSER: …], [CALENDAR: {…}], [EMAIL: {…}] and [MEAL: {…}]. A tag stands
// on one line; only the first of each kind counts. None of them fails.
namespace ReplyTags {

// The task of the first browser tag (empty when it held only white space),
// or nothing when there is no browser tag.
std::optional<QString> browserTask(const QString& reply);
// The reply without its browser tags, trimmed.
QString strippingBrowserTag(const QString& reply);
// The reply without any tag, trimmed.
QString strippingTags(const QString& reply);

std::optional<CalendarEventDraft> calendarDraft(const QString& reply);
// A calendar tag that decodes, with a title, but whose start no accepted
// format reads: what calendarDraft() passes over, so that the caller can say
// why no event was made. Nothing for any other reply.
std::optional<CalendarEventDraft> unreadableCalendarDraft(const QString& reply);
std::optional<EmailActionDraft> emailDraft(const QString& reply);
std::optional<MealActionDraft> mealDraft(const QString& reply);

} // namespace ReplyTags
} // namespace ovik
