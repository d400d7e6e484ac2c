// The parts of the first-run story below its views: the stage's formulas,
// the power cards on a key store in memory and a hand-turned clock, and the
// quick connect on a fake Composio with a fake browser opener.
#include "App/Onboarding/HatchStage.h"
#include "App/Onboarding/PowerCardController.h"
#include "App/Onboarding/QuickConnectController.h"

#include "FakeHttpServer.h"
#include "ManualClock.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"
#include "tests/Transcribe/FakeSpeechService.h"

#include "App/AppServices.h"
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ovik;
using namespace ovik::test;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// ---- the stage -------------------------------------------------------------------

TEST(HatchStageTest, TheEggIsWidestAtSixtyTwoPercentAndNarrowerAtTheTop)
{
    const QRectF r(10, 20, 170, 210);
    const QPainterPath egg = HatchStage::eggPath(r);
    EXPECT_EQ(egg.elementAt(0).x, r.center().x());
    EXPECT_EQ(egg.elementAt(0).y, r.top());
    // The widest row is at 62 % of the height; the top is narrower than the bottom half.
    EXPECT_TRUE(egg.contains(QPointF(r.right() - 0.5, r.top() + 0.62 * r.height())));
    EXPECT_FALSE(egg.contains(QPointF(r.left() + 0.05 * r.width(), r.top() + 0.1 * r.height())));
    EXPECT_TRUE(egg.contains(QPointF(r.left() + 0.05 * r.width(), r.top() + 0.8 * r.height())));
}

TEST(HatchStageTest, DotsAndPiecesComeFromTheirIndexAndTheTime)
{
    const QSizeF size(200, 100);
    const QList<HatchStage::Dot> speckles = HatchStage::speckles(size);
    ASSERT_EQ(speckles.size(), 14);
    EXPECT_DOUBLE_EQ(speckles[0].topLeft.x(), 100);  // t = 0
    EXPECT_DOUBLE_EQ(speckles[0].topLeft.y(), 85);
    EXPECT_DOUBLE_EQ(speckles[0].d, 3.5);
    EXPECT_DOUBLE_EQ(speckles[0].opacity, 0.35);

    const QList<HatchStage::Dot> motes = HatchStage::motes(0, size);
    ASSERT_EQ(motes.size(), 42);
    EXPECT_DOUBLE_EQ(motes[0].topLeft.x(), 100);
    EXPECT_DOUBLE_EQ(motes[0].topLeft.y(), 120);  // 20 below the bottom edge
    EXPECT_DOUBLE_EQ(motes[0].d, 2.3);
    EXPECT_DOUBLE_EQ(motes[0].opacity, 0.225);
    // Mote 0 rises 16 points a second and starts again below after h + 40.
    EXPECT_DOUBLE_EQ(HatchStage::motes(2, size)[0].topLeft.y(), 120 - 32);
    EXPECT_DOUBLE_EQ(HatchStage::motes(140.0 / 16.0, size)[0].topLeft.y(), 120);

    const QList<HatchStage::ConfettiPiece> start = HatchStage::confetti(0, size);
    ASSERT_EQ(start.size(), 110);
    for (const HatchStage::ConfettiPiece& piece : start) {
        EXPECT_DOUBLE_EQ(piece.centre.x(), 100);
        EXPECT_DOUBLE_EQ(piece.centre.y(), 28);
        EXPECT_DOUBLE_EQ(piece.opacity, 1);
    }
    EXPECT_DOUBLE_EQ(start[0].width, 12);
    EXPECT_DOUBLE_EQ(start[0].height, 6);
    EXPECT_EQ(start[1].colour, 1);
    EXPECT_EQ(start[2].colour, 2);
    EXPECT_DOUBLE_EQ(HatchStage::confetti(1, size)[0].centre.y(), 28 + 520);  // piece 0 flies along x, falls
    EXPECT_NEAR(HatchStage::confetti(2.4, size)[5].opacity, 0, 1e-12);
    EXPECT_EQ(HatchStage::confetti(2.59, size).size(), 110);
    EXPECT_TRUE(HatchStage::confetti(2.6, size).isEmpty());
    EXPECT_TRUE(HatchStage::confetti(30, size).isEmpty());

    const QList<QList<QPointF>> crack = HatchStage::crack(size);
    ASSERT_EQ(crack.size(), 3);
    EXPECT_EQ(crack[0].first(), QPointF(104, 18));
    EXPECT_EQ(crack[2].last(), QPointF(148, 50));
}

