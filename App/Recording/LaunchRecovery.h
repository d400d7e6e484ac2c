#pragma once

#include "App/Recording/TranscriptionEngine.h"

#include <QString>

namespace ovik {

class ModelContainer;

// The engine a recovery run uses: "paid" in any letter case selects the
// cloud engine, anything else the on-device one.
TranscriptionEngine recoveryEngine(const QString& name);

// The maintenance run behind OVIK_RECOVER: queues the final pass of every
// recording whose audio is on disk but that has no transcript, with the
// named engine, and then writes to the trace every 10 seconds how many
// remain until none does. Returns after queuing.
void recoverUnfinishedSessions(const QString& engineName, ModelContainer* container);

} // namespace ovik
