#include "App/Companion/CompanionProgress.h"

#include "App/Companion/OvikSkin.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ovik;
using Event = CompanionProgress::Event;

namespace {

class ProgressTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    static std::optional<QString> stored(const QString& accountId = QStringLiteral("default"))
    {
        return UserDefaults::standard().string(AccountDefaults::scopedKey("companionProgress", accountId));
    }
    static void store(const QString& json)
    {
        UserDefaults::standard().setString("companionProgress", json);
    }
    static QJsonObject storedObject(const QString& accountId = QStringLiteral("default"))
    {
        return QJsonDocument::fromJson(stored(accountId).value_or(QString()).toUtf8()).object();
    }
};

} // namespace

TEST_F(ProgressTest, AFreshAccountLoadsTheDefaultStateWithTheWornSkinOwned)
{
    CompanionProgress fresh(nullptr);
    EXPECT_EQ(fresh.state(), CompanionProgress::State{});
    EXPECT_EQ(fresh.ownedSkinIds(), QStringList{"ember"});
    EXPECT_FALSE(stored().has_value()) << "loading saves nothing";

    OvikSkin::withId("tide")->wear();
    CompanionProgress tide(nullptr);
    EXPECT_EQ(tide.ownedSkinIds(), (QStringList{"ember", "tide"}));
}