TEST(HatchStageTest, LevelFillDividesByAtLeastOne)
{
    struct Case { int xp, max; double width, fill; };
    for (const Case& c : {Case{0, 4, 360, 0}, Case{1, 4, 360, 90}, Case{4, 4, 360, 360}, Case{1, 0, 100, 100},
                          Case{1, 1, 100, 100}, Case{0, 0, 100, 0}})
        EXPECT_DOUBLE_EQ(HatchStage::levelFill(c.xp, c.max, c.width), c.fill) << c.xp << "/" << c.max;
    EXPECT_DOUBLE_EQ(HatchStage::referenceSeconds(978307200000), 0);
    EXPECT_DOUBLE_EQ(HatchStage::referenceSeconds(978307201500), 1.5);
}

// ---- the power cards --------------------------------------------------------------

class PowerCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        keys = std::make_shared<MemorySecretBackend>();
        installSecretBackend(keys);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        PowerCardController::Hooks hooks;
        hooks.microphoneGranted = [this] { return microphone; };
        hooks.screenGranted = [this] {
            ++screenChecks;
            return screen;
        };
        hooks.guide = [this](const QString& permission) { guided.append(permission); };
        // The waits are kept and run by the test.
        hooks.after = [this](int ms, QObject*, std::function<void()> step) { waits.append({ms, std::move(step)}); };
        PowerCardController::setHooksForTesting(hooks);
    }
    void TearDown() override
    {
        PowerCardController::setHooksForTesting({});
        installSecretBackend(nullptr);
    }

    std::unique_ptr<PowerCardController> card(const char* power)
    {
        auto c = std::make_unique<PowerCardController>();
        c->setPower(QString::fromLatin1(power));
        QObject::connect(c.get(), &PowerCardController::unlocked, [this] { ++unlocked; });
        return c;
    }
    // Runs the waits due so far (and those they add), in order.
    void runWaits(int limit = 1000)
    {
        while (!waits.isEmpty() && limit-- > 0) {
            auto [ms, step] = waits.takeFirst();
            Q_UNUSED(ms);
            step();
        }
    }

    TempHome home;
    std::shared_ptr<MemorySecretBackend> keys;
    bool microphone = false;
    bool screen = false;
    int screenChecks = 0;
    int unlocked = 0;
    QStringList guided;
    QList<std::pair<int, std::function<void()>>> waits;
};

TEST_F(PowerCardTest, TheBrainTakesAKeyOrACodeAndNothingElse)
{
    struct Case {
        const char* typed;
        const char* status;
        bool keyKept;
        bool codeKept;
    };
    const QString tail = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    for (const Case& c : {Case{"sk-ant-abc\n", "awake", true, false},
                          Case{"SK-ANT-abc", "needsSettings", false, false},
                          Case{"   ", "locked", false, false},
                          Case{"kim@example.com.1234567890.INVITE", "awake", false, true},
                          Case{"hello", "needsSettings", false, false}}) {
        keys->items.clear();
        unlocked = 0;
        auto brain = card("brain");
        QString typed = QString::fromUtf8(c.typed);
        if (typed.endsWith(QLatin1String("INVITE")))
            typed.replace(QLatin1String("INVITE"), tail);
        brain->setAnthropicKey(typed);
        brain->wake();
        EXPECT_EQ(brain->status(), c.status) << c.typed;
        EXPECT_EQ(unlocked, brain->status() == "awake" ? 1 : 0) << c.typed;
        EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, AccountStore::currentAccountId()).has_value(), c.keyKept)
            << c.typed;
        if (c.keyKept) {
            EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, AccountStore::currentAccountId()), "sk-ant-abc");
        }
        EXPECT_EQ(OvikCloud::inviteToken().has_value(), c.codeKept) << c.typed;
        if (brain->status() == "needsSettings") {
            EXPECT_EQ(brain->message(), "That doesn't look like a code — paste it exactly as in the mail.");
        }
        // The field keeps what was typed.
        EXPECT_EQ(brain->anthropicKey(), typed);
        OvikCloud::clearInviteToken();
    }
}

TEST_F(PowerCardTest, WhatTheKeyStoreDidNotKeepWakesNothing)
{
    // A key store that refuses every item.
    class Refusing : public MemorySecretBackend {
    public:
        int store(const QString&, const QString&, const QByteArray&) override { return -25300; }
    };
    installSecretBackend(std::make_shared<Refusing>());
    for (const QString& typed : {QStringLiteral("sk-ant-abc"),
                                 QStringLiteral("kim@example.com.1234567890.abcdefghijklmnopqrstuvwxyz")}) {
        auto brain = card("brain");
        brain->setAnthropicKey(typed);
        brain->wake();
        EXPECT_EQ(brain->status(), "needsSettings") << typed.toStdString();
        EXPECT_EQ(brain->message(), AppServices::keyStoreMissingNotice());
    }
    EXPECT_EQ(unlocked, 0);
    // The OpenAI key that was not kept stays in its field.
    microphone = true;
    auto ears = card("ears");
    ears->setOpenAIKey(QStringLiteral(" sk-open "));
    ears->wake();
    runWaits();
    EXPECT_EQ(ears->status(), "awake");
    EXPECT_EQ(ears->openAIKey(), " sk-open ");
}

