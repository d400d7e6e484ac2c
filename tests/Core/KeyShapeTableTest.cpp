// Every shape a service gives its keys, met in each key field, key-file
// entry, key-ring read and request: in its own service's place it is taken
// and may be sent; in another's it is refused with a line that says what it
// is (and, at a field, where it goes), and nothing carries it.
#include "Core/AccountStore.h"
#include "Core/ApiKeyRule.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

#include "tests/Core/KeyStoreFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace ovik;

namespace {

using Problem = KeyVerdict::Problem;

QStringList g_log;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

// What a text is, as the lines name it, and where a field's line sends it.
struct What {
    const char* english;
    const char* korean;
    const char* whereEnglish;
    const char* whereKorean;
};

const What kOpenAI{"OpenAI key (sk-…)", "OpenAI 키(sk-…)", "API Key", "API 키"};
const What kAnthropic{"Anthropic key (sk-ant-…)", "Anthropic 키(sk-ant-…)", "API Key", "API 키"};
const What kGitHub{"GitHub token (ghp_…)", "GitHub 토큰(ghp_…)", "Settings › Sync", "설정 › 동기화"};
const What kComposio{"Composio key (ak_…)", "Composio 키(ak_…)", "Settings › Connectors", "설정 › 커넥터"};
const What kInvite{"invite code", "초대 코드", "Brain card", "Brain 카드"};
const What kNothing{"", "", "", ""};

// The fields in the order of a row's verdicts.
constexpr std::array<ApiKeyKind, 4> kFields{ApiKeyKind::openAI, ApiKeyKind::anthropic, ApiKeyKind::github,
                                            ApiKeyKind::composio};

constexpr Problem ok = Problem::none;
constexpr Problem other = Problem::otherService;
constexpr Problem code = Problem::inviteCode;

struct Row {
    const char* text;
    // The service whose shape it has; none for an invite code and for a
    // text of no known shape.
    std::optional<ApiKeyKind> issuer;
    const What* what;
    // In the OpenAI, Anthropic, GitHub and Composio fields.
    std::array<Problem, 4> verdicts;
};

const Row kRows[] = {
    // OpenAI's project, service-account, admin and older keys.
    {"sk-proj-Ab12Cd34Ef56-gh78", ApiKeyKind::openAI, &kOpenAI, {ok, other, other, other}},
    {"sk-svcacct-Ab12Cd34Ef56", ApiKeyKind::openAI, &kOpenAI, {ok, other, other, other}},
    {"sk-admin-Ab12Cd34Ef56", ApiKeyKind::openAI, &kOpenAI, {ok, other, other, other}},
    {"sk-Ab12Cd34Ef56Gh78Ij90", ApiKeyKind::openAI, &kOpenAI, {ok, other, other, other}},
    // Anthropic's API, admin and OAuth keys.
    {"sk-ant-api03-Ab12Cd34_Ef56-gh78AA", ApiKeyKind::anthropic, &kAnthropic, {other, ok, other, other}},
    {"sk-ant-admin01-Ab12Cd34Ef56", ApiKeyKind::anthropic, &kAnthropic, {other, ok, other, other}},
    {"sk-ant-oat01-Ab12Cd34Ef56", ApiKeyKind::anthropic, &kAnthropic, {other, ok, other, other}},
    // GitHub's classic and fine-grained personal tokens, OAuth,
    // user-to-server, server-to-server and refresh tokens.
    {"ghp_Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    {"github_pat_11ABCDEFG0Ab12Cd34_Ef56Gh78", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    {"gho_Ab12Cd34Ef56", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    {"ghu_Ab12Cd34Ef56", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    {"ghs_Ab12Cd34Ef56", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    {"ghr_Ab12Cd34Ef56", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    // A classic personal token from before the prefixes: 40 lower-case
    // hexadecimal digits, the whole text.
    {"0123456789abcdef0123456789abcdef01234567", ApiKeyKind::github, &kGitHub, {other, other, ok, other}},
    // Composio's project key.
    {"ak_Ab12Cd34Ef56Gh78", ApiKeyKind::composio, &kComposio, {other, other, other, ok}},
    // The hosted proxy's invite code, also one whose address begins like a
    // key; the Composio field takes a code.
    {"Jane.Doe@example.com.1766140000.Ab12Cd34abcdefghijklmn", std::nullopt, &kInvite, {code, code, code, ok}},
    {"ak_jane@example.com.1766140000.Ab12Cd34abcdefghijklmn", std::nullopt, &kInvite, {code, code, code, ok}},
    // No known shape, taken by every field: 41 characters of hexadecimal
    // digits and letters, the classic token's length in capitals, one digit
    // short or one too many, an older Composio key, look-alikes in capitals
    // or with another separator, and "sk-ant" without its dash.
    {"0123456789abcdef0123456789abcdef0Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"0123456789ABCDEF0123456789ABCDEF01234567", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"0123456789abcdef0123456789abcdef0123456", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"0123456789abcdef0123456789abcdef012345678", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"Ab12Cd34Ef56Gh78Ij90", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"AK_Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"GHP_Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"ghp-Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"sk_live_Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
    {"sk-antelope-Ab12Cd34", std::nullopt, &kNothing, {ok, ok, ok, ok}},
};

QString serviceName(ApiKeyKind kind)
{
    switch (kind) {
    case ApiKeyKind::openAI:
        return QStringLiteral("OpenAI");
    case ApiKeyKind::anthropic:
        return QStringLiteral("Anthropic");
    case ApiKeyKind::github:
        return QStringLiteral("GitHub");
    case ApiKeyKind::composio:
        return QStringLiteral("Composio");
    }
    return QString();
}

class KeyShapeTableTest : public test::KeyStoreTest {
protected:
    void SetUp() override
    {
        KeyStoreTest::SetUp();
        g_log.clear();
        m_previous = qInstallMessageHandler(capture);
        OvikLanguageResolver::resetForTesting();
        UserDefaults::standard().setString(QString::fromLatin1(OvikCloud::cloudHostKey),
                                           QStringLiteral("http://127.0.0.1:9"));
        UserDefaults::standard().setString(QString::fromLatin1(OvikCloud::composioHostKey),
                                           QStringLiteral("http://127.0.0.1:10"));
        // Another account: it has no file fallback, so each read is the key
        // ring's own.
        const auto account = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
        EXPECT_TRUE(AccountStore::switchTo(account.id));
        useAccount(account.id);
        m_account = account.id;
    }
    void TearDown() override
    {
        OvikLanguageResolver::resetForTesting();
        qInstallMessageHandler(m_previous);
        KeyStoreTest::TearDown();
    }

    // The same check in both languages.
    template <typename F>
    void inBothLanguages(F&& check)
    {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        check(false);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        check(true);
    }

    QString m_account;
    QtMessageHandler m_previous = nullptr;
};

// A line never holds the text it refuses.
bool holdsTheKey(const QString& line)
{
    return line.contains(QLatin1String("Ab12Cd34")) || line.contains(QLatin1String("example.com"))
           || line.contains(QLatin1String("0123456789"));
}

TEST_F(KeyShapeTableTest, EachShapeIsTakenOnlyByItsOwnServiceInEveryFieldFileKeyRingAndRequest)
{
    for (const Row& row : kRows) {
        const QString text = QString::fromLatin1(row.text);
        // The shape alone, as the key store's question asks it.
        EXPECT_EQ(ApiKeyRule::issuerOf(text), row.issuer) << row.text;
        EXPECT_EQ(ApiKeyRule::isInviteCode(text), row.what == &kInvite) << row.text;

        // The key files: the same text in every entry, imported at start-up.
        g_log.clear();
        for (const ApiKeyKind kind : kFields)
            KeychainStore::remove(kind, m_account);
        home().writeFile(QStringLiteral(".ovik/voice-keys.json"),
                         QByteArray(R"({"openAI":")") + row.text + R"(","anthropic":")" + row.text + R"("})");
        home().writeFile(QStringLiteral(".ovik/accounts/") + m_account + QStringLiteral("/connections.json"),
                         QByteArray(R"({"userId":"u","composioApiKey":")") + row.text + R"("})");
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        OvikConfig::importVoiceKeys();
        const QStringList imported = g_log;

        for (std::size_t f = 0; f < kFields.size(); ++f) {
            const ApiKeyKind field = kFields[f];
            const Problem expected = row.verdicts[f];
            const bool taken = expected == ok;
            const std::string name = std::string(row.text) + " in the " + toRaw(field).toStdString() + " field";
            const QString raw = toRaw(field);

            // 1. The field.
            const KeyVerdict verdict = ApiKeyRule::check(text, field);
            EXPECT_EQ(verdict.problem, expected) << name;
            EXPECT_EQ(verdict.key, text) << name;
            EXPECT_EQ(verdict.belongsTo, expected == other ? row.issuer : std::nullopt) << name;
            inBothLanguages([&](bool korean) {
                const QString line = ApiKeyRule::refusal(verdict, KeyPlace::settings);
                if (taken) {
                    EXPECT_EQ(line, QString()) << name;
                    return;
                }
                const What& what = *row.what;
                EXPECT_TRUE(line.contains(QString::fromUtf8(korean ? what.korean : what.english))) << name << ": "
                                                                                                   << line.toStdString();
                EXPECT_TRUE(line.contains(QString::fromUtf8(korean ? what.whereKorean : what.whereEnglish)))
                    << name << ": " << line.toStdString();
                EXPECT_TRUE(line.contains(korean ? QStringLiteral("저장하지 않았어요") : QStringLiteral("wasn't saved")))
                    << name << ": " << line.toStdString();
                EXPECT_FALSE(holdsTheKey(line)) << line.toStdString();
            });
            // The first-run story's key cards: the Ears card (OpenAI) and the
            // Brain card (Anthropic), which takes an invite code itself.
            if (field == ApiKeyKind::openAI || field == ApiKeyKind::anthropic) {
                inBothLanguages([&](bool korean) {
                    const QString line = ApiKeyRule::refusal(verdict, KeyPlace::story);
                    if (taken || (field == ApiKeyKind::anthropic && expected == code)) {
                        EXPECT_EQ(line, QString()) << name;
                        return;
                    }
                    EXPECT_TRUE(line.contains(QString::fromUtf8(korean ? row.what->korean : row.what->english)))
                        << name << ": " << line.toStdString();
                    EXPECT_FALSE(holdsTheKey(line)) << line.toStdString();
                });
            }

            // 2. The key file's entry (the GitHub token has none).
            if (field != ApiKeyKind::github) {
                const std::optional<QString> stored = KeychainStore::readItem(raw, m_account);
                EXPECT_EQ(stored, taken ? std::optional<QString>(text) : std::nullopt) << name;
                const QStringList refused = imported.filter(QStringLiteral("key import: ") + raw + QStringLiteral(" refused: "));
                EXPECT_EQ(refused.size(), taken ? 0 : 1) << name << ": " << imported.join(QLatin1Char('|')).toStdString();
                if (!taken && !refused.isEmpty()) {
                    EXPECT_TRUE(refused.first().contains(QString::fromUtf8(row.what->english)))
                        << name << ": " << refused.first().toStdString();
                    EXPECT_FALSE(holdsTheKey(refused.first())) << refused.first().toStdString();
                }
            }

            // 3. The key ring's item, kept by an earlier version: read as it
            // is, and its field says it is kept but not used.
            KeychainStore::save(text, field, m_account);
            const std::optional<QString> read = KeychainStore::read(field, m_account);
            ASSERT_EQ(read, text) << name;
            inBothLanguages([&](bool korean) {
                const QString line = ApiKeyRule::refusal(ApiKeyRule::check(*read, field), KeyPlace::kept);
                if (taken) {
                    EXPECT_EQ(line, QString()) << name;
                    return;
                }
                EXPECT_TRUE(line.contains(QString::fromUtf8(korean ? row.what->korean : row.what->english)))
                    << name << ": " << line.toStdString();
                EXPECT_TRUE(line.contains(korean ? QStringLiteral("보관만 하고 쓰지 않아요") : QStringLiteral("kept but not used")))
                    << name << ": " << line.toStdString();
                EXPECT_FALSE(holdsTheKey(line)) << line.toStdString();
            });

            // 4. A request to the service's own host: only its own key, never
            // an invite code (which the Composio field keeps for the hosted
            // proxy alone).
            const bool toOwnHost = taken && row.what != &kInvite;
            bool sent = true;
            try {
                ApiKeyRule::requireSendable(*read, field);
            } catch (const KeyRuleError& error) {
                sent = false;
                EXPECT_EQ(error.kind(), field) << name;
                EXPECT_EQ(KeyRuleError::foundIn(QStringLiteral("Sync failed: ") + error.message())
                              .value_or(KeyRuleError(KeyVerdict{})).kind(),
                          field)
                    << name << ": " << error.message().toStdString();
                inBothLanguages([&](bool korean) {
                    const QString line = error.line();
                    EXPECT_TRUE(line.contains(QString::fromUtf8(korean ? row.what->korean : row.what->english)))
                        << name << ": " << line.toStdString();
                    EXPECT_TRUE(line.contains(korean ? serviceName(field) + QStringLiteral("에 보내지 않았어요")
                                                     : QStringLiteral("nothing was sent to ") + serviceName(field)))
                        << name << ": " << line.toStdString();
                    EXPECT_FALSE(holdsTheKey(line)) << line.toStdString();
                });
            }
            EXPECT_EQ(sent, toOwnHost) << name;
            if (field == ApiKeyKind::composio && taken) {
                // Where the kept Composio credential goes: an invite code to
                // the hosted proxy, which takes it, a key to Composio.
                const QString base = OvikCloud::composioBaseURL();
                const bool proxy = row.what == &kInvite;
                EXPECT_EQ(base, proxy ? OvikCloud::cloudComposioBase() : OvikCloud::composioPublicBase()) << name;
                EXPECT_EQ(OvikCloud::isHostedProxy(QUrl(base + QStringLiteral("/connected_accounts"))), proxy) << name;
                EXPECT_NO_THROW(ApiKeyRule::requireSendable(*read, field, proxy)) << name;
            }
            KeychainStore::remove(field, m_account);
        }
    }
}

// The hosted proxy is its base and what lies below it, on its own origin.
TEST_F(KeyShapeTableTest, OnlyAddressesBelowTheProxysBaseAreTheProxy)
{
    const struct {
        const char* url;
        bool proxy;
    } cases[] = {
        {"http://127.0.0.1:9/api/ovik/cloud/composio/tools/execute/GMAIL_SEND_EMAIL", true},
        {"http://127.0.0.1:9/api/ovik/cloud", true},
        {"http://127.0.0.1:9/api/ovik/cloudy/composio", false},
        {"http://127.0.0.1:10/api/ovik/cloud/composio", false},
        {"https://127.0.0.1:9/api/ovik/cloud/composio", false},
        {"http://user@127.0.0.1:9/api/ovik/cloud/composio", false},
        {"http://127.0.0.1:10/api/v3/connected_accounts", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OvikCloud::isHostedProxy(QUrl(QString::fromLatin1(c.url))), c.proxy) << c.url;
}

} // namespace
