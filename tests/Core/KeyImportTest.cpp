#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikCloud.h"
#include "Core/OvikConfig.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"

using ovik::UserDefaults;

#include "tests/Core/KeyStoreFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using ovik::AccountDefaults;
using ovik::AccountStore;
using ovik::ApiKeyKind;
using ovik::KeychainStore;
using ovik::OvikCloud;
using ovik::OvikConfig;

namespace {

QStringList g_log;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

const QByteArray kKeys = R"({"openAI":"sk-openai-file","anthropic":"sk-ant-file"})";

class KeyImportTest : public ovik::test::KeyStoreTest {
protected:
    void SetUp() override
    {
        KeyStoreTest::SetUp();
        g_log.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        KeyStoreTest::TearDown();
    }
    QString useOtherAccount()
    {
        const auto account = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
        EXPECT_TRUE(AccountStore::switchTo(account.id));
        useAccount(account.id);
        return account.id;
    }
    void writeKeys(const QByteArray& json) { home().writeFile(QStringLiteral(".ovik/voice-keys.json"), json); }
    std::optional<QString> item(ApiKeyKind kind, const QString& id)
    {
        return KeychainStore::readItem(ovik::toRaw(kind), id);
    }
    QtMessageHandler m_previous = nullptr;
};

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// No key file is what every fresh start meets: nothing imported, and
// nothing said about it.
TEST_F(KeyImportTest, MissingFileImportsNothingWithoutAWord)
{
    OvikConfig::importVoiceKeys();
    EXPECT_TRUE(g_log.filter(QStringLiteral("voice-keys.json")).isEmpty()) << g_log.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("importedVoiceKeysHash")));
    for (ApiKeyKind kind : ovik::allCases<ApiKeyKind>())
        EXPECT_EQ(item(kind, QStringLiteral("default")), std::nullopt);
}

// A key file that is there but cannot be read or decoded is told, with its
// path, and nothing is imported.
TEST_F(KeyImportTest, AFileThereThatCannotBeReadIsTold)
{
    const QString path = home().home() + QStringLiteral("/.ovik/voice-keys.json");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"not JSON", [&] { writeKeys("{\"openAI\": "); }},
        {"a key of the wrong type", [&] { writeKeys(R"({"openAI":5})"); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QDir(path).removeRecursively();
        g_log.clear();
        c.make();
        OvikConfig::importVoiceKeys();
        EXPECT_EQ(g_log.filter(QStringLiteral("voice-keys.json")),
                  QStringList{QStringLiteral("[OvikVoice] key import: voice-keys.json unreadable at ") + path});
        EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("importedVoiceKeysHash")));
        EXPECT_EQ(item(ApiKeyKind::openAI, QStringLiteral("default")), std::nullopt);
    }
}

TEST_F(KeyImportTest, UndecodableFileImportsNothingNotEvenComposio)
{
    writeKeys(R"({"openAI":5})");
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u","composioApiKey":"ck"})");
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::composio, QStringLiteral("default")), std::nullopt);
    EXPECT_EQ(item(ApiKeyKind::openAI, QStringLiteral("default")), std::nullopt);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("importedVoiceKeysHash")));
}

// A new account's first launch imports the shared file into its own items
// and keeps the digest under its own scoped key.
TEST_F(KeyImportTest, FirstImportIntoAnAccount)
{
    const QByteArray json = R"({"openAI":"","anthropic":"sk-ant-file"})";
    writeKeys(json);
    const QString id = useOtherAccount();
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::anthropic, id), QStringLiteral("sk-ant-file"));
    EXPECT_EQ(item(ApiKeyKind::openAI, id), std::nullopt);
    EXPECT_TRUE(g_log.contains(QStringLiteral("[OvikVoice] key import: anthropic stored")));
    EXPECT_FALSE(g_log.contains(QStringLiteral("[OvikVoice] key import: openAI stored")));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("acct.") + id + QStringLiteral(".importedVoiceKeysHash")),
              hex(json));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("importedVoiceKeysHash")));
}

