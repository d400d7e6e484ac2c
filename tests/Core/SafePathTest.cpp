/*
 * Checks the rule that decides whether a name may become one step of a file path, and the two
 * helpers that go with it: joining a folder with a name, and taking a stored channel path apart. A
 * refusal shows as false or as an empty optional, so callers have to look before they use the
 * result.
 */
#include "Core/SafePath.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    bool safe;
};

class SafePathComponent : public ::testing::TestWithParam<Case> {};

TEST_P(SafePathComponent, DecidesByTheWholeName)
{
    const Case c = GetParam();
    EXPECT_EQ(ovik::isSafePathComponent(QString::fromUtf8(c.name)), c.safe) << c.name;
}

// Dots are refused only when they are the whole name: "..hidden" and "a..b" pass, "." and ".." do
// not. A separator of either kind or a control character, DEL included, spoils the name.
INSTANTIATE_TEST_SUITE_P(
    Names, SafePathComponent,
    ::testing::Values(Case{"9F1C2E4A-0B7D-4E55-9A51-3C1D2B3A4F60", true}, Case{"microphone.m4a", true},
                      Case{"회의 메모.md", true}, Case{"..hidden", true}, Case{"a..b", true},
                      Case{"", false}, Case{".", false}, Case{"..", false}, Case{"../etc", false},
                      Case{"a/b", false}, Case{"/abs", false}, Case{"a\\b", false},
                      Case{"line\nbreak", false}, Case{"tab\there", false}, Case{"del\x7f", false},
                      Case{"nul\x01", false}));

TEST(SafePath, LengthCountsUtf8Bytes)
{
    EXPECT_TRUE(ovik::isSafePathComponent(QString(255, QLatin1Char('a'))));
    EXPECT_FALSE(ovik::isSafePathComponent(QString(256, QLatin1Char('a'))));
    // 86 Hangul syllables are 258 bytes in UTF-8.
    EXPECT_FALSE(ovik::isSafePathComponent(QString(86, QChar(0xD55C))));
}

TEST(SafePath, ChildPathJoinsOnlySafeNames)
{
    EXPECT_EQ(ovik::safeChildPath("/data/sessions", "ABC").value_or("-"), "/data/sessions/ABC");
    // A slash at the end of the folder must not be doubled. The "-" takes the place of an empty
    // result, so a refusal shows as a mismatch.
    EXPECT_EQ(ovik::safeChildPath("/data/sessions/", "ABC").value_or("-"), "/data/sessions/ABC");
    EXPECT_FALSE(ovik::safeChildPath("/data/sessions", "../x").has_value());
}

TEST(SafePath, ChannelFileIsExactlyAFolderAndAFile)
{
    const auto parts = ovik::channelFileParts("REC-1/microphone.m4a");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->folder, "REC-1");
    EXPECT_EQ(parts->file, "microphone.m4a");
    // "a/" and "/x" leave one side empty, "a/b/c" has a part too many and "x.m4a" has no folder.
    for (const char* path : {"../x.m4a", "a/../../x", "/abs/x.m4a", "a/b/c", "x.m4a", "", "a/", "/x", "../..",
                             "a/.."})
        EXPECT_FALSE(ovik::channelFileParts(QString::fromUtf8(path)).has_value()) << path;
}

} // namespace
