/*
 * Covers the account registry, a JSON array in .ovik/accounts.json under a temporary home,
 * together with the setting that names the current account and the per-account setting keys. A
 * lookup creates the registry when it is missing and replaces it when it cannot be decoded.
 * currentAccountId in the settings selects the account, and AccountDefaults prefixes the keys of
 * accounts other than the default one. fixRunningAccount holds the selection for the whole
 * process, so the test that calls it must also undo it. The last test runs lookups on several
 * threads against an addition.
 */
#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/SessionsDirectory.h"
#include "Core/UserDefaults.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using ovik::AccountDefaults;
using ovik::AccountStore;
using ovik::AccountStoreError;
using ovik::OvikAccount;
using ovik::UserDefaults;

namespace {

class AccountStoreTest : public ovik::test::TempHomeTest {
protected:
    QString registry() const { return m_dir() + QStringLiteral("/accounts.json"); }
    // The const_cast lets the const helpers below call home() on the fixture.
    QString m_dir() const { return const_cast<AccountStoreTest*>(this)->home().home() + QStringLiteral("/.ovik"); }
    // Reads the file directly and not through AccountStore, whose lookups would create or replace
    // it and so hide its state. A missing file, broken JSON or a value that is no array gives an
    // empty array.
    QJsonArray registryJson() const
    {
        QFile file(registry());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    // Returns a handle by value. The tests rely on a value set through one handle being read
    // through the next.
    UserDefaults defaults() const { return UserDefaults::standard(); }
};

bool isHexId(const QString& id)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}$"));
    return re.match(id).hasMatch();
}

} // namespace