TEST_F(ProgressTest, AwardsAddTheirTablesCountAndSave)
{
    struct Case {
        Event event;
        const char* raw;
        qint64 xp;
        qint64 coins;
        const char* label;
    };
    const QList<Case> cases{
        {Event::meetingSummarized, "meetingSummarized", 30, 12, "Meeting summarized"},
        {Event::chatTurn, "chatTurn", 3, 1, "Chat turn"},
        {Event::memoryLearned, "memoryLearned", 2, 0, "New memory"},
        {Event::dayReport, "dayReport", 20, 8, "Day report"},
        {Event::todoDone, "todoDone", 6, 3, "To-do done"},
        {Event::insightWoven, "insightWoven", 12, 5, "Insight woven"},
        {Event::noteSaved, "noteSaved", 8, 3, "Note saved"},
        {Event::browserTask, "browserTask", 10, 4, "Browser task"},
    };
    ASSERT_EQ(allCases<Event>().size(), cases.size());
    for (const Case& c : cases) {
        UserDefaults::standard().remove("companionProgress");
        CompanionProgress progress(nullptr);
        EXPECT_EQ(progress.count(c.event), 0);
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        progress.award(c.event);
        EXPECT_EQ(progress.xp(), c.xp) << c.raw;
        EXPECT_EQ(progress.coins(), c.coins) << c.raw;
        EXPECT_EQ(progress.count(c.event), 1) << c.raw;
        EXPECT_EQ(progress.state().counts, (QMap<QString, qint64>{{c.raw, 1}}));
        ASSERT_TRUE(progress.state().lastAward.has_value());
        EXPECT_GE(*progress.state().lastAward, before);
        EXPECT_EQ(toRaw(c.event), c.raw);
        EXPECT_EQ(CompanionProgress::label(c.event), c.label);

        const QJsonObject saved = storedObject();
        EXPECT_EQ(saved.value("xp").toInteger(), c.xp) << c.raw;
        EXPECT_EQ(saved.value("counts").toObject().value(c.raw).toInteger(), 1);
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(CompanionProgress::label(Event::meetingSummarized), QString::fromUtf8("회의 요약 완료"));
    EXPECT_EQ(CompanionProgress::label(Event::memoryLearned), QString::fromUtf8("새 기억"));
}

TEST_F(ProgressTest, TheStoredJsonHasExactlyItsKeysCompactly)
{
    CompanionProgress::State state;
    const QByteArray plain = state.encode();
    EXPECT_EQ(plain, R"({"coins":0,"counts":{},"ownedSkinIds":["ember"],"xp":0})") << "lastAward left out when absent";

    CompanionProgress progress(nullptr);
    progress.award(Event::chatTurn);
    progress.award(Event::chatTurn);
    const QString text = stored().value();
    EXPECT_FALSE(text.contains(' '));
    EXPECT_FALSE(text.contains('\n'));
    const QJsonObject object = storedObject();
    EXPECT_EQ(object.keys(), (QStringList{"coins", "counts", "lastAward", "ownedSkinIds", "xp"}));
    EXPECT_TRUE(object.value("lastAward").isDouble()) << "seconds since 2001";
    EXPECT_NEAR(object.value("lastAward").toDouble(),
                double(QDateTime::currentSecsSinceEpoch() - QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()),
                5.0);
    EXPECT_EQ(object.value("counts").toObject().value("chatTurn").toInteger(), 2);

    // And it loads back as it was.
    CompanionProgress again(nullptr);
    EXPECT_EQ(again.state().xp, 6);
    EXPECT_EQ(again.state().counts, progress.state().counts);
    EXPECT_EQ(again.state().lastAward, progress.state().lastAward);
}

// Whatever reads is kept; a text that does not read in full is kept aside
// under the key with a suffix, once, and a save never writes defaults over
// the fields that read.
TEST_F(ProgressTest, LoadingKeepsEveryFieldThatReadsAndKeepsTheRestAside)
{
    struct Case {
        const char* name;
        const char* json;
        qint64 xp;
        qint64 coins;
        QStringList skins;
        qint64 chatTurns;
        bool lastAward;
        bool complete;
    };
    const QStringList ember{"ember"};
    const QList<Case> cases{
        {"without lastAward", R"({"xp":40,"coins":7,"ownedSkinIds":["ember","moss"],"counts":{"chatTurn":2}})", 40, 7,
         {"ember", "moss"}, 2, false, true},
        {"with lastAward", R"({"xp":40,"coins":7,"ownedSkinIds":["ember"],"counts":{},"lastAward":760000000.5})", 40, 7,
         ember, 0, true, true},
        {"without counts", R"({"xp":40,"coins":7,"ownedSkinIds":["ember"]})", 40, 7, ember, 0, false, false},
        {"without xp", R"({"coins":7,"ownedSkinIds":["ember"],"counts":{}})", 0, 7, ember, 0, false, false},
        {"not JSON", "{xp:40", 0, 0, ember, 0, false, false},
        {"a count that is text", R"({"xp":40,"coins":7,"ownedSkinIds":["ember"],"counts":{"chatTurn":"2","todoDone":1}})",
         40, 7, ember, 0, false, false},
        {"one malformed count among good ones",
         R"({"xp":250,"coins":40,"ownedSkinIds":["ember","moss"],"counts":{"meetingSummarized":"x","chatTurn":9}})", 250, 40,
         {"ember", "moss"}, 9, false, false},
        {"a skin id that is not text", R"({"xp":250,"coins":40,"ownedSkinIds":["ember",7,"moss"],"counts":{}})", 250, 40,
         {"ember", "moss"}, 0, false, false},
        {"a bad lastAward", R"({"xp":250,"coins":40,"ownedSkinIds":["ember"],"counts":{},"lastAward":"soon"})", 250, 40,
         ember, 0, false, false},
    };
    const QString key = AccountDefaults::scopedKey("companionProgress", "default");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& k : UserDefaults::standard().allKeys())
            UserDefaults::standard().remove(k);
        store(QString::fromUtf8(c.json));
        const auto asideKeys = [&] {
            QStringList keys = UserDefaults::standard().allKeys().filter(key + ".unreadable-");
            return keys;
        };
        {
            CompanionProgress progress(nullptr);
            EXPECT_EQ(progress.xp(), c.xp);
            EXPECT_EQ(progress.coins(), c.coins);
            EXPECT_EQ(progress.ownedSkinIds(), c.skins);
            EXPECT_EQ(progress.count(Event::chatTurn), c.chatTurns);
            EXPECT_EQ(progress.state().lastAward.has_value(), c.lastAward);
            EXPECT_EQ(stored(), QString::fromUtf8(c.json)) << "the stored text stays until the next save";
        }
        ASSERT_EQ(asideKeys().size(), c.complete ? 0 : 1);
        if (!c.complete) {
            EXPECT_EQ(UserDefaults::standard().string(asideKeys().first()), QString::fromUtf8(c.json));
        }

        // A second launch keeps no second copy; an award saves on top of
        // what read.
        CompanionProgress progress(nullptr);
        EXPECT_EQ(asideKeys().size(), c.complete ? 0 : 1);
        progress.award(Event::chatTurn);
        EXPECT_EQ(storedObject().value("xp").toInteger(), c.xp + CompanionProgress::xpFor(Event::chatTurn));
        EXPECT_EQ(storedObject().value("coins").toInteger(), c.coins + CompanionProgress::coinsFor(Event::chatTurn));
        EXPECT_EQ(storedObject().value("ownedSkinIds").toVariant().toStringList(), c.skins);
        CompanionProgress reread(nullptr);
        EXPECT_EQ(reread.count(Event::chatTurn), c.chatTurns + 1);
        EXPECT_EQ(asideKeys().size(), c.complete ? 0 : 1) << "the saved text reads in full";
    }
}