TEST_F(KeyImportTest, UnchangedFileRefillsOnlyMissingKeysOfOtherAccounts)
{
    writeKeys(kKeys);
    const QString id = useOtherAccount();
    OvikConfig::importVoiceKeys();
    KeychainStore::remove(ApiKeyKind::anthropic, id);
    KeychainStore::save(QStringLiteral("sk-openai-settings"), ApiKeyKind::openAI, id);
    g_log.clear();

    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::anthropic, id), QStringLiteral("sk-ant-file"));
    EXPECT_EQ(item(ApiKeyKind::openAI, id), QStringLiteral("sk-openai-settings"));
    EXPECT_EQ(g_log.filter(QStringLiteral("stored")), QStringList{QStringLiteral("[OvikVoice] key import: anthropic stored")});
}

TEST_F(KeyImportTest, UnchangedFileStoresNothingForTheDefaultAccount)
{
    writeKeys(kKeys);
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::anthropic, QStringLiteral("default")), QStringLiteral("sk-ant-file"));
    KeychainStore::remove(ApiKeyKind::anthropic, QStringLiteral("default"));
    g_log.clear();
    OvikConfig::importVoiceKeys();
    // The file fallback already gives the key.
    EXPECT_EQ(item(ApiKeyKind::anthropic, QStringLiteral("default")), std::nullopt);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic), QStringLiteral("sk-ant-file"));
    EXPECT_TRUE(g_log.filter(QStringLiteral("stored")).isEmpty());
}

TEST_F(KeyImportTest, InviteCodeCountsAsAnAnthropicCredential)
{
    writeKeys(kKeys);
    const QString id = useOtherAccount();
    OvikConfig::importVoiceKeys();
    KeychainStore::remove(ApiKeyKind::anthropic, id);
    ASSERT_TRUE(OvikCloud::redeemInviteToken(QStringLiteral("a@b.co.1.abcdefghijklmnopqrstuvwxyz")));
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::anthropic, id), std::nullopt);
}

TEST_F(KeyImportTest, ChangedFileOverwritesStoredKeys)
{
    writeKeys(kKeys);
    const QString id = useOtherAccount();
    OvikConfig::importVoiceKeys();
    KeychainStore::save(QStringLiteral("sk-openai-settings"), ApiKeyKind::openAI, id);
    KeychainStore::save(QStringLiteral("sk-ant-settings"), ApiKeyKind::anthropic, id);

    QByteArray changed = kKeys;
    changed.replace("sk-ant-file", "sk-ant-filf");
    writeKeys(changed);
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::openAI, id), QStringLiteral("sk-openai-file"));
    EXPECT_EQ(item(ApiKeyKind::anthropic, id), QStringLiteral("sk-ant-filf"));
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("importedVoiceKeysHash")), hex(changed));
}

TEST_F(KeyImportTest, ComposioKeyNeedsADecodableConnectionsFile)
{
    writeKeys(kKeys);
    const QString id = useOtherAccount();
    const QString file = QStringLiteral(".ovik/accounts/") + id + QStringLiteral("/connections.json");
    const QString unreadable = QStringLiteral("[OvikVoice] key import: connections.json unreadable at ");
    const QString path = home().writeFile(file, R"({"composioApiKey":"ck-file"})");
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::composio, id), std::nullopt);
    EXPECT_EQ(g_log.filter(unreadable), QStringList{unreadable + path}) << "one line, with the path";

    // A file that is not JSON at all gets the same line; without a file, nothing is said.
    g_log.clear();
    home().writeFile(file, "{not json");
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(g_log.filter(unreadable), QStringList{unreadable + path});
    g_log.clear();
    QFile::remove(path);
    OvikConfig::importVoiceKeys();
    EXPECT_TRUE(g_log.filter(QStringLiteral("connections.json")).isEmpty());

    g_log.clear();
    home().writeFile(file, R"({"userId":"u","composioApiKey":"ck-file"})");
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(item(ApiKeyKind::composio, id), QStringLiteral("ck-file"));
    EXPECT_TRUE(g_log.filter(QStringLiteral("connections.json")).isEmpty());
}

