// How recordings are transcribed on this computer: the language the setting
// names, the engine of the pass, what the on-device models allow, and what
// the screens say about it.
#include "App/Recording/TranscriptionPlan.h"

#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

// Used in the lists of installed speech models. Tests that pass only kEnglish describe a computer
// on which Korean speech has no on-device model, neither during the recording nor after it.
const SpeechLocale kEnglish{QStringLiteral("en-US")};
const SpeechLocale kKorean{QStringLiteral("ko-KR")};

// One row of the decision table: setting, engine, installed and key go into decide(), and locale,
// live, pass and outcome are what must come out. Rows are filled by position, so a field added in
// the middle would shift the values of the rows that exist.
struct PlanCase {
    const char* name;
    const char* setting;
    TranscriptionEngine engine;
    QList<SpeechLocale> installed;
    const char* locale;
    bool live;
    bool pass;
    TranscriptionPlan::Outcome outcome;
    // Last and with a default, so that rows where the key is present can leave it out. The rows
    // that test a missing key end with false.
    bool key = true;
};

class TranscriptionPlanTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The plan's texts follow the interface language, which is shared by the whole process.
        // Setting it here gives each test a known start; tests that need Korean texts switch it
        // themselves.
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
    void TearDown() override
    {
        // Undoes whatever language the test ended with, so that one that finishes in Korean does
        // not affect the tests after it.
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
};

} // namespace

