#include "Core/AccountStore.h"
#include "Core/KeychainStore.h"
#include "Core/SecretBackend.h"
#include "Platform/SecretService.h"

#include "tests/Core/KeyStoreFixture.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

using ovik::ApiKeyKind;
using ovik::KeychainError;
using ovik::KeychainStore;

namespace {

const char kOther[] = "3f9a0c1e";

// How many items the key ring holds for one service and account attribute,
// asked of the Secret Service on the session bus itself (SearchItems), so the
// count does not go through the code under test. Unlocked and locked items
// both count.
int itemCount(const QString& service, const QString& account)
{
    static const QMetaType mapType = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(mapType);
    const QMap<QString, QString> attributes{
        {QStringLiteral("xdg:schema"), QString::fromLatin1(ovik::SecretServiceBackend::schemaName)},
        {QStringLiteral("service"), service},
        {QStringLiteral("account"), account}};
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << reply.errorMessage().toStdString();
        return -1;
    }
    int n = 0;
    for (const QVariant& paths : reply.arguments())
        n += int(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
    return n;
}

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

using KeychainStoreTest = ovik::test::KeyStoreTest;

} // namespace

TEST(ApiKeyKindTest, RawTextsInOrder)
{
    QStringList raws;
    for (ApiKeyKind kind : ovik::allCases<ApiKeyKind>()) {
        raws << ovik::toRaw(kind);
        EXPECT_EQ(ovik::fromRaw<ApiKeyKind>(ovik::toRaw(kind)), kind);
    }
    EXPECT_EQ(raws, (QStringList{QStringLiteral("openAI"), QStringLiteral("anthropic"), QStringLiteral("github"),
                                 QStringLiteral("composio")}));
    EXPECT_EQ(ovik::fromRaw<ApiKeyKind>(QStringLiteral("openai")), std::nullopt);
    EXPECT_EQ(KeychainStore::accountAttribute(ApiKeyKind::anthropic, QStringLiteral("default")),
              QStringLiteral("anthropic"));
    EXPECT_EQ(KeychainStore::accountAttribute(ApiKeyKind::anthropic, QString()), QStringLiteral("anthropic"));
    EXPECT_EQ(KeychainStore::accountAttribute(ApiKeyKind::anthropic, QString::fromLatin1(kOther)),
              QStringLiteral("3f9a0c1e.anthropic"));
    EXPECT_EQ(KeychainStore::service(), QStringLiteral("com.quillmere.ovik.voice"));
}

