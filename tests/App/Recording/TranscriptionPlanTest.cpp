// How recordings are transcribed on this computer: the language the setting
// names, the engine of the pass, what the on-device models allow, and what
// the screens say about it.
#include "App/Recording/TranscriptionPlan.h"

#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

const SpeechLocale kEnglish{QStringLiteral("en-US")};
const SpeechLocale kKorean{QStringLiteral("ko-KR")};

struct PlanCase {
    const char* name;
    const char* setting;
    TranscriptionEngine engine;
    QList<SpeechLocale> installed;
    const char* locale;
    bool live;
    bool pass;
};

class TranscriptionPlanTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
};

} // namespace

TEST_F(TranscriptionPlanTest, TheLanguageAndWhatTheDeviceCanDoDecideTheLiveTranscriptAndThePass)
{
    const auto local = TranscriptionEngine::localFree;
    const auto cloud = TranscriptionEngine::cloudDiarized;
    const QList<SpeechLocale> both{kEnglish, kKorean};
    const QList<SpeechLocale> englishOnly{kEnglish};
    const QList<SpeechLocale> koreanOnly{kKorean};
    const PlanCase cases[] = {
        // "auto" is Korean; this computer (English only) has no live
        // transcript for it and the on-device pass cannot run.
        {"auto, on device, Korean model", "auto", local, both, "ko-KR", true, true},
        {"auto, on device, no Korean model", "auto", local, englishOnly, "ko-KR", false, false},
        {"auto, cloud, Korean model", "auto", cloud, both, "ko-KR", true, true},
        {"auto, cloud, no Korean model", "auto", cloud, englishOnly, "ko-KR", false, true},
        {"nothing stored is auto", "", local, englishOnly, "ko-KR", false, false},
        {"ko, on device, Korean model", "ko-KR", local, koreanOnly, "ko-KR", true, true},
        {"ko, on device, no Korean model", "ko-KR", local, englishOnly, "ko-KR", false, false},
        {"ko, cloud, Korean model", "ko-KR", cloud, koreanOnly, "ko-KR", true, true},
        {"ko, cloud, no Korean model", "ko-KR", cloud, englishOnly, "ko-KR", false, true},
        {"en, on device, English model", "en-US", local, englishOnly, "en-US", true, true},
        {"en, on device, no English model", "en-US", local, koreanOnly, "en-US", false, false},
        {"en, cloud, English model", "en-US", cloud, englishOnly, "en-US", true, true},
        {"en, cloud, no English model", "en-US", cloud, koreanOnly, "en-US", false, true},
        {"no models at all", "en-US", local, {}, "en-US", false, false},
        // The live recogniser needs the exact model; the pass takes one of
        // the same language.
        {"another English", "en-GB", local, englishOnly, "en-GB", false, true},
    };
    for (const PlanCase& c : cases) {
        const TranscriptionPlan plan = TranscriptionPlan::decide(QString::fromUtf8(c.setting), c.engine, c.installed);
        EXPECT_EQ(plan.locale.identifier, QString::fromUtf8(c.locale)) << c.name;
        EXPECT_EQ(plan.engine, c.engine) << c.name;
        EXPECT_EQ(plan.liveAvailable, c.live) << c.name;
        EXPECT_EQ(plan.passAvailable, c.pass) << c.name;
        EXPECT_EQ(plan.liveNotice().isEmpty(), c.live) << c.name;
        EXPECT_EQ(plan.passBlockedMessage().isEmpty(), c.pass) << c.name;
    }
}

