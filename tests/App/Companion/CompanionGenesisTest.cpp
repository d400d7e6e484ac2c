#include "App/Companion/CompanionGenesis.h"
#include "App/Companion/CompanionTourSteps.h"
#include "App/Companion/HatchedCompanion.h"

#include "Core/AccountDefaults.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::CompanionGenesis;

namespace {

class GenesisTest : public ovik::test::TempHomeTest {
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
    static void language(OvikLanguageChoice choice) { OvikLanguageResolver::setChoice(choice); }
};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(GenesisTest, ThreeProfilesGiveTheirCompanionsBitForBit)
{
    struct Case {
        Profile profile;
        qint64 salt;
        const char* seedText;
        quint32 seed;
        Rarity rarity;
        const char* skin;
        const char* archetype;
        QStringList names;
        const char* voice;
    };
    const QList<Case> cases{
        {{Pace::careful, Tone::formal, Focus::meetings}, 0, "careful|formal|meetings|0", 2760716538u, Rarity::common, "tide",
         "집사형 가디언", {u8("코미토"), u8("미니니"), u8("토디니"), u8("노보토")},
         "다녀왔습니다. 자리를 비우신 동안 세 건을 마무리해 두었습니다."},
        {{Pace::steady, Tone::warm, Focus::flow}, 1, "steady|warm|flow|1", 1076130056u, Rarity::rare, "tide",
         "길잡이형 동료", {u8("모니"), u8("포루미"), u8("무미"), u8("토리")},
         "다녀왔어요! 급한 세 건은 제가 처리해뒀고, 나머지는 골라두기만 했어요."},
        {{Pace::swift, Tone::plain, Focus::day}, 3, "swift|plain|day|3", 463695583u, Rarity::epic, "aurum", "번개형 해결사",
         {u8("무타미"), u8("포무"), u8("루디"), u8("코무토")}, "복귀 보고. 3건 처리 완료, 1건은 판단 대기."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seedText(c.profile, c.salt), c.seedText);
        const Spec spec = generate(c.profile, c.salt);
        EXPECT_EQ(spec.seed, c.seed) << c.seedText;
        EXPECT_EQ(spec.rarity, c.rarity) << c.seedText;
        EXPECT_EQ(spec.skinId, c.skin) << c.seedText;
        EXPECT_EQ(spec.archetype, u8(c.archetype));
        EXPECT_EQ(spec.nameCandidates, c.names) << c.seedText;
        EXPECT_EQ(spec.voiceLine, u8(c.voice));
        EXPECT_EQ(spec.traits.size(), 3);
        EXPECT_EQ(generate(c.profile, c.salt), spec) << "the same answers and salt give the same companion";
    }
    EXPECT_EQ(generate({Pace::careful, Tone::formal, Focus::meetings}, 0).traits,
              (QStringList{u8("차분함"), u8("꼼꼼함"), u8("기록광")}));
    EXPECT_EQ(seedText({Pace::careful, Tone::formal, Focus::meetings}, -2), "careful|formal|meetings|-2");
}

TEST_F(GenesisTest, FocusNeverChangesArchetypeTraitsOrVoiceAndNamesStayDistinct)
{
    for (Pace pace : allCases<Pace>())
        for (Tone tone : allCases<Tone>()) {
            const Spec first = generate({pace, tone, Focus::meetings}, 0);
            for (Focus focus : allCases<Focus>())
                for (qint64 salt = 0; salt < 4; ++salt) {
                    const Spec spec = generate({pace, tone, focus}, salt);
                    EXPECT_EQ(spec.archetype, first.archetype);
                    EXPECT_EQ(spec.traits, first.traits);
                    EXPECT_EQ(spec.voiceLine, first.voiceLine);
                    EXPECT_EQ(QSet<QString>(spec.nameCandidates.begin(), spec.nameCandidates.end()).size(), 4);
                    for (const QString& name : spec.nameCandidates)
                        EXPECT_TRUE(name.size() == 2 || name.size() == 3) << name.toStdString();
                }
        }
}

TEST_F(GenesisTest, GreetingsPickTheToneInBothLanguages)
{
    struct Case {
        Tone tone;
        const char* owner;
        const char* english;
        const char* korean;
    };
    const QList<Case> cases{
        {Tone::warm, "  Me ", "Hi Me! I'm OVIK. From here on, I'll guard your focus.",
         "안녕하세요, Me! 저는 OVIK예요. 앞으로 몰입은 제가 지켜드릴게요."},
        {Tone::formal, "   ", "A pleasure to meet you, you. I'm OVIK. Your SOLM is mine to guard now.",
         "처음 뵙겠습니다, 당신. 저는 OVIK입니다. 이제 당신의 SOLM은 제가 지킵니다."},
        {Tone::plain, "Hana", "OVIK. Your SOLM — I've got it from here.", "OVIK입니다. Hana의 SOLM, 지금부터 제가 지킵니다."},
    };
    for (const Case& c : cases)
        for (Pace pace : allCases<Pace>())
            for (Focus focus : allCases<Focus>()) {
                language(OvikLanguageChoice::english);
                EXPECT_EQ(greeting({pace, c.tone, focus}, "OVIK", c.owner), c.english);
                language(OvikLanguageChoice::korean);
                EXPECT_EQ(greeting({pace, c.tone, focus}, "OVIK", c.owner), u8(c.korean));
            }
    language(OvikLanguageChoice::english);
    EXPECT_EQ(greeting({Pace::careful, Tone::warm, Focus::day}, "50%1", "%2"), "Hi %2! I'm 50%1. From here on, I'll guard your focus.")
        << "names are inserted as they stand";
    language(OvikLanguageChoice::korean);
    const QList<std::pair<const char*, const char*>> named{
        {"코미토", "안녕하세요, 하나! 저는 코미토예요. 앞으로 몰입은 제가 지켜드릴게요."},
        {"보름달", "안녕하세요, 하나! 저는 보름달이에요. 앞으로 몰입은 제가 지켜드릴게요."},
        {"50%3", "안녕하세요, 하나! 저는 50%3이에요. 앞으로 몰입은 제가 지켜드릴게요."},
    };
    for (const auto& [name, expected] : named)
        EXPECT_EQ(greeting({Pace::careful, Tone::warm, Focus::day}, u8(name), u8("하나")), u8(expected)) << name;
}

TEST_F(GenesisTest, FocusTitlesInBothLanguages)
{
    const QList<std::tuple<Focus, const char*, const char*>> titles{
        {Focus::meetings, "회의를 대신 기억해줘", "Remember my meetings for me"},
        {Focus::flow, "내 몰입을 지켜줘", "Guard my focus"},
        {Focus::memory, "나에 대해 알아가줘", "Get to know me"},
        {Focus::day, "내 하루를 정리해줘", "Make sense of my day"},
    };
    for (const auto& [focus, korean, english] : titles) {
        language(OvikLanguageChoice::korean);
        EXPECT_EQ(title(focus), u8(korean));
        language(OvikLanguageChoice::english);
        EXPECT_EQ(title(focus), english);
    }
}

TEST_F(GenesisTest, HatchedCompanionRoundTripsAndRejectsUnknownValues)
{
    EXPECT_FALSE(HatchedCompanion::loadSaved().has_value());
    EXPECT_EQ(HatchedCompanion::savedNameOrDefault(), "OVIK");

    const Spec spec = generate({Pace::swift, Tone::plain, Focus::day}, 3);
    HatchedCompanion hatched{u8("무타미"), spec.archetype, spec.traits, spec.rarity, spec.skinId, spec.seed,
                             {Pace::swift, Tone::plain, Focus::day}, QDateTime::fromMSecsSinceEpoch(1760000000123, Qt::UTC)};
    hatched.save();
    EXPECT_EQ(HatchedCompanion::loadSaved(), hatched);
    EXPECT_EQ(HatchedCompanion::savedNameOrDefault(), u8("무타미"));

    const QString text = AccountDefaults::string("hatchedCompanion").value();
    EXPECT_TRUE(text.contains(R"("profile":{"focus":"day","pace":"swift","tone":"plain"})"));
    EXPECT_TRUE(text.contains(R"("seed":463695583)"));

    for (const auto& [from, to] : {std::pair{R"("rarity":"epic")", R"("rarity":"mythic")"},
                                   std::pair{R"("tone":"plain")", R"("tone":"Plain")"},
                                   std::pair{R"("seed":463695583)", R"("seed":"463695583")"},
                                   std::pair{R"("name":)", R"("nickname":)"}}) {
        QString broken = text;
        broken.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        ASSERT_NE(broken, text);
        AccountDefaults::setString(broken, "hatchedCompanion");
        EXPECT_FALSE(HatchedCompanion::loadSaved().has_value()) << to;
    }
    AccountDefaults::setString(QStringLiteral("not json"), "hatchedCompanion");
    EXPECT_FALSE(HatchedCompanion::loadSaved().has_value());
}

TEST_F(GenesisTest, TourStepsAreSevenWithTheNameInTheFirstTitle)
{
    language(OvikLanguageChoice::korean);
    const QList<TourStep> korean = companionTourSteps("OVIK");
    ASSERT_EQ(korean.size(), 7);
    EXPECT_EQ(korean[0].title, u8("안녕, 저 OVIK예요"));
    EXPECT_FALSE(korean[0].section.has_value());
    EXPECT_EQ(korean[6].cta, u8("첫 녹음 시작"));

    language(OvikLanguageChoice::english);
    EXPECT_EQ(korean[1].title, u8("홈 — 제가 사는 곳")) << "a built list keeps its language";
    const QList<TourStep> english = companionTourSteps("OVIK");
    EXPECT_EQ(english[0].title, "Hi, I'm OVIK");
    EXPECT_EQ(english[0].body, u8("Want a one-minute walk-through? I'll lead — skip anytime."));
    const QList<std::optional<OvikSection>> sections{std::nullopt, OvikSection::home, OvikSection::memory, OvikSection::day,
                                                     OvikSection::wiki, OvikSection::library, OvikSection::library};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(english[i].section, sections[i]) << i;
        EXPECT_EQ(english[i].cta.has_value(), i == 6) << i;
    }
    EXPECT_EQ(english[6].title, "Shall we try one?");
    EXPECT_EQ(english[6].cta, "Start first recording");
    EXPECT_EQ(english[5].body, "Every recording's transcript and notes. Copy, send, share from inside a note, or talk to me about it.");