TEST_F(KeyImportTest, StoreFailuresAreLoggedAndTheDigestIsStillKept)
{
    writeKeys(kKeys);
    useOtherAccount();
    ovik::installSecretBackend(nullptr);
    OvikConfig::importVoiceKeys();
    EXPECT_EQ(g_log.filter(QStringLiteral("failed: Keychain operation failed")).size(), 2);
    EXPECT_TRUE(g_log.filter(QStringLiteral("[OvikVoice] key import: openAI failed: ")).size() == 1);
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("importedVoiceKeysHash")), hex(kKeys));
}

// The file's keys go through the one rule: blanks around a key are dropped,
// the other service's key, an invite code and a key broken by a blank are
// not imported, each with its line; the read through the file fallback
// gives the key without its blanks too.
TEST_F(KeyImportTest, FileKeysAreTrimmedAndWhatIsNoKeyOfItsServiceIsRefused)
{
    ovik::OvikLanguageResolver::setChoice(ovik::OvikLanguageChoice::english);
    struct Case {
        const char* json;
        std::optional<QString> openAI;
        std::optional<QString> anthropic;
        const char* logged;
    };
    const Case cases[] = {
        {R"({"openAI":"  sk-proj-file  ","anthropic":"\tsk-ant-file\n"})", QStringLiteral("sk-proj-file"),
         QStringLiteral("sk-ant-file"), "[OvikVoice] key import: anthropic stored"},
        {R"({"openAI":"sk-ant-file","anthropic":"sk-ant-other"})", std::nullopt, QStringLiteral("sk-ant-other"),
         "[OvikVoice] key import: openAI refused: The \"openAI\" entry of ~/.ovik/voice-keys.json is an Anthropic "
         "key (sk-ant-…), so it wasn't imported as the OpenAI key — it belongs in \"anthropic\"."},
        {R"({"openAI":"jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz"})", std::nullopt, std::nullopt,
         "[OvikVoice] key import: openAI refused: The \"openAI\" entry of ~/.ovik/voice-keys.json is an invite "
         "code, not a key, so it wasn't imported — an invite code goes in the Brain card of the first-run story."},
        {R"({"anthropic":"sk-ant-fi le"})", std::nullopt, std::nullopt,
         "[OvikVoice] key import: anthropic refused: The \"anthropic\" key in ~/.ovik/voice-keys.json has a blank "
         "or a line break inside it, so it wasn't imported."},
    };
    const QString id = useOtherAccount();
    for (const Case& c : cases) {
        g_log.clear();
        KeychainStore::remove(ApiKeyKind::openAI, id);
        KeychainStore::remove(ApiKeyKind::anthropic, id);
        writeKeys(c.json);
        OvikConfig::importVoiceKeys();
        EXPECT_EQ(item(ApiKeyKind::openAI, id), c.openAI) << c.json;
        EXPECT_EQ(item(ApiKeyKind::anthropic, id), c.anthropic) << c.json;
        EXPECT_TRUE(g_log.contains(QString::fromUtf8(c.logged))) << c.json << ": "
                                                                 << g_log.join(QLatin1Char('|')).toStdString();
    }
    ovik::OvikLanguageResolver::resetForTesting();
}

TEST_F(KeyImportTest, TheFileFallbackReadsTheKeyWithoutTheBlanksAroundIt)
{
    writeKeys(R"({"openAI":"  sk-proj-file \n"})");
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), QStringLiteral("sk-proj-file"));
    KeychainStore::save(QStringLiteral("sk-ant-kept\n"), ApiKeyKind::anthropic, QStringLiteral("default"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QStringLiteral("default")), QStringLiteral("sk-ant-kept"));
}
