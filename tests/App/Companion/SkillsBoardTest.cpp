/*
 * Checks when a companion skill card is awake or locked and which texts, stars and example prompt
 * it shows. SkillsBoard holds little state of its own here: each answer comes from stored keys,
 * settings, the connected accounts, the shared CompanionProgress and the chosen language at the
 * moment of the call. The tests therefore change one of these sources and ask the same board
 * again. The last test replaces the injected accounts with the board's own hub, which fetches them
 * from a fake server.
 */
#include "App/Companion/SkillsBoard.h"

#include "App/Companion/CompanionProgress.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Intelligence/ConnectorHub.h"

#include "tests/Core/KeyStoreFixture.h"

#include "FakeHttpServer.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

class SkillsTest : public ovik::test::KeyStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything here and torn down last, so the progress
        // object lives entirely inside its environment.
        KeyStoreTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        progress = std::make_unique<CompanionProgress>(nullptr);
        // The shared pointer is a plain one; the fixture keeps ownership.
        CompanionProgress::setSharedForTesting(progress.get());
    }
    void TearDown() override
    {
        // Unset before the object is destroyed, so that nothing can reach a dead progress through
        // shared().
        CompanionProgress::setSharedForTesting(nullptr);
        progress.reset();
        OvikLanguageResolver::resetForTesting();
        KeyStoreTest::TearDown();
    }

    // Returns a copy. An unknown id marks the test as failed but still hands back a default Skill,
    // so the calling test runs on to its other checks.
    static SkillsBoard::Skill skill(const QString& id)
    {
        for (const SkillsBoard::Skill& s : SkillsBoard::catalog())
            if (s.id == id)
                return s;
        ADD_FAILURE() << "no skill " << id.toStdString();
        return {};
    }
    // Reads the whole list again on each call, so the map shows the state of that moment. An
    // unknown id gives an empty map, whose values convert to "", 0 or false.
    static QVariantMap card(const SkillsBoard& board, const QString& id)
    {
        for (const QVariant& v : board.skills())
            if (v.toMap().value("id").toString() == id)
                return v.toMap();
        return {};
    }

    std::unique_ptr<CompanionProgress> progress;
};

} // namespace

TEST_F(SkillsTest, TheCatalogueHasTenSkillsInOrder)
{
    QStringList ids;
    for (const SkillsBoard::Skill& s : SkillsBoard::catalog())
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"brain", "ears", "diarize", "eyes", "todo", "web", "notes", "browser", "gmail", "calendar"}));
    EXPECT_EQ(skill("brain").tint, QColor(155, 123, 255));
    EXPECT_EQ(skill("calendar").connectorSlug, "GOOGLECALENDAR");
}

TEST_F(SkillsTest, KeysWakeTheirSkills)
{
    SkillsBoard board;
    // These two need no credential: they are awake before any key has been saved.
    EXPECT_TRUE(board.isAwake(skill("todo")));
    EXPECT_TRUE(board.isAwake(skill("browser")));
    for (const char* id : {"brain", "ears", "web", "notes", "diarize"})
        EXPECT_FALSE(board.isAwake(skill(id))) << id;

    // The OpenAI key wakes diarize alone; brain stays locked, since it depends on an Anthropic
    // credential.
    KeychainStore::save("sk-openai", ApiKeyKind::openAI, AccountStore::currentAccountId());
    EXPECT_TRUE(board.isAwake(skill("diarize")));
    EXPECT_FALSE(board.isAwake(skill("brain")));

    // An invite code alone is an Anthropic credential too.
    ASSERT_TRUE(OvikCloud::redeemInviteToken("kim.minji@example.com.1234567890.abcdefghijklmnopqrstuvwxyz"));
    for (const char* id : {"brain", "ears", "web", "notes"})
        EXPECT_TRUE(board.isAwake(skill(id))) << id;
    // Taking the invite away locks brain again, which proves that the key saved next is what wakes
    // it.
    OvikCloud::clearInviteToken();
    EXPECT_FALSE(board.isAwake(skill("brain")));
    KeychainStore::save("sk-ant", ApiKeyKind::anthropic);
    EXPECT_TRUE(board.isAwake(skill("brain")));
}

