/*
 * Checks how the stored language choice becomes the flag that says whether Korean is shown, and
 * how that flag drives the picked text, the locale and the display names. The flag is shared by
 * the whole process: the first use computes it from the setting and the preferred languages,
 * setChoice replaces it, and resetForTesting makes the next use compute it again. The fixture
 * therefore resets it around each test, and a test has to prepare the setting and the languages
 * before its first use.
 */
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "tests/support/TempHome.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using ovik::OvikLanguageChoice;
using ovik::OvikLanguageResolver;
using ovik::UserDefaults;

namespace {

class OvikLanguageResolverTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The temporary home has to be there first, so that settings are read and written in it
        // from here on.
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        // With English preferred, a Korean result must come from the setting or the default, not
        // from the locale of the machine.
        setPreferred({QStringLiteral("en-US")});
    }
    void TearDown() override
    {
        // The flag and the provider outlive the test object, so without these two calls they would
        // reach the next test in the same process.
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setPreferredLanguagesProviderForTesting({});
        TempHomeTest::TearDown();
    }
    static void setPreferred(const QStringList& languages)
    {
        // The list is captured by value because the provider is called after this method has
        // returned.
        OvikLanguageResolver::setPreferredLanguagesProviderForTesting([languages] { return languages; });
    }
    // Writes the setting without going through setChoice, so a flag that is already computed stays
    // as it is.
    static void store(const QString& raw)
    {
        UserDefaults::standard().setString(QString::fromLatin1(OvikLanguageResolver::storageKey), raw);
    }
};

} // namespace

TEST_F(OvikLanguageResolverTest, FreshInstallationShowsKorean)
{
    // Nothing is stored and en-US is preferred, so korean is the default here and not something
    // taken from the system.
    EXPECT_EQ(OvikLanguageResolver::choice(), OvikLanguageChoice::korean);
    EXPECT_TRUE(OvikLanguageResolver::isKorean());
    EXPECT_EQ(OvikLanguageResolver::pick(QStringLiteral("녹음"), QStringLiteral("Record")), QStringLiteral("녹음"));
    EXPECT_EQ(OvikLanguageResolver::locale().name(), QStringLiteral("ko_KR"));
}

TEST_F(OvikLanguageResolverTest, StoredTextMapsToChoiceOnlyWhenExact)
{
    // The last five rows match no choice exactly, because of a capital, a blank, empty text or an
    // unknown word. They fall back to korean, not to system.
    const std::pair<QString, OvikLanguageChoice> cases[] = {
        {QStringLiteral("system"), OvikLanguageChoice::system},
        {QStringLiteral("english"), OvikLanguageChoice::english},
        {QStringLiteral("korean"), OvikLanguageChoice::korean},
        {QStringLiteral("English"), OvikLanguageChoice::korean},
        {QStringLiteral("KOREAN"), OvikLanguageChoice::korean},
        {QStringLiteral(" english"), OvikLanguageChoice::korean},
        {QString(), OvikLanguageChoice::korean},
        {QStringLiteral("french"), OvikLanguageChoice::korean},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw.toStdString());
        // The choice is read from the setting on each call, so the rows need no reset between
        // them.
        store(raw);
        EXPECT_EQ(OvikLanguageResolver::choice(), expected);
    }
}

TEST_F(OvikLanguageResolverTest, RawTextsAndCaseOrder)
{
    EXPECT_EQ(ovik::allCases<OvikLanguageChoice>(),
              (QList<OvikLanguageChoice>{OvikLanguageChoice::system, OvikLanguageChoice::korean,
                                         OvikLanguageChoice::english}));
    // The setting holds the raw text, so a case that didn't survive the trip to text and back
    // would be lost once stored.
    for (OvikLanguageChoice c : ovik::allCases<OvikLanguageChoice>())
        EXPECT_EQ(ovik::fromRaw<OvikLanguageChoice>(ovik::toRaw(c)), c);
    EXPECT_EQ(ovik::id(OvikLanguageChoice::english), QStringLiteral("english"));
    EXPECT_EQ(ovik::fromRaw<OvikLanguageChoice>(QStringLiteral("System")), std::nullopt);
    EXPECT_EQ(ovik::fromRaw<OvikLanguageChoice>(QStringLiteral("korean ")), std::nullopt);
}

TEST_F(OvikLanguageResolverTest, SystemChoiceFollowsTheFirstPreferredLanguageByPrefix)
{
    // Only the first language counts, and it must begin with a lower-case ko: kok-IN passes by its
    // first two letters, KO-KR fails by its capitals. An empty list means not Korean.
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("ko-KR"), QStringLiteral("en-US")}, true},
        {{QStringLiteral("en-GB"), QStringLiteral("ko-KR")}, false},
        {{}, false},
        {{QStringLiteral("kok-IN")}, true},
        {{QStringLiteral("KO-KR")}, false},
    };
    for (const auto& [languages, korean] : cases) {
        SCOPED_TRACE(languages.join(QLatin1Char(',')).toStdString());
        setPreferred(languages);
        // Given a choice, isKorean works from it and the current languages instead of the cached
        // flag, so each row takes effect without a reset.
        EXPECT_EQ(OvikLanguageResolver::isKorean(OvikLanguageChoice::system), korean);
    }
    EXPECT_TRUE(OvikLanguageResolver::isKorean(OvikLanguageChoice::korean));
    EXPECT_FALSE(OvikLanguageResolver::isKorean(OvikLanguageChoice::english));
}

