#pragma once

#include <QString>

namespace ovik {

// Appends one line to the trace log, the program's diagnostic file
// `trace.log` in the folder `OvikVoice` under the data folder: the seconds
// since 1970 (the shortest decimal that reads back to the same number), a
// blank, the message unchanged, a line feed. Never fails towards the caller;
// may be called from any thread (lines are written whole and in order).
void trace(const QString& message);

class TraceLog {
public:
    // The trace file; worked out on first use and kept for the process.
    static QString filePath();
    // The line `trace` writes for `message` at `secondsSince1970`.
    static QByteArray line(double secondsSince1970, const QString& message);
    // Cuts the file to its last `keep` bytes when it holds more than
    // `threshold`, holding the writers' lock so no line is lost meanwhile.
    // Returns whether it was cut.
    static bool trim(qint64 threshold, qint64 keep);
    // Tests: forget the kept location so the next call works it out again.
    static void resetForTesting();
};

} // namespace ovik
