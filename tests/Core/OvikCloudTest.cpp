/*
 * Checks how an invite code is taken apart, kept, and turned into an email address, a user id,
 * keys and service URLs. The shape tests need no fixture. The others run on the key store fixture:
 * redeeming a code writes the key store and the settings, and later calls choose between the
 * user's own key and the code. These reads and writes go to the current account, so a test for
 * another account has to add it and switch to it first.
 */
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikCloud.h"
#include "Core/UserDefaults.h"

#include "tests/Core/KeyStoreFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using ovik::AccountDefaults;
using ovik::AccountStore;
using ovik::ApiKeyKind;
using ovik::KeychainStore;
using ovik::OvikCloud;
using ovik::UserDefaults;

namespace {

// The last part of a code. The shape cases accept 20 characters and refuse 19, so these 26 pass.
// It is also the text looked for in files to show that a code was not written there.
const QString kTail = QStringLiteral("abcdefghijklmnopqrstuvwxyz"); // 26 letters
// The address has dots of its own, so the number and the tail can only be told apart from it by
// counting parts from the end.
const QString kCode = QStringLiteral("kim.minji@example.com.1234567890.") + kTail;

class OvikCloudTest : public ovik::test::KeyStoreTest {
protected:
    // Works as a registered account other than the default one, which has no
    // key-file fallback.
    QString useOtherAccount()
    {
        const auto account = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
        EXPECT_TRUE(AccountStore::switchTo(account.id));
        useAccount(account.id);
        // The id is known only once the account is added, and callers need it for names such as
        // acct.<id>.ovikInviteToken.
        return account.id;
    }
};

// Works the id out again without calling OvikCloud: a prefix of 7 characters, then the first 5
// bytes of the SHA-256 as 10 hex digits, 17 in all. The email is hashed as given, so callers pass
// it in lower case.
QString expectedUserId(const QString& email)
{
    return QStringLiteral("ovik-b-")
        + QString::fromLatin1(QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha256).left(5).toHex());
}

// Compares raw bytes in UTF-8, goes through subfolders and hidden files as well, and stops at the
// first match. Files that can't be opened are passed over.
bool anyFileContains(const QString& root, const QString& text)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

TEST(OvikCloudShapeTest, InviteEmail)
{
    const QString tail20 = kTail.left(20);
    // 19 letters, each with a combining mark: 38 code units, 19 characters.
    QString combined;
    for (int i = 0; i < 19; ++i)
        combined += QStringLiteral("e\u0301");
    // The results fit a code split at its dots with empty parts dropped: the tail is last, a whole
    // number with an optional sign stands before it, and the rest, joined by dots again, is the
    // address, which needs an @. So the sixth case, with doubled and trailing dots, reads like the
    // third. The number must fit in 64 signed bits: 9223372036854775807 passes,
    // 99999999999999999999 does not.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {kCode, QStringLiteral("kim.minji@example.com")},
        {QStringLiteral("Kim.MinJi@Example.COM.1234567890.") + kTail, QStringLiteral("kim.minji@example.com")},
        {QStringLiteral("a@b.co.1.") + tail20, QStringLiteral("a@b.co")},
        {QStringLiteral("a@b.co.1.") + kTail.left(19), std::nullopt},
        {QStringLiteral("a@b.co.1.") + combined, std::nullopt},
        {QStringLiteral("a@b..co.1..") + tail20 + QStringLiteral("."), QStringLiteral("a@b.co")},
        {QStringLiteral("a@b.co.+42.") + tail20, QStringLiteral("a@b.co")},
        {QStringLiteral("a@b.co.-42.") + tail20, QStringLiteral("a@b.co")},
        {QStringLiteral("a@b.co.4 2.") + tail20, std::nullopt},
        {QStringLiteral("a@b.co.42x.") + tail20, std::nullopt},
        {QStringLiteral("a@b.co.+.") + tail20, std::nullopt},
        {QStringLiteral("a@b.co.99999999999999999999.") + tail20, std::nullopt},
        {QStringLiteral("a@b.co.9223372036854775807.") + tail20, QStringLiteral("a@b.co")},
        {QStringLiteral("kim.example.com.1234567890.") + kTail, std::nullopt},
        {QStringLiteral("a@b.") + tail20, std::nullopt},
        {QStringLiteral(" a@b.co.1.") + tail20, QStringLiteral(" a@b.co")},
    };
    // The address comes back in lower case, but a leading blank stays, as the last case shows.
    // Trimming is left to redeemInviteToken.
    for (const auto& [code, email] : cases)
        EXPECT_EQ(OvikCloud::inviteEmail(code), email) << code.toStdString();
}

TEST(OvikCloudShapeTest, ComposioUserIdFromEmail)
{
    // Mixed case goes in and the id of the lower-case form comes out, so the spelling of an
    // address doesn't change its id.
    const QString id = OvikCloud::composioUserId(QStringLiteral("Kim@Example.com"));
    EXPECT_EQ(id, expectedUserId(QStringLiteral("kim@example.com")));
    EXPECT_EQ(id.size(), 17);
}