TEST_F(SkillsTest, EyesNeedScreenCaptureAndTheDayLog)
{
    SkillsBoard board;
    bool permitted = false;
    int asked = 0;
    // The lambda reads permitted by reference, so a later change of the variable changes the
    // board's answer without installing a new preflight.
    board.setScreenCapturePreflight([&] {
        ++asked;
        return permitted;
    });
    UserDefaults settings = UserDefaults::standard();
    struct Case {
        bool permission;
        std::function<void()> setting;
        bool awake;
    };
    // The steps run in this order on the same settings. Only a stored boolean true turns the day
    // log on: the integer 1 and the string "yes" leave the eyes locked even with the permission.
    const QList<Case> cases{
        {false, [&] { settings.setBool("dayTrackerEnabled", true); }, false},
        {true, [&] { settings.remove("dayTrackerEnabled"); }, false},
        {true, [&] { settings.setBool("dayTrackerEnabled", false); }, false},
        {true, [&] { settings.setInteger("dayTrackerEnabled", 1); }, false},
        {true, [&] { settings.setString("dayTrackerEnabled", QStringLiteral("yes")); }, false},
        {true, [&] { settings.setBool("dayTrackerEnabled", true); }, true},
    };
    for (const Case& c : cases) {
        permitted = c.permission;
        c.setting();
        EXPECT_EQ(board.isAwake(skill("eyes")), c.awake) << "permission " << c.permission;
    }
    EXPECT_EQ(card(board, "eyes").value("statusLine").toString(), "Awake");
    // The last case left the day log on, so only the permission is missing now; the line still
    // names both requirements.
    permitted = false;
    EXPECT_EQ(card(board, "eyes").value("statusLine").toString(), "Screen Recording + Day log on");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(card(board, "eyes").value("statusLine").toString(), QString::fromUtf8("화면 기록 권한 + 하루 기록 켜기"));
}

TEST_F(SkillsTest, ConnectorSkillsFollowTheConnectedAccounts)
{
    SkillsBoard board;
    EXPECT_FALSE(board.isAwake(skill("gmail")));
    EXPECT_EQ(card(board, "gmail").value("statusLine").toString(), "Connect Gmail · Connectors");
    // The name in the line is the capitalized slug, hence "Googlecalendar" as one word.
    EXPECT_EQ(card(board, "calendar").value("statusLine").toString(), "Connect Googlecalendar · Connectors");
    EXPECT_FALSE(card(board, "calendar").value("canTry").toBool()) << "locked: no Try it";

    // The hash maps a connector slug to an account id; the skill wakes when its slug is among the
    // keys.
    board.setConnectedAccounts([] { return QHash<QString, QString>{{"GMAIL", "ca_1"}}; });
    EXPECT_TRUE(board.isAwake(skill("gmail")));
    EXPECT_FALSE(board.isAwake(skill("calendar")));
    board.setConnectedAccounts([] { return QHash<QString, QString>{{"googlecalendar", "ca_2"}}; });
    EXPECT_FALSE(board.isAwake(skill("calendar"))) << "the slug must match exactly";
    board.setConnectedAccounts([] { return QHash<QString, QString>{{"GOOGLECALENDAR", "ca_2"}}; });
    EXPECT_TRUE(board.isAwake(skill("calendar")));
    EXPECT_TRUE(card(board, "calendar").value("canTry").toBool());

    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // With an empty function in place of the accounts, both connector skills are locked again.
    board.setConnectedAccounts({});
    EXPECT_EQ(card(board, "gmail").value("statusLine").toString(), QString::fromUtf8("Gmail 연결 필요 · 커넥터"));
    EXPECT_EQ(card(board, "calendar").value("statusLine").toString(), QString::fromUtf8("Googlecalendar 연결 필요 · 커넥터"));
}