TEST_F(PowerCardTest, TheEarsAskTheMicrophoneAndHandARefusalToTheCoach)
{
    auto ears = card("ears");
    ears->refresh();
    EXPECT_EQ(ears->status(), "locked");
    EXPECT_FALSE(ears->hasOpenAIKey());
    // A blank key is not stored; the refusal goes to the coach.
    ears->setOpenAIKey(QStringLiteral("  "));
    ears->wake();
    EXPECT_EQ(ears->status(), "waking");
    runWaits();
    EXPECT_EQ(ears->status(), "needsSettings");
    EXPECT_EQ(guided, QStringList{"microphone"});
    EXPECT_EQ(ears->openAIKey(), "  ");
    // With a microphone: the typed key is kept first, then the card wakes once.
    microphone = true;
    ears->setOpenAIKey(QStringLiteral("sk-open\n"));
    ears->wake();
    runWaits();
    EXPECT_EQ(ears->status(), "awake");
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, AccountStore::currentAccountId()), "sk-open");
    EXPECT_EQ(ears->openAIKey(), "");
    EXPECT_TRUE(ears->hasOpenAIKey());
    ears->refresh();
    ears->wake();
    runWaits();
    EXPECT_EQ(unlocked, 1);
}

// The ears card says what a recording made now becomes with the language,
// the engine and the OpenAI key as they stand: with Korean (the default)
// and only the English model, nothing is transcribed until an OpenAI key
// and the cloud engine are both there; a key kept alone says the engine is
// still to be chosen; English on the device only needs both for speaker
// separation; the cloud engine with its key needs nothing. A key the rule
// refuses counts as none.
TEST_F(PowerCardTest, TheEarsSayWhatTheLanguageTheEngineAndTheKeyGive)
{
    auto speech = std::make_shared<test::FakeSpeechService>();
    speech->locales = {SpeechLocale{QStringLiteral("en-US")}};
    SpeechService::setShared(speech);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SpeechService::setShared(nullptr); });
    const struct {
        const char* name;
        const char* locale;  // nullptr: not set ("auto")
        const char* engine;  // nullptr: not set
        const char* key;     // the kept OpenAI key, nullptr: none
        OvikLanguageChoice language;
        const char* hint;
    } cases[] = {
        {"a fresh home, English", nullptr, nullptr, nullptr, OvikLanguageChoice::english,
         "Korean can't be transcribed on this computer, so recordings keep only their audio — for a transcript, choose "
         "English as the transcription language in Settings › My Info, or add an OpenAI key here and choose the cloud "
         "engine in Settings, which also tells speakers apart"},
        {"a fresh home, Korean", nullptr, nullptr, nullptr, OvikLanguageChoice::korean,
         "이 컴퓨터에서는 한국어를 전사할 수 없어서 녹음은 오디오만 남아요 — 여기에 OpenAI 키를 넣고 설정에서 클라우드 엔진을 "
         "고르면 전사하고 화자도 나눠요"},
        {"the key kept, the engine on the device", "ko-KR", nullptr, "sk-proj-Ab12", OvikLanguageChoice::korean,
         "이 컴퓨터에서는 한국어를 전사할 수 없어서 녹음은 오디오만 남아요 — OpenAI 키는 보관했어요. 설정에서 클라우드 엔진을 "
         "고르면 전사하고 화자도 나눠요"},
        {"a GitHub token kept as OpenAI's is no key", nullptr, nullptr, "ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78",
         OvikLanguageChoice::english,
         "Korean can't be transcribed on this computer, so recordings keep only their audio — for a transcript, choose "
         "English as the transcription language in Settings › My Info, or add an OpenAI key here and choose the cloud "
         "engine in Settings, which also tells speakers apart"},
        {"the key kept, English", "ko-KR", nullptr, "sk-proj-Ab12", OvikLanguageChoice::english,
         "Korean can't be transcribed on this computer, so recordings keep only their audio — your OpenAI key is kept. "
         "For a transcript, choose English as the transcription language in Settings › My Info, or choose the cloud "
         "engine in Settings, which also tells speakers apart"},
        {"English on the device", "en-US", "localFree", nullptr, OvikLanguageChoice::english,
         "Optional: an OpenAI key, with the cloud engine chosen in Settings, turns on multi-speaker separation"},
        {"English on the device with the key", "en-US", nullptr, "sk-proj-Ab12", OvikLanguageChoice::korean,
         "OpenAI 키를 보관했어요 — 설정에서 클라우드 엔진을 고르면 다중 화자 분리가 켜져요"},
        {"the cloud engine without its key", nullptr, "cloudDiarized", nullptr, OvikLanguageChoice::english,
         "The cloud engine is chosen — add an OpenAI key here and recordings are transcribed with speakers told apart. "
         "Until then only their audio is kept"},
        {"the cloud engine with its key", nullptr, "cloudDiarized", "sk-proj-Ab12", OvikLanguageChoice::english, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys->items.clear();
        UserDefaults::standard().remove(QStringLiteral("transcribeLocale"));
        UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
        if (c.locale)
            UserDefaults::standard().setString(QStringLiteral("transcribeLocale"), QString::fromLatin1(c.locale));
        if (c.engine)
            UserDefaults::standard().setString(QStringLiteral("transcriptionEngine"), QString::fromLatin1(c.engine));
        if (c.key)
            KeychainStore::save(QString::fromLatin1(c.key), ApiKeyKind::openAI, AccountStore::currentAccountId());
        OvikLanguageResolver::setChoice(c.language);
        EXPECT_EQ(card("ears")->earsHint().toStdString(), std::string(c.hint));
    }
    // Kept from the card's own field, the key changes the line at once.
    keys->items.clear();
    UserDefaults::standard().remove(QStringLiteral("transcribeLocale"));
    UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    auto ears = card("ears");
    const QString before = ears->earsHint();
    ears->setOpenAIKey(QStringLiteral("sk-proj-typed"));
    EXPECT_TRUE(ears->storeOpenAIKey());
    EXPECT_NE(ears->earsHint(), before);
    EXPECT_TRUE(ears->earsHint().contains(QStringLiteral("your OpenAI key is kept"))) << ears->earsHint().toStdString();
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

// The ears card's line and badge say what a recording made now gets with
// the transcription language and the keys given (English the only on-device
// language): no transcript of Korean on this computer whatever the keys
// until the cloud engine is chosen; English transcribed here, with notes
// once either key is there, and no speakers told apart; the cloud engine
// with its key tells speakers apart. The check mark shows only when the
// card does all its line says. Other cards keep "AWAKE".
TEST_F(PowerCardTest, TheEarsLineAndBadgeSayWhatTheKeysAndLanguageGive)
{
    auto speech = std::make_shared<test::FakeSpeechService>();
    speech->locales = {SpeechLocale{QStringLiteral("en-US")}};
    SpeechService::setShared(speech);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SpeechService::setShared(nullptr); });
    const char* const audioOnly = "Records meetings — for now only their audio is kept.";
    const char* const here = "Transcribes meetings on this computer, then writes the TL;DR, decisions, and action items.";
    const char* const hereNoNotes =
        "Transcribes meetings on this computer — the TL;DR, decisions, and action items need an Anthropic or OpenAI "
        "key.";
    const char* const speakers = "Tells speakers apart in a room, then writes the TL;DR, decisions, and action items.";
    const struct {
        const char* name;
        const char* locale;  // nullptr: not set ("auto")
        const char* engine;  // nullptr: not set
        bool openAI;
        bool anthropic;
        OvikLanguageChoice language;
        const char* detail;
        const char* badge;
        bool check;
    } cases[] = {
        {"Korean, no keys", nullptr, nullptr, false, false, OvikLanguageChoice::english, audioOnly, "AUDIO ONLY", false},
        {"Korean, OpenAI", "ko-KR", nullptr, true, false, OvikLanguageChoice::english, audioOnly, "AUDIO ONLY", false},
        {"Korean, Anthropic", nullptr, nullptr, false, true, OvikLanguageChoice::english, audioOnly, "AUDIO ONLY", false},
        {"Korean, both", nullptr, nullptr, true, true, OvikLanguageChoice::korean, "회의를 녹음해요 — 지금은 오디오만 남아요.",
         "오디오만", false},
        {"English, no keys", "en-US", nullptr, false, false, OvikLanguageChoice::english, hereNoNotes,
         "TRANSCRIPT ONLY", false},
        {"English, no keys, in Korean", "en-US", nullptr, false, false, OvikLanguageChoice::korean,
         "이 컴퓨터에서 회의를 전사해요 — TL;DR·결정·액션 아이템은 Anthropic이나 OpenAI 키가 있어야 정리해요.", "전사만",
         false},
        {"English, OpenAI", "en-US", nullptr, true, false, OvikLanguageChoice::english, here, "AWAKE", true},
        {"English, Anthropic", "en-US", nullptr, false, true, OvikLanguageChoice::english, here, "AWAKE", true},
        {"English, both, in Korean", "en-US", nullptr, true, true, OvikLanguageChoice::korean,
         "이 컴퓨터에서 회의를 전사하고, TL;DR·결정·액션 아이템으로 정리해요.", "깨어남", true},
        {"the cloud engine with its key", nullptr, "cloudDiarized", true, false, OvikLanguageChoice::english, speakers,
         "AWAKE", true},
        {"the cloud engine without its key, English", "en-US", "cloudDiarized", false, true,
         OvikLanguageChoice::english, "Records meetings and keeps their live transcript — no write-up for now.",
         "LIVE TRANSCRIPT ONLY", false},
        {"the cloud engine without its key, Korean", nullptr, "cloudDiarized", false, true,
         OvikLanguageChoice::english, audioOnly, "AUDIO ONLY", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys->items.clear();
        UserDefaults::standard().remove(QStringLiteral("transcribeLocale"));
        UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
        if (c.locale)
            UserDefaults::standard().setString(QStringLiteral("transcribeLocale"), QString::fromLatin1(c.locale));
        if (c.engine)
            UserDefaults::standard().setString(QStringLiteral("transcriptionEngine"), QString::fromLatin1(c.engine));
        if (c.openAI)
            KeychainStore::save(QStringLiteral("sk-proj-Ab12"), ApiKeyKind::openAI, AccountStore::currentAccountId());
        if (c.anthropic)
            KeychainStore::save(QStringLiteral("sk-ant-api03-Ab12"), ApiKeyKind::anthropic,
                                AccountStore::currentAccountId());
        OvikLanguageResolver::setChoice(c.language);
        const auto ears = card("ears");
        EXPECT_EQ(ears->detail().toStdString(), std::string(c.detail));
        EXPECT_EQ(ears->awakeLabel().toStdString(), std::string(c.badge));
        EXPECT_EQ(ears->fullyAwake(), c.check);
        const auto brain = card("brain");
        EXPECT_EQ(brain->awakeLabel(), OvikLanguageResolver::pick(QStringLiteral("깨어남"), QStringLiteral("AWAKE")));
        EXPECT_TRUE(brain->fullyAwake());
    }

    // The brain's key kept from its own card changes the ears card's words
    // at once: English is transcribed here, and now the notes follow.
    keys->items.clear();
    UserDefaults::standard().setString(QStringLiteral("transcribeLocale"), QStringLiteral("en-US"));
    UserDefaults::standard().remove(QStringLiteral("transcriptionEngine"));
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    const auto ears = card("ears");
    const auto brain = card("brain");
    EXPECT_EQ(ears->awakeLabel(), "TRANSCRIPT ONLY");
    int told = 0;
    QObject::connect(ears.get(), &PowerCardController::changed, [&told] { ++told; });
    brain->setAnthropicKey(QStringLiteral("sk-ant-api03-typed"));
    brain->wake();
    EXPECT_EQ(brain->status(), "awake");
    EXPECT_GE(told, 1) << "the ears card was not told of the brain's key";
    EXPECT_EQ(ears->awakeLabel(), "AWAKE");
    EXPECT_EQ(ears->detail().toStdString(), std::string(here));
    UserDefaults::standard().remove(QStringLiteral("transcribeLocale"));
}

