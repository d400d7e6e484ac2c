#pragma once

#include "Core/UserDefaults.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

namespace ovik {

// The recordings deleted from this device's library, by folder name, with
// the time of each delete. The recording relay takes them off the relay
// repository and never takes them in again; a recording of one of these
// names back in the store (put back from the trash) travels again, and its
// name leaves the list. Kept device-wide in the settings under `key`, as a
// map from folder name to the delete's time in ISO 8601.
namespace SessionDeletions {
inline constexpr const char* key = "relaySessionDeletions";

// Notes the delete of `directoryName` at `at` (an earlier note of the same
// name keeps its time). Read and written at once: a note made meanwhile
// stays.
void note(UserDefaults defaults, const QString& directoryName, const QDateTime& at);
// Every noted delete. A stored value that is not such a map reads as empty;
// an entry whose time does not read is left out.
QHash<QString, QDateTime> all(const UserDefaults& defaults);
// Drops the notes of `names` (those put back); the others, also those made
// meanwhile, stay.
void forget(UserDefaults defaults, const QSet<QString>& names);
} // namespace SessionDeletions

} // namespace ovik