// A few rules account for the rows. The live transcript needs the resolved locale itself among the
// installed models, whatever the engine. The on-device pass needs a model of the same language,
// the cloud pass needs the key. A pass that cannot run waits for the language with the on-device
// engine and for the key with the cloud engine.
TEST_F(TranscriptionPlanTest, TheLanguageAndWhatTheDeviceCanDoDecideTheLiveTranscriptAndThePass)
{
    const auto local = TranscriptionEngine::localFree;
    const auto cloud = TranscriptionEngine::cloudDiarized;
    const QList<SpeechLocale> both{kEnglish, kKorean};
    const QList<SpeechLocale> englishOnly{kEnglish};
    const QList<SpeechLocale> koreanOnly{kKorean};
    using O = TranscriptionPlan::Outcome;
    // For example, "auto" with the cloud engine and only the English model resolves to ko-KR. That
    // locale is not installed, so live is false; the key is there, so pass is true and the outcome
    // is cloud. With the key taken away the same input gives waitsForKey.
    const PlanCase cases[] = {
        // "auto" is Korean; this computer (English only) has no live
        // transcript for it and the on-device pass cannot run.
        {"auto, on device, Korean model", "auto", local, both, "ko-KR", true, true, O::onDevice},
        {"auto, on device, no Korean model", "auto", local, englishOnly, "ko-KR", false, false, O::waitsForLanguage},
        {"auto, cloud, Korean model", "auto", cloud, both, "ko-KR", true, true, O::cloud},
        {"auto, cloud, no Korean model", "auto", cloud, englishOnly, "ko-KR", false, true, O::cloud},
        {"nothing stored is auto", "", local, englishOnly, "ko-KR", false, false, O::waitsForLanguage},
        {"ko, on device, Korean model", "ko-KR", local, koreanOnly, "ko-KR", true, true, O::onDevice},
        {"ko, on device, no Korean model", "ko-KR", local, englishOnly, "ko-KR", false, false, O::waitsForLanguage},
        {"ko, cloud, Korean model", "ko-KR", cloud, koreanOnly, "ko-KR", true, true, O::cloud},
        {"ko, cloud, no Korean model", "ko-KR", cloud, englishOnly, "ko-KR", false, true, O::cloud},
        {"en, on device, English model", "en-US", local, englishOnly, "en-US", true, true, O::onDevice},
        {"en, on device, no English model", "en-US", local, koreanOnly, "en-US", false, false, O::waitsForLanguage},
        {"en, cloud, English model", "en-US", cloud, englishOnly, "en-US", true, true, O::cloud},
        {"en, cloud, no English model", "en-US", cloud, koreanOnly, "en-US", false, true, O::cloud},
        {"no models at all", "en-US", local, {}, "en-US", false, false, O::waitsForLanguage},
        // The live recogniser needs the exact model; the pass takes one of
        // the same language.
        {"another English", "en-GB", local, englishOnly, "en-GB", false, true, O::onDevice},
        // The cloud engine without its key transcribes nothing after the
        // stop; the live transcript still runs where there is a model.
        {"auto, cloud, no key", "auto", cloud, englishOnly, "ko-KR", false, false, O::waitsForKey, false},
        {"en, cloud, no key", "en-US", cloud, englishOnly, "en-US", true, false, O::waitsForKey, false},
        // The key does not matter to the on-device engine.
        {"en, on device, no key", "en-US", local, englishOnly, "en-US", true, true, O::onDevice, false},
        {"auto, on device, no key", "auto", local, englishOnly, "ko-KR", false, false, O::waitsForLanguage, false},
    };
    for (const PlanCase& c : cases) {
        // decide() is told nothing about a summarizer's key. The plan it returns counts as having
        // one, which is why stopNotice() can be empty below whenever the pass runs.
        const TranscriptionPlan plan =
            TranscriptionPlan::decide(QString::fromUtf8(c.setting), c.engine, c.installed, c.key);
        // An empty setting and "auto" both resolve to ko-KR, while a named locale is kept as it
        // is, even en-GB, whose pass has to make do with the en-US model.
        EXPECT_EQ(plan.locale.identifier, QString::fromUtf8(c.locale)) << c.name;
        EXPECT_EQ(plan.engine, c.engine) << c.name;
        EXPECT_EQ(plan.liveAvailable, c.live) << c.name;
        EXPECT_EQ(plan.passAvailable, c.pass) << c.name;
        EXPECT_EQ(plan.outcome(), c.outcome) << c.name;
        // The record screen is silent only when both run; the notch and the
        // page speak exactly when the pass cannot.
        EXPECT_EQ(plan.liveNotice().isEmpty(), c.live && c.pass) << c.name;
        // This text and the next three depend on the pass alone. The en-GB row shows the
        // difference from the live notice: it has no live transcript, so liveNotice() speaks, but
        // its pass runs and these stay empty.
        EXPECT_EQ(plan.passBlockedMessage().isEmpty(), c.pass) << c.name;
        EXPECT_EQ(plan.startNotice().isEmpty(), c.pass) << c.name;
        EXPECT_EQ(plan.stopNotice().isEmpty(), c.pass) << c.name;
        EXPECT_EQ(plan.notchLabel().isEmpty(), c.pass) << c.name;
        // The settings note has no silent case in the table: it has something to say even when
        // both transcripts run.
        EXPECT_FALSE(plan.settingsNote().isEmpty()) << c.name;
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
    // Every row asks for "auto", which is Korean, on a computer without a Korean model, so the
    // live transcript is missing in all of them. What varies is the advice. With the cloud engine
    // and its key the pass still runs and no way out is needed; with the on-device engine,
    // switching to English is offered only when an English model is installed.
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
        const TranscriptionPlan plan = TranscriptionPlan::decide(QStringLiteral("auto"), c.engine, c.installed, true);
        EXPECT_EQ(plan.liveNotice(), QString::fromUtf8(c.expected)) << c.name;
        // Long as these texts are, each has to stay a single paragraph without a line break.
        EXPECT_FALSE(plan.liveNotice().contains(QLatin1Char('\n'))) << c.name;
    }
}