// A key counts as kept only when a request would carry it: a key file
// whose entries the key rule refuses (a GitHub token as "openAI", an OpenAI
// key as "anthropic"), or a key ring item of the other service's shape,
// wakes no brain and leaves each card's field on screen; the ears still
// wake by the microphone, with their field.
TEST_F(PowerCardTest, AKeyTheRuleRefusesIsNoKeptKeyForTheCards)
{
    microphone = true;
    const struct {
        const char* name;
        QByteArray file;
        // Key ring items (OpenAI, Anthropic) kept beside the file.
        const char* ringOpenAI;
        const char* ringAnthropic;
        bool credential;
        bool openAIKey;
    } cases[] = {
        {"refused key file", R"({"openAI":"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78","anthropic":"sk-proj-Ab12Cd34"})",
         nullptr, nullptr, false, false},
        {"classic token and an invite code in the key file",
         R"({"openAI":"0123456789abcdef0123456789abcdef01234567","anthropic":"jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz"})",
         nullptr, nullptr, false, false},
        {"the other service's keys in the key ring", "", "sk-ant-api03-Ab12", "sk-proj-Ab12", false, false},
        {"the services' own keys in the key file", R"({"openAI":"sk-proj-Ab12","anthropic":"sk-ant-api03-Ab12"})",
         nullptr, nullptr, true, true},
        {"the services' own keys in the key ring", "", "sk-proj-Ab12", "sk-ant-api03-Ab12", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys->items.clear();
        QFile::remove(home.home() + QStringLiteral("/.ovik/voice-keys.json"));
        if (!c.file.isEmpty())
            home.writeFile(QStringLiteral(".ovik/voice-keys.json"), c.file);
        if (c.ringOpenAI)
            KeychainStore::save(QString::fromLatin1(c.ringOpenAI), ApiKeyKind::openAI, AccountStore::currentAccountId());
        if (c.ringAnthropic)
            KeychainStore::save(QString::fromLatin1(c.ringAnthropic), ApiKeyKind::anthropic,
                                AccountStore::currentAccountId());
        unlocked = 0;
        auto brain = card("brain");
        brain->refresh();
        EXPECT_EQ(brain->hasCredential(), c.credential);
        EXPECT_EQ(brain->status(), c.credential ? "awake" : "locked");
        auto ears = card("ears");
        ears->refresh();
        EXPECT_EQ(ears->status(), "awake");
        EXPECT_EQ(ears->hasOpenAIKey(), c.openAIKey);
        EXPECT_EQ(unlocked, c.credential ? 2 : 1);
        // The connect step tells a kept Brain key by the same rule: without
        // one it sends the user back to the Brain step.
        const QuickConnectController quick;
        EXPECT_EQ(quick.brainKeyKept(), c.credential);
    }
    // An invite code kept as such goes to the hosted proxy: it counts.
    keys->items.clear();
    QFile::remove(home.home() + QStringLiteral("/.ovik/voice-keys.json"));
    ASSERT_TRUE(OvikCloud::redeemInviteToken(QStringLiteral("jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz")));
    EXPECT_TRUE(card("brain")->hasCredential());
    OvikCloud::clearInviteToken();
}

TEST_F(PowerCardTest, TheEyesWatchNinetySecondsAfterARefusal)
{
    UserDefaults::standard().setBool(QStringLiteral("dayTrackerEnabled"), false);
    auto eyes = card("eyes");
    eyes->refresh();
    EXPECT_EQ(eyes->status(), "locked");
    eyes->wake();
    EXPECT_EQ(eyes->status(), "needsSettings");
    EXPECT_EQ(eyes->message(), "Run OVIK in an X11 session and it wakes on its own.");
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")), true);
    // "Open Settings" hands it to the coach and changes nothing else.
    eyes->wake();
    EXPECT_EQ(guided, QStringList{"screenRecording"});
    EXPECT_EQ(eyes->status(), "needsSettings");
    // Ninety checks a second apart, then silence.
    screenChecks = 0;
    ASSERT_EQ(waits.size(), 1);
    EXPECT_EQ(waits.first().first, 1000);
    runWaits();
    EXPECT_EQ(screenChecks, 90);
    EXPECT_EQ(eyes->status(), "needsSettings");

    // A refusal whose screen answers at the tenth check wakes then, once.
    auto again = card("eyes");
    again->wake();
    screenChecks = 0;
    for (int i = 0; i < 9; ++i) {
        auto [ms, step] = waits.takeFirst();
        step();
    }
    screen = true;
    runWaits();
    EXPECT_EQ(screenChecks, 10);
    EXPECT_EQ(again->status(), "awake");
    EXPECT_EQ(unlocked, 1);
    again->refresh();
    EXPECT_EQ(unlocked, 1);
}

// The screen can be read, but only the user's press (or the switch in
// Settings) turns the day log on; a card shown after that is awake.
TEST_F(PowerCardTest, TheEyesWakeOnlyByThePressOrTheSettingsSwitch)
{
    screen = true;
    const struct {
        const char* name;
        std::optional<bool> tracker;  // dayTrackerEnabled before the card shows
        const char* shown;            // status after refresh()
    } cases[] = {
        {"never set", std::nullopt, "locked"},
        {"switched off", false, "locked"},
        {"switched on in Settings", true, "awake"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tracker)
            UserDefaults::standard().setBool(QStringLiteral("dayTrackerEnabled"), *c.tracker);
        else
            UserDefaults::standard().remove(QStringLiteral("dayTrackerEnabled"));
        auto eyes = card("eyes");
        eyes->refresh();
        EXPECT_EQ(eyes->status(), c.shown);
        EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")), c.tracker);
        eyes->wake();
        EXPECT_EQ(eyes->status(), "awake");
        EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("dayTrackerEnabled")), true);
    }
}