TEST_F(AccountStoreTest, FirstLookupCreatesTheRegistryWithTheDefaultAccount)
{
    // The lookup has to make the folder as well as the file, so the folder must not be there yet.
    ASSERT_FALSE(QDir(m_dir()).exists());
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
    const QJsonArray accounts = registryJson();
    ASSERT_EQ(accounts.size(), 1);
    const QJsonObject account = accounts.first().toObject();
    EXPECT_EQ(account.value(QStringLiteral("id")).toString(), QStringLiteral("default"));
    EXPECT_EQ(account.value(QStringLiteral("displayName")).toString(), QStringLiteral("Me"));
    EXPECT_FALSE(account.contains(QStringLiteral("email")));
    // Seconds since 1 January 2001: now is well past 700 million.
    EXPECT_GT(account.value(QStringLiteral("createdAt")).toDouble(), 7e8);

    // Key order and line breaks are checked on the raw bytes, since a parsed object no longer
    // shows them. The keys stand in alphabetical order.
    QFile file(registry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_LT(text.indexOf("createdAt"), text.indexOf("displayName"));
    // The quotes make the search find the key itself and not the same two letters inside another
    // word.
    EXPECT_LT(text.indexOf("displayName"), text.indexOf("\"id\""));
    EXPECT_TRUE(text.contains('\n'));
}

TEST_F(AccountStoreTest, DefaultAccountTakesOwnerNameAndRecipientFromSettings)
{
    struct Case {
        std::optional<QString> ownerName;
        std::optional<QString> recipient;
        QString name;
        std::optional<QString> email;
    };
    // A blank owner name gives "Me", but a name with text in it keeps its outer spaces. The
    // recipient is trimmed, and one that is only white space counts as no email.
    const Case cases[] = {
        {QStringLiteral("   "), std::nullopt, QStringLiteral("Me"), std::nullopt},
        {QStringLiteral("  Kim Minji "), QStringLiteral("  kim@example.com\n"), QStringLiteral("  Kim Minji "),
         QStringLiteral("kim@example.com")},
        {std::nullopt, QStringLiteral(" \t"), QStringLiteral("Me"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownerName.value_or(QStringLiteral("<none>")).toStdString());
        UserDefaults d = defaults();
        // A case without a value must clear what the case before it stored; otherwise the third
        // case would still find the owner name of the second.
        d.setString(QStringLiteral("ownerName"), c.ownerName);
        d.setString(QStringLiteral("summaryEmailRecipient"), c.recipient);
        // Without the file the next lookup builds the default account anew from the settings just
        // stored, instead of reading back the record of the previous case.
        QFile::remove(registry());
        const OvikAccount account = AccountStore::currentAccount();
        EXPECT_EQ(account.id, QStringLiteral("default"));
        EXPECT_EQ(account.displayName, c.name);
        EXPECT_EQ(account.email, c.email);
        // An account without an email has no email key in the file at all, not a null one.
        EXPECT_EQ(registryJson().first().toObject().contains(QStringLiteral("email")), c.email.has_value());
    }
}

TEST_F(AccountStoreTest, AddAccountAppendsAFreshAccountWithoutSwitching)
{
    // There is no registry yet, so this call also has to create the default account. The blank
    // name becomes "Me" and the blank email none.
    const OvikAccount first = AccountStore::addAccount(QStringLiteral("   "), QStringLiteral("  "));
    EXPECT_TRUE(isHexId(first.id)) << first.id.toStdString();
    EXPECT_EQ(first.displayName, QStringLiteral("Me"));
    EXPECT_EQ(first.email, std::nullopt);

    const OvikAccount second = AccountStore::addAccount(QStringLiteral(" Work "), QStringLiteral(" me@work.io "));
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.displayName, QStringLiteral(" Work "));
    EXPECT_EQ(second.email, QStringLiteral("me@work.io"));

    const QList<OvikAccount> all = AccountStore::allAccounts();
    // The default account comes first and the two additions follow in the order they were made,
    // each equal to the record that addAccount returned.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, QStringLiteral("default"));
    EXPECT_EQ(all[1], first);
    EXPECT_EQ(all[2], second);
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
}

TEST_F(AccountStoreTest, AccountIdsAvoidExistingOnes)
{
    int calls = 0;
    // Stands in for the random id source and gives the same UUID at each call, so collisions can
    // be forced and the calls counted.
    const auto colliding = [&calls] {
        ++calls;
        return QStringLiteral("3F9A0C1E-0000-4000-8000-000000000000");
    };
    // The id is the first eight characters in lower case: 3F9A0C1E-0000-... becomes 3f9a0c1e.
    EXPECT_EQ(AccountStore::makeAccountId({}, colliding), QStringLiteral("3f9a0c1e"));

    calls = 0;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // With 3f9a0c1e taken, all ten tries collide. The fallback is "acct" followed by the current
    // time in seconds since 1970, which mid(4) cuts out for the range check below.
    const QString fallback = AccountStore::makeAccountId({QStringLiteral("3f9a0c1e")}, colliding);
    EXPECT_EQ(calls, 10);
    ASSERT_TRUE(fallback.startsWith(QStringLiteral("acct")));
    const qint64 seconds = fallback.mid(4).toLongLong();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, QDateTime::currentSecsSinceEpoch());
    EXPECT_TRUE(AccountStore::isValidAccountId(fallback));

    int n = 0;
    // The first call collides and the second does not, so the retry must take the new value at
    // once: 0123abcd.
    const auto secondDiffers = [&n] {
        return ++n == 1 ? QStringLiteral("3f9a0c1e-aaaa") : QStringLiteral("0123abcd-ffff");
    };
    EXPECT_EQ(AccountStore::makeAccountId({QStringLiteral("3f9a0c1e")}, secondDiffers), QStringLiteral("0123abcd"));
}

TEST_F(AccountStoreTest, SwitchingOnlyToRegisteredWellFormedIds)
{
    const OvikAccount added = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    // This id has a valid form but is not registered. The refusal must also leave the setting
    // unwritten, which the next check shows.
    EXPECT_FALSE(AccountStore::switchTo(QStringLiteral("0badf00d")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentAccountId")), std::nullopt);

    EXPECT_TRUE(AccountStore::switchTo(added.id));
    EXPECT_EQ(AccountStore::currentAccountId(), added.id);
    EXPECT_EQ(AccountStore::currentAccount(), added);

    EXPECT_TRUE(AccountStore::switchTo(QStringLiteral("default")));
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
}

// A registry entry whose id is not of a shape this program makes is never
// made current, and a hand-written current id of another shape is not used.
TEST_F(AccountStoreTest, MalformedAccountIdsAreNeverUsed)
{
    QFile file(registry());
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(m_dir());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"id":"default","displayName":"Me","createdAt":1},
                   {"id":"../../escape","displayName":"X","createdAt":2}])");
    file.close();
    // The id is in the registry, so being registered is not enough for a switch; its form is
    // checked as well. The entry itself stays in the list, as the count of 2 shows.
    EXPECT_FALSE(AccountStore::switchTo(QStringLiteral("../../escape")));
    EXPECT_EQ(AccountStore::allAccounts().size(), 2);

    // These cover path characters, upper case, a letter among the digits after acct and a final
    // line feed. The last kind matters because $ in a regular expression also matches before a
    // final line feed, so the check has to cover the whole string.
    const QString malformed[] = {QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("Default"),
                                 QStringLiteral("3F9A0C1E"), QStringLiteral("acct12x"), QStringLiteral("acct1\n"),
                                 QStringLiteral("3f9a0c1e\n")};
    for (const QString& id : malformed) {
        SCOPED_TRACE(id.toStdString());
        // Writes the setting directly, since switchTo would refuse these ids.
        defaults().setString(QStringLiteral("currentAccountId"), id);
        EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
        EXPECT_FALSE(AccountStore::isValidAccountId(id));
    }
}

