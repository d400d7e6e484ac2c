#pragma once

#include <QString>

namespace ovik {

// Cuts a diagnostic log to its tail: when the regular file at `path` (a link
// is never followed) holds more than `threshold` bytes, it is read whole and
// replaced, atomically, by its last `keep` bytes. Returns whether the file
// was cut; a missing file, one at or under the threshold, or a failed read or
// write leaves it as it was. The caller holds the log's writer lock.
bool trimFileTail(const QString& path, qint64 threshold, qint64 keep);

} // namespace ovik