TEST_F(PowerCardTest, AWatchOutlivesItsCard)
{
    auto eyes = card("eyes");
    eyes->wake();
    eyes.reset();
    screen = true;
    runWaits();  // runs on the shared state, reporting to nobody
    EXPECT_EQ(unlocked, 0);
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(PowerCardTest, TitlesInBothLanguages)
{
    auto wiki = card("wiki");
    EXPECT_EQ(wiki->title(), "Wiki — writes the book on you");
    EXPECT_EQ(wiki->symbol(), "book.closed.fill");
    wiki->refresh();
    EXPECT_EQ(wiki->status(), "awake");
    EXPECT_EQ(unlocked, 1);
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    auto ears = card("ears");
    EXPECT_EQ(ears->title(), "귀 — 회의를 듣고 정리해요");
    auto eyes = card("eyes");
    eyes->wake();
    EXPECT_EQ(eyes->message(), "X11 세션에서 OVIK를 실행하면 자동으로 깨어나요.");
}

// ---- the quick connect -----------------------------------------------------------

class QuickConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        installSecretBackend(std::make_shared<MemorySecretBackend>());
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        ASSERT_TRUE(server.listen());
        UserDefaults::standard().setString(OvikCloud::composioHostKey, server.baseUrl());
        KeychainStore::save(QStringLiteral("ck_canary_key"), ApiKeyKind::composio);
        // A fake browser opener that appends its argument to a file.
        bin = home.root() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened().toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        setAccounts({});
        server.on("GET", "/api/v3/auth_configs", HttpReply::json(R"({"items":[{"id":"ac_1"}]})"));
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        installSecretBackend(nullptr);
    }

    QString opened() const { return home.root() + QStringLiteral("/opened.txt"); }
    QStringList openedLinks() const
    {
        QFile file(opened());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void setAccounts(const QStringList& toolkits)
    {
        QJsonArray items;
        for (const QString& toolkit : toolkits)
            items.append(QJsonObject{{"id", "ca_" + toolkit}, {"status", "ACTIVE"},
                                     {"toolkit", QJsonObject{{"slug", toolkit}}}});
        server.on("GET", "/api/v3/connected_accounts",
                  HttpReply::json(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact)));
    }
    std::unique_ptr<QuickConnectController> quick()
    {
        auto q = std::make_unique<QuickConnectController>();
        q->setIntervalsForTesting(0.05, 0.05, 1.5);
        return q;
    }

    TempHome home;
    FakeHttpServer server;
    QString bin;
    QByteArray oldPath;
};

