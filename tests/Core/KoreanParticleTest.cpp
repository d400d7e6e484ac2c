// The particle after a word, chosen by the word's last sound.
#include "Core/KoreanParticle.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

struct Case {
    const char* word;
    const char* particle;
    const char* expected;  // the word with its particle
};

TEST(KoreanParticle, ChoosesTheFormByTheLastSound)
{
    const Case cases[] = {
        // A final vowel, either form asked for.
        {"코미토", "과", "코미토와"},
        {"코미토", "와", "코미토와"},
        {"코미토", "이에요", "코미토예요"},
        {"코미토", "을", "코미토를"},
        {"코미토", "이", "코미토가"},
        {"코미토", "은", "코미토는"},
        {"코미토", "으로", "코미토로"},
        {"코미토", "아", "코미토야"},
        // A final consonant.
        {"보름달", "와", "보름달과"},
        {"마음", "와", "마음과"},
        {"마음", "예요", "마음이에요"},
        {"마음", "를", "마음을"},
        {"마음", "가", "마음이"},
        {"마음", "는", "마음은"},
        {"마음", "로", "마음으로"},
        {"마음", "랑", "마음이랑"},
        // ㄹ: a consonant, except before 으로/로.
        {"별", "와", "별과"},
        {"별", "예요", "별이에요"},
        {"별", "으로", "별로"},
        // Capitals read by the letters' Korean names.
        {"OVIK", "이", "OVIK가"},
        {"OVIK", "은", "OVIK는"},
        {"HTML", "을", "HTML을"},
        {"HTML", "으로", "HTML로"},
        {"BTS", "와", "BTS와"},
        {"Team AM", "이에요", "Team AM이에요"},
        // Other Latin words by how they end.
        {"Tom", "과", "Tom과"},
        {"Jin", "이에요", "Jin이에요"},
        {"Pip", "이", "Pip이"},
        {"Jack", "을", "Jack을"},
        {"Bill", "으로", "Bill로"},
        {"Bill", "은", "Bill은"},
        {"Mochi", "과", "Mochi와"},
        {"Chris", "과", "Chris와"},
        {"Peter", "이에요", "Peter예요"},
        {"iphone", "이", "iphone가"},
        // Digits by their Sino-Korean reading.
        {"R2", "이에요", "R2예요"},
        {"Room 3", "을", "Room 3을"},
        {"Agent 7", "로", "Agent 7로"},
        {"Zone 10", "가", "Zone 10이"},
        // Closing marks and spaces are passed over.
        {"\"코미토\"", "과", "\"코미토\"와"},
        {"(보름달) ", "와", "(보름달) 과"},
        {"코미토 🐣", "이에요", "코미토 🐣예요"},
        // Nothing readable: the vowel form.
        {"", "을", "를"},
        {"🐣", "이", "🐣가"},
        // Not a changing particle: kept as written.
        {"코미토", "의", "코미토의"},
        {"마음", "에서", "마음에서"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(koreanWithParticle(QString::fromUtf8(c.word), QString::fromUtf8(c.particle)),
                  QString::fromUtf8(c.expected))
            << c.word << " + " << c.particle;
}

} // namespace
