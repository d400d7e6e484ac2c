#pragma once

// The single-purpose generators, each one forced tool call to the Anthropic
// Messages API over the shared client of ForcedTool.h; one header each.
#include "Intelligence/ClaudeVisionPlanner.h"
#include "Intelligence/DailyInsightGenerator.h"
#include "Intelligence/DayDigestGenerator.h"
#include "Intelligence/MeetingRosterReader.h"
#include "Intelligence/MemoryExtractor.h"
#include "Intelligence/WikiGenerator.h"
