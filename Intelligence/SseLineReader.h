#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovik {

// Splits a byte stream that arrives in arbitrary pieces into text lines.
// A line ends at "\n", "\r\n" or a lone "\r" (a "\r\n" split between two
// pieces still counts once); the break itself is not part of the line. Each
// line is decoded as UTF-8 only once it is complete, so a character split
// between two pieces survives.
class SseLineReader {
public:
    // Adds a piece and returns the lines it completed.
    QList<QString> feed(const QByteArray& piece);
    // The last line when the stream ends without a break after it.
    QList<QString> finish();

private:
    QByteArray m_pending;
    bool m_afterCarriageReturn = false;
};

} // namespace ovik
