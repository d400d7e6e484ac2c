/*
 * Tests how accounts are listed, switched and added, which letter an avatar shows, and what the
 * chip's QML menu and log-out dialog contain. The fixture gives each of its tests a temporary home
 * with English chosen, and swaps the relaunch for a counter, so a switch changes the stored
 * account while the test process lives on. Tests that need more accounts add them through
 * AccountStore before the switcher is made, then check results in the store as well as on the
 * switcher. The menu test uses the switcher that the QML chip holds instead of making one.
 */
#include "App/Life/AccountSwitcher.h"
#include "App/Shared/OvikLanguage.h"

#include "Core/AccountStore.h"
#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Links in the QML plugin, which a static build would otherwise leave out, so that the chip test
// can load its types. It has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(OvikPlugin)

using namespace ovik;

namespace {

class AccountSwitcherTest : public ovik::test::TempHomeTest {
protected:
    // The base class goes first here and last in TearDown, so the language is both set and reset
    // while the temporary home is in place. The choice is static state and would otherwise carry
    // over into the next test.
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
    // The callback counts into the fixture, which outlives the switchers that the tests hold as
    // locals.
    std::unique_ptr<AccountSwitcher> makeSwitcher()
    {
        auto switcher = std::make_unique<AccountSwitcher>();
        switcher->setRelaunch([this] { ++relaunches; });
        return switcher;
    }
    // Keeps the order of the list, so comparing the result checks order as well as content.
    QStringList otherIds(const AccountSwitcher& s) const
    {
        QStringList ids;
        for (const QVariant& v : s.otherAccounts())
            ids.append(v.toMap().value("id").toString());
        return ids;
    }
    int relaunches = 0;
};

} // namespace

TEST_F(AccountSwitcherTest, SingleAccountHasNoLogInAsSection)
{
    // A new home holds one account, with the id "default", so there is nobody else to log in as.
    auto switcher = makeSwitcher();
    EXPECT_EQ(switcher->currentId(), "default");
    EXPECT_FALSE(switcher->showsLogInAs());
    EXPECT_TRUE(switcher->otherAccounts().isEmpty());
}

TEST_F(AccountSwitcherTest, ListsTheOtherAccountsInStoredOrderAndSwitchesWithARelaunch)
{
    // The store now holds default, Bora and Chan. With Bora current, the others are default and
    // Chan, still in stored order.
    const OvikAccount b = AccountStore::addAccount("Bora", std::nullopt);
    const OvikAccount c = AccountStore::addAccount("Chan", std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(b.id));
    auto switcher = makeSwitcher();
    EXPECT_EQ(switcher->currentName(), "Bora");
    EXPECT_TRUE(switcher->showsLogInAs());
    EXPECT_EQ(otherIds(*switcher), (QStringList{"default", c.id}));

    switcher->switchTo(c.id);
    EXPECT_EQ(AccountStore::currentAccountId(), c.id);
    EXPECT_EQ(relaunches, 1);

    switcher->switchTo(QStringLiteral("gone1234"));  // no longer listed
    EXPECT_EQ(AccountStore::currentAccountId(), c.id);
    EXPECT_EQ(relaunches, 2) << "relaunches into the same account";
}

TEST_F(AccountSwitcherTest, FreshStartsAddNewAccountsAndKeepTheOldOnes)
{
    auto switcher = makeSwitcher();
    switcher->logOutAndStartFresh();
    const QString first = AccountStore::currentAccountId();
    EXPECT_NE(first, "default");
    EXPECT_EQ(relaunches, 1);

    // The new account's name is in the language chosen at that moment: the first is "New friend",
    // the second Korean. As the relaunch is only counted, the same switcher object lives on and is
    // reloaded before its second use.
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    switcher->reload();
    switcher->logOutAndStartFresh();
    const QString second = AccountStore::currentAccountId();
    EXPECT_NE(second, first);

    const QList<OvikAccount> all = AccountStore::allAccounts();
    // Must stop the test on a wrong size, because the lines below index into the list. The first
    // new account keeps its English name after the language change.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].id, "default");
    EXPECT_EQ(all[1].displayName, "New friend");
    EXPECT_EQ(all[2].displayName, QStringLiteral("새 친구"));
}

