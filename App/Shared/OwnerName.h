#pragma once

#include <QString>

namespace ovik {

// The name of the person at the microphone as stored: the current account's
// `ownerName`, else the plain `ownerName`, else "Me" (meaning no name given).
// A stored empty text is returned as it is.
QString resolvedOwnerName();

// The owner's name as the companion addresses the user: trimmed, with "님"
// appended unless it already ends with it; "하랑님" when no name was given.
QString ownerDisplayName();

} // namespace ovik
