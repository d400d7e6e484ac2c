#pragma once

// What the store's file and its write-ahead log hold, decided before any
// connection may write to either. Private to Store.

#include <QString>

namespace ovik::detail {

// The file beside a store that names the write-ahead log this store wrote
// last: the log's salts, its frame count and the checksum of that frame.
QString walMarkPath(const QString& storePath);

// Called after every commit on the store's connection (`frames` is the log's
// frame count then): rewrites the mark when the log's header or its last
// frame changed. A mark that cannot be written is logged once.
void recordWalMark(const QString& storePath, int frames);

// The file beside a store that says the store was closed the normal way
// and what the file looked like then (device, inode, size, change times).
QString closedMarkPath(const QString& storePath);

// Called once the store's last connection has closed: when no log is left
// beside the file, writes the closed mark. A crash or a kill never gets here,
// so the next open finds no mark and checks the whole file.
void recordCleanClose(const QString& storePath);

struct StoreFileCheck {
    QString setAsideWal;          // where a log that was not the store's was moved, or empty
    bool wholeFileChecked = false; // every page was read (no valid closed mark)
};

// Checks the file at `storePath` and the log beside it, changing neither:
//   - an absent or empty file is a new store (a log beside it is set aside);
//   - a log that the mark does not name (or, for a store without a mark, a
//     log that does not lead to a sound store of ours) is set aside: renamed
//     beside the store, never deleted;
//   - the state the file (with its own log) reads as must pass SQLite's quick
//     check and be one of our stores, or hold no table at all;
//   - a file without a log whose closed mark still describes it exactly (it
//     was closed the normal way and nothing has touched it since) gets the
//     cheap check instead: a sound header, schema and `_meta`. The mark is
//     removed here, so only the next normal close writes it again.
// Throws StoreError(openFailed) for a damaged file or one of another program.
StoreFileCheck checkStoreFile(const QString& storePath);

} // namespace ovik::detail