TEST_F(AccountStoreTest, CurrentIdNotInRegistryStillScopesButDisplaysDefault)
{
    // A well-formed id is used for setting keys even if the registry does not list it: ownerName
    // is stored as acct.3f9a0c1e.ownerName and the bare key stays unset. Only the record falls
    // back to the default account.
    defaults().setString(QStringLiteral("currentAccountId"), QStringLiteral("3f9a0c1e"));
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("3f9a0c1e"));
    EXPECT_EQ(AccountStore::currentAccount().id, QStringLiteral("default"));
    AccountDefaults::setString(QStringLiteral("Kim"), QStringLiteral("ownerName"));
    EXPECT_EQ(defaults().string(QStringLiteral("acct.3f9a0c1e.ownerName")), QStringLiteral("Kim"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("ownerName")));

    defaults().setString(QStringLiteral("currentAccountId"), QString());
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
    EXPECT_EQ(AccountDefaults::scopedKey(QStringLiteral("ownerName")), QStringLiteral("ownerName"));
}

// An unreadable registry is kept beside the new one, byte for byte, and the
// operations go on with the default account alone.
TEST_F(AccountStoreTest, UndecodableRegistryIsKeptAsideAndReplaced)
{
    // In order: broken JSON, an object instead of an array, a missing displayName, a createdAt
    // that is no number, an email that is no string, and a valid entry beside one with a numeric
    // id. The last shows that a single bad entry makes the whole file count as unreadable.
    const QByteArray bad[] = {
        "{not json",
        R"({"id":"default"})",
        R"([{"id":"default","createdAt":1}])",
        R"([{"id":"default","displayName":"Me","createdAt":"yesterday"}])",
        R"([{"id":"default","displayName":"Me","createdAt":1,"email":5}])",
        R"([{"id":"default","displayName":"Me","createdAt":1},{"id":7,"displayName":"X","createdAt":1}])",
    };
    for (const QByteArray& content : bad) {
        SCOPED_TRACE(content.toStdString());
        // Also removes the copy kept by the previous case, so that exactly one can be expected
        // below.
        QDir(m_dir()).removeRecursively();
        home().writeFile(QStringLiteral(".ovik/accounts.json"), content);
        const QList<OvikAccount> accounts = AccountStore::allAccounts();
        ASSERT_EQ(accounts.size(), 1);
        EXPECT_EQ(accounts.first().id, QStringLiteral("default"));
        // The replacement is on disk too, not just in the returned list.
        EXPECT_EQ(registryJson().size(), 1);
        const QStringList kept = QDir(m_dir()).entryList({QStringLiteral("accounts.json.unreadable-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile aside(m_dir() + QLatin1Char('/') + kept.first());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), content);
    }
}

TEST_F(AccountStoreTest, EmptyOrNullEmailDecodes)
{
    // A null email counts as none and an unknown key is ignored, so neither makes the registry
    // unreadable.
    home().writeFile(QStringLiteral(".ovik/accounts.json"),
                     R"([{"id":"default","displayName":"Me","createdAt":1.5,"email":null,"extra":true}])");
    const QList<OvikAccount> accounts = AccountStore::allAccounts();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().email, std::nullopt);
    // createdAt counts from 1 January 2001 UTC, which is 978307200 in Unix seconds. 1.5 is
    // therefore 978307201 seconds and 500 milliseconds.
    EXPECT_EQ(accounts.first().createdAt, QDateTime::fromSecsSinceEpoch(978307201, Qt::UTC).addMSecs(500));

    // An empty array is valid JSON but has no account, so the lookup writes the default one into
    // it.
    home().writeFile(QStringLiteral(".ovik/accounts.json"), "[]");
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
    EXPECT_EQ(registryJson().size(), 1);
}

TEST_F(AccountStoreTest, FailedRegistryWriteIsReportedAndNothingSwitches)
{
    // A plain file where the configuration folder should be.
    home().writeFile(QStringLiteral("blocked"), "x");
    // blocked is a file, so no folder can be created below it and each write to this registry
    // fails.
    const QString dir = home().home() + QStringLiteral("/blocked/.ovik");
    // Adding must throw, because the new account would be lost. A lookup instead goes on with the
    // default account in memory, and writeAccounts reports the failure by returning false.
    EXPECT_THROW(AccountStore::addAccount(QStringLiteral("Work"), std::nullopt, dir, defaults()), AccountStoreError);
    EXPECT_EQ(AccountStore::allAccounts(dir, defaults()).size(), 1);
    EXPECT_FALSE(AccountStore::writeAccounts({}, dir + QStringLiteral("/accounts.json")));
}

TEST_F(AccountStoreTest, ScopedKeys)
{
    // The comparison with "default" is exact: default2 and Default both get a prefix. scopedKey
    // does not check the form of the id; it would prefix Default although isValidAccountId rejects
    // it.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("default"), QStringLiteral("ownerName")},
        {QString(), QStringLiteral("ownerName")},
        {QStringLiteral("3f9a0c1e"), QStringLiteral("acct.3f9a0c1e.ownerName")},
        {QStringLiteral("default2"), QStringLiteral("acct.default2.ownerName")},
        {QStringLiteral("Default"), QStringLiteral("acct.Default.ownerName")},
    };
    for (const auto& [id, key] : cases)
        EXPECT_EQ(AccountDefaults::scopedKey(QStringLiteral("ownerName"), id), key) << id.toStdString();
    EXPECT_TRUE(AccountStore::isDefaultAccount(QString()));
    EXPECT_FALSE(AccountStore::isDefaultAccount(QStringLiteral("default2")));
}

TEST_F(AccountStoreTest, PerAccountValuesTellAbsentFromStored)
{
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(work.id));
    // An empty optional is not equal to false or 0, so these pairs tell a value never stored from
    // a stored false or zero.
    EXPECT_EQ(AccountDefaults::boolean(QStringLiteral("macOnboarded")), std::nullopt);
    AccountDefaults::setBool(false, QStringLiteral("macOnboarded"));
    EXPECT_EQ(AccountDefaults::boolean(QStringLiteral("macOnboarded")), false);
    EXPECT_EQ(AccountDefaults::integer(QStringLiteral("hatchProgress")), std::nullopt);
    AccountDefaults::setInteger(0, QStringLiteral("hatchProgress"));
    EXPECT_EQ(AccountDefaults::integer(QStringLiteral("hatchProgress")), 0);

    // Removing the account's value leaves the default account's bare key.
    defaults().setString(QStringLiteral("ownerName"), QStringLiteral("Default owner"));
    // Passing no value removes the key. The read that follows gives nothing although the default
    // account has an ownerName, so there is no fallback from an account's key to the bare one.
    AccountDefaults::setString(QStringLiteral("Work owner"), QStringLiteral("ownerName"));
    AccountDefaults::setString(std::nullopt, QStringLiteral("ownerName"));
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("ownerName")), std::nullopt);
    EXPECT_EQ(defaults().string(QStringLiteral("ownerName")), QStringLiteral("Default owner"));
    // Reads the full key from the settings, to show where setBool put the value.
    EXPECT_EQ(defaults().boolean(QStringLiteral("acct.") + work.id + QStringLiteral(".macOnboarded")), false);
}