TEST_F(OvikCloudTest, RedeemingAWellShapedCodeKeepsItInTheKeyStore)
{
    // The blanks and the line break around the code are dropped before it is checked, and the key
    // store below holds the bare code.
    const auto email = OvikCloud::redeemInviteToken(QStringLiteral("  ") + kCode + QStringLiteral(" \n"));
    ASSERT_EQ(email, QStringLiteral("kim.minji@example.com"));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("ovikInviteToken"), QStringLiteral("default")), kCode);
    EXPECT_EQ(OvikCloud::inviteToken(), kCode);
    EXPECT_EQ(OvikCloud::currentInviteEmail(), QStringLiteral("kim.minji@example.com"));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("composioUserId")),
              expectedUserId(QStringLiteral("kim.minji@example.com")));
    // The code is a credential: no settings or other file holds it.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("ovikInviteToken")));
    // The search is for the tail alone, so a copy with its address part changed or left out would
    // be found too.
    EXPECT_FALSE(anyFileContains(home().root(), kTail));

    // The same code in capitals gives the same address and user id.
    EXPECT_EQ(OvikCloud::redeemInviteToken(QStringLiteral("KIM.MINJI@EXAMPLE.COM.1234567890.") + kTail),
              QStringLiteral("kim.minji@example.com"));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("composioUserId")),
              expectedUserId(QStringLiteral("kim.minji@example.com")));
}

TEST_F(OvikCloudTest, ARefusedCodeChangesNothing)
{
    // A good code goes in first, so that there is a stored code and an id which a refused one
    // could overwrite.
    ASSERT_TRUE(OvikCloud::redeemInviteToken(kCode));
    const auto before = UserDefaults::standard().string(QStringLiteral("composioUserId"));
    // The tail has 5 letters where 20 are needed, so this is refused for its shape, before
    // anything is written.
    EXPECT_EQ(OvikCloud::redeemInviteToken(QStringLiteral("other@example.com.12.short")), std::nullopt);
    EXPECT_EQ(OvikCloud::inviteToken(), kCode);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("composioUserId")), before);
}

// The refusal comes back as a result, like a code of the wrong shape: an
// exception here would reach the event loop of the screen that redeems it.
TEST_F(OvikCloudTest, RedeemWithoutAKeyStoreIsRefusedAndKeepsNothing)
{
    ovik::installSecretBackend(nullptr);
    // Starts from a value the call can't return, so the nullopt checked below proves that the call
    // ran and refused.
    std::optional<QString> email = QStringLiteral("not called");
    EXPECT_NO_THROW(email = OvikCloud::redeemInviteToken(kCode));
    EXPECT_EQ(email, std::nullopt);
    EXPECT_EQ(OvikCloud::inviteToken(), std::nullopt);
    // The user id lives in the settings, which still work without a key store, so a redemption
    // that wrote it too early would leave an id with no code behind it.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("composioUserId")));
    EXPECT_FALSE(anyFileContains(home().root(), kTail));
}

// The code kept in the settings by older versions moves into the key store
// on first read; the setting goes only once the key store holds it.
TEST_F(OvikCloudTest, CodeInTheOldSettingMovesToTheKeyStore)
{
    const QString id = useOtherAccount();
    const QString legacyKey = QStringLiteral("acct.") + id + QStringLiteral(".ovikInviteToken");
    // The blank and the line break must be gone from what is read, both straight from the setting
    // and after the move.
    UserDefaults::standard().setString(legacyKey, QStringLiteral(" ") + kCode + QStringLiteral("\n"));

    // With no key store the code is still served from the setting, which has to stay: it is the
    // only copy.
    ovik::installSecretBackend(nullptr);
    EXPECT_EQ(OvikCloud::inviteToken(), kCode);
    EXPECT_TRUE(UserDefaults::standard().contains(legacyKey));

    // Now the read can store the code, and only then does the setting go.
    ovik::installSecretServiceBackend();
    EXPECT_EQ(OvikCloud::inviteToken(), kCode);
    EXPECT_FALSE(UserDefaults::standard().contains(legacyKey));
    EXPECT_EQ(KeychainStore::readItem(QStringLiteral("ovikInviteToken"), id), kCode);
    // The setting is gone by now, so this read has to do without it.
    EXPECT_EQ(OvikCloud::inviteToken(), kCode);

    OvikCloud::clearInviteToken();
    EXPECT_EQ(OvikCloud::inviteToken(), std::nullopt);
}