TEST_F(SkillsTest, StarsAndUses)
{
    // The pairs sit on both edges of each step: 1 and 2 uses give two stars, 3 and 6 three, 7 and
    // 14 four, 15 and above five. A single star does not occur in the table.
    const QList<std::pair<qint64, int>> table{{0, 0}, {1, 2}, {2, 2}, {3, 3}, {6, 3}, {7, 4}, {14, 4}, {15, 5}, {1000, 5}};
    for (const auto& [uses, stars] : table)
        EXPECT_EQ(SkillsBoard::stars(uses), stars) << uses;

    SkillsBoard board;
    // No use yet gives an empty text, not "0×".
    EXPECT_EQ(card(board, "ears").value("usesText").toString(), "");
    // Awarded on the shared progress after the board was built; the card picks up the new count,
    // and one use already gives two stars.
    progress->award(CompanionProgress::Event::meetingSummarized);
    EXPECT_EQ(card(board, "ears").value("stars").toInt(), 2);
    EXPECT_EQ(card(board, "ears").value("usesText").toString(), QString::fromUtf8("1×"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(card(board, "ears").value("usesText").toString(), QString::fromUtf8("1회"));
    // Skills without an event never count.
    EXPECT_EQ(card(board, "web").value("stars").toInt(), 0);
}

TEST_F(SkillsTest, TryItOnlyOnAwakeSkillsWithAnExample)
{
    SkillsBoard board;
    EXPECT_TRUE(card(board, "todo").value("canTry").toBool());
    EXPECT_EQ(card(board, "todo").value("tryPrompt").toString(), "Create a to-do to review the IR deck draft by tomorrow morning");
    EXPECT_FALSE(card(board, "browser").value("canTry").toBool()) << "awake, but no example";
    EXPECT_FALSE(card(board, "brain").value("canTry").toBool()) << "has an example, but locked";
}

TEST_F(SkillsTest, CapitalizedSlugs)
{
    // The rest of each word is lowered and its first letter raised, so an all-capitals slug stays
    // one word while a space starts a new capital.
    EXPECT_EQ(SkillsBoard::capitalized("GMAIL"), "Gmail");
    EXPECT_EQ(SkillsBoard::capitalized("GOOGLECALENDAR"), "Googlecalendar");
    EXPECT_EQ(SkillsBoard::capitalized("google drive"), "Google Drive");
}

TEST_F(SkillsTest, TheBoardsOwnHubWakesTheConnectorSkillsWhenTheAccountsArrive)
{
    ovik::test::FakeHttpServer composio;
    ASSERT_TRUE(composio.listen());
    // Host, key and user id are all stored before the board refreshes, as its hub needs them for
    // the request.
    UserDefaults::standard().setString(OvikCloud::composioHostKey, composio.baseUrl());
    KeychainStore::save("ck_own", ApiKeyKind::composio);
    UserDefaults::standard().setString(OvikCloud::composioUserIdKey, QStringLiteral("user-1"));
    // The server reports the slug in lower case, yet the skill wakes, so the hub brings it to the
    // upper-case form that the exact match needs.
    composio.on("GET", "/api/v3/connected_accounts",
                ovik::test::HttpReply::json(R"({"items":[{"id":"ca_cal","status":"ACTIVE","toolkit":{"slug":"googlecalendar"}}]})"));

    SkillsBoard board;
    EXPECT_FALSE(board.isAwake(skill("calendar"))) << "locked until the refresh has filled the accounts";
    // Connected before refresh(), so that no signal is missed.
    int changes = 0;
    QObject::connect(&board, &SkillsBoard::changed, [&] { ++changes; });
    board.refresh();
    ASSERT_TRUE(ovik::test::waitUntil([&] { return board.isAwake(skill("calendar")); }, 20000));
    EXPECT_FALSE(board.isAwake(skill("gmail")));
    EXPECT_GE(changes, 2) << "the view redraws when the accounts arrive";

    // A failed refresh leaves the accounts as they were.
    composio.on("GET", "/api/v3/connected_accounts", ovik::test::HttpReply::json(R"({"error":"down"})", 500));
    board.refresh();
    // Waiting for the error text as well as the second request makes sure that the failure has
    // been handled, not merely sent, before the accounts are checked.
    ASSERT_TRUE(ovik::test::waitUntil([&] { return composio.requestCount() >= 2 && !board.hub().lastErrorText().isEmpty(); }, 20000));
    EXPECT_TRUE(board.isAwake(skill("calendar")));
}
