/*
 * Cuts incoming bytes into lines: feed keeps the unfinished tail between calls, and finish hands
 * it over and resets the reader.
 */
#include "Intelligence/SseLineReader.h"

namespace ovik {

QList<QString> SseLineReader::feed(const QByteArray& piece)
{
    QList<QString> lines;
    for (const char c : piece) {
        // The CR before this LF already ended the line; without the skip, CR LF would add an empty
        // line.
        if (c == '\n' && m_afterCarriageReturn) {
            m_afterCarriageReturn = false;
            continue;
        }
        m_afterCarriageReturn = false;
        if (c == '\n' || c == '\r') {
            lines.append(QString::fromUtf8(m_pending));
            m_pending.clear();
            m_afterCarriageReturn = (c == '\r');
            continue;
        }
        m_pending.append(c);
    }
    return lines;
}

QList<QString> SseLineReader::finish()
{
    QList<QString> lines;
    if (!m_pending.isEmpty())
        lines.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_afterCarriageReturn = false;
    return lines;
}

} // namespace ovik
