#include "App/Shared/OvikLanguage.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace ovik;

namespace {

class OvikLanguageTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
    std::optional<QString> stored() const { return UserDefaults::standard().string(QStringLiteral("appLanguage")); }
};

} // namespace

TEST_F(OvikLanguageTest, StartsFromTheStoredChoice)
{
    OvikLanguage fresh(nullptr);
    EXPECT_EQ(fresh.choice(), OvikLanguageChoice::korean);
    EXPECT_EQ(fresh.generation(), 0);

    UserDefaults::standard().setString(QStringLiteral("appLanguage"), QStringLiteral("english"));
    OvikLanguage english(nullptr);
    EXPECT_EQ(english.choice(), OvikLanguageChoice::english);
}

TEST_F(OvikLanguageTest, ChoosingTheActiveLanguageChangesNothing)
{
    OvikLanguage language(nullptr);
    int generationSignals = 0;
    QObject::connect(&language, &OvikLanguage::generationChanged, [&] { ++generationSignals; });
    language.setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(language.generation(), 0);
    EXPECT_EQ(generationSignals, 0);
    EXPECT_FALSE(stored()) << "nothing is written";
}

TEST_F(OvikLanguageTest, EachChangeStoresTheChoiceBeforeTheGenerationMoves)
{
    OvikLanguage language(nullptr);
    QStringList seenAtRebuild;
    QObject::connect(&language, &OvikLanguage::generationChanged, [&] {
        seenAtRebuild.append(OvikLanguageResolver::pick(QStringLiteral("ko"), QStringLiteral("en")));
    });
    language.setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(stored(), "english");
    language.setChoiceRaw(QStringLiteral("korean"));
    language.setChoiceRaw(QStringLiteral("klingon"));  // ignored
    EXPECT_EQ(language.generation(), 2);
    EXPECT_EQ(stored(), "korean");
    EXPECT_EQ(seenAtRebuild, (QStringList{"en", "ko"}));
}

TEST_F(OvikLanguageTest, SharedInstanceIsOneObject)
{
    EXPECT_EQ(&OvikLanguage::shared(), &OvikLanguage::shared());
    OvikLanguage replacement(nullptr);
    OvikLanguage::setSharedForTesting(&replacement);
    EXPECT_EQ(&OvikLanguage::shared(), &replacement);
    OvikLanguage::setSharedForTesting(nullptr);
}

TEST_F(OvikLanguageTest, SectionsAndTheirTitles)
{
    const QStringList raws = {"home", "condition", "tasks", "memory", "day", "wiki", "library", "skills", "shop"};
    const QList<OvikSection> all = allCases<OvikSection>();
    ASSERT_EQ(all.size(), raws.size());
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(toRaw(all[i]), raws[i]);
        EXPECT_EQ(fromRaw<OvikSection>(raws[i]), all[i]);
    }
    EXPECT_FALSE(fromRaw<OvikSection>("Home"));
    EXPECT_FALSE(fromRaw<OvikSection>(""));

    OvikLanguage language(nullptr);
    EXPECT_EQ(title(OvikSection::library), QStringLiteral("라이브러리"));
    language.setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(title(OvikSection::library), "Library");
    EXPECT_EQ(title(OvikSection::tasks), "Tasks");

    const QVariantList forViews = language.sections();
    ASSERT_EQ(forViews.size(), 9);
    EXPECT_EQ(forViews.first().toMap().value("id"), "home");
    EXPECT_EQ(forViews.last().toMap().value("title"), "Shop");
}
