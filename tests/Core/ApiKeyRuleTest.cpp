#include "Core/ApiKeyRule.h"

#include "Core/OvikLanguageResolver.h"
#include "Core/UserFacingError.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

namespace {

using Problem = KeyVerdict::Problem;

const char kInvite[] = "Jane.Doe@example.com.1766140000.abcdefghijklmnopqrstuvwxyz";

class ApiKeyRuleTest : public test::TempHomeTest {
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
};

TEST_F(ApiKeyRuleTest, AKeyIsTrimmedAndRefusedWhenItIsNotTheServicesKey)
{
    struct Case {
        const char* text;
        ApiKeyKind kind;
        const char* kept;
        Problem problem;
    };
    const Case cases[] = {
        {"sk-proj-Ab12", ApiKeyKind::openAI, "sk-proj-Ab12", Problem::none},
        {"sk-ant-api03-Ab12", ApiKeyKind::anthropic, "sk-ant-api03-Ab12", Problem::none},
        // Blanks, tabs and line ends around a key are not the key.
        {"  sk-proj-Ab12  ", ApiKeyKind::openAI, "sk-proj-Ab12", Problem::none},
        {"sk-ant-api03-Ab12\n", ApiKeyKind::anthropic, "sk-ant-api03-Ab12", Problem::none},
        {"\t sk-ant-api03-Ab12\r\n", ApiKeyKind::anthropic, "sk-ant-api03-Ab12", Problem::none},
        {"\xe2\x80\x8bsk-proj-Ab12\xc2\xa0", ApiKeyKind::openAI, "sk-proj-Ab12", Problem::none},
        {"   ", ApiKeyKind::openAI, "", Problem::none},
        // Inside, they break it.
        {"sk-proj-Ab 12", ApiKeyKind::openAI, "sk-proj-Ab 12", Problem::blankInside},
        {"sk-ant-api03\nAb12", ApiKeyKind::anthropic, "sk-ant-api03\nAb12", Problem::blankInside},
        {"sk-proj\tAb12", ApiKeyKind::github, "sk-proj\tAb12", Problem::blankInside},
        // The other service's key, also with a line end.
        {"sk-ant-api03-Ab12\n", ApiKeyKind::openAI, "sk-ant-api03-Ab12", Problem::otherService},
        {" sk-proj-Ab12", ApiKeyKind::anthropic, "sk-proj-Ab12", Problem::otherService},
        // An invite code is no key of either service.
        {kInvite, ApiKeyKind::openAI, kInvite, Problem::inviteCode},
        {kInvite, ApiKeyKind::anthropic, kInvite, Problem::inviteCode},
        // Composio's field takes a code by design.
        {kInvite, ApiKeyKind::composio, kInvite, Problem::none},
        // Codes of the wrong shape are left to the service.
        {"jane@example.com.12x.abcdefghijklmnopqrstuvwxyz", ApiKeyKind::openAI,
         "jane@example.com.12x.abcdefghijklmnopqrstuvwxyz", Problem::none},
    };
    for (const Case& c : cases) {
        const KeyVerdict verdict = ApiKeyRule::check(QString::fromUtf8(c.text), c.kind);
        const std::string name = '"' + QString::fromUtf8(c.text).toStdString() + "\" for " + toRaw(c.kind).toStdString();
        EXPECT_EQ(verdict.key, QString::fromUtf8(c.kept)) << name;
        EXPECT_EQ(verdict.problem, c.problem) << name;
        EXPECT_EQ(verdict.accepted(), c.problem == Problem::none) << name;
        if (c.problem == Problem::otherService) {
            EXPECT_EQ(verdict.belongsTo,
                      c.kind == ApiKeyKind::openAI ? ApiKeyKind::anthropic : ApiKeyKind::openAI)
                << name;
        }
    }
}

// Every refusal says what the text is and, in the interface language,
// where it belongs; no line names the key itself.
TEST_F(ApiKeyRuleTest, EveryRefusalHasItsOwnLineInBothLanguagesWithoutTheKey)
{
    struct Case {
        const char* text;
        ApiKeyKind kind;
        KeyPlace place;
        const char* english;
        const char* korean;
    };
    const Case cases[] = {
        {"sk-ant-secret1", ApiKeyKind::openAI, KeyPlace::settings, "Anthropic API Key field below", "Anthropic API 키 칸"},
        {"sk-proj-secret1", ApiKeyKind::anthropic, KeyPlace::settings, "OpenAI API Key field above", "OpenAI API 키 칸"},
        {kInvite, ApiKeyKind::openAI, KeyPlace::settings, "invite code, not a key", "초대 코드예요, 키가 아니에요"},
        {kInvite, ApiKeyKind::anthropic, KeyPlace::settings, "Brain card of the first-run story", "Brain 카드"},
        {"sk-proj secret1", ApiKeyKind::openAI, KeyPlace::settings, "blank or a line break inside", "빈칸이나 줄바꿈"},
        {kInvite, ApiKeyKind::openAI, KeyPlace::story, "an invite code goes in the Brain card", "Brain 카드에 넣어"},
        {"sk-ant-secret1", ApiKeyKind::openAI, KeyPlace::story, "goes in the Brain card", "Brain 카드"},
        {"sk-ant-secret1", ApiKeyKind::openAI, KeyPlace::keyFile, "belongs in \"anthropic\"", "\"anthropic\"에 넣어"},
        {kInvite, ApiKeyKind::anthropic, KeyPlace::keyFile, "\"anthropic\" entry", "초대 코드"},
        {"sk-ant-secret1", ApiKeyKind::openAI, KeyPlace::request, "nothing was sent to OpenAI", "OpenAI에 보내지 않았어요"},
        {kInvite, ApiKeyKind::openAI, KeyPlace::request, "invite code, not a key", "초대 코드라서"},
        {"sk-ant x", ApiKeyKind::anthropic, KeyPlace::request, "nothing was sent to Anthropic", "Anthropic에 보내지"},
    };
    for (const Case& c : cases) {
        const KeyVerdict verdict = ApiKeyRule::check(QString::fromUtf8(c.text), c.kind);
        ASSERT_FALSE(verdict.accepted()) << c.text;
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        const QString english = ApiKeyRule::refusal(verdict, c.place);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        const QString korean = ApiKeyRule::refusal(verdict, c.place);
        EXPECT_TRUE(english.contains(QString::fromUtf8(c.english))) << english.toStdString();
        EXPECT_TRUE(korean.contains(QString::fromUtf8(c.korean))) << korean.toStdString();
        for (const QString& line : {english, korean}) {
            EXPECT_FALSE(line.contains(QLatin1String("secret1"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("example.com"))) << line.toStdString();
        }
    }
    // An accepted key, and the Brain card's invite code, are refused by no line.
    EXPECT_EQ(ApiKeyRule::refusal(ApiKeyRule::check(QStringLiteral("sk-proj-1"), ApiKeyKind::openAI),
                                  KeyPlace::settings),
              QString());
    EXPECT_EQ(ApiKeyRule::refusal(ApiKeyRule::check(QString::fromLatin1(kInvite), ApiKeyKind::anthropic),
                                  KeyPlace::story),
              QString());
}

// Before a request: only a key exactly as its service takes it; the proxy
// alone takes an invite code.
TEST_F(ApiKeyRuleTest, ARequestCarriesOnlyAKeyAsItsServiceTakesIt)
{
    struct Case {
        const char* key;
        ApiKeyKind kind;
        bool toProxy;
        bool sent;
    };
    const Case cases[] = {
        {"sk-proj-Ab12", ApiKeyKind::openAI, false, true},
        {"sk-ant-Ab12", ApiKeyKind::anthropic, false, true},
        {"", ApiKeyKind::openAI, false, true},
        {"sk-proj-Ab12\n", ApiKeyKind::openAI, false, false},
        {"  sk-proj-Ab12  ", ApiKeyKind::openAI, false, false},
        {"sk-ant-Ab12", ApiKeyKind::openAI, false, false},
        {"sk-proj-Ab12", ApiKeyKind::anthropic, false, false},
        {kInvite, ApiKeyKind::openAI, false, false},
        {kInvite, ApiKeyKind::openAI, true, false},
        {kInvite, ApiKeyKind::anthropic, false, false},
        {kInvite, ApiKeyKind::anthropic, true, true},
    };
    for (const Case& c : cases) {
        bool sent = true;
        try {
            ApiKeyRule::requireSendable(QString::fromUtf8(c.key), c.kind, c.toProxy);
        } catch (const KeyRuleError& error) {
            sent = false;
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_FALSE(error.line().isEmpty());
        }
        EXPECT_EQ(sent, c.sent) << '"' << c.key << "\" for " << toRaw(c.kind).toStdString()
                                << (c.toProxy ? " to the proxy" : "");
    }
}

// The error is a key problem wherever it ends up, also inside another
// error's text, and is never told as the network.
TEST_F(ApiKeyRuleTest, AKeyNotSentIsToldAsAKeyProblemEvenInsideAnotherError)
{
    KeyRuleError error(ApiKeyRule::check(QStringLiteral("sk-ant-Ab12"), ApiKeyKind::openAI));
    EXPECT_EQ(error.service(), QStringLiteral("OpenAI"));
    EXPECT_EQ(UserFacingError::trouble(error), UserFacingError::Trouble::keyRefused);
    const std::runtime_error wrapped(
        (QStringLiteral("Transcription failed on every channel: ") + error.message()).toStdString());
    EXPECT_EQ(UserFacingError::trouble(wrapped), UserFacingError::Trouble::keyRefused);
    const std::optional<KeyRuleError> found = KeyRuleError::foundIn(QString::fromUtf8(wrapped.what()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind(), ApiKeyKind::openAI);
    EXPECT_EQ(found->problem(), Problem::otherService);
    for (const QString& message : {UserFacingError::message(error), UserFacingError::message(wrapped)}) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("The key kept as the OpenAI key is an Anthropic key")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Settings › API Keys"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("offline"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("network"))) << message.toStdString();
    }
    EXPECT_FALSE(KeyRuleError::foundIn(QStringLiteral("OpenAI refused the key")));
}

// The Composio key and the GitHub token have no shape of their own, but an
// OpenAI or Anthropic key is never theirs: refused at the field and before a
// request, with lines that name the field and where the key belongs.
TEST_F(ApiKeyRuleTest, TheComposioKeyAndTheGitHubTokenAreNeverALanguageModelsKey)
{
    struct Case {
        const char* text;
        ApiKeyKind kind;
        const char* kept;
        Problem problem;
        std::optional<ApiKeyKind> belongsTo;
    };
    const Case cases[] = {
        {"sk-ant-api03-Ab12", ApiKeyKind::composio, "sk-ant-api03-Ab12", Problem::otherService, ApiKeyKind::anthropic},
        {"sk-proj-Ab12", ApiKeyKind::composio, "sk-proj-Ab12", Problem::otherService, ApiKeyKind::openAI},
        {"sk-Ab12", ApiKeyKind::composio, "sk-Ab12", Problem::otherService, ApiKeyKind::openAI},
        {"sk-ant-api03-Ab12\n", ApiKeyKind::github, "sk-ant-api03-Ab12", Problem::otherService, ApiKeyKind::anthropic},
        {" sk-svcacct-Ab12", ApiKeyKind::github, "sk-svcacct-Ab12", Problem::otherService, ApiKeyKind::openAI},
        {"sk-proj-Ab12", ApiKeyKind::github, "sk-proj-Ab12", Problem::otherService, ApiKeyKind::openAI},
        // Their own keys, trimmed; an invite code stays a Composio credential.
        {" ak_Comp0sio12\n", ApiKeyKind::composio, "ak_Comp0sio12", Problem::none, std::nullopt},
        {kInvite, ApiKeyKind::composio, kInvite, Problem::none, std::nullopt},
        {"ghp_Ab12\t", ApiKeyKind::github, "ghp_Ab12", Problem::none, std::nullopt},
        {"github_pat_11AB_cd", ApiKeyKind::github, "github_pat_11AB_cd", Problem::none, std::nullopt},
        {"skeleton", ApiKeyKind::composio, "skeleton", Problem::none, std::nullopt},
        {"", ApiKeyKind::github, "", Problem::none, std::nullopt},
        {"ghp_Ab 12", ApiKeyKind::github, "ghp_Ab 12", Problem::blankInside, std::nullopt},
        {"ak_Ab\n12", ApiKeyKind::composio, "ak_Ab\n12", Problem::blankInside, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string name = '"' + QString::fromUtf8(c.text).toStdString() + "\" for " + toRaw(c.kind).toStdString();
        const KeyVerdict verdict = ApiKeyRule::check(QString::fromUtf8(c.text), c.kind);
        EXPECT_EQ(verdict.key, QString::fromUtf8(c.kept)) << name;
        EXPECT_EQ(verdict.problem, c.problem) << name;
        EXPECT_EQ(verdict.belongsTo, c.belongsTo) << name;
        bool sent = true;
        try {
            ApiKeyRule::requireSendable(QString::fromUtf8(c.text), c.kind);
        } catch (const KeyRuleError& error) {
            sent = false;
            EXPECT_EQ(error.kind(), c.kind) << name;
            EXPECT_EQ(KeyRuleError::foundIn(QStringLiteral("Couldn't load connectors: ") + error.message())
                          .value_or(KeyRuleError(KeyVerdict{})).kind(),
                      c.kind)
                << name;
        }
        // Before a request even the blanks around a key keep it at home, and
        // an invite code goes to the hosted proxy alone.
        EXPECT_EQ(sent, c.problem == Problem::none && QString::fromUtf8(c.text) == QString::fromUtf8(c.kept)
                            && qstrcmp(c.text, kInvite) != 0)
            << name;
        if (verdict.accepted()) {
            for (const KeyPlace place : {KeyPlace::settings, KeyPlace::request, KeyPlace::kept})
                EXPECT_EQ(ApiKeyRule::refusal(verdict, place), QString()) << name;
            continue;
        }
        const QString field = c.kind == ApiKeyKind::github ? QStringLiteral("GitHub token") : QStringLiteral("Composio key");
        const QString service = c.kind == ApiKeyKind::github ? QStringLiteral("GitHub") : QStringLiteral("Composio");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        const QString atField = ApiKeyRule::refusal(verdict, KeyPlace::settings);
        const QString atRequest = ApiKeyRule::refusal(verdict, KeyPlace::request);
        const QString kept = ApiKeyRule::refusal(verdict, KeyPlace::kept);
        const QString told = UserFacingError::message(KeyRuleError(verdict));
        EXPECT_TRUE(atField.contains(QStringLiteral("wasn't saved"))) << atField.toStdString();
        if (c.problem == Problem::otherService) {
            EXPECT_TRUE(atField.contains(QStringLiteral("as the ") + field)) << atField.toStdString();
            EXPECT_TRUE(atField.contains(QStringLiteral("Settings › API Keys"))) << atField.toStdString();
            EXPECT_TRUE(atField.contains(*c.belongsTo == ApiKeyKind::anthropic ? QStringLiteral("Anthropic key (sk-ant-…)")
                                                                                : QStringLiteral("OpenAI key (sk-…)")))
                << atField.toStdString();
        }
        EXPECT_TRUE(atRequest.contains(QStringLiteral("nothing was sent to ") + service)) << atRequest.toStdString();
        EXPECT_TRUE(kept.startsWith(QStringLiteral("The kept ") + field)) << kept.toStdString();
        EXPECT_TRUE(kept.contains(QStringLiteral("kept but not used"))) << kept.toStdString();
        EXPECT_TRUE(told.endsWith(c.kind == ApiKeyKind::github ? QStringLiteral("Put the GitHub token in Settings › Sync.")
                                                               : QStringLiteral("Put the Composio key in Settings › Connectors.")))
            << told.toStdString();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        const QString koField = ApiKeyRule::refusal(verdict, KeyPlace::settings);
        const QString koRequest = ApiKeyRule::refusal(verdict, KeyPlace::request);
        const QString koKept = ApiKeyRule::refusal(verdict, KeyPlace::kept);
        EXPECT_TRUE(koField.contains(QStringLiteral("저장하지 않았어요"))) << koField.toStdString();
        if (c.problem == Problem::otherService) {
            EXPECT_TRUE(koField.contains(c.kind == ApiKeyKind::github ? QStringLiteral("GitHub 토큰으로")
                                                                      : QStringLiteral("Composio 키로")))
                << koField.toStdString();
        }
        EXPECT_TRUE(koRequest.contains(service + QStringLiteral("에 보내지 않았어요"))) << koRequest.toStdString();
        EXPECT_TRUE(koKept.contains(QStringLiteral("보관만 하고 쓰지 않아요"))) << koKept.toStdString();
        for (const QString& line : {atField, atRequest, kept, koField, koRequest, koKept})
            EXPECT_FALSE(line.contains(QLatin1String("Ab12")) || line.contains(QLatin1String("Ab 12"))) << line.toStdString();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    }
}

// A kept key that breaks the rule, as its settings field shows it: kept,
// never sent, replaced by the next key saved there; never "wasn't saved".
TEST_F(ApiKeyRuleTest, AKeptKeyThatBreaksTheRuleIsToldAsKeptButNotUsed)
{
    struct Case {
        const char* text;
        ApiKeyKind kind;
        const char* english;
        const char* korean;
    };
    const Case cases[] = {
        {"sk-ant-api03-Ab12", ApiKeyKind::openAI,
         "The kept OpenAI key is an Anthropic key (sk-ant-…), so it's kept but not used — a new key saved here "
         "replaces it.",
         "저장된 OpenAI 키는 Anthropic 키(sk-ant-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요."},
        {"sk-proj-Ab12", ApiKeyKind::anthropic,
         "The kept Anthropic key is an OpenAI key (sk-…), so it's kept but not used — a new key saved here replaces "
         "it.",
         "저장된 Anthropic 키는 OpenAI 키(sk-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요."},
        {kInvite, ApiKeyKind::openAI,
         "The kept OpenAI key is an invite code, not a key, so it's kept but not used — a new key saved here "
         "replaces it.",
         "저장된 OpenAI 키는 키가 아니라 초대 코드라서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요."},
        {"sk-ant-api03\nAb12", ApiKeyKind::anthropic,
         "The kept Anthropic key has a blank or a line break inside it, so it's kept but not used — a new key saved "
         "here replaces it.",
         "저장된 Anthropic 키에 빈칸이나 줄바꿈이 들어 있어서 보관만 하고 쓰지 않아요 — 여기에 새 키를 저장하면 바뀌어요."},
        {"sk-proj-Ab12", ApiKeyKind::github,
         "The kept GitHub token is an OpenAI key (sk-…), so it's kept but not used — a new token saved here replaces "
         "it.",
         "저장된 GitHub 토큰은 OpenAI 키(sk-…)라서 보관만 하고 쓰지 않아요 — 여기에 새 토큰을 저장하면 바뀌어요."},
    };
    for (const Case& c : cases) {
        const KeyVerdict verdict = ApiKeyRule::check(QString::fromUtf8(c.text), c.kind);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(ApiKeyRule::refusal(verdict, KeyPlace::kept), QString::fromUtf8(c.english));
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(ApiKeyRule::refusal(verdict, KeyPlace::kept), QString::fromUtf8(c.korean));
    }
}

} // namespace