TEST_F(TranscriptionPlanTest, ABlockedPassSaysWhyAndHowToGetATranscript)
{
    // A Korean plan on the on-device engine, with the cloud engine's key present. Because the key
    // is there, the advice names the cloud engine without asking for a key first.
    const TranscriptionPlan plan =
        TranscriptionPlan::decide(QStringLiteral("auto"), TranscriptionEngine::localFree, {kEnglish}, true);
    EXPECT_EQ(plan.passBlockedMessage(),
              "Korean can't be transcribed on this computer, so there's no transcript. The audio is kept — choose "
              "English as the transcription language in Settings › My Info, or choose the cloud engine, and it's "
              "transcribed right away.");
    // The same plan is asked again, without a new decide(). It holds the decision and not the
    // words, which are picked when the method is called, so a change of the interface language
    // shows at once in a plan that already exists.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(plan.passBlockedMessage(),
              QString::fromUtf8("이 컴퓨터에서는 한국어 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — 설정 › 내 "
                                "정보 › 전사 언어를 영어로 바꾸거나 클라우드 엔진을 고르면 바로 전사해요."));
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
    // The source is the engine's name, a colon and a language. On the device the language is that
    // of the model that ran, so the hint "en" still gives en-US, and so does the setting en-GB.
    // For the cloud it is the hint. Without hints the part after the colon stays empty, although
    // "auto" gives the plan itself the locale ko-KR, because the service finds the language.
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
        const TranscriptionPlan plan = TranscriptionPlan::decide(QString::fromUtf8(c.setting), c.engine, {kEnglish}, true);
        // Made once and then shown in both languages. The source holds no interface text, so a
        // transcript made under one interface language can be described under the other.
        const QString source = plan.passSource(c.hints);
        EXPECT_EQ(source, QString::fromUtf8(c.source)) << c.name;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(transcriptSourceText(source), QString::fromUtf8(c.english)) << c.name;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(transcriptSourceText(source), QString::fromUtf8(c.korean)) << c.name;
    }
    // The loop ends with Korean in force, so English has to be set again before the next text is
    // compared.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // Live transcripts use the same form with a prefix of their own. The unreadable values that
    // follow are no value, an engine without a colon, an unknown engine, and the on-device engine
    // without a language. The last one differs from the cloud engine, for which an empty language
    // is valid.
    EXPECT_EQ(transcriptSourceText(QStringLiteral("live:en-US")), "Transcript: English · live, on this computer");
    // Nothing kept, or nothing readable: the page says nothing.
    for (const std::optional<QString>& unreadable :
         {std::optional<QString>(), std::optional<QString>("localFree"), std::optional<QString>("mystery:en-US"),
          std::optional<QString>("localFree:")})
        EXPECT_EQ(transcriptSourceText(unreadable), QString()) << unreadable.value_or("(none)").toStdString();
}

// The cloud engine without its key: for a language the device does not know
// the only way is the key (never the on-device engine, which would lead back
// to the start); for one it knows, the on-device engine is the other way.
TEST_F(TranscriptionPlanTest, WithoutAKeyTheWaysOutAreOnlyOnesThatLeadToATranscript)
{
    const auto cloud = TranscriptionEngine::cloudDiarized;
    // The texts record, page, start and stop are compared with liveNotice(), passBlockedMessage(),
    // startNotice() and stopNotice(), so one row shows that all the places agree on the same
    // situation.
    struct Case {
        const char* name;
        const char* setting;
        OvikLanguageChoice language;
        const char* record;
        const char* page;
        const char* start;
        const char* stop;
    };
    // In every row the engine is the cloud, its key is missing and only the English model is
    // installed, so the pass is blocked throughout. The speech language decides the rest. Korean
    // has no live transcript either, so only the audio is kept; English keeps its live transcript,
    // and its texts say so and may offer the on-device engine. "auto" and "ko-KR" both mean Korean
    // here.
    const Case cases[] = {
        {"Korean speech, English interface", "auto", OvikLanguageChoice::english,
         "Live transcription of Korean isn't available on this computer, and the cloud engine can't run without an "
         "OpenAI key — the recording goes on. For a transcript, add an OpenAI key in Settings › API Keys.",
         "The cloud engine needs an OpenAI key, so there's no transcript yet. The audio is kept — add an OpenAI key in "
         "Settings › API Keys and it's transcribed right away.",
         "No OpenAI key, so no transcript — recording the audio only",
         "Recording saved — no transcript or summary yet. Its page says how to get them"},
        {"Korean speech, Korean interface", "ko-KR", OvikLanguageChoice::korean,
         "이 컴퓨터에서는 한국어 실시간 전사를 할 수 없고, 클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — 녹음은 그대로 "
         "돼요. 설정 › API 키에 OpenAI 키를 넣으면 전사가 나와요.",
         "클라우드 엔진은 OpenAI 키가 있어야 해서 아직 전사하지 못했어요. 오디오는 그대로 있어요 — 설정 › API 키에 OpenAI "
         "키를 넣으면 바로 전사해요.",
         "OpenAI 키가 없어서 전사하지 않아요 — 오디오만 녹음해요",
         "녹음을 저장했어요 — 전사와 요약은 아직 없어요. 방법은 녹음 페이지에 있어요"},
        {"English speech, English interface", "en-US", OvikLanguageChoice::english,
         "The cloud engine can't run without an OpenAI key — the recording keeps only its live transcript. Add an "
         "OpenAI key in Settings › API Keys, or choose \"On this device (free)\" as the transcription engine.",
         "Speaker-separated transcription is selected but there's no OpenAI key. Add one in Settings, or switch the "
         "transcription engine to \"On this device (free)\" and this runs right away.",
         "No OpenAI key — only the live transcript is kept",
         "Recording saved with its live transcript — no summary yet. Its page says how to get one"},
        {"English speech, Korean interface", "en-US", OvikLanguageChoice::korean,
         "클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — 녹음이 끝나면 실시간 전사만 남아요. 설정 › API 키에 OpenAI 키를 "
         "넣거나 전사 엔진을 '기기에서 (무료)'로 바꾸세요.",
         "화자분리 전사를 켜뒀는데 OpenAI 키가 없어요. 설정에서 키를 넣거나, 전사 엔진을 '기기에서 (무료)'로 바꾸면 바로 "
         "처리돼요.",
         "OpenAI 키가 없어서 실시간 전사만 남아요",
         "녹음과 실시간 전사를 저장했어요 — 요약은 아직 없어요. 방법은 녹음 페이지에 있어요"},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(c.language);
        const TranscriptionPlan plan =
            TranscriptionPlan::decide(QString::fromUtf8(c.setting), cloud, {kEnglish}, false);
        // For English speech the live transcript does run, yet this text is not empty: it tells
        // the user that nothing more will follow it after the stop.
        EXPECT_EQ(plan.liveNotice(), QString::fromUtf8(c.record)) << c.name;
        EXPECT_EQ(plan.passBlockedMessage(), QString::fromUtf8(c.page)) << c.name;
        EXPECT_EQ(plan.startNotice(), QString::fromUtf8(c.start)) << c.name;
        EXPECT_EQ(plan.stopNotice(), QString::fromUtf8(c.stop)) << c.name;
        // Settings speaks the record screen's words.
        EXPECT_EQ(plan.settingsNote(), plan.liveNotice()) << c.name;
    }
}

