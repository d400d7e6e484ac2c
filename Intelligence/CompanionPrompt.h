#pragma once

#include <QString>

namespace ovik {

// The companion's built-in system prompt, shared by every chat client.
const QString& companionPrompt();

} // namespace ovik