TEST(AccountAvatar, FirstUserPerceivedCharacter)
{
    struct Row {
        QString name;
        QString letter;
    };
    // A character here is what a reader sees, not one QChar. The woman with a laptop is three code
    // points in five UTF-16 units, and the flag is two code points in four, so taking the first
    // unit would give half a surrogate pair. An empty name gives an empty letter.
    const QList<Row> rows = {
        {QStringLiteral("지수"), QStringLiteral("지")},
        {QStringLiteral("Alex"), QStringLiteral("A")},
        {QStringLiteral("👩‍💻 dev"), QStringLiteral("👩‍💻")},
        {QStringLiteral("🇰🇷 Seoul"), QStringLiteral("🇰🇷")},
        {QString(), QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AccountSwitcher::firstCharacter(row.name), row.letter) << row.name.toStdString();
}

TEST_F(AccountSwitcherTest, ChipMenuShowsTheSectionsInTheCurrentLanguage)
{
    AccountStore::addAccount("Bora", std::nullopt);
    AccountStore::addAccount("Chan", std::nullopt);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ovik/AccountChip.qml")));
    // Declared before the chip so that it is destroyed after it. setParentItem() below sets only
    // the visual parent, so the unique_ptr remains the chip's owner. The chip needs a window
    // because a popup cannot open without one.
    QQuickWindow window;
    std::unique_ptr<QObject> chip(component.create());
    ASSERT_TRUE(chip) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(chip.get())->setParentItem(window.contentItem());
    auto* switcher = chip->property("switcher").value<AccountSwitcher*>();
    ASSERT_TRUE(switcher);
    // Replaced before the menu is touched, so nothing in this test can start a real relaunch.
    switcher->setRelaunch([this] { ++relaunches; });

    QObject* menu = chip->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    // The menu has to be open before the texts are gathered: isVisible() is false for an item
    // whose parent is hidden, and hidden entries are skipped below.
    QMetaObject::invokeMethod(menu, "open");
    QStringList texts;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->isVisible())
            texts.append(item->property("text").toString());
    }
    // "Me" is the current account. The empty string is a visible entry without text, between the
    // accounts and the log-out entry.
    EXPECT_EQ(texts, (QStringList{"Logged in as", "Me", "Log in as", "Bora", "Chan", "", "Log out (fresh start)"}));
    EXPECT_EQ(chip->findChild<QObject*>("avatarLetter") ? chip->findChild<QObject*>("avatarLetter")->property("text")
                                                        : QVariant(QStringLiteral("<none>")),
              QVariant(QStringLiteral("M")));

    QMetaObject::invokeMethod(menu, "close");

    // Asking to log out only shows the confirmation; dismissing it changes nothing.
    chip->setProperty("confirmLogout", true);
    QObject* dialog = chip->property("confirmation").value<QObject*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("title").toString(), "Log out?");
    // It offers Cancel beside the destructive button.
    auto* cancel = dialog->property("cancelButton").value<QObject*>();
    auto* confirm = dialog->property("confirmButton").value<QObject*>();
    ASSERT_TRUE(cancel && confirm);
    EXPECT_EQ(cancel->property("text").toString(), "Cancel");
    EXPECT_EQ(confirm->property("text").toString(), "Log out and start fresh");
    // Dismissing must also set confirmLogout back to false; if it stayed true, setting it to true
    // again would be no change. The three accounts left are the default one, Bora and Chan.
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_FALSE(chip->property("confirmLogout").toBool());
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(AccountStore::allAccounts().size(), 3);
}