// Without a key the on-device recording of Korean names the key with the
// cloud engine; the settings' footer says what live transcription knows
// here, and only where it holds, that it always runs.
TEST_F(TranscriptionPlanTest, TheSettingsSayWhatIsTrueForTheLanguageOnThisComputer)
{
    const auto local = TranscriptionEngine::localFree;
    const auto cloud = TranscriptionEngine::cloudDiarized;
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    // The names korean and english in this test mean the speech language, not the interface. With
    // no key, the notice tells the user to add one and then use the cloud engine; for a plan with
    // the key, the same notice leaves that step out.
    const TranscriptionPlan korean = TranscriptionPlan::decide(QStringLiteral("auto"), local, {kEnglish}, false);
    EXPECT_EQ(korean.liveNotice(),
              QString::fromUtf8("이 컴퓨터에서는 한국어 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. 설정 › 내 정보 › 전사 "
                                "언어를 영어로 바꾸거나 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나와요."));
    // The footer turns on whether live transcription knows the speech language here, not on the
    // engine or the key. This on-device plan without a key and the cloud plan with one further
    // down get the same message, once in Korean and once in English.
    EXPECT_EQ(korean.transcriptionFooter(),
              QString::fromUtf8("녹음 중 실시간 전사는 이 컴퓨터에서 영어만 돼요 — 한국어 녹음은 끝난 뒤 클라우드 엔진이 "
                                "전사해요(OpenAI 키 필요). 여기서 고르는 건 녹음이 끝난 뒤의 마무리 패스예요."));
    EXPECT_EQ(korean.startNotice(), QString::fromUtf8("이 컴퓨터에서는 한국어를 전사할 수 없어요 — 오디오만 녹음해요"));
    EXPECT_EQ(korean.notchLabel(), QString::fromUtf8("녹음 중 · 한국어는 여기서 전사 못 해요"));
    // English has its model and the on-device pass needs no key, so nothing is blocked. That is
    // why the footer can promise a live transcript at all times and the settings note can speak of
    // no cost and no network.
    const TranscriptionPlan english = TranscriptionPlan::decide(QStringLiteral("en-US"), local, {kEnglish}, false);
    EXPECT_EQ(english.transcriptionFooter(),
              QString::fromUtf8("녹음 중에는 언제나 기기에서 무료로 전사해요 — 와이파이가 없어도 글자는 남습니다. 여기서 고르는 "
                                "건 녹음이 끝난 뒤의 마무리 패스예요."));
    EXPECT_EQ(english.settingsNote(), QString::fromUtf8("녹음이 끝나면 이 컴퓨터에서 전사해요 — 비용 0원, 네트워크 없이."));

    // From here on the texts are in English, including those of the plan named english, which gave
    // Korean texts above.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(TranscriptionPlan::decide(QStringLiteral("auto"), cloud, {kEnglish}, true).transcriptionFooter(),
              "Live transcription on this computer knows English only — Korean recordings are transcribed by the cloud "
              "engine after they stop (it needs an OpenAI key). This setting picks what runs after the recording ends.");
    // Both the live transcript and the pass run here, so the note only says what the engine does
    // and that it costs money.
    EXPECT_EQ(TranscriptionPlan::decide(QStringLiteral("en-US"), cloud, {kEnglish}, true).settingsNote(),
              "The cloud engine (OpenAI) transcribes each recording when it stops — billed per minute of audio.");
    // A pass that runs without a summarizer's key makes no summary: the
    // notch promises none.
    TranscriptionPlan noSummarizer = TranscriptionPlan::decide(QStringLiteral("en-US"), local, {kEnglish}, false);
    EXPECT_EQ(noSummarizer.stopNotice(), QString());
    noSummarizer.hasSummarizerKey = false;
    // The pass is available, so the transcript is still promised and only the summary is missing.
    // A stop notice therefore does not by itself mean that the pass is blocked.
    EXPECT_EQ(noSummarizer.stopNotice(), "Recording saved — the transcript is on its way. A summary needs an "
                                         "Anthropic or OpenAI key in Settings › API Keys");
    // The page's words above "Retry now" follow the engine.
    EXPECT_EQ(english.retryDescription(),
              "The audio is still on this device. It's transcribed again on this computer — free, no network. Start "
              "it now if you like.");
    // The same speech language with the other engine: the on-device text above says that no
    // network is needed, while this one ties the automatic retry to the network.
    EXPECT_EQ(TranscriptionPlan::decide(QStringLiteral("en-US"), cloud, {kEnglish}, true).retryDescription(),
              "The audio is still on this device. OVIK retries automatically once it can reach the network — or start "
              "it now.");
}

