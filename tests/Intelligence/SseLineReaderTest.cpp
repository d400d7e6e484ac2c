#include "Intelligence/SseLineReader.h"

#include <gtest/gtest.h>

using namespace ovik;

TEST(SseLineReader, SplitsAtEveryKindOfBreakAcrossPieces)
{
    SseLineReader reader;
    QList<QString> lines;
    // "\r\n" split between pieces, a lone "\r", and a Korean character whose
    // three UTF-8 bytes arrive in two pieces.
    const QByteArray text = QString::fromUtf8("event: a\r\ndata: 한\rdata: x\n\ndata: tail").toUtf8();
    const QList<int> cuts = {8, 9, 16, 17, 22};
    int from = 0;
    for (int cut : cuts) {
        lines += reader.feed(text.mid(from, cut - from));
        from = cut;
    }
    lines += reader.feed(text.mid(from));
    EXPECT_EQ(lines, (QList<QString>{"event: a", QString::fromUtf8("data: 한"), "data: x", ""}));
    EXPECT_EQ(reader.finish(), QList<QString>{"data: tail"});
    EXPECT_TRUE(reader.finish().isEmpty());
}