// Only a key plainly of another service is named as such: an Anthropic
// key typed for OpenAI, a GitHub token typed for Composio; anything of no
// known shape may be the kind's own.
TEST(KeyShapeTest, OnlyThePlainlyOtherServicesKeyBelongsElsewhere)
{
    using Kind = std::optional<ApiKeyKind>;
    struct Case {
        const char* key;
        ApiKeyKind typedFor;
        Kind belongsTo;
    };
    const Case cases[] = {
        // Each service's own keys.
        {"sk-proj-Ab12Cd34", ApiKeyKind::openAI, std::nullopt},
        {"sk-Ab12Cd34", ApiKeyKind::openAI, std::nullopt},
        {"sk-svcacct-Ab12", ApiKeyKind::openAI, std::nullopt},
        {"sk-ant-api03-Ab12Cd34", ApiKeyKind::anthropic, std::nullopt},
        {"sk-ant-admin01-Ab12", ApiKeyKind::anthropic, std::nullopt},
        // The other service's.
        {"sk-ant-api03-Ab12Cd34", ApiKeyKind::openAI, ApiKeyKind::anthropic},
        {"sk-ant-oat01-Ab12", ApiKeyKind::openAI, ApiKeyKind::anthropic},
        {"sk-proj-Ab12Cd34", ApiKeyKind::anthropic, ApiKeyKind::openAI},
        {"sk-Ab12Cd34", ApiKeyKind::anthropic, ApiKeyKind::openAI},
        // Blanks around a key do not hide its shape.
        {"  sk-ant-api03-Ab12\n", ApiKeyKind::openAI, ApiKeyKind::anthropic},
        {"\tsk-proj-Ab12 ", ApiKeyKind::anthropic, ApiKeyKind::openAI},
        // Nothing plain: the key may be the field's own.
        {"", ApiKeyKind::openAI, std::nullopt},
        {"", ApiKeyKind::anthropic, std::nullopt},
        {"sk-ant", ApiKeyKind::openAI, std::nullopt},
        {"sk-antelope", ApiKeyKind::anthropic, std::nullopt},
        {"SK-ANT-API03-Ab12", ApiKeyKind::openAI, std::nullopt},
        {"ant-api03-Ab12", ApiKeyKind::openAI, std::nullopt},
        {"my key sk-ant-api03", ApiKeyKind::openAI, std::nullopt},
        {"sk_live_Ab12", ApiKeyKind::anthropic, std::nullopt},
        {"ovik-invite-Ab12", ApiKeyKind::anthropic, std::nullopt},
        // The GitHub token and the Composio key have shapes of their own, and
        // the language models' keys are not theirs.
        {"ghp_Ab12Cd34", ApiKeyKind::openAI, ApiKeyKind::github},
        {"github_pat_11AB_cd", ApiKeyKind::composio, ApiKeyKind::github},
        {"ak_Ab12Cd34", ApiKeyKind::github, ApiKeyKind::composio},
        {"ak_Ab12Cd34", ApiKeyKind::anthropic, ApiKeyKind::composio},
        {"sk-ant-api03-Ab12", ApiKeyKind::github, ApiKeyKind::anthropic},
        {"sk-proj-Ab12", ApiKeyKind::composio, ApiKeyKind::openAI},
        {"ghp_Ab12Cd34", ApiKeyKind::github, std::nullopt},
        {"ak_Ab12Cd34", ApiKeyKind::composio, std::nullopt},
        // An invite code is no service's key.
        {"jane@example.com.1766140000.abcdefghijklmnopqrstuvwxyz", ApiKeyKind::github, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeychainStore::belongsElsewhere(QString::fromLatin1(c.key), c.typedFor), c.belongsTo)
            << '"' << c.key << "\" typed for " << ovik::toRaw(c.typedFor).toStdString();
}

TEST_F(KeychainStoreTest, SaveCreatesThenReplacesOneItem)
{
    const QString other = QString::fromLatin1(kOther);
    EXPECT_EQ(itemCount(m_service, QStringLiteral("3f9a0c1e.anthropic")), 0);
    KeychainStore::save(QStringLiteral("sk-ant-first"), ApiKeyKind::anthropic, other);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, other), QStringLiteral("sk-ant-first"));
    KeychainStore::save(QStringLiteral("sk-ant-second"), ApiKeyKind::anthropic, other);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, other), QStringLiteral("sk-ant-second"));
    EXPECT_EQ(itemCount(m_service, QStringLiteral("3f9a0c1e.anthropic")), 1);
    // The default account's item is another one.
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QStringLiteral("default")), std::nullopt);

    KeychainStore::remove(ApiKeyKind::anthropic, other);
    EXPECT_EQ(itemCount(m_service, QStringLiteral("3f9a0c1e.anthropic")), 0);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, other), std::nullopt);
    EXPECT_NO_THROW(KeychainStore::remove(ApiKeyKind::github, other));
}

TEST_F(KeychainStoreTest, EmptyAndNonAsciiKeysRoundTrip)
{
    KeychainStore::save(QString(), ApiKeyKind::openAI, QStringLiteral("default"));
    const auto empty = KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());

    KeychainStore::save(QStringLiteral("키-ключ-🔑"), ApiKeyKind::github, QStringLiteral("default"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::github), QStringLiteral("키-ключ-🔑"));
}

TEST_F(KeychainStoreTest, TextThatIsNotUnicodeIsRefused)
{
    const QChar lone(char16_t(0xD800));
    try {
        KeychainStore::save(QString(lone) + QStringLiteral("abc"), ApiKeyKind::openAI, QStringLiteral("default"));
        FAIL() << "saved a key that cannot be encoded";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::encodingFailed);
        EXPECT_EQ(error.description(), QStringLiteral("Could not encode the API key as UTF-8."));
    }
    EXPECT_EQ(itemCount(m_service, QStringLiteral("openAI")), 0);
}