// The first hour's promises of a summary (the first quest, the record
// screen's line before a recording, the tour's last steps) hold only where
// a recording made now gets one; elsewhere they say what it keeps and the
// way to a transcript and summary, and the callers' own words stay out.
TEST_F(TranscriptionPlanTest, TheFirstHoursPromisesOfASummaryHoldOnlyWhereARecordingGetsOne)
{
    const auto local = TranscriptionEngine::localFree;
    const auto cloud = TranscriptionEngine::cloudDiarized;
    // The two keys are separate inputs: openAIKey goes to decide() and opens the cloud pass,
    // summarizerKey is set on the plan and opens the summary. A row can have a summarizer's key
    // and no OpenAI key, which is the case of a user with an Anthropic key only.
    struct Case {
        const char* name;
        const char* setting;
        TranscriptionEngine engine;
        QList<SpeechLocale> installed;
        bool openAIKey;
        bool summarizerKey;
        OvikLanguageChoice language;
        const char* quest;
        const char* idle;
        const char* tour;
    };
    // Only the first two rows get a summary, because the pass runs and a summarizer's key is
    // there. The others lack at least one of these. English on the device without a summarizer
    // gets a transcript and no summary; Korean on the device with both keys gets neither, since
    // the chosen engine has no Korean model and makes no use of the OpenAI key.
    const Case cases[] = {
        {"a Korean model and a summarizer: the own words hold", "auto", local, {kEnglish, kKorean}, false, true,
         OvikLanguageChoice::korean, "", "", ""},
        {"the cloud with its key: the own words hold", "auto", cloud, {kEnglish}, true, true,
         OvikLanguageChoice::english, "", "", ""},
        {"a fresh home (Korean, English model only, no keys), Korean", "auto", local, {kEnglish}, false, false,
         OvikLanguageChoice::korean,
         "첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 한국어 전사와 요약은 OpenAI 키를 넣고 설정에서 클라우드 엔진을 골라야 나와요",
         "OVIK를 누르면 바로 듣기 시작해요. 이 컴퓨터에서는 한국어를 전사할 수 없어 오디오만 녹음돼요 — 설정 › API 키에 "
         "OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사와 요약이 나와요.",
         "30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. 이 컴퓨터에서는 한국어를 전사할 수 없어 오디오만 "
         "녹음돼요 — 설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사와 요약이 나와요."},
        // In English the language the device knows is a way to a transcript
        // with no key; a summarizer's key leaves only the transcript waiting.
        {"a fresh home, English interface", "auto", local, {kEnglish}, false, false, OvikLanguageChoice::english,
         "Record your first meeting — the audio is recorded. For a transcript, choose English as the transcription "
         "language in Settings › My Info, or add an OpenAI key and choose the cloud engine in Settings for Korean; a "
         "summary needs an Anthropic or OpenAI key",
         "Tap OVIK and it starts listening. Korean can't be transcribed on this computer, so only the audio is "
         "recorded — for a transcript, choose English as the transcription language in Settings › My Info, or add an "
         "OpenAI key in Settings › API Keys and use the cloud engine; a summary needs an Anthropic or OpenAI key.",
         "Talk for 30 seconds — today's plan, the last meeting. Korean can't be transcribed on this computer, so only "
         "the audio is recorded — for a transcript, choose English as the transcription language in Settings › My "
         "Info, or add an OpenAI key in Settings › API Keys and use the cloud engine; a summary needs an Anthropic or "
         "OpenAI key."},
        {"an Anthropic key only (Korean, English model only), Korean", "auto", local, {kEnglish}, false, true,
         OvikLanguageChoice::korean,
         "첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 한국어 전사는 OpenAI 키를 넣고 설정에서 클라우드 엔진을 골라야 나오고, "
         "요약은 전사가 생기면 나와요",
         "OVIK를 누르면 바로 듣기 시작해요. 이 컴퓨터에서는 한국어를 전사할 수 없어 오디오만 녹음돼요 — 설정 › API 키에 "
         "OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나오고, 요약은 전사가 생기면 바로 만들어요.",
         "30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. 이 컴퓨터에서는 한국어를 전사할 수 없어 오디오만 "
         "녹음돼요 — 설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나오고, 요약은 전사가 생기면 바로 "
         "만들어요."},
        {"an Anthropic key only, English interface", "auto", local, {kEnglish}, false, true,
         OvikLanguageChoice::english,
         "Record your first meeting — the audio is recorded. For a transcript, choose English as the transcription "
         "language in Settings › My Info, or add an OpenAI key and choose the cloud engine in Settings for Korean; a "
         "summary follows once it's transcribed",
         "Tap OVIK and it starts listening. Korean can't be transcribed on this computer, so only the audio is "
         "recorded — for a transcript, choose English as the transcription language in Settings › My Info, or add an "
         "OpenAI key in Settings › API Keys and use the cloud engine; a summary follows once it's transcribed.",
         "Talk for 30 seconds — today's plan, the last meeting. Korean can't be transcribed on this computer, so only "
         "the audio is recorded — for a transcript, choose English as the transcription language in Settings › My "
         "Info, or add an OpenAI key in Settings › API Keys and use the cloud engine; a summary follows once it's "
         "transcribed."},
        {"an Anthropic key and no on-device model, English interface", "auto", local, {}, false, true,
         OvikLanguageChoice::english,
         "Record your first meeting — the audio is recorded. For a transcript, add an OpenAI key and choose the cloud "
         "engine in Settings for Korean; a summary follows once it's transcribed",
         "Tap OVIK and it starts listening. Korean can't be transcribed on this computer, so only the audio is "
         "recorded — for a transcript, add an OpenAI key in Settings › API Keys and use the cloud engine; a summary "
         "follows once it's transcribed.",
         nullptr},
        {"no key and no on-device model, English interface: an OpenAI key gives both", "auto", local, {}, false, false,
         OvikLanguageChoice::english,
         "Record your first meeting — the audio is recorded. Transcribing Korean and summarizing need an OpenAI key "
         "and the cloud engine, chosen in Settings",
         "Tap OVIK and it starts listening. Korean can't be transcribed on this computer, so only the audio is "
         "recorded — for a transcript and summary, add an OpenAI key in Settings › API Keys and use the cloud engine.",
         nullptr},
        {"Korean on the device engine with an OpenAI key", "auto", local, {kEnglish}, true, true,
         OvikLanguageChoice::english,
         "Record your first meeting — the audio is recorded. For a transcript and summary, choose English as the "
         "transcription language in Settings › My Info, or the cloud engine for Korean",
         "Tap OVIK and it starts listening. Korean can't be transcribed on this computer, so only the audio is "
         "recorded — for a transcript and summary, choose English as the transcription language in Settings › My "
         "Info, or choose the cloud engine in Settings.",
         nullptr},
        {"Korean on the device engine with an OpenAI key, Korean", "auto", local, {kEnglish}, true, true,
         OvikLanguageChoice::korean,
         "첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 한국어 전사와 요약은 클라우드 엔진을 고르면 나와요",
         "OVIK를 누르면 바로 듣기 시작해요. 이 컴퓨터에서는 한국어를 전사할 수 없어 오디오만 녹음돼요 — 설정에서 클라우드 "
         "엔진을 고르면 전사와 요약이 나와요.",
         nullptr},
        {"English on the device without a summarizer", "en-US", local, {kEnglish}, false, false,
         OvikLanguageChoice::korean, "첫 회의를 녹음해보세요 — 끝나면 전사가 도착해요 (요약은 API 키가 있어야 해요)",
         "OVIK를 누르면 바로 듣기 시작해요. 끝나면 이 컴퓨터에서 전사해요 — 요약은 설정 › API 키에 Anthropic이나 OpenAI "
         "키가 있어야 만들어요.",
         nullptr},
        {"English with the cloud and no OpenAI key: the live transcript stays", "en-US", cloud, {kEnglish}, false,
         false, OvikLanguageChoice::english,
         "Record your first meeting — its live transcript is kept (a summary needs an OpenAI key)",
         "Tap OVIK and it starts listening. When you stop, its live transcript is kept — a summary needs an OpenAI key "
         "in Settings › API Keys.",
         nullptr},
        {"Korean with the cloud and no OpenAI key", "ko-KR", cloud, {kEnglish}, false, false,
         OvikLanguageChoice::korean, "첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 전사와 요약은 OpenAI 키가 있어야 해요",
         "OVIK를 누르면 바로 듣기 시작해요. OpenAI 키가 없어 오디오만 녹음돼요 — 설정 › API 키에 넣으면 전사와 요약이 "
         "나와요.",
         nullptr},
    };
    for (const Case& c : cases) {
        OvikLanguageResolver::setChoice(c.language);
        TranscriptionPlan plan = TranscriptionPlan::decide(QString::fromUtf8(c.setting), c.engine, c.installed, c.openAIKey);
        plan.hasSummarizerKey = c.summarizerKey;
        // An empty quest doubles as the mark of a row that gets its summary. A new row of that
        // kind must leave idle and tour as empty strings too; a null tour would ask for some text
        // where the plan gives none.
        const bool promises = QString::fromUtf8(c.quest).isEmpty();
        EXPECT_EQ(plan.writesSummary(), promises) << c.name;
        EXPECT_EQ(plan.firstMeetingQuest(), QString::fromUtf8(c.quest)) << c.name;
        EXPECT_EQ(plan.recordIdleLine(), QString::fromUtf8(c.idle)) << c.name;
        // Null and empty mean different things here: nullptr checks only that some text comes out,
        // while "" demands that there is none.
        if (c.tour)
            EXPECT_EQ(plan.tourFirstRecordingBody(), QString::fromUtf8(c.tour)) << c.name;
        else
            EXPECT_FALSE(plan.tourFirstRecordingBody().isEmpty()) << c.name;
        // The library step promises no transcript it may not get.
        EXPECT_EQ(plan.tourLibraryBody(),
                  promises ? QString()
                  : c.language == OvikLanguageChoice::korean
                      ? QString::fromUtf8("모든 녹음이 여기 있어요 — 전사와 요약이 생기면 함께요. 노트 안에서 복사·전송·공유하고, "
                                          "저와 그 회의에 대해 대화할 수 있어요.")
                      : QStringLiteral("Every recording, with its transcript and notes once they're made. Copy, send, "
                                       "share from inside a note, or talk to me about it."))
            << c.name;
    }
}