TEST_F(QuickConnectTest, PrepareMakesAUserIdOnlyWhenThereIsNone)
{
    auto q = quick();
    q->prepare();
    const QString made = AccountDefaults::string(QStringLiteral("composioUserId")).value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ovik-[0-9A-F]{8}$")).match(made).hasMatch()) << made.toStdString();
    EXPECT_TRUE(q->isConfigured());
    auto again = quick();
    again->prepare();
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("composioUserId")), made);
}

TEST_F(QuickConnectTest, TheBatchOpensLinksInTurnAndWatchesTheAccountsArrive)
{
    server.on("POST", "/api/v3/connected_accounts/link", HttpReply::json(R"({"redirect_url":"https://connect.example/a"})"));
    setAccounts({"gmail"});
    auto q = quick();
    q->prepare();
    ASSERT_TRUE(waitUntil([&] { return q->tileState("GMAIL") == "connected"; }));
    // Gmail is connected: not counted, taps ignored.
    EXPECT_EQ(q->toConnect(), (QStringList{"GOOGLECALENDAR", "GOOGLEDRIVE", "SLACK", "NOTION"}));
    q->toggle(QStringLiteral("GMAIL"));
    EXPECT_EQ(q->tileState("GMAIL"), "connected");
    q->toggle(QStringLiteral("GOOGLEDRIVE"));
    q->toggle(QStringLiteral("NOTION"));
    EXPECT_EQ(q->tileState("NOTION"), "idle");
    EXPECT_EQ(q->toConnect(), (QStringList{"GOOGLECALENDAR", "SLACK"}));

    q->connectSelected();
    EXPECT_TRUE(q->isConnecting());
    EXPECT_EQ(q->pending(), (QStringList{"GOOGLECALENDAR", "SLACK"}));
    EXPECT_EQ(q->tileState("SLACK"), "pending");
    ASSERT_TRUE(waitUntil([&] { return !q->isConnecting(); }));
    ASSERT_TRUE(waitUntil([&] { return openedLinks().size() == 2; }));
    setAccounts({"gmail", "googlecalendar", "slack"});
    ASSERT_TRUE(waitUntil([&] { return q->pending().isEmpty(); }));
    EXPECT_EQ(q->error(), "");
    EXPECT_EQ(q->tileState("SLACK"), "connected");
    EXPECT_TRUE(q->toConnect().isEmpty());
}

TEST_F(QuickConnectTest, AFailedOrInsecureLinkNamesItsAppAndTheWatchGivesUp)
{
    server.enqueue("POST", "/api/v3/connected_accounts/link", HttpReply::json(R"({"redirect_url":"http://connect.example/x"})"));
    server.on("POST", "/api/v3/connected_accounts/link", HttpReply::json(R"({"redirect_url":"https://connect.example/b"})"));
    auto q = quick();
    q->prepare();
    for (const char* slug : {"GOOGLECALENDAR", "SLACK", "NOTION", "GOOGLEDRIVE"})
        q->toggle(QString::fromLatin1(slug));
    EXPECT_EQ(q->toConnect(), QStringList{"GMAIL"});
    q->toggle(QStringLiteral("SLACK"));
    q->connectSelected();
    ASSERT_TRUE(waitUntil([&] { return !q->isConnecting(); }));
    // Gmail's link was plain http: refused, never opened; Slack's opened.
    EXPECT_EQ(q->pending(), QStringList{"SLACK"});
    ASSERT_TRUE(waitUntil([&] { return openedLinks().size() == 1; }));
    EXPECT_EQ(openedLinks().first(), "https://connect.example/b");
    EXPECT_EQ(q->tileState("GMAIL"), "selected");
    EXPECT_EQ(q->error(), "GMAIL: Composio returned an invalid connect link.");
    // Slack never shows up: the watch ends with the message, the tile waits on.
    ASSERT_TRUE(waitUntil([&] { return q->error().startsWith("Some apps"); }));
    EXPECT_EQ(q->error(), "Some apps aren't connected yet — check the browser windows.");
    EXPECT_EQ(q->tileState("SLACK"), "pending");
}

TEST_F(QuickConnectTest, LinksComeASecondApartThenPollsEveryThreeSecondsForThreeMinutes)
{
    ManualClock clock;
    server.on("POST", "/api/v3/connected_accounts/link", HttpReply::json(R"({"redirect_url":"https://connect.example/c"})"));
    int polls = 0;
    QObject::connect(&server, &FakeHttpServer::requestReceived, [&](const HttpRequest& r) {
        if (r.method == "GET" && r.path == "/api/v3/connected_accounts")
            ++polls;
    });
    QuickConnectController q;  // the real intervals
    q.prepare();
    ASSERT_TRUE(waitUntil([&] { return polls == 1; }));
    q.toggle(QStringLiteral("GOOGLEDRIVE"));
    q.toggle(QStringLiteral("NOTION"));
    q.connectSelected();  // Gmail, Google Calendar, Slack
    const auto linksAfter = [&](double seconds, int links) {
        clock.advance(seconds);
        return waitUntil([&] { return openedLinks().size() == links && clock.pendingCount() == 1; }, 10000);
    };
    ASSERT_TRUE(linksAfter(0, 1));
    ASSERT_TRUE(linksAfter(0.999, 1));
    ASSERT_TRUE(linksAfter(0.001, 2));
    // No pause after the last link: the first poll follows at once.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return openedLinks().size() == 3 && polls == 2 && !q.isConnecting(); }));
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(2.9);
    ManualClock::settle();
    EXPECT_EQ(polls, 2);
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return polls == 3; }));
    // Nothing arrives: a poll every three seconds until three minutes are up.
    for (int guard = 0; guard < 100 && q.error().isEmpty(); ++guard) {
        const int before = polls;
        ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
        clock.advance(3);
        ASSERT_TRUE(waitUntil([&] { return polls == before + 1 || !q.error().isEmpty(); }));
    }
    EXPECT_EQ(q.error(), "Some apps aren't connected yet — check the browser windows.");
    EXPECT_EQ(polls, 1 + 60);
    EXPECT_EQ(q.pending(), (QStringList{"GMAIL", "GOOGLECALENDAR", "SLACK"}));
}

TEST_F(QuickConnectTest, WithoutComposioNothingReacts)
{
    KeychainStore::remove(ApiKeyKind::composio);
    auto q = quick();
    q->prepare();
    EXPECT_FALSE(q->isConfigured());
    EXPECT_EQ(q->toConnect().size(), 5);
    q->toggle(QStringLiteral("GMAIL"));
    EXPECT_EQ(q->tileState("GMAIL"), "selected");
    q->connectSelected();
    EXPECT_FALSE(q->isConnecting());
    EXPECT_TRUE(q->pending().isEmpty());
    q->pickVault(QUrl::fromLocalFile(home.root()));
    EXPECT_EQ(q->obsidianPath(), "");
}

TEST_F(QuickConnectTest, APickedVaultIsKeptForTheAccount)
{
    auto q = quick();
    q->prepare();
    const QString vault = home.root() + QStringLiteral("/Vault");
    QDir().mkpath(vault);
    q->pickVault(QUrl::fromLocalFile(vault));
    EXPECT_EQ(q->obsidianPath(), vault);
    EXPECT_EQ(q->obsidianName(), "Vault");
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("obsidianVaultPath")), vault);
    EXPECT_EQ(quick()->obsidianPath(), vault);
}

} // namespace