    const QList<TourStep> unnamed = companionTourSteps("");
    EXPECT_EQ(unnamed.size(), 7);
    EXPECT_EQ(unnamed[0].title, "Hi, I'm ");
    language(OvikLanguageChoice::korean);
    EXPECT_EQ(companionTourSteps("")[0].title, u8("안녕, 저 예요"));
    EXPECT_EQ(companionTourSteps(" Bo ")[0].title, u8("안녕, 저  Bo 예요")) << "the name goes in untrimmed";
    EXPECT_EQ(companionTourSteps(u8("코미토"))[0].title, u8("안녕, 저 코미토예요"));
    EXPECT_EQ(companionTourSteps(u8("보름달"))[0].title, u8("안녕, 저 보름달이에요"));

    // Where a recording gets no summary, the caller's bodies replace the two
    // steps that promise one; the other steps and the button stay.
    const QList<TourStep> plain = companionTourSteps("OVIK");
    const QList<TourStep> told = companionTourSteps("OVIK", {"library words", "first recording words"});
    ASSERT_EQ(told.size(), 7);
    EXPECT_EQ(told[5].body, "library words");
    EXPECT_EQ(told[6].body, "first recording words");
    EXPECT_EQ(told[6].cta, u8("첫 녹음 시작"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(told[i], plain[i]) << i;
    const QList<TourStep> halfTold = companionTourSteps("OVIK", {QString(), "first recording words"});
    EXPECT_EQ(halfTold[5].body, plain[5].body) << "an empty body keeps the step's own";
}