TEST_F(OvikLanguageResolverTest, SetChoiceBeforeFirstUseIsNotOverwrittenByTheFirstUse)
{
    // The old setting and the new choice disagree on purpose, so the checks below tell which of
    // them the flag came from.
    store(QStringLiteral("korean"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("appLanguage")), QStringLiteral("english"));
    EXPECT_FALSE(OvikLanguageResolver::isKorean());
    EXPECT_EQ(OvikLanguageResolver::pick(QStringLiteral("녹음"), QStringLiteral("Record")), QStringLiteral("Record"));
    EXPECT_EQ(OvikLanguageResolver::locale().name(), QStringLiteral("en_US"));
}

// The flag is computed once: a later write of the setting by another path
// changes the stored choice but not the language in use.
TEST_F(OvikLanguageResolverTest, FlagIsCachedUntilSetChoice)
{
    store(QStringLiteral("english"));
    // This first use fixes the flag at false.
    EXPECT_FALSE(OvikLanguageResolver::isKorean());
    store(QStringLiteral("korean"));
    setPreferred({QStringLiteral("ko-KR")});
    // Setting and preferred languages both point to Korean now, but only the choice follows them.
    EXPECT_EQ(OvikLanguageResolver::choice(), OvikLanguageChoice::korean);
    EXPECT_FALSE(OvikLanguageResolver::isKorean());

    // The choice system with ko-KR preferred gives true, so setChoice works the flag out from the
    // languages as they are now.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::system);
    EXPECT_TRUE(OvikLanguageResolver::isKorean());
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("appLanguage")), QStringLiteral("system"));

    // The test hook makes the next use compute the flag again.
    setPreferred({QStringLiteral("en-US")});
    // Without this the flag would stay true, since a change of the preferred languages alone
    // doesn't touch it.
    OvikLanguageResolver::resetForTesting();
    EXPECT_FALSE(OvikLanguageResolver::isKorean());
}

TEST_F(OvikLanguageResolverTest, DisplayNames)
{
    // The name of the system choice follows the language in use, while Korean and English are each
    // named in their own language, so both can be recognised whichever is shown.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::system), QStringLiteral("Follow device setting"));
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::korean), QStringLiteral("한국어"));
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::english), QStringLiteral("English"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::system), QStringLiteral("기기 설정 따라가기"));
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::korean), QStringLiteral("한국어"));
    EXPECT_EQ(ovik::displayName(OvikLanguageChoice::english), QStringLiteral("English"));
}

TEST_F(OvikLanguageResolverTest, FirstUseFromManyThreadsAgrees)
{
    // English differs from the default, so a thread that got its answer before the setting was
    // read would pick "ko" and be counted.
    store(QStringLiteral("english"));
    std::atomic<int> korean{0};
    std::vector<std::unique_ptr<QThread>> threads;
    // SetUp has left the flag uncomputed and nothing has used it since, so these 8 threads compete
    // for the first use. A call to pick or isKorean above this loop would defeat the test.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(QThread::create([&korean] {
            for (int n = 0; n < 200; ++n)
                if (OvikLanguageResolver::pick(QStringLiteral("ko"), QStringLiteral("en")) == QStringLiteral("ko"))
                    ++korean;
        }));
        threads.back()->start();
    }
    // The counter is final only once each thread has ended.
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(30000));
    EXPECT_EQ(korean.load(), 0);
}

// Without a test provider the preferred languages come from the locale
// environment: LANGUAGE's list first, then the messages locale.
TEST_F(OvikLanguageResolverTest, PreferredLanguagesFromTheEnvironment)
{
    OvikLanguageResolver::setPreferredLanguagesProviderForTesting({});
    ovik::test::ScopedEnvironment env;
    // LC_ALL and LC_MESSAGES outrank LANG, so both must be unset for LANG to count.
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    env.set("LANG", "ko_KR.UTF-8");
    env.set("LANGUAGE", "en_GB:ko");
    // LANGUAGE gives en-GB and ko, then LANG adds ko-KR: the underscore turns into a hyphen and
    // the encoding is cut. The first entry is English, so the system choice is not Korean.
    EXPECT_EQ(OvikLanguageResolver::preferredLanguages(),
              (QStringList{QStringLiteral("en-GB"), QStringLiteral("ko"), QStringLiteral("ko-KR")}));
    EXPECT_FALSE(OvikLanguageResolver::isKorean(OvikLanguageChoice::system));

    env.unset("LANGUAGE");
    // The modifier after the @ is cut along with the encoding.
    env.set("LC_ALL", "ko_KR.UTF-8@euro");
    EXPECT_EQ(OvikLanguageResolver::preferredLanguages(), QStringList{QStringLiteral("ko-KR")});
    EXPECT_TRUE(OvikLanguageResolver::isKorean(OvikLanguageChoice::system));

    // The C locale turns LANGUAGE off, as in gettext. The list is empty although LANGUAGE asks for
    // ko, and an empty list reads as not Korean.
    env.set("LC_ALL", "C");
    env.set("LANGUAGE", "ko");
    EXPECT_TRUE(OvikLanguageResolver::preferredLanguages().isEmpty());
    EXPECT_FALSE(OvikLanguageResolver::isKorean(OvikLanguageChoice::system));
}
