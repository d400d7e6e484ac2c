#pragma once

#include "Intelligence/ClaudeAgent.h"

#include <QList>

namespace ovik {

// The seven tools the chat assistant offers the agent, in this order:
// search_memory, list_meetings, read_meeting, create_todo, save_note,
// open_url, run_browser_task.
const QList<ClaudeToolSpec>& chatToolList();

} // namespace ovik