// The program fixes the account it runs as when it starts. A switch made
// while it runs (the account menu, "Add account") writes the setting for the
// next start only: the running account's id, record, per-account settings
// and recordings folder stay those of the account it opened, while another
// settings domain is read as it is. A later start (here: the fixed account
// forgotten and fixed again) opens the account chosen.
TEST_F(AccountStoreTest, TheRunningAccountStaysTheOneOpenedAtStartUntilTheNextStart)
{
    // The destructor also runs when an ASSERT leaves the test early, so the fixed account cannot
    // carry over into later tests of the same process.
    struct Forget {
        ~Forget() { AccountStore::resetRunningAccountForTesting(); }
    } forget;
    // Set before the first lookup, so that the default account is created with this name; the
    // check on displayName further down depends on it.
    defaults().setString(QStringLiteral("ownerName"), QStringLiteral("Kim"));
    EXPECT_EQ(AccountStore::runningAccountId(), std::nullopt);
    EXPECT_EQ(AccountStore::fixRunningAccount(), QStringLiteral("default"));
    const QString openedFolder = ovik::sessionsDirectory();

    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(work.id));
    EXPECT_EQ(defaults().string(QStringLiteral("currentAccountId")), work.id);
    // From here the two answers differ: nextStartAccountId follows the setting, while
    // currentAccountId keeps to the running account.
    EXPECT_EQ(AccountStore::nextStartAccountId(), work.id);
    EXPECT_EQ(AccountStore::fixRunningAccount(), QStringLiteral("default")) << "fixed once for the process";
    EXPECT_EQ(AccountStore::runningAccountId(), QStringLiteral("default"));
    EXPECT_EQ(AccountStore::currentAccountId(), QStringLiteral("default"));
    EXPECT_EQ(AccountStore::currentAccountId(defaults()), QStringLiteral("default"));
    EXPECT_EQ(AccountStore::currentAccount().displayName, QStringLiteral("Kim"));
    EXPECT_EQ(ovik::sessionsDirectory(), openedFolder);
    // Per-account settings are read and written for the running account.
    EXPECT_EQ(AccountDefaults::scopedKey(QStringLiteral("obsidianVaultPath")), QStringLiteral("obsidianVaultPath"));
    AccountDefaults::setString(QStringLiteral("/vaults/kim"), QStringLiteral("obsidianVaultPath"));
    EXPECT_EQ(defaults().string(QStringLiteral("obsidianVaultPath")), QStringLiteral("/vaults/kim"));
    EXPECT_FALSE(defaults().contains(QStringLiteral("acct.") + work.id + QStringLiteral(".obsidianVaultPath")));
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("obsidianVaultPath")), QStringLiteral("/vaults/kim"));
    // Another domain says what its own setting says.
    UserDefaults other(home().root() + QStringLiteral("/other.conf"));
    // Only the standard domain is bound to the running account. This separate settings file names
    // the added account, and that is the answer for it.
    other.setString(QStringLiteral("currentAccountId"), work.id);
    EXPECT_EQ(AccountStore::currentAccountId(other), work.id);

    // The next start.
    AccountStore::resetRunningAccountForTesting();
    // With the fixed account forgotten, the setting that switchTo wrote earlier takes effect for
    // the first time.
    EXPECT_EQ(AccountStore::fixRunningAccount(), work.id);
    EXPECT_EQ(AccountStore::currentAccount(), work);
    EXPECT_EQ(ovik::sessionsDirectory(), ovik::sessionsDirectory(work.id));
    // The path stored above belongs to the default account's bare key, so the added account sees
    // none.
    EXPECT_EQ(AccountDefaults::string(QStringLiteral("obsidianVaultPath")), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(QStringLiteral("default")));
    // Switching back changes the setting again but not the account now running.
    EXPECT_EQ(AccountStore::currentAccountId(), work.id);
}

// Lookups run on worker threads too (key reads, connector checks). One that
// finds no registry writes the default-only one; an account added at the same
// time on another thread must not be overwritten by it.
TEST_F(AccountStoreTest, AnAccountAddedWhileOtherThreadsLookUpIsKept)
{
    // The clash depends on timing and may not occur in a single run, so it is tried 60 times, each
    // from a missing registry.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(registry());
        std::atomic<bool> go{false};
        std::vector<std::thread> lookups;
        for (int t = 0; t < 4; ++t)
            lookups.emplace_back([&go] {
                // The threads wait here until all have been created, so their lookups overlap the
                // addition instead of being over before it starts.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 5; ++i)
                    AccountStore::allAccounts();
            });
        go = true;
        const OvikAccount added = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
        // All writers must be done before the registry is read. A lookup that wrote its
        // default-only list after the addition would leave the added id missing below.
        for (std::thread& t : lookups)
            t.join();
        QStringList ids;
        for (const OvikAccount& account : AccountStore::allAccounts())
            ids << account.id;
        ASSERT_TRUE(ids.contains(added.id)) << ids.join(QLatin1Char(',')).toStdString();
    }
}