TEST_F(TranscriptionPlanTest, TheLiveNoticeNamesTheLanguageAndTheWaysOutInTheInterfaceLanguage)
{
    struct Case {
        const char* name;
        OvikLanguageChoice language;
        TranscriptionEngine engine;
        QList<SpeechLocale> installed;
        const char* expected;
    };
    const Case cases[] = {
        {"English, on device", OvikLanguageChoice::english, TranscriptionEngine::localFree, {kEnglish},
         "Live transcription of Korean isn't available on this computer — the recording goes on. For a transcript, "
         "choose English as the transcription language in Settings › My Info, or use the cloud engine."},
        {"Korean, on device", OvikLanguageChoice::korean, TranscriptionEngine::localFree, {kEnglish},
         "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. 설정 › 내 정보 › 전사 언어를 영어로 "
         "바꾸거나 클라우드 엔진을 쓰면 전사가 나와요."},
        {"English, cloud", OvikLanguageChoice::english, TranscriptionEngine::cloudDiarized, {kEnglish},
         "Live transcription of Korean isn't available on this computer — the cloud engine transcribes the recording "
         "when it stops."},
        {"Korean, cloud", OvikLanguageChoice::korean, TranscriptionEngine::cloudDiarized, {kEnglish},
         "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없어요 — 녹음이 끝나면 클라우드 엔진이 전사해요."},
        // Without any on-device model only the cloud is left to offer.
        {"English, no models", OvikLanguageChoice::english, TranscriptionEngine::localFree, {},
         "Live transcription of Korean isn't available on this computer — the recording goes on. For a transcript, "
         "use the cloud engine."},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(c.language);
        const TranscriptionPlan plan = TranscriptionPlan::decide(QStringLiteral("auto"), c.engine, c.installed);
        EXPECT_EQ(plan.liveNotice(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(plan.liveNotice().contains(QLatin1Char('\n'))) << c.name;
    }
}

TEST_F(TranscriptionPlanTest, ABlockedPassSaysWhyAndHowToGetATranscript)
{
    const TranscriptionPlan plan =
        TranscriptionPlan::decide(QStringLiteral("auto"), TranscriptionEngine::localFree, {kEnglish});
    EXPECT_EQ(plan.passBlockedMessage(),
              "Korean can't be transcribed on this computer, so there's no transcript. The audio is kept — choose "
              "English as the transcription language in Settings › My Info, or choose the cloud engine, then press "
              "\"Retry now\".");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(plan.passBlockedMessage(),
              QString::fromUtf8("이 컴퓨터에서는 한국어 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — 설정 › 내 "
                                "정보 › 전사 언어를 영어로 바꾸거나 클라우드 엔진을 고른 뒤 '지금 다시 시도'를 누르세요."));
}

TEST_F(TranscriptionPlanTest, ThePassRecordsWhichLanguageAndEngineMadeItsTranscriptAndThePageSaysSo)
{
    struct Case {
        const char* name;
        const char* setting;
        TranscriptionEngine engine;
        QList<QString> hints;
        const char* source;
        const char* english;
        const char* korean;
    };
    const Case cases[] = {
        {"on device, English", "en-US", TranscriptionEngine::localFree, {"en"}, "localFree:en-US",
         "Transcript: English · on this computer", "전사: 영어 · 이 컴퓨터에서"},
        // The pass runs with the installed model of the language.
        {"on device, another English", "en-GB", TranscriptionEngine::localFree, {}, "localFree:en-US",
         "Transcript: English · on this computer", "전사: 영어 · 이 컴퓨터에서"},
        {"cloud, Korean hint", "ko-KR", TranscriptionEngine::cloudDiarized, {"ko"}, "cloudDiarized:ko",
         "Transcript: Korean · cloud with speaker separation", "전사: 한국어 · 클라우드 화자분리"},
        {"cloud, no hint", "auto", TranscriptionEngine::cloudDiarized, {}, "cloudDiarized:",
         "Transcript: language found by the service · cloud with speaker separation",
         "전사: 언어 자동 감지 · 클라우드 화자분리"},
    };
    for (const Case& c : cases) {
        const TranscriptionPlan plan = TranscriptionPlan::decide(QString::fromUtf8(c.setting), c.engine, {kEnglish});
        const QString source = plan.passSource(c.hints);
        EXPECT_EQ(source, QString::fromUtf8(c.source)) << c.name;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(transcriptSourceText(source), QString::fromUtf8(c.english)) << c.name;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(transcriptSourceText(source), QString::fromUtf8(c.korean)) << c.name;
    }
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(transcriptSourceText(QStringLiteral("live:en-US")), "Transcript: English · live, on this computer");
    // Nothing kept, or nothing readable: the page says nothing.
    for (const std::optional<QString>& unreadable :
         {std::optional<QString>(), std::optional<QString>("localFree"), std::optional<QString>("mystery:en-US"),
          std::optional<QString>("localFree:")})
        EXPECT_EQ(transcriptSourceText(unreadable), QString()) << unreadable.value_or("(none)").toStdString();
}