TEST_F(ProgressTest, BuyingChargesOnceAndOnlyWhatTheCoinsCover)
{
    store(R"({"xp":0,"coins":60,"ownedSkinIds":["ember"],"counts":{}})");
    CompanionProgress exact(nullptr);
    EXPECT_TRUE(exact.buy("moss", 60));
    EXPECT_EQ(exact.coins(), 0);
    EXPECT_EQ(exact.ownedSkinIds(), (QStringList{"ember", "moss"}));
    EXPECT_EQ(storedObject().value("coins").toInteger(), 0) << "saved";
    EXPECT_TRUE(exact.buy("moss", 60)) << "owned: no charge";
    EXPECT_EQ(exact.coins(), 0);
    EXPECT_EQ(exact.ownedSkinIds().count("moss"), 1);

    store(R"({"xp":0,"coins":59,"ownedSkinIds":["ember"],"counts":{}})");
    CompanionProgress shortBy1(nullptr);
    EXPECT_FALSE(shortBy1.buy("moss", 60));
    EXPECT_EQ(shortBy1.coins(), 59);
    EXPECT_EQ(shortBy1.ownedSkinIds(), QStringList{"ember"});
    EXPECT_TRUE(shortBy1.buy("ember", 0));
}

TEST_F(ProgressTest, PricesAndLevels)
{
    const QList<std::pair<const char*, qint64>> prices{
        {"ember", 0}, {"tide", 60}, {"moss", 60}, {"blossom", 90}, {"aurum", 140}, {"wisp", 180}, {"comet", 80}};
    for (const auto& [id, price] : prices)
        EXPECT_EQ(CompanionProgress::price(id), price) << id;

    for (const auto& [xp, level, within] : {std::tuple{0, 1, 0}, std::tuple{119, 1, 119}, std::tuple{120, 2, 0}, std::tuple{245, 3, 5}}) {
        EXPECT_EQ(CompanionProgress::levelFor(xp), level) << xp;
        EXPECT_EQ(CompanionProgress::levelXpFor(xp), within) << xp;
    }
}

// The state belongs to the account it was loaded for: a process that still
// finishes work after the switcher made another account current (it
// relaunches) saves under the old account, never over the new one's.
TEST_F(ProgressTest, AnAwardAfterAnAccountSwitchStaysWithTheLoadedAccount)
{
    const OvikAccount a = AccountStore::addAccount("Ara", std::nullopt);
    const OvikAccount b = AccountStore::addAccount("Bom", std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(a.id));
    CompanionProgress progress(nullptr);
    EXPECT_EQ(progress.accountId(), a.id);

    ASSERT_TRUE(AccountStore::switchTo(b.id));
    const QString bKey = AccountDefaults::scopedKey("companionProgress", b.id);
    UserDefaults::standard().setString(bKey, R"({"xp":7,"coins":1,"ownedSkinIds":["ember"],"counts":{}})");

    progress.award(Event::meetingSummarized);
    EXPECT_EQ(UserDefaults::standard().string(bKey), R"({"xp":7,"coins":1,"ownedSkinIds":["ember"],"counts":{}})")
        << "B untouched";
    EXPECT_EQ(storedObject(a.id).value("xp").toInteger(), 30) << "A holds the award";
    EXPECT_FALSE(stored("default").has_value());

    // The next launch loads B's own progress.
    CompanionProgress next(nullptr);
    EXPECT_EQ(next.accountId(), b.id);
    EXPECT_EQ(next.xp(), 7);
}