TEST_F(OvikCloudTest, OwnKeyWinsOverInviteCode)
{
    const QString id = useOtherAccount();
    struct Case {
        const char* name;
        std::optional<QString> own;
        bool invite;
        std::optional<QString> key;
        bool proxy;
        bool usesCloud;
    };
    // The key column is what both services should get, and proxy tells whether the cloud URLs are
    // used. An empty own key gives way to the code for key and URLs, yet usesCloud is false there,
    // which is all that sets this row apart from "code only".
    const Case cases[] = {
        {"own key and code", QStringLiteral("sk-own"), true, QStringLiteral("sk-own"), false, false},
        {"empty own key and code", QString(), true, kCode, true, false},
        {"code only", std::nullopt, true, kCode, true, true},
        {"neither", std::nullopt, false, std::nullopt, false, false},
        {"own key only", QStringLiteral("sk-own"), false, QStringLiteral("sk-own"), false, false},
    };
    // The rows share one account, so each sets or removes both the own keys and the code.
    // Otherwise the code of "code only" would still be there in "neither".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ApiKeyKind kind : {ApiKeyKind::anthropic, ApiKeyKind::composio}) {
            // This asks whether there is a value, not whether it has text, so the second row saves
            // an empty key instead of removing it.
            if (c.own)
                KeychainStore::save(*c.own, kind, id);
            else
                KeychainStore::remove(kind, id);
        }
        if (c.invite)
            ASSERT_TRUE(OvikCloud::redeemInviteToken(kCode));
        else
            OvikCloud::clearInviteToken();

        EXPECT_EQ(OvikCloud::anthropicKey(), c.key);
        EXPECT_EQ(OvikCloud::composioKey(), c.key);
        EXPECT_EQ(OvikCloud::anthropicMessagesURL(),
                  QUrl(c.proxy ? QStringLiteral("https://quillmere.com/api/ovik/cloud/messages")
                               : QStringLiteral("https://api.anthropic.com/v1/messages")));
        EXPECT_EQ(OvikCloud::composioBaseURL(), c.proxy ? QStringLiteral("https://quillmere.com/api/ovik/cloud/composio")
                                                        : QStringLiteral("https://backend.composio.dev/api/v3"));
        EXPECT_EQ(OvikCloud::usesCloudForAnthropic(), c.usesCloud);
    }
}

TEST_F(OvikCloudTest, ComposioUserIdStoredWinsAndSurvivesClearing)
{
    EXPECT_EQ(OvikCloud::composioUserId(), std::nullopt);
    ASSERT_TRUE(OvikCloud::redeemInviteToken(kCode));
    // Replaces the id that redeeming has just stored, so that the stored and the derived id differ
    // and the winner can be told.
    AccountDefaults::setString(QStringLiteral("chosen-id"), QStringLiteral("composioUserId"));
    EXPECT_EQ(OvikCloud::composioUserId(), QStringLiteral("chosen-id"));

    // An empty stored id gives way to the one derived from the code.
    AccountDefaults::setString(QString(), QStringLiteral("composioUserId"));
    EXPECT_EQ(OvikCloud::composioUserId(), expectedUserId(QStringLiteral("kim.minji@example.com")));

    AccountDefaults::setString(QStringLiteral("chosen-id"), QStringLiteral("composioUserId"));
    // With the code gone there is nothing left to derive an id from, so the id below must be the
    // stored one.
    OvikCloud::clearInviteToken();
    EXPECT_EQ(OvikCloud::composioUserId(), QStringLiteral("chosen-id"));
}

TEST_F(OvikCloudTest, HostsComeFromSettings)
{
    UserDefaults d = UserDefaults::standard();
    EXPECT_EQ(OvikCloud::cloudBaseURL(), QUrl(QStringLiteral("https://quillmere.com/api/ovik/cloud")));
    // A setting counts only as a bare origin, where a trailing slash does no harm. Plain http
    // passes for the two loopback names but not for another host. A path, another scheme or text
    // that is no URL leads back to the public address.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/v1/messages")},
        {QStringLiteral("http://localhost:9"), QStringLiteral("http://localhost:9/v1/messages")},
        {QStringLiteral("https://proxy.example/"), QStringLiteral("https://proxy.example/v1/messages")},
        {QStringLiteral("http://api.example.com"), QStringLiteral("https://api.anthropic.com/v1/messages")},
        {QStringLiteral("ftp://127.0.0.1"), QStringLiteral("https://api.anthropic.com/v1/messages")},
        {QStringLiteral("https://h.example/path"), QStringLiteral("https://api.anthropic.com/v1/messages")},
        {QStringLiteral("not a url"), QStringLiteral("https://api.anthropic.com/v1/messages")},
    };
    for (const auto& [setting, url] : cases) {
        d.setString(QStringLiteral("anthropicHost"), setting);
        EXPECT_EQ(OvikCloud::anthropicPublicURL().toString(), url) << setting.toStdString();
    }
    // The cloud and Composio hosts have settings of their own. The ports 4000 and 4001 differ so
    // that a URL built from the wrong setting would show.
    d.setString(QStringLiteral("ovikCloudHost"), QStringLiteral("http://127.0.0.1:4000"));
    d.setString(QStringLiteral("composioHost"), QStringLiteral("http://127.0.0.1:4001"));
    EXPECT_EQ(OvikCloud::cloudMessagesURL().toString(), QStringLiteral("http://127.0.0.1:4000/api/ovik/cloud/messages"));
    EXPECT_EQ(OvikCloud::cloudComposioBase(), QStringLiteral("http://127.0.0.1:4000/api/ovik/cloud/composio"));
    EXPECT_EQ(OvikCloud::composioPublicBase(), QStringLiteral("http://127.0.0.1:4001/api/v3"));
}
