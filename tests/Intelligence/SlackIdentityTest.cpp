// The user's Slack identity: the search queries and the three message tests,
// read from the global settings at every call.
#include "Intelligence/SlackIdentity.h"

#include "IntelligenceTestSupport.h"

#include "Core/UserDefaults.h"

using namespace ovik;
using namespace ovik::test;

namespace {

class SlackIdentityTest : public TempHomeTest {
protected:
    void set(const char* key, const std::optional<QString>& value)
    {
        ASSERT_TRUE(UserDefaults::standard().setString(QString::fromLatin1(key), value));
    }
    static QStringList tokens(const QStringList& queries)
    {
        QStringList out;
        for (const QString& query : queries) {
            EXPECT_TRUE(query.endsWith(QStringLiteral("\" after:2025-03-04"))) << query.toStdString();
            out.append(query.mid(1, query.indexOf(QStringLiteral("\" after:")) - 1));
        }
        return out;
    }
};

TEST_F(SlackIdentityTest, WithNothingSetTheQueriesAreTheElevenPhrasesInCodePointOrder)
{
    EXPECT_EQ(SlackIdentity::configuredSelfNames(), QStringList{"Me"});
    EXPECT_TRUE(SlackIdentity::configuredHandles().isEmpty());
    const QStringList queries = SlackIdentity::searchQueries(QStringLiteral("2025-03-04"));
    EXPECT_EQ(queries.first(), QStringLiteral("\"can you\" after:2025-03-04"));
    EXPECT_EQ(tokens(queries),
              (QStringList{"can you", "could you", "for you", "need your", "please check", "답장 부탁", "보내줘",
                           "처리 부탁", "핑", "해줘", "확인 부탁"}));
}

TEST_F(SlackIdentityTest, HandlesAndSelfNamesComeFirstAndTheLastKoreanPhrasesAreDropped)
{
    set(SlackIdentity::mentionHandlesKey, QStringLiteral("alpha, alpha2"));
    set(SlackIdentity::selfNamesKey, QStringLiteral("Alpha Beta"));
    EXPECT_EQ(SlackIdentity::configuredHandles(), (QStringList{"alpha", "alpha2"}));
    EXPECT_EQ(tokens(SlackIdentity::searchQueries(QStringLiteral("2025-03-04"))),
              (QStringList{"@alpha", "@alpha2", "Alpha", "Beta", "alpha", "alpha2", "can you", "could you",
                           "for you", "need your", "please check", "답장 부탁", "보내줘", "처리 부탁"}));
}

TEST_F(SlackIdentityTest, IdentityListSplitsAtCommasLineFeedsAndBlanksOnly)
{
    EXPECT_EQ(SlackIdentity::identityList(QStringLiteral("a,b\nc d\te,,  ")), (QStringList{"a", "b", "c", "d\te"}));
    EXPECT_TRUE(SlackIdentity::identityList(std::nullopt).isEmpty());
}

TEST_F(SlackIdentityTest, ShortNamesAndMeAreNeitherQueriedNorMentions)
{
    set(SlackIdentity::selfNamesKey, QStringLiteral("J me"));
    const QStringList queryTokens = tokens(SlackIdentity::searchQueries(QStringLiteral("2025-03-04")));
    EXPECT_FALSE(queryTokens.contains("J"));
    EXPECT_FALSE(queryTokens.contains("me"));
    EXPECT_FALSE(SlackIdentity::textMentionsUser(QStringLiteral("ask j or me")));
}

TEST_F(SlackIdentityTest, SomeoneIsTheUserOnlyWhileNoOwnerNameIsSet)
{
    EXPECT_TRUE(SlackIdentity::isSelfAuthor(QStringLiteral("someone")));  // contains "me"
    EXPECT_FALSE(SlackIdentity::isSelfAuthor(QStringLiteral("  ")));
    set(SlackIdentity::ownerNameKey, QStringLiteral("Kim Minji"));
    EXPECT_FALSE(SlackIdentity::isSelfAuthor(QStringLiteral("someone")));
    EXPECT_TRUE(SlackIdentity::isSelfAuthor(QStringLiteral(" kim minji ")));
    set(SlackIdentity::ownerNameKey, QStringLiteral("   "));  // blank: takes no part
    EXPECT_FALSE(SlackIdentity::isSelfAuthor(QStringLiteral("someone")));
}

TEST_F(SlackIdentityTest, MentionsAndRequests)
{
    set(SlackIdentity::mentionHandlesKey, QStringLiteral("@Minji"));
    EXPECT_TRUE(SlackIdentity::textMentionsUser(QStringLiteral("hey @minji")));
    EXPECT_FALSE(SlackIdentity::textMentionsUser(QStringLiteral("hey min")));
    EXPECT_TRUE(SlackIdentity::textLooksActionable(QStringLiteral("scan you later")));  // inside a word
    EXPECT_TRUE(SlackIdentity::textLooksActionable(QStringLiteral("내일 회의실")));
    EXPECT_FALSE(SlackIdentity::textLooksActionable(QStringLiteral("thanks a lot!")));
}

} // namespace