// The default account falls back to the key files; the lookup's status is
// traced.
TEST_F(KeychainStoreTest, DefaultAccountFallsBackToKeyFilesAndTracesTheMiss)
{
    home().writeFile(QStringLiteral(".ovik/voice-keys.json"), R"({"openAI":"sk-file","anthropic":"sk-ant-file"})");
    home().writeFile(QStringLiteral(".ovik/connections.json"), R"({"userId":"u1","composioApiKey":"ck-file"})");

    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 1;
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), QStringLiteral("sk-file"));
    const QString trace = readAll(KeychainStore::tracePath());
    EXPECT_EQ(KeychainStore::tracePath(), home().dataHome() + QStringLiteral("/OvikVoice/keychain-trace.log"));
    const QStringList lines = trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const QString expectedTail = QStringLiteral(" [") + m_service + QStringLiteral("] get openAI status=-25300");
    EXPECT_TRUE(lines[0].endsWith(expectedTail)) << lines[0].toStdString();
    bool ok = false;
    const double stamp = lines[0].left(lines[0].indexOf(QLatin1Char(' '))).toDouble(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(stamp, before);
    EXPECT_TRUE(trace.endsWith(QLatin1Char('\n')));

    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic), QStringLiteral("sk-ant-file"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::composio), QStringLiteral("ck-file"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::github), std::nullopt);
    EXPECT_EQ(readAll(KeychainStore::tracePath()).count(QLatin1Char('\n')), 4);

    // A stored item wins over the file.
    KeychainStore::save(QStringLiteral("sk-keyring"), ApiKeyKind::openAI);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI), QStringLiteral("sk-keyring"));
}

TEST_F(KeychainStoreTest, OtherAccountsAndEmptyFileValuesHaveNoFallback)
{
    home().writeFile(QStringLiteral(".ovik/voice-keys.json"), R"({"openAI":"","anthropic":"sk-ant-file"})");
    KeychainStore::save(QStringLiteral("sk-ant-default"), ApiKeyKind::anthropic, QStringLiteral("default"));
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QString::fromLatin1(kOther)), std::nullopt);
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::openAI, QStringLiteral("default")), std::nullopt);
    EXPECT_EQ(KeychainStore::fileFallback(ApiKeyKind::anthropic, QStringLiteral("default2")), std::nullopt);
    EXPECT_EQ(KeychainStore::fileFallback(ApiKeyKind::anthropic, QString()), QStringLiteral("sk-ant-file"));
}

// With no key store installed, reads find nothing in it and saves fail; the
// key is not written anywhere else.
TEST_F(KeychainStoreTest, WithoutAKeyStoreNothingIsKeptInTheClear)
{
    ovik::installSecretBackend(nullptr);
    try {
        KeychainStore::save(QStringLiteral("sk-secret-value-123"), ApiKeyKind::anthropic, QStringLiteral("default"));
        FAIL() << "save succeeded without a key store";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::unexpectedStatus);
        EXPECT_EQ(error.status(), ovik::SecretStatus::notAvailable);
        EXPECT_EQ(error.description(), QStringLiteral("Keychain operation failed: OSStatus -25291"));
    }
    EXPECT_EQ(KeychainStore::read(ApiKeyKind::anthropic, QStringLiteral("default")), std::nullopt);
    EXPECT_TRUE(readAll(KeychainStore::tracePath()).contains(QStringLiteral("get anthropic status=-25291")));
    QDirIterator it(home().root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(readAll(path).contains(QStringLiteral("sk-secret-value"))) << path.toStdString();
    }
}

// A process whose session bus has no Secret Service at all (run in a child
// process, so that no earlier connection is reused).
TEST(KeychainStoreUnreachableTest, FindsNothingAndRefusesToSave)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ovik::test::TempHome home;
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovik-test-bus");
            qunsetenv("DISPLAY");
            ovik::installSecretServiceBackend();
            bool ok = !KeychainStore::read(ApiKeyKind::github, QStringLiteral("default")).has_value();
            try {
                KeychainStore::save(QStringLiteral("k"), ApiKeyKind::github, QStringLiteral("default"));
                ok = false;
            } catch (const KeychainError& error) {
                ok = ok && error.status() == ovik::SecretStatus::notAvailable
                    && error.description().startsWith(
                        QStringLiteral("Keychain operation failed: The Secret Service is not available"));
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
