/*
 * Runs the wardrobe's random roll and the shop's purchases on a clock moved by hand and with
 * scripted random picks, so that timings can be checked to the millisecond. Both controllers work
 * on the shared CompanionProgress, which holds coins and owned skins, and on the worn skin, which
 * is global and announced by a notification. A test that needs certain coins or skins first stores
 * them as JSON, then reloads the progress, and only then builds its controller.
 */
#include "App/Companion/ShopController.h"
#include "App/Companion/WardrobeController.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Companion/OvikSkin.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SkinPalette.h"
#include "Core/UserDefaults.h"

#include "CompanionTestSupport.h"
#include "TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::ManualClock;
using ovik::test::ScriptedRandom;

namespace {

class SkinScreensTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        // Clock and random source are shared as plain pointers to fixture members, so TearDown has
        // to unset them before those members are destroyed.
        CompanionClock::setShared(&clock);
        CompanionRandom::setShared(&random);
        // AppServices outlives the test; with context as receiver, the connection ends together
        // with the fixture.
        QObject::connect(&AppServices::shared(), &AppServices::notificationPosted, &context,
                         [this](const QString& name) { notifications << name; });
        reloadProgress();
    }
    void TearDown() override
    {
        CompanionProgress::setSharedForTesting(nullptr);
        CompanionClock::setShared(nullptr);
        CompanionRandom::setShared(nullptr);
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    // A new launch: the progress read again from the settings.
    void reloadProgress()
    {
        // Unset first, because the assignment below destroys the previous progress while shared()
        // would still point to it.
        CompanionProgress::setSharedForTesting(nullptr);
        progress = std::make_unique<CompanionProgress>(nullptr);
        CompanionProgress::setSharedForTesting(progress.get());
    }
    static void storeProgress(const char* json)
    {
        // Writes the setting only. The live progress object keeps its old values until
        // reloadProgress() reads them.
        UserDefaults::standard().setString("companionProgress", QString::fromUtf8(json));
    }
    // Asks the global palette rather than a controller, so a test can tell whether a skin is
    // really worn and not just shown as such.
    static QString worn() { return SkinPalette::current().id; }

    ManualClock clock;
    ScriptedRandom random;
    std::unique_ptr<CompanionProgress> progress;
    QObject context;
    QStringList notifications;
};

} // namespace

TEST_F(SkinScreensTest, ARollAdvancesFourteenTimesThenWearsAnOwnedSkin)
{
    storeProgress(R"({"xp":0,"coins":0,"ownedSkinIds":["ember","tide","moss"],"counts":{}})");
    reloadProgress();
    random.indices = {1};  // the second candidate: moss (tide, moss)
    WardrobeController wardrobe;
    QList<qint64> advances;
    // Stores the clock time of each face change, which gives the whole rhythm of the roll.
    QObject::connect(&wardrobe, &WardrobeController::rollFaceChanged, &context, [&] { advances << clock.nowMs(); });
    QList<std::pair<qint64, bool>> rolling;
    QObject::connect(&wardrobe, &WardrobeController::rollingChanged, &context,
                     [&] { rolling << std::pair{clock.nowMs(), wardrobe.rolling()}; });

    wardrobe.roll();
    EXPECT_TRUE(wardrobe.rolling());
    // One millisecond short of the end: still rolling, and the old skin is still worn.
    clock.advance(1567);
    EXPECT_TRUE(wardrobe.rolling());
    EXPECT_EQ(worn(), "ember");
    clock.advance(1);
    // The first ten faces come 70 ms apart, the first of them at once. Then the gaps grow by about
    // 1.35 each time: 94, 127, 172 and 232 ms. A last wait of 313 ms after 1255 ends the roll at
    // 1568.
    EXPECT_EQ(advances, (QList<qint64>{0, 70, 140, 210, 280, 350, 420, 490, 560, 630, 724, 851, 1023, 1255}));
    EXPECT_EQ(wardrobe.rollFace(), 14);
    // The flag changes exactly twice, once at the start and once at the end.
    EXPECT_EQ(rolling, (QList<std::pair<qint64, bool>>{{0, true}, {1568, false}}));
    EXPECT_EQ(worn(), "moss");
    EXPECT_EQ(wardrobe.wearing(), "moss");
    EXPECT_EQ(notifications.count("ovik.skinChanged"), 1);
    EXPECT_EQ(random.log.filter("oneOf").first(), "oneOf(2)") << "chosen among the owned skins other than the worn one";
}

TEST_F(SkinScreensTest, ASecondPressRestartsAndOnlyOneSkinIsWorn)
{
    // With two owned skins and ember worn, tide is the only candidate, so no scripted pick is
    // needed.
    storeProgress(R"({"xp":0,"coins":0,"ownedSkinIds":["ember","tide"],"counts":{}})");
    reloadProgress();
    WardrobeController wardrobe;
    int rollingChanges = 0;
    QObject::connect(&wardrobe, &WardrobeController::rollingChanged, &context, [&] { ++rollingChanges; });
    wardrobe.roll();
    // By 300 ms the faces at 0, 70, 140, 210 and 280 have passed, which makes five.
    clock.advance(300);
    EXPECT_EQ(wardrobe.rollFace(), 5);
    wardrobe.roll();
    EXPECT_TRUE(wardrobe.rolling());
    // The clock now stands at 1867, well past the 1568 at which the first roll would have ended,
    // and still no skin has been put on. The second roll began at 300 and ends at 1868.
    clock.advance(1567);
    EXPECT_TRUE(wardrobe.rolling()) << "the first roll ended without touching the flag";
    EXPECT_EQ(notifications.count("ovik.skinChanged"), 0);
    clock.advance(1);
    // The face counter runs on across rolls instead of starting again from zero.
    EXPECT_EQ(wardrobe.rollFace(), 5 + 14);
    EXPECT_FALSE(wardrobe.rolling());
    EXPECT_EQ(notifications.count("ovik.skinChanged"), 1);
    EXPECT_EQ(worn(), "tide");
    // The abandoned first roll has left no timer behind.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(SkinScreensTest, AFreshAccountsRollKeepsEmberAloneOwned)
{
    WardrobeController wardrobe;
    wardrobe.roll();
    // Longer than the 1568 ms of a full roll. With no other skin owned, the roll ends on ember.
    clock.advance(2000);
    EXPECT_FALSE(wardrobe.rolling());
    EXPECT_EQ(worn(), "ember");
    EXPECT_EQ(wardrobe.wearing(), "ember");
    EXPECT_EQ(progress->ownedSkinIds(), QStringList{"ember"});
    reloadProgress();
    EXPECT_EQ(progress->ownedSkinIds(), QStringList{"ember"}) << "and after the next launch";
}

TEST_F(SkinScreensTest, ARollGoesOnWhenTheScreenCloses)
{
    storeProgress(R"({"xp":0,"coins":0,"ownedSkinIds":["ember","wisp"],"counts":{}})");
    reloadProgress();
    auto wardrobe = std::make_unique<WardrobeController>();
    wardrobe->roll();
    clock.advance(500);
    // The controller dies at 500 ms, but the roll belongs to the clock and not to the screen, so
    // the skin is still worn at its end.
    wardrobe.reset();
    clock.advance(2000);
    EXPECT_EQ(worn(), "wisp");
    EXPECT_EQ(notifications.count("ovik.skinChanged"), 1);
}

TEST_F(SkinScreensTest, CardsWearOwnedSkinsOnly)
{
    WardrobeController wardrobe;
    // Not owned, so the call changes nothing and posts nothing.
    wardrobe.wear("aurum");
    EXPECT_EQ(worn(), "ember");
    EXPECT_TRUE(notifications.isEmpty());
    wardrobe.wear("ember");
    EXPECT_EQ(notifications, QStringList{"ovik.skinChanged"}) << "wearing the worn skin stores and posts again";
    EXPECT_EQ(UserDefaults::appGroup()->string("ovikSkin"), "ember");
}

TEST_F(SkinScreensTest, BadgeRules)
{
    using B = ShopController::Badge;
    struct Case {
        bool owned, wearing, isShort;
        B badge;
    };
    // Wearing comes before everything else, then ownership: an owned skin offers "wear" even when
    // coins are short. A shortage matters only for a skin that is neither worn nor owned, and the
    // price is what remains.
    const QList<Case> cases{
        {true, true, false, B::wearing}, {false, true, true, B::wearing}, {true, false, true, B::wear},
        {true, false, false, B::wear},   {false, false, true, B::shortOfCoins}, {false, false, false, B::price},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShopController::badgeFor(c.owned, c.wearing, c.isShort), c.badge);

    ShopController shop;
    EXPECT_EQ(shop.badge("ember"), (QVariantMap{{"kind", "wearing"}, {"text", "WEARING"}, {"fill", "mid"}, {"textColor", "white"}}));
    EXPECT_EQ(shop.badge("wisp"), (QVariantMap{{"kind", "price"}, {"text", "180"}, {"fill", "faint"}, {"textColor", "gold"}}));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The fresh account cannot pay the 180 coins, so the tap turns the price badge into the
    // shortage badge.
    shop.tap("wisp");
    EXPECT_EQ(shop.badge("wisp"),
              (QVariantMap{{"kind", "short"}, {"text", QString::fromUtf8("코인이 부족해요")}, {"fill", "orange"}, {"textColor", "white"}}));
}

TEST_F(SkinScreensTest, BuyingWithExactCoinsOwnsAndWearsInOneTap)
{
    // Exactly the price of blossom: a balance equal to the price is enough, and it leaves zero.
    storeProgress(R"({"xp":0,"coins":90,"ownedSkinIds":["ember"],"counts":{}})");
    reloadProgress();
    ShopController shop;
    shop.tap("blossom");
    EXPECT_EQ(progress->coins(), 0);
    EXPECT_TRUE(progress->owns("blossom"));
    EXPECT_EQ(shop.wearing(), "blossom");
    EXPECT_EQ(worn(), "blossom");
    EXPECT_EQ(shop.badge("blossom").value("kind"), "wearing");
    // Tapping an owned skin wears it without taking coins.
    shop.tap("ember");
    EXPECT_EQ(worn(), "ember");
    EXPECT_EQ(progress->coins(), 0);
}

TEST_F(SkinScreensTest, ALackOfCoinsShowsForItsFullTimeOnEveryCard)
{
    storeProgress(R"({"xp":0,"coins":59,"ownedSkinIds":["ember"],"counts":{}})");
    reloadProgress();
    ShopController shop;
    shop.tap("tide");
    EXPECT_EQ(shop.shortIds(), QStringList{"tide"});
    // A refused purchase takes no coins and gives no skin.
    EXPECT_EQ(progress->coins(), 59);
    EXPECT_FALSE(progress->owns("tide"));
    clock.advance(1000);
    shop.tap("moss");
    EXPECT_EQ(shop.shortIds(), (QStringList{"tide", "moss"}));
    // Tide was tapped at 0 and lasts until 1600, moss at 1000 and lasts until 2600. This step
    // reaches 1599, the last millisecond of tide's notice.
    clock.advance(599);
    EXPECT_TRUE(shop.isShort("tide"));
    clock.advance(1);
    EXPECT_EQ(shop.shortIds(), QStringList{"moss"}) << "tide's own 1.6 s are over; moss keeps its badge";
    clock.advance(999);
    EXPECT_TRUE(shop.isShort("moss"));
    clock.advance(1);
    EXPECT_TRUE(shop.shortIds().isEmpty());

    // The same card failing again starts its 1.6 s afresh.
    shop.tap("aurum");
    clock.advance(1000);
    shop.tap("aurum");
    // Now 1600 ms after the first tap but only 600 after the second, so the notice must still
    // show; the next 1000 ms complete the second 1.6 s.
    clock.advance(600);
    EXPECT_TRUE(shop.isShort("aurum"));
    clock.advance(1000);
    EXPECT_FALSE(shop.isShort("aurum"));
}

TEST_F(SkinScreensTest, AShopThatGoesEndsItsWaitingNotices)
{
    storeProgress(R"({"xp":0,"coins":59,"ownedSkinIds":["ember"],"counts":{}})");
    reloadProgress();
    {
        ShopController shop;
        shop.tap("tide");
        shop.tap("moss");
        EXPECT_EQ(clock.pending(), 2u);
    }
    EXPECT_EQ(clock.pending(), 0u) << "no notice waits on the clock for a shop that is gone";
    // Passes the moment at which both notices would have ended, to show that no callback still
    // runs into the destroyed shop.
    clock.advance(2000);
}

TEST_F(SkinScreensTest, TheShopFollowsSkinsWornElsewhereAndShowsTheEarnTable)
{
    ShopController shop;
    // Worn directly through OvikSkin; the shop object built before it must still report the
    // change.
    OvikSkin::withId("moss")->wear();
    EXPECT_EQ(shop.wearing(), "moss");

    const QVariantList rows = shop.earnRows();
    QStringList raws;
    for (const QVariant& row : rows)
        raws << row.toMap().value("raw").toString();
    EXPECT_EQ(raws, (QStringList{"meetingSummarized", "chatTurn", "dayReport", "todoDone", "insightWoven", "noteSaved", "browserTask"}));
    EXPECT_EQ(rows.first().toMap().value("xpText"), "+30 XP");
    EXPECT_EQ(rows.first().toMap().value("coinsText"), "+12");
    EXPECT_EQ(rows.first().toMap().value("countText"), QString::fromUtf8("0×"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The rows are asked for again because their texts are made in the language of the moment of
    // the call.
    EXPECT_EQ(shop.earnRows().first().toMap().value("countText"), QString::fromUtf8("0회"));
    EXPECT_EQ(shop.earnRows().first().toMap().value("label"), QString::fromUtf8("회의 요약 완료"));
}

TEST_F(SkinScreensTest, WearRandomIgnoresUnownedSkins)
{
    // Over every scripted pick only owned skins other than the worn one come up.
    for (int pick = 0; pick < 3; ++pick) {
        random.indices = {pick};
        // Each round has worn another skin, so ember is put back on; otherwise the candidates, and
        // with them the meaning of the index, would shift.
        OvikSkin::withId("ember")->wear();
        const OvikSkin chosen = OvikSkin::wearRandom({"ember", "tide", "aurum", "wisp"}, random);
        EXPECT_EQ(chosen.id, (QStringList{"tide", "aurum", "wisp"}).at(pick));
        EXPECT_EQ(worn(), chosen.id);
    }
    OvikSkin::withId("tide")->wear();
    EXPECT_EQ(OvikSkin::wearRandom({"tide"}, random).id, "tide") << "with none to choose the worn skin stays";
    // Since the unknown id is taken for ember, ember drops out of the candidates and moss is the
    // only one left.
    UserDefaults::appGroup()->setString("ovikSkin", QStringLiteral("comet"));
    EXPECT_EQ(OvikSkin::wearRandom({"ember", "moss"}, random).id, "moss") << "an unknown worn id counts as ember";
}

TEST_F(SkinScreensTest, SkinsAreBuiltFromTheirPalettes)
{
    // Stops the test if the list is shorter, as index 3 is read below.
    ASSERT_EQ(OvikSkin::all().size(), 6);
    EXPECT_EQ(OvikSkin::fromPalette(SkinPalette::all().at(3)), OvikSkin::fromPalette(SkinPalette::all().at(3)));
    EXPECT_EQ(OvikSkin::all().at(3).id, "moss");
    EXPECT_EQ(OvikSkin::current().id, "ember");
    OvikSkin::withId("moss")->wear();
    EXPECT_EQ(SkinPalette::current().id, "moss");
    // Wearing through OvikSkin changes the palette and posts exactly one notification.
    EXPECT_EQ(notifications, QStringList{"ovik.skinChanged"});
}
